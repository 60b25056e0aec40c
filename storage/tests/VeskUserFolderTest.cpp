// Per-user folders: the folder of each mode under the XDG folders (pointed
// at a temporary folder), creation of every level, and the fall-backs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/Files.h"
#include "platform/InstanceLock.h"
#include "platform/tests/NoLocksIn.h"
#include "storage/VeskUserFolder.h"
#include "storage/tests/StorageTestEnv.h"

namespace {

class VeskSpecialFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    Save("XDG_DOCUMENTS_DIR");
    Save("XDG_DATA_HOME");
    Save("XDG_CONFIG_HOME");
    Save("XDG_STATE_HOME");
    Save("HOME");
    setenv("XDG_DOCUMENTS_DIR", (dir / "docs").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    folder.SetIdentity("Maker", "Product");
  }
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value.second) {
        setenv(name.c_str(), value.first.c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void Save(const char* name) {
    const char* v = std::getenv(name);
    saved_[name] = {v ? v : "", v != nullptr};
  }

  TempFolder dir;
  VeskSpecialFolder folder;
  std::map<std::string, std::pair<std::string, bool>> saved_;
};

TEST_F(VeskSpecialFolderTest, BuildsAndCreatesTheFolderOfEachMode) {
  // The mode set by the identity names no folder: no path at all, never
  // the bare name in the working folder.
  EXPECT_EQ(folder.GetPath("save.dat"), "");
  EXPECT_TRUE(folder.SupportsSavedGames());

  folder.SetMode(VeskSpecialFolder::kMyGames, nullptr);
  EXPECT_EQ(folder.GetMode(), VeskSpecialFolder::kMyGames);
  std::string path = folder.GetPath("save.dat");
  EXPECT_EQ(path, dir / "docs\\My Games\\Maker\\Product\\save.dat");
  EXPECT_EQ(FileGetKind((dir / "docs/My Games/Maker/Product").c_str()), FilePathKind::Folder);

  folder.SetMode(VeskSpecialFolder::kSavedGames, nullptr);
  EXPECT_EQ(folder.GetPath("g.sav"), dir / "data\\Maker\\Product\\g.sav");
  EXPECT_EQ(folder.GetScreenshotPath("s.png"), dir / "data\\Maker\\Product\\screenshot\\s.png");
  EXPECT_EQ(FileGetKind((dir / "data/Maker/Product/screenshot").c_str()), FilePathKind::Folder);

  EXPECT_EQ(folder.GetAppDataPath("config.cfg"), dir / "config\\Maker\\Product\\config.cfg");

  std::string custom = dir / "custom\\deep";
  folder.SetMode(VeskSpecialFolder::kCustom, custom.c_str());
  EXPECT_EQ(folder.GetPath("x"), dir / "custom/deep\\x");
}

// A custom folder typed with "." and ".." steps or doubled separators is
// kept in one form, so that every path built from it names its files the
// same way (the loading side compares paths with the folder's).
TEST_F(VeskSpecialFolderTest, CustomFolderIsKeptInItsNormalForm) {
  const std::string saves = dir / "saves";
  const struct {
    const char* name;
    std::string typed;
  } cases[] = {
      {"a missing folder and back", saves + "/x/.."},
      {"backslashes, current steps", saves + "\\.\\"},
      {"doubled separators", saves + "//"},
      {"through its parent", saves + "/../saves"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder.SetMode(VeskSpecialFolder::kMyGames, nullptr);
    folder.SetMode(VeskSpecialFolder::kCustom, c.typed.c_str());
    EXPECT_EQ(folder.GetMode(), VeskSpecialFolder::kCustom);
    EXPECT_EQ(folder.GetCustomPath(), saves);
    EXPECT_EQ(folder.GetPath("qsave01.sav"), saves + "\\qsave01.sav");
    EXPECT_EQ(FileGetKind((dir / "saves/x").c_str()), FilePathKind::Missing);
  }
}

TEST_F(VeskSpecialFolderTest, StatePathIsUnderTheUsersStateFolder) {
  // $XDG_STATE_HOME when it holds an absolute path, else ~/.local/state;
  // the manufacturer's and product's folder is made below it, apart from
  // the configuration.
  setenv("HOME", (dir / "home").c_str(), 1);
  const struct {
    const char* name;
    bool set;
    std::string stateHome;
    std::string folder;
  } cases[] = {
      {"XDG_STATE_HOME", true, dir / "state", dir / "state\\Maker\\Product\\"},
      {"relative, ignored", true, "relative/state", dir / "home/.local/state\\Maker\\Product\\"},
      {"unset", false, "", dir / "home/.local/state\\Maker\\Product\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.set) {
      setenv("XDG_STATE_HOME", c.stateHome.c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
    EXPECT_EQ(folder.GetStatePath("device.log"), c.folder + "device.log");
    EXPECT_EQ(FileGetKind(c.folder.c_str()), FilePathKind::Folder);
  }
  EXPECT_EQ(FileGetKind((dir / "config/Maker").c_str()), FilePathKind::Missing);
  // Taken as the log folder, it is where the logs go.
  folder.SetLogFolder(folder.GetStatePath("").c_str());
  EXPECT_EQ(folder.GetLogPath("system.log"), dir / "home/.local/state\\Maker\\Product\\system.log");
}

TEST_F(VeskSpecialFolderTest, KeepsTheModeWhenTheNewFolderCannotBeMade) {
  dir.Write("blocker", "a file");
  folder.SetMode(VeskSpecialFolder::kMyGames, nullptr);
  std::string bad = dir / "blocker\\below";
  folder.SetMode(VeskSpecialFolder::kCustom, bad.c_str());
  EXPECT_EQ(folder.GetMode(), VeskSpecialFolder::kMyGames);
  EXPECT_EQ(folder.GetCustomPath(), "");
  // The creation of a level below a file ends with false.
  EXPECT_FALSE(folder.CreateFolder(bad.c_str()));
  EXPECT_FALSE(folder.CreateFolder(""));
  EXPECT_TRUE(folder.CreateFolder(dir.Path().c_str()));
}

// A folder that cannot be made (a regular file stands where it goes, or
// above it) is still the folder every path names, so that a write fails
// there instead of landing in the working folder; once the file is gone,
// the next path makes the folder again, with its parents. Nothing is ever
// made in the working folder.
TEST_F(VeskSpecialFolderTest, PathsNameTheirFolderEvenWhenItCannotBeMade) {
  setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  dir.MakeFolder("work");
  const std::string working = FileGetWorkingFolder();
  ASSERT_TRUE(FileSetWorkingFolder((dir / "work").c_str()));
  const struct {
    const char* name;
    std::string blocker;  // made a regular file
    std::string (*path)(VeskSpecialFolder&);
    std::string expected;
  } cases[] = {
      {"saves, the folder a file", "data/Maker/Product",
       [](VeskSpecialFolder& f) { return f.GetPath("save01.sav"); }, dir / "data\\Maker\\Product\\save01.sav"},
      {"saves, a parent a file", "data/Maker",
       [](VeskSpecialFolder& f) { return f.GetPath("gsave.dat"); }, dir / "data\\Maker\\Product\\gsave.dat"},
      {"screenshots", "data/Maker/Product",
       [](VeskSpecialFolder& f) { return f.GetScreenshotPath("s.jpg"); },
       dir / "data\\Maker\\Product\\screenshot\\s.jpg"},
      {"settings", "config/Maker",
       [](VeskSpecialFolder& f) { return f.GetAppDataPath("config.cfg"); }, dir / "config\\Maker\\Product\\config.cfg"},
      {"state", "state/Maker/Product",
       [](VeskSpecialFolder& f) { return f.GetStatePath(""); }, dir / "state\\Maker\\Product\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = dir / c.blocker.substr(0, c.blocker.find('/'));
    FileRemoveTree(top.c_str());
    const size_t slash = c.blocker.rfind('/');
    ASSERT_TRUE(FileMakeFolders((dir / c.blocker.substr(0, slash)).c_str()));
    dir.Write(c.blocker, "a file");
    folder.ChooseMode(VeskSpecialFolder::kSavedGames, nullptr);
    EXPECT_EQ(folder.GetMode(), VeskSpecialFolder::kSavedGames);
    EXPECT_EQ(c.path(folder), c.expected);
    EXPECT_EQ(FileGetKind((dir / c.blocker).c_str()), FilePathKind::File);
    // Gone: the next path makes the folder and those above it.
    FileRemoveTree(top.c_str());
    EXPECT_EQ(c.path(folder), c.expected);
    std::string made = c.expected.substr(0, c.expected.rfind('\\'));
    EXPECT_EQ(FileGetKind(made.c_str()), FilePathKind::Folder);
  }
  EXPECT_EQ(FileGetKind("Maker"), FilePathKind::Missing);
  EXPECT_EQ(FileGetKind("screenshot"), FilePathKind::Missing);
  ASSERT_TRUE(FileSetWorkingFolder(working.c_str()));
}

TEST_F(VeskSpecialFolderTest, LogPathNeedsAnExistingFolder) {
  EXPECT_EQ(folder.GetLogPath("system.log"), "system.log");
  folder.SetLogFolder((dir / "no-such").c_str());
  EXPECT_EQ(folder.GetLogFolder(), "");
  EXPECT_EQ(folder.GetLogPath("system.log"), "system.log");
  folder.SetLogFolder(dir.Path().c_str());
  EXPECT_EQ(folder.GetLogFolder(), dir.Path() + "\\");
  EXPECT_EQ(folder.GetLogPath("system.log"), dir.Path() + "\\system.log");
}

// Whether another holder (another copy of the game, a second lock object
// here) can take the save folder's lock in a folder.
bool FreeFor(const std::string& folder) {
  InstanceLock other;
  return other.AcquireInFolder(folder, "Test_APP") == InstanceLock::Result::Acquired;
}

// The save folder's lock follows the folder: moved with the mode (kept
// where it was when the new folder is held), taken again where the folder
// is made again after it was deleted, and given up to nobody meanwhile.
TEST_F(VeskSpecialFolderTest, TheSaveFolderLockFollowsTheFolder) {
  const std::string a = dir / "a";
  const std::string b = dir / "b";
  const std::string held = dir / "held";
  for (const std::string& f : {a, b, held}) ASSERT_TRUE(FileMakeFolders(f.c_str()));
  // No lock asked for: nothing is kept, and every move is fine.
  folder.SetMode(VeskSpecialFolder::kCustom, a.c_str());
  EXPECT_EQ(folder.MoveSaveFolderLock(), InstanceLock::Result::Acquired);
  EXPECT_TRUE(FreeFor(a));

  ASSERT_EQ(folder.LockSaveFolder("Test_APP"), InstanceLock::Result::Acquired);
  EXPECT_FALSE(FreeFor(a));
  // Applied again on the same folder, written otherwise: still held.
  folder.SetMode(VeskSpecialFolder::kCustom, (a + "/").c_str());
  EXPECT_EQ(folder.MoveSaveFolderLock(), InstanceLock::Result::Acquired);
  EXPECT_FALSE(FreeFor(a));

  folder.SetMode(VeskSpecialFolder::kCustom, b.c_str());
  EXPECT_TRUE(folder.KeepSaveFolderLock()) << "a mode not applied yet keeps the lock where it is";
  EXPECT_FALSE(FreeFor(a));
  EXPECT_EQ(folder.MoveSaveFolderLock(), InstanceLock::Result::Acquired);
  EXPECT_TRUE(FreeFor(a));
  EXPECT_FALSE(FreeFor(b));

  {
    InstanceLock other;
    ASSERT_EQ(other.AcquireInFolder(held, "Test_APP"), InstanceLock::Result::Acquired);
    folder.SetMode(VeskSpecialFolder::kCustom, held.c_str());
    EXPECT_EQ(folder.MoveSaveFolderLock(), InstanceLock::Result::HeldElsewhere);
    EXPECT_FALSE(FreeFor(b)) << "the lock stays where it was";
  }
  folder.SetMode(VeskSpecialFolder::kCustom, b.c_str());
  EXPECT_EQ(folder.MoveSaveFolderLock(), InstanceLock::Result::Acquired);

  // The folder deleted during play and made again by the next path asked
  // for: its lock is taken there again at once.
  ASSERT_TRUE(FileRemoveTree(b.c_str()));
  EXPECT_EQ(folder.GetPath("qsave01.sav"), b + "\\qsave01.sav");
  EXPECT_FALSE(FreeFor(b));
  // Made again by someone else, whose copy took the lock first: no write.
  ASSERT_TRUE(FileRemoveTree(b.c_str()));
  ASSERT_TRUE(FileMakeFolders(b.c_str()));
  {
    InstanceLock other;
    ASSERT_EQ(other.AcquireInFolder(b, "Test_APP"), InstanceLock::Result::Acquired);
    EXPECT_FALSE(folder.KeepSaveFolderLock());
  }
  EXPECT_TRUE(folder.KeepSaveFolderLock());
  EXPECT_FALSE(FreeFor(b));
}

// A move the settings dialog asks for and that is refused, while no lock
// is held (the folder in force could not be made at start), leaves the
// lock kept for the folder in force: once that folder is made, its lock is
// taken there, and the refused folder is left to the copy holding it.
TEST_F(VeskSpecialFolderTest, ARefusedMoveWhileNothingIsHeldKeepsTheLockForTheFolderInForce) {
  const std::string blocker = dir / "blocker";
  const std::string inForce = blocker + "/saves";
  const std::string held = dir / "held";
  dir.Write("blocker", "a file where the folder's parent would be");
  ASSERT_TRUE(FileMakeFolders(held.c_str()));
  folder.ChooseMode(VeskSpecialFolder::kCustom, inForce.c_str());
  ASSERT_EQ(folder.LockSaveFolder("Test_APP"), InstanceLock::Result::Failed);
  {
    InstanceLock other;
    ASSERT_EQ(other.AcquireInFolder(held, "Test_APP"), InstanceLock::Result::Acquired);
    folder.SetMode(VeskSpecialFolder::kCustom, held.c_str());
    EXPECT_EQ(folder.MoveSaveFolderLock(), InstanceLock::Result::HeldElsewhere);
    // The dialog puts the folder in force back, which can be made now.
    ASSERT_TRUE(FileRemoveTree(blocker.c_str()));
    folder.SetMode(VeskSpecialFolder::kCustom, inForce.c_str());
    ASSERT_EQ(folder.GetMode(), VeskSpecialFolder::kCustom);
  }
  EXPECT_EQ(folder.GetPath("qsave01.sav"), inForce + "\\qsave01.sav");
  EXPECT_TRUE(folder.KeepSaveFolderLock());
  EXPECT_FALSE(FreeFor(inForce)) << "the folder in force is locked as it was meant to be";
  EXPECT_TRUE(FreeFor(held));
}

// A lock file in the way (a folder or a symbolic link planted under its
// name) counts as held by another copy: a move onto such a folder is
// refused as Blocked and says why, the lock stays where it was, and the
// folder in force made again with such a file in it takes no write.
TEST_F(VeskSpecialFolderTest, ALockFileInTheWayCountsAsHeldElsewhere) {
  const std::string a = dir / "a";
  const std::string b = dir / "b";
  ASSERT_TRUE(FileMakeFolders(a.c_str()));
  folder.SetMode(VeskSpecialFolder::kCustom, a.c_str());
  ASSERT_EQ(folder.LockSaveFolder("Test_APP"), InstanceLock::Result::Acquired);
  const struct {
    const char* name;
    void (*plant)(const std::string& path);
    const char* fault;
  } cases[] = {
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }, "Is a directory"},
      {"a symbolic link",
       [](const std::string& path) { std::filesystem::create_symlink(path + ".elsewhere", path); },
       "is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(FileMakeFolders(b.c_str()));
    c.plant(InstanceLock::FolderLockFilePath(b, "Test_APP"));
    folder.SetMode(VeskSpecialFolder::kCustom, b.c_str());
    EXPECT_EQ(folder.MoveSaveFolderLock(), InstanceLock::Result::Blocked);
    EXPECT_EQ(folder.GetSaveFolderLockFault(), c.fault);
    EXPECT_FALSE(FreeFor(a)) << "the lock stays where it was";
    folder.SetMode(VeskSpecialFolder::kCustom, a.c_str());
    EXPECT_EQ(folder.MoveSaveFolderLock(), InstanceLock::Result::Acquired);
    ASSERT_TRUE(FileRemoveTree(b.c_str()));

    // The folder in force deleted during play, and made again with such a
    // file in it before this copy writes there.
    ASSERT_TRUE(FileRemoveTree(a.c_str()));
    ASSERT_TRUE(FileMakeFolders(a.c_str()));
    c.plant(InstanceLock::FolderLockFilePath(a, "Test_APP"));
    EXPECT_FALSE(folder.KeepSaveFolderLock());
    EXPECT_EQ(folder.MoveSaveFolderLock(), InstanceLock::Result::Blocked);
    ASSERT_TRUE(FileRemoveTree(a.c_str()));
    ASSERT_TRUE(FileMakeFolders(a.c_str()));
    EXPECT_TRUE(folder.KeepSaveFolderLock());
    EXPECT_FALSE(FreeFor(a));
  }
}

// A move taken back after the lock moved (the settings dialog refused it
// later on: the folder's global save could not be taken) leaves the folder
// it was to go to as it was: the lock goes back to the folder in force,
// and the lock file the move made there goes with the move. One that was
// there before the move (an earlier session's) stays.
TEST_F(VeskSpecialFolderTest, AMoveTakenBackLeavesNothingInTheFolderItWasToGoTo) {
  const std::string inForce = dir / "in-force";
  ASSERT_TRUE(FileMakeFolders(inForce.c_str()));
  folder.SetMode(VeskSpecialFolder::kCustom, inForce.c_str());
  ASSERT_EQ(folder.LockSaveFolder("Test_APP"), InstanceLock::Result::Acquired);
  const struct {
    const char* name;
    bool lockFileBefore;
  } cases[] = {
      {"a folder without a lock file", false},
      {"a folder with an earlier session's lock file", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir / ("target" + std::to_string(n++));
    ASSERT_TRUE(FileMakeFolders(target.c_str()));
    const std::string lockFile = InstanceLock::FolderLockFilePath(target, "Test_APP");
    if (c.lockFileBefore) {
      InstanceLock earlier;
      ASSERT_EQ(earlier.AcquireInFolder(target, "Test_APP"), InstanceLock::Result::Acquired);
    }
    folder.SetMode(VeskSpecialFolder::kCustom, target.c_str());
    ASSERT_EQ(folder.MoveSaveFolderLock(), InstanceLock::Result::Acquired);
    ASSERT_TRUE(std::filesystem::exists(lockFile));
    EXPECT_EQ(folder.TakeBackSaveFolderMove(VeskSpecialFolder::kCustom, inForce.c_str()),
              InstanceLock::Result::Acquired);
    EXPECT_EQ(folder.GetCustomPath().rfind(inForce, 0), 0u);
    EXPECT_FALSE(FreeFor(inForce)) << "the lock is back in the folder in force";
    EXPECT_EQ(std::filesystem::exists(lockFile), c.lockFileBefore);
    EXPECT_TRUE(FreeFor(target));
  }
}

// A move onto the folder in force under another name (the standard folder
// typed as a custom one, a link to it) keeps the lock it holds, as the
// folder is the same; taken back (the settings file could not record it),
// the folder in force keeps that lock and its file: another copy cannot
// take the folder then, nor later while this copy writes there.
TEST_F(VeskSpecialFolderTest, AMoveOntoTheFolderInForceUnderAnotherNameTakenBackKeepsItsLock) {
  const struct {
    const char* name;
    bool link;
  } cases[] = {
      {"the standard folder typed as a custom one", false},
      {"a link to the standard folder", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VeskSpecialFolder session;
    session.SetIdentity("Maker", ("Product" + std::to_string(n++)).c_str());
    session.ChooseMode(VeskSpecialFolder::kMyGames, nullptr);
    ASSERT_EQ(session.LockSaveFolder("Test_APP"), InstanceLock::Result::Acquired);
    const std::string inForce = session.GetFolder();
    const std::string lockFile = InstanceLock::FolderLockFilePath(inForce, "Test_APP");
    std::string spelled = FileResolvePath(inForce.c_str());
    if (c.link) {
      const std::string link = dir / ("link" + std::to_string(n));
      std::filesystem::create_directory_symlink(spelled, link);
      spelled = link;
    }
    session.SetMode(VeskSpecialFolder::kCustom, spelled.c_str());
    ASSERT_EQ(session.GetMode(), VeskSpecialFolder::kCustom);
    ASSERT_EQ(session.MoveSaveFolderLock(), InstanceLock::Result::Acquired);
    EXPECT_FALSE(FreeFor(inForce));

    EXPECT_EQ(session.TakeBackSaveFolderMove(VeskSpecialFolder::kMyGames, nullptr), InstanceLock::Result::Acquired);
    EXPECT_EQ(session.GetSaveFolderLockFault(), "");
    EXPECT_EQ(session.GetFolder(), inForce);
    EXPECT_TRUE(std::filesystem::exists(lockFile)) << "the lock file stays";
    EXPECT_FALSE(FreeFor(inForce)) << "the folder in force stays locked";
    EXPECT_TRUE(session.KeepSaveFolderLock());
    EXPECT_FALSE(FreeFor(inForce)) << "and so it stays at the next write";
  }
}

// A move taken back while the lock cannot be had again in the folder in
// force (a disk without locks, a folder that cannot be made now: roads
// the start tells of and plays on; another copy that took it meanwhile)
// lets go of the move's lock all the same, with the lock file it made:
// the folder the move was to go to is left as it was, free for another
// copy. The lock is kept for the folder in force, and taken there by the
// first write once it can be had; until then a folder another copy holds
// takes no write.
TEST_F(VeskSpecialFolderTest, AMoveTakenBackLetsGoOfItsLockWhateverBecomesOfTheFolderInForce) {
  enum class InForce { WithoutLocks, CannotBeMade, HeldMeanwhile };
  const struct {
    const char* name;
    InForce inForce;
    InstanceLock::Result atStart;
    InstanceLock::Result takenBack;
  } cases[] = {
      {"on a disk without locks", InForce::WithoutLocks, InstanceLock::Result::Unsupported,
       InstanceLock::Result::Unsupported},
      {"that cannot be made", InForce::CannotBeMade, InstanceLock::Result::Failed, InstanceLock::Result::Failed},
      {"held by another copy meanwhile", InForce::HeldMeanwhile, InstanceLock::Result::Acquired,
       InstanceLock::Result::HeldElsewhere},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string caseFolder = "case" + std::to_string(n++);
    const std::string base = dir / caseFolder;
    const std::string blocker = base + "/blocker";
    const std::string inForce = c.inForce == InForce::CannotBeMade ? blocker + "/saves" : base + "/in-force";
    const std::string target = base + "/target";
    ASSERT_TRUE(FileMakeFolders(target.c_str()));
    if (c.inForce == InForce::CannotBeMade) {
      dir.Write(caseFolder + "/blocker", "a file where the folder's parent would be");
    } else {
      ASSERT_TRUE(FileMakeFolders(inForce.c_str()));
    }
    auto noLocks = c.inForce == InForce::WithoutLocks ? std::make_unique<NoLocksIn>(inForce) : nullptr;
    // The session as the start leaves it.
    VeskSpecialFolder session;
    session.SetIdentity("Maker", "Product");
    session.ChooseMode(VeskSpecialFolder::kCustom, inForce.c_str());
    ASSERT_EQ(session.LockSaveFolder("Test_APP"), c.atStart);

    session.SetMode(VeskSpecialFolder::kCustom, target.c_str());
    ASSERT_EQ(session.MoveSaveFolderLock(), InstanceLock::Result::Acquired);
    auto other = std::make_unique<InstanceLock>();
    if (c.inForce == InForce::HeldMeanwhile) {
      ASSERT_EQ(other->AcquireInFolder(inForce, "Test_APP"), InstanceLock::Result::Acquired);
    }
    EXPECT_EQ(session.TakeBackSaveFolderMove(VeskSpecialFolder::kCustom, inForce.c_str()), c.takenBack);
    EXPECT_EQ(session.GetCustomPath().rfind(inForce, 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(target)) << "the move's lock file goes with it";
    EXPECT_TRUE(FreeFor(target)) << "and so does its lock";

    if (c.inForce == InForce::HeldMeanwhile) {
      EXPECT_FALSE(session.KeepSaveFolderLock()) << "no write into a folder another copy holds";
    }
    // What kept the lock from the folder in force gone: the next write
    // takes it there.
    noLocks.reset();
    other.reset();
    if (c.inForce == InForce::CannotBeMade) {
      ASSERT_TRUE(FileRemoveTree(blocker.c_str()));
    }
    EXPECT_EQ(session.GetPath("qsave01.sav"), inForce + "\\qsave01.sav");
    EXPECT_TRUE(session.KeepSaveFolderLock());
    EXPECT_FALSE(FreeFor(inForce)) << "the lock is kept for the folder in force";
    EXPECT_TRUE(FreeFor(target));
  }
}

}  // namespace
