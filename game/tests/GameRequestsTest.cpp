// The game's request handlers over the real player (with test trees) and
// recording fakes of the popups and screens; save files in a temporary
// current folder (no application: the save folder is the current one).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "director/tests/FakeScPlayer.h"
#include "game/GameRequests.h"
#include "game/GameUiSeams.h"
#include "kernel/IGApp.h"
#include "kernel/VeskApp.h"
#include "platform/tests/FileSizeLimit.h"
#include "platform/tests/OtherAccount.h"
#include "platform/tests/TempFolder.h"
#include "scenario/SaveFileOpen.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskUserFolder.h"
#include "tests/support/SparseFile.h"

namespace {

class GameRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_temp.path());
        // A page has been shown: there is something to save.
        VeskScenarioTestAccess::Snapshot(*player).page = ref_ptr<IGCDBNode>(new VeskCDBNode());
        GameUiSeams& seams = GetGameUiSeams();
        seams = GameUiSeams{};
        seams.askYesNo = [this](const char* text, int32_t focus, int32_t priority) {
            log.push_back(std::string("ask:") + text + ":" + std::to_string(focus) + ":" + std::to_string(priority));
            return answer;
        };
        seams.postNotice = [this](const char* text, int32_t ms, int32_t priority) {
            log.push_back(std::string("notice:") + text + ":" + std::to_string(ms) + ":" + std::to_string(priority));
        };
        seams.runSaveLoadScreen = [this](int32_t mode) {
            log.push_back("screen:" + std::to_string(mode));
            return chosen;
        };
        seams.runConfigDialog = [this](const char* page) {
            log.push_back(std::string("config:") + (page != nullptr ? page : "(first)"));
        };
    }
    void TearDown() override
    {
        GetGameUiSeams() = GameUiSeams{};
        std::filesystem::current_path(m_oldFolder);
    }

    // A pending request, as one posted while a screen was open.
    void PostPending() { player->PostRequest("save", nullptr); }

    TempFolder m_temp;
    std::filesystem::path m_oldFolder;
    ref_ptr<FakeScPlayer> player{new FakeScPlayer};
    std::vector<std::string> log;
    bool answer = false;
    std::string chosen;
};

} // namespace

TEST_F(GameRequestsTest, QuickSaveWritesItsSlotAndAsksOnlyOverAUsedOne)
{
    struct Case {
        const char* param;
        const char* file;
        int32_t slot;
    };
    for (const Case& c : {Case{"0", "qsave01.sav", 1}, Case{"", "qsave01.sav", 1}, Case{"1", "qsave01.sav", 1},
                          Case{"10", "qsave10.sav", 10}}) {
        SCOPED_TRACE(c.param);
        std::filesystem::remove(c.file);
        log.clear();
        PostPending();
        EXPECT_EQ(SysCmdQuickSave("qsave", c.param, player.Get()), VESK_SC_SEQ_CONTINUE);
        EXPECT_TRUE(std::filesystem::exists(c.file));
        EXPECT_FALSE(player->HasPendingRequest());
        const std::string key = "savedata/quicksave/" + std::to_string(c.slot) + "/exist";
        ASSERT_NE(player->Root()->GetData(key.c_str()), nullptr);
        char notice[128];
        std::snprintf(notice, sizeof notice, "notice:クイックセーブデータ%2d番にセーブしました。:3000:300", c.slot);
        EXPECT_EQ(log, std::vector<std::string>{notice});
    }

    // Over a used slot it asks first; No keeps the pending request and
    // writes nothing.
    log.clear();
    const auto before = std::filesystem::last_write_time("qsave10.sav");
    std::filesystem::last_write_time("qsave10.sav", before - std::chrono::hours(1));
    PostPending();
    answer = false;
    EXPECT_EQ(SysCmdQuickSave("qsave", "10", player.Get()), VESK_SC_SEQ_CONTINUE);
    EXPECT_EQ(log, std::vector<std::string>{"ask:クイックセーブデータ10番に上書きセーブします。\nよろしいですか？:0:100000"});
    EXPECT_TRUE(player->HasPendingRequest());
    EXPECT_EQ(std::filesystem::last_write_time("qsave10.sav"), before - std::chrono::hours(1));
    answer = true;
    EXPECT_EQ(SysCmdQuickSave("qsave", "10", player.Get()), VESK_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player->HasPendingRequest());
    EXPECT_NE(std::filesystem::last_write_time("qsave10.sav"), before - std::chrono::hours(1));
}

