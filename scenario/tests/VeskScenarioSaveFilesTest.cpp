// Automatic saves, the save-file listing, the global save and screenshots,
// in a temporary save folder on the manual clock (wall time in UTC).
#include "scenario/tests/ScenarioStateFixture.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "platform/Cp932.h"
#include "platform/FindFiles.h"
#include "platform/Files.h"
#include "platform/SessionEnd.h"
#include "platform/null/ScriptedMessageBoxes.h"
#include "platform/tests/PermissionsHold.h"
#include "scenario/DamagedCopyName.h"
#include "scenario/SaveDataFile.h"
#include "scenario/SaveFileOpen.h"
#include "scenario/SuspendSaves.h"
#include "scenario/tests/ScenarioPictureFakes.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskSealStream.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/SparseFile.h"

namespace {

// 2026-12-12 22:31:05 UTC.
constexpr int64_t kWallSeconds = 1'797'114'665;

}  // namespace

class VeskScenarioSaveFiles : public ScenarioStateTest {
protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    ScenarioStateTest::SetUp();
    clock.clock().SetWallTimeSeconds(kWallSeconds);
    folder = FileMakeTempFolder();
    ASSERT_FALSE(folder.empty());
    A::SaveFolder(*player) = folder + "/";
    root->GetOrCreateLong("savedata/history/autosave")->Set(10);
    root->GetOrCreateLong("savedata/history/abort")->Set(1);
    player->CaptureSaveState();
  }
  void TearDown() override {
    player->EndFindSaveFiles();
    FileRemoveTree(folder.c_str());
    ScenarioStateTest::TearDown();
  }

  std::set<std::string> Files(const char* pattern = "*") {
    std::set<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((folder + "/" + pattern).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.insert(data.cFileName);
    while (FindNextFileA(h, &data));
    FindClose(h);
    return names;
  }

  std::vector<std::string> List(const char* filter) {
    std::vector<std::string> names;
    player->BeginFindSaveFiles(filter);
    SaveFileEntry entry;
    while (player->FindNextSaveFile(&entry)) {
      const std::string path = entry.path;
      EXPECT_EQ(path.rfind(folder + "/", 0), 0u);
      names.push_back(path.substr(folder.size() + 1));
      EXPECT_NE(entry.lastWriteTime.dwHighDateTime, 0u);
    }
    player->EndFindSaveFiles();
    return names;
  }

  std::string folder;
};

TEST_F(VeskScenarioSaveFiles, AutomaticSaveNamesAndAttempts) {
  EXPECT_EQ(player->AutoSave("autosave"), S_OK);
  EXPECT_EQ(player->AutoSave("autosave"), S_OK);
  EXPECT_EQ(StringAt(player->GetGameNode(), "game/lastautosave/filename"), "auto202612122231051.sav");
  EXPECT_EQ(player->AutoSave("abort"), S_OK);
  EXPECT_EQ(StringAt(player->GetGameNode(), "game/lastautosave/filename"), "auto202612122231051.sav")
      << "an abort save leaves it alone";
  root->GetOrCreateLong("savedata/history/quick")->Set(5);
  EXPECT_EQ(player->AutoSave("quick"), S_OK);
  EXPECT_EQ(Files(), (std::set<std::string>{"auto202612122231050.sav", "auto202612122231051.sav",
                                            "abort202612122231050.sav", "etc202612122231050.sav"}));
  EXPECT_EQ(List("quick"), std::vector<std::string>{"etc202612122231050.sav"});
}

TEST_F(VeskScenarioSaveFiles, TheEleventhSaveOfOneSecondFails) {
  root->GetOrCreateLong("savedata/history/autosave")->Set(20);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(player->AutoSave("autosave"), S_OK);
  }
  EXPECT_EQ(player->AutoSave("autosave"), VESK_E_FAIL);
  EXPECT_EQ(Files().size(), 10u);
}

// Anything at an automatic save's name takes it, also a link that leads
// nowhere (which no file test sees): the save goes under the next name.
TEST_F(VeskScenarioSaveFiles, AnAutomaticSaveNameTakenByALinkThatLeadsNowhereIsPassed) {
  std::filesystem::create_symlink(folder + "/nowhere", folder + "/auto202612122231050.sav");
  EXPECT_EQ(player->AutoSave("autosave"), S_OK);
  EXPECT_EQ(StringAt(player->GetGameNode(), "game/lastautosave/filename"), "auto202612122231051.sav");
  EXPECT_FALSE(std::filesystem::exists(folder + "/nowhere")) << "a save was written through the link";
}

TEST_F(VeskScenarioSaveFiles, ALimitKeepsTheNewestOfItsKind) {
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(player->AutoSave("autosave"), S_OK);
    clock.clock().AdvanceMilliseconds(1000);
  }
  const std::set<std::string> kept = Files();
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(*kept.begin(), "auto202612122231060.sav") << "the oldest is gone";
  EXPECT_EQ(*kept.rbegin(), "auto202612122231150.sav");
  for (const std::string& name : kept) EXPECT_EQ(name.rfind("auto", 0), 0u);
  // The abort limit of 1 keeps only the latest abort save.
  player->AutoSave("abort");
  clock.clock().AdvanceMilliseconds(1000);
  player->AutoSave("abort");
  EXPECT_EQ(Files("abort*"), std::set<std::string>{"abort202612122231170.sav"});
}

// A new automatic save that pushes one of its kind out (the limit's
// surplus) is no more open than that one: the suspend save the player made
// private stays private when the session's replaces it. One that replaces
// nothing gets a new file's permissions. Expected bits: those of a new
// file here (the umask's: 0644 under the usual 022, where the private
// cases fail without the narrowing), narrowed to the replaced file's
// classes.
TEST_F(VeskScenarioSaveFiles, ANewAutomaticSaveIsNoMoreOpenThanTheOneItReplaces) {
  namespace fs = std::filesystem;
  const std::string probe = folder + "/probe";
  ASSERT_TRUE(FileCreateNew(probe.c_str(), "x", 1));
  const fs::perms fresh = fs::status(probe).permissions();
  fs::remove(probe);
  const struct {
    const char* name;
    const char* kind;
    int32_t limit;
    fs::perms before;  // every earlier save of the kind
    bool replaces;
  } cases[] = {
      {"a private suspend save", "abort", 1, fs::perms(0600), true},
      {"a suspend save for the group", "abort", 1, fs::perms(0640), true},
      {"a suspend save open to all", "abort", 1, fs::perms(0666), true},
      {"private automatic saves at their limit", "autosave", 2, fs::perms(0600), true},
      {"private automatic saves below their limit", "autosave", 3, fs::perms(0600), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : Files()) fs::remove(folder + "/" + name);
    root->GetOrCreateLong((std::string("savedata/history/") + c.kind).c_str())->Set(c.limit);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(player->AutoSave(c.kind), S_OK);
      clock.clock().AdvanceMilliseconds(1000);
    }
    for (const std::string& name : Files()) fs::permissions(folder + "/" + name, c.before);
    const std::set<std::string> earlier = Files();
    ASSERT_EQ(player->AutoSave(c.kind), S_OK);
    clock.clock().AdvanceMilliseconds(1000);
    std::string written;
    for (const std::string& name : Files())
      if (!earlier.count(name)) written = name;
    ASSERT_FALSE(written.empty());
    const fs::perms expected = c.replaces ? fresh & (fs::perms::owner_all | (c.before & fs::perms(0077))) : fresh;
    EXPECT_EQ(fs::status(folder + "/" + written).permissions(), expected) << written;
  }
  root->GetOrCreateLong("savedata/history/autosave")->Set(10);
  root->GetOrCreateLong("savedata/history/abort")->Set(1);
}

TEST_F(VeskScenarioSaveFiles, NoLimitWritesAndDeletesNothing) {
  root->GetOrCreateLong("savedata/history/other")->Set(1);
  player->AutoSave("other");
  root->GetOrCreateLong("savedata/history/other")->Set(0);
  clock.clock().AdvanceMilliseconds(1000);
  // S_FALSE: nothing was due, so nothing was written (no notice of a save).
  EXPECT_EQ(player->AutoSave("other"), S_FALSE);
  root->GetOrCreateLong("savedata/history/other")->Set(-3);
  EXPECT_EQ(player->AutoSave("other"), S_FALSE);
  EXPECT_EQ(player->AutoSave("never set"), S_FALSE);
  EXPECT_EQ(Files(), std::set<std::string>{"etc202612122231050.sav"});
  // No save folder: a save that was due fails, and nothing is written.
  A::SaveFolder(*player).clear();
  EXPECT_EQ(player->AutoSave("autosave"), VESK_E_FAIL);
  EXPECT_EQ(Files().size(), 1u);
}

// Automatic saves whose names run ahead of the save being written. By
// name order the save just written went first (and was still recorded as
// the last automatic save); by the times the files were written, the
// oldest goes and the new one stays. The saves already there are written
// with their names and then given their file times (hours from now).
TEST_F(VeskScenarioSaveFiles, TheSurplusGoesByTheTimesTheFilesWereWritten) {
  const std::string written = "auto202612122231050.sav";
  const struct {
    const char* name;
    std::vector<std::pair<const char*, int>> there;  // name, file time in hours from now
    std::set<std::string> kept;
  } cases[] = {
      {"the hour repeated when summer time ends",
       {{"auto202612122331050.sav", -3}, {"auto202612122331060.sav", -2}, {"auto202612122331070.sav", -1}},
       {written, "auto202612122331060.sav", "auto202612122331070.sav"}},
      {"a clock that once ran ahead",
       {{"auto209901010000000.sav", 24}, {"auto209901010000010.sav", 48}, {"auto209901010000020.sav", 72}},
       {written, "auto209901010000010.sav", "auto209901010000020.sav"}},
      {"names in the reverse order of their times",
       {{"auto203001010000000.sav", -1}, {"auto203001010000010.sav", -2}, {"auto203001010000020.sav", -3}},
       {written, "auto203001010000000.sav", "auto203001010000010.sav"}},
  };
  root->GetOrCreateLong("savedata/history/autosave")->Set(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : Files()) DeleteFileA((folder + "/" + name).c_str());
    for (const auto& [name, hours] : c.there) {
      const std::string path = folder + "/" + name;
      ASSERT_EQ(player->WriteSaveFile(path.c_str(), "autosave"), S_OK);
      std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::hours(hours));
    }
    EXPECT_EQ(player->AutoSave("autosave"), S_OK);
    EXPECT_EQ(Files(), c.kept);
    EXPECT_EQ(StringAt(player->GetGameNode(), "game/lastautosave/filename"), written);
  }
}

