// CP932 <-> UTF-8. This file is compiled like engine code, so a plain
// literal is CP932 bytes and a u8 literal is UTF-8; expected bytes are
// from the CP932 code table.
#include "platform/Cp932.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/tests/TempFolder.h"

namespace {

std::string U8(const char8_t* s)
{
    return std::string(reinterpret_cast<const char*>(s));
}

TEST(Cp932, RoundTripsTable)
{
    struct Case
    {
        const char* name;
        std::string cp932;
        std::string utf8;
    };
    const Case cases[] = {
        {"ascii", "config.cfg", "config.cfg"},
        {"backslash stays a backslash", "a\\b", "a\\b"},
        {"tilde stays a tilde", "~", "~"},
        {"trail byte 0x5C (hyou)", "\x95\x5C", U8(u8"表")},
        {"trail byte 0x5C (so)", "\x83\x5C", U8(u8"ソ")},
        {"mixed with 0x5C trails", "\x95\x5C\x8E\xA6(&V)\\\x83\x5C", U8(u8"表示(&V)\\ソ")},
        {"half-width katakana", "\xB1\xB2", U8(u8"ｱｲ")},
        {"NEC row 13 circled one", "\x87\x40", U8(u8"①")},
        {"wave dash as CP932 maps it", "\x81\x60", U8(u8"～")},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cp932ToUtf8(c.cp932), c.utf8);
        EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932);
    }
}

TEST(Cp932, EngineLiteralsConvert)
{
    EXPECT_EQ(Cp932ToUtf8("システムエラー"), U8(u8"システムエラー"));
    EXPECT_EQ(Utf8ToCp932(U8(u8"エラー")), std::string("エラー"));
}

TEST(Cp932, BadInputIsReplacedNotFatal)
{
    // A lone lead byte at the end, an unassigned pair, and bytes that are
    // not UTF-8 at all.
    EXPECT_EQ(Cp932ToUtf8("ab\x81"), U8(u8"ab\uFFFD"));
    EXPECT_EQ(Cp932ToUtf8("\x85\x40z"), U8(u8"\uFFFDz"));
    EXPECT_EQ(Utf8ToCp932("a\xFF" "b"), "a?b");
    EXPECT_EQ(Utf8ToCp932("a\xF0\x9F\x98\x80" "b"), "a?b"); // an emoji
    EXPECT_EQ(Utf8ToCp932("\xE3\x81"), "?"); // cut short
}

// Names as the system spells them. The expected engine bytes follow the
// escape's rule (lead 0xF9, trail the byte itself; '@', '^', '_' for 0xFD
// to 0xFF, '`' for a backslash) and the CP932 code table for what is kept.
TEST(Cp932, SystemNamesComeBackByteForByte)
{
    struct Case
    {
        const char* name;
        std::string system;
        std::string engine;
    };
    const Case cases[] = {
        {"ascii", "/home/user/.local", "/home/user/.local"},
        {"a letter outside CP932", U8(u8"j\u00FCrgen"), "j\xF9\xC3\xF9\xBCrgen"},
        {"wave dash, whose round trip differs", U8(u8"ゆき\u301C"), "ゆき\xF9\xE3\xF9\x80\xF9\x9C"},
        {"minus sign", U8(u8"\u22125"), "\xF9\xE2\xF9\x88\xF9\x92" "5"},
        {"yen sign, which CP932 would make a backslash", U8(u8"\u00A5"), "\xF9\xC2\xF9\xA5"},
        {"overline, which CP932 would make a tilde", U8(u8"\u203E"), "\xF9\xE2\xF9\x80\xF9\xBE"},
        {"Korean", U8(u8"\uBB38\uC11C"), "\xF9\xEB\xF9\xAC\xF9\xB8\xF9\xEC\xF9\x84\xF9\x9C"},
        {"Vietnamese", U8(u8"T\u00E0i li\u1EC7u"), "T\xF9\xC3\xF9\xA0i li\xF9\xE1\xF9\xBB\xF9\x87u"},
        {"outside the basic plane, then a kanji", U8(u8"\U00020BB7野"), "\xF9\xF0\xF9\xA0\xF9\xAE\xF9\xB7野"},
        {"trail byte 0x5C kept", U8(u8"表示ソフト"), "表示ソフト"},
        {"names ending in the trail byte 0x5C", U8(u8"予定表/ソ/十/機能"), "予定表/ソ/十/機能"},
        {"a backslash, a character of the name", U8(u8"表示\\ソフト"), "表示\xF9`ソフト"},
        {"backslashes and steps up in one name", "x\\..\\..\\esc", "x\xF9`..\xF9`..\xF9`esc"},
        {"half-width katakana kept", U8(u8"ｱｲ"), "ｱｲ"},
        {"bytes that are not UTF-8", "bad\xFF\xFE", "bad\xF9\x5F\xF9\x5E"},
        {"a cut-short character, then a letter", "\xE3\x81" "a", "\xF9\xE3\xF9\x81" "a"},
        {"a user-defined character that is no escape", U8(u8"\uE000"), "\xF0\x40"},
        {"a user-defined character that would read as one", U8(u8"\uE6DB"), "\xF9\xEE\xF9\x9B\xF9\x9B"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemNameToCp932(c.system), c.engine);
        EXPECT_EQ(Cp932ToSystemName(c.engine), c.system);
    }
}