// A read-only quick save (mode 400 or 444: the owner's write bit clear) is
// offered by the quick-save entries as any other: after the overwrite
// question the new save takes its place.
TEST_F(GameRequestsTest, AQuickSaveTakesThePlaceOfAReadOnlyOne)
{
    namespace fs = std::filesystem;
    const fs::perms r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const fs::perms mode : {fs::perms::owner_read, r}) {
        SCOPED_TRACE(mode == r ? "mode 444" : "mode 400");
        m_temp.Write("qsave03.sav", "old save");
        fs::permissions(m_temp.path() / "qsave03.sav", mode);
        log.clear();
        answer = true;
        PostPending();
        EXPECT_EQ(SysCmdQuickSave("qsave", "3", player.Get()), VESK_SC_SEQ_CONTINUE);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].rfind("ask:クイックセーブデータ 3番に上書きセーブします。", 0), 0u) << log[0];
        EXPECT_EQ(log[1].rfind("notice:クイックセーブデータ 3番にセーブしました。", 0), 0u) << log[1];
        EXPECT_NE(fs::file_size(m_temp.path() / "qsave03.sav"), std::string("old save").size());
        EXPECT_TRUE(OpenSaveFile("qsave03.sav").IsValid());
    }
}

// A quick save that cannot be written says so, as a failed save on the
// save screen does, and changes nothing else: the old file stays whole, the
// slot's flag stays as it was, and the pending request is dropped. The
// write fails here without special rights: a folder in the file's place,
// or a file-size limit standing in for a full disk.
TEST_F(GameRequestsTest, AFailedQuickSaveSaysSoAndChangesNothingElse)
{
    struct Case {
        const char* name;
        const char* param;
        const char* file;
        bool overwrite; // an old save in the slot: asked, answered yes
    };
    const Case cases[] = {
        {"a folder in the file's place", "1", "qsave01.sav", false},
        {"disk full while overwriting", "2", "qsave02.sav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = std::string("savedata/quicksave/") + c.param + "/exist";
        if (c.overwrite) {
            m_temp.Write(c.file, "old save");
            player->Root()->GetOrCreateLong(key.c_str())->Set(1);
        } else {
            std::filesystem::create_directory(c.file);
        }
        log.clear();
        answer = true;
        PostPending();
        {
            FileSizeLimit full(c.overwrite ? 16 : RLIM_INFINITY);
            ASSERT_TRUE(full.active());
            EXPECT_EQ(SysCmdQuickSave("qsave", c.param, player.Get()), VESK_SC_SEQ_CONTINUE);
        }
        std::vector<std::string> expected;
        if (c.overwrite)
            expected.push_back(std::string("ask:クイックセーブデータ 2番に上書きセーブします。\nよろしいですか？:0:100000"));
        expected.push_back("notice:セーブに失敗しました。:3000:300");
        EXPECT_EQ(log, expected);
        EXPECT_FALSE(player->HasPendingRequest());
        if (c.overwrite) {
            EXPECT_EQ(m_temp.Read(c.file), "old save");
            EXPECT_EQ(player->Root()->GetOrCreateLong(key.c_str())->Get(), 1);
        } else {
            EXPECT_TRUE(std::filesystem::is_directory(c.file));
            EXPECT_EQ(player->Root()->GetData(key.c_str()), nullptr);
        }
        // Nothing is left beside the slot's file.
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_temp.path()))
            files += entry.path().filename().string().rfind(c.file, 0) == 0 ? 1 : 0;
        EXPECT_EQ(files, 1u);
    }
}

