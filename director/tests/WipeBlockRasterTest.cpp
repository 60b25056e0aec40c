// SfWipe, SfBlockFade and SfRasterFade: strip and block tables, the mended
// ranges, and golden frames on the harness. Expected frames are painted
// from the fades' definitions worked independently (per pixel: which strip,
// block or shifted row covers it), within one per blended blit.
#include <gtest/gtest.h>

#include <cmath>

#include "director/SfBlockFade.h"
#include "director/SfRasterFade.h"
#include "director/SfWipe.h"
#include "director/tests/TransitionGolden.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "platform/CrtRand.h"

namespace {

using transition_golden::kNew;
using transition_golden::kOld;
using transition_golden::TransitionGolden;

// Makes an opaque w x h picture of one colour. The top byte is forced to 0xFF, so an rgb given
// without alpha (such as 0, a black target) still comes out fully opaque.
ref_ptr<IGBg> Picture(int32_t w, int32_t h, uint32_t rgb = kOld)
{
    ref_ptr<IGBg> image;
    CreateInstance(CLSID_VeskBg, &image);
    image->Create(w, h, false, false);
    image->Fill(0xFF000000u | rgb, nullptr);
    return image;
}

// The strip that reveals a row or column index, or null.
const SfWipe::Strip* StripAt(const std::vector<SfWipe::Strip>& strips, bool rows, int32_t index)
{
    // This is a linear search that returns the first strip whose top (for rows) or left (for
    // columns) equals the index. A null result is how a test shows that an index gets no strip at
    // all.
    for (const SfWipe::Strip& s : strips)
        if ((rows ? s.rect.top : s.rect.left) == index)
            return &s;
    return nullptr;
}

TEST(SfWipe, StripTimesAndPlaces)
{
    ref_ptr<IGBg> screen = Picture(800, 600);
    {
        SCOPED_TRACE("down, 1000 ms, width 800: l = 571.43");
        ref_ptr<SfWipe> wipe(new SfWipe(800, "down", 0));
        EXPECT_EQ(wipe->GetCaps(), 0x3001);
        wipe->BeginEx(1000, screen.Get(), screen.Get());
        ASSERT_EQ(wipe->GetStrips().size(), 600u);
        const SfWipe::Strip& first = wipe->GetStrips()[0];
        EXPECT_EQ(first.rect.top, 0);
        EXPECT_EQ(first.start, 0);
        EXPECT_EQ(first.end, 571);
        const SfWipe::Strip& last = wipe->GetStrips()[599];
        EXPECT_EQ(last.rect.top, 599);
        EXPECT_EQ(last.y, 599);
        EXPECT_EQ(last.start, 427);
        EXPECT_EQ(last.end, 998);
        EXPECT_EQ(last.rect.right, 800);
    }
    // Each case gives a direction name, the direction code it must parse to, and the picture
    // width. It also lists the expected rows or columns of the first strips in reveal order, plus
    // one index that must get no strip. On width 7, both_h meets at column 3 from both edges, and
    // both_h2 spreads from columns 2 and 3 outward.
    struct Case {
        const char* name;
        const char* dir;
        int32_t code;
        int32_t w;
        std::vector<int32_t> firstIndices;  // the first strips' rows or columns, in order
        int32_t missing;                    // an index without a strip, or -1
    } cases[] = {
        {"UP in capitals", "UP", 1, 8, {599, 598}, -1},
        {"left", "Left", 2, 8, {7, 6}, -1},
        {"right", "right", 3, 8, {0, 1}, -1},
        {"both_h on an odd width: the middle column has none", "both_h", 5, 7, {0, 6, 1, 5}, 3},
        {"both_h2 on an odd width: the last column has none", "both_h2", 7, 7, {2, 3, 1, 4}, 6},
        {"both_v", "both_v", 6, 8, {0, 599, 1, 598}, -1},
        {"both_v2", "both_v2", 8, 8, {299, 300, 298, 301}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IGBg> picture = Picture(c.w, 600);
        ref_ptr<SfWipe> wipe(new SfWipe(800, c.dir, 0));
        EXPECT_EQ(wipe->GetDirection(), c.code);
        wipe->BeginEx(1000, picture.Get(), picture.Get());
        // Codes 1, 4, 6 and 8 index their strips by row (rect.top). Every other code indexes them
        // by column (rect.left).
        const bool rows = c.code == 1 || c.code == 4 || c.code == 6 || c.code == 8;
        for (size_t i = 0; i < c.firstIndices.size(); ++i)
            EXPECT_EQ(rows ? wipe->GetStrips()[i].rect.top : wipe->GetStrips()[i].rect.left, c.firstIndices[i]) << i;
        if (c.missing >= 0) {
            EXPECT_EQ(StripAt(wipe->GetStrips(), rows, c.missing), nullptr);
        }
    }
    {
        SCOPED_TRACE("an unknown direction: one strip, a linear cross fade");
        ref_ptr<SfWipe> wipe(new SfWipe(800, "diagonal", 0));
        wipe->BeginEx(1000, screen.Get(), screen.Get());
        ASSERT_EQ(wipe->GetStrips().size(), 1u);
        EXPECT_EQ(wipe->GetStrips()[0].end, 1000);
        EXPECT_EQ(wipe->GetStrips()[0].rect.bottom, 600);
        // At a quarter of the time, the single strip's alpha is 255 x 250 / 1000 = 63.75, which
        // truncates to 63.
        wipe->Update(1000, 250, nullptr);
        EXPECT_EQ(wipe->GetStrips()[0].alpha, 63);
    }
    {
        // Within a slat of 10, the rows run backwards. Strip 0 reveals row 9, strip 3 reveals 9 -
        // 3 = 6, and strip 13 reveals 10 + 9 - 3 = 16.
        SCOPED_TRACE("slats of 10 reverse the rows inside each slat");
        ref_ptr<SfWipe> wipe(new SfWipe(800, "down", 10));
        wipe->BeginEx(1000, screen.Get(), screen.Get());
        EXPECT_EQ(wipe->GetStrips()[3].rect.top, 6);
        EXPECT_EQ(wipe->GetStrips()[13].rect.top, 16);
        EXPECT_EQ(wipe->GetStrips()[0].rect.top, 9);
    }
    {
        // 600 = 85 x 7 + 5, so the last slat covers only rows 595 to 599. The count proves that
        // every one of the 600 rows still gets exactly one strip, so reversing the short slat
        // drops no row and repeats none.
        SCOPED_TRACE("slats of 7 on 600 rows: the last, short slat reverses too");
        ref_ptr<SfWipe> wipe(new SfWipe(800, "down", 7));
        wipe->BeginEx(1000, screen.Get(), screen.Get());
        std::vector<bool> seen(600, false);
        for (const SfWipe::Strip& s : wipe->GetStrips())
            seen[size_t(s.rect.top)] = true;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 600);
    }
    // Both 0 and a negative width must give the same table as width 1.
    for (int32_t width : {0, -5}) {
        SCOPED_TRACE("a width below 1 is taken as 1");
        ref_ptr<SfWipe> wipe(new SfWipe(width, "down", 0));
        wipe->BeginEx(600, screen.Get(), screen.Get());
        // l = 600 x 1 / 601: each row about 1 ms after the last, over
        // less than 1 ms.
        EXPECT_EQ(wipe->GetStrips()[0].end, 0);
        EXPECT_EQ(wipe->GetStrips()[599].start, 598);
        EXPECT_EQ(wipe->GetStrips()[599].end, 598);
    }
}

// This is a block's expected start and duration in ms, as worked out independently of the fade.
struct BlockDraw {
    int32_t start, duration;
};

// The starts and durations of a seeded block fade, drawing the random
// numbers in the fade's order: lead, duration, angle, distance, spin.
std::vector<BlockDraw> DrawBlocks(uint32_t seed, int32_t ms, int32_t bt, int32_t columns, int32_t rows,
                                  const char* dir)
{
    // Seeding here, and seeding again with the same value before BeginEx, gives both sides the
    // same random sequence. The fade must consume exactly five numbers per block in row-major
    // order, or every later block's expectation drifts.
    CrtSrand(seed);
    std::vector<BlockDraw> out;
    const uint32_t q = uint32_t(ms - bt);
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < columns; ++j) {
            int32_t t = 0;
            if (std::string(dir) == "up")
                t = int32_t(q / uint32_t(rows) * uint32_t(rows - i - 1));
            const int32_t lead = CrtRand();
            // The lead pulls the start up to bt / 20 - 1 ms earlier. When bt is under 20, bt / 20
            // is 0 and no lead is taken, which also avoids a modulo by zero.
            const int32_t start = t - (bt / 20 > 0 ? lead % (bt / 20) : 0);
            // The duration is bt x 100 / (100..119). For bt 500 it lies between 500 x 100 / 119 =
            // 420 and 500.
            const int32_t duration = bt * 100 / (CrtRand() % 20 + 100);
            // The angle, distance and spin draws are consumed only to keep the sequence aligned.
            // Their values do not affect the start or duration.
            CrtRand();
            CrtRand();
            CrtRand();
            out.push_back({start, duration});
        }
    return out;
}

