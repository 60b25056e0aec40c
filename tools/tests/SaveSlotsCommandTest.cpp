// vesk-data save slots on a folder of saves written here with the save
// codec: the seventy lines, the three states, the automatic page's order,
// the application check and the exit codes. Expected lines follow the load
// screen's numbering (save01-save50, qsave01-qsave10 as 51-60, the
// automatic saves newest first without a number).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/tests/OtherAccount.h"
#include "scenario/SaveDataFile.h"
#include "scenario/SaveFileOpen.h"
#include "secure/IGSecureMng.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/DesktopNames.h"
#include "tests/support/SparseFile.h"
#include "tools/vesk-data/DataTool.h"

namespace fs = std::filesystem;

namespace {

class SaveSlotsCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    ownManager = GetInterfaceMng() == nullptr;
    if (ownManager) {
      AddSecureFactoryRows();
      AddStorageFactoryRows();
      AddGraphicsFactoryRows();
      CreateInterfaceMng();
    }
    root = Cp932ToUtf8(FileMakeTempFolder());
    ASSERT_FALSE(root.empty());
    const char* old = std::getenv("TZ");
    oldTz = old != nullptr ? old : "";
    hadTz = old != nullptr;
    setenv("TZ", "JST-9", 1);
    tzset();
  }
  void TearDown() override {
    fs::remove_all(root);
    if (ownManager) ReleaseInterfaceMng();
    if (hadTz)
      setenv("TZ", oldTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  // A save of the application with the title (Shift-JIS) and CG number in
  // its information tree, at the given last write (seconds after 1970).
  void WriteSave(const std::string& name, const char* title, int32_t cg, int64_t when, const char* kind = nullptr,
                 const char* app = "vesk-test") {
    ref_ptr<IGSecureMng> registry;
    CreateInstance(CLSID_VeskSecureMng, &registry);
    SaveDataHeader header;
    InitSaveHeader(&header, app, kind);
    ref_ptr<IGCDBNode> body(new VeskCDBNode()), info(new VeskCDBNode());
    body->GetOrCreateLong("sequence/0/lineno")->Set(1);
    if (title != nullptr) info->GetOrCreateString("game/chaptor/title")->Set(title);
    info->GetOrCreateLong("page/plane/cg/no")->Set(cg);
    for (IGCDBNode* at = info.Get(); at != nullptr && deepInfo > 0; deepInfo--) at = at->CreateChild("a");
    for (IGCDBNode* at = body.Get(); at != nullptr && deepBody > 0; deepBody--) at = at->CreateChild("a");
    std::vector<uint8_t> stored, infoBytes = SaveTreeBytes(info.Get());
    ASSERT_EQ(EncodeSaveBody(SaveTreeBytes(body.Get()), registry.Get(), &header, &stored), S_OK);
    SetSaveHeaderWord(&header, SaveDataLayout::kInfoSizeOffset, static_cast<uint32_t>(infoBytes.size()));
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    ASSERT_EQ(WriteSaveParts(out.Get(), header, infoBytes, {}, stored), S_OK);
    bytes.assign(out->GetSize(), 0);
    out->Seek(0);
    out->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Put(name, when);
  }
  void Put(const std::string& name, int64_t when) {
    {
      std::ofstream f(root + "/" + name, std::ios::binary);
      f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(when));
    fs::last_write_time(root + "/" + name, fs::file_time_type::clock::from_sys(sys));
  }
  struct Result {
    int status;
    std::vector<std::string> lines;
    std::string err;
  };
  Result Slots(std::vector<std::string> args) {
    std::istringstream in;
    std::ostringstream out, err;
    const int status = RunDataTool(args, in, out, err);
    Result r{status, {}, err.str()};
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) r.lines.push_back(line);
    return r;
  }

  bool ownManager = false;
  std::string root;
  std::string oldTz;
  bool hadTz = false;
  std::vector<uint8_t> bytes;
  uint32_t deepInfo = 0, deepBody = 0;  // chains the next WriteSave hangs in the trees
};

// 2024-03-05 22:07:00 UTC is 03/06 07:07 in Japan.
constexpr int64_t kWhen = 1709676420;

