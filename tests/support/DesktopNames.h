// Folder names a desktop may hand the game, for the tests of the roads a
// path takes from the system into the engine and back to the disk: letters
// the engine's code page (CP932) lacks, characters whose round trip
// through it gives other characters, kanji whose second byte is 0x5C, and
// bytes that are not UTF-8 at all. Each is given as the system spells it.
#pragma once

#include <string>
#include <vector>

struct DesktopName
{
    const char* name;
    std::string bytes;
};

inline std::string DesktopUtf8(const char8_t* text)
{
    return std::string(reinterpret_cast<const char*>(text));
}

inline std::vector<DesktopName> DesktopNames()
{
    return {
        {"a letter outside the code page", DesktopUtf8(u8"jürgen")},
        {"a wave dash, whose round trip gives another character", DesktopUtf8(u8"ゆき〜")},
        {"a minus sign, the same", DesktopUtf8(u8"−5")},
        {"Korean", DesktopUtf8(u8"문서")},
        {"Vietnamese", DesktopUtf8(u8"Tài liệu")},
        {"a character outside the basic plane", DesktopUtf8(u8"𠮷野")},
        {"kanji with the trail byte 0x5C", DesktopUtf8(u8"表示")},
        {"katakana with the trail byte 0x5C", DesktopUtf8(u8"ソフト")},
        {"bytes that are not UTF-8", "bad\xFF\xFE"},
        {"German", DesktopUtf8(u8"Spielstände")},
    };
}
