// FormatString, TrimWhitespace and the command-line options.
#include <gtest/gtest.h>

#include "kernel/VeskStringUtil.h"

namespace {

// The 1500-character argument comes back whole inside the brackets, 1502 characters in all, so the
// result is not cut at a fixed size.
TEST(FormatString, FormatsLikePrintfWithoutLimit)
{
    EXPECT_EQ(FormatString("%d,%d", 12, -3), "12,-3");
    EXPECT_EQ(FormatString("save%02d.sav", 7), "save07.sav");
    EXPECT_EQ(FormatString("%08X", 0x80004005u), "80004005");
    const std::string big(1500, 'q');
    EXPECT_EQ(FormatString("<%s>", big.c_str()), "<" + big + ">");
    // A zero byte made by a conversion stays inside the string.
    EXPECT_EQ(FormatString("a%cb", 0), std::string("a\0b", 3));
    // Multibyte bytes passed through %s come out unchanged.
    EXPECT_EQ(FormatString("%s", "表示"), "表示");
}

TEST(TrimWhitespace, DropsBlanksAtBothEndsOnly)
{
    struct Case {
        const char* name;
        std::string text;
        std::string trimmed;
    };
    // Space, tab, newline, form feed and carriage return are trimmed, but a vertical tab is kept.
    // A leading full-width space stays, while the trailing ASCII space after it is removed.
    const Case cases[] = {
        {"both ends", " \t a  b \r\n", "a  b"},
        {"only blanks", " \t\n\f\r", ""},
        {"empty", "", ""},
        {"vertical tab is not a blank", "\vx", "\vx"},
        {"shift-jis kept", "　テスト ", "　テスト"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrimWhitespace(c.text), c.trimmed);
    }
}

TEST(ParseCommandLine, BuildsTheOptionMap)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        OptionMap options;
    };
    // One leading '-' or '/' is stripped, so "--y=a=b" becomes name "-y" with value "a=b", split
    // at the first '='. A lone "/" or "-" adds nothing. An argument without a prefix is kept with
    // an empty value. A repeated name keeps the last value, and names that differ only in case
    // stay separate keys.
    const Case cases[] = {
        {"prefixes, values, a lone slash",
         {"-no3d", "/X=1", "--y=a=b", "/", "plain"},
         {{"no3d", ""}, {"X", "1"}, {"-y", "a=b"}, {"plain", ""}}},
        {"later value wins", {"/a=1", "/a=2"}, {{"a", "2"}}},
        {"case makes two entries", {"/A", "/a"}, {{"A", ""}, {"a", ""}}},
        {"empty name", {"=x"}, {{"", "x"}}},
        {"lone minus skipped", {"-"}, {}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseCommandLine(c.arguments), c.options);
    }
}

TEST(ParseCommandLine, ReadsTheProcessArguments)
{
    // The test program is started with GoogleTest's own options only, if any,
    // which all begin with "--gtest": their names keep one '-'.
    for (const auto& [name, value] : ParseCommandLine())
        EXPECT_EQ(name.rfind("-gtest", 0), 0u) << name;
}

TEST(HasOption, IgnoresCase)
{
    // HasOption compares names ignoring case, so "a" is found when both "A" and "a" are present.
    // "nod3d" differs in its letters, not in case.
    EXPECT_TRUE(HasOption(ParseCommandLine({"-no3d"}), "NO3D"));
    EXPECT_TRUE(HasOption(ParseCommandLine({"/No3D"}), "no3d"));
    EXPECT_TRUE(HasOption(ParseCommandLine({"/A", "/a"}), "a"));
    EXPECT_FALSE(HasOption(ParseCommandLine({"/nod3d"}), "no3d"));
    EXPECT_FALSE(HasOption(OptionMap{}, "a"));
}

} // namespace