// Automatic saves stamped later than now (a clock that once ran ahead and
// was set back, saves copied from another machine) count as older than
// every save written up to now. Nine such saves stamped in 2100 and one
// written a day ago fill the limit of ten, and each of three sessions, an
// hour apart, writes one more. By their times alone each session would
// delete the save the one before it wrote, leaving the nine stale files and
// the newest real one; the stale ones go first instead, the earliest first.
TEST_F(VeskScenarioSaveFiles, SavesStampedLaterThanNowGoFirstOverThreeSessions) {
  namespace fs = std::filesystem;
  // 2100-01-01 00:00 UTC.
  const auto y2100 = fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(4102444800)));
  std::set<std::string> stale;
  for (int i = 0; i < 9; ++i) {
    const std::string name = "auto21000101000" + std::to_string(i) + "000.sav";
    const std::string path = folder + "/" + name;
    ASSERT_EQ(player->WriteSaveFile(path.c_str(), "autosave"), S_OK);
    fs::last_write_time(path, y2100 + std::chrono::minutes(i));
    stale.insert(name);
  }
  const std::string dayOld = "auto202612112231050.sav";
  ASSERT_EQ(player->WriteSaveFile((folder + "/" + dayOld).c_str(), "autosave"), S_OK);
  fs::last_write_time(folder + "/" + dayOld, fs::last_write_time(folder + "/" + dayOld) - std::chrono::hours(24));
  for (int session = 0; session < 3; ++session) {
    clock.clock().AdvanceMilliseconds(3'600'000);
    ASSERT_EQ(player->AutoSave("autosave"), S_OK);
  }
  std::set<std::string> kept(std::next(stale.begin(), 3), stale.end());
  kept.insert({dayOld, "auto202612122331050.sav", "auto202612130031050.sav", "auto202612130131050.sav"});
  EXPECT_EQ(Files(), kept);
  EXPECT_EQ(StringAt(player->GetGameNode(), "game/lastautosave/filename"), "auto202612130131050.sav");
}

TEST_F(VeskScenarioSaveFiles, ForeignAndDamagedFilesAreNeitherListedNorDeleted) {
  root->GetOrCreateLong("savedata/history/autosave")->Set(1);
  // A slot save, a file of another application and a damaged one.
  ASSERT_EQ(player->WriteSaveFile((folder + "/save01.sav").c_str(), nullptr), S_OK);
  root->GetOrCreateString("app/name")->Set("another");
  ASSERT_EQ(player->WriteSaveFile((folder + "/auto20000101000000.sav").c_str(), "autosave"), S_OK);
  root->GetOrCreateString("app/name")->Set("vesk-test");
  const char junk[] = "SAVEDATA_Ver_2.00 \r\nnot really";
  ASSERT_TRUE(FileReplace((folder + "/auto20000101000001.sav").c_str(), junk, sizeof(junk)));
  for (int i = 0; i < 3; ++i) {
    player->AutoSave("autosave");
    clock.clock().AdvanceMilliseconds(1000);
  }
  EXPECT_EQ(Files(), (std::set<std::string>{"save01.sav", "auto20000101000000.sav", "auto20000101000001.sav",
                                            "auto202612122231070.sav"}));
  EXPECT_EQ(List("autosave"), std::vector<std::string>{"auto202612122231070.sav"});
  EXPECT_EQ(List(nullptr), (std::vector<std::string>{"auto202612122231070.sav", "save01.sav"}));
  EXPECT_EQ(List("SaveData"), std::vector<std::string>{"save01.sav"});
}

// The limit counts only the names the game gives its automatic saves: a
// copy the player made of one (same kind in its header, a name of their
// own, older than every automatic save) is neither counted nor deleted.
// Each case fills the limit of ten with the game's saves, an hour apart.
TEST_F(VeskScenarioSaveFiles, ThePlayersCopiesOfAutomaticSavesAreNeitherCountedNorDeleted) {
  const struct {
    const char* name;
    const char* kind;
    int32_t limit;
    std::vector<const char*> copies;
  } cases[] = {
      {"automatic saves",
       "autosave",
       10,
       {"before-festival.sav", "auto202612122231050 (copy).sav", "AUTO.sav", "AUTO200101010017010.SAV"}},
      {"suspend saves", "abort", 1, {"abort-mybackup.sav", "before-the-festival.sav", "ABORT200101010017010.SAV"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : Files()) DeleteFileA((folder + "/" + name).c_str());
    root->GetOrCreateLong((std::string("savedata/history/") + c.kind).c_str())->Set(c.limit);
    for (const char* copy : c.copies) {
      const std::string path = folder + "/" + copy;
      ASSERT_EQ(player->WriteSaveFile(path.c_str(), c.kind), S_OK);
      std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(100));
    }
    std::set<std::string> expected(c.copies.begin(), c.copies.end());
    for (int i = 0; i <= c.limit; ++i) {
      clock.clock().AdvanceMilliseconds(3'600'000);
      ASSERT_EQ(player->AutoSave(c.kind), S_OK);
    }
    // The oldest of the game's own saves went; the copies stayed.
    const std::set<std::string> files = Files();
    size_t own = 0;
    for (const std::string& name : files) own += expected.count(name) ? 0 : 1;
    EXPECT_EQ(own, static_cast<size_t>(c.limit));
    for (const char* copy : c.copies) EXPECT_EQ(files.count(copy), 1u) << copy;
  }
}

// With no save folder (no home is known) nothing is listed, least of all
// the saves of the working folder.
TEST_F(VeskScenarioSaveFiles, WithoutASaveFolderNothingIsListed) {
  ASSERT_EQ(player->AutoSave("autosave"), S_OK);
  ASSERT_EQ(player->WriteSaveFile((folder + "/qsave01.sav").c_str(), nullptr), S_OK);
  const std::string working = FileGetWorkingFolder();
  ASSERT_TRUE(FileSetWorkingFolder(folder.c_str()));
  A::SaveFolder(*player).clear();
  for (const char* filter : {static_cast<const char*>(nullptr), "autosave", "SaveData"}) {
    SCOPED_TRACE(filter != nullptr ? filter : "(all)");
    player->BeginFindSaveFiles(filter);
    SaveFileEntry entry{};
    EXPECT_FALSE(player->FindNextSaveFile(&entry));
    player->EndFindSaveFiles();
  }
  FileSetWorkingFolder(working.c_str());
  EXPECT_EQ(Files().size(), 2u);
}

// A save folder of any path the system takes is listed whole, however long
// the engine's spelling of it: Korean letters, which the code page lacks
// (each of their bytes two in the engine), about 1,000 bytes on disk (over
// 2,048 in the engine), and nearly the system's longest path.
TEST_F(VeskScenarioSaveFiles, ASaveInAFolderOfAnyPathTheSystemTakesIsListed) {
  const std::string letter = reinterpret_cast<const char*>(u8"저");
  const std::string top = FileResolvePath(folder.c_str());
  for (const size_t onDisk : {top.size() + 1050, size_t(4000)}) {
    SCOPED_TRACE(onDisk);
    std::string deep = top;
    while (deep.size() + 1 + letter.size() <= onDisk) {
      const size_t letters = std::min<size_t>(80, (onDisk - deep.size() - 1) / letter.size());
      deep += "/";
      for (size_t i = 0; i < letters; ++i) deep += letter;
    }
    ASSERT_TRUE(std::filesystem::create_directories(deep));
    const std::string engine = SystemNameToCp932(deep);
    ASSERT_GT(engine.size(), size_t(2048));
    A::SaveFolder(*player) = engine + "\\";
    ASSERT_EQ(player->WriteSaveFile((engine + "\\save01.sav").c_str(), nullptr), S_OK);
    player->BeginFindSaveFiles(nullptr);
    SaveFileEntry entry;
    ASSERT_TRUE(player->FindNextSaveFile(&entry));
    EXPECT_EQ(std::string(entry.path), engine + "\\save01.sav");
    EXPECT_FALSE(player->FindNextSaveFile(&entry));
    player->EndFindSaveFiles();
    std::filesystem::remove_all(top + "/" + deep.substr(top.size() + 1, 80 * letter.size()));
  }
}

TEST_F(VeskScenarioSaveFiles, AbortSavesOnlyInsideARun) {
  EXPECT_EQ(player->SaveAbortData(), S_OK);
  EXPECT_TRUE(Files().empty());
  A::RunDepth(*player) = 1;
  EXPECT_EQ(player->SaveAbortData(), S_OK);
  EXPECT_EQ(Files(), std::set<std::string>{"abort202612122231050.sav"});
}

TEST_F(VeskScenarioSaveFiles, GlobalSaveRoundTripAndRefusals) {
  const std::string path = folder + "/gsave.dat";
  root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
  player->DefineFlag("$seen", false, 7, true);
  player->GetConfigNode()->GetOrCreateString("system/jpeg_quality")->Set("fine");
  ASSERT_EQ(player->SaveGlobalData(), S_OK);
  player->SetFlag("$seen", 1);
  ASSERT_EQ(player->LoadGlobalData(), S_OK);
  EXPECT_EQ(player->GetFlag("$seen"), 7);
  EXPECT_EQ(StringAt(player->GetConfigNode(), "system/jpeg_quality"), "fine");

  // A table variable keeps the value the global file holds.
  A::Tables(*player)->GetOrCreateLong("variable/global/$seen")->Set(0);
  root->GetOrCreateLong("global_savedata/init")->Set(0);
  player->InitGlobalVariables();
  EXPECT_EQ(player->GetFlag("$seen"), 7);

  // Another application's file is refused and changes nothing of the
  // session's (it is kept under its copy's name; see below).
  player->GetGlobalNode()->GetOrCreateString("app/name")->Set("another");
  ASSERT_EQ(player->SaveGlobalData(), S_OK);
  player->GetGlobalNode()->GetOrCreateString("app/name")->Set("vesk-test");
  player->SetFlag("$seen", 3);
  EXPECT_EQ(player->LoadGlobalData(), VESK_E_FAIL);
  EXPECT_EQ(player->GetFlag("$seen"), 3);

  // A damaged file and a missing one fail; so does a write that cannot be
  // made (its folder below a regular file: the damaged file, kept under
  // its copy's name).
  const char junk[] = "not sealed";
  ASSERT_TRUE(FileReplace(path.c_str(), junk, sizeof(junk)));
  EXPECT_EQ(player->LoadGlobalData(), VESK_E_FAIL);
  root->GetOrCreateString("global_savedata/filename")->Set((folder + "/none/gsave.dat").c_str());
  EXPECT_EQ(player->LoadGlobalData(), VESK_E_FAIL);
  ASSERT_EQ(FileGetKind((path + ".damaged").c_str()), FilePathKind::File);
  root->GetOrCreateString("global_savedata/filename")->Set((path + ".damaged/none/gsave.dat").c_str());
  EXPECT_EQ(player->SaveGlobalData(), VESK_E_FAIL);
  root->GetOrCreateString("global_savedata/filename")->Set("");
  EXPECT_EQ(player->SaveGlobalData(), S_OK);
  EXPECT_EQ(player->LoadGlobalData(), VESK_E_FAIL);
}