TEST_F(SaveSlotsCommandTest, SeventyLinesWithTheScreensNumbersAndStates) {
  WriteSave("save01.sav", "\x91\xe6\x88\xea\x8f\xcd", 12, kWhen);  // 第一章
  WriteSave("save23.sav", nullptr, 0, kWhen);
  WriteSave("qsave02.sav", "q", 3, kWhen);
  // A damaged copy: one byte of the header's magic flipped.
  bytes[3] ^= 0x01;
  Put("save50.sav", kWhen);
  const Result r = Slots({"save", "slots", root});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.lines.size(), 70u);
  const struct {
    size_t line;
    const char* text;
  } cases[] = {
      {0, "0\t0\t1\tused\tsave01.sav\t03/06 07:07\t12\t第一章"},
      {1, "0\t1\t2\tempty\tsave02.sav\t-\t-\t-"},
      {22, "2\t2\t23\tused\tsave23.sav\t03/06 07:07\t0\t-"},
      {49, "4\t9\t50\tdamaged\tsave50.sav\t03/06 07:07\t-\t-"},
      {51, "5\t1\t52\tused\tqsave02.sav\t03/06 07:07\t3\tq"},
      {59, "5\t9\t60\tempty\tqsave10.sav\t-\t-\t-"},
      {60, "6\t0\t0\tempty\t-\t-\t-\t-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(r.lines[c.line], c.text);
  }
}

TEST_F(SaveSlotsCommandTest, AutomaticPageNewestFirstAndTheApplicationCheck) {
  WriteSave("auto_a.sav", "a", 0, kWhen, "autosave");
  WriteSave("auto_b.sav", "b", 0, kWhen + 60, "autosave");
  WriteSave("auto_c.sav", "c", 0, kWhen + 60, "autosave", "other");
  WriteSave("save01.sav", "s", 0, kWhen + 120);
  Result any = Slots({"save", "slots", root});
  ASSERT_EQ(any.status, 0);
  EXPECT_EQ(any.lines[60], "6\t0\t0\tused\tauto_c.sav\t03/06 07:08\t0\tc");
  EXPECT_EQ(any.lines[61], "6\t1\t0\tused\tauto_b.sav\t03/06 07:08\t0\tb");
  EXPECT_EQ(any.lines[62], "6\t2\t0\tused\tauto_a.sav\t03/06 07:07\t0\ta");
  EXPECT_EQ(any.lines[63], "6\t3\t0\tempty\t-\t-\t-\t-");
  Result mine = Slots({"save", "slots", root, "--app", "vesk-test"});
  ASSERT_EQ(mine.status, 0);
  EXPECT_EQ(mine.lines[60], "6\t0\t0\tused\tauto_b.sav\t03/06 07:08\t0\tb");
  EXPECT_EQ(mine.lines[61], "6\t1\t0\tused\tauto_a.sav\t03/06 07:07\t0\ta");
  EXPECT_EQ(mine.lines[0], "0\t0\t1\tused\tsave01.sav\t03/06 07:09\t0\ts");
  Result other = Slots({"save", "slots", root, "--app", "other"});
  EXPECT_EQ(other.lines[0], "0\t0\t1\tdamaged\tsave01.sav\t03/06 07:09\t-\t-");
}

// The game finds a slot's file whatever the case of its name, the exact
// name first, else the first of the names that differ only in case in byte
// order; the listing reads that same file: here SAVE02.sav ("S" before
// "s"), whose title is "upper", while save02.SAV is damaged.
TEST_F(SaveSlotsCommandTest, SlotNamesMatchInAnyCaseAsTheGameFindsThem) {
  const struct {
    const char* name;
    std::vector<const char*> files;  // the first a save titled "upper", the rest damaged
    const char* line;
  } cases[] = {
      {"one name in upper case", {"SAVE02.sav"}, "0\t1\t2\tused\tsave02.sav\t03/06 07:07\t2\tupper"},
      {"two names differing only in case", {"SAVE02.sav", "save02.SAV"},
       "0\t1\t2\tused\tsave02.sav\t03/06 07:07\t2\tupper"},
      {"the exact name among them", {"save02.sav", "SAVE02.sav"},
       "0\t1\t2\tused\tsave02.sav\t03/06 07:07\t2\tupper"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(root)) fs::remove(entry.path());
    WriteSave(c.files[0], "upper", 2, kWhen);
    for (size_t i = 1; i < c.files.size(); ++i) {
      bytes.assign(700, 0x5A);
      Put(c.files[i], kWhen);
    }
    const Result r = Slots({"save", "slots", root});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 70u);
    EXPECT_EQ(r.lines[1], c.line);
  }
}

