// vesk-data: every command on small inputs made here, the exact text of
// "archive list" and "cdb dump", and bad input refused with one line on
// standard error and a non-zero status. Runs the commands in-process, and
// the real program for its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "kernel/IGInterfaceMng.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "kernel/ref_ptr.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/ArchiveFormat.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"
#include "storage/tests/ArchiveRewrite.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/DeepTree.h"
#include "tools/vesk-data/DataTool.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool in this process with `input` as standard input and captures both output streams.
ToolRun Tool(std::vector<std::string> args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  int status = RunDataTool(args, in, out, err);
  return {status, out.str(), err.str()};
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A missing file reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  // Makes the parent folders, then writes or overwrites the file.
  std::ofstream(p, std::ios::binary) << bytes;
}

// Deterministic bytes of every value, NULs included, so the same seed gives the same text.
std::string RandomText(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

bool OneLine(const std::string& err) {
  // Exactly one newline, at the very end, after a "vesk-data: " prefix.
  return !err.empty() && err.find('\n') == err.size() - 1 && err.rfind("vesk-data: ", 0) == 0;
}

class DataToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fresh folder of its own (mkdtemp), so that parallel runs never meet.
    root = Cp932ToUtf8(FileMakeTempFolder());
    ASSERT_FALSE(root.empty());
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST_F(DataToolTest, PacksListsCatsAndExtractsAFolderTree) {
  fs::path src = root / "src";
  // 0x20001 is 131073 bytes, the size "list" must report for BIG.BIN.
  std::string big = RandomText(0x20001, 1);
  Spit(src / "bg" / "w.png", "png");
  Spit(src / "empty.txt", "");
  Spit(src / "big.bin", big);
  Spit(src / "表" / "ひらがな.txt", "kana");
  fs::path archive = root / "data.qvd";
  ToolRun r = Tool({"archive", "pack", archive.string(), src.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // A successful pack leaves no temporary file beside the archive.
  EXPECT_FALSE(fs::exists(root / "data.qvd.tmp"));

  r = Tool({"archive", "list", archive.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Paths upper-cased (a 2.1 archive), sorted by their Shift-JIS bytes.
  EXPECT_EQ(r.out, "BG/W.PNG\t3\nBIG.BIN\t131073\nEMPTY.TXT\t0\n" + std::string("表/ひらがな.TXT") + "\t4\n");

  r = Tool({"archive", "cat", archive.string(), "bg/w.png"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "png");
  r = Tool({"archive", "cat", archive.string(), "big.bin"});
  EXPECT_EQ(r.out, big);
  r = Tool({"archive", "cat", archive.string(), "表/ひらがな.txt"});
  EXPECT_EQ(r.out, "kana");

  fs::path out = root / "out";
  // Extracted files take the upper-cased names from the index, and the empty entry is still
  // created.
  r = Tool({"archive", "extract", archive.string(), out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(out / "BG" / "W.PNG"), "png");
  EXPECT_EQ(Slurp(out / "BIG.BIN"), big);
  EXPECT_TRUE(fs::exists(out / "EMPTY.TXT"));
  EXPECT_EQ(Slurp(out / "表" / "ひらがな.TXT"), "kana");
}

TEST_F(DataToolTest, RefusesBadArchivesAndPaths) {
  Spit(root / "junk.qvd", "this is not an archive at all, not even close to 92 bytes long......"
                          "...................................");
  Spit(root / "src" / "a.txt", "a");
  // A valid archive for the "cat" cases below.
  ASSERT_EQ(Tool({"archive", "pack", (root / "good.qvd").string(), (root / "src").string()}).status, 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"list junk", {"archive", "list", (root / "junk.qvd").string()}},
      {"list missing", {"archive", "list", (root / "none.qvd").string()}},
      {"list a folder", {"archive", "list", root.string()}},
      {"cat missing entry", {"archive", "cat", (root / "good.qvd").string(), "nope"}},
      {"cat a node", {"archive", "cat", (root / "good.qvd").string(), ""}},
      {"pack a missing folder", {"archive", "pack", (root / "x.qvd").string(), (root / "nothing").string()}},
      {"pack into a missing folder", {"archive", "pack", (root / "no" / "x.qvd").string(), (root / "src").string()}},
      {"extract junk", {"archive", "extract", (root / "junk.qvd").string(), (root / "o").string()}},
  };
  // Every case must end with status 1, one error line and nothing on standard output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A failed extract of the junk archive leaves no target folder behind.
  EXPECT_FALSE(fs::exists(root / "o"));
}

TEST_F(DataToolTest, ExtractKeepsEntriesInsideTheTarget) {
  // An archive made with a hostile entry name.
  AddSecureFactoryRows();
  AddStorageFactoryRows();
  CreateInterfaceMng();
  {
    ref_ptr<IGArchive> writer(new VeskArchive2());
    ASSERT_EQ(writer->CreateFile((root / "evil.qvd").string().c_str()), 0);
    writer->AddData("ok.txt", "fine", 4);
    // The archive writer stores this ".." name as given, so only the tool's own checks stand in
    // the way.
    writer->AddData("../escape.txt", "bad", 3);
    ASSERT_EQ(writer->FinishCreate(), 0);
  }
  ToolRun r = Tool({"archive", "extract", (root / "evil.qvd").string(), (root / "out").string()});
  ReleaseInterfaceMng();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  // The whole extract must be refused: nothing above the target and not even the harmless entry.
  EXPECT_FALSE(fs::exists(root / "ESCAPE.TXT"));
  EXPECT_FALSE(fs::exists(root / "out" / "OK.TXT"));
}

// An archive whose index says an entry holds 1.5 GB (four bytes changed):
// "cat" and "extract" refuse that entry with one line, and take no memory
// for the claim; "list" still shows what the index says.
TEST_F(DataToolTest, RefusesEntriesTheIndexPlacesBeyondTheArchive) {
  Spit(root / "src" / "a.txt", std::string(300000, 'a'));
  Spit(root / "src" / "b.txt", "fine");
  ASSERT_EQ(Tool({"archive", "pack", (root / "good.qvd").string(), (root / "src").string()}).status, 0);
  AddSecureFactoryRows();
  AddStorageFactoryRows();
  CreateInterfaceMng();
  std::string good = Slurp(root / "good.qvd");
  // The index's size field for a.txt is set to 0x60000000, which is 1610612736 bytes, the number
  // "list" must print.
  std::vector<uint8_t> lying = RewriteArchiveIndex(std::vector<uint8_t>(good.begin(), good.end()), [](IGCDBNode* index) {
    ASSERT_TRUE(SetDescriptorField(index, "a.txt", archive2::kDescSizeField, 0x60000000u));
  });
  ReleaseInterfaceMng();
  ASSERT_FALSE(lying.empty());
  Spit(root / "lying.qvd", std::string(lying.begin(), lying.end()));
  const std::string archive = (root / "lying.qvd").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {"cat the lying entry", {"archive", "cat", archive, "a.txt"}, 1, ""},
      {"cat another entry", {"archive", "cat", archive, "b.txt"}, 0, "fine"},
      {"extract", {"archive", "extract", archive, (root / "out").string()}, 1, ""},
      {"list", {"archive", "list", archive}, 0, "A.TXT\t1610612736\nB.TXT\t4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must keep its largest single allocation within 2 MiB (2 << 20), far below the size
    // the index claims.
    AllocationWatch watch;
    ToolRun r = Tool(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.status != 0) {
      EXPECT_TRUE(OneLine(r.err)) << r.err;
      EXPECT_NE(r.err.find("damaged index entry"), std::string::npos) << r.err;
    }
    EXPECT_LE(watch.Largest(), size_t(2) << 20);
  }
}

TEST_F(DataToolTest, BuildsAndDumpsACdbFile) {
  Spit(root / "in.json", std::string(R"({
    "name": "表示",
    "count": -3,
    "list": [1, 2, 3],
    "words": ["a", "b"],
    "none": [],
    "blob": {"$binary": "0a FF 00"},
    "explicit": {"$strings": []},
    "sub": {"deep": {"x": 1}},
    "esc": "q\"\u3042"
  })"));
  fs::path out = root / "out.cdb";
  ToolRun r = Tool({"cdb", "build", (root / "in.json").string(), out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Tool({"cdb", "dump", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("      - count=-3\n"), std::string::npos);
  EXPECT_NE(r.out.find("      - blob=0a ff 00 \n"), std::string::npos);
  EXPECT_NE(r.out.find("      - list=1,2,3\n"), std::string::npos);
  EXPECT_NE(r.out.find("      - words=\"a\",\"b\"\n"), std::string::npos);
  EXPECT_NE(r.out.find("      - none=\n"), std::string::npos);
  EXPECT_NE(r.out.find("      - explicit=\n"), std::string::npos);
  EXPECT_NE(r.out.find("      - name=\"\x95\x5C\x8E\xA6\"\n"), std::string::npos);
  EXPECT_NE(r.out.find("      +/sub\n            +/deep\n                  - x=1\n"), std::string::npos);
  EXPECT_NE(r.out.find("      - esc=\"q\"\x82\xA0\"\n"), std::string::npos);
  EXPECT_EQ(r.out.rfind("+/\n", 0), 0u);
}

// A tree deeper than a stored tree may be, as a CDB file or as an
// archive's index, is refused with the command's one line; one at the
// bound is dumped and listed.
TEST_F(DataToolTest, TreesTooDeepAreRefusedByCdbDumpAndArchiveList) {
  AddSecureFactoryRows();
  AddStorageFactoryRows();
  CreateInterfaceMng();
  // Three depths are tried: exactly at the bound, one past it, and far past it.
  const uint32_t bound = static_cast<uint32_t>(kCDBMaxDepth);
  for (uint32_t levels : {bound, bound + 1, 80000u}) {
    SCOPED_TRACE(levels);
    // The same depth is built both as a CDB block and as an archive entry path, so "cdb dump" and
    // "archive list" are checked side by side.
    const std::vector<uint8_t> block = deep_tree::ChainBlock(levels, true);
    const fs::path cdb = root / "deep.cdb", qvd = root / "deep.qvd";
    Spit(cdb, std::string(block.begin(), block.end()));
    {
      ref_ptr<IGArchive> writer(new VeskArchive2());
      ASSERT_EQ(writer->CreateFile(qvd.string().c_str()), 0);
      writer->AddData((deep_tree::ChainPath(levels) + "/x.bin").c_str(), "x", 1);
      ASSERT_EQ(writer->FinishCreate(), 0);
    }
    const ToolRun dump = Tool({"cdb", "dump", cdb.string()});
    const ToolRun list = Tool({"archive", "list", qvd.string()});
    if (levels > bound) {
      for (const ToolRun* r : {&dump, &list}) {
        EXPECT_EQ(r->status, 1);
        EXPECT_TRUE(OneLine(r->err)) << r->err;
        EXPECT_EQ(r->out, "");
      }
      continue;
    }
    ASSERT_EQ(dump.status, 0) << dump.err;
    // Node lines indented six spaces a level up to a hundred levels, then
    // the item's line at the bottom: counted here.
    size_t expected = std::strlen("- v=1\n") + 100 * 6;
    // Each node line is indented six spaces per level, capped at 100 levels, plus 3 bytes at the
    // root or 4 below it. For two levels this gives 6 + 600 + 3 + 10 + 16 = 635 bytes.
    for (size_t level = 0; level <= levels; ++level) expected += std::min<size_t>(level, 100) * 6 + (level ? 4 : 3);
    EXPECT_EQ(dump.out.size(), expected);
    ASSERT_EQ(list.status, 0) << list.err;
    std::string listed = deep_tree::ChainPath(levels) + "/X.BIN";  // names upper-cased in the index
    // The index stores names upper-cased, so the chain's 'a' letters become 'A' in the listing.
    std::replace(listed.begin(), listed.end(), 'a', 'A');
    EXPECT_EQ(list.out, listed + "\t1\n");
  }
  ReleaseInterfaceMng();
}

TEST_F(DataToolTest, RefusesBadJson) {
  struct Case {
    const char* name;
    std::string json;
  } cases[] = {
      {"not json", "{"},
      {"top is an array", "[1]"},
      {"separator in a key", R"({"a/b": 1})"},
      {"backslash in a key", R"({"a\\b": 1})"},
      {"fraction", R"({"a": 1.5})"},
      {"too large", R"({"a": 4294967296})"},
      {"mixed array", R"({"a": [1, "x"]})"},
      {"bad hex", R"({"a": {"$binary": "zz"}})"},
      {"odd hex", R"({"a": {"$binary": "abc"}})"},
      {"unknown kind", R"({"a": {"$float": 1}})"},
      {"null", R"({"a": null})"},
      {"not shift-jis", std::string(R"({"a": "😀"})")},
      {"trailing text", R"({} x)"},
      {"deep nesting", std::string(500, '[') + std::string(500, ']')},
  };
  // Each bad input must end with status 1 and one line, and leave no output file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Spit(root / "bad.json", c.json);
    ToolRun r = Tool({"cdb", "build", (root / "bad.json").string(), (root / "o.cdb").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_FALSE(fs::exists(root / "o.cdb"));
  }
  // Four bytes that are no CDB file.
  Spit(root / "notcdb", "CDBX");
  ToolRun r = Tool({"cdb", "dump", (root / "notcdb").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(OneLine(r.err));
}

TEST_F(DataToolTest, LzssAndSealRoundTrip) {
  for (size_t n : {0u, 1u, 2u, 100u, 5000u}) {
    SCOPED_TRACE(n);
    std::string text = RandomText(n, static_cast<unsigned>(n));
    ToolRun enc = Tool({"lzss", "encode"}, text);
    ASSERT_EQ(enc.status, 0) << enc.err;
    ToolRun dec = Tool({"lzss", "decode"}, enc.out);
    ASSERT_EQ(dec.status, 0) << dec.err;
    EXPECT_EQ(dec.out, text);
    ToolRun sealed = Tool({"seal"}, text);
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    ToolRun plain = Tool({"unseal"}, sealed.out);
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::string padded = text;
    // The unsealed text comes back padded with zero bytes to at least 100 bytes, so short inputs
    // are compared after the same padding.
    if (padded.size() < 100) padded.resize(100, '\0');
    EXPECT_EQ(plain.out, padded);
  }
  // Pins the exact encoded bytes of a repeating text, not just the round trip.
  EXPECT_EQ(Tool({"lzss", "encode"}, "abcabcabcabcabcabcabc").out, "\x07" "abc\xEE\xF0");
  for (const auto& args : {std::vector<std::string>{"lzss", "decode"}, std::vector<std::string>{"unseal"}}) {
    // The same two bytes must be refused by both decoders.
    ToolRun r = Tool(args, std::string("\x00\x61", 2));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
  }
}

TEST_F(DataToolTest, TheProgramExitsNonZeroWithOneLine) {
  struct Case {
    std::string args;
    int status;
  } cases[] = {
      {"archive", 2},
      {"archive list " + (root / "missing").string(), 1},
      {"cdb dump " + (root / "missing").string(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Standard input comes from /dev/null and both output streams go to files. VESK_DATA_PROGRAM
    // names the built program.
    std::string command = std::string(VESK_DATA_PROGRAM) + " " + c.args + " </dev/null >" +
                          (root / "stdout").string() + " 2>" + (root / "stderr").string();
    int raw = std::system(command.c_str());
    // The program must have exited by itself, not by a signal, for its status to be read.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    EXPECT_TRUE(OneLine(Slurp(root / "stderr"))) << Slurp(root / "stderr");
    EXPECT_EQ(Slurp(root / "stdout"), "");
  }
}

// The program itself for its streams and exit status.
ToolRun Program(const fs::path& root, const std::string& args) {
  const std::string command = std::string(VESK_DATA_PROGRAM) + " " + args + " </dev/null >" +
                              (root / "stdout").string() + " 2>" + (root / "stderr").string();
  const int raw = std::system(command.c_str());
  // A run ended by a signal reports status -1 with empty streams.
  if (!WIFEXITED(raw)) return {-1, "", ""};
  return {WEXITSTATUS(raw), Slurp(root / "stdout"), Slurp(root / "stderr")};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each newline, and a final newline adds no empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The usage is one command a line under headings of what they read;
// "--help" prints it and succeeds, no command or an unknown one prints it
// as an error, and a known command with wrong arguments gets one line
// with that command's usage.
TEST_F(DataToolTest, PrintsTheUsageOneCommandALine) {
  const ToolRun help = Program(root, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  const std::vector<std::string> lines = Lines(help.out);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], "usage: vesk-data [--seed N] COMMAND ...");
  std::vector<std::string> headings;
  std::vector<std::string> words;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_LE(line.size(), 110u) << line;
    if (line.empty()) continue;
    // Indented lines name commands (the word up to the next space); any other non-empty line is a
    // heading, cut at the first space or colon.
    if (line.compare(0, 2, "  ") == 0) {
      words.push_back(line.substr(2, line.find(' ', 2) - 2));
    } else {
      headings.push_back(line.substr(0, line.find_first_of(" :")));
    }
  }
  EXPECT_EQ(headings,
            (std::vector<std::string>{"archive", "tree", "image", "sound", "font", "save", "script", "stand"}));
  // Every command listed is one the tool takes.
  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    // Each listed word run alone may fail for its missing arguments, but must not be called an
    // unknown command.
    const ToolRun r = Tool({word});
    EXPECT_EQ(r.err.find("unknown command"), std::string::npos) << r.err;
  }

  const ToolRun none = Program(root, "");
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  // With no arguments, the full usage goes to standard error, byte for byte as "--help" prints it.
  EXPECT_EQ(none.err, help.out);

  const ToolRun unknown = Program(root, "frobnicate x y");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "vesk-data: unknown command: frobnicate\n" + help.out);

  // "cdb dump" with no file is a command-line error (status 2), answered with that command's usage
  // only.
  const ToolRun wrong = Tool({"cdb", "dump"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "vesk-data: usage: vesk-data cdb dump FILE | cdb build FILE.json OUT\n");
}

}  // namespace
