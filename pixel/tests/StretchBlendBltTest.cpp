// Stretch blend blit: placements against a direct per-pixel model of the
// 16.16 grid (each destination pixel computes its own source position from
// its column and row, nearest or bilinear), guard pixels, mirrored axes,
// the worked bilinear example, and the refusals of unsafe calls.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "pixel/BlendBlt.h"
#include "pixel/PixelKernels.h"
#include "pixel/StretchBlendBlt.h"
#include "PixelTestImage.h"
#include "RowKernelSweep.h"

using sweep::B;
using sweep::MixRef;

namespace {

// Checks StretchBlendBlt against Model, a per-pixel reference in which each destination pixel
// inside the clip and the destination rectangle gets its own 16.16 source position from Position
// and is sampled nearest or bilinear. Every placement in kCalls is drawn with code 0 at opacity
// 255 and compared with the model over the whole image, so a write outside the modelled area also
// fails. Further tests check several things: a clipped call matches the unclipped one inside the
// clip, equal sizes behave like BlendBlt, a two-pixel bilinear row, pixel doubling, and calls that
// must return a set result while leaving every pixel unchanged.
class StretchBlendBltTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

// Mixes each of the four bytes of a toward b with the same weight w through MixRef, then packs the
// results back at their own byte positions, lowest byte first.
uint32_t LerpRef(uint32_t a, uint32_t b, uint32_t w) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) out |= uint32_t(MixRef(int32_t(B(a, i)), int32_t(B(b, i)), int32_t(w))) << (8 * i);
    return out;
}

// Halves by division, which truncates toward zero. So -32768 gives -16384 and -32769 also gives
// -16384, where an arithmetic shift right would give -16385.
int64_t Trunc2(int64_t v) { return v / 2; }

// Source position (16.16) of destination column (or row) X of an axis:
// d0, d1 the destination edges, s0, s1 the source edges (either may be
// reversed); centred for bilinear sampling.
int64_t Position(int64_t X, int64_t d0, int64_t d1, int64_t s0, int64_t s1, bool centred) {
    // The axis is walked backwards when exactly one of the two rectangles is reversed; reversing
    // both cancels out, which the 'both mirrored cancel' call relies on.
    const bool mirror = (d1 < d0) != (s1 < s0);
    const int64_t dl = std::min(d0, d1), W = std::abs(d1 - d0);
    const int64_t sl = std::min(s0, s1), sr = std::max(s0, s1), SW = sr - sl;
    // The 16.16 step truncates. For a 2-pixel source over 4 destination pixels it is 131072 / 4 =
    // 32768, half a source pixel per destination pixel.
    const int64_t step = SW * 65536 / W;
    // A mirrored walk starts at sr * 65536 - 1, the last fraction inside the far source edge, so
    // its first pixel samples column sr - 1 and never sr itself.
    int64_t p = mirror ? sr * 65536 - 1 - (X - dl) * step : sl * 65536 + (X - dl) * step;
    if (centred) {
        // Centring shifts the start by half of the source span the steps leave uncovered, less
        // half a pixel. For 2 to 4 this is Trunc2(131072 - 98304 - 65536) = -16384, so the four
        // pixels sample at -0.25, 0.25, 0.75 and 1.25.
        if (!mirror) p += Trunc2(SW * 65536 - step * (W - 1) - 65536);
        else p += -step - Trunc2(-step * (W - 1) + SW * 65536 - 65536);
    }
    return p;
}

struct Call {
    const char* name;
    RECT clip, dst, src;
    int32_t flags;
};