// A folder of any name (letters the code page lacks, names ending in 表,
// backslashes, a long path, bytes that are not UTF-8): every row opens its
// file as the game does, the automatic saves included.
TEST_F(SaveSlotsCommandTest, EveryRowOfAFolderOfAnyNameIsRead) {
  for (const DesktopName& n : DesktopPaths()) {
    SCOPED_TRACE(n.name);
    fs::create_directories(root + "/" + n.bytes);
    WriteSave(n.bytes + "/save02.sav", "slot", 2, kWhen);
    WriteSave(n.bytes + "/auto_a.sav", "a", 0, kWhen, "autosave");
    const Result r = Slots({"save", "slots", root + "/" + n.bytes});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 70u);
    EXPECT_EQ(r.lines[1], "0\t1\t2\tused\tsave02.sav\t03/06 07:07\t2\tslot");
    EXPECT_EQ(r.lines[60], "6\t0\t0\tused\tauto_a.sav\t03/06 07:07\t0\ta");
    fs::remove_all(root + "/" + n.bytes.substr(0, n.bytes.find('/')));
  }
}

// An automatic save written later than now (stamped 2100 here) counts as
// older than every other and is listed last, as on the load screen.
TEST_F(SaveSlotsCommandTest, AutomaticSavesWrittenLaterThanNowAreListedLast) {
  constexpr int64_t k2100 = 4102444800;  // 2100-01-01 00:00 UTC
  WriteSave("auto_a.sav", "a", 0, kWhen, "autosave");
  WriteSave("auto_z.sav", "z", 0, k2100, "autosave");
  WriteSave("auto_b.sav", "b", 0, kWhen + 60, "autosave");
  const Result r = Slots({"save", "slots", root});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.lines[60], "6\t0\t0\tused\tauto_b.sav\t03/06 07:08\t0\tb");
  EXPECT_EQ(r.lines[61], "6\t1\t0\tused\tauto_a.sav\t03/06 07:07\t0\ta");
  EXPECT_EQ(r.lines[62], "6\t2\t0\tused\tauto_z.sav\t01/01 09:00\t0\tz");
}

// Saves on a file server whose clock runs half a minute ahead: the names
// record this machine's local time, the file times the server's. The save
// written last stays first, as on the load screen and as the pruning ages
// it; this machine's clock alone would call its time later than now.
TEST_F(SaveSlotsCommandTest, TheNewestStaysFirstWhenTheDisksClockRunsAhead) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  std::vector<std::string> newestFirst;
  for (int64_t written : {now - 2, now - 60, now - 100}) {
    const std::time_t t = static_cast<std::time_t>(written);
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    std::strftime(name, sizeof name, "auto%Y%m%d%H%M%S0.sav", &local);
    WriteSave(name, "t", 0, written + 30, "autosave");
    newestFirst.push_back(name);
  }
  const Result r = Slots({"save", "slots", root});
  ASSERT_EQ(r.status, 0) << r.err;
  for (size_t i = 0; i < newestFirst.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.lines[60 + i].rfind("6\t" + std::to_string(i) + "\t0\tused\t" + newestFirst[i] + "\t", 0), 0u)
        << r.lines[60 + i];
  }
}

