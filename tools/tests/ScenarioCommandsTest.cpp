// vesk-data table, bcs and scenario: cell dumps with escapes and \xHH
// bytes, BCS out of CSV and back, the table tree, the table archive and a
// script run with its events, messages and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Cp932.h"
#include "platform/Files.h"
#include "tools/vesk-data/DataTool.h"

namespace fs = std::filesystem;

namespace {

struct ToolResult {
  int status;
  std::string out;
  std::string err;
};

ToolResult Tool(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = RunDataTool(args, in, out, err);
  return {status, out.str(), err.str()};
}

class ScenarioCommands : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::path(FileMakeTempFolder());
    fs::create_directories(dir / "game" / "scenario");
  }
  void TearDown() override { fs::remove_all(dir); }

  // A file of the game's "scenario" folder; the text is UTF-8 and stored
  // as Shift-JIS.
  void Script(const std::string& name, const std::string& utf8) {
    std::ofstream(dir / "game" / "scenario" / name, std::ios::binary) << Utf8ToCp932(utf8);
  }
  std::string Game() const { return (dir / "game").string(); }

  fs::path dir;
};

}  // namespace

TEST_F(ScenarioCommands, DumpsCellsWithEscapes) {
  std::ofstream(dir / "u.csv", std::ios::binary) << "a,\"t\tb\r\nc\",1.5\r\n\\x," << Utf8ToCp932("表") << ",\x80!,-7";
  const ToolResult r = Tool({"table", "dump", (dir / "u.csv").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "form\tcsv\t2\t4\t7\n"
            "0\t0\t3\ta\n"
            "0\t1\t3\tt\\tb\\r\\nc\n"
            "0\t2\t2\t1.500000\n"
            "1\t0\t3\t\\\\x\n"
            "1\t1\t3\t表\n"
            "1\t2\t3\t\\x80!\n"
            "1\t3\t1\t-7\n");
  std::ofstream(dir / "bad.csv", std::ios::binary) << "\"open";
  EXPECT_EQ(Tool({"table", "dump", (dir / "bad.csv").string()}).status, 1);
  EXPECT_EQ(Tool({"table", "dump", (dir / "missing.csv").string()}).status, 1);
  EXPECT_EQ(Tool({"table", "dump"}).status, 2);
}

TEST_F(ScenarioCommands, EncodesAndDecodesBcs) {
  const std::string csv = Utf8ToCp932("%line%,%seq%,%text%\r\n1,@s,\"say \"\"hi\"\"\"\r\n2,,表\r\n-0.0,.25,1e5");
  const ToolResult encoded = Tool({"bcs", "encode"}, csv);
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  ASSERT_EQ(encoded.out.compare(0, 4, std::string("BCS\0", 4)), 0);
  const ToolResult decoded = Tool({"bcs", "decode"}, encoded.out);
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  // The decoded text reads to the same cells as the original.
  std::ofstream(dir / "a.csv", std::ios::binary) << csv;
  std::ofstream(dir / "b.csv", std::ios::binary) << decoded.out;
  const ToolResult a = Tool({"table", "dump", (dir / "a.csv").string()});
  const ToolResult b = Tool({"table", "dump", (dir / "b.csv").string()});
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out.find("3\t0\t2\t-0.000000"), std::string::npos);

  EXPECT_EQ(Tool({"bcs", "decode"}, csv).status, 1);  // not a BCS table
  EXPECT_EQ(Tool({"bcs", "encode"}, "\"open").status, 1);
}

TEST_F(ScenarioCommands, DumpsTheTablesAndWritesTheArchive) {
  Script("_project.csv", "%filename%\r\nmain");
  Script("_define.csv", "%name%,%replace%\r\nhero,ゼド");
  Script("main.csv", "%line%,%seq%,%text%\r\n1,@start,\r\n2,,hello");
  const ToolResult tables = Tool({"scenario", "tables", Game()});
  ASSERT_EQ(tables.status, 0) << tables.err;
  EXPECT_NE(tables.out.find("hero=\"ゼド\""), std::string::npos) << tables.out;
  EXPECT_NE(tables.out.find("files=\"main\""), std::string::npos) << tables.out;

  const std::string archive = (dir / "t.qvd").string();
  ASSERT_EQ(Tool({"scenario", "tablearchive", Game(), archive}).status, 0);
  const ToolResult list = Tool({"archive", "list", archive});
  EXPECT_NE(list.out.find("MAIN\t"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("TABLEDATA\t"), std::string::npos) << list.out;

  Script("_chapter.csv", "%title%\r\nx");
  const ToolResult broken = Tool({"scenario", "tables", Game()});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("列定義が異常です (cp table)"), std::string::npos) << broken.err;
}

TEST_F(ScenarioCommands, RunsAScript) {
  Script("_project.csv", "%filename%\r\nmain\r\nbroken");
  Script("main.csv",
         "%line%,%seq%,%text%\r\n1,@start,\r\n2,,hello\r\n3,\"$cmd a,b\",\r\n4,*sub,\r\n5,,again\r\n6,\"$bad \"\"x\",");
  Script("broken.csv", "%line%,%text%\r\n1,x");
  const ToolResult r = Tool({"scenario", "run", Game(), "start", "--seed", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "error\tseqは必須です\n"
            "label\tstart\n"
            "page\tstart\t2\t0\t\t\n"
            "command\t$cmd\ta\tb\n"
            "label\tstart.sub\n"
            "page\tstart.sub\t5\t0\t\t\n"
            "error\tfile[main(6):6] 書式エラー [$bad \"x]\n"
            "command\t$bad\n"
            "end\t\n");

  const ToolResult limited = Tool({"scenario", "run", Game(), "start", "--max-pages", "1"});
  EXPECT_EQ(limited.status, 1);
  EXPECT_EQ(limited.out.find("start.sub\t5"), std::string::npos);

  const ToolResult missing = Tool({"scenario", "run", Game(), "nowhere"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("end\t"), std::string::npos);

  EXPECT_EQ(Tool({"scenario", "run", Game(), "start", "--choose", "x"}).status, 2);
  EXPECT_EQ(Tool({"scenario", "run", Game(), "start", "--bogus"}).status, 2);
}
