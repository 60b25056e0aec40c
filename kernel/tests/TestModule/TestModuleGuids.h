// The class the test module adds to the factory table.
#pragma once

#include "kernel/VeskGUID.h"

inline constexpr GUID CLSID_TestModuleObject = {0x6A1E0C57, 0x2B9D, 0x4F31, {0x8E, 0x02, 0x5D, 0x71, 0xC4, 0x93, 0x0A, 0xB6}};
inline constexpr uint32_t kTestModuleRow = 100000;
