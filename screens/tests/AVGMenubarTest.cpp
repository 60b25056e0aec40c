// The game's menu bar over the real player (test trees, saves in a temporary
// save folder), a real main window on the headless stage, and recording
// fakes for the popups, message boxes and the shell. The expected enable
// sets are the rule table's state columns; captions are the quick-slot
// formats filled in by hand.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "director/harness/DirectorHarness.h"
#include "director/tests/FakeScPlayer.h"
#include "game/AvgDirector.h"
#include "game/GameRules.h"
#include "game/GameScenarioPlayer.h"
#include "game/GameUiSeams.h"
#include "kernel/VeskCallback.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskWindow.h"
#include "kernel/IGApp.h"
#include "kernel/VeskApp.h"
#include "storage/VeskUserFolder.h"
#include "platform/FindFiles.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/Window.h"
#include "platform/tests/OtherAccount.h"
#include "platform/tests/PermissionsHold.h"
#include "platform/tests/TempFolder.h"
#include "screens/AVGMenubar.h"
#include "screens/AVGMenubarMng.h"
#include "screens/MenubarSaveFiles.h"
#include "storage/IGCDBNode.h"

namespace {

const char kQuickSave[] = "ファイル(&F)\\クイックセーブ(&Q)";
const char kQuickLoad[] = "ファイル(&F)\\クイックロード(&O)";

struct CloseSpy {
    int closes = 0;
    LRESULT On(HWND, UINT message, WPARAM, LPARAM, VeskWindowCallbackInfo& info)
    {
        if (message == WM_CLOSE) {
            ++closes;
            info.handled = true;
        }
        return 0;
    }
};

class MenubarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = temp.path().string() + "/";
        VeskScenarioTestAccess::SaveFolder(*player) = folder;
        // A page has been shown: there is something to save.
        VeskScenarioTestAccess::Snapshot(*player).page = ref_ptr<IGCDBNode>(new VeskCDBNode());
        player->Root()->GetOrCreateLong("savedata/history/autosave")->Set(10);
        player->Root()->GetOrCreateLong("savedata/history/abort")->Set(1);
        player->GetGameNode()->GetOrCreateString("game/uid")->Set("game-a");
        player->EnableRequests(true);
        posted = RecordRequests(player.Get(), {"return", "save", "load", "config", "volume", "autoplay",
                                               "skip_to_menu", "qloadex", "history", "win_hide", "qsave", "qload"});
        SetScenarioPlayer(player.Get());
        SetMenubarSaveFolderForTesting(folder);

        GameUiSeams& seams = GetGameUiSeams();
        seams = GameUiSeams{};
        seams.askYesNo = [this](const char* text, int32_t focus, int32_t priority) {
            log.push_back(std::string("ask:") + text + ":" + std::to_string(focus) + ":" + std::to_string(priority));
            return answer;
        };
        seams.runConfigDialog = [this](const char* page) {
            log.push_back(std::string("dialog:") + (page != nullptr ? page : "(first)"));
        };

        window = ref_ptr<IGWindow>(new VeskWindow);
        window->CreateBasic("menu", 0, 100, 100, 800, 600, nullptr, nullptr, nullptr, nullptr);
        VeskIfSingleton<IGWindow>::Set(INSTID_MainWindow, window.Get());
        closeCallback = MakeMemberCallback(&CloseSpy::On, &closeSpy);
        window->AddMessageCallback(closeCallback.Get());
        bar = new AVGMenubar;
        bar->Attach(window.Get());
        window->SetMenubar(bar, nullptr);
    }
    void TearDown() override
    {
        window->RemoveMessageCallback(closeCallback.Get());
        window->SetMenubar(nullptr, nullptr);
        VeskIfSingleton<IGWindow>::Set(INSTID_MainWindow, nullptr);
        window->Destroy();
        SetScenarioPlayer(nullptr);
        SetMenubarSaveFolderForTesting("");
        GetGameUiSeams() = GameUiSeams{};
        SetMessageBoxHookForTesting(nullptr);
        SetShellOpenHookForTesting(nullptr);
    }

    // The requests posted so far (each run as the next frame would), then
    // forgotten.
    std::vector<std::string> TakePosted()
    {
        player->CallRequest();
        std::vector<std::string> out = *posted;
        posted->clear();
        return out;
    }

    int32_t Status(const std::string& path) { return bar->GetItemStatus(bar->FindItem(nullptr, path)); }
    bool Enabled(const std::string& path) { return (Status(path) & MenuItemEnabled) != 0; }
    bool Checked(const std::string& path) { return (Status(path) & MenuItemChecked) != 0; }

    // The items of a sub-menu in order: (caption, status, command id).
    struct Entry {
        std::string caption;
        int32_t status;
        int32_t id;
    };
    std::vector<Entry> Items(const char* menu)
    {
        std::vector<Entry> out;
        IGCDBNode* level = bar->FindSubmenu(nullptr, menu);
        for (int i = 0; level != nullptr && i < 200; ++i) {
            IGCDBNode* item = level->GetNode(std::to_string(i).c_str());
            if (item == nullptr)
                continue;
            out.push_back({item->GetOrCreateString("string")->Get(), item->GetOrCreateLong("status")->Get(),
                           item->GetOrCreateLong("callback_handle")->Get()});
        }
        return out;
    }
    std::vector<std::string> Captions(const char* menu)
    {
        std::vector<std::string> out;
        for (const Entry& e : Items(menu))
            out.push_back(e.caption);
        return out;
    }
    // The quick sub-menus made anew from the files as they are now.
    void Rebuild()
    {
        bar->SetState(4);
        bar->BuildQuickSlotMenus();
    }
    std::string Path(const std::string& name) { return folder + name; }
    // A command handler called as the menu calls it (no item node).
    void Call(void (AVGMenubar::*handler)(uint32_t, IGCDBNode*), uint32_t parameter)
    {
        AVGMenubar* target = bar;
        (target->*handler)(parameter, nullptr);
    }

    DirectorHarness harness{25};
    TempFolder temp;
    std::string folder;
    ref_ptr<FakeScPlayer> player{new FakeScPlayer};
    std::shared_ptr<std::vector<std::string>> posted;
    std::vector<std::string> log;
    bool answer = false;
    ref_ptr<IGWindow> window;
    CloseSpy closeSpy;
    ref_ptr<WindowMessageCallback> closeCallback;
    AVGMenubar* bar = nullptr;
};

