// Instance GUIDs of the application shell's own services: the application
// manager and the automatic menu-bar manager.
#pragma once

#include "kernel/VeskGUID.h"

// application manager
inline constexpr GUID INSTID_AppManager = {0x6AB09AE0, 0xDE07, 0x4B5D, {0xB2, 0x57, 0x57, 0x59, 0x87, 0xE7, 0xCF, 0xE3}}; // {6AB09AE0-DE07-4B5D-B257-575987E7CFE3}
// automatic menu-bar manager
inline constexpr GUID INSTID_MenubarMng = {0x397D10B5, 0xD197, 0x4B1E, {0x82, 0xD1, 0x3B, 0x47, 0xF1, 0xE7, 0xD7, 0xFF}}; // {397D10B5-D197-4B1E-82D1-3B47F1E7D7FF}
