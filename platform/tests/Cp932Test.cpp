// CP932 <-> UTF-8. This file is compiled like engine code, so a plain
// literal is CP932 bytes and a u8 literal is UTF-8; expected bytes are
// from the CP932 code table.
#include "platform/Cp932.h"

#include <gtest/gtest.h>
#include <string>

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

TEST(Cp932, LeadBytesAreLocaleIndependent)
{
    for (int b = 0; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(IsDBCSLeadByte(static_cast<BYTE>(b)) != 0, lead) << b;
    }
}

} // namespace
