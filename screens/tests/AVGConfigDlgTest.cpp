// The configuration dialog's frame, run for real and driven by messages:
// start pages, which pages load and apply, the event protocol of the page
// procedure, the close results, the sheet's loop beside the game (frames
// without messages, requests held back, the main window disabled), and the
// roads out of it (OK, Cancel, a quit message, the quit exception).
#include <algorithm>

#include "screens/tests/ConfigDialogFixture.h"

namespace {

// Events of one code, in order.
std::vector<std::string> WithCode(const std::vector<std::string>& events, const std::string& code)
{
    std::vector<std::string> out;
    for (const std::string& e : events) {
        if (e.size() > code.size() && e.compare(e.size() - code.size(), code.size(), code) == 0)
            out.push_back(e);
    }
    return out;
}

bool HasPrefix(const std::vector<std::string>& events, const std::string& prefix)
{
    return std::any_of(events.begin(), events.end(),
                       [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
}

} // namespace

TEST_F(ConfigDialogTest, StartPageFollowsTheExactName)
{
    const struct {
        const char* name;
        const char* page;
        int32_t key;
    } cases[] = {
        {"sound", "sound", 3},
        {"Sound", "Sound", 0},
        {"null", nullptr, 0},
        {"system", "system", 2},
        {"control", "control", 1},
        {"unknown", "memory", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t shown = -1;
        Run(c.page, {[&] {
                         HWND current = PropSheetCurrentPage(dialog->GetSheet());
                         for (int32_t key = 0; key < 4; ++key) {
                             if (current != nullptr && current == Page(key))
                                 shown = key;
                         }
                     },
                     [&] { Press(IDCANCEL); }});
        EXPECT_EQ(shown, c.key);
    }
}

TEST_F(ConfigDialogTest, OkAtOnceLoadsAndAppliesOnlyTheFirstAndTheStartPage)
{
    Run("sound", {[&] { Press(IDOK); }});
    const std::vector<std::string> events = TakeEvents();
    // The view page is made first (the sheet's start page), then the sound
    // page; each wrapper gets its init code in id order.
    const std::vector<std::string> inits = WithCode(events, ":0");
    const std::vector<std::string> expectedInits = {
        "1100:0", "1101:0", "1102:0", "1103:0", "1104:0", "1105:0", "1400:0", "1401:0", "1402:0",
        "1403:0", "1404:0", "1411:0", "1412:0", "1413:0", "1414:0", "1420:0"};
    EXPECT_EQ(inits, expectedInits);
    std::vector<std::string> expectedApplies;
    for (const std::string& e : expectedInits)
        expectedApplies.push_back(e.substr(0, 5) + "3");
    EXPECT_EQ(WithCode(events, ":3"), expectedApplies);
    EXPECT_FALSE(HasPrefix(events, "12"));
    EXPECT_FALSE(HasPrefix(events, "13"));
    EXPECT_EQ(GetConfigCloseResult(), 0);
}

TEST_F(ConfigDialogTest, ReleasingATrackBarGivesChangedThenEndOfTrack)
{
    Run("sound", {[&] { TakeEvents(); },
                  [&] { Slide(3, 1401, -7, false); },
                  [&] { Slide(3, 1401, -6, true); },
                  [&] { Press(IDCANCEL); }});
    const std::vector<std::string> events = TakeEvents();
    // Every scroll message is a change, the end of the track one more.
    const std::vector<std::string> expected = {"1401:1", "1401:1", "1401:1", "1401:11"};
    EXPECT_EQ(events, expected);
}

TEST_F(ConfigDialogTest, ControlsReportOnlyWhatTheUserDoes)
{
    // A click on a check box, a list choice and typing report code 1; a
    // track bar's end label, a group box or a programmatic set report
    // nothing.
    Run("control", {[&] { TakeEvents(); },
                    [&] { SendDlgItemMessageA(Page(1), 1200, BM_SETCHECK, BST_CHECKED, 0); },
                    [&] { SendDlgItemMessageA(Page(1), 1205, CB_SETCURSEL, 0, 0); },
                    [&] { Click(1, 1202); },
                    [&] { Choose(1, 1206, 2); },
                    [&] { Press(IDCANCEL); }});
    std::vector<std::string> changes = WithCode(TakeEvents(), ":1");
    std::sort(changes.begin(), changes.end());
    EXPECT_EQ(changes, (std::vector<std::string>{"1202:1", "1206:1"}));
}

TEST_F(ConfigDialogTest, CancelAfterApplyRestoresThePagesAsOpened)
{
    SetTreeString(Config(), "control/mouse_hide", "5sec");
    SetTreeInt(Config(), "sound/bgm", -4);
    std::string afterApply;
    Run("control", {[&] { Choose(1, 1205, 0); },
                    [&] { ShowPage(3); },
                    [&] { Slide(3, 1401, -9, true); },
                    [&] { Press(ID_APPLY_NOW); },
                    [&] { afterApply = ConfigString("control/mouse_hide"); },
                    [&] { Press(IDCANCEL); }});
    EXPECT_EQ(afterApply, "2sec");
    EXPECT_EQ(GetConfigCloseResult(), 2);
    EXPECT_EQ(ConfigString("control/mouse_hide"), "5sec");
    EXPECT_EQ(ConfigInt("sound/bgm"), -4);
}

TEST_F(ConfigDialogTest, OkKeepsTheChangesAndWritesTheGlobalSave)
{
    Run("control", {[&] { Choose(1, 1205, 3); }, [&] { Press(IDOK); }});
    EXPECT_EQ(ConfigString("control/mouse_hide"), "disable");
    EXPECT_TRUE(std::filesystem::exists(temp.File("gsave.dat")));
}

TEST_F(ConfigDialogTest, WhileOpenTheGameRunsButTakesNoInputAndNoRequests)
{
    int32_t requests = 0;
    struct Handler {
        int32_t* count;
        VESK_SC_SEQ_RESULT On(const char*, const char*, IGScPlayer*)
        {
            ++*count;
            return VESK_SC_SEQ_RESULT(1);
        }
    } handler{&requests};
    player->RegisterRequest("probe", MakeMemberCallback(&Handler::On, &handler).Get());
    HWND main = window->GetHandle();
    bool mainEnabled = true;
    bool accepted = true;
    Run(nullptr, {[&] {
                      mainEnabled = IsWindowEnabled(main) != 0;
                      player->PostRequest("probe", nullptr);
                      accepted = player->HasPendingRequest();
                  },
                  [&] {}, [&] {}, [&] { Press(IDCANCEL); }});
    EXPECT_FALSE(mainEnabled);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_TRUE(player->AreRequestsEnabled());
    // Frames went on while the sheet waited for nothing in particular.
    EXPECT_GE(app->frames, 4);
    player->PostRequest("probe", nullptr);
    EXPECT_TRUE(player->HasPendingRequest());
}

TEST_F(ConfigDialogTest, TheGamesFramesHandTheSheetTheirMessagesFirstWhileItIsOpen)
{
    // The frame pump offers what it takes to the open sheet first, so that
    // Tab, Enter and Esc reach it also when they arrive during a frame.
    HWND during = nullptr;
    HWND sheet = nullptr;
    Run(nullptr, {[&] {
                      during = app->GetModelessSheet();
                      sheet = dialog->GetSheet();
                  },
                  [&] { Press(IDCANCEL); }});
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(during, sheet);
    EXPECT_EQ(app->GetModelessSheet(), nullptr);
}

TEST_F(ConfigDialogTest, FramesRunWithoutAnyMessage)
{
    // Nothing posts anything: the loop still pumps frames of its own.
    Run(nullptr, {[&] {}, [&] {}, [&] {}, [&] {}, [&] {}, [&] {}, [&] {}, [&] {}, [&] { Press(IDCANCEL); }});
    EXPECT_GE(app->frames, 9);
}

TEST_F(ConfigDialogTest, AQuitMessageEndsTheSheetAsCancelledAndIsPostedAgain)
{
    SetTreeString(Config(), "view/text_speed", "normal");
    Run(nullptr, {[&] { Choose(0, 1102, 0); }, [&] { PostQuitMessage(7); }});
    EXPECT_EQ(GetConfigCloseResult(), 2);
    EXPECT_EQ(ConfigString("view/text_speed"), "normal");
    EXPECT_EQ(dialog->GetSheet(), nullptr);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_TRUE(IsWindowEnabled(window->GetHandle()));
}

TEST_F(ConfigDialogTest, TheQuitExceptionPassesAfterTheDialogCleanedUp)
{
    SetTreeString(Config(), "view/text_speed", "normal");
    app->quitAtFrame = 3;
    HWND sheet = nullptr;
    int32_t modeWhileOpen = 0;
    EXPECT_THROW(Run(nullptr, {[&] {
                                   sheet = dialog->GetSheet();
                                   Choose(0, 1102, 0);
                               },
                               [&] {
                                   ShowPageNow(2);
                                   Click(2, 1304);
                                   modeWhileOpen = Folder()->GetMode();
                               }}),
                 VeskAppQuitException);
    app->quitAtFrame = 0;
    app->onFrame = nullptr;
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(IsWindow(sheet));
    EXPECT_EQ(dialog->GetSheet(), nullptr);
    EXPECT_EQ(app->GetModelessSheet(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(window->GetHandle()));
    EXPECT_TRUE(player->AreRequestsEnabled());
    // Unconfirmed changes are not kept.
    EXPECT_EQ(ConfigString("view/text_speed"), "normal");
    EXPECT_EQ(modeWhileOpen, VeskSpecialFolder::kSavedGames);
    EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kMyGames);
    EXPECT_EQ(AVGConfigPropPage::FindPage(0), nullptr);
}