// The rule table of the menu bar: each item with the states it is enabled
// in (0 is the state after construction).
TEST_F(MenubarTest, ItemsAreEnabledByTheState)
{
    struct Rule {
        const char* path;
        std::vector<int32_t> states;
    };
    const std::vector<int32_t> all = {1, 2, 3, 4, 5, 6};
    const Rule rules[] = {
        {"ファイル(&F)\\新規ゲーム(&N)", {4}},
        {"ファイル(&F)\\ゲーム中断(&B)", {4, 6}},
        {"ファイル(&F)\\セーブ(&S)...", {4}},
        {"ファイル(&F)\\ロード(&L)...", {4}},
        {kQuickSave, {4}},
        {kQuickLoad, {4}},
        {"ファイル(&F)\\設定(&C)...", {2, 4, 6}},
        {"ファイル(&F)\\スクリーンキャプチャ(&P)\tPrintScreen", all},
        {"ファイル(&F)\\終了(&X)", all},
        {"ゲーム(&G)", {4, 6}},
        {"表示(&V)\\画面モード(&M)", all},
        {"表示(&V)\\テキストウィンドウ消去(&H)\tSPACE", {4, 6}},
        {"サウンド(&S)\\消音(&M)", all},
        {"サウンド(&S)\\音量調節(&C)...", {2, 4, 6}},
        {"ヘルプ(&H)\\バージョン情報(&A)...", all},
        {"ヘルプ(&H)\\製品サイトへ(&S)", all},
    };
    // Before any state is set, as after construction.
    bar->UpdateMenuState();
    for (int32_t state : {0, 1, 2, 3, 4, 5, 6}) {
        if (state != 0)
            bar->SetState(state);
        EXPECT_EQ(bar->GetMode(), state);
        for (const Rule& rule : rules) {
            SCOPED_TRACE(std::string(rule.path) + " in state " + std::to_string(state));
            ASSERT_NE(bar->FindItem(nullptr, rule.path), nullptr);
            const bool wanted = std::find(rule.states.begin(), rule.states.end(), state) != rule.states.end();
            EXPECT_EQ(Enabled(rule.path), wanted);
            // Exactly one of the two bits.
            EXPECT_EQ((Status(rule.path) & MenuItemDisabled) != 0, !wanted);
        }
    }
}

TEST_F(MenubarTest, ChecksFollowTheTreesAndTheDisplay)
{
    struct Flag {
        const char* path;
        IGCDBNode* tree;
        const char* key;
    };
    const Flag flags[] = {
        {"ゲーム(&G)\\オートプレイ(&A)\tP", player->Root(), "avg/auto_play/state"},
        {"ゲーム(&G)\\スキップ開始(&S)\tTab", player->Root(), "avg/skip_to_menu/state"},
        {"ゲーム(&G)\\テキストログ表示(&L)", player->GetGameNode(), "system/history/active"},
        {"表示(&V)\\テキストウィンドウ消去(&H)\tSPACE", player->Root(), "avg/window_hide/state"},
        {"サウンド(&S)\\消音(&M)", player->GetConfigNode(), "sound/mute"},
    };
    bar->SetState(4);
    for (const Flag& flag : flags) {
        SCOPED_TRACE(flag.path);
        EXPECT_FALSE(Checked(flag.path));
        for (int32_t value : {1, 2, 0}) {
            flag.tree->GetOrCreateLong(flag.key)->Set(value);
            bar->UpdateMenuState();
            EXPECT_EQ(Checked(flag.path), value == 1);
        }
    }

    const char windowed[] = "表示(&V)\\画面モード(&M)\\ウィンドウ(&W)";
    const char full[] = "表示(&V)\\画面モード(&M)\\フルクスリーン(&F)";
    const char fit[] = "表示(&V)\\画面モード(&M)\\画面等倍";
    // The window's client area is as wide as the 800 x 600 display.
    EXPECT_TRUE(Checked(windowed));
    EXPECT_FALSE(Checked(full));
    EXPECT_FALSE(Enabled(fit));
    window->SetClientSize(640, 480);
    bar->UpdateMenuState();
    EXPECT_TRUE(Enabled(fit));
    harness.Display().fullScreen = true;
    bar->UpdateMenuState();
    EXPECT_FALSE(Checked(windowed));
    EXPECT_TRUE(Checked(full));
    EXPECT_FALSE(Enabled(fit));
}

