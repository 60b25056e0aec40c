// The screen fade functions over the harness's real scene fader: frames
// pumped, the frozen picture kept, the new picture shown after a fade.
// Expected pictures are flat colours painted by the test.
#include <gtest/gtest.h>

#include "director/ScreenFade.h"
#include "director/harness/DirectorHarness.h"
#include "director/tests/HarnessPainter.h"
#include "graphics/IGSceneFader.h"
#include "sprite/VeskSpriteBox.h"

namespace {

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

// A box colour (bytes red, green, blue, alpha) for a frame colour 0xRRGGBB.
uint32_t BoxColour(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16) | 0xFF000000u;
}

// A transition that shows the new picture as it is (its own pixels are not
// under test here).
class ShowNew final : public VeskCountWord<ShowNew, IGFaderPlugin> {
public:
    int32_t GetCaps() override { return 0x1001; }
    HRESULT Begin(int32_t, IGBg*) override { return S_OK; }
    HRESULT BeginEx(int32_t, IGBg*, IGBg*) override { return S_OK; }
    HRESULT Update(int32_t, int32_t, IGBg*) override { return S_OK; }
    HRESULT End() override
    {
        ++ended;
        return S_OK;
    }
    HRESULT Draw(IGBg* destination, const RECT* area, IGBg* now) override
    {
        return destination->Blt(now, 0, 0, 255, nullptr, nullptr, area, BltNormal);
    }
    static inline int ended = 0;
};

class ScreenFadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        box = CreateSpriteBox();
        box->SetSize(800, 600);
        box->SetColor(BoxColour(kRed));
        harness.Root()->AddChild(box.Get(), 0);
        harness.PumpFrame();
    }
    DirectorHarness harness;
    ref_ptr<VeskSpriteBox> box;
};

TEST_F(ScreenFadeTest, ZeroMillisecondFadeShowsTheNewPictureWhenItReturns)
{
    ASSERT_TRUE(FrameMatches(harness, ExpectedFrame(kRed)));
    CaptureScreenForFade();
    box->SetColor(BoxColour(kBlue));
    harness.PumpFrame();
    EXPECT_TRUE(FrameMatches(harness, ExpectedFrame(kRed))) << "the frozen picture stays on top";
    ShowNew::ended = 0;
    RunScreenFade(new ShowNew(), 0);
    EXPECT_FALSE(harness.Fader()->IsFading());
    EXPECT_EQ(ShowNew::ended, 1);
    EXPECT_TRUE(FrameMatches(harness, ExpectedFrame(kBlue)));
}

TEST_F(ScreenFadeTest, SecondCaptureKeepsTheFirstPicture)
{
    CaptureScreenForFade();
    box->SetColor(BoxColour(kBlue));
    CaptureScreenForFade();
    EXPECT_TRUE(FrameMatches(harness, ExpectedFrame(kRed)));
    RunScreenFade(new ShowNew(), 100);
    EXPECT_TRUE(FrameMatches(harness, ExpectedFrame(kBlue)));
}

TEST_F(ScreenFadeTest, FrameCountsOfEachFunction)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        int32_t frames;
    } cases[] = {
        {"stop without a fade: two frames", [] { StopScreenFade(); }, 2},
        {"capture: two frames", [] { CaptureScreenForFade(); }, 2},
        // 100 ms at 25 ms per frame.
        {"pump for 100 ms", [] { PumpFramesFor(100); }, 4},
        {"pump for 0 ms", [] { PumpFramesFor(0); }, 0},
        {"start without waiting: two frames", [] { StartScreenFade(new ShowNew(), 500); }, 2},
        {"stop a running fade: two frames", [] { StopScreenFade(); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t before = harness.FrameCount();
        c.call();
        EXPECT_EQ(harness.FrameCount() - before, c.frames);
    }
    EXPECT_FALSE(harness.Fader()->IsFading());
}

TEST_F(ScreenFadeTest, QuitDuringAFadeLeavesThroughTheException)
{
    CaptureScreenForFade();
    harness.quitAtFrame = harness.FrameCount() + 3;
    EXPECT_THROW(RunScreenFade(new ShowNew(), 1000), VeskAppQuitException);
    harness.quitAtFrame = 0;
}

} // namespace
