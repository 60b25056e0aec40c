// The in-game system menu on the headless stage: the real common menu (a
// flat frame picture and a real font), the real player with test trees and
// saves in a temporary folder, recording fakes for the question and the
// main window's close. A per-frame hook plays the user: once the menu has
// opened it notes where the menu stands and picks an item or cancels.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "director/tests/FakeScPlayer.h"
#include "game/AvgCommonMenu.h"
#include "game/AvgDirector.h"
#include "game/GameScenarioPlayer.h"
#include "game/GameUiSeams.h"
#include "game/tests/GameWindowSupport.h"
#include "kernel/VeskCallback.h"
#include "kernel/VeskWindow.h"
#include "platform/Window.h"
#include "platform/tests/TempFolder.h"
#include "screens/MenubarSaveFiles.h"
#include "screens/SystemMenu.h"

namespace {

// Tapped by Play as the cancel input when pick is -1.
constexpr int32_t kEscape = 4102;

// Counts WM_CLOSE messages and marks each one handled, so the quit case can count closes of the
// main window.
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

class SystemMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The menu's two font sets and a 60 by 40 frame picture with %text and %zoom regions.
        RegisterPlainSet(GUID_PopupTextSet, 24, "FFFFFFFF");
        RegisterPlainSet(GUID_DefaultRubyFontSet, 10, "FFFFFFFF");
        WriteGamePicture(harness, "pic/parts/common/cmn_window.pgx", 60, 40, {0x204060},
                         {{"%text", {10, 10, 50, 30}}, {"%zoom", {10, 10, 50, 30}}});

        // The trailing slash is kept because the player's save folder is built by plain string
        // joining here.
        folder = temp.path().string() + "/";
        VeskScenarioTestAccess::SaveFolder(*player) = folder;
        VeskScenarioTestAccess::Snapshot(*player).page = ref_ptr<IGCDBNode>(new VeskCDBNode());
        player->Root()->GetOrCreateLong("savedata/history/abort")->Set(1);
        player->EnableRequests(true);
        // Only the listed requests are recorded. The vector is shared with the recorder and is
        // read and emptied by TakePosted.
        posted = RecordRequests(player.Get(), {"return", "config", "win_hide", "skip_to_menu", "save", "load"});
        SetScenarioPlayer(player.Get());

        GameUiSeams& seams = GetGameUiSeams();
        seams = GameUiSeams{};
        // Each question is recorded as "text:focus:priority", for example the leave text followed
        // by ":0:100000". The returned answer comes from the fixture, so each case can answer yes
        // or no.
        seams.askYesNo = [this](const char* text, int32_t focus, int32_t priority) {
            asked.push_back(std::string(text) + ":" + std::to_string(focus) + ":" + std::to_string(priority));
            // The question comes while the menu's close effect runs.
            AvgCommonMenu* menu = FindOnRoot<AvgCommonMenu>(harness);
            closingWhileAsked = menu != nullptr && menu->GetEffect() == "close";
            return answer;
        };

        // The 800 by 600 size is what the placement test measures corners and clamping against.
        window = ref_ptr<IGWindow>(new VeskWindow);
        window->CreateBasic("game", 0, 100, 100, 800, 600, nullptr, nullptr, nullptr, nullptr);
        VeskIfSingleton<IGWindow>::Set(INSTID_MainWindow, window.Get());
        closeCallback = MakeMemberCallback(&CloseSpy::On, &closeSpy);
        // The close spy is attached here and detached in TearDown before the window is unpublished
        // and destroyed.
        window->AddMessageCallback(closeCallback.Get());

        harness.onFrame = [this](int32_t) { Play(); };
    }
    void TearDown() override
    {
        harness.onFrame = nullptr;
        window->RemoveMessageCallback(closeCallback.Get());
        VeskIfSingleton<IGWindow>::Set(INSTID_MainWindow, nullptr);
        window->Destroy();
        SetScenarioPlayer(nullptr);
        GetGameUiSeams() = GameUiSeams{};
    }

    // Once the menu is up and its open effect is over: what it shows, then
    // the pick (an item id, or -1 for the cancel input).
    void Play()
    {
        AvgCommonMenu* menu = FindOnRoot<AvgCommonMenu>(harness);
        // The picked guard makes the user act once per Run. Waiting out the open effect means the
        // position and size read below are final.
        if (menu == nullptr || picked || menu->IsEffectRunning())
            return;
        picked = true;
        at = menu->GetPosition()->ToPoint();
        menu->GetSize(&size.cx, &size.cy);
        shown.clear();
        int32_t lastY = -1;
        // The items in the order they stand, top to bottom.
        std::vector<std::pair<int32_t, int32_t>> byY;
        // Some probed ids may be absent; a null button is skipped, so shown holds only the items
        // the menu actually built.
        for (int32_t id : {0, 1, 3, 4, 5, 6, 7, 99})
            if (VeskBasicButton* button = menu->GetItemButton(id))
                byY.emplace_back(button->GetPosition()->ToPoint().y, id);
        std::sort(byY.begin(), byY.end());
        for (const auto& [y, id] : byY) {
            // Strictly increasing y checks that no two items share a row.
            EXPECT_GT(y, lastY);
            lastY = y;
            shown.push_back(id);
        }
        if (pick == -1)
            harness.Input().Tap(kEscape);
        else if (VeskBasicButton* button = menu->GetItemButton(pick))
            button->SetOn(true);
    }

    // CallRequest passes the queued requests on to the recorder first, so requests posted during
    // the menu show up here. The list is then emptied for the next case.
    std::vector<std::string> TakePosted()
    {
        player->CallRequest();
        std::vector<std::string> out = *posted;
        posted->clear();
        return out;
    }

    // Runs the menu to its end and checks it left the job tree.
    void Run(bool atCorner)
    {
        picked = false;
        RunSystemMenu(atCorner);
        EXPECT_TRUE(picked);
        harness.PumpFrame();
        EXPECT_EQ(FindOnRoot<AvgCommonMenu>(harness), nullptr);
    }

    DirectorHarness harness{10};
    ScopedFontMaker maker;
    TempFolder temp;
    std::string folder;
    // Created with the fixture so that SetUp can configure it before publishing it.
    ref_ptr<FakeScPlayer> player{new FakeScPlayer};
    std::shared_ptr<std::vector<std::string>> posted;
    ref_ptr<IGWindow> window;
    CloseSpy closeSpy;
    ref_ptr<WindowMessageCallback> closeCallback;

    // 99 is the item the cases call close, so a Run that sets no pick just closes the menu.
    int32_t pick = 99;
    bool answer = false;
    bool picked = false;
    POINT at{};
    SIZE size{};
    std::vector<int32_t> shown;
    std::vector<std::string> asked;
    bool closingWhileAsked = false;
};

