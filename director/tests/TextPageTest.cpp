// The text page's wait and its end: how many 25 ms passes a page waits
// under each page flow, input, request and skip setting. A pass is one
// frame of the wait; the page timer starts just before the first one, so a
// page with a time T ends at the first pass whose timer (25 per pass) is
// above T and the picture is settled.
#include <gtest/gtest.h>

#include <functional>

#include "director/tests/DirectorFixture.h"
#include "kernel/VeskRootJob.h"
#include "sprite/VeskUISprite.h"

namespace {

class TextPageTest : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        director->text->SetVisible(true);
        director->text->textEffectMs = 0;
        harness.PumpFrame();
    }

    struct Outcome {
        VESK_SC_SEQ_RESULT result;
        int32_t passes;  // -1 when the text was never shown
    };

    // Shows a page with the text and page flag; at is called with the pass
    // number (1 = the first pass of the wait) inside that pass's frame, so
    // input tapped there is seen by the next pass and a request posted
    // there is run by the same pass.
    Outcome ShowPage(const char* text, const char* flag, std::function<void(int32_t pass)> at = {})
    {
        IGCDBNode* page = player->Page();
        page->GetOrCreateString("text/text")->Set(text);
        if (flag != nullptr)
            page->GetOrCreateString("page_setting/page_skip/pageflag")->Set(flag);
        int32_t start = -1, end = -1;
        harness.onFrame = [&](int32_t frame) {
            if (start < 0 && !director->text->text.empty())
                start = frame;
            else if (start >= 0 && end < 0 && director->text->text.empty())
                end = frame;
            if (start >= 0 && end < 0 && at)
                at(frame - start + 1);
        };
        const VESK_SC_SEQ_RESULT result = director->ShowTextPage();
        harness.onFrame = nullptr;
        return {result, start < 0 || end < 0 ? -1 : end - start - 1};
    }
};

