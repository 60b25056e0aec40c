// Folder names a desktop may hand the game, for the tests of the roads a
// path takes from the system into the engine and back to the disk: letters
// the engine's code page (CP932) lacks, characters whose round trip
// through it gives other characters, kanji whose second byte is 0x5C (also
// as a name's last character), backslashes, which are characters of a
// name here, long names, and bytes that are not UTF-8 at all. Each is
// given as the system spells it.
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

// A name of so many Korean letters (three bytes each on disk, six as the
// engine spells them).
inline std::string DesktopKorean(int letters)
{
    std::string name;
    for (int i = 0; i < letters; ++i)
        name += DesktopUtf8(u8"저");
    return name;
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
        {"ending in a kanji whose second byte is 0x5C (hyou)", DesktopUtf8(u8"予定表")},
        {"a katakana whose second byte is 0x5C (so)", DesktopUtf8(u8"ソ")},
        {"a kanji whose second byte is 0x5C (juu)", DesktopUtf8(u8"十")},
        {"ending in a kanji whose second byte is 0x5C (nou)", DesktopUtf8(u8"機能")},
        {"a backslash", "a\\b"},
        {"backslashes and steps up", "x\\..\\..\\esc"},
        {"45 Korean letters", DesktopKorean(45)},
    };
}

// The names above, and a path of several names: about 1,000 bytes on disk
// of letters the code page lacks (over 2,048 bytes as the engine spells
// it; four names as long as the system takes), the last name ending in 表.
inline std::vector<DesktopName> DesktopPaths()
{
    std::vector<DesktopName> paths = DesktopNames();
    std::string deep;
    for (int i = 0; i < 4; ++i)
        deep += DesktopKorean(85) + "/";
    paths.push_back({"about 1,000 bytes of Korean in five names", deep + DesktopUtf8(u8"予定表")});
    return paths;
}