TEST_F(MenubarTest, ManagerMarksRunningRequestsInTheState)
{
    struct Case {
        int32_t state;
        bool running;
        int32_t after;
    };
    const Case cases[] = {
        {0, true, 0}, {0, false, 0}, {1, true, 1}, {1, false, 2}, {2, true, 1}, {2, false, 2},
        {3, true, 3}, {3, false, 4}, {4, true, 3}, {4, false, 4}, {5, true, 5}, {5, false, 6},
        {6, true, 5}, {6, false, 6},
    };
    ref_ptr<AVGMenubarMng> manager(new AVGMenubarMng);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + (c.running ? " running" : " idle"));
        bar->SetMode(c.state);
        player->requestRunning = c.running;
        manager->Run();
        EXPECT_EQ(bar->GetMode(), c.after);
        // The rules follow at once.
        EXPECT_EQ(Enabled("ファイル(&F)\\設定(&C)..."), c.after == 2 || c.after == 4 || c.after == 6);
    }
    player->requestRunning = false;
    // Without a player the state stays.
    SetScenarioPlayer(nullptr);
    bar->SetMode(1);
    manager->Run();
    EXPECT_EQ(bar->GetMode(), 1);
}

TEST_F(MenubarTest, QuickSlotCaptionsShowEachFileAsItIs)
{
    // Slot 1 missing, slot 2 a folder, slot 3 an ordinary save.
    std::filesystem::create_directory(Path("qsave02.sav"));
    temp.Write("qsave03.sav", "any bytes");
    Rebuild();
    const std::vector<Entry> saves = Items(kQuickSave);
    const std::vector<Entry> loads = Items(kQuickLoad);
    ASSERT_EQ(saves.size(), 10u);
    ASSERT_EQ(loads.size(), 12u);
    EXPECT_EQ(saves[0].caption, "no. 1    [データなし]\tF1");
    EXPECT_EQ(saves[0].status, 0x0A);
    EXPECT_EQ(loads[0].caption, "no. 1    [データなし]");
    EXPECT_EQ(loads[0].status & MenuItemDisabled, MenuItemDisabled);
    EXPECT_EQ(saves[9].caption, "no.10    [データなし]");
    for (const std::vector<Entry>* menu : {&saves, &loads}) {
        EXPECT_EQ((*menu)[1].caption, "no. 2    [使用不可]");
        EXPECT_EQ((*menu)[1].status & MenuItemDisabled, MenuItemDisabled);
        EXPECT_EQ((*menu)[1].id, 0);
    }
    EXPECT_EQ(loads[10].caption, "<中断したゲーム(&A)>    [データなし]");
    EXPECT_EQ(loads[11].caption, "<最新のオートセーブ(&B)>    [データなし]");
    EXPECT_EQ(loads[10].status & MenuItemDisabled, MenuItemDisabled);
    IGCDBNode* quick = player->Root()->GetNode("savedata/quicksave");
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->GetOrCreateLong("2/exist")->Get(), 0);
    EXPECT_EQ(quick->GetOrCreateLong("3/exist")->Get(), 1);

    // A file last written at noon local time reads 12:00:00 in both menus,
    // in winter and in summer, whatever the zone.
    const char* oldZone = std::getenv("TZ");
    const std::string keptZone = oldZone != nullptr ? oldZone : "";
    for (const char* zone : {"UTC0", "JST-9", "EST5EDT,M3.2.0,M11.1.0"}) {
        setenv("TZ", zone, 1);
        tzset();
        for (int month : {1, 7}) {
            SCOPED_TRACE(std::string(zone) + " month " + std::to_string(month));
            std::tm noon{};
            noon.tm_year = 2024 - 1900;
            noon.tm_mon = month - 1;
            noon.tm_mday = 15;
            noon.tm_hour = 12;
            noon.tm_isdst = -1;
            const auto written = std::chrono::system_clock::from_time_t(std::mktime(&noon));
            std::filesystem::last_write_time(Path("qsave03.sav"), std::chrono::file_clock::from_sys(written));
            Rebuild();
            const std::string stamp = month == 1 ? "[2024/01/15 12:00:00]" : "[2024/07/15 12:00:00]";
            EXPECT_EQ(Items(kQuickSave)[2].caption, "no. 3    " + stamp);
            EXPECT_EQ(Items(kQuickLoad)[2].caption, "no. 3    " + stamp);
            EXPECT_EQ(Items(kQuickLoad)[2].status, 0x0A);
        }
    }
    if (oldZone != nullptr)
        setenv("TZ", keptZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    // Slot 1 usable: its shortcut texts.
    temp.Write("qsave01.sav", "x");
    Rebuild();
    EXPECT_EQ(Items(kQuickSave)[0].caption.substr(0, 10), "no. 1    [");
    EXPECT_EQ(Items(kQuickSave)[0].caption.substr(Items(kQuickSave)[0].caption.size() - 3), "\tF1");
    EXPECT_EQ(Items(kQuickLoad)[0].caption.substr(Items(kQuickLoad)[0].caption.size() - 3), "\tF5");
}