TEST_F(TextPageTest, TimedPagesEndAfterTheirTime)
{
    struct Case {
        const char* name;
        const char* flag;
        int32_t passes;
    } cases[] = {
        {"wait: 700 ms", "wait", 29},
        {"wait,1500", "wait,1500", 61},
        {"wait,auto: the automatic-play time of the text (1910)", "wait,auto", 77},
        {"page,1500 without input", "page,1500", 61},
        {"wait,0 takes no click and no time: ends once settled and silent", "wait,0", 1},
        {"w with no number: likewise", "w,x", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = ShowPage("あいう", c.flag);
        EXPECT_EQ(outcome.result, VESK_SC_SEQ_CONTINUE);
        EXPECT_EQ(outcome.passes, c.passes);
    }
}

TEST_F(TextPageTest, AdvanceInputEndsAClickPage)
{
    const Outcome outcome = ShowPage("a", nullptr, [&](int32_t pass) {
        if (pass == 10)
            harness.Input().Tap(0x10000010);
    });
    EXPECT_EQ(outcome.passes, 11);
    EXPECT_TRUE(director->text->waitCursor == false);
}

TEST_F(TextPageTest, WaitPageIgnoresClicksAndRequests)
{
    auto log = RecordRequests(player.Get(), {"system"});
    const Outcome outcome = ShowPage("a", "wait", [&](int32_t pass) {
        if (pass == 5) {
            harness.Input().Tap(0x10000010);
            player->PostRequest("system", "free");
        }
    });
    EXPECT_EQ(outcome.passes, 29);
    EXPECT_TRUE(log->empty());
    EXPECT_TRUE(player->HasPendingRequest());
    player->ClearRequest();
}

TEST_F(TextPageTest, HandledRequestStopsTheOwnTimeUnlessAutomaticPlay)
{
    auto log = RecordRequests(player.Get(), {"system"});
    // A request at pass 10: the page no longer ends at 1500 ms; an advance
    // input tapped at pass 80 ends it at pass 81.
    Outcome outcome = ShowPage("a", "page,1500", [&](int32_t pass) {
        if (pass == 10)
            player->PostRequest("system", "free");
        if (pass == 80)
            harness.Input().Tap(0x10000010);
    });
    EXPECT_EQ(*log, std::vector<std::string>{"system:free"});
    EXPECT_EQ(outcome.passes, 81);

    // With automatic play on, the page timer restarts at the request and
    // the automatic-play time of "a" (1790 ms) runs from there.
    player->Root()->GetOrCreateLong("avg/auto_play/state")->Set(1);
    outcome = ShowPage("a", "page,1500", [&](int32_t pass) {
        if (pass == 10)
            player->PostRequest("system", "free");
    });
    EXPECT_EQ(outcome.passes, 10 + 72);  // 72 passes: 1800 > 1790
}

TEST_F(TextPageTest, HandlerResultTwoEndsThePageWithTwo)
{
    const Outcome outcome = ShowPage("a", nullptr, [&](int32_t pass) {
        if (pass == 3)
            player->PostRequest("quit", nullptr);
    });
    EXPECT_EQ(outcome.result, VESK_SC_SEQ_EXIT);
    EXPECT_EQ(outcome.passes, 3);
}

TEST_F(TextPageTest, ReadonlySkipEndsOnlyPagesWithoutBreak)
{
    player->GetConfigNode()->GetOrCreateString("control/message_skip")->Set("readonly");
    player->Page()->GetOrCreateLong("page_setting/page_skip/readflag")->Set(0);
    player->skipMode = 2;
    // Page break 1: the level is at most 2, which ends nothing.
    Outcome outcome = ShowPage("a", nullptr, [&](int32_t pass) {
        if (pass == 20)
            harness.Input().Tap(0x10000010);
    });
    EXPECT_EQ(outcome.passes, 21);
    // A pause page (break 0) ends at the first pass (its text stays, so the
    // frames are counted instead: the skipping road, one pass, the end).
    const int32_t before = harness.FrameCount();
    outcome = ShowPage("a", "p");
    EXPECT_EQ(outcome.result, VESK_SC_SEQ_CONTINUE);
    EXPECT_LE(harness.FrameCount() - before, 4);
}

TEST_F(TextPageTest, SkipToMenuEndsAtOnceWithoutVoice)
{
    // Every page may be skipped (the default skips read pages only).
    player->GetConfigNode()->GetOrCreateString("control/message_skip")->Set("all");
    player->skipMode = 5;
    player->Page()->GetOrCreateString("text/voice")->Set("v01");
    const Outcome outcome = ShowPage("a", nullptr);
    EXPECT_EQ(outcome.passes, 1);
    EXPECT_TRUE(fakes->voices->played.empty());
    // Without skipping the voice plays.
    player->skipMode = 0;
    ShowPage("a", nullptr, [&](int32_t pass) {
        if (pass == 2)
            harness.Input().Tap(0x10000016);
    });
    EXPECT_EQ(fakes->voices->played, std::vector<std::string>{"v01"});
}

TEST_F(TextPageTest, PageWithoutTextEndsWhenSettled)
{
    player->Page()->GetOrCreateString("text/text")->Set("");
    const int32_t before = harness.FrameCount();
    EXPECT_EQ(director->ShowTextPage(), VESK_SC_SEQ_CONTINUE);
    EXPECT_LT(harness.FrameCount() - before, 12) << "no wait for input";
    EXPECT_EQ(player->GetHistoryCount(), 0) << "a page without text is no history record";
}

TEST_F(TextPageTest, PageWithoutTextThatBringsTheWindowBackSetsItUp)
{
    // A loaded save at a choice shows its page without text: the window it
    // brings back must show its frame, buttons and plate (set up by a name,
    // emptied), not a window never given one. A page of the script without
    // text leaves the window as the last page with text left it: its name
    // window stays open, its plate as that page's end emptied it.
    struct Case {
        const char* name;
        bool shownBefore;
        int32_t hide;
        bool loadedSave;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"brought back by a loaded save", false, 0, true, {"SetName(ともえ,tomoe)", "ClearText"}},
        {"brought back by a page of the script", false, 0, false, {}},
        {"already shown", true, 0, true, {}},
        {"kept hidden", false, 1, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        director->text->SetVisible(c.shownBefore);
        harness.PumpFrame();
        director->text->TakeCalls();
        IGCDBNode* page = player->Page();
        page->GetOrCreateString("text/text")->Set("");
        page->GetOrCreateString("text/name")->Set(c.loadedSave ? "ともえ" : "");
        page->GetOrCreateString("text/true_name")->Set(c.loadedSave ? "tomoe" : "");
        page->GetOrCreateLong("page_setting/window/hide")->Set(c.hide);
        page->DeleteData(kPageOfLoadedSave);
        if (c.loadedSave)
            page->GetOrCreateLong(kPageOfLoadedSave)->Set(1);
        EXPECT_EQ(director->ShowTextPage(), VESK_SC_SEQ_CONTINUE);
        // The named window is emptied at once: the call after SetName.
        std::vector<std::string> calls = director->text->TakeCalls();
        std::vector<std::string> setUp;
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind("SetName", 0) == 0) {
                setUp.push_back(calls[i]);
                setUp.push_back(i + 1 < calls.size() ? calls[i + 1] : "");
            }
        EXPECT_EQ(setUp, c.calls);
        EXPECT_EQ(director->text->IsVisible(), c.hide == 0);
    }
}

TEST_F(TextPageTest, HighTextSpeedShowsAllOnlyOnSkippablePages)
{
    player->GetConfigNode()->GetOrCreateString("view/text_speed")->Set("high");
    director->text->textEffectMs = 100000;
    ShowPage("a", nullptr, [&](int32_t pass) {
        if (pass == 3)
            harness.Input().Tap(0x10000010);
    });
    std::vector<std::string> calls = director->text->TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SkipEffect(3)"), calls.end());
    // A "wait" page is not skippable: the typing runs its course (ended
    // here by the test after a while).
    Outcome outcome = ShowPage("a", "wait", [&](int32_t pass) {
        if (pass == 40)
            director->text->textEffectMs = 0;
    });
    EXPECT_GE(outcome.passes, 40);
}

