// Path texts of the stream manager and the archive's name rule, Shift-JIS
// aware. Expected values from the normalising, splitting and upper-casing
// rules; the Shift-JIS bytes are those of the characters named.
#include <gtest/gtest.h>

#include "storage/ArchiveFormat.h"
#include "storage/StreamPath.h"

namespace {

TEST(StreamPath, NormalisesSeparators) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"empty", "", ""},
      {"runs", "a\\b//c\\/d", "a/b/c/d"},
      {"leading pair", "\\\\\\server\\x", "//server/x"},
      {"leading single", "/a", "/a"},
      {"trail byte 0x5C kept", "表\\x", "表/x"},
      {"lone lead byte at the end", std::string("a/\x95"), std::string("a/\x95")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string s = c.in;
    NormalizeStreamPath(s);
    EXPECT_EQ(s, c.out);
  }
}

TEST(StreamPath, SplitsOffTheFirstSegment) {
  std::string rest = "//server/x/表";
  std::string segment;
  std::vector<std::string> got;
  while (SplitFirstSegment(rest, segment)) got.push_back(segment);
  EXPECT_EQ(got, (std::vector<std::string>{"//server/", "x/", "表"}));
  EXPECT_EQ(segment, "");
}

TEST(StreamPath, TakesTheTextAfterTheLastBar) {
  EXPECT_EQ(AfterLastBar("a|b|c/d"), "c/d");
  EXPECT_EQ(AfterLastBar("plain"), "plain");
  // "ポ" is 83 7C: its trail byte is no bar.
  EXPECT_EQ(AfterLastBar("x|ポ/y"), "ポ/y");
}

TEST(StreamPath, UpperCasesSingleAndFullWidthLetters) {
  // "ａｂ" (82 81, 82 82) become "ＡＢ" (82 60, 82 61); "ビ" (83 72) keeps
  // its trail byte 'r'.
  std::string s = "abｚ/ａｂ/ビ";
  UpperCaseStreamPath(s);
  EXPECT_EQ(s, "ABＺ/ＡＢ/ビ");
  std::string n = "abｚ/ａｂ/ビx";
  UpperCaseArchiveName(n);
  EXPECT_EQ(n, "ABｚ/ａｂ/ビX");
  std::string lone = std::string("ab\x95");
  UpperCaseArchiveName(lone);
  EXPECT_EQ(lone, std::string("AB\x95"));
}

TEST(StreamPath, TellsConfinedPaths) {
  struct Case {
    const char* path;
    bool confined;
  } cases[] = {
      {"pic/bg/w.png", true}, {"a/./b", true},     {"a..b/c", true},   {"", true},
      {"../x", false},        {"a/../b", false},   {"a/..", false},    {"/etc/x", false},
      {"//server/x", false},  {"C:/x", false},     {"c:x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string p = c.path;
    NormalizeStreamPath(p);
    EXPECT_EQ(IsConfinedStreamPath(p), c.confined);
  }
}

}  // namespace