// Files this user may read but not write, or not read at all. A read-only
// one is a quick save as any other: listed with its time, loaded, saved
// over. One that cannot be read has no time to show and is unusable in both
// lists, yet it is there: the quick-load button's flag says so, and its load
// tells why it fails. (The superuser has the permissions hold for it while
// a case runs.)
TEST_F(MenubarTest, ReadOnlyQuickSavesAreUsableAndUnreadableOnesUnusable)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        fs::perms perms;
        bool usable;
    };
    const Case cases[] = {
        {"read-only, mode 400", fs::perms::owner_read, true},
        {"read-only, mode 444", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, true},
        {"unreadable, mode 000", fs::perms::none, false},
    };
    std::string skipped; // a row this account cannot set up
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PermissionsHold hold;
        temp.Write("qsave04.sav", "x");
        std::filesystem::permissions(Path("qsave04.sav"), c.perms);
        const std::string path = Path("qsave04.sav");
        const bool seen = c.usable ? (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0
                                   : !std::ifstream(path).is_open();
        if (seen) {
            Rebuild();
            const Entry save = Items(kQuickSave)[3];
            const Entry load = Items(kQuickLoad)[3];
            if (c.usable) {
                EXPECT_EQ(save.caption.rfind("no. 4    [20", 0), 0u) << save.caption;
                EXPECT_EQ(load.caption, save.caption);
                EXPECT_EQ(save.status, 0x0A);
                EXPECT_EQ(load.status, 0x0A);
                EXPECT_NE(load.id, 0);
            } else {
                EXPECT_EQ(save.caption, "no. 4    [使用不可]");
                EXPECT_EQ(load.caption, "no. 4    [使用不可]");
                EXPECT_EQ(load.status & MenuItemDisabled, MenuItemDisabled);
            }
            EXPECT_EQ(player->Root()->GetOrCreateLong("savedata/quicksave/4/exist")->Get(), 1);
        } else {
            skipped = c.name;
        }
        std::filesystem::permissions(Path("qsave04.sav"), std::filesystem::perms::owner_all);
        std::filesystem::remove(Path("qsave04.sav"));
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the row \"" << skipped << "\" needs an account the permissions hold for";
}

TEST_F(MenubarTest, SuspendedGameAndLastAutoSaveOfThisGame)
{
    // The game's director puts the game's id into the saves' information.
    ref_ptr<AvgDirector> director(new AvgDirector(0));
    director->Attach(player.Get());
    VeskScenarioTestAccess::Director(*player) = ref_ptr<IGScDirector>(director.Get());
    ASSERT_EQ(player->SaveAbortData(), S_OK);
    ASSERT_EQ(player->AutoSave("autosave"), S_OK);
    VeskScenarioTestAccess::Director(*player).Release();
    director->Detach();
    posted = RecordRequests(player.Get(), {"qloadex"});
    FILETIME time{};
    const std::string suspend = SuspendSaveFileName(&time);
    ASSERT_FALSE(suspend.empty());
    EXPECT_EQ(suspend.rfind(folder + "abort", 0), 0u);
    EXPECT_NE(time.dwLowDateTime | time.dwHighDateTime, 0u);
    const std::string last = LastAutoSaveFileName(nullptr);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.rfind(folder + "auto", 0), 0u);

    Rebuild();
    std::vector<Entry> loads = Items(kQuickLoad);
    ASSERT_EQ(loads.size(), 12u);
    EXPECT_EQ(loads[10].caption.rfind("<中断したゲーム(&A)>    [20", 0), 0u);
    EXPECT_EQ(loads[10].status, 0x0A);
    EXPECT_EQ(loads[11].caption.rfind("<最新のオートセーブ(&B)>    [20", 0), 0u);
    EXPECT_TRUE(Enabled("ゲーム(&G)\\最後のオートセーブまで戻る(&B)"));
    bar->OnMenuCommand(loads[10].id);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{"qloadex:" + suspend});
    bar->OnMenuCommand(loads[11].id);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{"qloadex:" + last});
    bar->OnLoadLastAutoSave(0, nullptr);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{"qloadex:" + last});

    // Another game's automatic save does not count; nothing is posted.
    player->GetGameNode()->GetOrCreateString("game/uid")->Set("game-b");
    EXPECT_EQ(LastAutoSaveFileName(nullptr), "");
    bar->UpdateMenuState();
    EXPECT_FALSE(Enabled("ゲーム(&G)\\最後のオートセーブまで戻る(&B)"));
    bar->OnLoadLastAutoSave(0, nullptr);
    bar->OnQuickLoadSpecial(AVGMenubar::kLastAutoSaveKey, nullptr);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{});

    // Saves that vanish are noticed without a state change: the cache
    // still holds their times.
    std::filesystem::remove(suspend);
    std::filesystem::remove(last);
    bar->BuildQuickSlotMenus();
    loads = Items(kQuickLoad);
    EXPECT_EQ(loads[10].caption, "<中断したゲーム(&A)>    [データなし]");
    EXPECT_EQ(loads[10].status & MenuItemDisabled, MenuItemDisabled);
    bar->OnQuickLoadSpecial(AVGMenubar::kSuspendKey, nullptr);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{});
}

