// Script files met by a running frame: a file removed while a frame stands
// in it stays readable by that frame; the folder search paths of the root
// tree and their separator (a trail byte 0x5C is none).
#include <gtest/gtest.h>

#include "ScenarioPlayerFixture.h"
#include "scenario/ScenarioText.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "platform/Files.h"
#include "storage/IGStreamMng.h"

using ScenarioFiles = ScenarioPlayerTest;

TEST_F(ScenarioFiles, FrameKeepsAFileRemovedUnderIt)
{
    ASSERT_EQ(Append("gone", Csv({"%line%,%seq%,%text%", "1,@g,", "2,,one", "3,,two"})), S_OK);
    ASSERT_EQ(player->Start("g"), S_OK);
    ASSERT_EQ(player->RemoveFile("gone"), S_OK);
    EXPECT_TRUE(player->GetLabelTable().empty());
    ASSERT_EQ(player->Run(director.Get()), S_OK);
    // The label row is no longer registered: reported and passed by; the
    // pages of the file still run.
    EXPECT_EQ(Events("page"), (std::vector<std::string>{"page\tg\t2\t0\t\t", "page\tg\t3\t0\t\t"}));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[gone(1):1] ラベルが登録されていません(g)"});
}

TEST(ScenarioSearchPaths, EndWithOneSeparator)
{
    const struct {
        std::string value;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"data", "data/"},
        {"data/", "data/"},
        {"data\\", "data\\"},
        // 表 is 95 5C: its trail byte is no separator.
        {"data/\x95\x5C", "data/\x95\x5C/"},
        {"\x95\x5C\\", "\x95\x5C\\"},
        // A lead byte at the very end stands alone.
        {"data\x95", "data\x95/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EnsureTrailingSlash(c.value), c.expected);
    }
}

TEST(ScenarioSearchPaths, ComeFromTheRootTreesFolderNode)
{
    const std::string folder = FileMakeTempFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(FileReplace((folder + "/a.csv").c_str(), "x", 1));
    ref_ptr<IGCDBNode> root = CreateCDBNode();
    root->GetOrCreateLong("global_savedata/init")->Set(1);
    root->GetOrCreateString("folder/plain")->Set(folder.c_str());
    root->GetOrCreateLong("folder/number")->Set(5);  // not a string: no path
    ref_ptr<VeskScenario> player(new VeskScenario());
    ASSERT_EQ(player->Init(root.Get(), false), S_OK);
    EXPECT_TRUE(OpenStreamByName("plain/a.csv").IsValid());
    EXPECT_FALSE(OpenStreamByName("number/a.csv").IsValid());
    player->Term();
    FileRemoveTree(folder.c_str());
}
