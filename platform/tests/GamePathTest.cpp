// The one rule for a game path's separators. This file is compiled like
// engine code: a plain literal is CP932 bytes. Expected bytes are from the
// CP932 code table: 表 is 95 5C, ソ 83 5C, 十 8F 5C, 能 94 5C, so each
// ends in the byte of a backslash; 0x82 and 0xF9 are lead bytes.
#include "platform/GamePath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GamePath, ANameEndingInTrailByte0x5CIsOneWholeName)
{
    const struct {
        const char* name;
        std::string path;
        bool endsInSeparator;
        bool loneLead;
        std::string withSeparator; // GamePathAddSeparator's text
        std::vector<std::string> names;
    } cases[] = {
        {"empty", "", false, false, "", {}},
        {"a plain folder", "/home/a", false, false, "/home/a\\", {"home", "a"}},
        {"ending in a backslash", "/home/a\\", true, false, "/home/a\\", {"home", "a"}},
        {"ending in a slash", "/home/a/", true, false, "/home/a/", {"home", "a"}},
        {"ending in 表", "/home/予定表", false, false, "/home/予定表\\", {"home", "予定表"}},
        {"ending in ソ", "/x/ソ", false, false, "/x/ソ\\", {"x", "ソ"}},
        {"ending in 十", "/x/十", false, false, "/x/十\\", {"x", "十"}},
        {"ending in 能", "/x/機能", false, false, "/x/機能\\", {"x", "機能"}},
        {"表 and then its separator", "/x/表\\", true, false, "/x/表\\", {"x", "表"}},
        {"表 between names", "表\\示\\表", false, false, "表\\示\\表\\", {"表", "示", "表"}},
        {"an escaped backslash inside a name", "/x/a\xF9`b", false, false, "/x/a\xF9`b\\", {"x", "a\xF9`b"}},
        {"runs of separators", "\\\\a//b\\", true, false, "\\\\a//b\\", {"a", "b"}},
        {"a lone lead byte", "/x/w\x82", false, true, "/x/w\x82", {"x", "w\x82"}},
        {"a lone escape lead byte", "/x/x\xF9", false, true, "/x/x\xF9", {"x", "x\xF9"}},
        {"a lead byte that takes a backslash", "/x/w\x82\\", false, false, "/x/w\x82\\\\", {"x", "w\x82\\"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GamePathEndsInSeparator(c.path), c.endsInSeparator);
        EXPECT_EQ(GamePathEndsInLoneLeadByte(c.path), c.loneLead);
        std::string folder = c.path;
        EXPECT_EQ(GamePathAddSeparator(folder), !c.loneLead);
        EXPECT_EQ(folder, c.withSeparator);
        bool absolute = false;
        EXPECT_EQ(GamePathNames(c.path, &absolute), c.names);
        EXPECT_EQ(absolute, !c.path.empty() && (c.path[0] == '/' || c.path[0] == '\\'));
        // A name put after the separator is a name of the folder, never
        // part of its last name.
        if (!c.loneLead && !c.path.empty()) {
            const std::string joined = folder + "gsave.dat";
            std::vector<std::string> names = c.names;
            names.push_back("gsave.dat");
            EXPECT_EQ(GamePathNames(joined, &absolute), names);
            EXPECT_EQ(joined.substr(GamePathLastSeparator(joined) + 1), "gsave.dat");
        }
    }
    EXPECT_EQ(GamePathLastSeparator("予定表"), std::string::npos);
}

// The bytes the system spells a path with: the engine's separators become
// '/', and a backslash that rode escaped is a character of its name.
TEST(GamePath, ThePathAsTheSystemSpellsIt)
{
    const struct {
        const char* name;
        std::string path;
        std::string system;
    } cases[] = {
        {"separators of both kinds", "/home\\a/b\\c.cfg", "/home/a/b/c.cfg"},
        {"a name ending in 表", "/x/予定表\\gsave.dat", reinterpret_cast<const char*>(u8"/x/予定表/gsave.dat")},
        {"an escaped backslash", "/x/a\xF9`b\\c.cfg", "/x/a\\b/c.cfg"},
        {"an escaped letter", "/x/j\xF9\xC3\xF9\xBCrgen", reinterpret_cast<const char*>(u8"/x/jürgen")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GamePathToSystem(c.path), c.system);
    }
}

} // namespace
