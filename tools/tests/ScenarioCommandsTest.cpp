// vesk-data table, bcs and scenario: cell dumps with escapes and \xHH
// bytes, BCS out of CSV and back, the table tree, the table archive and a
// script run with its events, messages and exit statuses, and the traces
// of one script per command family.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Cp932.h"
#include "platform/Files.h"
#include "tools/vesk-data/DataTool.h"

namespace fs = std::filesystem;

namespace {

// Holds what one in-process run of RunDataTool returned: the exit status and everything written to
// standard output and standard error.
struct ToolResult {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool on string streams, with input as standard input (empty by default), so tests
// compare the tool's exact output text without touching a console.
ToolResult Tool(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = RunDataTool(args, in, out, err);
  return {status, out.str(), err.str()};
}

// Each test gets a new temporary folder with a game/scenario tree beneath it, and TearDown deletes
// the whole tree.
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
    // Binary mode keeps the CR LF row ends the tests write unchanged. The default truncating open
    // makes each call replace the file, so later cases overwrite main.csv while other tables stay.
    std::ofstream(dir / "game" / "scenario" / name, std::ios::binary) << Utf8ToCp932(utf8);
  }
  // The game folder path that the scenario commands take as their argument.
  std::string Game() const { return (dir / "game").string(); }

  fs::path dir;
};

}  // namespace