TEST_F(TextPageTest, WindowFadeAlphas)
{
    // Worked from 255 * (1 - ((t - 700) / 700)^2): 111, 191, 239 at 175,
    // 350 and 525 ms; the hiding fade is 255 minus the curve: 143, 63, 15.
    std::map<int32_t, int> alphaAt;
    director->text->SetVisible(false);
    harness.PumpFrame();
    int32_t startFrame = -1;
    harness.onFrame = [&](int32_t frame) {
        if (startFrame < 0)
            startFrame = frame;
        alphaAt[(frame - startFrame) * 25] = director->text->GetAlpha();
    };
    director->FadeTextWindow(false, 700);
    harness.onFrame = nullptr;
    // The frame at k * 25 ms draws the alpha set from the timer reading of
    // the pass before it: the first pass reads 0 after one set-up frame.
    EXPECT_EQ(alphaAt[200], 111);
    EXPECT_EQ(alphaAt[375], 191);
    EXPECT_EQ(alphaAt[550], 239);
    EXPECT_EQ(director->text->GetAlpha(), 255);
    EXPECT_TRUE(director->text->IsVisible());

    alphaAt.clear();
    startFrame = -1;
    harness.onFrame = [&](int32_t frame) {
        if (startFrame < 0)
            startFrame = frame;
        alphaAt[(frame - startFrame) * 25] = director->text->GetAlpha();
    };
    director->FadeTextWindow(true, 700);
    harness.onFrame = nullptr;
    EXPECT_EQ(alphaAt[200], 143);
    EXPECT_EQ(alphaAt[375], 63);
    EXPECT_EQ(alphaAt[550], 15);
    EXPECT_FALSE(director->text->IsVisible());
}

TEST_F(TextPageTest, AdvanceWhileAControlHasTheFocusDoesNotEndThePage)
{
    ref_ptr<VeskUISprite> field(new VeskUISprite());
    field->SetSize(10, 10);
    harness.Root()->AddChild(field.Get(), 5);
    harness.PumpFrame();
    // A keyboard-navigated control keeps the focus without the mouse.
    const UINavigation navigation{0, 0, 0, 0, 1};
    field->SetNavigation(&navigation);
    harness.PumpFrame();
    field->SetFocus();
    harness.PumpFrame();
    ASSERT_EQ(harness.Root()->GetFocus(), field.Get());
    const Outcome outcome = ShowPage("a", nullptr, [&](int32_t pass) {
        if (pass == 5)
            harness.Input().Tap(0x10000010);
        if (pass == 20)
            field->KillFocus();
        if (pass == 25)
            harness.Input().Tap(0x10000010);
    });
    EXPECT_EQ(outcome.passes, 26);
    field->Detach();
}

TEST_F(TextPageTest, PageKeysEndThePageWhileThePointerOnlyRestsOnAButton)
{
    // A button without a navigation record, its focus given by the pointer
    // resting on it (as the text window's QSAVE after a click): it takes no
    // keys, so each key of the page ends the page at the pass after its
    // tap. The same action from a click on that button (a mouse button in
    // the frame) is the button's and leaves the page waiting.
    ref_ptr<VeskUISprite> button(new VeskUISprite());
    button->SetSize(10, 10);
    harness.Root()->AddChild(button.Get(), 5);
    harness.Mouse().position = {5, 5};
    harness.PumpFrame();
    button->SetFocus();
    harness.PumpFrame();
    ASSERT_EQ(harness.Root()->GetFocus(), button.Get());
    struct Case {
        const char* name;
        int32_t action;
        bool click; // the left button goes down and up with the tap
        int32_t passes;
    };
    const Case cases[] = {
        {"advance (Enter)", 0x10000010, false, 6},
        {"next", 0x10000016, false, 6},
        {"message skip", 0x10000012, false, 6},
        {"skip to the menu", 0x10000018, false, 6},
        {"advance from a click on the button", 0x10000010, true, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = ShowPage("a", nullptr, [&](int32_t pass) {
            if (pass == 5) {
                harness.Input().Tap(c.action);
                if (c.click)
                    harness.Mouse().buttons[0] = MouseButtonPressed | MouseButtonReleased;
            }
            if (pass == 7)
                harness.Mouse().buttons[0] = 0;
            if (pass == 20)
                harness.Input().Tap(0x10000010);
            // Ends a page still waiting: the pointer leaves, and with it
            // the hover focus.
            if (pass == 40)
                harness.Mouse().position = {500, 500};
            if (pass == 41)
                harness.Input().Tap(0x10000010);
        });
        EXPECT_EQ(outcome.passes, c.passes);
        harness.Mouse().position = {5, 5};
        button->SetFocus();
        harness.PumpFrame();
    }
    button->Detach();
}

} // namespace
