// The director object: its life cycle, the layer registry, the requests
// and their handlers, and the mends of its unsafe spots.
#include <gtest/gtest.h>

#include "director/tests/DirectorFixture.h"
#include "director/tests/HarnessPainter.h"
#include "kernel/IGInput.h"

namespace {

// The fixture leaves the director active, so this test starts past Begin. It expects three layers
// registered in order bg, cg, ov, the base job under the harness root, and null for any index
// outside 0..2. After End and one pumped frame, the layers and text window are gone, while the
// base job pointer can still be read.
TEST_F(DirectorTest, BeginBuildsTheSceneAndEndTakesItDown)
{
    EXPECT_TRUE(director->IsActive());
    ASSERT_NE(director->GetBaseJob(), nullptr);
    EXPECT_EQ(director->GetBaseJob()->GetParent(), harness.Root());
    EXPECT_EQ(director->GetLayerCount(), 3);
    EXPECT_STREQ(director->GetLayerName(0), "bg");
    EXPECT_STREQ(director->GetLayerName(1), "cg");
    EXPECT_STREQ(director->GetLayerName(2), "ov");
    EXPECT_EQ(director->GetLayerName(3), nullptr);
    EXPECT_EQ(director->GetLayerName(-1), nullptr);
    EXPECT_EQ(director->GetLayerAt(3), nullptr);
    EXPECT_EQ(director->GetTextWindow(), director->text.Get());
    // The first call the stand fake records is Reset, so the stand manager was reset before
    // anything else reached it.
    EXPECT_EQ(fakes->stands->log.front(), "Reset");
    director->End();
    harness.PumpFrame();
    EXPECT_FALSE(director->IsActive());
    EXPECT_EQ(director->GetLayerCount(), 0);
    EXPECT_EQ(director->GetTextWindow(), nullptr);
    EXPECT_EQ(director->GetBaseJob()->GetParent(), nullptr) << "the root sprite stays held, out of the tree";
}

// Names that begin with a lowercase "st" go to the stand manager, with atoi of the rest as the
// slot. Here "st3" asks for slot 3 and gets the fake's layer. Both "st" and "stage" ask for slot 0
// and get null. Any other name is looked up in the director's own registry.
TEST_F(DirectorTest, StandLayersAreFoundByTheStRule)
{
    FakeScLayer standLayer;
    fakes->stands->standLayer = &standLayer;
    struct Case {
        const char* name;
        IGScLayer* expected;
        int32_t slotAsked;  // -1: the stand manager is not asked
    } cases[] = {
        {"st3", &standLayer, 3},
        {"st", nullptr, 0},
        {"stage", nullptr, 0},  // atoi("age") is 0
        {"bg", director->GetLayerAt(0), -1},
        {"ST3", nullptr, -1},  // case-sensitive
        {"nope", nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The request list is cleared for each case, so the comparison sees only this one lookup.
        fakes->stands->asked.clear();
        EXPECT_EQ(director->GetLayer(c.name), c.expected);
        if (c.slotAsked < 0) {
            EXPECT_TRUE(fakes->stands->asked.empty());
        } else {
            // Exactly one request is expected per lookup, holding the slot worked out from the
            // name.
            EXPECT_EQ(fakes->stands->asked, std::vector<int32_t>{c.slotAsked});
        }
    }
    // A layer registered under an "st" name cannot be found again.
    director->CreateLayer("stage", 5);
    // The count rising from 3 to 4 shows "stage" was registered. The lookup still takes the st
    // rule, asks the stand manager for slot 0 and gets null.
    EXPECT_EQ(director->GetLayer("stage"), nullptr);
    EXPECT_EQ(director->GetLayerCount(), 4);
}

TEST_F(DirectorTest, CreatingUnderATakenNameReplacesTheReferenceOnly)
{
    IGScLayer* first = director->GetLayer("cg");
    // This reference keeps the first layer alive after the registry's own reference is replaced
    // and later removed.
    ref_ptr<IGScLayer> keep(first);
    IGScLayer* second = director->CreateLayer("cg", 12);
    harness.PumpFrame();
    EXPECT_NE(second, first);
    EXPECT_EQ(director->GetLayer("cg"), second);
    EXPECT_NE(first->GetParent(), nullptr) << "the older layer stays in the tree";
    director->RemoveLayer("cg");
    // A second removal of the same name finds nothing and leaves the lookup null.
    director->RemoveLayer("cg");
    EXPECT_EQ(director->GetLayer("cg"), nullptr);
    // No registry entry owns the older layer any more, so the test detaches it from the tree
    // itself.
    first->Detach();
}

// Each row sets the enable and state keys under avg/, posts one request and runs it. skip_to_menu
// "start" sets the skip state only when skip is enabled, and "START" does not match. autoplay
// flips the auto state 0 to 1 and 1 to 0 when enabled, and leaves it 0 when disabled. quit returns
// 2 where every other row returns 1.
TEST_F(DirectorTest, RequestHandlersAndTheirKeys)
{
    IGCDBNode* root = player->Root();
    auto state = [&](const char* path) { return root->GetOrCreateLong(path)->Get(); };
    struct Case {
        const char* name;
        const char* param;
        int32_t skipEnable, autoEnable, autoStateBefore;
        int32_t expectResult;
        int32_t expectSkipState, expectAutoState;
    } cases[] = {
        {"skip_to_menu", "start", 1, 1, 0, 1, 1, 0},
        {"skip_to_menu", "START", 1, 1, 0, 1, 0, 0},
        {"skip_to_menu", "start", 0, 1, 0, 1, 0, 0},
        {"autoplay", nullptr, 1, 1, 0, 1, 0, 1},
        {"autoplay", nullptr, 1, 1, 1, 1, 0, 0},
        {"autoplay", nullptr, 1, 0, 0, 1, 0, 0},
        {"autoplay_begin", nullptr, 1, 0, 0, 1, 0, 0},
        {"autoplay_end", nullptr, 1, 1, 1, 1, 0, 0},
        {"quit", nullptr, 1, 1, 0, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.param ? c.param : "-"));
        root->GetOrCreateLong("avg/skip_to_menu/enable")->Set(c.skipEnable);
        // The skip state is zeroed before every request, so expectSkipState shows only what that
        // one request wrote.
        root->GetOrCreateLong("avg/skip_to_menu/state")->Set(0);
        root->GetOrCreateLong("avg/auto_play/enable")->Set(c.autoEnable);
        root->GetOrCreateLong("avg/auto_play/state")->Set(c.autoStateBefore);
        player->PostRequest(c.name, c.param);
        // CallRequest runs the queued request and returns its handler's result.
        EXPECT_EQ(player->CallRequest(), c.expectResult);
        EXPECT_EQ(state("avg/skip_to_menu/state"), c.expectSkipState);
        EXPECT_EQ(state("avg/auto_play/state"), c.expectAutoState);
    }
    // "stop" clears the state.
    root->GetOrCreateLong("avg/skip_to_menu/enable")->Set(1);
    root->GetOrCreateLong("avg/skip_to_menu/state")->Set(1);
    player->PostRequest("skip_to_menu", "stop");
    player->CallRequest();
    EXPECT_EQ(state("avg/skip_to_menu/state"), 0);
}

TEST_F(DirectorTest, MuteTogglesTheConfigurationAndHistoryOpensTheScreen)
{
    IGCDBNode* config = player->GetConfigNode();
    player->PostRequest("mute", nullptr);
    player->CallRequest();
    EXPECT_EQ(config->GetOrCreateLong("sound/mute")->Get(), 1);
    // Setting 7 rather than 1 shows the toggle treats any nonzero value as on and writes 0.
    config->GetOrCreateLong("sound/mute")->Set(7);
    player->PostRequest("mute", nullptr);
    player->CallRequest();
    EXPECT_EQ(config->GetOrCreateLong("sound/mute")->Get(), 0);

    struct HistoryDirector : TestDirector {
        HRESULT OpenHistory(IGCDBNode* history, int32_t) override
        {
            ++opened;
            count = history->GetOrCreateLong("info/num")->Get();
            return S_OK;
        }
        int opened = 0, count = -1;
    };
    // The fixture's director is ended and detached first, so only the replacement's handlers sit
    // in the player.
    director->End();
    director->Detach();
    ref_ptr<HistoryDirector> other(new HistoryDirector());
    other->Begin();
    other->Attach(player.Get());
    // The player's director slot is pointed at the replacement, so the history request reaches its
    // OpenHistory.
    FakeScPlayer::A::Director(*player) = ref_ptr<IGScDirector>(other.Get());
    player->Page()->GetOrCreateString("text/text")->Set("a");
    // One page with text "a" goes into the history, so info/num in the node handed to OpenHistory
    // reads 1.
    player->AddHistory(player->Page(), true);
    player->PostRequest("history", nullptr);
    EXPECT_EQ(player->CallRequest(), 1);
    EXPECT_EQ(other->opened, 1);
    EXPECT_EQ(other->count, 1);
    other->End();
    other->Detach();
    // The fixture's reference is dropped; that director was already ended and detached above.
    director = ref_ptr<TestDirector>();
}

TEST_F(DirectorTest, DetachTakesTheHandlersOutOfThePlayer)
{
    director->Detach();
    // The handlers held no reference: a call after Detach must not reach
    // the director. The name has no handler any more (result 0).
    player->PostRequest("quit", nullptr);
    // With the handlers gone, CallRequest returns VESK_SC_SEQ_ERROR for both names.
    EXPECT_EQ(player->CallRequest(), VESK_SC_SEQ_ERROR);
    player->PostRequest("mute", nullptr);
    EXPECT_EQ(player->CallRequest(), VESK_SC_SEQ_ERROR);
    // Attaching again puts the handlers back in the player.
    director->Attach(player.Get());
}

TEST_F(DirectorTest, ManagerJobForgetsADirectorDestroyedWithoutEnd)
{
    // The quit road: the director goes without End; its job is still in the
    // tree and must not reach the freed director. (The fixture's own
    // director is ended first, so that only the lost job could post.)
    director->End();
    ref_ptr<TestDirector> lost(new TestDirector());
    lost->Begin();
    lost->Attach(player.Get());
    // The job is held by the test before the director is let go, so the job outlives it.
    ref_ptr<VeskScDirector::ManagerJob> job(lost->GetManagerJob());
    lost->Detach();
    lost.Release();
    // The tap gives the orphaned job input in the next frame; no request may reach the player from
    // it.
    harness.Input().Tap(0x10000017);
    harness.PumpFrame();  // the job runs with no director
    EXPECT_FALSE(player->HasPendingRequest());
    // No director is left to take the job down, so the test detaches it and pumps once more.
    job->Detach();
    harness.PumpFrame();
}

TEST_F(DirectorTest, SkipLevelIsTheSmallerOfLimitAndMode)
{
    player->skipMode = 5;
    // The level is the smaller of 6 and the player's skip mode, so a mode of 5 gives 5.
    EXPECT_EQ(director->GetSkipLevel(), 6 < 5 ? 6 : 5);
    player->Page()->GetOrCreateString("page_setting/page_skip/pageflag")->Set("wait");
    // A "wait" page_skip flag read from the page drops the skip level to 0.
    director->ReadPageFlow(player->Page());
    EXPECT_EQ(director->GetSkipLevel(), 0);
}

TEST_F(DirectorTest, ScriptErrorsOfAnyLengthReachThePlayer)
{
    const std::string longText(5000, 'x');
    // A 5000-character argument must come through whole, followed by ":7" from the %d.
    director->ReportScriptError("%s:%d", longText.c_str(), 7);
    const std::string errors = player->TakeErrors();
    EXPECT_NE(errors.find(longText + ":7"), std::string::npos);
}

// The hiding fade: 255 * (1 - (cos(pi - pi t / 100) + 1) / 2), worked out
// per 25 ms frame; the way back mirrors it.
TEST_F(DirectorTest, WinHideFadesOutWaitsForAFreshPressAndFadesBackIn)
{
    director->text->SetVisible(true);
    harness.PumpFrame();
    std::vector<int> alphas;
    int32_t hiddenAt = -1;
    // Each frame records the text alpha. The first frame whose window_hide state reads 1 is noted,
    // and three frames later a new tap is queued to end the wait.
    harness.onFrame = [&](int32_t frame) {
        alphas.push_back(director->text->GetAlpha());
        if (hiddenAt < 0 && player->Root()->GetOrCreateLong("avg/window_hide/state")->Get() == 1)
            hiddenAt = frame;
        if (hiddenAt > 0 && frame == hiddenAt + 3)
            harness.Input().Tap(0x10000010);
    };
    harness.Input().Tap(0x10000017);  // the press that asked is still down
    // OnWinHide pumps its own frames until the window is back, so onFrame fires inside this call,
    // and the call returns 1.
    EXPECT_EQ(director->OnWinHide("win_hide", nullptr, player.Get()), 1);
    harness.onFrame = nullptr;
    // Two set-up frames (the counter restarts between them, so the first
    // pass reads 25 ms), then the alphas of 25, 50 and 75 ms.
    ASSERT_GE(alphas.size(), 5u);
    // 25 ms gives 255·(1−(cos 0.75π+1)/2) = 217.7, truncated to 217. 50 ms gives 127.5, truncated
    // to 127. 75 ms gives 37.3, truncated to 37.
    EXPECT_EQ(std::vector<int>(alphas.begin() + 2, alphas.begin() + 5), (std::vector<int>{217, 127, 37}));
    EXPECT_EQ(player->Root()->GetOrCreateLong("avg/window_hide/state")->Get(), 0);
    EXPECT_TRUE(director->text->IsVisible());
    EXPECT_EQ(director->text->GetAlpha(), 255);
    // The way back: 0, 37, 127, 217 before the final 255.
    EXPECT_EQ(std::vector<int>(alphas.end() - 4, alphas.end()), (std::vector<int>{0, 37, 127, 217}));
    // Neither tap leaves a request queued in the player.
    EXPECT_FALSE(player->HasPendingRequest());
}

} // namespace