// Each dump line is row, column, a type field and the escaped value. The header counts 2 rows, 4
// columns at most and 7 cells, since row 0 has 3 cells and row 1 has 4. The type field is 3 for
// text, 2 for 1.5 and 1 for -7.
TEST_F(ScenarioCommands, DumpsCellsWithEscapes) {
  // The quoted cell carries a tab and CR LF inside quotes. The literal backslash-x must come out
  // as \\x so it cannot be confused with the \x80 escape used for the lone 0x80 byte, while the
  // Shift-JIS pair is shown as UTF-8.
  std::ofstream(dir / "u.csv", std::ios::binary) << "a,\"t\tb\r\nc\",1.5\r\n\\x," << Utf8ToCp932("表") << ",\x80!,-7";
  const ToolResult r = Tool({"table", "dump", (dir / "u.csv").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The float 1.5 is printed with six decimals, as 1.500000.
  EXPECT_EQ(r.out,
            "form\tcsv\t2\t4\t7\n"
            "0\t0\t3\ta\n"
            "0\t1\t3\tt\\tb\\r\\nc\n"
            "0\t2\t2\t1.500000\n"
            "1\t0\t3\t\\\\x\n"
            "1\t1\t3\t表\n"
            "1\t2\t3\t\\x80!\n"
            "1\t3\t1\t-7\n");
  // Bad input or an unreadable file gives status 1. A missing argument gives status 2.
  std::ofstream(dir / "bad.csv", std::ios::binary) << "\"open";
  EXPECT_EQ(Tool({"table", "dump", (dir / "bad.csv").string()}).status, 1);
  EXPECT_EQ(Tool({"table", "dump", (dir / "missing.csv").string()}).status, 1);
  EXPECT_EQ(Tool({"table", "dump"}).status, 2);
}

TEST_F(ScenarioCommands, EncodesAndDecodesBcs) {
  // The cells cover doubled quotes, an empty cell, Shift-JIS text, -0.0, .25 and 1e5, so the round
  // trip goes through each kind of cell.
  const std::string csv = Utf8ToCp932("%line%,%seq%,%text%\r\n1,@s,\"say \"\"hi\"\"\"\r\n2,,表\r\n-0.0,.25,1e5");
  const ToolResult encoded = Tool({"bcs", "encode"}, csv);
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  // The std::string with an explicit length of 4 keeps the NUL. Built from the literal alone, it
  // would stop at the NUL and compare only "BCS".
  ASSERT_EQ(encoded.out.compare(0, 4, std::string("BCS\0", 4)), 0);
  const ToolResult decoded = Tool({"bcs", "decode"}, encoded.out);
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  // The decoded text reads to the same cells as the original.
  std::ofstream(dir / "a.csv", std::ios::binary) << csv;
  std::ofstream(dir / "b.csv", std::ios::binary) << decoded.out;
  const ToolResult a = Tool({"table", "dump", (dir / "a.csv").string()});
  const ToolResult b = Tool({"table", "dump", (dir / "b.csv").string()});
  // Comparing dumps instead of raw text means the check does not depend on how decode quotes or
  // formats a cell, only on the cells it yields.
  EXPECT_EQ(a.out, b.out);
  // The header is row 0, so -0.0 is row 3, column 0. It stays a float cell (type 2) and keeps its
  // sign.
  EXPECT_NE(a.out.find("3\t0\t2\t-0.000000"), std::string::npos);

  // Plain CSV fed to decode lacks the BCS header.
  EXPECT_EQ(Tool({"bcs", "decode"}, csv).status, 1);  // not a BCS table
  EXPECT_EQ(Tool({"bcs", "encode"}, "\"open").status, 1);
}

TEST_F(ScenarioCommands, DumpsTheTablesAndWritesTheArchive) {
  // _project lists the script files and _define maps a name to its replacement. The tables output
  // must show both.
  Script("_project.csv", "%filename%\r\nmain");
  Script("_define.csv", "%name%,%replace%\r\nhero,ゼド");
  Script("main.csv", "%line%,%seq%,%text%\r\n1,@start,\r\n2,,hello");
  const ToolResult tables = Tool({"scenario", "tables", Game()});
  ASSERT_EQ(tables.status, 0) << tables.err;
  EXPECT_NE(tables.out.find("hero=\"ゼド\""), std::string::npos) << tables.out;
  EXPECT_NE(tables.out.find("files=\"main\""), std::string::npos) << tables.out;

  const std::string archive = (dir / "t.qvd").string();
  // The archive listing names its entries in upper case, each followed by a tab.
  ASSERT_EQ(Tool({"scenario", "tablearchive", Game(), archive}).status, 0);
  const ToolResult list = Tool({"archive", "list", archive});
  EXPECT_NE(list.out.find("MAIN\t"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("TABLEDATA\t"), std::string::npos) << list.out;

  // A _chapter.csv with only a %title% column makes the whole tables command fail. Standard error
  // then carries the column-definition message tagged "(cp table)".
  Script("_chapter.csv", "%title%\r\nx");
  const ToolResult broken = Tool({"scenario", "tables", Game()});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("列定義が異常です (cp table)"), std::string::npos) << broken.err;
}

TEST_F(ScenarioCommands, RunsAScript) {
  // The project also lists broken.csv, which has no %seq% column. The run reports this as its
  // first error line but still exits 0, so error lines alone do not set the status.
  Script("_project.csv", "%filename%\r\nmain\r\nbroken");
  Script("main.csv",
         "%line%,%seq%,%text%\r\n1,@start,\r\n2,,hello\r\n3,\"$cmd a,b\",\r\n4,*sub,\r\n5,,again\r\n6,\"$bad \"\"x\",");
  Script("broken.csv", "%line%,%text%\r\n1,x");
  // Only @start is given. The *sub label is reached by falling through, and the trace qualifies it
  // as start.sub.
  const ToolResult r = Tool({"scenario", "run", Game(), "start", "--seed", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The page fields are label, row, 0, an empty name (the script has no %name% column) and the
  // text. Command arguments are split at commas. In file[main(6):6] the first number counts data
  // rows from 1 and the second is the %line% value; the malformed row is still logged as a command
  // without arguments.
  EXPECT_EQ(r.out,
            "error\tseqは必須です\n"
            "label\tstart\n"
            "page\tstart\t2\t0\t\thello\n"
            "command\t$cmd\ta\tb\n"
            "label\tstart.sub\n"
            "page\tstart.sub\t5\t0\t\tagain\n"
            "error\tfile[main(6):6] 書式エラー [$bad \"x]\n"
            "command\t$bad\n"
            "end\t\n");

  // With one page allowed, the run stops after row 2 with status 1, before the page at start.sub
  // row 5.
  const ToolResult limited = Tool({"scenario", "run", Game(), "start", "--max-pages", "1"});
  EXPECT_EQ(limited.status, 1);
  EXPECT_EQ(limited.out.find("start.sub\t5"), std::string::npos);

  // An unknown start label fails with status 1 but still writes its end line.
  const ToolResult missing = Tool({"scenario", "run", Game(), "nowhere"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("end\t"), std::string::npos);

  // A --choose value of x and an unknown option are both rejected as usage errors.
  EXPECT_EQ(Tool({"scenario", "run", Game(), "start", "--choose", "x"}).status, 2);
  EXPECT_EQ(Tool({"scenario", "run", Game(), "start", "--bogus"}).status, 2);
}

// The run loop pumps a guard frame after every few thousand rows without a
// page. A script that computes for a while (2,000 turns of a five-row loop:
// several guard frames) runs to its end; a loop that never shows a page is
// stopped with a reason, and so is a run that reaches --max-pages.
TEST_F(ScenarioCommands, TellsALongComputationFromALoopWithoutPages) {
  Script("_project.csv", "%filename%\r\nmain");
  Script("_variable.csv", "%name%,%type%,%default%\r\nn,local,0");
  // Row 4 and its ↓ rows form one step: while n is below LIMIT, $true and $go jump back to *again.
  // Otherwise the run falls through to row 5's page "done".
  const std::string loop =
      "%line%,%seq%,%text%\r\n1,@start,\r\n2,*again,\r\n3,\"$fadd n,1\",\r\n4,\"$cmp n,<,LIMIT\",\r\n"
      "↓,$true,\r\n↓,$go again,\r\n5,,done\r\n";
  const struct {
    const char* name;
    std::string script;
    std::vector<std::string> options;
    int status;
    const char* lastPage;  // nullptr: none
    const char* reason;    // on standard error; nullptr: nothing
  } cases[] = {
      {"2,000 turns of a five-row loop", std::string(loop).replace(loop.find("LIMIT"), 5, "2000"), {}, 0,
       "page\tstart.again\t5\t0\t\tdone\n", nullptr},
      {"a loop that never shows a page", "%line%,%seq%,%text%\r\n1,@start,\r\n2,*again,\r\n3,$go again,", {}, 1,
       nullptr, "no page through 50 guard frames of the run loop in a row"},
      {"a page every turn, up to --max-pages",
       "%line%,%seq%,%text%\r\n1,@start,\r\n2,*again,\r\n3,,turn\r\n4,$go again,", {"--max-pages", "50"}, 1,
       "page\tstart.again\t3\t0\t\tturn\n", "stopped after 50 pages (--max-pages)"},
  };
  // In the first case, LIMIT is replaced by 2000 in a copy, so the loop template itself stays
  // unchanged.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script("main.csv", c.script);
    std::vector<std::string> args = {"scenario", "run", Game(), "start"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolResult r = Tool(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.lastPage != nullptr) {
      // The failure message shows only the first 400 characters of what can be a very long trace.
      EXPECT_NE(r.out.find(c.lastPage), std::string::npos) << r.out.substr(0, 400);
    } else {
      EXPECT_EQ(r.out.find("page\t"), std::string::npos);
    }
    // Every case, even one stopped with status 1, must end its output with an end line that has an
    // empty reason.
    EXPECT_EQ(r.out.substr(r.out.size() - 5), "end\t\n");
    if (c.reason != nullptr) {
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    } else {
      // A run that finishes normally writes nothing to standard error.
      EXPECT_EQ(r.err, "");
    }
  }
}

// One small script per command family, run by the tool; each trace is
// compared whole. Expected traces: characterization of the runner's output,
// checked by hand against the scripts (labels and calls, variables and
// conditions, menus, page trees).
TEST_F(ScenarioCommands, TracesEachCommandFamily) {
  Script("_project.csv", "%filename%\r\nmain");
  // n is declared local and m global, both with a default of 0. The variables case uses both.
  Script("_variable.csv", "%name%,%type%,%default%\r\nn,local,0\r\nm,global,0");
  const struct {
    const char* family;
    const char* script;  // rows joined by LF, written with CR LF
    std::vector<std::string> options;
    const char* trace;
  } cases[] = {
      {"labels",
       "%line%,%seq%,%text%\n"
       "1,@start,\n"
       "2,\"$gosub sub,back\",\n"
       "3,*back,\n"
       "4,,back\n"
       "5,\"$macro mac,done,x,y\",\n"
       "6,*done,\n"
       "7,,<!arg1> done\n"
       "8,$go far,\n"
       "9,,skipped\n"
       "10,*far,\n"
       "11,$exit bye,\n"
       "12,&sub,\n"
       "13,,in sub\n"
       "14,$return,\n"
       "15,&mac,\n"
       "16,,macro <!arg2>",
       {},
       "label\tstart\n"
       "label\tsub\n"
       "page\tsub\t13\t0\t\tin sub\n"
       "label\tstart.back\n"
       "page\tstart.back\t4\t0\t\tback\n"
       "label\tmac\n"
       "page\tmac\t16\t0\t\tmacro y\n"
       "label\tstart.done\n"
       "page\tstart.done\t7\t0\t\tx done\n"
       "label\tstart.far\n"
       "end\tbye\n"},
      {"variables",
       "%line%,%seq%,%text%\n"
       "1,@start,\n"
       "2,\"$fset n,7\",\n"
       "3,\"$fadd n,5\",\n"
       "4,\"$fmul n,-2\",\n"
       "5,\"$fdiv n,5\",\n"
       "6,\"$fmod n,3\",\n"
       "7,\"$fdiv n,0\",\n"
       "8,\"$cmp n,==,-1\",\n"
       "↓,$true,\n"
       "↓,,n is -1\n"
       "↓,$false,\n"
       "↓,,n is not -1\n"
       "9,\"$and_cmp n,>,0\",\n"
       "↓,$true_begin,\n"
       "↓,,never\n"
       "↓,$true_end,\n"
       "↓,$false_begin,\n"
       "↓,,false block\n"
       "↓,$false_end,\n"
       "10,\"$frand m,1\",\n"
       "11,\"$cmp m,||,n\",\n"
       "↓,$true,\n"
       "↓,,either\n"
       "12,$Unknown_Cmd a,\n"
       "13,\"$cmp n,=>,1\",\n"
       "14,$true_end,",
       {},
       "label\tstart\n"
       "error\tfile[main(7):7] $fdiv:0で割ることはできません(0)\n"
       "page\tstart\t8\t0\t\tn is -1\n"
       "page\tstart\t9\t0\t\tfalse block\n"
       "page\tstart\t11\t0\t\teither\n"
       "command\t$Unknown_Cmd\ta\n"
       "error\tfile[main(25):13] $cmp:演算子が異常です\n"
       "error\tfile[main(26):14] $true_end:スコープ対応が異常です\n"
       "end\t\n"},
      {"menus",
       "%line%,%seq%,%text%\n"
       "1,@start,\n"
       "2,\"$menu_begin Which?\",\n"
       "↓,\"$menu_item 1,Left,left\",\n"
       "↓,\"$menu_item 2,Right,right\",\n"
       "↓,\"$menu_disable 2\",\n"
       "↓,$menu_end,\n"
       "3,*left,\n"
       "4,,went left\n"
       "5,\"$fset %jump%,2\",\n"
       "6,$jump_begin,\n"
       "↓,\"$jump_item 1,one,j1\",\n"
       "↓,\"$jump_item 2,two,j2\",\n"
       "↓,$jump_end,\n"
       "7,*j1,\n"
       "8,,at j1\n"
       "9,*j2,\n"
       "10,,at j2\n"
       "11,*right,\n"
       "12,,went right",
       {"--choose", "1"},
       "label\tstart\n"
       "page\tstart\t2\t0\t\t\n"
       "menu\tWhich?\n"
       "item\t1\t1\t0\tLeft\n"
       "item\t2\t2\t0\tRight\n"
       "choose\t1\n"
       "label\tstart.left\n"
       "page\tstart.left\t4\t0\t\twent left\n"
       "label\tstart.j2\n"
       "page\tstart.j2\t10\t0\t\tat j2\n"
       "label\tstart.right\n"
       "page\tstart.right\t12\t0\t\twent right\n"
       "end\t\n"},
      {"pages",
       "%line%,%seq%,%bg%,%st0_name%,%st0_face%,%st0_pos%,%music%,%effect%,%text%,%name%\n"
       "1,@start,\n"
       "2,\"$stand rin,coat\",\n"
       "3,,\"12,100,50\",rin,\"3,1\",\"10,20\",7,<shake time=10>,Hello,Rin\n"
       "4,$request nothing,\n"
       "5,$request_proc,\n"
       "6,$stand_reset,\n"
       "7,,,rin,↓,,,,Again,Rin",
       {"--dump"},
       "label\tstart\n"
       "page\tstart\t3\t0\tRin\tHello\n"
       "  +/\n"
       "        +/cloth_info\n"
       "              - rin=\"coat\"\n"
       "        +/effect\n"
       "              +/continual\n"
       "              +/line\n"
       "                    +/0\n"
       "                          - command=\"shake\"\n"
       "                          - uid=0\n"
       "                          +/param\n"
       "                                - time=\"10\"\n"
       "                          +/sys\n"
       "                                - exec_count=1\n"
       "                                - label=\"start\"\n"
       "                                - lifetime=0\n"
       "                                - stack_level=1\n"
       "              +/setting\n"
       "                    - uid_count=1\n"
       "        +/exec_ptr\n"
       "              - label=\"start\"\n"
       "              - lineno=3\n"
       "        +/music\n"
       "              - from=0\n"
       "              - no=7\n"
       "              - volume=0\n"
       "        +/page_setting\n"
       "              +/music_fade\n"
       "                    - fadein_time=0\n"
       "                    - fadeout_time=700\n"
       "        +/plane\n"
       "              +/bg\n"
       "                    - no=12\n"
       "                    +/plane_info\n"
       "                          - alpha=255\n"
       "                          - pos=100,50\n"
       "                          - zoom=4096,4096\n"
       "              +/last_stand\n"
       "              +/stand\n"
       "                    +/0\n"
       "                          - cloth=\"coat\"\n"
       "                          - face=3\n"
       "                          - manpu=1\n"
       "                          - name=\"rin\"\n"
       "                          +/plane_info\n"
       "                                - alpha=255\n"
       "                                - pos=10,20\n"
       "        +/text\n"
       "              - name=\"Rin\"\n"
       "              - text=\"Hello\"\n"
       "page\tstart\t7\t0\tRin\tAgain\n"
       "  +/\n"
       "        +/effect\n"
       "              +/continual\n"
       "              +/setting\n"
       "                    - uid_count=1\n"
       "        +/exec_ptr\n"
       "              - label=\"start\"\n"
       "              - lineno=7\n"
       "        +/music\n"
       "              - from=0\n"
       "              - no=7\n"
       "              - volume=0\n"
       "        +/page_setting\n"
       "              +/music_fade\n"
       "                    - fadein_time=0\n"
       "                    - fadeout_time=700\n"
       "        +/plane\n"
       "              +/bg\n"
       "                    - no=12\n"
       "                    +/plane_info\n"
       "                          - alpha=255\n"
       "                          - pos=100,50\n"
       "                          - zoom=4096,4096\n"
       "              +/last_stand\n"
       "                    +/0\n"
       "                          - cloth=\"coat\"\n"
       "                          - face=3\n"
       "                          - manpu=1\n"
       "                          - name=\"rin\"\n"
       "                          +/plane_info\n"
       "                                - alpha=255\n"
       "                                - pos=10,20\n"
       "              +/stand\n"
       "                    +/0\n"
       "                          - cloth=\"default\"\n"
       "                          - face=3\n"
       "                          - manpu=1\n"
       "                          - name=\"rin\"\n"
       "                          +/plane_info\n"
       "                                - alpha=255\n"
       "                                - pos=0,0\n"
       "        +/text\n"
       "              - name=\"Rin\"\n"
       "              - text=\"Again\"\n"
       "end\t\n"},

  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    std::string rows;
    // Each LF becomes CR LF, so the rows reach the file with the same row ends as the other tests'
    // scripts.
    for (const char* p = c.script; *p; ++p) rows += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
    Script("main.csv", rows);
    std::vector<std::string> args = {"scenario", "run", Game(), "start"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolResult r = Tool(args);
    // Every family exits 0, including the variables case, whose trace holds three error lines.
    EXPECT_EQ(r.status, 0) << r.err;
    // The labels trace: $gosub runs &sub and $return continues at start.back. $macro passes x and
    // y, so <!arg2> in &mac reads y and <!arg1> at *done reads x. $go skips row 9 and $exit ends
    // with reason bye. & labels are not qualified by start.
    EXPECT_EQ(r.out, c.trace);
  }
}