TEST_F(MenubarTest, TheSuspendedGameIsTheNewestOfTwoLeftByAnInterruptedSuspend)
{
    // A program ended between writing its new suspend save and deleting the
    // old one leaves both. The names record when each was written; the
    // file times here say the opposite (copied or touched files).
    ASSERT_EQ(player->AutoSave("abort"), S_OK);
    const std::string written = SuspendSaveFileName(nullptr);
    ASSERT_FALSE(written.empty());
    const std::string older = Path("abort202001010000000.sav");
    const std::string newer = Path("abort202101010000000.sav");
    std::filesystem::copy_file(written, older);
    std::filesystem::rename(written, newer);
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(newer, now - std::chrono::hours(48));
    std::filesystem::last_write_time(older, now - std::chrono::hours(24));

    EXPECT_EQ(SuspendSaveFileName(nullptr), newer);
    Rebuild();
    const std::vector<Entry> loads = Items(kQuickLoad);
    ASSERT_EQ(loads.size(), 12u);
    EXPECT_EQ(loads[10].status, 0x0A);
    bar->OnMenuCommand(loads[10].id);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{"qloadex:" + newer});
}

// A suspended game its owner cannot read (mode 000 or 200) is told in the
// quick-load list as a quick slot that cannot be used is, not taken for
// none; once its mode is mended (which changes no time) the list offers it
// again. Run as another account where the superuser runs the tests (whom
// permissions do not stop), in a child process that owns the save.
TEST_F(MenubarTest, ASuspendedGameThatCannotBeReadIsToldAsUnusable)
{
    namespace fs = std::filesystem;
    const uid_t account = geteuid() == 0 ? kAccountA : geteuid();
    fs::permissions(temp.path(), fs::perms::all);
    for (const fs::perms mode : {fs::perms::none, fs::perms::owner_write}) {
        SCOPED_TRACE(mode == fs::perms::none ? "mode 000" : "mode 200");
        const int failed = InChildAs(account, [&] {
            if (player->AutoSave("abort") != S_OK)
                return 32;
            const std::string suspend = SuspendSaveFileName(nullptr);
            Rebuild();
            fs::permissions(suspend, mode);
            if (std::ifstream(suspend).is_open())
                return 64; // the account reads it after all
            int bits = 0;
            bar->BuildQuickSlotMenus();
            std::vector<Entry> loads = Items(kQuickLoad);
            if (loads.size() != 12u || loads[10].caption != "<中断したゲーム(&A)>    [使用不可]" ||
                (loads[10].status & MenuItemDisabled) == 0)
                bits |= 1;
            fs::permissions(suspend, fs::perms::owner_read | fs::perms::owner_write);
            bar->BuildQuickSlotMenus();
            loads = Items(kQuickLoad);
            if (loads.size() != 12u || loads[10].caption.rfind("<中断したゲーム(&A)>    [20", 0) != 0 ||
                loads[10].status != 0x0A)
                bits |= 2;
            fs::remove(suspend);
            return bits;
        });
        if (failed == kNoAccount)
            GTEST_SKIP() << "a suspended game its owner cannot read: no other account can be had";
        EXPECT_EQ(failed, 0) << "1: not told as unusable; 2: not offered once mended; 32: no suspend save "
                                "written; 64: the account could read it";
    }
}

// A suspend save the player cannot read does not stop the next suspend,
// and the list offers the suspended game that reads and tells of the one
// that cannot beside it, without the access key that stays the game's.
// Run as another account where the superuser runs the tests.
TEST_F(MenubarTest, ASuspendSaveThatCannotBeReadIsToldBesideTheSuspendedGame)
{
    namespace fs = std::filesystem;
    const uid_t account = geteuid() == 0 ? kAccountA : geteuid();
    fs::permissions(temp.path(), fs::perms::all);
    const int failed = InChildAs(account, [&] {
        if (player->AutoSave("abort") != S_OK)
            return 32;
        const std::string unreadable = SuspendSaveFileName(nullptr);
        fs::permissions(unreadable, fs::perms::none);
        if (std::ifstream(unreadable).is_open())
            return 64; // the account reads it after all
        int bits = 0;
        // The session's suspend, beside it.
        if (player->AutoSave("abort") != S_OK || !fs::exists(unreadable))
            bits |= 1;
        const std::string suspend = SuspendSaveFileName(nullptr);
        Rebuild();
        const std::vector<Entry> loads = Items(kQuickLoad);
        if (loads.size() != 13u || loads[10].caption.rfind("<中断したゲーム(&A)>    [20", 0) != 0 ||
            loads[10].status != 0x0A || loads[11].caption != "<中断したゲーム>    [使用不可]" ||
            (loads[11].status & MenuItemDisabled) == 0 ||
            loads[12].caption.rfind("<最新のオートセーブ(&B)>", 0) != 0)
            bits |= 2;
        if (loads.size() == 13u) {
            bar->OnMenuCommand(loads[10].id);
            if (TakePosted() != std::vector<std::string>{"qloadex:" + suspend})
                bits |= 4;
        }
        fs::permissions(unreadable, fs::perms::owner_read | fs::perms::owner_write);
        for (const std::string& path : {unreadable, suspend})
            fs::remove(path);
        return bits;
    });
    if (failed == kNoAccount)
        GTEST_SKIP() << "a suspend save its owner cannot read: no other account can be had";
    EXPECT_EQ(failed, 0) << "1: no suspend written beside it, or it went; 2: the list is not the suspended game "
                            "and the one told beside it; 4: the suspended game chosen loads another; 32: no "
                            "suspend save written; 64: the account could read it";
}

