// The table of the 1764 scrambler classes: in registration order, each
// class's template arguments by number and the fixed GUID under which the
// registry files it. The instances (secure/instances/) are instantiated from
// it and RegisterAllSecures walks it; the archive code takes its header
// scrambler's GUID from here.
//
// The rows are generated once by tools/gen_secure_table.py and never change:
// archives and save files name their scramblers by these GUIDs.
#pragma once

#include <cstdint>

#include "kernel/VeskGUID.h"

struct VeskSecureTableRow
{
    GUID guid;
    // Numbers of the first and second addresser and of the first and second
    // scrambler (SecAddresser001 is 1, SecScramble007 is 7).
    uint8_t a;
    uint8_t b;
    uint8_t c;
    uint8_t d;
};

inline constexpr int kVeskSecureCount = 1764;
inline constexpr int kVeskSecureGroupSize = 252;
inline constexpr int kVeskSecureGroupCount = 7;

inline constexpr VeskSecureTableRow kVeskSecureTable[kVeskSecureCount] = {
#include "secure/VeskSecureTable.inc"
};

// The registration number (1 to 1764) of the class <a, b, c, d>:
// (a - 1) * 252 + b' * 42 + (c - 1) * 6 + d' + 1, with b' the place of b
// among the six addressers other than a and d' that of d among the six
// scramblers other than c. 0 when the arguments name no class.
constexpr int VeskSecureNumber(int a, int b, int c, int d)
{
    if (a < 1 || a > 7 || b < 1 || b > 7 || c < 1 || c > 7 || d < 1 || d > 7 || a == b || c == d) {
        return 0;
    }
    const int bPlace = b < a ? b - 1 : b - 2;
    const int dPlace = d < c ? d - 1 : d - 2;
    return (a - 1) * 252 + bPlace * 42 + (c - 1) * 6 + dPlace + 1;
}

// The scrambler that the game-data archive's header is scrambled with, named
// by its GUID in the archive reader and creator: the class of registration
// number 1, <001, 002, 001, 002>.
inline constexpr int kArchiveHeaderSecureNumber = 1;
inline constexpr GUID kArchiveHeaderSecureGUID = kVeskSecureTable[kArchiveHeaderSecureNumber - 1].guid;
