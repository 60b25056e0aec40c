// The one test of a save folder (the settings dialog, its folder browser
// and the start-up): every rule holds for the folder a text comes to once
// its "." and ".." steps are settled, so the root is refused however it is
// written, and a short name is no reason to refuse a real folder. The
// mounts are set so that every folder lies on a fixed disk.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Cp932.h"
#include "platform/DriveType.h"
#include "platform/Files.h"
#include "platform/tests/TempFolder.h"
#include "screens/ConfigSaveFolder.h"
#include "tests/support/DesktopNames.h"

namespace {

// A folder made under the parent whose path is the given number of bytes
// long, in names of at most 200 letters.
std::string DeepFolder(const std::string& parent, size_t length)
{
    std::string path = parent;
    while (path.size() < length) {
        const size_t left = length - path.size() - 1;
        path += "/" + std::string(std::min<size_t>(left == 201 ? 199 : left, 200), 'd');
    }
    std::filesystem::create_directories(path);
    return path;
}

class ConfigSaveFolderTest : public ::testing::Test {
protected:
    void SetUp() override { SetMountsForTesting({{"/", "ext4", false}}); }
    void TearDown() override { SetMountsForTesting({}); }

    TempFolder temp;
};

} // namespace

TEST_F(ConfigSaveFolderTest, TheRootIsRefusedHoweverItIsWritten)
{
    // From the temporary folder back to the root: one ".." a level.
    std::string up = temp.path().string() + "/odd/..";
    for (const auto& step : temp.path().relative_path())
        if (!step.empty())
            up += "/..";
    const struct {
        const char* name;
        std::string text;
        bool root;
    } cases[] = {
        {"the root", "/", true},
        {"a doubled separator", "//", true},
        {"a backslash", "\\", true},
        {"a current step", "/.", true},
        {"above the root", "/..", true},
        {"through a missing folder", "/tmp/x/../..", true},
        {"the temporary folder and back up", up, true},
        {"one letter", "/s", false},
        {"a drive name", "C:", false},
        {"the temporary folder", temp.path().string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NamesTheRootFolder(c.text), c.root);
        if (c.root) {
            EXPECT_FALSE(IsUsableSaveFolder(c.text));
        }
    }
    EXPECT_TRUE(IsUsableSaveFolder(temp.path().string()));
    EXPECT_TRUE(IsUsableSaveFolder(temp.path().string() + "/x/.."));
    EXPECT_FALSE(IsUsableSaveFolder("C:"));
}

// "/s" is a folder like any other: made at the root under the first free
// one-character name, where this user may make one.
TEST_F(ConfigSaveFolderTest, AFolderOfTwoBytesIsTaken)
{
    std::string made;
    for (char c : std::string("s0123456789abcdefghijklmnopqrtuvwxyz")) {
        const std::string path = std::string("/") + c;
        std::error_code ec;
        if (std::filesystem::create_directory(path, ec)) {
            made = path;
            break;
        }
        if (ec)
            break;
    }
    if (made.empty())
        GTEST_SKIP() << "this user cannot make a folder at the root; the rule is shown by text above";
    EXPECT_TRUE(IsUsableSaveFolder(made));
    EXPECT_TRUE(IsUsableSaveFolder(made + "/"));
    EXPECT_FALSE(IsUsableSaveFolder(made + "/.."));
    std::filesystem::remove(made);
}

