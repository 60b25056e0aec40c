// Which suspend save is the suspended game when a program ended between
// writing a new one and deleting the old left several: the time each name
// records decides, not the file's time and not the listing's name order.
// Saves written by the player on the manual clock (wall time in UTC) into a
// temporary save folder; file times set by the test.
#include "scenario/tests/ScenarioStateFixture.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/FindFiles.h"
#include "platform/Files.h"
#include "platform/tests/OtherAccount.h"
#include "scenario/ScenarioTree.h"
#include "scenario/SuspendSaves.h"

namespace {

// 2026-12-12 22:31:05 UTC.
constexpr int64_t kWallSeconds = 1'797'114'665;
const char kNow[] = "20261212223105";

}  // namespace

TEST(SuspendSaveOrder, TheTimeANameRecordsDecides) {
  const struct {
    const char* name;
    const char* a;
    const char* b;
    bool aNewer;
  } cases[] = {
      {"a later second", "abort202612120000000.sav", "abort202601010000000.sav", true},
      {"an earlier second", "abort202601010000000.sav", "abort202612120000000.sav", false},
      {"a later attempt of one second", "abort202612120000001.sav", "abort202612120000000.sav", true},
      {"the very second of now", "abort202612122231050.sav", "abort202612122231040.sav", true},
      {"a time later than now is older than any up to now", "abort210001010000000.sav",
       "abort200001010000000.sav", false},
      {"one up to now is newer than one later than now", "abort200001010000000.sav",
       "abort210001010000000.sav", true},
      {"of two later than now, the later", "abort210001010000000.sav", "abort209901010000000.sav", true},
      {"a name recording no time is older", "my save.sav", "abort200001010000000.sav", false},
      {"a name recording no time is older than a future one", "my save.sav", "abort210001010000000.sav",
       false},
      {"two without a time go by name", "b.sav", "a.sav", true},
      {"full paths", "/saves/abort202612120000000.sav", "/saves/abort202601010000000.sav", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsNewerSuspendSave(c.a, c.b, kNow), c.aNewer);
  }
}

TEST(SuspendSaveOrder, OnlyThePlayersNamesRecordATime) {
  const struct {
    const char* name;
    const char* path;
    const char* stamp;
  } cases[] = {
      {"bare name", "abort202612122231050.sav", "202612122231050"},
      {"in a folder", "C:\\saves/abort202612122231050.sav", "202612122231050"},
      {"other letters: a name the game never gives", "ABORT202612122231050.SAV", ""},
      {"a capital extension", "abort202612122231050.SAV", ""},
      {"a folder whose name ends in a trail byte 0x5C", "ソ\\abort202612122231050.sav", "202612122231050"},
      {"a trail byte 0x5C is no separator", "x/ソabort202612122231050.sav", ""},
      {"an automatic save of another kind", "auto202612122231050.sav", ""},
      {"a digit short", "abort20261212223105.sav", ""},
      {"a digit over", "abort2026121222310500.sav", ""},
      {"a letter among the digits", "abort2026121222310x0.sav", ""},
      {"another extension", "abort202612122231050.dat", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SuspendSaveStamp(c.path), c.stamp);
  }
}

class SuspendSaves : public ScenarioStateTest {
protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    ScenarioStateTest::SetUp();
    folder = FileMakeTempFolder();
    ASSERT_FALSE(folder.empty());
    A::SaveFolder(*player) = folder + "/";
    // Room for several suspend saves, as a program ended before deleting
    // the old one leaves them.
    root->GetOrCreateLong("savedata/history/abort")->Set(5);
    root->GetOrCreateLong("savedata/history/autosave")->Set(5);
    player->CaptureSaveState();
  }
  void TearDown() override {
    player->EndFindSaveFiles();
    FileRemoveTree(folder.c_str());
    ScenarioStateTest::TearDown();
  }

  // A suspend save written at the given wall time into the player's save
  // folder; its name.
  std::string WriteAt(int64_t wallSeconds, const char* kind = "abort") {
    clock.clock().SetWallTimeSeconds(wallSeconds);
    const std::string saves = A::SaveFolder(*player);
    const std::set<std::string> before = Files(saves);
    EXPECT_EQ(player->AutoSave(kind), S_OK);
    for (const std::string& name : Files(saves))
      if (!before.count(name)) return name;
    ADD_FAILURE() << "nothing written";
    return "";
  }
  void SetFileTime(const std::string& name, std::chrono::hours age) {
    std::filesystem::last_write_time(folder + "/" + name, std::filesystem::file_time_type::clock::now() - age);
  }
  std::set<std::string> Files() { return Files(folder); }
  static std::set<std::string> Files(const std::string& in) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(in)) names.insert(entry.path().filename());
    return names;
  }

  std::string folder;
};