// Another account's empty private file under a suspend save's name in a
// shared sticky folder, stamped a minute before now: the list offers the
// player's own suspended game and tells of nothing that cannot be read.
TEST_F(MenubarTest, AnotherAccountsFileIsNotTheSuspendedGame)
{
    namespace fs = std::filesystem;
    if (geteuid() != 0)
        GTEST_SKIP() << "another account's file needs the superuser";
    TempFolderForAccounts shared;
    fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
    const std::string there = shared.path().string() + "/";
    VeskScenarioTestAccess::SaveFolder(*player) = there;
    SetMenubarSaveFolderForTesting(there);
    const std::time_t minuteAgo = std::time(nullptr) - 60;
    std::tm local{};
    localtime_r(&minuteAgo, &local);
    char name[64];
    std::strftime(name, sizeof name, "abort%Y%m%d%H%M%S0.sav", &local);
    const std::string planted = there + name;
    const int made = InChildAs(kAccountB, [&] {
        std::ofstream(planted) << "";
        fs::permissions(planted, fs::perms::owner_read | fs::perms::owner_write);
        return fs::exists(planted) ? 0 : 1;
    });
    if (made == kNoAccount)
        GTEST_SKIP() << "another account's file: no other account can be had";
    ASSERT_EQ(made, 0);
    const int failed = InChildAs(kAccountA, [&] {
        int bits = 0;
        const std::string mine = there + "abort200001010000000.sav";
        if (player->WriteSaveFile(mine.c_str(), "abort") != S_OK)
            return 32;
        Rebuild();
        const std::vector<Entry> loads = Items(kQuickLoad);
        if (loads.size() != 12u || loads[10].caption.rfind("<中断したゲーム(&A)>    [20", 0) != 0 ||
            loads[10].status != 0x0A)
            bits |= 1;
        if (!loads.empty()) {
            bar->OnMenuCommand(loads[10].id);
            if (TakePosted() != std::vector<std::string>{"qloadex:" + mine})
                bits |= 2;
        }
        // The session's suspend replaces the player's own.
        if (player->AutoSave("abort") != S_OK || fs::exists(mine))
            bits |= 4;
        return bits;
    });
    SetMenubarSaveFolderForTesting(folder);
    VeskScenarioTestAccess::SaveFolder(*player) = folder;
    EXPECT_EQ(failed, 0) << "1: the player's own is not offered; 2: choosing it loads another; 4: the session's "
                            "suspend was not written over the player's own; 32: the player's could not be written";
    struct stat st {};
    ASSERT_EQ(stat(planted.c_str(), &st), 0) << "the other account's file went";
    EXPECT_EQ(st.st_uid, kAccountB);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(MenubarTest, HandlersPostTheirRequests)
{
    struct Case {
        const char* name;
        int32_t state;
        void (AVGMenubar::*handler)(uint32_t, IGCDBNode*);
        uint32_t parameter;
        std::vector<std::string> posted;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"save", 4, &AVGMenubar::OnSave, 0, {"save:"}, {}},
        {"load", 4, &AVGMenubar::OnLoad, 0, {"load:"}, {}},
        {"config in a game", 4, &AVGMenubar::OnConfig, 0, {"config:"}, {}},
        {"config in a replay", 6, &AVGMenubar::OnConfig, 0, {"config:"}, {}},
        {"config at the title", 2, &AVGMenubar::OnConfig, 0, {}, {"dialog:(first)"}},
        {"volume in a game", 4, &AVGMenubar::OnVolume, 0, {"volume:"}, {}},
        {"volume at the title", 2, &AVGMenubar::OnVolume, 0, {}, {"dialog:sound"}},
        {"auto play", 4, &AVGMenubar::OnAutoPlay, 0, {"autoplay:"}, {}},
        {"skip", 4, &AVGMenubar::OnSkip, 0, {"skip_to_menu:start"}, {}},
        {"hide window", 4, &AVGMenubar::OnHideWindow, 0, {"win_hide:"}, {}},
        {"text log", 4, &AVGMenubar::OnTextLog, 0, {"history:"}, {}},
        {"quick save 3", 4, &AVGMenubar::OnQuickSave, 3, {"qsave:3"}, {}},
        {"quick load 10", 4, &AVGMenubar::OnQuickLoad, 10, {"qload:10"}, {}},
        {"no last automatic save", 4, &AVGMenubar::OnLoadLastAutoSave, 0, {}, {}},
        {"no suspended game", 4, &AVGMenubar::OnQuickLoadSpecial, 10000, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        bar->SetState(c.state);
        Call(c.handler, c.parameter);
        EXPECT_EQ(TakePosted(), c.posted);
        EXPECT_EQ(log, c.log);
    }

    // Skipping already: the same item stops it.
    player->Root()->GetOrCreateLong("avg/skip_to_menu/state")->Set(1);
    bar->OnSkip(0, nullptr);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{"skip_to_menu:stop"});
    // An open text log is asked to close itself instead.
    player->GetGameNode()->GetOrCreateLong("system/history/active")->Set(1);
    bar->OnTextLog(0, nullptr);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{});
    EXPECT_EQ(player->GetGameNode()->GetOrCreateLong("system/history/input/stop")->Get(), 1);

    // Requests switched off: nothing goes through.
    player->EnableRequests(false);
    bar->OnSave(0, nullptr);
    player->EnableRequests(true);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{});
}

