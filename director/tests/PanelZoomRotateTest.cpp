// SfPanelFade, SfZoomFade and SfRotateFade: panel grids and orders, zoom
// placements read from the pages, the rotate poses, and golden frames on
// the harness. Expected frames come from the test's own geometry: which
// panel, rectangle or turned rectangle covers a pixel, painted in flat
// colours; pixels within a couple of pixels of a turned edge are left out.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "director/SceneFadeChoice.h"
#include "director/SfPanelFade.h"
#include "director/SfRotateFade.h"
#include "director/SfZoomFade.h"
#include "director/tests/TransitionGolden.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "storage/StorageCreators.h"

namespace {

using transition_golden::kNew;
using transition_golden::kOld;
using transition_golden::TransitionGolden;

// Exercises three scene transitions, both directly and through the TransitionGolden harness.
// SfPanelFade is begun on flat pictures to check its panel size, padding, start times, and the
// alpha and corners it sets after Update; its static OrderOf gives each cell of the 8 x 6 grid its
// place in a pattern. ReadZoomPlacements is fed two pages and loaders that log their calls, and
// SfZoomFade is updated and drawn by hand to see where the shrinking picture lands.
// SfRotateFade::PoseAt is checked at fixed progress values, and the golden tests recompute every
// expected pixel from the same easing and pose formulas.
constexpr double kPi = 3.141592;

// Makes a w x h picture filled with one colour at full alpha (0xFF in the top byte).
ref_ptr<IGBg> Picture(int32_t w, int32_t h, uint32_t rgb)
{
    ref_ptr<IGBg> image;
    CreateInstance(CLSID_VeskBg, &image);
    image->Create(w, h, false, false);
    image->Fill(0xFF000000u | rgb, nullptr);
    return image;
}

TEST(SfPanelFade, GridsPaddingAndOrder)
{
    struct Case {
        const char* name;
        int32_t w, h, size, panels, paddedHeight;
    } cases[] = {
        {"800 x 600: 8 x 6 panels of 100, no padding", 800, 600, 100, 48, 600},
        {"1280 x 720: 8 x 5 panels of 160, 40 rows above", 1280, 720, 160, 40, 800},
        {"a small picture", 30, 7, 4, 16, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<SfPanelFade> fade(new SfPanelFade(0));
        EXPECT_EQ(fade->GetCaps(), 0x3001);
        ref_ptr<IGBg> old = Picture(c.w, c.h, kOld);
        fade->Begin(1000, old.Get());
        EXPECT_EQ(fade->GetPanelSize(), c.size);
        EXPECT_EQ(fade->GetPanels().size(), size_t(c.panels));
        ASSERT_NE(fade->GetPadded(), nullptr);
        EXPECT_EQ(fade->GetPadded()->GetSize()->cy, c.paddedHeight);
        // shift is the number of padding rows above the picture. It is (800 - 720) / 2 = 40 for
        // the wide case and (8 - 7) / 2 = 0 for the small one, which skips the padding check.
        const int32_t shift = (c.paddedHeight - c.h) / 2, middle = fade->GetPadded()->GetSize()->cx / 2;
        if (shift > 0) {
            // The row just above the picture is padding, with its colour channels at 0.
            EXPECT_EQ(fade->GetPadded()->GetRowTable()[shift - 1][middle] & 0xFFFFFF, 0u);
        }
        EXPECT_EQ(fade->GetPadded()->GetRowTable()[shift][middle] & 0xFFFFFF, kOld);
    }
    {
        SCOPED_TRACE("pattern 0 over 1000 ms");
        ref_ptr<SfPanelFade> fade(new SfPanelFade(0));
        ref_ptr<IGBg> old = Picture(800, 600, kOld);
        fade->Begin(1000, old.Get());
        // The 1000 ms fade splits into 500 ms of staggered starts and 500 ms for each panel.
        EXPECT_EQ(fade->GetPanelTime(), 500);
        EXPECT_EQ(fade->GetSpread(), 500);
        // Latest first: the bottom-right panel (48: 48 x 500 / 49 = 489) is
        // drawn first, the top-left one (1: 10 ms) last.
        const SfPanelFade::Panel& first = fade->GetPanels().front();
        EXPECT_EQ(first.start, 489);
        EXPECT_EQ(first.centreX, 750);
        EXPECT_EQ(first.centreY, 550);
        const SfPanelFade::Panel& last = fade->GetPanels().back();
        EXPECT_EQ(last.start, 10);
        EXPECT_EQ(last.centreX, 50);
        EXPECT_EQ(last.centreY, 50);
        // At its end a panel is invisible, turned by 30 degrees and scaled by
        // 1.2: the corner (-50, -50) lands at (28.04, -31.96).
        fade->Update(1000, 1000, nullptr);
        EXPECT_EQ(last.alpha, 0);
        EXPECT_EQ(last.corners[0].x, 28);
        EXPECT_EQ(last.corners[0].y, -31);
        // Before its start: its own cell, the lower corners one further out.
        fade->Update(1000, 0, nullptr);
        EXPECT_EQ(last.alpha, 255);
        EXPECT_EQ(last.corners[0].x, 0);
        EXPECT_EQ(last.corners[2].x, 1);
        EXPECT_EQ(last.corners[3].y, 101);
    }
    {
        SCOPED_TRACE("numbers outside 0 to 7 are pattern 0; the table's irregular cells");
        // Patterns 9, -1 and 8 all give the plain row-major order r * 8 + c + 1, as pattern 0
        // does; for example, row 2, column 3 gets 20.
        for (int32_t pattern : {9, -1, 8})
            for (int32_t r = 0; r < 6; ++r)
                for (int32_t c = 0; c < 8; ++c)
                    ASSERT_EQ(SfPanelFade::OrderOf(pattern, r, c), r * 8 + c + 1);
        // Pattern 6 swaps neighbours: (1, 4) and (1, 5) run 20 then 19, while (4, 4) and (4, 5)
        // run 13 then 14.
        EXPECT_EQ(SfPanelFade::OrderOf(6, 1, 4), 20);
        EXPECT_EQ(SfPanelFade::OrderOf(6, 1, 5), 19);
        EXPECT_EQ(SfPanelFade::OrderOf(6, 4, 4), 13);
        EXPECT_EQ(SfPanelFade::OrderOf(6, 4, 5), 14);
        EXPECT_EQ(SfPanelFade::OrderOf(2, 3, 2), 0);
        EXPECT_EQ(SfPanelFade::OrderOf(7, 5, 6), 27);
    }
    {
        SCOPED_TRACE("an empty picture has no panels; a 0 ms fade ends at once");
        ref_ptr<SfPanelFade> fade(new SfPanelFade(3));
        ref_ptr<IGBg> empty;
        CreateInstance(CLSID_VeskBg, &empty);
        // The picture was never given a size with Create, and Begin builds no panels for it.
        fade->Begin(0, empty.Get());
        EXPECT_TRUE(fade->GetPanels().empty());
        ref_ptr<IGBg> old = Picture(80, 60, kOld);
        // The same fade object is begun again on a real picture. With a total of 0, the first
        // Update at 0 already leaves every panel at alpha 0.
        fade->Begin(0, old.Get());
        fade->Update(0, 0, nullptr);
        for (const SfPanelFade::Panel& p : fade->GetPanels())
            EXPECT_EQ(p.alpha, 0);
    }
}

TEST(SfZoomFade, PlacementsFromThePages)
{
    struct Case {
        const char* name;
        int32_t prevCg, prevBg, cg, bg;
        std::vector<std::string> loads;  // in order
        bool fromPicture;
    } cases[] = {
        {"the same cg: no from picture", 1, 0, 1, 0, {"cg 1"}, false},
        {"another cg", 1, 0, 2, 0, {"cg 1", "cg 2"}, true},
        {"the same bg: no from picture", 0, 3, 0, 3, {"bg 3"}, false},
        {"a bg to a cg over the same bg", 0, 3, 2, 3, {"bg 3", "cg 2"}, true},
        {"another bg", 0, 3, 0, 4, {"bg 3", "bg 4"}, true},
        {"a cg to a bg", 5, 3, 0, 3, {"cg 5", "bg 3"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IGCDBNode> prev = CreateCDBNode(), cur = CreateCDBNode();
        prev->GetOrCreateLong("plane/cg/no")->Set(c.prevCg);
        prev->GetOrCreateLong("plane/bg/no")->Set(c.prevBg);
        cur->GetOrCreateLong("plane/cg/no")->Set(c.cg);
        cur->GetOrCreateLong("plane/bg/no")->Set(c.bg);
        for (IGCDBNode* page : {prev.Get(), cur.Get()})
            for (const char* plane : {"cg", "bg"}) {
                IGCDBDataLongArray* zoom =
                    page->GetOrCreateLongArray((std::string("plane/") + plane + "/plane_info/zoom").c_str());
                // The previous page gets zoom 8192 and the current page 2048, read back as 2.0 and
                // 0.5, and 4096 reads as 1.0 for Y, so the stored values are in units of 1/4096.
                zoom->Set(page == prev.Get() ? 8192 : 2048, 0);
                zoom->Set(4096, 1);
                IGCDBDataLongArray* pos =
                    page->GetOrCreateLongArray((std::string("plane/") + plane + "/plane_info/pos").c_str());
                pos->Set(page == prev.Get() ? 10 : -30, 0);
                // The cg and bg planes get the same zoom and x but different y (7 and 9), so each
                // page's y shows which plane's placement was read: the cg's when the cg number is
                // not 0, otherwise the bg's.
                pos->Set(plane[0] == 'c' ? 7 : 9, 1);
            }
        std::vector<std::string> loads;
        // Builds one loader per table that logs "kind n" in call order and hands back a small
        // picture, so the test sees which pictures were fetched and in what order.
        const auto loader = [&loads](const char* kind) {
            return [&loads, kind](int32_t n) {
                loads.push_back(std::string(kind) + " " + std::to_string(n));
                return Picture(4, 4, kOld);
            };
        };
        ZoomPlane from, to;
        ReadZoomPlacements(prev.Get(), cur.Get(), loader("cg"), loader("bg"), &from, &to);
        // When both pages show the same picture, it is loaded once and only the current placement
        // gets it. Otherwise the previous page's picture is loaded before the current one, and a
        // page with a cg number uses its cg rather than its bg.
        EXPECT_EQ(loads, c.loads);
        EXPECT_EQ(from.picture.IsValid(), c.fromPicture);
        EXPECT_TRUE(to.picture.IsValid());
        EXPECT_EQ(from.zoomX, 2.0f);
        EXPECT_EQ(to.zoomX, 0.5f);
        EXPECT_EQ(from.zoomY, 1.0f);
        EXPECT_EQ(from.x, 10);
        EXPECT_EQ(to.x, -30);
        EXPECT_EQ(from.y, c.prevCg != 0 ? 7 : 9);
        EXPECT_EQ(to.y, c.cg != 0 ? 7 : 9);
    }
}

TEST(SfZoomFade, WithoutAPreviousPictureTheCurrentOneMovesOpaque)
{
    // The same cg on both pages: only the current picture, at full opacity
    // from the start, moving from (0, 0) to (100, 50) and shrinking to half.
    ZoomPlane from, to;
    to.picture = Picture(800, 600, kNew);
    to.x = 100;
    to.y = 50;
    to.zoomX = to.zoomY = 0.5f;
    ref_ptr<SfZoomFade> fade(new SfZoomFade(from, to));
    EXPECT_EQ(fade->GetCaps(), 0x3001);
    ref_ptr<IGBg> target = Picture(800, 600, kOld);
    const RECT all{0, 0, 800, 600};
    // At elapsed 0 the picture is drawn unshrunk at (0, 0), so the top-left pixel is already the
    // new colour.
    fade->Update(1000, 0, to.picture.Get());
    fade->Draw(target.Get(), &all, to.picture.Get());
    EXPECT_EQ(target->GetRowTable()[0][0] & 0xFFFFFF, kNew);
    fade->Update(1000, 1000, to.picture.Get());
    fade->Draw(target.Get(), &all, to.picture.Get());
    // 400 x 300 at (100 + 400 - 200, 50 + 300 - 150) = (300, 200).
    EXPECT_EQ(target->GetRowTable()[200][300] & 0xFFFFFF, kNew);
    EXPECT_EQ(target->GetRowTable()[499][699] & 0xFFFFFF, kNew);
    // Outside the shrunken picture the target reads black rather than its old fill, so Draw also
    // overwrites the target around the picture.
    EXPECT_EQ(target->GetRowTable()[199][300] & 0xFFFFFF, 0u);
    EXPECT_EQ(target->GetRowTable()[200][700] & 0xFFFFFF, 0u);
    // Half way (progress 0.5): zoom 0.75, offset (50, 25), 600 x 450 at
    // (150, 100); still opaque.
    fade->Update(1000, 500, to.picture.Get());
    // Progress here is the plain elapsed share, 500 / 1000, with no easing.
    EXPECT_FLOAT_EQ(fade->GetProgress(), 0.5f);
    fade->Draw(target.Get(), &all, to.picture.Get());
    EXPECT_EQ(target->GetRowTable()[100][150] & 0xFFFFFF, kNew);
    EXPECT_EQ(target->GetRowTable()[99][150] & 0xFFFFFF, 0u);
    EXPECT_EQ(target->GetRowTable()[549][749] & 0xFFFFFF, kNew);
    // 749 is the last covered column (150 + 600 - 1) and 549 the last covered row (100 + 450 - 1);
    // column 750 lies just outside.
    EXPECT_EQ(target->GetRowTable()[549][750] & 0xFFFFFF, 0u);
}

TEST(SfRotateFade, Poses)
{
    const float half = 0.5f;  // 180 degrees
    {
        SCOPED_TRACE("the start: the new picture a half turn off at twice its size");
        const SfRotateFade::Pose p = SfRotateFade::PoseAt(0.0f, 0x11, half);
        // kPi is 3.141592, about 6.5e-7 below π, which the 1e-6 tolerance absorbs.
        EXPECT_NEAR(p.newAngle, kPi, 1e-6);
        EXPECT_EQ(p.newScale, 2.0);
        EXPECT_EQ(p.oldAngle, 0.0);
        EXPECT_EQ(p.oldScale, 1.0);
    }
    {
        SCOPED_TRACE("the end: the old picture has turned 0.741 of the way");
        const SfRotateFade::Pose p = SfRotateFade::PoseAt(1.0f, 0x22, half);
        // With flag 0x22 the old angle follows r (1 - cos(π/2 · l / 1200)) with l = 1000 at the
        // end, so it stops short of the full half turn, which would need l = 1200.
        EXPECT_NEAR(p.oldAngle / kPi, 1.0 - std::cos(kPi / 2 * 1000 / 1200), 1e-6);
        EXPECT_NEAR(p.oldAngle / kPi, 0.741, 0.001);
        EXPECT_EQ(p.newAngle, 0.0);
        EXPECT_EQ(p.oldScale, 2.0);
        EXPECT_EQ(p.newScale, 1.0);
    }
    {
        SCOPED_TRACE("flag 4 turns both the other way; round 0 does not turn");
        const SfRotateFade::Pose p = SfRotateFade::PoseAt(0.5f, 0x15, half);
        // Progress 0.5 means l = 500, so the flag-1 angle r (l - 1000)² / 10⁶ is π · 0.25, and
        // flag 4 negates it.
        EXPECT_NEAR(p.newAngle, -kPi * 0.25, 1e-6);
        EXPECT_LT(p.oldAngle, 0.0);
        const SfRotateFade::Pose none = SfRotateFade::PoseAt(0.5f, 0x33, 0.0f);
        EXPECT_EQ(none.oldAngle, 0.0);
        EXPECT_EQ(none.newAngle, 0.0);
        // With round 0 the angle stays 0, but the scale still eases: 1 + (500 - 1000)² / 10⁶ =
        // 1.25.
        EXPECT_EQ(none.newScale, 1.25);
    }
}

class PanelZoomRotateGolden : public TransitionGolden {};

TEST_F(PanelZoomRotateGolden, PanelsFadeOutInTheirPatternOrder)
{
    const int32_t total = 1000;
    for (int32_t pattern : {0, 2}) {
        SCOPED_TRACE(pattern);
        // last is the highest order number the pattern uses. Starts are spread over 500 ms in
        // steps of 500 / (last + 1), so for pattern 0 (last 48) the final panel starts at 48 · 500
        // / 49 = 489 ms.
        int32_t last = 0;
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t c = 0; c < 8; ++c)
                last = std::max<int32_t>(last, SfPanelFade::OrderOf(pattern, r, c));
        Run(new SfPanelFade(pattern), total, [&](int32_t elapsed) {
            ExpectedFrame frame(kDontCare);
            for (int32_t r = 0; r < 6; ++r)
                for (int32_t c = 0; c < 8; ++c) {
                    const int32_t start = SfPanelFade::OrderOf(pattern, r, c) * 500 / (last + 1);
                    const int32_t d = std::clamp(elapsed - start, 0, 500);
                    // Ease-out over the panel's 500 ms: at d = 250, v = 0.75 and the alpha becomes
                    // int(255 · 0.25) = 63.
                    const double v = 1.0 - (1.0 - d / 500.0) * (1.0 - d / 500.0);
                    // At d = 500 the alpha is set to exactly 0 rather than left to the
                    // floating-point result.
                    const int32_t a = d == 500 ? 0 : int32_t(255.0 * (1.0 - v));
                    // Only the centre pixel of each 100 x 100 panel is compared; the rest of the
                    // frame is left out.
                    frame.Rect(c * 100 + 50, r * 100 + 50, c * 100 + 51, r * 100 + 51, transition_golden::Over(kNew, kOld, a));
                }
            return frame;
        }, 2);  // the quad blit rounds its blend by up to 2
    }
}

TEST_F(PanelZoomRotateGolden, ZoomFromWholeToHalf)
{
    // From zoom 1 to zoom 0.5 at one position: at half time the progress is
    // 0.5, the pictures 600 x 450 at (100, 75), the new one at 127.
    ZoomPlane from, to;
    from.picture = Picture(800, 600, kOld);
    to.picture = Picture(800, 600, kNew);
    to.zoomX = to.zoomY = 0.5f;
    const int32_t total = 1000;
    Run(new SfZoomFade(from, to), total,
        [&](int32_t elapsed) { return transition_golden::ZoomWholeToHalfFrame(total, elapsed); }, 1);
}

TEST_F(PanelZoomRotateGolden, RotateFlags)
{
    struct Case {
        int32_t flags;
    } cases[] = {{0x11}, {0x15}, {0x22}};
    const int32_t total = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Run(new SfRotateFade(c.flags, 0.5f), total, [&](int32_t elapsed) {
            const double t = double(elapsed) / total;
            // Progress eases out as 1 - (1 - t)²: at 500 ms p = 0.75 and l = 750. p is forced to 1
            // once the elapsed time reaches the total.
            const double p = elapsed >= total ? 1.0 : 1.0 - (1.0 - t) * (1.0 - t);
            const int32_t l = int32_t(p * 1000);
            const double r = kPi;  // half a turn
            const int32_t opacity = int32_t(p * 255);
            double angle, scale;
            if (c.flags & 1) {
                // With flag 1 the new picture starts turned by r at scale 2, and both ease to 0
                // and 1 as l reaches 1000; for example, l = 750 gives angle r / 16 and scale
                // 1.0625.
                angle = l >= 1000 ? 0.0 : r * (l - 1000) * (l - 1000) / 1e6;
                scale = l >= 1000 ? 1.0 : 1.0 + double(l - 1000) * (l - 1000) / 1e6;
            } else {
                // Otherwise the old picture turns by r (1 - cos(π/2 · l / 1200)) and grows as 2 -
                // cos(π/2 · l / 1000), from scale 1 to 2.
                angle = l >= 1200 ? r : r * (1.0 - std::cos(kPi / 2 * l / 1200.0));
                scale = l >= 1000 ? 2.0 : 2.0 - std::cos(kPi / 2 * l / 1000.0);
            }
            if (c.flags & 4)
                angle = -angle;
            ExpectedFrame frame;
            for (int32_t y = 0; y < 600; ++y)
                for (int32_t x = 0; x < 800; ++x) {
                    // The pixel's centre in the turned picture's own frame.
                    const double dx = x + 0.5 - 400.0, dy = y + 0.5 - 300.0;
                    // Turning the pixel's offset back by angle and dividing by scale gives its
                    // place in the unturned 800 x 600 picture centred on (400, 300).
                    const double u = (dx * std::cos(angle) + dy * std::sin(angle)) / scale;
                    const double v = (-dx * std::sin(angle) + dy * std::cos(angle)) / scale;
                    // inside is the distance to the nearest picture edge in screen pixels,
                    // positive inside the picture and negative outside.
                    const double inside = std::min(400.0 - std::abs(u), 300.0 - std::abs(v)) * scale;
                    uint32_t colour;
                    // Pixels within 2.5 screen pixels of an edge are left out of the comparison.
                    if (std::abs(inside) < 2.5)
                        colour = kDontCare;
                    else if (c.flags & 1)  // the new picture turns over the still old one
                        colour = inside > 0 ? transition_golden::Over(kOld, kNew, opacity) : kOld;
                    else  // the old one turns away under the new picture
                        colour = inside > 0 ? transition_golden::Over(kOld, kNew, opacity) : opacity == 255 ? kNew : kDontCare;
                    // Each pixel becomes its own 1 x 1 rectangle, so every pixel of the 800 x 600
                    // frame carries an expectation.
                    frame.Rect(x, y, x + 1, y + 1, colour);
                }
            return frame;
        }, 1);
    }
}

} // namespace