TEST(SfBlockFade, StartsDurationsAndMends)
{
    ref_ptr<IGBg> screen = Picture(800, 600);
    // The grid is the stage size divided by the block size, rounded up, with size 0 taken as 1:
    // 800 / 300 gives 3 columns and 600 / 300 gives 2 rows. The block time is ms x ratio with the
    // ratio capped at 1, so 30 x 0.5 = 15 and 1000 x 3.0 gives 1000.
    struct Case {
        const char* name;
        int32_t size, ms;
        float ratio;
        const char* dir;
        int32_t columns, rows, blockTime;
        bool up;
    } cases[] = {
        {"up: the bottom row first", 100, 1000, 0.5f, "up", 8, 6, 500, true},
        {"no direction: every block within bt / 20 before 0", 10, 1000, 0.5f, "", 80, 60, 500, false},
        {"time ratio 1: one start but the lead", 100, 1000, 1.0f, "Up", 8, 6, 1000, true},
        {"ratio above 1 is 1", 100, 1000, 3.0f, "UP", 8, 6, 1000, true},
        {"a block time under 20 ms: no lead", 100, 30, 0.5f, "", 8, 6, 15, false},
        {"size 0 is taken as 1", 0, 1000, 0.5f, "", 800, 600, 500, false},
        {"odd sizes round the grid up", 300, 1000, 0.5f, "", 3, 2, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<SfBlockFade> fade(new SfBlockFade(c.size, 100, 20, c.ratio, false, c.dir));
        EXPECT_EQ(fade->GetCaps(), 0x3001);
        const std::vector<BlockDraw> expected =
            DrawBlocks(7, c.ms, c.blockTime, c.columns, c.rows, c.up ? "up" : "");
        // DrawBlocks has already consumed the sequence for seed 7. Reseeding here lets BeginEx
        // draw the same numbers from the start.
        CrtSrand(7);
        fade->BeginEx(c.ms, screen.Get(), screen.Get());
        EXPECT_EQ(fade->GetBlockTime(), c.blockTime);
        EXPECT_EQ(fade->GetColumns(), c.columns);
        EXPECT_EQ(fade->GetRows(), c.rows);
        ASSERT_EQ(fade->GetBlocks().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(fade->GetBlocks()[i].start, expected[i].start) << i;
            ASSERT_EQ(fade->GetBlocks()[i].duration, expected[i].duration) << i;
        }
        // Independently of DrawBlocks, every start must lie in (t - lead, t]. With max(lead, 1), a
        // zero lead forces start == t exactly.
        const int32_t lead = c.blockTime / 20;
        for (const SfBlockFade::Block& b : fade->GetBlocks()) {
            // The row is recovered from the block's top edge, using the same size-0-as-1 rule as
            // the fade.
            const int32_t row = b.top / std::max(c.size, 1);
            const int32_t t = c.up ? (c.ms - c.blockTime) / c.rows * (c.rows - row - 1) : 0;
            ASSERT_LE(b.start, t);
            ASSERT_GT(b.start, t - std::max(lead, 1));
        }
    }
}

TEST(SfBlockFade, CornersMoveDriftAndSpin)
{
    ref_ptr<IGBg> screen = Picture(800, 600);
    {
        SCOPED_TRACE("down by 100, no drift: a finished block sits 100 lower, invisible");
        ref_ptr<SfBlockFade> fade(new SfBlockFade(100, 100, 0, 0.5f, false, "down"));
        fade->BeginEx(1000, screen.Get(), screen.Get());
        fade->Update(1000, 1000, nullptr);
        // With 8 columns, block 9 = 1 x 8 + 1, so its corner 0 starts at (100, 100). At the end it
        // has moved 100 down to y 200 and faded to alpha 0.
        const SfBlockFade::Block& b = fade->GetBlocks()[9];  // row 1, column 1
        EXPECT_EQ(b.corners[0].x, 100);
        EXPECT_EQ(b.corners[0].y, 200);
        EXPECT_EQ(b.alpha, 0);
        // A negative time must put the block back in its cell, fully opaque.
        fade->Update(1000, -1, nullptr);
        EXPECT_EQ(fade->GetBlocks()[9].corners[0].y, 100);
        EXPECT_EQ(fade->GetBlocks()[9].alpha, 255);
    }
    {
        SCOPED_TRACE("spinning: before its start a block is its own cell");
        // With size 10 there are 80 columns, so block 81 covers (10, 10) to (20, 20), centred on
        // (15, 15).
        ref_ptr<SfBlockFade> fade(new SfBlockFade(10, 0, 0, 0.5f, true, ""));
        fade->BeginEx(1000, screen.Get(), screen.Get());
        // Every start is greater than 0 - 500 / 20 = -25, so at -100 no block has started yet.
        fade->Update(1000, -100, nullptr);
        const SfBlockFade::Block& b = fade->GetBlocks()[81];  // row 1, column 1
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(b.corners[k].x, b.cell[k].x) << k;
            EXPECT_EQ(b.corners[k].y, b.cell[k].y) << k;
        }
        // At its end it has turned by its spin around the cell's centre.
        fade->Update(1000, 1000, nullptr);
        const double a = b.spin;
        // Corner 0 sits at offset (-5, -5) from the centre. It is rotated by the block's own spin
        // angle and truncated toward zero.
        EXPECT_EQ(b.corners[0].x, int32_t(15 + (-5) * std::cos(a) - (-5) * std::sin(a)));
        EXPECT_EQ(b.corners[0].y, int32_t((-5) * std::sin(a) + (-5) * std::cos(a) + 15));
    }
}