TEST_F(MenubarTest, NewGameAndSuspendAskFirst)
{
    const std::string leave = "ask:現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？:0:100000";
    const std::string replayEnd = "ask:回想を終了します。\nよろしいですか？:0:100000";
    const std::string restart = "ask:現在のゲームを中断して新たにゲームを開始します。\nよろしいですか？:0:100000";
    struct Case {
        const char* name;
        void (AVGMenubar::*handler)(uint32_t, IGCDBNode*);
        int32_t memory;
        bool yes;
        std::string question;
        std::vector<std::string> posted;
        bool suspendSaved;
    };
    const Case cases[] = {
        {"new game, no", &AVGMenubar::OnNewGame, 0, false, restart, {}, false},
        {"new game, yes", &AVGMenubar::OnNewGame, 0, true, restart, {"return:newgame"}, true},
        {"suspend, no", &AVGMenubar::OnSuspendGame, 0, false, leave, {}, false},
        {"suspend, yes", &AVGMenubar::OnSuspendGame, 0, true, leave, {"return:abort"}, true},
        {"end replay, no", &AVGMenubar::OnSuspendGame, 1, false, replayEnd, {}, false},
        {"end replay, yes", &AVGMenubar::OnSuspendGame, 1, true, replayEnd, {"return:abort"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
            std::filesystem::remove(entry.path());
        player->Root()->GetOrCreateString("exit/code")->Set("");
        player->SetFlag("%memory%", c.memory);
        log.clear();
        answer = c.yes;
        Call(c.handler, 0);
        EXPECT_EQ(log, std::vector<std::string>{c.question});
        EXPECT_EQ(TakePosted(), c.posted);
        EXPECT_EQ(!SuspendSaveFileName(nullptr).empty(), c.suspendSaved);
        const bool newGame = c.yes && c.handler == &AVGMenubar::OnNewGame;
        EXPECT_STREQ(player->Root()->GetOrCreateString("exit/code")->Get(), newGame ? "@@_Abort_for_Newgame_" : "");
    }
    player->SetFlag("%memory%", 0);
}

TEST_F(MenubarTest, HandlersThatActAtOnce)
{
    // Mute toggles (any value but 0 becomes 0) and its check follows.
    IGCDBDataLong* mute = player->GetConfigNode()->GetOrCreateLong("sound/mute");
    bar->SetState(4);
    for (int32_t before : {0, 1, 7}) {
        SCOPED_TRACE(before);
        mute->Set(before);
        bar->OnMute(0, nullptr);
        EXPECT_EQ(mute->Get(), before == 0 ? 1 : 0);
        EXPECT_EQ(Checked("サウンド(&S)\\消音(&M)"), before == 0);
    }

    // Screen mode: a change only away from the current mode.
    HarnessDisplay& display = harness.Display();
    bar->OnScreenMode(0, nullptr);
    EXPECT_TRUE(display.modeRequests.empty());
    bar->OnScreenMode(1, nullptr);
    ASSERT_EQ(display.modeRequests.size(), 1u);
    EXPECT_EQ(display.modeRequests[0].depth, 32);
    EXPECT_TRUE(display.modeRequests[0].full);
    display.fullScreen = true;
    bar->OnScreenMode(1, nullptr);
    bar->OnScreenMode(0, nullptr);
    ASSERT_EQ(display.modeRequests.size(), 2u);
    EXPECT_EQ(display.modeRequests[1].width, 800);
    EXPECT_EQ(display.modeRequests[1].height, 600);
    EXPECT_EQ(display.modeRequests[1].depth, 0);
    EXPECT_FALSE(display.modeRequests[1].full);
    display.fullScreen = false;

    // Fit: the client area becomes the display's size.
    window->SetClientSize(640, 480);
    bar->OnFitWindow(0, nullptr);
    RECT client{};
    GetClientRect(window->GetHandle(), &client);
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);

    bar->OnExit(0, nullptr);
    EXPECT_EQ(closeSpy.closes, 1);

    std::vector<std::string> boxes;
    SetMessageBoxHookForTesting([&boxes](HWND, const std::string& text, const std::string& caption, UINT type) {
        boxes.push_back(caption + "|" + text + "|" + std::to_string(type));
        return IDOK;
    });
    bar->OnAbout(0, nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"Zelvaran体験版 について|Zelvaran体験版 (Zelvaran Trial)\n\nCopyright "
                                              "(C) 2026 Ondrel Soft. All rights reserved.\n"
                                              "https://ondrel-soft.example/|0"});
    std::vector<std::string> opened;
    SetShellOpenHookForTesting([&opened](const std::string& what) {
        opened.push_back(what);
        return true;
    });
    bar->OnProductSite(0, nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"https://ondrel-soft.example/"});
}