// The root reached through a link to it, or through the process's view of
// its own root, is the root all the same; each refusal says why.
TEST_F(ConfigSaveFolderTest, TheRootThroughALinkIsRefusedAndEachRefusalSaysWhy)
{
    std::filesystem::create_symlink("/", temp.path() / "to-root");
    std::filesystem::create_symlink(temp.path(), temp.path() / "to-temp");
    temp.Write("afile", "x");
    // Folders whose paths on disk leave room for the longest path the game
    // writes under them, a screenshot's (its temporary's mark included),
    // one short of it, and one that leaves room for a save's only.
    const size_t temporary = std::strlen(".tmp~XXXXXXCCCC");
    const size_t room = 1 + std::strlen(kScreenshotFolderName) + 1 + std::strlen(kLongestScreenshotName) + temporary;
    const size_t saveRoom = 1 + std::strlen(kLongestSaveFileName) + temporary;
    ASSERT_GT(room, saveRoom);
    const std::string fits = DeepFolder(temp.File("fits"), 4095 - room);
    const std::string tooDeep = DeepFolder(temp.File("deep"), 4095 - room + 1);
    const std::string savesOnly = DeepFolder(temp.File("saves"), 4095 - saveRoom);
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"a link to the root", (temp.path() / "to-root").string(), "ドライブ全体（ルートフォルダ）は指定できません"},
        {"the process's view of the root", "/proc/self/root", "ドライブ全体（ルートフォルダ）は指定できません"},
        {"the root", "/", "ドライブ全体（ルートフォルダ）は指定できません"},
        {"a link to a folder", (temp.path() / "to-temp").string(), ""},
        {"a folder", temp.path().string(), ""},
        {"missing", (temp.path() / "none").string(), "フォルダが見つかりません"},
        {"a file", (temp.path() / "afile").string(), "フォルダではありません"},
        {"relative", "save", "フォルダが見つかりません"},
        {"empty", "", "フォルダが指定されていません"},
        {"past the box's limit", "/" + std::string(kSaveFolderTextLimit, 'a'), "指定が長すぎます"},
        {"a folder that leaves room for a screenshot", fits, ""},
        {"a folder that leaves none", tooDeep, "指定が長すぎます"},
        {"a folder that leaves room for a save only", savesOnly, "指定が長すぎます"},
        // 0x82 and 0xF9 are lead bytes with nothing after them.
        {"half a character at the end", temp.path().string() + "/w\x82", "フォルダ名が文字の途中で切れています"},
        {"half an escape at the end", temp.path().string() + "/x\xF9", "フォルダ名が文字の途中で切れています"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SaveFolderRefusal(c.text), c.reason);
        EXPECT_EQ(IsUsableSaveFolder(c.text), std::string(c.reason).empty());
    }
    // The room left is the room the system gives: a screenshot is written
    // in the folder that just fits, and not in the one a byte deeper.
    for (const auto& [folder, written] : {std::pair{fits, true}, std::pair{tooDeep, false}}) {
        SCOPED_TRACE(written ? "fits" : "a byte deeper");
        const std::string shots = folder + "/" + kScreenshotFolderName;
        ASSERT_TRUE(FileMakeFolders(shots.c_str())) << FileLastFault();
        EXPECT_EQ(FileCreateNew((shots + "/" + kLongestScreenshotName).c_str(), "jpeg", 4), written)
            << FileLastFault();
    }
}

// A folder's name changes none of the rules: each kind of folder is taken
// or refused, for the same reason, with any name exactly as with a plain
// one, and the box shows the name as the disk writes it.
TEST_F(ConfigSaveFolderTest, TheRulesHoldForEveryNameAsForAPlainOne)
{
    std::vector<DesktopName> names = DesktopPaths();
    names.insert(names.begin(), DesktopName{"a plain name", "plain"});
    const std::string stick = temp.File("stick");
    std::filesystem::create_directories(stick);
    SetMountsForTesting({{"/", "ext4", false}, {stick, "vfat", true}});
    const struct {
        const char* name;
        std::string parent;
        bool usable;
    } kinds[] = {
        {"a folder", temp.File("disk"), true},
        {"a folder on a removable drive", stick, false},
        {"a file", temp.File("files"), false},
        {"nothing", temp.File("none"), false},
    };
    for (const auto& kind : kinds) {
        std::filesystem::create_directories(kind.parent);
        std::string plainRefusal; // names[0] is the plain one
        for (const DesktopName& n : names) {
            SCOPED_TRACE(std::string(kind.name) + ", " + n.name);
            const std::string path = kind.parent + "/" + n.bytes;
            if (kind.parent == temp.File("files")) {
                std::filesystem::create_directories(std::filesystem::path(path).parent_path());
                std::ofstream(path) << "a file";
            }
            else if (kind.parent != temp.File("none"))
                std::filesystem::create_directories(path);
            const std::string engine = SystemNameToCp932(path);
            EXPECT_EQ(IsUsableSaveFolder(engine), kind.usable);
            if (&n == &names.front())
                plainRefusal = SaveFolderRefusal(engine);
            EXPECT_EQ(SaveFolderRefusal(engine), plainRefusal);
            if (kind.usable) {
                EXPECT_EQ(Cp932ToShownUtf8(ShownFolderText(engine + "\\")), Cp932ToShownUtf8(engine) + "/");
            }
        }
    }
}
