// The scene transition choice: parameters with their defaults and
// conversions, the duration rule and the plug-in made per type. Expected
// values are the page settings' documented conversions worked by hand.
#include <gtest/gtest.h>

#include "director/SceneFadeChoice.h"
#include "director/ScreenFade.h"
#include "director/SfCrossFade.h"
#include "director/SfShadingOffFade.h"
#include "director/SfBlockFade.h"
#include "director/SfPanelFade.h"
#include "director/SfRasterFade.h"
#include "director/SfRotateFade.h"
#include "director/SfZoomFade.h"
#include "director/SfWipe.h"
#include "director/tests/DirectorFixture.h"
#include "director/tests/TransitionGolden.h"
#include "storage/StorageCreators.h"

namespace {

// Every parameter is stored as a string under page_setting/scene_fade/param/<name>, so numbers,
// booleans and keywords all go through ReadSceneFadeParams' own conversions. A fresh node per call
// keeps the cases from sharing settings.
ref_ptr<IGCDBNode> PageWith(const char* type, std::vector<std::pair<const char*, const char*>> params)
{
    ref_ptr<IGCDBNode> page = CreateCDBNode();
    page->GetOrCreateString("page_setting/scene_fade/type")->Set(type);
    for (auto [name, value] : params)
        page->GetOrCreateString((std::string("page_setting/scene_fade/param/") + name).c_str())->Set(value);
    return page;
}

// The table pins the duration rule. A time of 0 with mask 4 gives 400 ms, and every other mask, 0
// included, gives 1000 ms. A nonzero time replaces either, as 250 does. "high" halves the result
// with integer division: 1000 becomes 500, 400 becomes 200 and 1 becomes 0. "High" counts as
// normal, so the effect name is matched with its case.
TEST(SceneFadeChoice, Durations)
{
    struct Case {
        int32_t time, mask;
        const char* effect;
        int32_t expected;
    } cases[] = {
        {0, 4, "normal", 400},  {0, 1, "normal", 1000}, {0, 2, "normal", 1000}, {0, 7, "normal", 1000},
        {0, 8, "normal", 1000}, {0, 0x10, "normal", 1000}, {0, 0, "normal", 1000}, {250, 4, "normal", 250},
        {1000, 0, "high", 500}, {0, 4, "high", 200},     {1, 0, "high", 0},      {0, 4, "High", 400},
    };
    for (const Case& c : cases) {
        // The trace carries all three inputs, so a failing row can be told apart from rows with
        // the same expected value.
        SCOPED_TRACE(std::to_string(c.time) + " " + std::to_string(c.mask) + " " + c.effect);
        EXPECT_EQ(SceneFadeTime(c.time, c.mask, c.effect), c.expected);
    }
}

TEST(SceneFadeChoice, ParametersAndDefaults)
{
    {
        // An empty node yields every default.
        SCOPED_TRACE("defaults, and the settings created when read");
        ref_ptr<IGCDBNode> page = CreateCDBNode();
        const SceneFadeParams p = ReadSceneFadeParams(page.Get());
        EXPECT_EQ(p.curve, 1);
        EXPECT_EQ(p.range, 32);
        EXPECT_FALSE(p.invert);
        EXPECT_EQ(p.shadeKind, 0);
        EXPECT_EQ(p.rotateFlags, 0x11);
        EXPECT_FLOAT_EQ(p.turns, 0.5f);
        EXPECT_TRUE(p.blockRotate);
        EXPECT_EQ(p.wipeWidth, 800);
        EXPECT_EQ(p.rasterAd, 800);
        // Reading creates the time setting on the page but leaves param/range absent, so only some
        // settings are written back when read.
        EXPECT_NE(page->GetData("page_setting/scene_fade/time"), nullptr);
        EXPECT_EQ(page->GetData("page_setting/scene_fade/param/range"), nullptr);
    }
    // The expected ranges keep the low byte of the magnitude, and a negative value sets invert.
    // 300 = 256 + 44 gives 44, and 2147483648 has a low byte of 0. 99999999999 first saturates to
    // 0x7FFFFFFF, whose low byte is 0xFF. Keyword settings are judged by their letters. The first
    // letter of "both", "prev" and "True" selects flags. "yes", "x" and "" select none and give 0
    // rather than the default 0x11. The shade type "" gives 2, not the missing-setting default of
    // 0.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> params;
        std::function<void(const SceneFadeParams&)> check;
    } cases[] = {
        {"range -48: 48 inverted", {{"range", "-48"}}, [](auto& p) { EXPECT_EQ(p.range, 48); EXPECT_TRUE(p.invert); }},
        {"range 300: 44", {{"range", "300"}}, [](auto& p) { EXPECT_EQ(p.range, 44); EXPECT_FALSE(p.invert); }},
        {"range of the smallest int", {{"range", "-2147483648"}}, [](auto& p) { EXPECT_EQ(p.range, 0); EXPECT_TRUE(p.invert); }},
        {"range beyond 32 bits saturates", {{"range", "99999999999"}}, [](auto& p) { EXPECT_EQ(p.range, 0xFF); }},
        {"round 90: a quarter turn", {{"round", "90"}}, [](auto& p) { EXPECT_FLOAT_EQ(p.turns, 0.25f); }},
        {"empty round: none", {{"round", ""}}, [](auto& p) { EXPECT_EQ(p.turns, 0.0f); }},
        {"round not finite: none", {{"round", "inf"}}, [](auto& p) { EXPECT_EQ(p.turns, 0.0f); }},
        {"time_ratio nan: 0", {{"time_ratio", "nan"}}, [](auto& p) { EXPECT_EQ(p.timeRatio, 0.0f); }},
        {"rotate b, zoom p, reverce T", {{"rotate", "both"}, {"zoom", "prev"}, {"reverce", "True"}},
         [](auto& p) { EXPECT_EQ(p.rotateFlags, 0x20 | 3 | 4); }},
        {"reverce y sets nothing", {{"reverce", "yes"}, {"rotate", "x"}, {"zoom", ""}},
         [](auto& p) { EXPECT_EQ(p.rotateFlags, 0); }},
        {"shadeoff r", {{"type", "reverse"}}, [](auto& p) { EXPECT_EQ(p.shadeKind, 1); }},
        {"shadeoff N", {{"type", "Normal"}}, [](auto& p) { EXPECT_EQ(p.shadeKind, 0); }},
        {"shadeoff b", {{"type", "both"}}, [](auto& p) { EXPECT_EQ(p.shadeKind, 2); }},
        {"shadeoff empty", {{"type", ""}}, [](auto& p) { EXPECT_EQ(p.shadeKind, 2); }},
        {"flush TRUE", {{"flush", "TRUE"}}, [](auto& p) { EXPECT_TRUE(p.flush); }},
        {"block rotate True is false", {{"rotate", "True"}}, [](auto& p) { EXPECT_FALSE(p.blockRotate); }},
        {"atoi leading number", {{"size", " 12px"}, {"t", "x"}}, [](auto& p) { EXPECT_EQ(p.blockSize, 12); EXPECT_EQ(p.rasterT, 0); }},
    };
    // Every case uses the unknown type "x", so the parameters are read the same whatever the type.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IGCDBNode> page = PageWith("x", c.params);
        c.check(ReadSceneFadeParams(page.Get()));
    }
}