TEST_F(SuspendSaves, TheNewestByItsNameIsTheSuspendedGameAndTheOthersGo) {
  const std::string oldest = WriteAt(kWallSeconds - 7200);
  const std::string newest = WriteAt(kWallSeconds - 60);
  const std::string middle = WriteAt(kWallSeconds - 3600);
  // Stamped in 2100 by a clock that ran ahead once.
  const std::string ahead = WriteAt(4'102'444'800);
  const std::string automatic = WriteAt(kWallSeconds - 30, "autosave");
  clock.clock().SetWallTimeSeconds(kWallSeconds);
  // The file times say the opposite of the names: copied or touched files.
  SetFileTime(oldest, std::chrono::hours(1));
  SetFileTime(middle, std::chrono::hours(2));
  SetFileTime(newest, std::chrono::hours(3));
  SetFileTime(ahead, std::chrono::hours(4));
  std::ofstream(folder + "/abort202612122231000.sav") << "not a save";

  FILETIME time{};
  EXPECT_EQ(NewestSuspendSave(player.Get(), &time), folder + "/" + newest);
  // The time shown is the file's, as the listing reports it.
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "/" + newest).c_str(), &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FindClose(h);
  EXPECT_EQ(time.dwLowDateTime, found.ftLastWriteTime.dwLowDateTime);
  EXPECT_EQ(time.dwHighDateTime, found.ftLastWriteTime.dwHighDateTime);

  EXPECT_EQ(DeleteOlderSuspendSaves(player.Get()), 3);
  EXPECT_EQ(Files(), (std::set<std::string>{newest, automatic, "abort202612122231000.sav"}))
      << "other kinds and files that are no saves stay";
  EXPECT_EQ(NewestSuspendSave(player.Get(), nullptr), folder + "/" + newest);
  EXPECT_EQ(DeleteOlderSuspendSaves(player.Get()), 0);
}

TEST_F(SuspendSaves, NoneIsNothing) {
  FILETIME time{1, 2};
  EXPECT_EQ(NewestSuspendSave(player.Get(), &time), "");
  EXPECT_EQ(time.dwLowDateTime, 1u);
  EXPECT_EQ(DeleteOlderSuspendSaves(player.Get()), 0);
  EXPECT_EQ(NewestSuspendSave(nullptr, nullptr), "");
  EXPECT_EQ(DeleteOlderSuspendSaves(nullptr), 0);
}

// Copies the player made of a suspend save (same kind in the header, names
// the game never gives) stay, however old; only the game's stamped names
// are pruned down to the newest.
TEST_F(SuspendSaves, ThePlayersCopiesOfASuspendSaveStay) {
  const std::string older = WriteAt(kWallSeconds - 7200);
  const std::string newest = WriteAt(kWallSeconds - 60);
  clock.clock().SetWallTimeSeconds(kWallSeconds);
  // The game spells its names in small letters: one in other letters is
  // the player's copy too, however old the time it records.
  const std::vector<std::string> copies = {"abort-mybackup.sav", "abort202612122231050 (copy).sav",
                                           "before-the-festival.sav", "ABORT200101010017010.SAV",
                                           "Abort202601010000000.sav"};
  for (const std::string& copy : copies) {
    ASSERT_EQ(player->WriteSaveFile((folder + "/" + copy).c_str(), "abort"), S_OK);
    SetFileTime(copy, std::chrono::hours(5));
  }
  EXPECT_EQ(DeleteOlderSuspendSaves(player.Get()), 1);
  std::set<std::string> left(copies.begin(), copies.end());
  left.insert(newest);
  EXPECT_EQ(Files(), left) << older << " alone goes";
  EXPECT_EQ(NewestSuspendSave(player.Get(), nullptr), folder + "/" + newest);
}