// A slot whose information tree or body is deeper than a stored tree may
// be is damaged, as the screen shows it; trees at the bound are used.
TEST_F(SaveSlotsCommandTest, ATreeTooDeepMarksTheSlotDamaged) {
  const uint32_t bound = static_cast<uint32_t>(kCDBMaxDepth);
  const struct {
    const char* name;
    uint32_t info, body;
    const char* line;
  } cases[] = {
      {"both at the depth bound", bound, bound, "0\t0\t1\tused\tsave01.sav\t03/06 07:07\t5\tt"},
      {"an info tree past the bound", bound + 1, 0, "0\t0\t1\tdamaged\tsave01.sav\t03/06 07:07\t-\t-"},
      {"an info tree 80,000 levels deep", 80000, 0, "0\t0\t1\tdamaged\tsave01.sav\t03/06 07:07\t-\t-"},
      {"a body past the bound", 0, bound + 1, "0\t0\t1\tdamaged\tsave01.sav\t03/06 07:07\t-\t-"},
      {"a body 80,000 levels deep", 0, 80000, "0\t0\t1\tdamaged\tsave01.sav\t03/06 07:07\t-\t-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    deepInfo = c.info;
    deepBody = c.body;
    WriteSave("save01.sav", "t", 5, kWhen);
    const Result r = Slots({"save", "slots", root});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 70u);
    EXPECT_EQ(r.lines[0], c.line);
  }
}

// A save file larger than the game reads (kSaveFileSizeLimit; a hole
// after a save's bytes, no disk used) is refused by its size as the game
// refuses it: a slot's is damaged, an automatic one is not listed, and
// none of their bytes is read.
TEST_F(SaveSlotsCommandTest, SavesLargerThanTheGameReadsAreRefusedByTheirSize) {
  const struct {
    const char* name;
    const char* file;
    const char* kind;
    size_t line;
    const char* text;
  } cases[] = {
      {"a slot's save", "save01.sav", nullptr, 0, "0\t0\t1\tdamaged\tsave01.sav\t03/06 07:07\t-\t-"},
      {"an automatic save", "auto_a.sav", "autosave", 60, "6\t0\t0\tempty\t-\t-\t-\t-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSave(c.file, "s", 1, kWhen, c.kind);
    ASSERT_TRUE(MakeSparseFile(root + "/" + c.file, kSaveFileSizeLimit + 1, bytes));
    const auto written = std::chrono::system_clock::time_point(std::chrono::seconds(kWhen));
    fs::last_write_time(root + "/" + c.file, fs::file_time_type::clock::from_sys(written));
    AllocationWatch watch;
    const Result r = Slots({"save", "slots", root});
    EXPECT_LT(watch.Largest(), size_t{1} << 20) << "the file's bytes were read";
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.lines.size(), 70u);
    EXPECT_EQ(r.lines[c.line], c.text);
  }
}