// MakeSceneFade returns an invalid pointer for a type it does not know, "Cross" included, so
// matching is case-sensitive and the caller supplies the fallback. A missing rule file still gives
// a cross fade.
TEST_F(DirectorTest, PluginPerType)
{
    struct Case {
        const char* name;
        const char* type;
        std::vector<std::pair<const char*, const char*>> params;
        const char* made;  // the plug-in's kind, or null (the caller's fallback)
    } cases[] = {
        {"cross without a file", "cross", {{"trans", "0"}}, "cross"},
        {"cross with a missing rule file: curve 4", "cross", {{"file", "nothere.amp"}}, "cross"},
        {"shadeoff", "shadeoff", {}, "shade"},
        {"a case variant of cross", "Cross", {}, nullptr},
        {"an unknown type", "fizz", {}, nullptr},
        {"wipe", "wipe", {{"dir", "UP"}}, "wipe"},
        {"block", "block", {}, "block"},
        {"raster", "raster", {}, "raster"},
        {"rotate", "rotate", {}, "rotate"},
        {"zoom", "zoom", {}, "zoom"},
        {"panel", "panel", {{"type", "5"}}, "panel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IGCDBNode> page = PageWith(c.type, c.params);
        ref_ptr<IGFaderPlugin> plugin = MakeSceneFade(ReadSceneFadeParams(page.Get()));
        // A null kind expects no plug-in at all.
        if (c.made == nullptr) {
            EXPECT_FALSE(plugin.IsValid());
            continue;
        }
        ASSERT_TRUE(plugin.IsValid());
        const std::string made = c.made;
        // Only the wipe case checks more than the class. "UP" must give direction 1. A failed cast
        // yields -1, so a wrong class also fails the comparison.
        if (made == "cross")
            EXPECT_NE(dynamic_cast<SfCrossFade*>(plugin.Get()), nullptr);
        else if (made == "shade")
            EXPECT_NE(dynamic_cast<SfShadingOffFade*>(plugin.Get()), nullptr);
        else if (made == "wipe")
            EXPECT_EQ(dynamic_cast<SfWipe*>(plugin.Get()) != nullptr ? dynamic_cast<SfWipe*>(plugin.Get())->GetDirection() : -1, 1);
        else if (made == "block")
            EXPECT_NE(dynamic_cast<SfBlockFade*>(plugin.Get()), nullptr);
        else if (made == "raster")
            EXPECT_NE(dynamic_cast<SfRasterFade*>(plugin.Get()), nullptr);
        else if (made == "rotate")
            EXPECT_NE(dynamic_cast<SfRotateFade*>(plugin.Get()), nullptr);
        else if (made == "zoom")
            EXPECT_NE(dynamic_cast<SfZoomFade*>(plugin.Get()), nullptr);
        else
            EXPECT_NE(dynamic_cast<SfPanelFade*>(plugin.Get()), nullptr);
    }
    // The alpha map named by the missing-file case cannot be loaded, yet that case still got a
    // cross fade.
    EXPECT_FALSE(LoadAlphaMap("pic/nothere.amp").IsValid());
}

// With nonwait unset, SelectSceneFade returns only after the fade ends, advancing the harness
// clock as it pumps frames. Each row allows 150 ms above the duration, which is six 25 ms frames.
TEST_F(DirectorTest, SelectSceneFadeWaitsForTheDuration)
{
    struct Case {
        const char* name;
        const char* effect;
        const char* type;
        int32_t mask;
        int32_t minMs, maxMs;
    } cases[] = {
        // The wait pumps frames of 25 ms until the fade ends, plus a few
        // frames around the start.
        {"stands only: 400 ms", "normal", "cross", 4, 400, 550},
        {"a background: 1000 ms", "normal", "cross", 2, 1000, 1150},
        {"high: 200 ms", "high", "cross", 4, 200, 350},
        {"none: an instant cut", "none", "shadeoff", 2, 0, 150},
        {"high, unknown type, time 1: 700 ms", "high", "fizz", 0, 700, 850},
        {"zoom between pages without pictures: 1000 ms", "normal", "zoom", 1, 1000, 1150},
        {"block for stands: 400 ms", "normal", "block", 4, 400, 550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen effect is a config setting read at selection time, and each case overwrites
        // the previous one.
        player->GetConfigNode()->GetOrCreateString("view/screen_effect")->Set(c.effect);
        ref_ptr<IGCDBNode> page = PageWith(c.type, {});
        // Only the unknown type gets time 1. With "high" it still waits 700 ms, unlike the 0 that
        // SceneFadeTime gives for it.
        if (std::string(c.type) == "fizz")
            page->GetOrCreateLong("page_setting/scene_fade/time")->Set(1);
        // The screen is captured before each selection, as in every fade these tests start.
        CaptureScreenForFade();
        const uint32_t before = harness.Now();
        EXPECT_EQ(director->SelectSceneFade(page.Get(), c.mask), S_OK);
        // Now() is unsigned, so the difference is taken before the cast to a signed count.
        const int32_t spent = int32_t(harness.Now() - before);
        EXPECT_GE(spent, c.minMs);
        EXPECT_LE(spent, c.maxMs);
        EXPECT_FALSE(harness.Fader()->IsFading());
    }
}

// RecordingFader passes calls to the real fader and records the start count, the total time and
// the plug-in started. "none" always starts a 0 ms cross fade with curve 4, whatever the type.
// "Cross" falls back to curve 4 while "cross" keeps its trans 0. With nonwait set, SelectSceneFade
// returns with the fade still running after pumping 2 frames, or 5 for a shading-off fade.
TEST_F(DirectorTest, SelectSceneFadeHandsTheFaderItsTransition)
{
    struct Case {
        const char* name;
        const char* effect;
        const char* type;
        std::vector<std::pair<const char*, const char*>> params;
        int32_t time, mask, nonwait;
        const char* kind;
        int32_t curve;  // of a cross fade, else -1
        int32_t total;
        int32_t frames;  // pumped inside SelectSceneFade when it does not wait, else -1
    } cases[] = {
        {"cross with its curve, stands: 400 ms", "normal", "cross", {{"trans", "0"}}, 0, 4, 0, "cross", 0, 400, -1},
        {"a case variant of cross: the fallback of curve 4", "normal", "Cross", {{"trans", "0"}}, 250, 4, 0, "cross", 4,
         250, -1},
        {"unknown type, 1 ms halved to 0: 700 ms", "high", "fizz", {}, 1, 0, 0, "cross", 4, 700, -1},
        {"none: a 0 ms cut whatever the type", "none", "rotate", {}, 0, 2, 0, "cross", 4, 0, -1},
        {"high halves the mask's 1000", "high", "panel", {}, 0, 1, 0, "panel", -1, 500, -1},
        {"not waiting: started, two frames", "normal", "raster", {}, 0, 0x10, 1, "raster", -1, 1000, 2},
        {"a shading-off fade not waited for: three frames more", "normal", "shadeoff", {}, 300, 4, 1, "shade", -1, 300,
         5},
        {"wipe", "normal", "wipe", {}, 0, 8, 0, "wipe", -1, 1000, -1},
        {"block", "normal", "block", {}, 0, 2, 0, "block", -1, 1000, -1},
        {"zoom", "normal", "zoom", {}, 0, 1, 0, "zoom", -1, 1000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->GetConfigNode()->GetOrCreateString("view/screen_effect")->Set(c.effect);
        ref_ptr<IGCDBNode> page = PageWith(c.type, c.params);
        page->GetOrCreateLong("page_setting/scene_fade/time")->Set(c.time);
        page->GetOrCreateLong("page_setting/scene_fade/nonwait")->Set(c.nonwait);
        using transition_golden::RecordingFader;
        // The recorder is installed per case and removed again at the end of the loop.
        ref_ptr<RecordingFader> fader(new RecordingFader(harness.RealFader()));
        harness.SetSceneFader(fader.Get());
        CaptureScreenForFade();
        // The frame count before the call measures the frames pumped inside SelectSceneFade.
        const int32_t before = harness.FrameCount();
        EXPECT_EQ(director->SelectSceneFade(page.Get(), c.mask), S_OK);
        const int32_t frames = harness.FrameCount() - before;
        EXPECT_EQ(fader->starts, 1);
        EXPECT_EQ(fader->total, c.total);
        IGFaderPlugin* made = fader->started.Get();
        // A plug-in matching none of the casts is named "none", so an unexpected class fails the
        // kind comparison instead of crashing.
        const std::string kind = dynamic_cast<SfCrossFade*>(made) != nullptr        ? "cross"
                                 : dynamic_cast<SfShadingOffFade*>(made) != nullptr ? "shade"
                                 : dynamic_cast<SfRotateFade*>(made) != nullptr     ? "rotate"
                                 : dynamic_cast<SfZoomFade*>(made) != nullptr       ? "zoom"
                                 : dynamic_cast<SfPanelFade*>(made) != nullptr      ? "panel"
                                 : dynamic_cast<SfBlockFade*>(made) != nullptr      ? "block"
                                 : dynamic_cast<SfWipe*>(made) != nullptr           ? "wipe"
                                 : dynamic_cast<SfRasterFade*>(made) != nullptr     ? "raster"
                                                                                    : "none";
        EXPECT_EQ(kind, c.kind);
        // The curve is checked only for rows that give one and only when a cross fade was made,
        // because the static_cast is valid only then.
        if (c.curve >= 0 && kind == "cross") {
            EXPECT_EQ(static_cast<SfCrossFade*>(made)->GetCurve(), c.curve);
        }
        if (c.frames >= 0) {
            EXPECT_EQ(frames, c.frames);
            EXPECT_TRUE(harness.Fader()->IsFading());
        } else {
            EXPECT_FALSE(harness.Fader()->IsFading());
        }
        // Stopping the real fader and pumping two frames leaves it idle for the next case, since
        // not-waiting cases end with a fade still running.
        harness.RealFader()->Stop();
        harness.PumpFrames(2);
        harness.SetSceneFader(nullptr);
    }
}

} // namespace
