// The engine display's own scene fader: made through its class GUID on the
// first frame and again whenever the logical screen changes, and working on
// that display's root job (a frozen picture is what the display shows).
#include <gtest/gtest.h>

#include <memory>

#include "graphics/IGDisplay.h"
#include "graphics/IGSceneFader.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskRootJob.h"
#include "platform/Platform.h"
#include "platform/null/ManualClock.h"
#include "sprite/VeskSpriteBox.h"
#include "sprite/tests/SpriteTestSupport.h"

namespace {

constexpr int kW = 64;
constexpr int kH = 32;
// Box colours are the bytes red, green, blue, alpha (0xAABBGGRR); the
// frame pixels are 0xRRGGBB.
constexpr uint32_t kRedBox = 0xFF0000FFu, kBlueBox = 0xFFFF0000u;
constexpr uint32_t kRedPixel = 0xFF0000u, kBluePixel = 0x0000FFu;

class DisplaySceneFaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PlatformHasDisplay())
            GTEST_SKIP() << "no display";
        clock = std::make_unique<ScopedManualClock>();
        ASSERT_EQ(CreateInstance(CLSID_VeskDisplayDx9, &display), S_OK);
        ASSERT_EQ(display->Init(nullptr, kW, kH, 32, false, kW, kH, 32, kDisplayBackEndGdi), S_OK);
        ASSERT_NE(display->GetRootJob(), nullptr);
        scene = CreateSpriteBox();
        ASSERT_TRUE(scene.IsValid());
        scene->SetSize(kW, kH);
        scene->SetColor(kRedBox);
        display->GetRootJob()->AddChild(scene.Get(), 0);
        display->Frame(true);
    }
    void TearDown() override
    {
        if (!display.IsValid())
            return;
        if (IGSceneFader* fader = display->GetSceneFader())
            fader->Stop();
        display->GetRootJob()->DetachAll();
        display->Frame(true);
        display->Term();
        display.Release();
        clock.reset();
    }

    // What the display shows is the flat colour everywhere (the expected
    // frame is that one fill).
    bool ShowsOnly(uint32_t pixel)
    {
        ref_ptr<IGBg> shown;
        EXPECT_EQ(CreateInstance(CLSID_VeskBg, &shown), S_OK);
        EXPECT_EQ(display->CaptureScreen(shown.Get()), S_OK);
        int32_t w = 0, h = 0;
        shown->GetSize(&w, &h);
        if (w != kW || h != kH)
            return false;
        for (int32_t i = 0; i < w * h; ++i)
            if ((shown->GetBits()[i] & 0xFFFFFF) != pixel)
                return false;
        return true;
    }

    std::unique_ptr<ScopedManualClock> clock;
    ref_ptr<IGDisplay> display;
    ref_ptr<VeskSpriteBox> scene;
};

TEST_F(DisplaySceneFaderTest, TheDisplaysFaderFreezesWhatTheDisplayShows)
{
    IGSceneFader* fader = display->GetSceneFader();
    ASSERT_NE(fader, nullptr) << "made by its class GUID on the first frame";
    EXPECT_FALSE(fader->IsFading());
    // Init answers the root job's result and puts the effector on it: the
    // fader knows the display it was handed.
    ASSERT_EQ(fader->Init(), S_OK);
    EXPECT_TRUE(fader->IsInitialized());
    EXPECT_TRUE(fader->IsFading());
    display->Frame(true);
    scene->SetColor(kBlueBox);
    display->Frame(true);
    display->Frame(true);
    EXPECT_TRUE(ShowsOnly(kRedPixel)) << "the picture of the first frame after Init stays on";
    EXPECT_EQ(fader->Stop(), S_OK);
    display->Frame(true);
    display->Frame(true);
    EXPECT_FALSE(fader->IsFading());
    EXPECT_TRUE(ShowsOnly(kBluePixel)) << "the scene underneath once the fader is stopped";
}

TEST_F(DisplaySceneFaderTest, ANewLogicalScreenBringsANewFaderOnTheSameDisplay)
{
    ref_ptr<IGSceneFader> first(display->GetSceneFader());
    ASSERT_TRUE(first.IsValid());
    display->Frame(true);
    EXPECT_EQ(display->GetSceneFader(), first.Get()) << "same logical screen: same fader";
    display->SetLogicalSize(kW, kH, 16);
    display->Frame(true);
    IGSceneFader* second = display->GetSceneFader();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.Get());
    EXPECT_FALSE(second->IsInitialized());
    EXPECT_FALSE(second->IsFading());
    ASSERT_EQ(second->Init(), S_OK);
    EXPECT_TRUE(second->IsFading()) << "the new fader works on the display's root job too";
    second->Stop();
    display->Frame(true);
    EXPECT_FALSE(second->IsFading());
}

} // namespace
