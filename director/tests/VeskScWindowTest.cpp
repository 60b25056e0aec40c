// The window bases: effect state and elapsed time as the frame pump drives
// a window in the harness's root job (25 ms per frame).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/VeskScMenuWindow.h"
#include "director/VeskScTextWindow.h"
#include "director/harness/DirectorHarness.h"
#include "kernel/VeskGlobals.h"
#include "platform/null/ScriptedMessageBoxes.h"

namespace {

// Records every UpdateEffect call; the effect "long" runs until 100 ms.
class RecordingWindow final : public VeskScWindow {
public:
    void UpdateEffect(int32_t elapsed) override
    {
        calls.push_back({GetEffect(), elapsed});
        if (GetEffect() == "long") {
            if (elapsed >= 100)
                FinishEffect();
            return;
        }
        VeskScWindow::UpdateEffect(elapsed);
    }
    bool Skip() const { return IsSkipRequested(); }
    std::vector<std::pair<std::string, int32_t>> calls;
};

class VeskScWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = ref_ptr<RecordingWindow>(new RecordingWindow());
        harness.Root()->AddChild(window.Get(), 0);
        harness.PumpFrame();
        window->calls.clear();
    }
    DirectorHarness harness;
    ref_ptr<RecordingWindow> window;
};

TEST_F(VeskScWindowTest, NewWindowFlags)
{
    EXPECT_EQ(window->GetFlags(), 0x5001u);
}

TEST_F(VeskScWindowTest, UnknownEffectEndsInItsFirstFrame)
{
    window->SetEffect("open");
    EXPECT_TRUE(window->IsEffectRunning());
    EXPECT_EQ(window->GetEffect(), "open");
    harness.PumpFrame();
    EXPECT_FALSE(window->IsEffectRunning());
    ASSERT_EQ(window->calls.size(), 1u);
    EXPECT_EQ(window->calls[0], std::make_pair(std::string("open"), 0));
}

TEST_F(VeskScWindowTest, EmptyNameRunsNothing)
{
    window->SetEffect("");
    EXPECT_FALSE(window->IsEffectRunning());
}

TEST_F(VeskScWindowTest, IdleWindowGetsZeroEveryFrame)
{
    harness.PumpFrames(3);
    ASSERT_EQ(window->calls.size(), 3u);
    for (const auto& call : window->calls) {
        EXPECT_EQ(call.first, "");
        EXPECT_EQ(call.second, 0);
    }
}

TEST_F(VeskScWindowTest, ElapsedTimeStartsAtZeroOnTheEffectsFirstFrame)
{
    window->SetEffect("long");
    harness.PumpFrames(6);
    std::vector<int32_t> times;
    for (const auto& call : window->calls)
        times.push_back(call.second);
    // Started at 0 in the first frame, then one 25 ms step per frame; the
    // effect ends at 100 and the idle window gets 0.
    EXPECT_EQ(times, (std::vector<int32_t>{0, 25, 50, 75, 100, 0}));
    EXPECT_FALSE(window->IsEffectRunning());
}

TEST_F(VeskScWindowTest, SkipFlagIsClearedBySetEffectAndFinishEffect)
{
    window->SkipEffect(3);
    EXPECT_TRUE(window->Skip()) << "without an effect only the flag is set";
    window->SetEffect("long");
    EXPECT_FALSE(window->Skip());
    window->SkipEffect(1);
    EXPECT_TRUE(window->Skip());
    window->FinishEffect();
    EXPECT_FALSE(window->Skip());
    EXPECT_FALSE(window->IsEffectRunning());
}

TEST_F(VeskScWindowTest, StartingOverARunningEffectIsReportedAndContinuesItsTime)
{
    ScriptedMessageBoxes boxes;
    GlobalErrorReporter.enabled = true;
    window->SetEffect("long");
    harness.PumpFrames(2);  // 0, 25
    window->SetEffect("long");
    GlobalErrorReporter.enabled = false;
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "エフェクトの終了を待つ必要があります");
    harness.PumpFrame();
    EXPECT_EQ(window->calls.back().second, 50) << "the replaced effect keeps the running timer";
}

// The two abstract bases are complete windows once their operations are
// given; the menu base keeps the menu node for the derived window.
class MinimalMenu final : public VeskScMenuWindow {
public:
    HRESULT SetupItems(IGCDBNode* menu) override
    {
        m_menu = ref_ptr<IGCDBNode>(menu);
        return S_OK;
    }
    bool IsDecided() override { return false; }
};

TEST(VeskScMenuWindow, BaseHoldsNothingUntilSetup)
{
    DirectorHarness harness;
    ref_ptr<MinimalMenu> menu(new MinimalMenu());
    EXPECT_EQ(menu->GetFlags(), 0x5001u);
    EXPECT_FALSE(menu->IsDecided());
}

} // namespace