// A save the player may not read (mode 000 or 200) is there all the same:
// its slot is unreadable with its date, as the screen shows it, not
// damaged; a damaged one the player can read stays damaged. The player is
// another account where the superuser runs this (who reads every file).
TEST_F(SaveSlotsCommandTest, ASaveThePlayerMayNotReadIsUnreadable) {
  TempFolderForAccounts dir;
  const uid_t player = geteuid() == 0 ? kAccountA : geteuid();
  const std::string saves = dir.File("saves");
  ASSERT_EQ(mkdir(saves.c_str(), 0755), 0);
  WriteSave("save01.sav", "s", 1, kWhen);
  WriteSave("save03.sav", "s", 3, kWhen);
  bytes[3] ^= 0x01;
  Put("save02.sav", kWhen);
  const struct {
    const char* file;
    mode_t mode;
  } files[] = {{"save01.sav", 0}, {"save02.sav", 0644}, {"save03.sav", 0200}};
  for (const auto& f : files) {
    const std::string to = saves + "/" + f.file;
    fs::copy_file(root + "/" + f.file, to);
    const auto written = std::chrono::system_clock::time_point(std::chrono::seconds(kWhen));
    fs::last_write_time(to, fs::file_time_type::clock::from_sys(written));
    if (geteuid() == 0) {
      ASSERT_EQ(chown(to.c_str(), player, player), 0);
    }
    ASSERT_EQ(chmod(to.c_str(), f.mode), 0);
  }
  // The player's copy of the tool sends its first three lines back.
  int lines[2];
  ASSERT_EQ(pipe(lines), 0);
  const int code = InChildAs(player, [&] {
    close(lines[0]);
    const Result r = Slots({"save", "slots", saves});
    std::string text = std::to_string(r.status) + "\n";
    for (size_t i = 0; i < 3 && i < r.lines.size(); ++i) text += r.lines[i] + "\n";
    return write(lines[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
  });
  close(lines[1]);
  std::string text;
  char piece[4096];
  for (ssize_t got; (got = read(lines[0], piece, sizeof piece)) > 0;) text.append(piece, static_cast<size_t>(got));
  close(lines[0]);
  if (code == kNoAccount) GTEST_SKIP() << "the superuser reads every file, and no other account can be had to be the player";
  ASSERT_EQ(code, 0);
  EXPECT_EQ(text,
            "0\n"
            "0\t0\t1\tunreadable\tsave01.sav\t03/06 07:07\t-\t-\n"
            "0\t1\t2\tdamaged\tsave02.sav\t03/06 07:07\t-\t-\n"
            "0\t2\t3\tunreadable\tsave03.sav\t03/06 07:07\t-\t-\n");
}

// The tool run from an empty folder over saves of 100 GiB (a hole after a
// save's bytes, no disk used), a slot's and an automatic one: what the
// game's readers log goes to standard error, once for each file though
// both the automatic page and the slots look at the slot's file, and the
// folder it was run from stays empty, as does the user's home (no log
// file anywhere).
TEST_F(SaveSlotsCommandTest, TheToolLogsToStandardErrorOnceAndLeavesTheFoldersAsTheyWere) {
  constexpr uint64_t k100GiB = uint64_t{100} << 30;
  for (const char* folder : {"saves", "here", "home"}) fs::create_directories(root + "/" + folder);
  WriteSave("saves/save01.sav", "s", 1, kWhen);
  ASSERT_TRUE(MakeSparseFile(root + "/saves/save01.sav", k100GiB, bytes));
  WriteSave("saves/auto_a.sav", "a", 0, kWhen, "autosave");
  ASSERT_TRUE(MakeSparseFile(root + "/saves/auto_a.sav", k100GiB, bytes));
  const auto written = std::chrono::system_clock::time_point(std::chrono::seconds(kWhen));
  fs::last_write_time(root + "/saves/save01.sav", fs::file_time_type::clock::from_sys(written));
  const std::string command = "cd '" + root + "/here' && env -u XDG_STATE_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME " +
                              "-u XDG_CACHE_HOME HOME='" + root + "/home' " + VESK_DATA_PROGRAM + " save slots '" +
                              root + "/saves' </dev/null >'" + root + "/stdout' 2>'" + root + "/stderr'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  const auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string first = "0\t0\t1\tdamaged\tsave01.sav\t03/06 07:07\t-\t-\n";
  EXPECT_EQ(slurp(root + "/stdout").substr(0, first.size()), first);
  const std::string err = slurp(root + "/stderr");
  for (const char* file : {"save01.sav", "auto_a.sav"}) {
    SCOPED_TRACE(file);
    // The file stream's line, as the game's system log has it.
    const std::string line = "system.log: file: " + root + "/saves/" + file + " is too large (107374182400 bytes, " +
                             "more than " + std::to_string(kSaveFileSizeLimit) + "); it is not read\n";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    if (at != std::string::npos) {
      EXPECT_EQ(err.find(line, at + 1), std::string::npos) << err;
    }
  }
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_TRUE(fs::is_empty(root + "/here")) << "the folder the tool was run from";
  EXPECT_TRUE(fs::is_empty(root + "/home")) << "the user's home";
}

TEST_F(SaveSlotsCommandTest, ExitCodes) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"save", "slots"}, 2},
      {{"save", "slots", "a", "--app"}, 2},
      {{"save", "slots", "a", "--name", "x"}, 2},
      {{"save", "slots", "/nonexistent/vesk-folder"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    EXPECT_EQ(Slots(c.args).status, c.status);
  }
}

}  // namespace