// Model of codes 0 (copy) at opacity 255: each destination pixel inside
// the clip and the destination rectangle takes its sample.
TestImage Model(const TestImage& dst, const TestImage& src, const Call& c) {
    TestImage out = dst;
    // Any of the low four flag bits selects bilinear sampling; the calls with flags 2 and 3 rely
    // on this.
    const bool bilinear = (c.flags & 15) != 0;
    const int64_t x0 = std::min(c.dst.left, c.dst.right), x1 = std::max(c.dst.left, c.dst.right);
    const int64_t y0 = std::min(c.dst.top, c.dst.bottom), y1 = std::max(c.dst.top, c.dst.bottom);
    const int32_t bl = std::min(c.src.left, c.src.right), br = std::max(c.src.left, c.src.right);
    const int32_t bt = std::min(c.src.top, c.src.bottom), bb = std::max(c.src.top, c.src.bottom);
    for (int32_t Y = 0; Y < dst.height; ++Y)
        for (int32_t X = 0; X < dst.width; ++X) {
            // A pixel is drawn only inside both the normalised destination rectangle and the clip.
            // The loop bounds keep it inside the image, so rectangles reaching past the 13 x 11
            // image never make the model write out of range.
            if (X < std::max<int64_t>(x0, c.clip.left) || X >= std::min<int64_t>(x1, c.clip.right)) continue;
            if (Y < std::max<int64_t>(y0, c.clip.top) || Y >= std::min<int64_t>(y1, c.clip.bottom)) continue;
            const int64_t px = Position(X, c.dst.left, c.dst.right, c.src.left, c.src.right, bilinear);
            const int64_t py = Position(Y, c.dst.top, c.dst.bottom, c.src.top, c.src.bottom, bilinear);
            if (!bilinear) {
                // Nearest sampling takes the integer part of each position by an arithmetic shift.
                out.at(X, Y) = src.at(int32_t(px >> 16), int32_t(py >> 16));
                continue;
            }
            const int32_t j = int32_t(py >> 16);
            // Both rows are clamped to the source rectangle. The last row then pairs with itself
            // instead of reading below bb - 1, and a centred start at -0.25 (j = -1) uses row bt.
            const int32_t up = std::clamp(j, bt, bb - 1), lo = std::clamp(j + 1, bt, bb - 1);
            // Bits 8 to 15 of the position give the fraction as 0 to 255.
            const uint32_t fy = uint32_t(py >> 8) & 255;
            // A position left of the first source column, or at or past the last one, has no right
            // neighbour inside the source. It uses a single edge column and mixes only vertically;
            // in the two-pixel example, -0.25 and 1.25 land here.
            if (px < int64_t(bl) * 65536 || px >= int64_t(br - 1) * 65536) {
                const int32_t col = px < int64_t(bl) * 65536 ? bl : br - 1;
                out.at(X, Y) = LerpRef(src.at(col, up), src.at(col, lo), fy);
            } else {
                const int32_t col = int32_t(px >> 16);
                const uint32_t fx = uint32_t(px >> 8) & 255;
                // Inside the source, the two columns are mixed first with fx, then the two row
                // results with fy widened by fy / 128. So fy 128 weighs 129 and fy 255 weighs 256,
                // which gives the lower row exactly.
                out.at(X, Y) = LerpRef(LerpRef(src.at(col, up), src.at(col + 1, up), fx),
                                       LerpRef(src.at(col, lo), src.at(col + 1, lo), fx), fy + fy / 128);
            }
        }
    return out;
}

// A clip far larger than any image here, so only the destination rectangle limits drawing.
const RECT kAll{-1000, -1000, 1000, 1000};
// The 14 x 12 rectangles are larger than the 13 x 11 destination, so many placements run past the
// image edges. A rectangle with right below left, or bottom above top, mirrors that axis.
const Call kCalls[] = {
    {"2x nearest", kAll, {0, 0, 14, 12}, {0, 0, 7, 6}, 0},
    {"2x bilinear", kAll, {0, 0, 14, 12}, {0, 0, 7, 6}, 1},
    {"shrink nearest", kAll, {1, 1, 4, 4}, {0, 0, 7, 6}, 0},
    {"shrink bilinear", kAll, {1, 1, 4, 4}, {0, 0, 7, 6}, 1},
    {"uneven bilinear", kAll, {-2, 1, 11, 10}, {1, 1, 6, 5}, 1},
    {"clipped nearest", {3, 2, 9, 7}, {0, 0, 14, 12}, {0, 0, 7, 6}, 0},
    {"clipped bilinear", {3, 2, 9, 7}, {0, 0, 14, 12}, {0, 0, 7, 6}, 1},
    {"mirrored x nearest", kAll, {14, 0, 0, 12}, {0, 0, 7, 6}, 0},
    {"mirrored source y nearest", kAll, {0, 0, 14, 12}, {0, 6, 7, 0}, 0},
    {"mirrored x bilinear", kAll, {13, 0, 1, 11}, {0, 0, 7, 6}, 1},
    {"both mirrored cancel", kAll, {10, 9, 0, 0}, {7, 6, 0, 0}, 0},
    {"one pixel source", kAll, {0, 0, 9, 5}, {3, 2, 4, 3}, 1},
    {"one pixel wide bilinear", kAll, {0, 0, 9, 5}, {3, 0, 4, 6}, 1},
    {"negative position", kAll, {-5, -4, 8, 7}, {0, 0, 7, 6}, 0},
    {"filter 2 is bilinear", kAll, {0, 0, 14, 12}, {0, 0, 7, 6}, 2},
    {"filter 3 is bilinear", kAll, {0, 0, 14, 12}, {0, 0, 7, 6}, 3},
};