// With no save folder (no home is known) there is nothing to list and
// nothing to prune, whatever lies in the working folder.
TEST_F(SuspendSaves, WithoutASaveFolderTheWorkingFolderIsNeitherListedNorPruned) {
  WriteAt(kWallSeconds - 7200);
  WriteAt(kWallSeconds - 60);
  ASSERT_EQ(player->WriteSaveFile((folder + "/qsave01.sav").c_str(), nullptr), S_OK);
  const std::set<std::string> there = Files();
  const std::string working = FileGetWorkingFolder();
  ASSERT_TRUE(FileSetWorkingFolder(folder.c_str()));
  A::SaveFolder(*player).clear();
  FILETIME time{1, 2};
  EXPECT_EQ(NewestSuspendSave(player.Get(), &time), "");
  EXPECT_EQ(DeleteOlderSuspendSaves(player.Get()), 0);
  player->BeginFindSaveFiles(nullptr);
  SaveFileEntry entry{};
  EXPECT_FALSE(player->FindNextSaveFile(&entry));
  player->EndFindSaveFiles();
  FileSetWorkingFolder(working.c_str());
  EXPECT_EQ(Files(), there);
}

// The suspended game of a folder not in force (one the settings sheet moves
// the save folder to): of the folder's suspend saves, the newest of this
// application under a name the game gives one. That is the one the next
// suspend there deletes (the limit is one suspended game), which the sheet
// tells the player of. The player's copies, other kinds, another
// application's saves and files that are no saves are passed over, and
// stay when the suspend there deletes the older ones.
TEST_F(SuspendSaves, TheSuspendedGameOfAnotherFolderIsTheOneASuspendThereReplaces) {
  const std::string other = FileMakeTempFolder();
  ASSERT_FALSE(other.empty());
  const std::string there = other + "/";
  EXPECT_EQ(NewestSuspendSaveIn(player.Get(), there), "") << "an empty folder holds none";
  // Written there by an earlier session in that folder.
  A::SaveFolder(*player) = there;
  const std::string older = WriteAt(kWallSeconds - 7200);
  const std::string newest = WriteAt(kWallSeconds - 3600);
  ASSERT_EQ(player->WriteSaveFile((there + "abort-mybackup.sav").c_str(), "abort"), S_OK);
  ASSERT_EQ(player->WriteSaveFile((there + "abort202612122200000.sav").c_str(), "autosave"), S_OK);
  std::ofstream(there + "abort202612122230000.sav") << "not a save";
  const std::string ownName = TreeString(root.Get(), "app/name");
  SetTreeString(root.Get(), "app/name", "Another Game");
  ASSERT_EQ(player->WriteSaveFile((there + "abort202612122231000.sav").c_str(), "abort"), S_OK);
  SetTreeString(root.Get(), "app/name", ownName.c_str());
  A::SaveFolder(*player) = folder + "/";
  clock.clock().SetWallTimeSeconds(kWallSeconds);

  EXPECT_EQ(NewestSuspendSaveIn(player.Get(), there), there + newest);
  EXPECT_EQ(NewestSuspendSaveIn(nullptr, there), "");
  EXPECT_EQ(NewestSuspendSaveIn(player.Get(), ""), "");

  // The folder in force, and the session's game suspended there.
  A::SaveFolder(*player) = there;
  root->GetOrCreateLong("savedata/history/abort")->Set(1);
  const std::string suspended = WriteAt(kWallSeconds);
  EXPECT_FALSE(std::filesystem::exists(there + newest));
  EXPECT_FALSE(std::filesystem::exists(there + older));
  EXPECT_EQ(NewestSuspendSaveIn(player.Get(), there), there + suspended);
  for (const char* stays : {"abort-mybackup.sav", "abort202612122200000.sav", "abort202612122230000.sav",
                            "abort202612122231000.sav"})
    EXPECT_TRUE(std::filesystem::exists(there + stays)) << stays;
  A::SaveFolder(*player) = folder + "/";
  FileRemoveTree(other.c_str());
}