TEST_F(GameRequestsTest, QuickLoadAsksForAnExistingSlotOnly)
{
    // Missing slot: nothing asked, request cleared, carry on.
    PostPending();
    EXPECT_EQ(SysCmdQuickLoad("qload", "3", player.Get()), VESK_SC_SEQ_CONTINUE);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(player->HasPendingRequest());
    EXPECT_FALSE(player->HasLoadRequest());

    m_temp.Write("qsave03.sav", "saved");
    answer = false;
    EXPECT_EQ(SysCmdQuickLoad("qload", "3", player.Get()), VESK_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player->HasLoadRequest());
    answer = true;
    PostPending();
    EXPECT_EQ(SysCmdQuickLoad("qload", "3", player.Get()), VESK_SC_SEQ_EXIT);
    EXPECT_TRUE(player->HasLoadRequest());
    EXPECT_FALSE(player->HasPendingRequest());
    EXPECT_EQ(log.back(), "ask:クイックセーブデータ 3番をロードします。\nよろしいですか？:0:100000");
}

TEST_F(GameRequestsTest, NamedQuickLoadOpensOnlyFilesOfTheSaveFolder)
{
    answer = true;
    m_temp.Write("qsave02.sav", "saved");
    const std::string outside = (m_temp.path().parent_path() / "elsewhere.sav").string();
    for (const std::string& refused : {std::string("../elsewhere.sav"), outside, std::string("/etc/hostname")}) {
        SCOPED_TRACE(refused);
        log.clear();
        EXPECT_EQ(SysCmdQuickLoadEx("qloadex", refused.c_str(), player.Get()), VESK_SC_SEQ_CONTINUE);
        EXPECT_TRUE(log.empty()); // nothing opened, nothing asked
        EXPECT_FALSE(player->HasLoadRequest());
    }
    EXPECT_EQ(SysCmdQuickLoadEx("qloadex", "qsave02.sav", player.Get()), VESK_SC_SEQ_EXIT);
    EXPECT_EQ(log, std::vector<std::string>{"ask:クイックロードします。よろしいですか？:0:100000"});
    EXPECT_TRUE(player->HasLoadRequest());
}

// A quick save its owner cannot read (mode 000 or 200) is there all the
// same: the quick loads tell it as a load that fails, ask nothing and keep
// the game running, instead of acting as if the slot were empty. Run as
// another account where the superuser runs the tests (whom permissions do
// not stop), in a child process.
TEST_F(GameRequestsTest, AQuickSaveThatCannotBeReadIsToldAsALoadThatFails)
{
    namespace fs = std::filesystem;
    answer = true;
    const struct {
        const char* name;
        const char* file;
        std::function<VESK_SC_SEQ_RESULT()> load;
    } loads[] = {
        {"the quick load", "qsave04.sav", [&] { return SysCmdQuickLoad("qload", "4", player.Get()); }},
        {"the named quick load", "save05.sav", [&] { return SysCmdQuickLoadEx("qloadex", "save05.sav", player.Get()); }},
    };
    const uid_t account = geteuid() == 0 ? kAccountA : geteuid();
    fs::permissions(m_temp.path(), fs::perms::all);
    for (const fs::perms mode : {fs::perms::none, fs::perms::owner_write}) {
        for (const auto& load : loads) {
            SCOPED_TRACE(std::string(load.name) + (mode == fs::perms::none ? ", mode 000" : ", mode 200"));
            m_temp.Write(load.file, "saved");
            fs::permissions(m_temp.path() / load.file, mode);
            log.clear();
            const int failed = InChildAs(account, [&] {
                if (std::ifstream(load.file).is_open())
                    return 64; // the account reads it after all
                int bits = 0;
                if (load.load() != VESK_SC_SEQ_CONTINUE || player->HasLoadRequest())
                    bits |= 1;
                if (log.size() != 1 || log[0].rfind("notice:ロードに失敗しました。\nファイルを読み込めません:", 0) != 0)
                    bits |= 2;
                return bits;
            });
            if (failed == kNoAccount)
                GTEST_SKIP() << "a quick save its owner cannot read: no other account can be had";
            EXPECT_EQ(failed, 0) << "1: loaded, or the game left; 2: not told as a load that fails, or asked; "
                                    "64: the account could read it";
            fs::remove(m_temp.path() / load.file);
        }
    }
}

