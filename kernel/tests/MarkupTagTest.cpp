// The tag-list grammar. Expected tags are worked out by hand from the
// grammar's rules.
#include <gtest/gtest.h>

#include "kernel/MarkupTag.h"

namespace {

using Attrs = std::map<std::string, std::string>;
// A comparable copy of a parsed tag's name and attributes.
struct Tag {
    std::string name;
    Attrs attrs;
};

// Reduces parsed tags to Tag values, so whole lists compare with == and print readably on failure.
std::vector<Tag> Simplify(const std::vector<MarkupTag>& tags)
{
    std::vector<Tag> out;
    for (const MarkupTag& t : tags)
        out.push_back({t.name, t.attributes});
    return out;
}

bool operator==(const Tag& a, const Tag& b)
{
    return a.name == b.name && a.attrs == b.attrs;
}

// GoogleTest's print hook for Tag; brackets make leading and trailing blanks in values visible, as
// in x=[ y ].
void PrintTo(const Tag& t, std::ostream* os)
{
    *os << "<" << t.name;
    for (const auto& [k, v] : t.attrs)
        *os << " " << k << "=[" << v << "]";
    *os << ">";
}

TEST(ParseTagList, GrammarTable)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<Tag> tags;
    };
    // The cases show that a bare attribute reads "true", the last repeated name wins, a value
    // without quotes ends at a blank or the tag end, and any error empties the whole result, even
    // tags parsed before it.
    const Case cases[] = {
        {"blanks and flag attribute", "  <a>\r\n<b c>", {{"a", {}}, {"b", {{"c", "true"}}}}},
        {"escaped quote in double quotes", R"(<a x="q\"r s">)", {{"a", {{"x", "q\"r s"}}}}},
        {"single quotes keep blanks", "<a x=' y '>", {{"a", {{"x", " y "}}}}},
        {"bare value ends the tag", "<a x=1>", {{"a", {{"x", "1"}}}}},
        {"bare value ends at space", "<a x=1 y=2>", {{"a", {{"x", "1"}, {"y", "2"}}}}},
        {"empty value", "<a x=>", {{"a", {{"x", ""}}}}},
        {"blanks around equals", "<a x = 5 >", {{"a", {{"x", "5"}}}}},
        {"repeated name keeps the last", "<a x=1 x=2>", {{"a", {{"x", "2"}}}}},
        {"slash is part of the name", "</a>", {{"/a", {}}}},
        {"tab belongs to the name", "<a\tb>", {{"a\tb", {}}}},
        {"jpeg options", "<jpeg quality=90 baseline=enable method=slow>",
         {{"jpeg", {{"quality", "90"}, {"baseline", "enable"}, {"method", "slow"}}}}},
        {"style", "<font color=F2F8F9FF><edge size=1 color=1D3663FF>",
         {{"font", {{"color", "F2F8F9FF"}}}, {"edge", {{"size", "1"}, {"color", "1D3663FF"}}}}},
        {"trail 5C before the quote is no escape", "<a x=\"\x95\x5C\">", {{"a", {{"x", "\x95\x5C"}}}}},
        {"dash 815C before the tag end", "<a x=\x81\x5C>", {{"a", {{"x", "\x81\x5C"}}}}},
        {"backslash keeps a double byte whole", "<a x=\\\x95\x5C>", {{"a", {{"x", "\x95\x5C"}}}}},
        {"backslash escapes a space", "<a x=p\\ q>", {{"a", {{"x", "p q"}}}}},
        {"empty text", "", {}},
        {"only blanks", " \t\r\n", {}},
        {"words between tags", "<a> word <b>", {}},
        {"unterminated tag", "<a", {}},
        {"empty tag", "<>", {}},
        {"end inside a value", "<a x=\"abc", {}},
        {"end after a backslash", "<a x=\\", {}},
        {"end after attribute name", "<a x", {}},
        {"lead byte at the end", "<a x=\x95", {}},
        {"error drops earlier tags", "<a><b", {}},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, since all cases share one EXPECT_EQ.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Simplify(ParseTagList(c.text)), c.tags);
    }
    // A null text yields no tags, like an empty one.
    EXPECT_TRUE(ParseTagList(nullptr).empty());
}

TEST(MarkupTag, GetAttrGivesTheValueOrNull)
{
    const auto tags = ParseTagList("<png alpha=1 interlace>");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_STREQ(tags[0].GetAttr("alpha"), "1");
    EXPECT_STREQ(tags[0].GetAttr("interlace"), "true");
    // Lookup is case-sensitive: a name that differs only in case finds nothing and returns null.
    EXPECT_EQ(tags[0].GetAttr("Alpha"), nullptr);
}

} // namespace