// A suspend save its owner cannot read (mode 000 or 200: restored from a
// backup so, say) may be a game the player means to resume once the mode
// is mended. The session's suspend is written all the same, and the file
// that cannot be read is neither deleted, pruned nor counted against the
// limit: the player's readable ones are pruned around it as ever, and it is
// told of beside the suspended game. Run as another account where the
// superuser runs the tests, whom permissions do not stop.
TEST_F(SuspendSaves, OneThatCannotBeReadStaysAndTheSessionsSuspendIsWrittenBesideIt) {
  namespace fs = std::filesystem;
  TempFolderForAccounts shared;
  fs::permissions(shared.path(), fs::perms::all);
  const std::string there = shared.path().string() + "/";
  const uid_t account = geteuid() == 0 ? kAccountA : geteuid();
  const struct {
    const char* name;
    fs::perms mode;
    bool readableAround;  // readable ones of the player's older and newer than it
  } cases[] = {
      {"mode 000, the newest", fs::perms::none, false},
      {"mode 200, the newest", fs::perms::owner_write, false},
      {"mode 000, between two that read", fs::perms::none, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each failed check sets its bit of the child's exit code.
    const int failed = InChildAs(account, [&] {
      int bits = 0;
      A::SaveFolder(*player) = there;
      root->GetOrCreateLong("savedata/history/abort")->Set(5);
      const std::string older = c.readableAround ? WriteAt(kWallSeconds - 7200) : std::string();
      const std::string players = WriteAt(kWallSeconds - 3600);
      const std::string newer = c.readableAround ? WriteAt(kWallSeconds - 60) : std::string();
      // Room for two: the session's and, where there is one, the newer
      // that reads; the older goes, and the one that cannot be read would
      // go too were it counted.
      root->GetOrCreateLong("savedata/history/abort")->Set(2);
      // No call that throws in the child: a throw would run the rest of the
      // test there.
      std::error_code ec;
      fs::permissions(there + players, c.mode, ec);
      if (std::ifstream(there + players).is_open()) return 64;  // the account reads it after all
      clock.clock().SetWallTimeSeconds(kWallSeconds);
      if (UnreadableSuspendSaveIn(there) != there + players) bits |= 1;
      // The session's suspend, as its quit writes it.
      const std::set<std::string> before = Files(there);
      if (player->AutoSave("abort") != S_OK) bits |= 2;
      std::set<std::string> expected = before;
      expected.erase(older);
      std::string session;
      for (const std::string& name : Files(there))
        if (!before.count(name)) session = name, expected.insert(name);
      if (session.empty() || Files(there) != expected) bits |= 4;
      if (fs::status(there + players, ec).permissions() != c.mode) bits |= 8;
      // The session's is the suspended game, and the one that cannot be
      // read is told of beside it; the next start deletes neither.
      if (NewestSuspendSave(player.Get(), nullptr) != there + session) bits |= 16;
      if (UnreadableSuspendSaveIn(there) != there + players) bits |= 1;
      DeleteOlderSuspendSaves(player.Get());
      if (Files(there) != std::set<std::string>{players, session}) bits |= 32;
      for (const std::string& name : Files(there)) fs::remove(there + name, ec);
      return bits;
    });
    if (failed == kNoAccount) GTEST_SKIP() << "a suspend save its owner cannot read: no other account can be had";
    EXPECT_EQ(failed, 0) << "1: not told as the suspend save that cannot be read; 2: the session's suspend failed; "
                            "4: it was not written, or the wrong files were pruned; 8: the mode of the one "
                            "that cannot be read changed; 16: the session's is not the suspended game; 32: the "
                            "start deleted what it should keep; 64: the account could read it";
  }
}

// In a save folder shared with other accounts, their files under suspend
// saves' names are theirs: an empty private one stamped a minute before
// now, and a readable suspend save of this application newer than the
// player's, in a shared folder with and without the sticky bit (where the
// player could delete them). Neither is offered, told of, counted, lent its
// readers nor touched; the player's own are written and pruned as ever.
TEST_F(SuspendSaves, AnotherAccountsFilesUnderSuspendSaveNamesAreNotThePlayers) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "another account's files need the superuser";
  TempFolderForAccounts shared;
  const struct {
    const char* name;
    fs::perms mode;
  } cases[] = {
      {"a shared folder with the sticky bit", fs::perms::all | fs::perms::sticky_bit},
      {"a shared folder without it", fs::perms::all},
  };
  // Stamped a minute and half a minute before now.
  const std::string privateName = "abort202612122230050.sav";
  const std::string readableName = "abort202612122230350.sav";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string there = shared.path().string() + "/" + (c.mode == fs::perms::all ? "open" : "sticky") + "/";
    fs::create_directory(there);
    fs::permissions(there, c.mode);
    const int planted = InChildAs(kAccountB, [&] {
      std::ofstream(there + privateName) << "";
      if (player->WriteSaveFile((there + readableName).c_str(), "abort") != S_OK) return 1;
      std::error_code ec;
      fs::permissions(there + privateName, fs::perms::owner_read | fs::perms::owner_write, ec);
      fs::permissions(there + readableName, fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read, ec);
      return ec ? 1 : 0;
    });
    if (planted == kNoAccount) GTEST_SKIP() << "another account's files: no other account can be had";
    ASSERT_EQ(planted, 0);
    std::ifstream readable(there + readableName, std::ios::binary);
    const std::string readableBytes{std::istreambuf_iterator<char>(readable), {}};
    const int failed = InChildAs(kAccountA, [&] {
      int bits = 0;
      A::SaveFolder(*player) = there;
      root->GetOrCreateLong("savedata/history/abort")->Set(1);
      // The player's own, an hour old by its name and its time: the other
      // account's are newer. (No call that throws in the child: a throw
      // would run the rest of the test there.)
      const std::string players = WriteAt(kWallSeconds - 3600);
      std::error_code ec;
      fs::last_write_time(there + players, fs::file_time_type::clock::now() - std::chrono::hours(1), ec);
      clock.clock().SetWallTimeSeconds(kWallSeconds);
      if (!UnreadableSuspendSaveIn(there).empty()) bits |= 1;
      if (NewestSuspendSave(player.Get(), nullptr) != there + players) bits |= 2;
      if (NewestSuspendSaveIn(player.Get(), there) != there + players) bits |= 2;
      if (DeleteOlderSuspendSaves(player.Get()) != 0) bits |= 4;
      // The session's suspend replaces the player's own, and only it.
      fs::permissions(there + players, fs::perms::owner_read | fs::perms::owner_write, ec);
      umask(022);
      if (player->AutoSave("abort") != S_OK) bits |= 8;
      const std::string session = NewestSuspendSave(player.Get(), nullptr);
      if (session.empty() || session == there + players || fs::exists(there + players)) bits |= 8;
      // No more open than the player's own it pushed out, not as open as
      // the other account's.
      if (!session.empty() && fs::status(session, ec).permissions() !=
                                  (fs::perms::owner_read | fs::perms::owner_write))
        bits |= 16;
      if (DeleteOlderSuspendSaves(player.Get()) != 0) bits |= 4;
      if (!UnreadableSuspendSaveIn(there).empty()) bits |= 1;
      return bits;
    });
    EXPECT_EQ(failed, 0) << "1: told as the player's that cannot be read; 2: offered as the player's; 4: deleted "
                            "at the start; 8: the session's suspend was not written over the player's own; 16: "
                            "the session's took the other account's readers";
    // The other account's files as they were.
    struct stat st {};
    EXPECT_EQ(stat((there + privateName).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kAccountB);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::ifstream after(there + readableName, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), readableBytes);
    EXPECT_EQ(stat((there + readableName).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kAccountB);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
}

// Another account's automatic save in a folder they share (without the
// sticky bit, where the player could delete it) is neither counted against
// the player's limit nor pruned: the player's own two stay beside it.
TEST_F(SuspendSaves, AnotherAccountsAutomaticSaveIsNeitherCountedNorPruned) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "another account's files need the superuser";
  TempFolderForAccounts shared;
  const std::string there = shared.path().string() + "/open/";
  fs::create_directory(there);
  fs::permissions(there, fs::perms::all);
  const int planted = InChildAs(kAccountB, [&] {
    A::SaveFolder(*player) = there;
    const std::string others = WriteAt(kWallSeconds - 7200, "autosave");
    std::error_code ec;
    fs::permissions(there + others, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read, ec);
    return others.empty() || ec ? 1 : 0;
  });
  if (planted == kNoAccount) GTEST_SKIP() << "another account's file: no other account can be had";
  ASSERT_EQ(planted, 0);
  const std::set<std::string> planting = Files(there);
  ASSERT_EQ(planting.size(), 1u);
  const std::string othersName = *planting.begin();
  const int failed = InChildAs(kAccountA, [&] {
    A::SaveFolder(*player) = there;
    root->GetOrCreateLong("savedata/history/autosave")->Set(2);
    const std::string first = WriteAt(kWallSeconds - 3600, "autosave");
    const std::string second = WriteAt(kWallSeconds, "autosave");
    return Files(there) == std::set<std::string>{othersName, first, second} ? 0 : 1;
  });
  EXPECT_EQ(failed, 0) << "the player's automatic saves counted or pruned the other account's";
  struct stat st {};
  EXPECT_EQ(stat((there + othersName).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kAccountB);
}