TEST_F(MenubarTest, WithoutAPlayerNothingIsPostedOrFound)
{
    temp.Write("qsave01.sav", "x");
    ASSERT_EQ(player->SaveAbortData(), S_OK);
    SetScenarioPlayer(nullptr);
    EXPECT_EQ(SuspendSaveFileName(nullptr), "");
    EXPECT_EQ(LastAutoSaveFileName(nullptr), "");
    answer = true;
    bar->SetState(4);
    for (auto handler : {&AVGMenubar::OnNewGame, &AVGMenubar::OnSuspendGame, &AVGMenubar::OnSave,
                         &AVGMenubar::OnConfig, &AVGMenubar::OnSkip, &AVGMenubar::OnTextLog, &AVGMenubar::OnMute,
                         &AVGMenubar::OnCapture, &AVGMenubar::OnQuickSave, &AVGMenubar::OnQuickLoadSpecial})
        Call(handler, 10000);
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_EQ(TakePosted(), std::vector<std::string>{});
    // The quick slots still show their files.
    Rebuild();
    EXPECT_EQ(Items(kQuickLoad)[0].status, 0x0A);
    EXPECT_EQ(Items(kQuickLoad)[10].caption, "<中断したゲーム(&A)>    [データなし]");
}

// With no save folder (no home is known) the quick-load entries read
// nothing: not the quick saves nor the suspended game lying in the working
// folder, which is no save folder.
TEST_F(MenubarTest, WithoutASaveFolderTheQuickSlotsReadNothingFromTheWorkingFolder)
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
    ASSERT_EQ(app->GetSpecialFolder()->GetFolder(), "") << "the folder mode that names no folder";
    const std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    temp.Write("qsave01.sav", "any bytes");
    ASSERT_EQ(player->WriteSaveFile(Path("abort202612122231050.sav").c_str(), "abort"), S_OK);
    SetMenubarSaveFolderForTesting("");
    VeskScenarioTestAccess::SaveFolder(*player).clear();
    SetCurrentApp(app.Get());
    const std::string quick = MenubarSavePath("qsave01.sav");
    const std::string suspend = SuspendSaveFileName(nullptr);
    Rebuild();
    const std::vector<Entry> loads = Items(kQuickLoad);
    SetCurrentApp(nullptr);
    SetSpecialFolderMaker(nullptr);
    std::filesystem::current_path(working);
    EXPECT_EQ(quick, "");
    EXPECT_EQ(suspend, "");
    ASSERT_EQ(loads.size(), 12u);
    EXPECT_EQ(loads[0].caption, "no. 1    [データなし]");
    EXPECT_EQ(loads[10].caption, "<中断したゲーム(&A)>    [データなし]");
}

TEST_F(MenubarTest, RepeatedShowsRebuildNothing)
{
    HWND hwnd = window->GetHandle();
    bar->SetState(4);
    EXPECT_TRUE(bar->Show(true, hwnd));
    // The first show found the state change; its rebuild is shown once.
    for (int i = 0; i < 3 && bar->Show(true, hwnd); ++i) {
    }
    const std::vector<Entry> before = Items(kQuickSave);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(bar->Show(true, hwnd));
        EXPECT_FALSE(bar->NeedsRebuildForTesting());
    }
    // Hidden and shown again with nothing changed: same items, same ids.
    EXPECT_TRUE(bar->Show(false, hwnd));
    EXPECT_TRUE(bar->Show(true, hwnd));
    EXPECT_FALSE(bar->NeedsRebuildForTesting());
    const std::vector<Entry> after = Items(kQuickSave);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].id, before[i].id);
    // A new slot file is picked up at the next show.
    EXPECT_TRUE(bar->Show(false, hwnd));
    temp.Write("qsave05.sav", "x");
    EXPECT_TRUE(bar->Show(true, hwnd));
    EXPECT_TRUE(bar->NeedsRebuildForTesting());
    EXPECT_EQ(Items(kQuickLoad)[4].status, 0x0A);
    bar->Show(false, hwnd);
}

TEST_F(MenubarTest, QuickSlotsStillRunAfterManyRebuilds)
{
    // Every slot in use: twenty commands per rebuild, past the 65535 ids a
    // menu command can carry unless the cleared ones come back.
    for (int slot = 1; slot <= 10; ++slot)
        temp.Write(QuickSaveFileName(slot), "x");
    for (int i = 0; i < 5000; ++i)
        Rebuild();
    const std::vector<Entry> saves = Items(kQuickSave);
    const std::vector<Entry> loads = Items(kQuickLoad);
    ASSERT_GT(saves[0].id, 0);
    ASSERT_LE(loads[1].id, 0xFFFF);
    bar->OnMenuCommand(saves[0].id);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{"qsave:1"});
    bar->OnMenuCommand(loads[1].id);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{"qload:2"});
    // Through the window, as a picked menu item arrives.
    SendMessageA(window->GetHandle(), WM_COMMAND, WPARAM(saves[9].id), 0);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{"qsave:10"});
}

} // namespace