// With %memory% at 1, items 6 and 7 (save and load) are left out. Closing with 99 posts nothing,
// and the flag is reset for later tests.
TEST_F(SystemMenuTest, ItemsOfTheGameAndOfAReplay)
{
    Run(true);
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 3, 4, 6, 7, 1, 5, 99}));
    player->SetFlag("%memory%", 1);
    Run(true);
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 3, 4, 1, 5, 99}));
    player->SetFlag("%memory%", 0);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{});
}

// At the corner the menu ends 10 pixels inside the 800 by 600 screen: a 200 by 100 menu would
// stand at (590, 490). At the mouse it is clamped: from (780, 580) it is pushed back to end at the
// screen edge, and from (-30, -40) it is moved to (0, 0).
TEST_F(SystemMenuTest, PlacedAtTheCornerOrAtTheMouseOnTheScreen)
{
    Run(true);
    ASSERT_GT(size.cx, 0);
    ASSERT_GT(size.cy, 0);
    EXPECT_EQ(at.x, 790 - size.cx);
    EXPECT_EQ(at.y, 590 - size.cy);
    struct Case {
        const char* name;
        POINT mouse;
        POINT expected;
    };
    const Case cases[] = {
        {"inside", {100, 50}, {100, 50}},
        {"near the bottom-right corner", {780, 580}, {800 - size.cx, 600 - size.cy}},
        {"left of and above the screen", {-30, -40}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        harness.Input().SetMousePosition(c.mouse);
        Run(false);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
}

TEST_F(SystemMenuTest, EachChoiceTurnsIntoItsRequest)
{
    // The expected questions are the exact texts the menu passes to askYesNo, followed by focus 0
    // and priority 100000.
    const std::string leave = "現在のゲームを中断してタイトル画面へ戻ります。\nよろしいですか？:0:100000";
    const std::string replayEnd = "回想を終了します。\nよろしいですか？:0:100000";
    struct Case {
        const char* name;
        int32_t memory;
        int32_t pick;
        bool yes;
        std::vector<std::string> asked;
        std::vector<std::string> posted;
        bool suspendSaved;
        int closes;
    };
    const Case cases[] = {
        {"suspend, yes", 0, 0, true, {leave}, {"return:"}, true, 0},
        {"suspend, no", 0, 0, false, {leave}, {}, false, 0},
        {"end replay, yes", 1, 0, true, {replayEnd}, {"return:"}, false, 0},
        {"end replay, no", 1, 0, false, {replayEnd}, {}, false, 0},
        {"settings", 0, 1, false, {}, {"config:"}, false, 0},
        {"hide window", 0, 3, false, {}, {"win_hide:"}, false, 0},
        {"skip", 0, 4, false, {}, {"skip_to_menu:start"}, false, 0},
        {"quit", 0, 5, false, {}, {}, false, 1},
        {"save", 0, 6, false, {}, {"save:"}, false, 0},
        {"load", 0, 7, false, {}, {"load:"}, false, 0},
        {"close", 0, 99, false, {}, {}, false, 0},
        {"cancel", 0, -1, false, {}, {}, false, 0},
    };
    // Skipping already runs: the skip item starts it all the same.
    player->Root()->GetOrCreateLong("avg/skip_to_menu/state")->Set(1);
    // Each case sets the flag, the pick and the answer and resets the recorders. Yes on suspend
    // posts return and writes a suspend save, yes on ending a replay posts return without one,
    // quit sends one WM_CLOSE, and any no posts nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied so that the suspend save check sees only this case's file.
        for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
            std::filesystem::remove(entry.path());
        player->SetFlag("%memory%", c.memory);
        asked.clear();
        closeSpy.closes = 0;
        closingWhileAsked = false;
        pick = c.pick;
        answer = c.yes;
        Run(true);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(closingWhileAsked, !c.asked.empty());
        EXPECT_EQ(TakePosted(), c.posted);
        // A nonempty suspend save file name is read as a suspend save having been written.
        EXPECT_EQ(!SuspendSaveFileName(nullptr).empty(), c.suspendSaved);
        EXPECT_EQ(closeSpy.closes, c.closes);
    }
    player->SetFlag("%memory%", 0);
}

// With no player, the full game item list is still shown, and yes on suspend or a pick of save
// posts nothing and writes no file.
TEST_F(SystemMenuTest, WithoutAPlayerTheMenuStillClosesAndPostsNothing)
{
    SetScenarioPlayer(nullptr);
    pick = 0;
    answer = true;
    Run(true);
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 3, 4, 6, 7, 1, 5, 99}));
    pick = 6;
    Run(true);
    EXPECT_EQ(TakePosted(), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

} // namespace
