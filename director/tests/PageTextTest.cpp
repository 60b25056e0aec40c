// The page text rules as plain functions: page flow rows, automatic-play
// times (worked out from the per-character table: below 0x00FF 5s+40 and
// 5s+50, to 0x824E 5s+50, to 0x829D 5s+40, to 0x939D 10s+70, above 10s+140,
// plus 300s + 1700), the voice split and the path insertions.
#include <gtest/gtest.h>

#include "director/PageText.h"

namespace {

// Checks the page-text helpers against fixed tables of inputs and expected results. Each test
// builds an array of cases and loops over it under SCOPED_TRACE, so a failing row names its input.
// ReadPageFlowFrom is driven by flag strings and by the skip setting, read flag and automatic
// play, and AutoPlayTime by texts and speeds. SplitVoiceNames, InsertPostfix and LargeStandPath
// get two-byte strings, and ParseOverlayText and IsStandLayerName get short field strings.
TEST(PageFlow, PageFlagRows)
{
    struct Case {
        const char* flag;
        PageFlow expected;
    } cases[] = {
        {"page", {1, 6, 0, 0, 1, 1}},
        {"page,1500", {1, 6, 0, 1500, 1, 1}},
        {"PAGE,auto", {1, 6, 1, 0, 1, 1}},
        {"s", {1, 1, 0, 0, 1, 1}},
        {"stop,200", {1, 1, 0, 200, 1, 1}},
        {"p", {1, 6, 0, 0, 0, 1}},
        {"pause,false", {0, 1, 0, 0, 0, 1}},
        {"pause,true,auto", {1, 6, 1, 0, 0, 1}},
        {"p,x,900", {1, 6, 0, 900, 0, 1}},
        {"w", {0, 0, 0, 700, 1, 0}},
        {"wait,1500", {0, 0, 0, 1500, 1, 0}},
        {"wait,auto", {0, 0, 1, 0, 1, 0}},
        {"wait,0", {0, 0, 0, 0, 1, 0}},
        {"a", {0, 0, 1, 0, 1, 0}},
        {"auto,TRUE", {1, 6, 1, 0, 1, 0}},
        {"other,1", {1, 6, 0, 0, 1, 1}},
        {"", {1, 6, 0, 0, 1, 1}},
        {",page", {1, 6, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        // Every row runs with an empty skip setting, read flag 1 and no automatic play, so only
        // the flag string decides the result; the empty flag, ",page" and the unknown "other,1"
        // all give the same row as "page".
        EXPECT_EQ(ReadPageFlowFrom("", 1, c.flag, false), c.expected);
    }
}

TEST(PageFlow, ReadonlyAndAutomaticPlayRules)
{
    struct Case {
        const char* name;
        const char* messageSkip;
        int32_t readFlag;
        const char* flag;
        bool autoPlay;
        PageFlow expected;
    } cases[] = {
        {"unread page under readonly: limit 2", "readonly", 0, nullptr, false, {1, 2, 0, 0, 1, 1}},
        {"read page under readonly", "readonly", 1, nullptr, false, {1, 6, 0, 0, 1, 1}},
        {"other setting", "all", 0, nullptr, false, {1, 6, 0, 0, 1, 1}},
        {"readonly then stop lowers further", "readonly", 0, "s", false, {1, 1, 0, 0, 1, 1}},
        {"readonly then page keeps 2", "readonly", 0, "page", false, {1, 2, 0, 0, 1, 1}},
        {"automatic play on a click page", "", 1, nullptr, true, {1, 6, 1, 0, 1, 1}},
        {"automatic play, page has a time", "", 1, "page,1500", true, {1, 6, 0, 1500, 1, 1}},
        {"automatic play, no click wait", "", 1, "w", true, {0, 0, 0, 700, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit of 2 applies only to an unread page (read flag 0). A later "s" lowers it
        // further to 1, but "page" does not raise it back to 6. Automatic play sets the third
        // field only on a click page with no time of its own: "page,1500" keeps its 1500 and "w"
        // keeps its 700.
        EXPECT_EQ(ReadPageFlowFrom(c.messageSkip, c.readFlag, c.flag, c.autoPlay), c.expected);
    }
}

TEST(PageFlow, LongFieldsAndManyFields)
{
    // Fields of any length are read whole.
    const std::string flag = "wait," + std::string(300, '0') + "1234";
    // Three hundred leading zeros before 1234 still read as 1234.
    EXPECT_EQ(ReadPageFlowFrom("", 1, flag.c_str(), false).autoWait, 1234);
    // Past eleven fields nothing more is read; the eleventh ends at a blank.
    EXPECT_EQ(ReadPageFlowFrom("", 1, "page,1,2,3,4,5,6,7,8,9,10 x,11", false).autoWait, 1);
}

TEST(AutoPlayTime, WorkedTexts)
{
    struct Case {
        const char* name;
        std::string text;
        int32_t speed;
        int32_t expected;
    } cases[] = {
        {"empty", "", 0, 1700},
        {"three hiragana", "あいう", 0, 1910},
        {"one of each class", "A、０あ話", 0, 2090},
        {"speed 2", "A、０あ話", 2, 2770},
        {"speed -5", "A、０あ話", -5, 390},
        {"speed clamped to 5", "", 99, 3200},
        {"speed clamped to -5", "", -99, 200},
        {"single byte at -5", "A", -5, 240},
        // A lead byte at the end counts as lead x 256 (0x8200: 5s+50).
        {"final lead byte", std::string("\x82", 1), 0, 1750},
        {"0xFF byte is in the second class", std::string("\xFF", 1), 0, 1750},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // At speed 0 the five characters of "A、０あ話" add 90, 50, 40, 70 and 140 to the base 1700,
        // giving 2090, and each hiragana adds 70 (1700 + 210 = 1910). At speed 2 the base gains
        // 600 and the characters gain 20, 10, 10, 20 and 20, giving 2770. Clamping to 5 and -5
        // gives 1700 ± 1500.
        EXPECT_EQ(AutoPlayTime(c.text, c.speed), c.expected);
    }
}

TEST(PageText, VoiceSplitKeepsCharactersWhole)
{
    // 於 is 89 97 and 離 is 97 A3: their 0x97 bytes are no separator.
    EXPECT_EQ(SplitVoiceNames("a＠b"), (std::vector<std::string>{"a", "b"}));
    // Two characters whose bytes include 0x97 come back as one name, so the split steps over whole
    // two-byte characters.
    EXPECT_EQ(SplitVoiceNames("於離"), (std::vector<std::string>{"於離"}));
    EXPECT_EQ(SplitVoiceNames("v01＠於"), (std::vector<std::string>{"v01", "於"}));
    // A string with no separator comes back as a single element holding it whole.
    EXPECT_EQ(SplitVoiceNames("x"), (std::vector<std::string>{"x"}));
}

TEST(PageText, PathInsertions)
{
    EXPECT_EQ(InsertPostfix("ev01.pgx", "_b"), "ev01_b.pgx");
    // The dot in the directory name is skipped, and the postfix goes before the file name's own
    // extension.
    EXPECT_EQ(InsertPostfix("dir.x/ev01.pgx", "_b"), "dir.x/ev01_b.pgx");
    // With no extension the path comes back unchanged, with no postfix added at its end.
    EXPECT_EQ(InsertPostfix("noext", "_b"), "noext");
    EXPECT_EQ(LargeStandPath("pic/st/a.stx"), "pic/st/l_a.stx");
    // Backslashes count as directory separators just as slashes do.
    EXPECT_EQ(LargeStandPath("pic\\st\\a.stx"), "pic\\st\\l_a.stx");
    // Without any directory the prefix goes at the very start.
    EXPECT_EQ(LargeStandPath("a.stx"), "l_a.stx");
    // 表 is 95 5C: its trail byte is no separator.
    EXPECT_EQ(LargeStandPath("pic/表.stx"), "pic/l_表.stx");
}

TEST(PageText, OverlayFields)
{
    struct Case {
        const char* text;
        const char* file;
        int32_t x, y, alpha;
    } cases[] = {
        {"ov.pgx,10,-20", "ov.pgx", 10, -20, 255},
        {"ov.pgx, 10, -20, 128", "ov.pgx", 10, -20, 128},
        {"ov.pgx", "ov.pgx", 0, 0, 255},
        {"ov.pgx,1,2,3,4", "ov.pgx", 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Missing fields give 0, 0 and alpha 255, blanks after commas are skipped, and a fifth
        // field is ignored.
        const OverlayFields overlay = ParseOverlayText(c.text);
        EXPECT_EQ(overlay.file, c.file);
        EXPECT_EQ(overlay.x, c.x);
        EXPECT_EQ(overlay.y, c.y);
        EXPECT_EQ(overlay.alpha, c.alpha);
    }
}

} // namespace

TEST(PageText, StandLayerNames)
{
    struct Case {
        const char* name;
        bool stand;
        int32_t slot;
    } cases[] = {{"st3", true, 3}, {"st", true, 0}, {"stage", true, 0}, {"St3", false, 0}, {"s", false, 0},
                 {"bg", false, 0}, {"st99999999999", true, INT32_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t slot = 0;
        // Only a lowercase "st" prefix counts; "st" alone and "stage" both give slot 0, and digits
        // too large for int32 saturate at INT32_MAX.
        EXPECT_EQ(IsStandLayerName(c.name, &slot), c.stand);
        if (c.stand) {
            EXPECT_EQ(slot, c.slot);
        }
    }
}
