// vesk-data at a file of 4 GiB and 100 bytes (a sparse file: no disk used;
// cut to 32 bits, 100 bytes): every command that reads a whole file
// refuses it by its size at once, naming it, with status 1; none reads its
// bytes into memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Files.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/SparseFile.h"
#include "tools/demo-build/DemoSource.h"
#include "tools/vesk-data/DataTool.h"

namespace fs = std::filesystem;

TEST(LargeFiles, EveryCommandRefusesAFileJustOver4GiBByItsSize) {
  const fs::path root = Cp932ToUtf8(FileMakeTempFolder());
  ASSERT_FALSE(root.empty());
  const std::string big = (root / "big").string();
  const std::string out = (root / "out").string();
  ASSERT_TRUE(MakeSparseFile(big, kJustOver4GiB));
  const struct {
    const char* name;
    std::vector<std::string> args;
  } commands[] = {
      {"archive list", {"archive", "list", big}},
      {"archive cat", {"archive", "cat", big, "a.txt"}},
      {"cdb dump", {"cdb", "dump", big}},
      {"image info", {"image", "info", big}},
      {"sound info", {"sound", "info", big}},
      {"sound decode", {"sound", "decode", big, out}},
      {"sound encode", {"sound", "encode", "pcm16", big, out}},
      {"gfnt list", {"gfnt", "list", big}},
      {"save header", {"save", "header", big}},
      {"table dump", {"table", "dump", big}},
      {"stx info", {"stx", "info", big}},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    std::istringstream in;
    std::ostringstream stdOut, stdErr;
    AllocationWatch watch;
    EXPECT_EQ(RunDataTool(c.args, in, stdOut, stdErr), 1);
    EXPECT_LT(watch.Largest(), size_t{1} << 20) << "the file's bytes were read";
    EXPECT_NE(stdErr.str().find(big), std::string::npos) << stdErr.str();
    EXPECT_NE(stdErr.str().find("too large (4294967396 bytes)"), std::string::npos) << stdErr.str();
    EXPECT_FALSE(fs::exists(out));
  }
  fs::remove_all(root);
}

// The demo build's sources are read whole the same way: a source of 4 GiB
// and 100 bytes stops the build at once, naming it.
TEST(LargeFiles, TheDemoBuildRefusesASourceJustOver4GiBByItsSize) {
  const fs::path root = Cp932ToUtf8(FileMakeTempFolder());
  ASSERT_FALSE(root.empty());
  ASSERT_TRUE(MakeSparseFile(root / "a.art", kJustOver4GiB));
  AllocationWatch watch;
  try {
    ReadWholeFile(root / "a.art", "art/a.art");
    ADD_FAILURE() << "read";
  } catch (const DemoBuildError& error) {
    EXPECT_EQ(error.Text(), "art/a.art: too large (4294967396 bytes)");
  }
  EXPECT_LT(watch.Largest(), size_t{1} << 20) << "the file's bytes were read";
  fs::remove_all(root);
}
