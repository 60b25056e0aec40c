// Instance GUIDs the game publishes with the interface manager.
//
// The popup manager: the application makes one at start-up and publishes it
// under this GUID; popups, notices and message boxes find it there.
#pragma once

#include "kernel/VeskGUID.h"

inline constexpr GUID GUID_AvgPopupMng = {0x5408FC8D, 0x3CEF, 0x4C40, {0xBE, 0x36, 0x2E, 0x4B, 0xD4, 0x1C, 0xDB, 0x62}}; // {5408FC8D-3CEF-4C40-BE36-2E4BD41CDB62}