TEST_F(StretchBlendBltTest, PlacementsMatchTheDirectModel) {
    std::mt19937 rng(31);
    TestImage src(7, 6);
    src.Randomize(rng);
    for (const Call& c : kCalls) {
        SCOPED_TRACE(c.name);
        TestImage dst(13, 11, 0, 3);
        dst.Randomize(rng);
        const TestImage want = Model(dst, src, c);
        // Code 0, opacity 255 and keep 0 are the only settings the model covers.
        EXPECT_TRUE(StretchBlendBlt(dst.Buffer(), c.clip, c.dst, src.Buffer(), c.src, 0, 255, 0, c.flags));
        EXPECT_TRUE(dst == want);
    }
}

TEST_F(StretchBlendBltTest, ClippedCallsDrawWhatTheUnclippedCallDraws) {
    std::mt19937 rng(32);
    TestImage src(7, 6);
    src.RandomizeAlphaMix(rng);
    // Every listed code is tried with both opacities, nearest and bilinear, and both keep values,
    // each on a fresh random base.
    for (int32_t code : {0, 1, 2, 3, 11, 12, 14, 15})
        for (int32_t opacity : {255, 99})
            for (int32_t flags : {0, 1})
                for (uint8_t keep : {0, 1}) {
                    SCOPED_TRACE(std::to_string(code) + " " + std::to_string(opacity) + " " + std::to_string(flags));
                    TestImage base(13, 11);
                    base.RandomizeAlphaMix(rng);
                    TestImage whole = base, part = base;
                    // The unclipped call serves only as the reference, so its return value is not
                    // checked.
                    StretchBlendBlt(whole.Buffer(), kAll, {-3, -2, 17, 15}, src.Buffer(), {0, 0, 7, 6}, code, opacity, keep, flags);
                    const RECT clip{2, 3, 10, 8};
                    EXPECT_TRUE(StretchBlendBlt(part.Buffer(), clip, {-3, -2, 17, 15}, src.Buffer(), {0, 0, 7, 6}, code,
                                                opacity, keep, flags));
                    for (int32_t y = 0; y < 11; ++y)
                        for (int32_t x = 0; x < 13; ++x) {
                            const bool inside = x >= 2 && x < 10 && y >= 3 && y < 8;
                            // Inside the clip, the clipped call must reproduce the unclipped
                            // pixels exactly, so clipping must not shift any sampling position;
                            // outside it, the base must stay untouched.
                            ASSERT_EQ(part.at(x, y), inside ? whole.at(x, y) : base.at(x, y)) << x << "," << y;
                        }
                }
}

TEST_F(StretchBlendBltTest, TwoPixelBilinearExample) {
    // Source row of 2 pixels to 4: pixel 0 samples at -0.25 (left edge),
    // 1 and 2 at 0.25 and 0.75 (fractions 64 and 192), 3 at 1.25 (right edge).
    TestImage src(2, 1), dst(4, 1);
    src.at(0, 0) = 0x00000000;
    src.at(1, 0) = 0xFFFFFFFF;
    EXPECT_TRUE(StretchBlendBlt(dst.Buffer(), kAll, {0, 0, 4, 1}, src.Buffer(), {0, 0, 2, 1}, 0, 255, 0, 1));
    EXPECT_EQ(dst.at(0, 0), 0x00000000u);
    EXPECT_EQ(dst.at(1, 0), 0x3F3F3F3Fu);  // 255 * 64 / 256 = 63
    EXPECT_EQ(dst.at(2, 0), 0xBFBFBFBFu);  // 255 * 192 / 256 = 191
    EXPECT_EQ(dst.at(3, 0), 0xFFFFFFFFu);
}

TEST_F(StretchBlendBltTest, NearestDoublingRepeatsEachPixel) {
    std::mt19937 rng(33);
    TestImage src(5, 3), dst(10, 6);
    src.Randomize(rng);
    // The step 5 * 65536 / 10 = 32768 is exactly half a pixel, so column x samples x / 2 with no
    // rounding drift.
    EXPECT_TRUE(StretchBlendBlt(dst.Buffer(), kAll, {0, 0, 10, 6}, src.Buffer(), {0, 0, 5, 3}, 0, 255, 0, 0));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(dst.at(x, y), src.at(x / 2, y / 2));
    // Mirrored destination: the first column samples srcRect.right - 1.
    TestImage m(10, 6);
    EXPECT_TRUE(StretchBlendBlt(m.Buffer(), kAll, {10, 0, 0, 6}, src.Buffer(), {0, 0, 5, 3}, 0, 255, 0, 0));
    // Mirrored, column 0 samples (5 * 65536 - 1) >> 16 = 4, and column 9 reaches 327679 - 9 *
    // 32768 = 32767, column 0.
    EXPECT_EQ(m.at(0, 0), src.at(4, 0));
    EXPECT_EQ(m.at(9, 5), src.at(0, 2));
}

