// The harness's injected input and the fakes other tests stand on: what
// each frame shows of a tap and a hold, the fake windows' timed effects and
// decision, and the fake player's requests and skip mode.
#include <gtest/gtest.h>

#include "director/harness/DirectorHarness.h"
#include "director/tests/FakeMenuWindow.h"
#include "director/tests/FakeScPlayer.h"
#include "director/tests/FakeTextWindow.h"
#include "director/tests/HarnessPainter.h"

namespace {

// A tap and a hold both show triggered, repeat and held in their first frame. After that the tap
// is gone, while the hold stays held until ReleaseHold, shows released for one frame, then reads
// zero.
TEST(DirectorHarness, TapAndHoldAsTheFramesSeeThem)
{
    DirectorHarness harness;
    HarnessInput& input = harness.Input();
    // Injected input takes effect only when a frame is pumped, so nothing is asserted before
    // PumpFrame.
    input.Tap(7);
    input.Hold(9);
    harness.PumpFrame();
    EXPECT_EQ(input.GetState(7), ActionTriggered | ActionRepeat | ActionHeld);
    EXPECT_EQ(input.GetState(9), ActionTriggered | ActionRepeat | ActionHeld);
    EXPECT_TRUE(input.AnyTriggered());
    harness.PumpFrame();
    EXPECT_EQ(input.GetState(7), 0) << "a tap lasts one frame";
    EXPECT_EQ(input.GetState(9), ActionHeld);
    EXPECT_FALSE(input.AnyTriggered());
    EXPECT_TRUE(input.AnyActive());
    input.ReleaseHold(9);
    harness.PumpFrame();
    EXPECT_EQ(input.GetState(9), ActionReleased);
    harness.PumpFrame();
    EXPECT_EQ(input.GetState(9), 0);
}

TEST(DirectorHarness, ClockStepsAndEmptyFrameIsBlack)
{
    // At 40 ms a frame, three frames move the clock by 3 x 40 = 120. With nothing attached, the
    // frame is black everywhere.
    DirectorHarness harness(40);
    const uint32_t start = harness.Now();
    harness.PumpFrames(3);
    EXPECT_EQ(harness.Now() - start, 120u);
    EXPECT_TRUE(FrameMatches(harness, ExpectedFrame(0)));
}

TEST(FakeTextWindow, BoxAtItsPlaceAndTimedTextEffect)
{
    DirectorHarness harness;
    ref_ptr<FakeTextWindow> window(new FakeTextWindow());
    harness.Root()->AddChild(window.Get(), 100);
    harness.PumpFrame();
    ExpectedFrame expected;
    // The right and bottom edges are exclusive, so (0, 450)-(800, 600) is exactly the 800 x 150
    // box.
    expected.Rect(0, 450, 800, 600, FakeTextWindow::kColour);
    EXPECT_TRUE(FrameMatches(harness, expected));

    window->textEffectMs = 100;
    window->SetEffect("text_effect");
    // The effect's elapsed time is below the 100 ms set here, so it keeps running. At 100 ms
    // UpdateEffect finishes it.
    harness.PumpFrames(4);  // 0, 25, 50, 75
    EXPECT_TRUE(window->IsEffectRunning());
    harness.PumpFrame();  // 100
    EXPECT_FALSE(window->IsEffectRunning());

    window->SetEffect("text_effect");
    harness.PumpFrame();
    // The skip request makes the next UpdateEffect finish the effect, even though its time is not
    // yet up.
    window->SkipEffect(3);
    harness.PumpFrame();
    EXPECT_FALSE(window->IsEffectRunning()) << "a skip ends the typing";
}

TEST(FakeMenuWindow, OpensDecidesAndWritesTheId)
{
    DirectorHarness harness;
    ref_ptr<FakeMenuWindow> menu(new FakeMenuWindow());
    ref_ptr<IGCDBNode> node(new VeskCDBNode());
    menu->decideId = 4;
    menu->SetupItems(node.Get());
    harness.Root()->AddChild(menu.Get(), 110);
    // The alpha ramps 255 * elapsed / 100 over five frames: 0, 63, 127, 191, then 255 at 100 ms,
    // which ends the open effect.
    menu->SetEffect("open");
    int frames = 0;
    while (menu->IsEffectRunning() && frames < 100) {
        harness.PumpFrame();
        ++frames;
    }
    EXPECT_EQ(frames, 5) << "0, 25, 50, 75 and 100 ms";
    EXPECT_EQ(menu->GetAlpha(), 255);
    // With decideAfterFrames at 2, idle frames 1 and 2 do not decide. The third exceeds 2 and
    // writes decideId.
    harness.PumpFrames(2);
    EXPECT_FALSE(menu->IsDecided());
    harness.PumpFrame();
    EXPECT_TRUE(menu->IsDecided());
    EXPECT_EQ(node->GetOrCreateLong("result/id")->Get(), 4);
}

TEST(FakeScPlayer, RequestsFollowThePlayersRulesAndSkipModeIsSet)
{
    ScopedManualClock clock;
    ref_ptr<FakeScPlayer> player(new FakeScPlayer());
    auto log = RecordRequests(player.Get(), {"system", "qsave", "qload"});
    // Two posts come before any call, so the second replaces the first. CallRequest runs only
    // because the fake player stands at run depth 1.
    player->PostRequest("qsave", nullptr);
    player->PostRequest("system", "free");
    EXPECT_TRUE(player->HasPendingRequest());
    EXPECT_EQ(player->CallRequest(), VESK_SC_SEQ_CONTINUE);
    EXPECT_EQ(*log, (std::vector<std::string>{"system:free"})) << "the last post wins";
    EXPECT_FALSE(player->HasPendingRequest());

    // Any value of zero or more replaces the player's own rule.
    player->skipMode = 3;
    EXPECT_EQ(player->GetSkipMode(), 3);
    // NextPage moves the current page to the previous one, so a previous page now exists.
    player->NextPage()->GetOrCreateString("text/text")->Set("b");
    EXPECT_NE(player->GetPrevPageNode(), nullptr);
}

} // namespace
