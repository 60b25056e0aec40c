// The one test of a save folder (the settings dialog, its folder browser
// and the start-up): every rule holds for the folder a text comes to once
// its "." and ".." steps are settled, so the root is refused however it is
// written, and a short name is no reason to refuse a real folder. The
// mounts are set so that every folder lies on a fixed disk.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/DriveType.h"
#include "platform/tests/TempFolder.h"
#include "screens/ConfigSaveFolder.h"

namespace {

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