TEST_F(StretchBlendBltTest, EqualSizesGoThroughBlendBlt) {
    std::mt19937 rng(34);
    TestImage src(7, 6);
    src.RandomizeAlphaMix(rng);
    for (int32_t code = 0; code < 33; ++code) {
        SCOPED_TRACE(code);
        TestImage a(13, 11), b(13, 11);
        a.RandomizeAlphaMix(rng);
        b = a;
        // The 7 x 6 destination rectangle equals the source size. Clip left 2 cuts one column and
        // clip top 1 cuts two rows above it, so the drawn source starts at (1, 2), as in the
        // BlendBlt call. Result and pixels must match for all 33 codes even with the bilinear flag
        // set.
        const bool r1 = StretchBlendBlt(a.Buffer(), {2, 1, 9, 30}, {1, -1, 8, 5}, src.Buffer(), {0, 0, 7, 6}, code, 200, 0, 1);
        const bool r2 = BlendBlt(b.Buffer(), 2, 1, src.Buffer(), {1, 2, 7, 6}, code, 200, 0);
        EXPECT_EQ(r1, r2);
        EXPECT_TRUE(a == b);
    }
    // Equal negative extents: a reversed source rectangle, nothing drawn.
    TestImage c(13, 11);
    EXPECT_FALSE(StretchBlendBlt(c.Buffer(), kAll, {7, 6, 0, 0}, src.Buffer(), {7, 6, 0, 0}, 0, 255, 0, 0));
}

TEST_F(StretchBlendBltTest, RefusalsAndCallsThatDrawNothing) {
    std::mt19937 rng(35);
    TestImage src(7, 6);
    src.Randomize(rng);
    TestImage dst(13, 11, 0, 3);
    dst.Randomize(rng);
    const TestImage before = dst;
    struct Case {
        const char* name;
        RECT clip, d, s;
        int32_t code;
        bool result;
    };
    // Each case must return its listed result and leave every pixel unchanged. Codes 4, 21 and 13
    // report success without drawing here, while every other case is a refusal.
    const Case cases[] = {
        {"zero width", kAll, {0, 0, 0, 5}, {0, 0, 7, 6}, 0, false},
        {"zero source height", kAll, {0, 0, 5, 5}, {0, 2, 7, 2}, 0, false},
        {"empty clip", {5, 5, 5, 9}, {0, 0, 14, 12}, {0, 0, 7, 6}, 0, false},
        {"clip outside", kAll, {20, 0, 40, 12}, {0, 0, 7, 6}, 0, false},
        {"source past the right edge", kAll, {0, 0, 14, 12}, {0, 0, 8, 6}, 0, false},
        {"source above the top", kAll, {0, 0, 14, 12}, {0, -1, 7, 6}, 0, false},
        {"source past 32767", kAll, {0, 0, 14, 12}, {0, 0, 40000, 6}, 0, false},
        {"far destination", kAll, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 7, 6}, 4, true},
        {"far left edge", kAll, {INT32_MIN, 0, 5, 5}, {0, 0, 7, 6}, 4, true},
        {"code 4 scaled", kAll, {0, 0, 14, 12}, {0, 0, 7, 6}, 4, true},
        {"code 21 scaled", kAll, {0, 0, 14, 12}, {0, 0, 7, 6}, 21, true},
        {"code 13 scaled", kAll, {0, 0, 14, 12}, {0, 0, 7, 6}, 13, true},
        {"far source width", kAll, {0, 0, 5, 5}, {INT32_MIN, 0, INT32_MAX, 6}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StretchBlendBlt(dst.Buffer(), c.clip, c.d, src.Buffer(), c.s, c.code, 255, 0, 0), c.result);
        EXPECT_TRUE(dst == before);
    }
    // A far destination rectangle of a drawn code samples inside the source.
    TestImage far(13, 11);
    // Only the return values are checked for these extreme rectangles: one forward and bilinear at
    // opacity 255, one fully reversed, nearest, with code 2 at opacity 100.
    EXPECT_TRUE(StretchBlendBlt(far.Buffer(), kAll, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, src.Buffer(),
                                {0, 0, 7, 6}, 0, 255, 0, 1));
    EXPECT_TRUE(StretchBlendBlt(far.Buffer(), kAll, {INT32_MAX, INT32_MAX, INT32_MIN + 1, INT32_MIN + 1}, src.Buffer(),
                                {0, 0, 7, 6}, 2, 100, 0, 0));
}

}  // namespace