namespace {

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The global save file of an application (this one unless named) holding
// a chain of nodes that deep below its root, as sealed bytes.
std::string SealedChain(uint32_t levels, const char* app = "vesk-test") {
  ref_ptr<IGCDBNode> tree(new VeskCDBNode());
  tree->GetOrCreateString("app/name")->Set(app);
  tree->GetOrCreateLong("flags/$seen")->Set(7);
  IGCDBNode* at = tree.Get();
  for (uint32_t i = 0; i < levels; ++i) at = at->CreateChild("a");
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  tree->Save(seal.Get());
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  seal->Save(out.Get());
  std::string bytes(out->GetSize(), '\0');
  out->Seek(0);
  out->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

std::string s_logFolder;

}  // namespace

// The global save of a folder about to come into force: read as the
// player's own is, with nothing written beside it whatever it holds, and
// taken as a start there would take it (the table's global variables it
// lacks get their defaults), the session keeping its settings and whether
// a scene replay runs. Expected values: the trees written here.
TEST_F(VeskScenarioSaveFiles, AnotherFoldersGlobalSaveIsReadUntouchedAndTakenAsAStartWould) {
  const std::string path = folder + "/gsave.dat";
  ref_ptr<IGCDBNode> found;
  std::string why;
  EXPECT_EQ(player->ReadGlobalDataFile(path.c_str(), found.ReleaseAndGetAddressOf(), &why), S_FALSE)
      << "nothing there";
  EXPECT_FALSE(found.IsValid());

  const auto seal = [&](const char* app) {
    ref_ptr<IGCDBNode> own(new VeskCDBNode());
    own->GetOrCreateString("app/name")->Set(app);
    own->GetOrCreateLong("flags/$seen")->Set(7);
    own->GetOrCreateLong("labels/t02")->Set(7);
    own->GetOrCreateString("config/v2.0/system/jpeg_quality")->Set("economy");
    ref_ptr<VeskSealStream> sealed(new VeskSealStream());
    own->Save(sealed.Get());
    ASSERT_NE(sealed->SaveToFile(path.c_str()), 0);
  };
  const struct {
    const char* name;
    std::function<void()> plant;
    const char* why;
  } refused[] = {
      {"damaged", [&] { ASSERT_TRUE(FileReplace(path.c_str(), "not sealed", 10)); }, "ファイルが壊れています"},
      {"another application's", [&] { seal("another"); }, "このゲームのデータではありません"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    c.plant();
    const std::string bytes = ReadHostFile(path);
    why.clear();
    EXPECT_EQ(player->ReadGlobalDataFile(path.c_str(), found.ReleaseAndGetAddressOf(), &why), VESK_E_FAIL);
    EXPECT_FALSE(found.IsValid());
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(Files(), std::set<std::string>{"gsave.dat"}) << "no copy made";
    EXPECT_EQ(ReadHostFile(path), bytes);
  }

  seal("vesk-test");
  player->DefineFlag("$seen", false, 3, true);
  player->DefineFlag("%memory%", false, 1, true);
  player->GetConfigNode()->GetOrCreateString("system/jpeg_quality")->Set("fine");
  A::Tables(*player)->GetOrCreateLong("variable/global/$other")->Set(5);
  ASSERT_EQ(player->ReadGlobalDataFile(path.c_str(), found.ReleaseAndGetAddressOf(), &why), S_OK);
  ASSERT_TRUE(found.IsValid());
  EXPECT_EQ(player->GetFlag("$seen"), 3) << "read, not taken";
  ASSERT_EQ(player->TakeGlobalData(found.Get()), S_OK);
  EXPECT_EQ(player->GetFlag("$seen"), 7);
  EXPECT_EQ(IntAt(player->GetGlobalNode(), "labels/t02"), 7);
  EXPECT_EQ(player->GetFlag("$other"), 5);
  EXPECT_EQ(player->GetFlag("%memory%"), 1);
  EXPECT_EQ(StringAt(player->GetConfigNode(), "system/jpeg_quality"), "fine");
  EXPECT_EQ(Files(), std::set<std::string>{"gsave.dat"});
}

// A global save file that is there but refused (damaged, or another
// application's) is kept beside itself before the next save replaces it,
// and the system log says so; the game goes on with the tree it had.
TEST_F(VeskScenarioSaveFiles, ARefusedGlobalSaveIsKeptBesideTheNewOne) {
  const std::string path = folder + "/gsave.dat";
  const std::string kept = path + ".damaged";
  root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
  s_logFolder = folder;
  SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
  struct Case {
    const char* name;
    std::string bytes;
    HRESULT result;
    const char* log;  // the log line's ending; null for no line
  } cases[] = {
      {"a tree at the depth bound", SealedChain(kCDBMaxDepth), S_OK, nullptr},
      {"a tree past the depth bound", SealedChain(kCDBMaxDepth + 1), VESK_E_FAIL,
       "gsave.dat holds no readable tree; it is kept as "},
      {"80,000 levels", SealedChain(80000), VESK_E_FAIL, "gsave.dat holds no readable tree; it is kept as "},
      {"not sealed", "not sealed", VESK_E_FAIL, "gsave.dat is damaged; it is kept as "},
      // Two titles sharing one save folder through their settings: the
      // other title's file is its only copy of its marks and settings.
      {"another application's", SealedChain(1, "another"), VESK_E_FAIL,
       "gsave.dat is another application's; it is kept as "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileRemoveTree(kept.c_str());
    ResetLogFileForTesting(SystemLog);
    FileRemoveTree((folder + "/" + SystemLog.fileName).c_str());
    ASSERT_TRUE(FileReplace(path.c_str(), c.bytes.data(), c.bytes.size()));
    player->DefineFlag("$seen", false, 3, true);
    EXPECT_EQ(player->LoadGlobalData(), c.result);
    ResetLogFileForTesting(SystemLog);
    const std::string log = ReadHostFile(folder + "/" + SystemLog.fileName);
    if (c.result == S_OK) {
      EXPECT_EQ(player->GetFlag("$seen"), 7);
      EXPECT_EQ(FileGetKind(kept.c_str()), FilePathKind::Missing);
      EXPECT_EQ(log, "");
      continue;
    }
    EXPECT_EQ(player->GetFlag("$seen"), 3);
    EXPECT_EQ(ReadHostFile(kept), c.bytes);
    EXPECT_EQ(log, "global save: " + folder + "/" + c.log + kept + "\r\n");
    // The next save writes a new file and leaves the copy alone.
    ASSERT_EQ(player->SaveGlobalData(), S_OK);
    EXPECT_EQ(player->LoadGlobalData(), S_OK);
    EXPECT_EQ(player->GetFlag("$seen"), 3);
    EXPECT_EQ(ReadHostFile(kept), c.bytes);
  }
  SetLogPathResolver(nullptr);
  ResetLogFileForTesting(SystemLog);
}

namespace {

// Sealed bytes of a global save tree of this application with "$seen" 7
// and a text of n random letters (seeded), which no compression shrinks
// much.
std::string SealedGlobalSave(size_t n) {
  ref_ptr<IGCDBNode> tree(new VeskCDBNode());
  tree->GetOrCreateString("app/name")->Set("vesk-test");
  tree->GetOrCreateLong("flags/$seen")->Set(7);
  std::mt19937 random(45);
  std::string text(n, 'a');
  for (char& c : text) c = char('a' + random() % 26);
  tree->GetOrCreateString("names/long")->Set(text.c_str());
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  tree->Save(seal.Get());
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  seal->Save(out.Get());
  std::string bytes(out->GetSize(), '\0');
  out->Seek(0);
  out->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

std::string ReadSystemLog() {
  ResetLogFileForTesting(SystemLog);
  const std::string log = ReadHostFile(s_logFolder + "/" + SystemLog.fileName);
  FileRemoveTree((s_logFolder + "/" + SystemLog.fileName).c_str());
  return log;
}

bool CanMakeFileIn(const std::string& folder) {
  const std::string probe = folder + "/probe";
  if (!FileCreateNew(probe.c_str(), "x", 1)) return false;
  DeleteFileA(probe.c_str());
  return true;
}

// A folder this user cannot make files in: the given one with its write
// permission taken away, or, for the superuser (whom permissions do not
// stop), the kernel's /sys; empty when there is none.
std::string UnwritableFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  if (!CanMakeFileIn(folder)) return folder;
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  return CanMakeFileIn("/sys") ? std::string() : std::string("/sys");
}

}  // namespace

// A global save file that is there but whose bytes could not be had (memory
// ran out for them; this user may not read it) is no damage: nothing is
// copied, and no write of the session replaces it, so that a later start
// reads it as it was. The permissions case needs a user the permissions
// hold for: the superuser has them hold for it while the case runs.
TEST_F(VeskScenarioSaveFiles, AGlobalSaveThatCouldNotBeReadIsNoDamageAndIsNotWrittenOver) {
  const std::string path = folder + "/gsave.dat";
  const std::string kept = path + ".damaged";
  root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
  s_logFolder = folder;
  SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
  const std::string sound = SealedGlobalSave(30'000);
  ASSERT_GT(sound.size(), 20'000u);
  struct Case {
    const char* name;
    size_t cap;  // the largest allocation granted while it is loaded
    bool unreadable;
    const char* why;
  } cases[] = {
      {"out of memory", 10'000, false, "could not be read: out of memory"},
      {"no permission to read", AllocationWatch::kNoCap, true, "cannot be opened"},
  };
  std::string skipped;  // a row this account cannot set up
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PermissionsHold hold;
    ASSERT_TRUE(FileReplace(path.c_str(), sound.data(), sound.size()));
    ReadSystemLog();
    if (c.unreadable) {
      std::filesystem::permissions(path, std::filesystem::perms::none);
      if (std::ifstream(path).is_open()) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        skipped = c.name;
        continue;
      }
    }
    player->DefineFlag("$seen", false, 3, true);
    {
      AllocationWatch watch(c.cap);
      EXPECT_EQ(player->LoadGlobalData(), VESK_E_FAIL);
    }
    EXPECT_EQ(player->GetFlag("$seen"), 3);
    EXPECT_EQ(player->SaveGlobalData(), VESK_E_FAIL);
    EXPECT_EQ(player->SaveGlobalData(), VESK_E_FAIL);
    EXPECT_EQ(ReadSystemLog(), "global save: " + path + " " + c.why + "; it is not written over\r\n" +
                                   "global save: " + path + " is not written over: no copy of it exists\r\n" +
                                   "global save: " + path + " is not written over: no copy of it exists\r\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadHostFile(path), sound);
    EXPECT_EQ(FileGetKind(kept.c_str()), FilePathKind::Missing);
    // The next start reads it, and writes go on from there.
    EXPECT_EQ(player->LoadGlobalData(), S_OK);
    EXPECT_EQ(player->GetFlag("$seen"), 7);
    player->SetFlag("$seen", 8);
    EXPECT_EQ(player->SaveGlobalData(), S_OK);
    EXPECT_EQ(player->LoadGlobalData(), S_OK);
    EXPECT_EQ(player->GetFlag("$seen"), 8);
  }
  SetLogPathResolver(nullptr);
  ResetLogFileForTesting(SystemLog);
  if (!skipped.empty()) GTEST_SKIP() << "the row \"" << skipped << "\" needs an account the permissions hold for";
}

namespace {

// The box that tells the player a global save was not written, for the
// file and why.
std::string NotWrittenBox(const std::string& path, const std::string& why) {
  return "グローバルセーブデータを保存できませんでした。"
         "このままでは、既読や設定の記録が次の起動に残りません。\n\t" +
         path + "\n\t(" + why + ")";
}

// A session over the fixture's root tree: its own player, its global
// tree as a start makes it (the default settings), the global save read
// only when the test reads it ("global_savedata/init" set).
ref_ptr<VeskScenario> NewSession(const ref_ptr<IGCDBNode>& root) {
  ref_ptr<VeskScenario> session(new VeskScenario());
  VeskScenarioTestAccess::Root(*session) = root;
  VeskScenarioTestAccess::Tables(*session) = ref_ptr<IGCDBNode>(new VeskCDBNode());
  session->InitGlobalVariables();
  return session;
}

}  // namespace

// A global save whose read runs out of memory, at whichever large
// allocation of it (the file's bytes, the unsealed bytes, the tree built
// from them, its copy into the session's tree), is no damage: no exception
// leaves the read, the file stays as it was and is not kept as a damaged
// one, the session keeps the tree it had (its start's settings, not a part
// of the file's), and its first write over the file is refused and told,
// with the system's reason. The requests are counted by a first read with
// the memory; each is then refused in a session of its own. Small ones
// (a path, a name) are left to succeed, as a machine short of memory fails
// the large ones first.
TEST_F(VeskScenarioSaveFiles, AGlobalSaveIsNoDamageWhereverItsReadRunsOutOfMemory) {
  const std::string path = folder + "/gsave.dat";
  root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
  root->GetOrCreateLong("global_savedata/init")->Set(1);
  s_logFolder = folder;
  SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
  GlobalErrorReporter.enabled = true;
  constexpr size_t kLarge = 1024;
  const std::string sound = SealedGlobalSave(30'000);
  ASSERT_TRUE(FileReplace(path.c_str(), sound.data(), sound.size()));
  // Counted on a second read: the first fills what later ones reuse.
  uint64_t requests = 0;
  for (int pass = 0; pass < 2; ++pass) {
    ref_ptr<VeskScenario> session = NewSession(root);
    session->DefineFlag("$seen", false, 3, true);
    AllocationWatch watch;
    watch.RefuseRequestNumber(AllocationWatch::kNoRequest, kLarge);
    ASSERT_EQ(session->LoadGlobalData(), S_OK);
    requests = watch.Seen();
    EXPECT_EQ(session->GetFlag("$seen"), 7);
  }
  // The file's bytes, the unsealed ones, the tree's table and text, the copy.
  ASSERT_GE(requests, 5u);
  ReadSystemLog();
  for (uint64_t n = 0; n < requests; ++n) {
    SCOPED_TRACE("large request " + std::to_string(n));
    ref_ptr<VeskScenario> session = NewSession(root);
    session->DefineFlag("$seen", false, 3, true);
    ScriptedMessageBoxes boxes;
    HRESULT read = S_OK;
    {
      AllocationWatch watch;
      watch.RefuseRequestNumber(n, kLarge);
      EXPECT_NO_THROW(read = session->LoadGlobalData());
      EXPECT_EQ(watch.Refused(), 1u);
    }
    EXPECT_EQ(read, VESK_E_FAIL);
    EXPECT_EQ(session->GetFlag("$seen"), 3) << "a part of the file was taken";
    EXPECT_EQ(StringAt(session->GetConfigNode(), "view/screen"), "window") << "the start's settings were lost";
    EXPECT_EQ(session->SaveGlobalData(), VESK_E_FAIL);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              NotWrittenBox(path, "読み込めないファイルなので、上書きしません: " + SystemErrorText(ENOMEM)));
    EXPECT_EQ(ReadSystemLog(), "global save: " + path + " could not be read: out of memory; it is not written over\r\n" +
                                   "global save: " + path + " is not written over: no copy of it exists\r\n");
    EXPECT_EQ(ReadHostFile(path), sound);
    EXPECT_EQ(Files(), std::set<std::string>{"gsave.dat"}) << "a copy was made";
  }
  // A start with the memory reads it.
  ref_ptr<VeskScenario> session = NewSession(root);
  EXPECT_EQ(session->LoadGlobalData(), S_OK);
  EXPECT_EQ(session->GetFlag("$seen"), 7);
  GlobalErrorReporter.enabled = false;
  SetLogPathResolver(nullptr);
  ResetLogFileForTesting(SystemLog);
}

// A global save damaged again at a later start is kept beside the copy of
// the earlier damage under a name of its own, the first one no file has
// (in any letters): no copy is written over, each keeps its bytes, and a
// file of the player's under such a name stays as it is.
TEST_F(VeskScenarioSaveFiles, AGlobalSaveDamagedAgainIsKeptBesideTheEarlierCopy) {
  const std::string path = folder + "/gsave.dat";
  root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
  s_logFolder = folder;
  SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
  const std::string players = "the player's own file";
  ASSERT_TRUE(FileReplace((folder + "/GSAVE.DAT.DAMAGED3").c_str(), players.data(), players.size()));
  std::mt19937 random(58);
  std::vector<std::string> damages;
  const struct {
    const char* name;
    std::string kept;
  } cases[] = {
      {"the first damage", path + ".damaged"},
      {"the second damage", path + ".damaged2"},
      {"the third damage, past a name the player's file has", path + ".damaged4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged(3'000 + damages.size(), '\0');
    for (char& b : damaged) b = char(random());
    damages.push_back(damaged);
    ASSERT_TRUE(FileReplace(path.c_str(), damaged.data(), damaged.size()));
    ReadSystemLog();
    player->DefineFlag("$seen", false, 3, true);
    EXPECT_EQ(player->LoadGlobalData(), VESK_E_FAIL);
    EXPECT_EQ(player->SaveGlobalData(), S_OK);
    EXPECT_EQ(ReadSystemLog(), "global save: " + path + " is damaged; it is kept as " + c.kept + "\r\n");
    EXPECT_EQ(player->LoadGlobalData(), S_OK) << "the new global save is written";
  }
  // Compared whole (the bytes are random: a difference would print pages).
  EXPECT_TRUE(ReadHostFile(path + ".damaged") == damages[0]) << "the first damage's copy changed";
  EXPECT_TRUE(ReadHostFile(path + ".damaged2") == damages[1]) << "the second damage's copy changed";
  EXPECT_TRUE(ReadHostFile(path + ".damaged4") == damages[2]) << "the third damage's copy changed";
  EXPECT_EQ(ReadHostFile(folder + "/GSAVE.DAT.DAMAGED3"), players);
  SetLogPathResolver(nullptr);
  ResetLogFileForTesting(SystemLog);
}

// A damaged global save whose copy cannot be written (a folder stands
// under every name a copy may take) is the only copy of what it held: no
// write replaces it while the copy cannot be made; the first write after
// that makes the copy and then writes the new file.
TEST_F(VeskScenarioSaveFiles, ADamagedGlobalSaveIsNotWrittenOverBeforeItsCopyExists) {
  const std::string path = folder + "/gsave.dat";
  const std::string kept = path + ".damaged";
  root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
  s_logFolder = folder;
  SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
  std::mt19937 random(45);
  std::string damaged(5'000, '\0');
  for (char& c : damaged) c = char(random());
  ASSERT_TRUE(FileReplace(path.c_str(), damaged.data(), damaged.size()));
  for (int32_t n = 1; n <= kDamagedCopyLimit; ++n) ASSERT_TRUE(FileCreateFolder(DamagedCopyName(path, n).c_str()));
  ReadSystemLog();
  player->DefineFlag("$seen", false, 3, true);
  EXPECT_EQ(player->LoadGlobalData(), VESK_E_FAIL);
  EXPECT_EQ(player->SaveGlobalData(), VESK_E_FAIL);
  EXPECT_EQ(ReadHostFile(path), damaged);
  const std::string taken = ", and could not be kept: " + kept + " to " + path + ".damaged99 are all taken";
  EXPECT_EQ(ReadSystemLog(), "global save: " + path + " is damaged" + taken +
                                 "; it is not written over until it is\r\n" + "global save: " + path +
                                 " was refused at start" + taken + "; it is not written over until it is\r\n");
  for (int32_t n = 1; n <= kDamagedCopyLimit; ++n) FileRemoveTree(DamagedCopyName(path, n).c_str());
  EXPECT_EQ(player->SaveGlobalData(), S_OK);
  EXPECT_EQ(ReadHostFile(kept), damaged);
  EXPECT_EQ(ReadSystemLog(), "global save: " + path + " was refused at start; it is kept as " + kept + "\r\n");
  EXPECT_EQ(player->LoadGlobalData(), S_OK);
  EXPECT_EQ(player->GetFlag("$seen"), 3);
  SetLogPathResolver(nullptr);
  ResetLogFileForTesting(SystemLog);
}

namespace {

// The permission bits of what is at the path itself (not behind a link).
unsigned ModeOf(const std::string& path) {
  return static_cast<unsigned>(std::filesystem::symlink_status(path).permissions() & std::filesystem::perms::mask);
}

// Random bytes (seeded) that no global save reads.
std::string DamagedBytes(uint32_t seed, size_t n) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = char(random());
  return bytes;
}

}  // namespace

// A global save read through a symbolic link (another account's, in a
// shared folder, to a private file of the player's elsewhere) that proves
// damaged is copied readable to no more accounts than the file behind the
// link; the link is then replaced by the new global save, no more open
// than the player's private file behind it, never written through, and
// the file behind it keeps its bytes and permissions.
TEST_F(VeskScenarioSaveFiles, ADamagedGlobalSaveBehindALinkIsCopiedNoMoreReadableThanItsFile) {
  const std::string path = folder + "/gsave.dat";
  const std::string elsewhere = FileMakeTempFolder();
  ASSERT_FALSE(elsewhere.empty());
  const std::string secret = elsewhere + "/diary";
  root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
  const std::string bytes = DamagedBytes(63, 2'000);
  ASSERT_TRUE(FileReplace(secret.c_str(), bytes.data(), bytes.size()));
  std::filesystem::permissions(secret, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink(secret, path);
  player->DefineFlag("$seen", false, 3, true);
  EXPECT_EQ(player->LoadGlobalData(), VESK_E_FAIL);
  EXPECT_TRUE(ReadHostFile(path + ".damaged") == bytes) << "the copy does not hold the bytes";
  EXPECT_EQ(ModeOf(path + ".damaged"), 0600u) << "the copy is readable to more accounts than the file";
  EXPECT_EQ(player->SaveGlobalData(), S_OK);
  EXPECT_EQ(ModeOf(path), 0600u) << "the new global save is more open than the file behind the link";
  EXPECT_FALSE(std::filesystem::is_symlink(path)) << "the link was written through";
  EXPECT_TRUE(ReadHostFile(secret) == bytes) << "the file behind the link changed";
  EXPECT_EQ(ModeOf(secret), 0600u);
  EXPECT_EQ(player->LoadGlobalData(), S_OK);
  FileRemoveTree(elsewhere.c_str());
}

// Whatever stands under a copy's name takes it, and the search goes on to
// the next name: a link that leads nowhere (which no file test sees), a
// link to a file, a folder. None of them changes, nothing is made
// through a link, and the global save is written.
TEST_F(VeskScenarioSaveFiles, EveryKindOfNameTakesACopysNameAndTheSearchGoesOn) {
  const std::string path = folder + "/gsave.dat";
  const std::string kept = path + ".damaged";
  root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
  const struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"a link that leads nowhere", [&] { std::filesystem::create_symlink(folder + "/nowhere", kept); }},
      {"a link to a file",
       [&] {
         ASSERT_TRUE(FileReplace((folder + "/other").c_str(), "other", 5));
         std::filesystem::create_symlink(folder + "/other", kept);
       }},
      {"a folder", [&] { ASSERT_TRUE(FileCreateFolder(kept.c_str())); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRemoveTree(kept.c_str());
    FileRemoveTree((path + ".damaged2").c_str());
    c.plant();
    const std::string bytes = DamagedBytes(n++, 1'000);
    ASSERT_TRUE(FileReplace(path.c_str(), bytes.data(), bytes.size()));
    player->DefineFlag("$seen", false, 3, true);
    EXPECT_EQ(player->LoadGlobalData(), VESK_E_FAIL);
    EXPECT_TRUE(ReadHostFile(path + ".damaged2") == bytes) << "not copied under the next name";
    EXPECT_EQ(player->SaveGlobalData(), S_OK);
    EXPECT_EQ(player->LoadGlobalData(), S_OK) << "the new global save is not written";
    EXPECT_FALSE(std::filesystem::exists(folder + "/nowhere")) << "a copy was written through a link";
    if (std::filesystem::exists(folder + "/other")) {
      EXPECT_EQ(ReadHostFile(folder + "/other"), "other");
    }
  }
}

// A damage found again, where every copy name is taken, is kept by the
// copy that holds the same bytes (a regular file of that name, not a link
// to one): nothing new is made, and the global save is written. With no
// such copy it is not written over.
TEST_F(VeskScenarioSaveFiles, ADamageFoundAgainIsKeptByTheCopyOfTheSameBytes) {
  const std::string path = folder + "/gsave.dat";
  root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
  s_logFolder = folder;
  SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
  const std::string bytes = DamagedBytes(99, 3'000);
  const std::string last = DamagedCopyName(path, kDamagedCopyLimit);
  const std::string same = folder + "/same";
  ASSERT_TRUE(FileReplace(same.c_str(), bytes.data(), bytes.size()));
  const struct {
    const char* name;
    std::function<void()> plant;
    HRESULT saved;
  } cases[] = {
      {"the same bytes under the last name",
       [&] { ASSERT_TRUE(FileReplace(last.c_str(), bytes.data(), bytes.size())); }, S_OK},
      {"a link to the same bytes under the last name",
       [&] { std::filesystem::create_symlink(same, last); }, VESK_E_FAIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t n = 1; n < kDamagedCopyLimit; ++n) ASSERT_TRUE(FileCreateFolder(DamagedCopyName(path, n).c_str()));
    FileRemoveTree(last.c_str());
    c.plant();
    ASSERT_TRUE(FileReplace(path.c_str(), bytes.data(), bytes.size()));
    ReadSystemLog();
    player->DefineFlag("$seen", false, 3, true);
    EXPECT_EQ(player->LoadGlobalData(), VESK_E_FAIL);
    EXPECT_EQ(player->SaveGlobalData(), c.saved);
    if (c.saved == S_OK) {
      EXPECT_EQ(ReadSystemLog(), "global save: " + path + " is damaged; it is kept already as " + last + "\r\n");
      EXPECT_EQ(player->LoadGlobalData(), S_OK);
    } else {
      EXPECT_TRUE(ReadHostFile(path) == bytes) << "written over with no copy kept";
    }
  }
  SetLogPathResolver(nullptr);
  ResetLogFileForTesting(SystemLog);
}

namespace {

// Whether the file at the host path holds its first and last bytes as
// MarkEnds left them, and is of that size: a file of gigabytes compared
// without reading it.
bool HoldsEnds(const std::string& path, uint64_t size) {
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) != size || ec) return false;
  std::ifstream in(path, std::ios::binary);
  char head[4] = {};
  char tail[4] = {};
  in.read(head, 4);
  in.seekg(static_cast<std::streamoff>(size - 4));
  in.read(tail, 4);
  return in && std::string(head, 4) == "head" && std::string(tail, 4) == "tail";
}

// A sparse file of that size with "head" and "tail" at its ends.
bool MakeMarkedSparseFile(const std::string& path, uint64_t size) {
  if (!MakeSparseFile(path, size)) return false;
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.write("head", 4);
  out.seekp(static_cast<std::streamoff>(size - 4));
  out.write("tail", 4);
  return static_cast<bool>(out);
}

// The file at the host path grown to size (a hole: no disk used) with
// "tail" as its last bytes; what it held stays at its start.
bool GrowWithTail(const std::string& path, uint64_t size) {
  std::error_code ec;
  std::filesystem::resize_file(path, size, ec);
  if (ec) return false;
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(size - 4));
  out.write("tail", 4);
  return static_cast<bool>(out);
}

// Whether the file at the host path is of that size, starts with the
// bytes and ends with "tail": a file of gigabytes compared without
// reading it.
bool HoldsStartAndTail(const std::string& path, const std::string& start, uint64_t size) {
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) != size || ec) return false;
  std::ifstream in(path, std::ios::binary);
  std::string head(start.size(), '\0');
  char tail[4] = {};
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  in.seekg(static_cast<std::streamoff>(size - 4));
  in.read(tail, 4);
  return in && head == start && std::string(tail, 4) == "tail";
}

}  // namespace

// A global save larger than the game's bound for it is no global save of
// the game's, though every byte a reader would take is there: the
// player's own global save, grown with a hole to the size (and "tail" at
// its end, which a reader passes over), is read up to the bound itself,
// and beyond it (4 GiB less a byte too, whose size once wrapped a memory
// window; 4 GiB, cut to 32 bits 0 bytes; 4 GiB and 100 bytes: 100) it is
// refused by its size without a byte read, and kept whole by giving it
// the copy's name (a rename: nothing is copied), so that the session
// writes a fresh global save and the next start reads that one, while the
// kept file lies whole under its name. Expected sizes: the grown files'.
TEST_F(VeskScenarioSaveFiles, AGlobalSaveLargerThanItsBoundIsKeptWholeUnderItsCopysName) {
  const std::string path = folder + "/gsave.dat";
  const std::string kept = path + ".damaged";
  root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
  s_logFolder = folder;
  SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
  const struct {
    const char* name;
    uint64_t size;
    bool taken;
  } cases[] = {
      {"the bound", kGlobalSaveSizeLimit, true},
      {"the bound and a byte", kGlobalSaveSizeLimit + 1, false},
      {"4 GiB less a byte", 0xFFFFFFFFull, false},
      {"4 GiB", uint64_t{1} << 32, false},
      {"4 GiB and 100 bytes", kJustOver4GiB, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileRemoveTree(kept.c_str());
    player->DefineFlag("$seen", false, 9, true);
    ASSERT_EQ(player->SaveGlobalData(), S_OK);
    const std::string written = ReadHostFile(path);
    ASSERT_TRUE(GrowWithTail(path, c.size));
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ReadSystemLog();
    player->SetFlag("$seen", 3);
    if (c.taken) {
      EXPECT_EQ(player->LoadGlobalData(), S_OK);
      EXPECT_EQ(player->GetFlag("$seen"), 9);
      EXPECT_EQ(ReadSystemLog(), "");
      continue;
    }
    {
      AllocationWatch watch;
      EXPECT_EQ(player->LoadGlobalData(), VESK_E_FAIL);
      EXPECT_LT(watch.Largest(), size_t{1} << 20) << "the file's bytes were read";
    }
    EXPECT_EQ(player->GetFlag("$seen"), 3) << "the file was taken";
    EXPECT_EQ(ReadSystemLog(), "global save: " + path + " is too large (" + std::to_string(c.size) +
                                   " bytes, more than 16777216); it is kept as " + kept + "\r\n");
    EXPECT_TRUE(HoldsStartAndTail(kept, written, c.size)) << "not kept whole";
    EXPECT_EQ(ModeOf(kept), 0600u) << "the kept file's permissions changed";
    EXPECT_EQ(player->SaveGlobalData(), S_OK);
    // The next start reads the fresh global save.
    player->SetFlag("$seen", 5);
    EXPECT_EQ(player->LoadGlobalData(), S_OK);
    EXPECT_EQ(player->GetFlag("$seen"), 3);
    EXPECT_TRUE(HoldsStartAndTail(kept, written, c.size)) << "the kept file changed";
    EXPECT_EQ(FileGetKind((path + ".damaged2").c_str()), FilePathKind::Missing);
  }
  SetLogPathResolver(nullptr);
  ResetLogFileForTesting(SystemLog);
}

// A global save too large to read that cannot be renamed either (a link of
// the player's to the file elsewhere; every other name taken but one
// holding the same file) is left where it is: no write of the session
// replaces it while no copy holds it, and the player is told why. A
// regular file under a copy's name that is that very file keeps it
// already, and the session writes.
TEST_F(VeskScenarioSaveFiles, AGlobalSaveTooLargeToCopyThatCannotBeRenamedIsLeftWhereItIs) {
  const std::string path = folder + "/gsave.dat";
  const std::string kept = path + ".damaged";
  const std::string elsewhere = folder + "/elsewhere";
  ASSERT_TRUE(FileCreateFolder(elsewhere.c_str()));
  const std::string big = elsewhere + "/big";
  root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
  s_logFolder = folder;
  SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
  GlobalErrorReporter.enabled = true;
  ScriptedMessageBoxes boxes;

  ASSERT_TRUE(MakeMarkedSparseFile(big, kJustOver4GiB));
  std::filesystem::create_symlink(big, path);
  ReadSystemLog();
  EXPECT_EQ(player->LoadGlobalData(), VESK_E_FAIL);
  EXPECT_EQ(player->SaveGlobalData(), VESK_E_FAIL);
  const std::string tooLarge = " is too large (4294967396 bytes, more than 16777216)";
  const std::string notKept = ", and could not be kept as " + kept +
                              ": it cannot be renamed (is a symbolic link) and is too large to copy; it is not "
                              "written over until it is\r\n";
  EXPECT_EQ(ReadSystemLog(), "global save: " + path + tooLarge + notKept + "global save: " + path +
                                 " was refused at start" + notKept);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_NE(boxes.shown()[0].text.find("(壊れたファイルは大きすぎて gsave.dat.damaged に写せず、名前も変えられないので、"
                                        "上書きしません: is a symbolic link)"),
            std::string::npos)
      << boxes.shown()[0].text;
  EXPECT_TRUE(std::filesystem::is_symlink(path)) << "the link was replaced";
  EXPECT_TRUE(HoldsEnds(big, kJustOver4GiB));
  EXPECT_EQ(FileGetKind(kept.c_str()), FilePathKind::Missing);

  // The same file under the last name, every other one taken.
  for (int32_t n = 1; n < kDamagedCopyLimit; ++n) ASSERT_TRUE(FileCreateFolder(DamagedCopyName(path, n).c_str()));
  const std::string last = DamagedCopyName(path, kDamagedCopyLimit);
  std::filesystem::create_hard_link(big, last);
  EXPECT_EQ(player->SaveGlobalData(), S_OK);
  EXPECT_EQ(ReadSystemLog(), "global save: " + path + " was refused at start; it is kept already as " + last +
                                 "\r\n");
  EXPECT_TRUE(HoldsEnds(last, kJustOver4GiB));
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(player->LoadGlobalData(), S_OK);
  GlobalErrorReporter.enabled = false;
  SetLogPathResolver(nullptr);
  ResetLogFileForTesting(SystemLog);
}

// The global save of a folder not yet in force that is too large to read
// is refused by its size, and nothing is kept, copied or made there.
TEST_F(VeskScenarioSaveFiles, AnotherFoldersGlobalSaveTooLargeToReadIsRefusedUntouched) {
  const std::string path = folder + "/gsave.dat";
  ASSERT_TRUE(MakeMarkedSparseFile(path, kJustOver4GiB));
  ref_ptr<IGCDBNode> found;
  std::string why;
  AllocationWatch watch;
  EXPECT_EQ(player->ReadGlobalDataFile(path.c_str(), found.ReleaseAndGetAddressOf(), &why), VESK_E_FAIL);
  EXPECT_LT(watch.Largest(), size_t{1} << 20) << "the file's bytes were read";
  EXPECT_FALSE(found.IsValid());
  EXPECT_EQ(why, "ファイルが大きすぎます");
  EXPECT_EQ(Files(), std::set<std::string>{"gsave.dat"});
  EXPECT_TRUE(HoldsEnds(path, kJustOver4GiB));
}

// Every reader of saves at a save of the game's own grown with a hole to
// a size (and "tail" at its end, which a reader passes over): an
// automatic save and a suspend save, each written by the player. Up to
// the bound each reader takes them (and the prunes, the suspend save
// being older than the one they keep, delete it); beyond it (the bound
// and a byte; 4 GiB less a byte, whose size once wrapped a memory window;
// 4 GiB and 100 bytes, cut to 32 bits 100 bytes) each refuses them by
// their size without reading a byte, the system log names the file and
// the bound, the listings leave them out and the prunes never delete
// them. Expected sizes: the grown files'.
TEST_F(VeskScenarioSaveFiles, SaveReadersRefuseASaveLargerThanTheBoundWithoutReadingIt) {
  s_logFolder = folder + "/logs";
  ASSERT_TRUE(FileCreateFolder(s_logFolder.c_str()));
  SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
  root->GetOrCreateLong("savedata/history/autosave")->Set(1);
  const struct {
    const char* name;
    uint64_t size;
    bool taken;
  } cases[] = {
      {"the bound", kSaveFileSizeLimit, true},
      {"the bound and a byte", kSaveFileSizeLimit + 1, false},
      {"4 GiB less a byte", 0xFFFFFFFFull, false},
      {"4 GiB and 100 bytes", kJustOver4GiB, false},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saves = folder + "/saves" + std::to_string(++number) + "/";
    ASSERT_TRUE(FileCreateFolder(saves.c_str()));
    A::SaveFolder(*player) = saves;
    const std::string autoSave = saves + "auto200001010000000.sav";
    const std::string suspendSave = saves + "abort200001010000000.sav";
    ASSERT_EQ(player->WriteSaveFile(autoSave.c_str(), "autosave"), S_OK);
    ASSERT_EQ(player->WriteSaveFile(suspendSave.c_str(), "abort"), S_OK);
    const std::string autoBytes = ReadHostFile(autoSave);
    const std::string suspendBytes = ReadHostFile(suspendSave);
    ASSERT_TRUE(GrowWithTail(autoSave, c.size));
    ASSERT_TRUE(GrowWithTail(suspendSave, c.size));
    const auto refused = [&](const std::string& path) {
      return "file: " + path + " is too large (" + std::to_string(c.size) + " bytes, more than 67108864); it is not read\r\n";
    };
    const struct {
      const char* name;
      std::function<bool()> read;  // true when the reader took the file
      std::string file;            // the file it reads
    } readers[] = {
        {"the save's information",
         [&] { return SUCCEEDED(player->ReadSaveInfoFile(autoSave.c_str(), nullptr, nullptr, nullptr)); }, autoSave},
        {"the save's body", [&] { return SUCCEEDED(player->ReadSaveDataFile(autoSave.c_str(), nullptr, nullptr)); },
         autoSave},
        {"the listing of its kind", [&] { return List("autosave").size() == 1; }, autoSave},
        {"the suspend save's search", [&] { return NewestSuspendSave(player.Get(), nullptr) == suspendSave; },
         suspendSave},
        {"the search of another folder's suspend save",
         [&] { return NewestSuspendSaveIn(player.Get(), saves) == suspendSave; }, suspendSave},
        {"the suspend saves' clean-up, a newer one there",
         [&] {
           clock.clock().AdvanceMilliseconds(1000);
           const std::string newer = saves + "abort200001010000010.sav";
           EXPECT_EQ(player->WriteSaveFile(newer.c_str(), "abort"), S_OK);
           DeleteOlderSuspendSaves(player.Get());
           DeleteFileA(newer.c_str());
           return FileGetKind(suspendSave.c_str()) == FilePathKind::Missing;
         },
         suspendSave},
        {"the automatic saves' prune", [&] { return player->AutoSave("autosave") == S_OK &&
                                                     FileGetKind(autoSave.c_str()) == FilePathKind::Missing; },
         autoSave},
    };
    for (const auto& r : readers) {
      SCOPED_TRACE(r.name);
      ReadSystemLog();
      AllocationWatch watch;
      EXPECT_EQ(r.read(), c.taken);
      if (c.taken) continue;
      EXPECT_LT(watch.Largest(), size_t{1} << 20) << "the file's bytes were read";
      EXPECT_NE(ReadSystemLog().find(refused(r.file)), std::string::npos) << "the file is not named";
    }
    if (c.taken) continue;
    EXPECT_TRUE(HoldsStartAndTail(autoSave, autoBytes, c.size)) << "the automatic save changed";
    EXPECT_TRUE(HoldsStartAndTail(suspendSave, suspendBytes, c.size)) << "the suspend save changed";
  }
  SetLogPathResolver(nullptr);
  ResetLogFileForTesting(SystemLog);
}

// A global save that cannot be written, for whatever reason, is told to
// the player in a box naming the file and why, once in a session however
// often it fails; the next session tells it again. The system's reasons
// are the C library's English texts.
TEST_F(VeskScenarioSaveFiles, AGlobalSaveThatCannotBeWrittenIsToldOnceWithTheFileAndWhy) {
  const std::string path = folder + "/gsave.dat";
  GlobalErrorReporter.enabled = true;
  const std::string lead =
      "グローバルセーブデータを保存できませんでした。"
      "このままでは、既読や設定の記録が次の起動に残りません。\n\t";
  const struct {
    const char* name;
    std::string path;
    std::function<void()> plant;
    std::string why;
  } cases[] = {
      {"a folder at its name", path, [&] { ASSERT_TRUE(FileCreateFolder(path.c_str())); }, "Is a directory"},
      {"every copy name taken",
       path,
       [&] {
         const std::string bytes = DamagedBytes(7, 500);
         ASSERT_TRUE(FileReplace(path.c_str(), bytes.data(), bytes.size()));
         for (int32_t n = 1; n <= kDamagedCopyLimit; ++n)
           ASSERT_TRUE(FileCreateFolder(DamagedCopyName(path, n).c_str()));
       },
       "壊れたファイルの写しに使う名前 (gsave.dat.damaged から gsave.dat.damaged99 まで) "
       "がすべて使われているので、上書きしません"},
      {"its folder below a file", folder + "/file/gsave.dat",
       [&] { ASSERT_TRUE(FileReplace((folder + "/file").c_str(), "x", 1)); }, "フォルダを作れません: Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
      std::filesystem::remove_all(entry.path());
    c.plant();
    // A session: its own player, which reads the global save at start.
    ref_ptr<VeskScenario> session(new VeskScenario());
    A::Root(*session) = root;
    A::Tables(*session) = ref_ptr<IGCDBNode>(new VeskCDBNode());
    root->GetOrCreateString("global_savedata/filename")->Set(c.path.c_str());
    ScriptedMessageBoxes boxes;
    session->InitGlobalVariables();
    session->LoadGlobalData();
    EXPECT_EQ(session->SaveGlobalData(), VESK_E_FAIL);
    EXPECT_EQ(session->SaveGlobalData(), VESK_E_FAIL);
    ASSERT_EQ(boxes.shown().size(), 1u) << "told more or less than once";
    EXPECT_EQ(boxes.shown()[0].caption, "エラー");
    EXPECT_EQ(boxes.shown()[0].text, lead + c.path + "\n\t(" + c.why + ")");
    // The next session is told again.
    ref_ptr<VeskScenario> next(new VeskScenario());
    A::Root(*next) = root;
    A::Tables(*next) = ref_ptr<IGCDBNode>(new VeskCDBNode());
    next->InitGlobalVariables();
    next->LoadGlobalData();
    EXPECT_EQ(next->SaveGlobalData(), VESK_E_FAIL);
    EXPECT_EQ(boxes.shown().size(), 2u);
  }
  GlobalErrorReporter.enabled = false;
}

namespace {

// A text of n characters drawn from the printable ASCII letters (seeded),
// which the sealed form's compression cannot shrink: its sealed form
// takes about 9 bytes for each 8 of it.
std::string Incompressible(size_t n) {
  std::mt19937 random(61);
  std::string text(n, '!');
  for (char& c : text) c = char('!' + random() % 94);
  return text;
}

}  // namespace

// A session whose global save would seal to more than the bound the next
// start reads (16 MiB) writes nothing: the file there stays as it was, the
// player is told (the system's reason for a file too large), and the
// next start reads the marks that file held. One that seals to less is
// written and read back whole. Sizes: about 9/8 of the text (see
// Incompressible), so 14,800,000 characters seal to some 16.6 MB and
// 15,100,000 to some 16.9 MB; the refusal itself shows which side a case
// fell on.
TEST_F(VeskScenarioSaveFiles, AGlobalSaveThatWouldPassItsBoundIsNotWrittenAndTheOneThereStays) {
  const std::string path = folder + "/gsave.dat";
  root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
  root->GetOrCreateLong("global_savedata/init")->Set(1);
  s_logFolder = folder;
  SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
  GlobalErrorReporter.enabled = true;
  const struct {
    const char* name;
    size_t text;
    bool written;
  } cases[] = {
      {"within the bound", 14'800'000, true},
      {"past the bound", 15'100'000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<VeskScenario> first = NewSession(root);
    first->DefineFlag("$seen", false, 7, true);
    ASSERT_EQ(first->SaveGlobalData(), S_OK);
    const std::string before = ReadHostFile(path);
    ReadSystemLog();
    ref_ptr<VeskScenario> session = NewSession(root);
    ASSERT_EQ(session->LoadGlobalData(), S_OK);
    session->SetFlag("$seen", 9);
    const std::string text = Incompressible(c.text);
    session->GetGlobalNode()->GetOrCreateString("names/long")->Set(text.c_str());
    ScriptedMessageBoxes boxes;
    ref_ptr<VeskScenario> next = NewSession(root);
    if (c.written) {
      EXPECT_EQ(session->SaveGlobalData(), S_OK);
      EXPECT_TRUE(boxes.shown().empty());
      EXPECT_EQ(ReadSystemLog(), "");
      EXPECT_LE(ReadHostFile(path).size(), kGlobalSaveSizeLimit);
      ASSERT_EQ(next->LoadGlobalData(), S_OK);
      EXPECT_EQ(next->GetFlag("$seen"), 9);
      EXPECT_EQ(StringAt(next->GetGlobalNode(), "names/long"), text);
      continue;
    }
    EXPECT_EQ(session->SaveGlobalData(), VESK_E_FAIL);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, NotWrittenBox(path, SystemErrorText(EFBIG)));
    EXPECT_EQ(ReadSystemLog(),
              "global save: " + path + " could not be written: " + SystemErrorText(EFBIG) + "\r\n");
    EXPECT_TRUE(ReadHostFile(path) == before) << "the file there was written over";
    EXPECT_EQ(Files(), std::set<std::string>{"gsave.dat"}) << "something was left beside it";
    // The next start reads the marks the file held.
    ASSERT_EQ(next->LoadGlobalData(), S_OK);
    EXPECT_EQ(next->GetFlag("$seen"), 7);
    EXPECT_EQ(StringAt(next->GetGlobalNode(), "names/long"), "<none>");
  }
  GlobalErrorReporter.enabled = false;
  SetLogPathResolver(nullptr);
  ResetLogFileForTesting(SystemLog);
}

namespace {

VeskScenario* s_keptSession = nullptr;

}  // namespace

// The session's keeper (a save request of the session manager) shows
// nothing: a global save it cannot write is told by the next failure in
// play instead.
TEST_F(VeskScenarioSaveFiles, TheSessionsKeeperTellsNothingAndPlayTellsItLater) {
  const std::string path = folder + "/gsave.dat";
  ASSERT_TRUE(FileCreateFolder(path.c_str()));
  root->GetOrCreateString("global_savedata/filename")->Set(path.c_str());
  GlobalErrorReporter.enabled = true;
  ScriptedMessageBoxes boxes;
  s_keptSession = player.Get();
  SetSessionKeeper([] { s_keptSession->SaveGlobalData(); });
  platform_session_end::KeepSession();
  SetSessionKeeper(nullptr);
  EXPECT_TRUE(boxes.shown().empty()) << "the keeper showed a box";
  EXPECT_EQ(player->SaveGlobalData(), VESK_E_FAIL);
  EXPECT_EQ(boxes.shown().size(), 1u);
  GlobalErrorReporter.enabled = false;
}

// Every road that writes into the save folder, with the folder replaced by
// a regular file, deleted with the folder above it, or unwritable: a save
// goes into the save folder or nowhere. A deleted folder is made again
// (with its parents) and the save is written; otherwise the road fails and
// the system log gives the system's reason. The working folder stays
// empty on every road.
TEST_F(VeskScenarioSaveFiles, SavesGoIntoTheSaveFolderOrNowhere) {
  const std::string logs = folder + "/logs";
  const std::string work = folder + "/work";
  ASSERT_TRUE(FileMakeFolders(logs.c_str()));
  ASSERT_TRUE(FileMakeFolders(work.c_str()));
  s_logFolder = logs;
  SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
  const std::string working = FileGetWorkingFolder();
  ASSERT_TRUE(FileSetWorkingFolder(work.c_str()));

  struct Road {
    const char* name;
    std::function<HRESULT(const std::string& saves)> save;
    const char* file;  // the name the save takes
  };
  const Road roads[] = {
      {"slot save", [&](const std::string& saves) { return player->WriteSaveFile((saves + "save01.sav").c_str(), nullptr); },
       "save01.sav"},
      {"quick save",
       [&](const std::string& saves) { return player->WriteSaveFile((saves + "qsave01.sav").c_str(), nullptr); },
       "qsave01.sav"},
      {"auto save",
       [&](const std::string& saves) {
         A::SaveFolder(*player) = saves;
         return player->AutoSave("autosave");
       },
       "auto202612122231050.sav"},
      {"global save",
       [&](const std::string& saves) {
         root->GetOrCreateString("global_savedata/filename")->Set((saves + "gsave.dat").c_str());
         return player->SaveGlobalData();
       },
       "gsave.dat"},
      {"suspend save",
       [&](const std::string& saves) {
         A::SaveFolder(*player) = saves;
         A::RunDepth(*player) = 1;
         player->SaveAbortData();
         A::RunDepth(*player) = 0;
         // The suspend save reports nothing: its file tells.
         return FileGetKind((saves + "abort202612122231050.sav").c_str()) == FilePathKind::File ? S_OK : VESK_E_FAIL;
       },
       "abort202612122231050.sav"},
  };
  enum class State { File, Deleted, Unwritable };
  const struct {
    const char* name;
    State state;
    const char* reason;  // in the log; null when the save is written
  } states[] = {
      {"the folder is a file", State::File, "Not a directory"},
      {"the folder deleted", State::Deleted, nullptr},
      {"the folder unwritable", State::Unwritable, "Permission denied"},
  };
  int n = 0;
  for (const auto& st : states) {
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(st.name) + ", " + road.name);
      const std::string home = folder + "/home" + std::to_string(n++);
      std::string saves = home + "/saves/";
      ASSERT_TRUE(FileMakeFolders(saves.c_str()));
      if (st.state == State::File) {
        FileRemoveTree((home + "/saves").c_str());
        ASSERT_TRUE(FileReplace((home + "/saves").c_str(), "a file", 6));
      } else if (st.state == State::Deleted) {
        FileRemoveTree(home.c_str());
      } else {
        const std::string locked = UnwritableFolder(home + "/saves");
        if (locked.empty()) {
          ADD_FAILURE() << "no folder this user cannot write";
          continue;
        }
        saves = locked + "/";
      }
      ResetLogFileForTesting(SystemLog);
      FileRemoveTree((logs + "/" + SystemLog.fileName).c_str());

      const HRESULT result = road.save(saves);

      ResetLogFileForTesting(SystemLog);
      const std::string log = ReadHostFile(logs + "/" + SystemLog.fileName);
      EXPECT_EQ(log.find("ten names"), std::string::npos) << log;
      if (st.reason == nullptr) {
        EXPECT_EQ(result, S_OK) << log;
        EXPECT_EQ(FileGetKind((saves + road.file).c_str()), FilePathKind::File);
      } else {
        EXPECT_TRUE(FAILED(result));
        EXPECT_NE(FileGetKind((saves + road.file).c_str()), FilePathKind::File);
        EXPECT_NE(log.find(st.reason), std::string::npos) << log;
      }
      WIN32_FIND_DATAA found;
      HANDLE h = FindFirstFileA((work + "/*").c_str(), &found);
      EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "the working folder holds " << found.cFileName;
      if (h != INVALID_HANDLE_VALUE) FindClose(h);
      std::error_code ignored;
      std::filesystem::permissions(home + "/saves", std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  ASSERT_TRUE(FileSetWorkingFolder(working.c_str()));
  SetLogPathResolver(nullptr);
  ResetLogFileForTesting(SystemLog);
}

class VeskScenarioScreenshots : public VeskScenarioSaveFiles {
protected:
  std::set<std::string> Shots() {
    std::set<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((folder + "/screenshot/*.jpg").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.insert(data.cFileName);
    while (FindNextFileA(h, &data));
    FindClose(h);
    return names;
  }
  FakeImageHooks images;
};

TEST_F(VeskScenarioScreenshots, DigitsCountShotsOfOneSecondAndAnEleventhWritesNothing) {
  PublishedFrame frame(800, 600, 0xFF010203);
  for (int i = 0; i < 3; ++i) player->SaveScreenshot();
  EXPECT_EQ(Shots(), (std::set<std::string>{"cap261212_2231050.jpg", "cap261212_2231051.jpg",
                                            "cap261212_2231052.jpg"}));
  for (int i = 3; i < 10; ++i) player->SaveScreenshot();
  EXPECT_EQ(Shots().size(), 10u);
  frame.Fill(0xFF0A0B0C);
  player->SaveScreenshot();
  EXPECT_EQ(Shots().size(), 10u);
  // The last name still holds the first frame's picture.
  ref_ptr<VeskFileStream> shot(new VeskFileStream());
  ASSERT_TRUE(shot->Open((folder + "/screenshot/cap261212_2231059.jpg").c_str(), "rb"));
  uint8_t bytes[14] = {};
  ASSERT_EQ(shot->Read(bytes, 14), 14u);
  EXPECT_EQ(GetU32(bytes + 10) & 0xFFFFFF, 0x010203u);
}

// Anything at a screenshot's name takes it, a link that leads nowhere too
// (a picture "written" behind it would be lost): the picture goes under
// the next digit, and the link stays as it was with nothing behind it.
TEST_F(VeskScenarioScreenshots, ALinkThatLeadsNowhereTakesAName) {
  namespace fs = std::filesystem;
  PublishedFrame frame(800, 600, 0xFF010203);
  const fs::path shots = FileResolvePath((folder + "/screenshot").c_str());
  fs::create_directories(shots);
  fs::create_symlink("nowhere.jpg", shots / "cap261212_2231050.jpg");
  player->SaveScreenshot();
  EXPECT_EQ(Shots(), (std::set<std::string>{"cap261212_2231051.jpg"}));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(shots / "cap261212_2231050.jpg")));
  EXPECT_FALSE(fs::exists(shots / "nowhere.jpg")) << "a picture was made behind the link";
}

TEST_F(VeskScenarioScreenshots, OptionTextAndQuality) {
  PublishedFrame frame(800, 600, 0xFF010203);
  root->GetOrCreateString("app/productname")->Set("製品");
  root->GetOrCreateString("app/productname_a")->Set("Product");
  root->GetOrCreateString("app/manufacture")->Set("Maker");
  root->GetOrCreateString("app/copyright")->Set("(C) M");
  root->GetOrCreateString("app/manufactureURL")->Set("http://m");
  player->GetConfigNode()->GetOrCreateString("system/jpeg_quality")->Set("fine");
  clock.clock().AdvanceMilliseconds(2500);
  player->SaveScreenshot();
  EXPECT_EQ(images.lastOptions,
            "<jpeg quality=80 baseline=enable method=float>"
            "<exif description=\"'Product' screenshot.\" maker=\"Maker\" software=\"Product\""
            " copyright=\"(C) M\" artist=\"http://m\""
            " usercomment=\"この画像は「製品」のスクリーンキャプチャーです。\" time=" +
                std::to_string(kWallSeconds + 2) + ">");
  struct Case {
    const char* setting;
    const char* quality;
  } cases[] = {{"economy", "quality=20 "}, {"standard", "quality=50 "}, {"fine", "quality=80 "},
               {"s.fine", "quality=100 "}, {"Fine", "quality=100 "}, {"", "quality=100 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    player->GetConfigNode()->GetOrCreateString("system/jpeg_quality")->Set(c.setting);
    clock.clock().AdvanceMilliseconds(1000);
    player->SaveScreenshot();
    EXPECT_NE(images.lastOptions.find(c.quality), std::string::npos) << images.lastOptions;
  }
}

TEST_F(VeskScenarioScreenshots, NothingWithoutAFramePicture) {
  player->SaveScreenshot();
  EXPECT_TRUE(Shots().empty());
  EXPECT_TRUE(images.lastOptions.empty());
}

// A screenshot whose folder cannot be made (a regular file stands where
// the save folder would be) is not written at all, and in particular not
// under its bare name into the working folder.
TEST_F(VeskScenarioScreenshots, WithoutAFolderNothingGoesIntoTheWorkingFolder) {
  PublishedFrame frame(800, 600, 0xFF010203);
  const std::string work = folder + "/work";
  const std::string blocked = folder + "/blocked";
  ASSERT_TRUE(FileMakeFolders(work.c_str()));
  ASSERT_TRUE(FileReplace(blocked.c_str(), "x", 1));
  s_logFolder = folder;
  SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
  const std::string working = FileGetWorkingFolder();
  ASSERT_TRUE(FileSetWorkingFolder(work.c_str()));
  A::SaveFolder(*player) = blocked + "/";
  player->SaveScreenshot();
  ASSERT_TRUE(FileSetWorkingFolder(working.c_str()));
  EXPECT_EQ(ReadSystemLog(), "screenshot: there is no folder to write it into\r\n");
  SetLogPathResolver(nullptr);
  ResetLogFileForTesting(SystemLog);
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((work + "/*").c_str(), &found);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "the working folder holds " << found.cFileName;
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  EXPECT_TRUE(images.lastOptions.empty());
}

// A screenshot that cannot be written is told in the system log with its
// file and why. Here its path is one byte longer than the system takes
// (with the temporary's mark): a save folder that leaves room for the
// saves but not for the screenshots below it.
TEST_F(VeskScenarioScreenshots, AShotThatCannotBeWrittenIsLogged) {
  PublishedFrame frame(800, 600, 0xFF010203);
  const size_t room = std::string("/screenshot/cap261212_2231050.jpg.tmp~XXXXXXCCCC").size();
  const size_t length = 4095 - room + 1;
  std::string deep = folder;
  while (deep.size() < length) {
    const size_t left = length - deep.size() - 1;
    deep += "/" + std::string(std::min<size_t>(left == 201 ? 199 : left, 200), 'd');
  }
  ASSERT_TRUE(FileMakeFolders(deep.c_str())) << FileLastFault();
  s_logFolder = folder;
  SetLogPathResolver([](const char* name) { return s_logFolder + "/" + name; });
  A::SaveFolder(*player) = deep + "/";
  player->SaveScreenshot();
  EXPECT_EQ(ReadSystemLog(), "screenshot: " + deep + "/screenshot\\cap261212_2231050.jpg could not be written: " +
                                 SystemErrorText(ENAMETOOLONG) + "\r\n");
  SetLogPathResolver(nullptr);
  ResetLogFileForTesting(SystemLog);
  EXPECT_FALSE(images.lastOptions.empty()) << "the picture was made";
}

// A screenshot through the engine's JPEG saver: a JPEG file with its EXIF
// block.
class VeskScenarioRealScreenshot : public VeskScenarioSaveFiles {};

TEST_F(VeskScenarioRealScreenshot, IsAJpegWithExif) {
  PublishedFrame frame(800, 600, 0xFF102030);
  root->GetOrCreateString("app/productname_a")->Set("Product");
  player->SaveScreenshot();
  ref_ptr<VeskFileStream> shot(new VeskFileStream());
  ASSERT_TRUE(shot->Open((folder + "/screenshot/cap261212_2231050.jpg").c_str(), "rb"));
  std::string bytes(shot->GetSize(), '\0');
  ASSERT_EQ(shot->Read(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(uint8_t(bytes[0]), 0xFF);
  EXPECT_EQ(uint8_t(bytes[1]), 0xD8);
  EXPECT_NE(bytes.find("Exif"), std::string::npos);
  EXPECT_NE(bytes.find("'Product' screenshot."), std::string::npos);
}
