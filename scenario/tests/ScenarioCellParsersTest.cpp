// The cell parsers: sequence cells split into command and parameters,
// comma lists, and effect cells read into tags, each with its format
// errors. Expected splits are worked by hand from the parsers' rules.
#include <gtest/gtest.h>

#include "ScenarioPlayerFixture.h"
#include "scenario/ScenarioCellParsers.h"

// The command runs up to the first space, and a tab stays inside it. Parameters split on commas
// outside quotes, dropping blanks after a comma but keeping blanks before one. Quotes and
// backslashes are removed, and a closing quote ends its parameter, so a comma after it adds an
// empty one.
TEST(ScenarioCellParsers, SplitsSequenceCells)
{
    const struct {
        const char* name;
        std::string text;
        HRESULT result;
        std::string command;
        std::vector<std::string> params;
    } cases[] = {
        {"command only", "$exit", S_OK, "$exit", {}},
        {"command and blanks", "$exit  \t ", S_OK, "$exit", {}},
        {"tab does not end the command", "$a\tb c", S_OK, "$a\tb", {"c"}},
        {"spaces after commas dropped", "$go a, b,\tc", S_OK, "$go", {"a", "b", "c"}},
        {"space before a comma kept", "$go a ,b", S_OK, "$go", {"a ", "b"}},
        {"empty parameters", "$go a,,b,", S_OK, "$go", {"a", "", "b", ""}},
        {"quoted with comma and escaped quote", "$t \"x,\\\"y\\\"\" , z", S_OK, "$t", {"x,\"y\"", "", "z"}},
        {"comma right after a closing quote", "$t \"a\",b", S_OK, "$t", {"a", "", "b"}},
        {"quoted at the end", "$t \"a b\"", S_OK, "$t", {"a b"}},
        {"backslash escapes in plain text", "$t a\\,b", S_OK, "$t", {"a,b"}},
        {"double-byte characters whole", "$t 表,能", S_OK, "$t", {"表", "能"}},
        {"lead byte at the end", "$t a\x81", S_OK, "$t", {"a\x81"}},
        {"quote inside plain text", "$t ab\"c", VESK_E_CELL_SYNTAX, "$t", {}},
        {"backslash at the end", "$t a,b\\", VESK_E_CELL_SYNTAX, "$t", {"a"}},
        {"quote not closed", "$t x,\"abc", VESK_E_CELL_SYNTAX, "$t", {"x"}},
        {"escape at the end of a quote", "$t \"a\\", VESK_E_CELL_SYNTAX, "$t", {}},
        {"long parameter", "$t " + std::string(3000, 'x'), S_OK, "$t", {std::string(3000, 'x')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedCommand parsed;
        // params is preloaded with "old" to show it is replaced. On an error, only the parameters
        // finished before the bad byte remain.
        parsed.params = {"old"};
        EXPECT_EQ(SplitCsvCells(nullptr, c.text, parsed), c.result);
        EXPECT_EQ(parsed.command, c.command);
        EXPECT_EQ(parsed.params, c.params);
    }
    ParsedCommand untouched;
    untouched.command = "keep";
    // A cell without the leading '$' fails with VESK_E_FAIL rather than the syntax code, and it
    // leaves command as it was.
    EXPECT_EQ(SplitCsvCells(nullptr, "go a", untouched), VESK_E_FAIL);
    EXPECT_EQ(untouched.command, "keep");
}

TEST(ScenarioCellParsers, SplitsCommaLists)
{
    // Splitting happens at every comma, with no quoting or trimming, so an empty text gives one
    // empty item and a trailing comma gives an empty last item.
    EXPECT_EQ(SplitCommaList(""), std::vector<std::string>{""});
    EXPECT_EQ(SplitCommaList("a, b"), (std::vector<std::string>{"a", " b"}));
    EXPECT_EQ(SplitCommaList("\"a,b\","), (std::vector<std::string>{"\"a", "b\"", ""}));
    EXPECT_EQ(SplitCommaList("表,x"), (std::vector<std::string>{"表", "x"}));
}

namespace {

// Each tag is rendered as <name key=value ...> in the order its attributes iterate, so a whole
// parse can be compared as one string.
std::string Describe(const std::vector<MarkupTag>& tags)
{
    std::string text;
    for (const MarkupTag& tag : tags) {
        text += "<" + tag.name;
        for (const auto& [key, value] : tag.attributes)
            text += " " + key + "=" + value;
        text += ">";
    }
    return text;
}

}  // namespace

// Only whitespace, line breaks included, may sit between tags. A key without '=' gets the value
// true. Values may be plain, double-quoted or single-quoted, each with backslash escapes. Tags
// finished before an error are kept, as the "<a> b" case shows.
TEST(ScenarioCellParsers, ReadsEffectCells)
{
    const struct {
        const char* name;
        std::string text;
        HRESULT result;
        std::string tags;
    } cases[] = {
        {"empty", "  \r\n", S_OK, ""},
        {"name only", "<shake>", S_OK, "<shake>"},
        {"key without value", "<fade in>", S_OK, "<fade in=true>"},
        {"number value", "<fade time=300>", S_OK, "<fade time=300>"},
        {"quoted values", "<a x=\"1 2\" y='3>4' z=\"q\\\"\">", S_OK, "<a x=1 2 y=3>4 z=q\">"},
        {"spaces around =", "<a x = 5 >", S_OK, "<a x=5>"},
        {"repeated key keeps the last", "<a k=1 k=2>", S_OK, "<a k=2>"},
        {"two tags over lines", "<a>\r\n <b c=d>", S_OK, "<a><b c=d>"},
        {"error 0: no bracket", "shake", VESK_E_CELL_SYNTAX, ""},
        {"error 0 after a tag", "<a> b", VESK_E_CELL_SYNTAX, "<a>"},
        {"error 1: empty tag", "< >", VESK_E_CELL_SYNTAX, ""},
        {"error 2: end in the name", "<abc", VESK_E_CELL_SYNTAX, ""},
        {"error 4: end in a key", "<a key", VESK_E_CELL_SYNTAX, ""},
        {"error 12: end after a key", "<a key ", VESK_E_CELL_SYNTAX, ""},
        {"error 6: end in double quotes", "<a k=\"x", VESK_E_CELL_SYNTAX, ""},
        {"error 7: end after an escape in double quotes", "<a k=\"x\\", VESK_E_CELL_SYNTAX, ""},
        {"error 8: end in single quotes", "<a k='x", VESK_E_CELL_SYNTAX, ""},
        {"error 9: end after an escape in single quotes", "<a k='\\", VESK_E_CELL_SYNTAX, ""},
        {"error 10: end in a plain value", "<a k=x", VESK_E_CELL_SYNTAX, ""},
        {"error 11: end after an escape in a plain value", "<a k=x\\", VESK_E_CELL_SYNTAX, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MarkupTag> tags;
        EXPECT_EQ(ParseEffectCell(nullptr, c.text, tags), c.result);
        EXPECT_EQ(Describe(tags), c.tags);
    }
}

using CellParserMessages = ScenarioPlayerTest;

TEST_F(CellParserMessages, ReportFormatErrors)
{
    // Passing the player instead of nullptr makes each parser report its format error as a
    // message.
    ParsedCommand parsed;
    EXPECT_EQ(SplitCsvCells(player.Get(), "$t a\"", parsed), VESK_E_CELL_SYNTAX);
    std::vector<MarkupTag> tags;
    const std::pair<const char*, int> effects[] = {
        {"x", 0}, {"<>", 1}, {"<a", 2}, {"<a k", 4}, {"<a k=\"", 6}, {"<a k=\"\\", 7},
        {"<a k='", 8}, {"<a k='\\", 9}, {"<a k=v", 10}, {"<a k=\\", 11}, {"<a k ", 12},
    };
    std::vector<std::string> expected = {"書式エラー [$t a\"]"};
    for (const auto& [text, number] : effects) {
        EXPECT_EQ(ParseEffectCell(player.Get(), text, tags), VESK_E_CELL_SYNTAX) << text;
        expected.push_back("コマンド書式エラー(" + std::to_string(number) + ")");
    }
    // TakeMessages returns the messages in call order: the sequence message, which quotes the
    // whole cell, comes first, then the eleven effect messages in table order, each carrying its
    // error number.
    EXPECT_EQ(TakeMessages(), expected);
}