TEST_F(GameRequestsTest, LoadScreenChoiceBecomesTheLoadRequest)
{
    // Left without a choice: carry on.
    PostPending();
    EXPECT_EQ(SysCmdLoad("load", "", player.Get()), VESK_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player->HasPendingRequest());
    // A chosen file that no longer opens keeps the game running.
    chosen = "save07.sav";
    EXPECT_EQ(SysCmdLoad("load", "", player.Get()), VESK_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player->HasLoadRequest());
    m_temp.Write("save07.sav", "saved");
    EXPECT_EQ(SysCmdLoad("load", "", player.Get()), VESK_SC_SEQ_EXIT);
    EXPECT_TRUE(player->HasLoadRequest());
    EXPECT_EQ(log, (std::vector<std::string>{"screen:1", "screen:1", "screen:1"}));
}

// Every load of the game's requests at a save grown with a hole to a
// size: up to the save's bound it is opened and becomes the load request
// (after the question, where one is asked); beyond it (the bound and a
// byte, 4 GiB less a byte) it is refused by its size as it opens, nothing
// is asked and the game runs on. Expected sizes: the planted files'.
TEST_F(GameRequestsTest, ASaveLargerThanTheBoundIsNotOpenedByAnyLoad)
{
    answer = true;
    const struct {
        const char* name;
        uint64_t size;
        bool opened;
    } sizes[] = {
        {"the bound", kSaveFileSizeLimit, true},
        {"the bound and a byte", kSaveFileSizeLimit + 1, false},
        {"4 GiB less a byte", 0xFFFFFFFFull, false},
    };
    const struct {
        const char* name;
        const char* file;
        std::function<VESK_SC_SEQ_RESULT()> load;
    } loads[] = {
        {"the quick load", "qsave04.sav", [&] { return SysCmdQuickLoad("qload", "4", player.Get()); }},
        {"the named quick load", "save05.sav", [&] { return SysCmdQuickLoadEx("qloadex", "save05.sav", player.Get()); }},
        {"the load screen's choice", "save06.sav", [&] { return SysCmdLoad("load", "", player.Get()); }},
    };
    chosen = "save06.sav";
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.name);
        for (const auto& load : loads) {
            SCOPED_TRACE(load.name);
            ASSERT_TRUE(MakeSparseFile(m_temp.path() / load.file, size.size));
            player->ClearLoadRequest();
            log.clear();
            EXPECT_EQ(OpenSaveFile(load.file).IsValid(), size.opened);
            EXPECT_EQ(load.load(), size.opened ? VESK_SC_SEQ_EXIT : VESK_SC_SEQ_CONTINUE);
            EXPECT_EQ(player->HasLoadRequest(), size.opened);
            if (!size.opened) {
                for (const std::string& line : log)
                    EXPECT_NE(line.rfind("ask:", 0), 0u) << "asked: " << line;
                // The quick loads tell it as a load of a damaged file
                // fails; the load screen refused it before the choice.
                if (load.file != chosen) {
                    ASSERT_EQ(log.size(), 1u);
                    EXPECT_EQ(log[0].rfind("notice:ロードに失敗しました。\nファイルが壊れている可能性があります:", 0), 0u)
                        << log[0];
                }
            }
        }
    }
}

