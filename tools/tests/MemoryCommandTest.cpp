// vesk-data memory: the tabs, entries, scenes and tracks of a small game's
// tables, with and without a global save; bad files and command lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel/ref_ptr.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "storage/IGCDBNode.h"
#include "storage/StorageCreators.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskSealStream.h"
#include "tools/vesk-data/DataTool.h"

namespace fs = std::filesystem;

namespace {

// Status and both captured streams of one run.
struct ToolResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool in this process with fresh streams and an empty standard input.
ToolResult Tool(const std::vector<std::string>& args) {
  std::istringstream in;
  std::ostringstream out, err;
  const int status = RunDataTool(args, in, out, err);
  return {status, out.str(), err.str()};
}

// Builds game/scenario with three tables, written as code page 932 bytes; the tool prints them
// back as UTF-8, as the expected text shows.
class MemoryCommand : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::path(FileMakeTempFolder());
    fs::create_directories(dir / "game" / "scenario");
    // CG rows 10 and 15 have type T, 20 has K, and 11 has none; in the listing 11 appears in every
    // cg tab (T, K, H and C), while 10, 11 and 15 share a single entry in tab T.
    Table("_cg.csv",
          "%no%,%filename%,%conceal%,%type%\r\n10,a.png,0,T\r\n11,b.png,0,\r\n15,c.png,0,T\r\n20,d.png,0,K\r\n");
    // The rows are out of order (2, 1, 3), but tab K lists them as 1, 2, 3; the tab inside a label
    // prints as the two characters \t, and row 3's empty label prints as an empty field.
    Table("_event.csv", "%no%,%label%,%cg%,%type%\r\n2,s2,10,K\r\n1,場面\t1,11,\r\n3,,0,K\r\n");
    // Only the row numbered 2 becomes a track line; the row numbered 0 is not listed.
    Table("_music.csv", "%no%,%filename%,%volume%,%pos%,%title%\r\n2,m2.ogg,-2000,22050,二曲目\r\n0,zero.ogg,0,0,\r\n");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Overwrites any table of the same name, so a test can replace a table set up by SetUp.
  void Table(const std::string& name, const std::string& utf8) {
    std::ofstream(dir / "game" / "scenario" / name, std::ios::binary) << Utf8ToCp932(utf8);
  }
  std::string Game() const { return (dir / "game").string(); }

  fs::path dir;
};

}  // namespace

TEST_F(MemoryCommand, ListsEveryTabWithoutAGlobalSave) {
  const ToolResult r = Tool({"memory", Game()});
  ASSERT_EQ(r.status, 0) << r.err;
  // With no save every seen count and percentage is 0 and every entry and item is locked; the cg
  // tabs T, K, H, C come first as 0-3, then the same letters for scenes as 4-7.
  EXPECT_EQ(r.out,
            "tab\t0\tT\tcg\t0\t3\t0\n"
            "entry\t0\t0\t10,11,15\t0\tlocked\n"
            "tab\t1\tK\tcg\t0\t2\t0\n"
            "entry\t1\t0\t11\t0\tlocked\n"
            "entry\t1\t1\t20\t0\tlocked\n"
            "tab\t2\tH\tcg\t0\t1\t0\n"
            "entry\t2\t0\t11\t0\tlocked\n"
            "tab\t3\tC\tcg\t0\t1\t0\n"
            "entry\t3\t0\t11\t0\tlocked\n"
            "tab\t4\tT\tscene\t0\t1\t0\n"
            "item\t4\t0\t1\t場面\\t1\tlocked\n"
            "tab\t5\tK\tscene\t0\t3\t0\n"
            "item\t5\t0\t1\t場面\\t1\tlocked\n"
            "item\t5\t1\t2\ts2\tlocked\n"
            "item\t5\t2\t3\t\tlocked\n"
            "tab\t6\tH\tscene\t0\t1\t0\n"
            "item\t6\t0\t1\t場面\\t1\tlocked\n"
            "tab\t7\tC\tscene\t0\t1\t0\n"
            "item\t7\t0\t1\t場面\\t1\tlocked\n"
            "track\t2\tm2.ogg\t-2000\t22050\t二曲目\n"
            "opens\tnone\n");
}