TEST(SfRasterFade, LevelPhaseAndFlash)
{
    ref_ptr<SfRasterFade> fade(new SfRasterFade(1500, 150, 500, 800));
    EXPECT_EQ(fade->GetCaps(), 0x3001);
    // Halfway through 1000 ms the level is 255 x 500 / 1000 = 127.5, and the phase is 500 / 1500
    // of a full turn.
    fade->Update(1000, 500, nullptr);
    EXPECT_FLOAT_EQ(fade->GetLevel(), 127.5f);
    EXPECT_NEAR(fade->GetPhase(), 500.0 / 1500.0 * 2 * 3.141592, 1e-5);
    // The flash rises as 80 x (1 - cos(level / 128 x pi / 2)) up to level 128, then falls as 80 x
    // cos((level - 128) / 64 x pi / 2), and is 0 from 192 on. Level 127.5 gives 79.5, truncated to
    // 79, and level 160 gives 80 x cos(pi / 4) = 56.57, truncated to 56.
    struct Case {
        float level;
        int32_t flash;
    } cases[] = {{0, 0}, {128, 80}, {127.5f, 79}, {160, 56}, {192, 0}, {255, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SfRasterFade::FlashAt(c.level, 80), c.flash) << c.level;
    // Times past the end clamp the level to 255, and negative times clamp it to 0.
    fade->Update(1000, 2000, nullptr);
    EXPECT_EQ(fade->GetLevel(), 255.0f);
    fade->Update(1000, -3, nullptr);
    EXPECT_EQ(fade->GetLevel(), 0.0f);
    // A period or wave length of 0 is 1: the phase stays finite.
    ref_ptr<SfRasterFade> zero(new SfRasterFade(0, 0, 500, 800));
    zero->Update(1000, 500, nullptr);
    EXPECT_TRUE(std::isfinite(zero->GetPhase()));
    ref_ptr<IGBg> screen = Picture(16, 8);
    ref_ptr<IGBg> target = Picture(16, 8, 0);
    // A draw with the zero period and wave length must still succeed on a small picture.
    zero->Begin(1000, screen.Get());
    EXPECT_EQ(zero->Draw(target.Get(), nullptr, screen.Get()), S_OK);
}

class WipeBlockRasterGolden : public TransitionGolden {};

// The slat-reversed index (an involution when slats divide the size).
int32_t Slat(int32_t index, int32_t slat, int32_t size)
{
    // A slat of 0 or less leaves the index as it is.
    if (slat <= 0)
        return index;
    // v is the first index of the slat and c its length, which is shorter for a final partial
    // slat. The index is then mirrored inside the slat. For example, Slat(3, 10, 800) = 0 + 10 - 1
    // - 3 = 6.
    const int32_t v = index / slat * slat, c = std::min(size, v + slat) - v;
    return v + c - 1 - index % c;
}

TEST_F(WipeBlockRasterGolden, WipeDownAndFromTheMiddleInSlats)
{
    const int32_t total = 1000;
    {
        SCOPED_TRACE("down");
        Run(new SfWipe(800, "down", 0), total, [&](int32_t elapsed) {
            const ExpectedFrame frame = transition_golden::WipeDownFrame(total, elapsed);
            // At 500 ms, row 0 runs from 0 to 571, giving 255 x 500 / 571 = 223. Row 300 starts at
            // 571.43 x 300 / 800, truncated to 214, ends at 785, and gives 255 x 286 / 571 = 127.
            // Row 599 runs from 427 to 998 and gives 255 x 73 / 571 = 32.
            if (elapsed == 500) {
                EXPECT_EQ(transition_golden::Over(kOld, kNew, 223), frame.At(0, 0));
                EXPECT_EQ(transition_golden::Over(kOld, kNew, 127), frame.At(0, 300));
                EXPECT_EQ(transition_golden::Over(kOld, kNew, 32), frame.At(0, 599));
            }
            return frame;
        }, 1);
    }
    {
        SCOPED_TRACE("both_h2 in slats of 10");
        // Column x, its slat undone, lies k columns from the middle; span 400.
        const double l = 1000.0 * 800.0 / 1200.0;
        Run(new SfWipe(800, "both_h2", 10), total, [&](int32_t elapsed) {
            ExpectedFrame frame;
            for (int32_t x = 0; x < 800; ++x) {
                // Column 0 lies in the first slat, so it maps to u = 9 and k = 399 - 9 = 390. It
                // starts at 666.67 x 390 / 800 = 325 and ends at 991.
                const int32_t u = Slat(x, 10, 800);
                const int32_t k = u < 400 ? 399 - u : u - 400;
                const int32_t start = int32_t(l * k / 800), end = int32_t(l + start);
                // The alpha is 0 before the column's start and 255 from its end on, with a
                // straight line between.
                const int32_t a = elapsed >= end ? 255 : elapsed < start ? 0 : 255 * (elapsed - start) / (end - start);
                frame.Rect(x, 0, x + 1, 600, transition_golden::Over(kOld, kNew, a));
            }
            return frame;
        }, 1);
    }
}

TEST_F(WipeBlockRasterGolden, BlocksFadeOutInPlaceFromTheBottomRow)
{
    // Blocks of 100 without move, drift or spin stay in their cells; each
    // cell's centre shows the old scene at the block's alpha over the new.
    const int32_t total = 1000;
    // The fade's block time is 1000 x 0.5 = 500. Reseeding with 1 makes the fade that Run begins
    // draw the same sequence that DrawBlocks just used.
    const std::vector<BlockDraw> blocks = DrawBlocks(1, total, 500, 8, 6, "up");
    CrtSrand(1);
    Run(new SfBlockFade(100, 0, 0, 0.5f, false, "up"), total, [&](int32_t elapsed) {
        // Only the one centre pixel of each cell is set. Every other pixel is left as don't-care.
        ExpectedFrame frame(kDontCare);
        for (int32_t i = 0; i < 6; ++i)
            for (int32_t j = 0; j < 8; ++j) {
                const BlockDraw& b = blocks[size_t(i * 8 + j)];
                const int32_t h = elapsed - b.start;
                // The alpha stays 255 until the block's start and is 0 once its duration has
                // passed. In between it eases down along a quarter cosine.
                const int32_t a = h >= b.duration ? 0
                                  : h < 0         ? 255
                                                  : int32_t(255.0 * std::cos(3.141592 / 2.0 * h / b.duration));
                frame.Rect(j * 100 + 50, i * 100 + 50, j * 100 + 51, i * 100 + 51, transition_golden::Over(kNew, kOld, a));
            }
        return frame;
    }, 1);
}

TEST_F(WipeBlockRasterGolden, RasterRowsRippleAndFlash)
{
    // Rows counted from the bottom (i = 599 - y) shift by
    // trunc(A sin(phase + 2 pi i / 150 (+ pi for odd i)) (0.1 + 0.9 i / 600));
    // the old pass leaves black where it moved away, the new pass blends
    // over it, then the flash adds white. A pixel beside a row's edge may
    // fall either way with the rounding of the sine: left out.
    const int32_t total = 1000;
    const double pi = 3.141592;
    Run(new SfRasterFade(1500, 150, 500, 800), total, [&](int32_t elapsed) {
        // The old scene's shift amplitude grows from 0 to 500 and the new one's shrinks from 800
        // to 0. The new pass's opacity eases from 0 to 255.
        const double level = elapsed >= total ? 255.0 : 255.0 * elapsed / total;
        const double phase = elapsed / 1500.0 * 2 * pi;
        const int32_t oldA = level >= 255.0 ? 500 : int32_t(500 * (1 - std::cos(level / 255 * pi / 2)));
        const int32_t newA = level >= 255.0 ? 0 : int32_t(800 * (1 - std::sin(level / 255 * pi / 2)));
        const int32_t opacity = level >= 255.0 ? 255 : int32_t(255 * (1 + std::cos(pi - pi * level / 255)) / 2);
        const int32_t flash = level < 128 ? int32_t(80 * (1 - std::cos(level / 128 * pi / 2)))
                              : level >= 192 ? 0
                                             : int32_t(80 * std::cos((level - 128) / 64 * pi / 2));
        if (elapsed == total / 2) {
            EXPECT_EQ(flash, 79);
        }
        ExpectedFrame frame;
        for (int32_t i = 0; i < 600; ++i) {
            const int32_t y = 599 - i;
            const double wave = std::sin(phase + i / 150.0 * 2 * pi + (i % 2 != 0 ? pi : 0.0)) * (0.1 + 0.9 * i / 600);
            // Each shift is truncated toward zero. Pixel x shows the old scene only if it lies in
            // [oldOff, 800 + oldOff); otherwise it is black before the new pass.
            const int32_t oldOff = int32_t(oldA * wave), newOff = int32_t(newA * wave);
            for (int32_t x = 0; x < 800; ++x) {
                const bool oldHere = x >= oldOff && x < 800 + oldOff;
                const bool newHere = x >= newOff && x < 800 + newOff;
                uint32_t c = oldHere ? kOld : 0;
                if (newHere)
                    c = transition_golden::Over(c, kNew, opacity);
                uint32_t lit = 0;
                // The flash is added to each of the three colour bytes and clamped at 255.
                for (int shift = 0; shift < 24; shift += 8)
                    lit |= uint32_t(std::min<int32_t>(int32_t((c >> shift) & 0xFF) + flash, 255)) << shift;
                const bool edge = std::abs(x - oldOff) <= 1 || std::abs(x - (800 + oldOff)) <= 1 ||
                                  std::abs(x - newOff) <= 1 || std::abs(x - (800 + newOff)) <= 1;
                frame.Rect(x, y, x + 1, y + 1, edge ? kDontCare : lit);
            }
        }
        return frame;
    }, 2);
}

} // namespace
