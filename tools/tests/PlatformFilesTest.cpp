// The storage file functions of the platform layer on a real folder made
// with std::filesystem: names found regardless of case (ASCII and
// full-width letters), the exact name preferred, folders never opened as
// files, and replacement through a temporary file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/Cp932.h"
#include "platform/Files.h"

namespace fs = std::filesystem;

namespace {

std::string ReadVia(const std::string& cp932Path) {
  FILE* f = FileOpen(cp932Path.c_str(), "rb");
  if (!f) return "<none>";
  char buf[64] = {};
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  return std::string(buf, n);
}

TEST(PlatformFiles, FindsNamesRegardlessOfCaseExactFirst) {
  fs::path root = Cp932ToUtf8(FileMakeTempFolder());
  ASSERT_FALSE(root.empty());
  fs::create_directories(root / "Sub");
  std::ofstream(root / "a.txt") << "lower";
  std::ofstream(root / "A.txt") << "upper";
  std::ofstream(root / "Sub" / "ｆｕｌｌ.txt") << "full";
  fs::create_directories(root / "folder");
  std::string base = Utf8ToCp932(root.string());
  struct Case {
    const char* name;
    std::string path;
    std::string content;
  } cases[] = {
      {"exact lower", base + "/a.txt", "lower"},
      {"exact upper", base + "\\A.txt", "upper"},
      {"neither: the smallest name", base + "/a.TXT", "upper"},
      {"folder any case, full-width letters", base + "/sub/" + Utf8ToCp932("ＦＵＬＬ.TXT"), "full"},
      {"doubled separators", base + "//Sub\\\\" + Utf8ToCp932("ｆｕｌｌ.txt"), "full"},
      {"a folder is no file", base + "/FOLDER", "<none>"},
      {"missing", base + "/none.txt", "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadVia(c.path), c.content);
  }
  EXPECT_EQ(FileGetKind((base + "/FOLDER").c_str()), FilePathKind::Folder);
  EXPECT_EQ(FileGetKind((base + "/SUB/" + Utf8ToCp932("ｆｕｌｌ.TXT")).c_str()), FilePathKind::File);
  EXPECT_EQ(FileGetKind((base + "/nothing/x").c_str()), FilePathKind::Missing);

  // Replacing keeps the name found and leaves no temporary file behind.
  ASSERT_TRUE(FileReplace((base + "/SUB/" + Utf8ToCp932("ＦＵＬＬ.txt")).c_str(), "new", 3));
  EXPECT_EQ(ReadVia(base + "/sub/" + Utf8ToCp932("ｆｕｌｌ.txt")), "new");
  size_t count = 0;
  for (const auto& e : fs::directory_iterator(root / "Sub")) {
    (void)e;
    ++count;
  }
  EXPECT_EQ(count, 1u);
  EXPECT_FALSE(FileReplace((base + "/folder").c_str(), "x", 1));
  EXPECT_FALSE(FileReplace((base + "/nothing/x").c_str(), "x", 1));
  fs::remove_all(root);
}

}  // namespace
