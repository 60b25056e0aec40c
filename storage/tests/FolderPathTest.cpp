// The normal form of a typed folder path. Expected values from the rule:
// "." steps and runs of separators dropped, ".." applied to the step before
// it; the Shift-JIS bytes are those of the characters named ("表" ends in
// the byte of '\').
#include <gtest/gtest.h>

#include "storage/FolderPath.h"

namespace {

TEST(FolderPath, SettlesStepsByText) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"plain", "/home/u/saves", "/home/u/saves"},
      {"end separator", "/home/u/saves/", "/home/u/saves"},
      {"backslashes and runs", "\\home\\\\u//saves\\", "/home/u/saves"},
      {"current steps", "/home/./u/./saves/.", "/home/u/saves"},
      {"into a folder and back", "/home/u/saves/x/..", "/home/u/saves"},
      {"back twice", "/home/u/saves/x/y/../..", "/home/u/saves"},
      {"above the root", "/../../home", "/home"},
      {"the root", "/", "/"},
      {"the root's parent", "/..", "/"},
      {"relative", "saves/x", "saves/x"},
      {"relative, back out", "../saves", "../saves"},
      {"relative, nothing left", "saves/..", "."},
      {"parent alone", "..", ".."},
      {"empty", "", "."},
      {"dots in a name", "/a/..b/c..", "/a/..b/c.."},
      {"trail byte 0x5C stays in its name", "/表/x/..", "/表"},
      {"trail byte 0x5C before a step", "/a/表\\..", "/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalFolderPath(c.in), c.out);
  }
}

}  // namespace
