// Per-user folders: the folder of each mode under the XDG folders (pointed
// at a temporary folder), creation of every level, and the fall-backs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "platform/Files.h"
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
  EXPECT_EQ(folder.GetPath("save.dat"), "save.dat");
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

TEST_F(VeskSpecialFolderTest, LogPathNeedsAnExistingFolder) {
  EXPECT_EQ(folder.GetLogPath("system.log"), "system.log");
  folder.SetLogFolder((dir / "no-such").c_str());
  EXPECT_EQ(folder.GetLogFolder(), "");
  EXPECT_EQ(folder.GetLogPath("system.log"), "system.log");
  folder.SetLogFolder(dir.Path().c_str());
  EXPECT_EQ(folder.GetLogFolder(), dir.Path() + "\\");
  EXPECT_EQ(folder.GetLogPath("system.log"), dir.Path() + "\\system.log");
}

}  // namespace