// Random names from pieces that are hard for the escape: separators,
// letters, kept and escaped characters, stray bytes. Each comes back as it
// was, and a walk that takes a lead byte with its trail byte finds exactly
// the name's own separators.
TEST(Cp932, AnyBytesComeBackWithTheirSeparators)
{
    const std::string pieces[] = {"/", "\\", "a", "Z", "~", "@", "_", U8(u8"ü"), U8(u8"〜"), U8(u8"表"),
                                  U8(u8"ソ"), U8(u8"ｱ"), U8(u8"😀"), U8(u8"\uE6DB"), U8(u8"\uE000"),
                                  "\x80", "\xFD", "\xFE", "\xFF", "\xC3", "\xF9", "\x5C"};
    std::mt19937 random(50);
    for (int round = 0; round < 2000; ++round) {
        std::string name;
        const int count = int(random() % 12);
        for (int i = 0; i < count; ++i)
            name += pieces[random() % std::size(pieces)];
        const std::string engine = SystemNameToCp932(name);
        ASSERT_EQ(Cp932ToSystemName(engine), name) << round;
        size_t separators = 0;
        for (size_t i = 0; i < engine.size(); ++i) {
            if (IsDBCSLeadByte(BYTE(engine[i])) && i + 1 < engine.size())
                ++i;
            else if (engine[i] == '/' || engine[i] == '\\')
                ++separators;
        }
        // Only '/' separates names here; a backslash is part of its name.
        const size_t expected = size_t(std::count(name.begin(), name.end(), '/'));
        ASSERT_EQ(separators, expected) << round;
    }
}

TEST(Cp932, NamesAreShownAndLoggedReadably)
{
    struct Case
    {
        const char* name;
        std::string system;
        std::string shown;
        std::string logged;
    };
    const Case cases[] = {
        {"a letter outside CP932", U8(u8"/home/jürgen"), U8(u8"/home/jürgen"), "/home/j<U+00FC>rgen"},
        {"wave dash", U8(u8"ゆき〜"), U8(u8"ゆき〜"), "ゆき<U+301C>"},
        {"outside the basic plane", U8(u8"𠮷"), U8(u8"𠮷"), "<U+20BB7>"},
        {"bytes that are not UTF-8", "bad\xFF\xFE", U8(u8"bad\uFFFD\uFFFD"), "bad<0xFF><0xFE>"},
        {"kept characters", U8(u8"表示/ソフト"), U8(u8"表示/ソフト"), "表示/ソフト"},
        {"a backslash inside a name", "a\\b", "a\\b", "a<U+005C>b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string engine = SystemNameToCp932(c.system);
        EXPECT_EQ(Cp932ToShownUtf8(engine), c.shown);
        EXPECT_EQ(Cp932ForLog(engine), c.logged);
    }
    // The engine's own texts as ever.
    EXPECT_EQ(Cp932ToShownUtf8("システムエラー"), U8(u8"システムエラー"));
    EXPECT_EQ(Cp932ForLog("システムエラー"), "システムエラー");
}

// The system's reason for a failure in the desktop's language: Japanese
// as glibc's Japanese messages give it (the libc-l10n package), as the
// engine's CP932, whatever locale the process itself has taken. Each in a
// process of its own: the messages a process once looked up stay with it.
TEST(Cp932, TheSystemsReasonsComeInTheDesktopsLanguage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* name;
        const char* locale;
        const char* language; // null: unset
        std::string reason;
    } cases[] = {
        {"a Japanese desktop", "C.UTF-8", "ja", Utf8ToCp932(U8(u8"ディレクトリではありません"))},
        {"an English one", "C.UTF-8", nullptr, "Not a directory"},
        {"the plain C locale, whose language is not asked", "C", "ja", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                setenv("LC_ALL", c.locale, 1);
                if (c.language != nullptr)
                    setenv("LANGUAGE", c.language, 1);
                else
                    unsetenv("LANGUAGE");
                std::exit(SystemErrorText(ENOTDIR) == c.reason ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A desktop whose locale's character set is not UTF-8 (ja_JP.EUC-JP):
// glibc gives its messages in that set, and they come as the same Japanese
// text as on a UTF-8 desktop (the expected text is glibc's Japanese message,
// as above), not as replacement characters. The locale is made for the test
// (localedef, with the locales package's sources) into a folder of its own,
// found through LOCPATH.
TEST(Cp932, TheSystemsReasonsComeInTheDesktopsCharacterSet)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test's child runs this test again from its start, with
    // this process's environment: it finds the locale made here.
    const char* given = std::getenv("LOCPATH");
    const bool child = given != nullptr && std::filesystem::exists(std::string(given) + "/ja_JP.EUC-JP/LC_CTYPE");
    std::unique_ptr<TempFolder> locales;
    if (!child) {
        locales = std::make_unique<TempFolder>();
        const std::string made = locales->File("ja_JP.EUC-JP");
        const std::string command = "localedef -i ja_JP -f EUC-JP '" + made + "' > /dev/null 2>&1";
        if (std::system(command.c_str()) == -1 || !std::filesystem::exists(made + "/LC_CTYPE"))
            GTEST_SKIP() << "the ja_JP.EUC-JP locale cannot be made here (localedef and the locales package)";
        setenv("LOCPATH", locales->path().c_str(), 1);
    }
    EXPECT_EXIT(
        {
            setenv("LC_ALL", "ja_JP.EUC-JP", 1);
            unsetenv("LANGUAGE");
            std::exit(SystemErrorText(ENOTDIR) == Utf8ToCp932(U8(u8"ディレクトリではありません")) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    if (!child)
        unsetenv("LOCPATH");
}

TEST(Cp932, Utf8IsWellFormedOnlyInItsShortestForm)
{
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"ascii", "abc", true},
        {"two, three and four bytes", U8(u8"üあ😀"), true},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut short", "\xE3\x81", false},
        {"stray continuation", "\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8);
    }
}

TEST(Cp932, LeadBytesAreLocaleIndependent)
{
    for (int b = 0; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(IsDBCSLeadByte(static_cast<BYTE>(b)) != 0, lead) << b;
    }
}

} // namespace