TEST_F(GameRequestsTest, SaveSettingsAndVolumeOpenTheirScreensAndClearTheRequest)
{
    PostPending();
    EXPECT_EQ(SysCmdSave("save", "", player.Get()), VESK_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player->HasPendingRequest());
    PostPending();
    EXPECT_EQ(SysCmdConfig("config", "", player.Get()), VESK_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player->HasPendingRequest());
    PostPending();
    EXPECT_EQ(SysCmdVolume("volume", "", player.Get()), VESK_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player->HasPendingRequest());
    EXPECT_EQ(log, (std::vector<std::string>{"screen:0", "config:(first)", "config:sound"}));
}

TEST_F(GameRequestsTest, ReturnLeavesAtOnceWithAParameterAndAsksWithout)
{
    PostPending();
    EXPECT_EQ(SysCmdReturn("return", "", player.Get()), VESK_SC_SEQ_EXIT);
    EXPECT_EQ(SysCmdReturn("return", "abort", player.Get()), VESK_SC_SEQ_EXIT);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(player->HasPendingRequest()); // not cleared by this handler

    answer = false;
    EXPECT_EQ(SysCmdReturn("return", nullptr, player.Get()), VESK_SC_SEQ_CONTINUE);
    player->SetFlag("%memory%", 1);
    answer = true;
    EXPECT_EQ(SysCmdReturn("return", nullptr, player.Get()), VESK_SC_SEQ_EXIT);
    EXPECT_EQ(log, (std::vector<std::string>{"ask:タイトルに戻ります。よろしいですか？:0:100000",
                                             "ask:回想をを終了します。よろしいですか？:0:100000"}));
}

TEST_F(GameRequestsTest, WithoutPopupsQuestionsAnswerNo)
{
    GetGameUiSeams() = GameUiSeams{};
    m_temp.Write("qsave01.sav", "saved");
    EXPECT_EQ(SysCmdQuickLoad("qload", "1", player.Get()), VESK_SC_SEQ_CONTINUE);
    EXPECT_EQ(SysCmdReturn("return", nullptr, player.Get()), VESK_SC_SEQ_CONTINUE);
    EXPECT_EQ(SysCmdLoad("load", "", player.Get()), VESK_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player->HasLoadRequest());
}

// With no save folder (the running application names none: no home is
// known) a request opens nothing, least of all a file of the working
// folder under the name asked for.
TEST_F(GameRequestsTest, WithoutASaveFolderNothingIsOpenedFromTheWorkingFolder)
{
    SetSpecialFolderMaker([](const char* manufacturer, const char* product) -> VeskObject* {
        auto* made = new VeskSpecialFolder;
        made->SetIdentity(manufacturer, product);
        return made;
    });
    ref_ptr<VeskApp> app(new VeskApp);
    AppIdentity identity;
    identity.manufacturer = "Ondrel Soft";
    identity.product = "Zelvaran";
    app->SetAppIdentity(&identity, nullptr);
    m_temp.Write("qsave01.sav", "saved");
    m_temp.Write("save07.sav", "saved");
    SetCurrentApp(app.Get());
    answer = true;
    const bool opened = OpenSaveFile("qsave01.sav").IsValid();
    const VESK_SC_SEQ_RESULT quick = SysCmdQuickLoad("qload", "1", player.Get());
    const VESK_SC_SEQ_RESULT named = SysCmdQuickLoadEx("qloadex", "save07.sav", player.Get());
    SetCurrentApp(nullptr);
    SetSpecialFolderMaker(nullptr);
    EXPECT_FALSE(opened);
    EXPECT_EQ(quick, VESK_SC_SEQ_CONTINUE);
    EXPECT_EQ(named, VESK_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player->HasLoadRequest());
    EXPECT_TRUE(log.empty());
}