TEST_F(MemoryCommand, ReadsTheGlobalSaveAsStored) {
  ref_ptr<IGCDBNode> global = CreateCDBNode();
  // Another application's name: the tool does not compare it.
  global->GetOrCreateString("app/name")->Set("someone else");
  // CG 10, 15 and 11 are all seen, so tab T's single entry is full, 3 of 3 (100); tab K has 11 but
  // not 20, so 1 of 2 (50).
  global->GetOrCreateLong("cg/10")->Set(1);
  global->GetOrCreateLong("cg/15")->Set(1);
  global->GetOrCreateLong("cg/11")->Set(1);
  // The s2 label opens item 2 of scene tab K: 1 of 3 gives 33, so the percentage is rounded down
  // from 33.3.
  global->GetOrCreateLong("labels/s2")->Set(40);
  const std::string path = (dir / "g.sav").string();
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  global->Save(seal.Get());
  // SaveToFile returns nonzero on success.
  ASSERT_NE(seal->SaveToFile(path.c_str()), 0);

  const ToolResult r = Tool({"memory", Game(), path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("tab\t0\tT\tcg\t3\t3\t100\nentry\t0\t0\t10,11,15\t7\tfull\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("tab\t1\tK\tcg\t1\t2\t50\nentry\t1\t0\t11\t1\tfull\nentry\t1\t1\t20\t0\tlocked\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("tab\t5\tK\tscene\t1\t3\t33\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("item\t5\t1\t2\ts2\topen\n"), std::string::npos) << r.out;
  // The file is left as it was.
  ref_ptr<VeskSealStream> again(new VeskSealStream());
  // Loading the file again proves the tool's read left a valid sealed file behind.
  EXPECT_TRUE(again->LoadFile(path.c_str(), true));
}

// A global save whose tree is deeper than a stored tree may be is refused
// as a damaged one; one at the bound is read.
TEST_F(MemoryCommand, RefusesAGlobalSaveTooDeep) {
  // The depths tried are the bound itself, one past it, and far past it.
  const uint32_t bound = static_cast<uint32_t>(kCDBMaxDepth);
  for (uint32_t levels : {bound, bound + 1, 80000u}) {
    SCOPED_TRACE(levels);
    ref_ptr<IGCDBNode> global = CreateCDBNode();
    global->GetOrCreateLong("cg/10")->Set(1);
    IGCDBNode* at = global.Get();
    // Each new child becomes the next parent, so the chain is exactly levels deep below the root.
    for (uint32_t i = 0; i < levels; ++i) at = at->CreateChild("a");
    const std::string path = (dir / "g.sav").string();
    ref_ptr<VeskSealStream> seal(new VeskSealStream());
    global->Save(seal.Get());
    ASSERT_NE(seal->SaveToFile(path.c_str()), 0);
    const ToolResult r = Tool({"memory", Game(), path});
    // At the bound the save is read: CG 10 counts, so tab T's entry shows 1 and open.
    if (levels <= bound) {
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("entry\t0\t0\t10,11,15\t1\topen\n"), std::string::npos) << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    // Too deep a tree gets the same message as a damaged file.
    EXPECT_EQ(r.err, "vesk-data: " + path + ": not a global save, or damaged\n");
  }
}

TEST_F(MemoryCommand, OpensWithTrackSixOnlyWhenItPlays) {
  std::string rows = "%no%,%filename%,%title%\r\n";
  // The table has no volume or position columns, and the track line prints both as 0.
  for (int n : {1, 2, 3, 6, 8, 9}) rows += std::to_string(n) + ",m" + std::to_string(n) + ".ogg,t\r\n";
  Table("_music.csv", rows);
  const ToolResult r = Tool({"memory", Game()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("track\t6\tm6.ogg\t0\t0\tt\n"), std::string::npos) << r.out;
  // "opens\t6\n" is exactly 8 bytes, so the listing must end with that line.
  EXPECT_EQ(r.out.substr(r.out.size() - 8), "opens\t6\n");
}

TEST_F(MemoryCommand, RefusesBadFilesAndCommandLines) {
  const std::string junk = (dir / "junk.sav").string();
  std::ofstream(junk, std::ios::binary) << "not sealed";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"no root", {"memory"}, 2},
      {"too many words", {"memory", Game(), junk, "x"}, 2},
      {"damaged global save", {"memory", Game(), junk}, 1},
      {"missing global save", {"memory", Game(), (dir / "none.sav").string()}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolResult r = Tool(c.args);
    EXPECT_EQ(r.status, c.status);
    // Every refusal writes nothing to standard output and explains itself on the error stream.
    EXPECT_TRUE(r.out.empty());
    EXPECT_FALSE(r.err.empty());
  }
  // A table with no %no% column cannot number its rows; the whole command fails with status 1 and
  // an error that mentions the tables.
  Table("_cg.csv", "%filename%\r\nnumberless\r\n");
  const ToolResult bad = Tool({"memory", Game()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("tables"), std::string::npos) << bad.err;
}
