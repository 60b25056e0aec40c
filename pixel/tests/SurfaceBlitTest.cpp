// Nearest-neighbour rectangle drivers and ClipBlitView.
// Expected pixels come from a direct per-pixel computation in this file: the
// destination-to-source mapping in closed form and each formula written out
// with plain divisions; the worked examples come from the drivers' description.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "pixel/SurfaceRowKernels.h"
#include "PixelTestImage.h"

namespace {

// Tests the nearest-neighbour blit drivers, which place a source rectangle at (x, y) in a
// destination, optionally stretched to a size and limited by a clip, and combine each pixel by a
// formula of their own. Expected images come from Expected, which maps each destination pixel to
// its source pixel in closed form with MapScaled and applies the driver's reference formula. Every
// driver runs against every geometry at four opacities, once with each row-kernel setting.
// ClipBlitView is checked on a worked scaled clip and on far-off positions. Worked examples cover
// stretching, additive loss, opacity cache rebuilds and a copy cut at the bottom.
uint32_t Ch(uint32_t p, int k) { return (p >> (8 * k)) & 0xFF; }

// Straight-alpha over with divisions by 255: the destination keeps da * (255 - sa) / 255 of
// coverage, and each colour is weighted by its share of the result alpha. A zero result alpha
// returns the destination colour with alpha 0; with sa 255, ws is 255 and the source colour comes
// through exactly.
uint32_t OverRef(uint32_t d, uint32_t s, uint32_t sa) {
    const uint32_t da = d >> 24, dw = da * (255 - sa) / 255, a = sa + dw;
    if (a == 0) return d & 0xFFFFFF;
    const uint32_t ws = 255 * sa / a, wd = 255 * dw / a;
    uint32_t out = a << 24;
    for (int k = 0; k < 3; ++k) out |= (Ch(s, k) * ws / 255 + Ch(d, k) * wd / 255) << (8 * k);
    return out;
}
// Adds two channels, each multiplied by its weight and shifted right by 8, saturating at 255. A
// weight of 255 keeps 255/256 of a value, so a channel of 10 becomes 9.
uint32_t HiAddRef(uint32_t s, uint32_t ws, uint32_t d, uint32_t wd) {
    return std::min(255u, (s * ws >> 8) + (d * wd >> 8));
}
// Applies f to the three colour channels only; the alpha byte of the result is 0.
uint32_t PerChannel(uint32_t d, uint32_t s, const std::function<uint32_t(uint32_t, uint32_t)>& f) {
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) out |= f(Ch(d, k), Ch(s, k)) << (8 * k);
    return out;
}

// Two ways a stretched axis can map; MapScaled tells them apart by counting remainder carries from
// j + 1 or from j.
enum class Walk { AdvanceFirst, SampleFirst };

// run calls the driver with destination, source, position, opacity and the optional source
// rectangle, size and clip, and returns its result. ref gives the expected pixel from destination,
// source and opacity.
struct DriverCase {
    const char* name;
    bool dstAlpha, srcAlpha;
    Walk walk;
    std::function<int(TestImage&, TestImage&, int, int, uint8_t, const RECT*, const SIZE*, const RECT*)> run;
    std::function<uint32_t(uint32_t d, uint32_t s, uint32_t o)> ref;
};

// When ClipBlitView finds nothing to draw, this returns 0, the value the test expects from every
// driver call. The mask covers the three colour bytes, and the opacity is repeated in each of
// them.
int RunAddXRGB(TestImage& d, TestImage& s, int x, int y, uint8_t o, const RECT* sr, const SIZE* ds, const RECT* cr) {
    BlitClip c;
    if (!ClipBlitView(c, d.Xrgb(), s.Xrgb(), x, y, sr, ds, cr)) return 0;
    return BltAddXRGB(d.Xrgb(), s.Xrgb(), c, 0xFFFFFF, o * 0x010101u);
}
int RunAddARGB(TestImage& d, TestImage& s, int x, int y, uint8_t o, const RECT* sr, const SIZE* ds, const RECT* cr) {
    BlitClip c;
    if (!ClipBlitView(c, d.Xrgb(), s.Argb(), x, y, sr, ds, cr)) return 0;
    return BltAddARGB(d.Xrgb(), s.Argb(), c, 0xFFFFFF, o * 0x010101u);
}

std::vector<DriverCase> Drivers() {
    using I = TestImage;
    return {
        {"BltOverARGB", true, true, Walk::AdvanceFirst,
         [](I& d, I& s, int x, int y, uint8_t o, auto sr, auto ds, auto cr) { return BltOverARGB(d.Argb(), s.Argb(), x, y, o, sr, ds, cr); },
         [](uint32_t d, uint32_t s, uint32_t) { return OverRef(d, s, s >> 24); }},
        {"BltOverARGBOpacity", true, true, Walk::AdvanceFirst,
         [](I& d, I& s, int x, int y, uint8_t o, auto sr, auto ds, auto cr) { return BltOverARGBOpacity(d.Argb(), s.Argb(), x, y, o, sr, ds, cr); },
         [](uint32_t d, uint32_t s, uint32_t o) { return OverRef(d, s, (s >> 24) * o / 255); }},
        {"BltOpaqueOverARGB", true, false, Walk::AdvanceFirst,
         [](I& d, I& s, int x, int y, uint8_t o, auto sr, auto ds, auto cr) { return BltOpaqueOverARGB(d.Argb(), s.Xrgb(), x, y, o, sr, ds, cr); },
         [](uint32_t, uint32_t s, uint32_t) { return s | 0xFF000000u; }},
        {"BltOpaqueOverARGBOpacity", true, false, Walk::AdvanceFirst,
         [](I& d, I& s, int x, int y, uint8_t o, auto sr, auto ds, auto cr) { return BltOpaqueOverARGBOpacity(d.Argb(), s.Xrgb(), x, y, o, sr, ds, cr); },
         [](uint32_t d, uint32_t s, uint32_t o) { return OverRef(d, s, o); }},
        {"BltCopyXRGB", false, false, Walk::SampleFirst,
         [](I& d, I& s, int x, int y, uint8_t o, auto sr, auto ds, auto cr) { return BltCopyXRGB(d.Xrgb(), s.Xrgb(), x, y, o, sr, ds, cr); },
         [](uint32_t, uint32_t s, uint32_t) { return s; }},
        {"BltCopyXRGBOpacity", false, false, Walk::SampleFirst,
         [](I& d, I& s, int x, int y, uint8_t o, auto sr, auto ds, auto cr) { return BltCopyXRGBOpacity(d.Xrgb(), s.Xrgb(), x, y, o, sr, ds, cr); },
         [](uint32_t d, uint32_t s, uint32_t o) {
             uint32_t out = 0;
             for (int k = 0; k < 4; ++k) {
                 const int diff = int(Ch(s, k)) - int(Ch(d, k));
                 // This halves the difference times o / 256, truncating toward zero when rising
                 // and rounding away from zero when falling, then doubles it. From d 255 to s 0 at
                 // o 255, t = -(65025 + 511) / 512 = -128, giving 255 - 256, clamped to 0; from 0
                 // to 255, t = 127, giving 254.
                 const int t = diff >= 0 ? diff * int(o) / 512 : -((-diff * int(o) + 511) / 512);
                 out |= uint32_t(std::clamp(int(Ch(d, k)) + 2 * t, 0, 255)) << (8 * k);
             }
             return out;
         }},
        {"BltBlendXRGB", false, true, Walk::SampleFirst,
         [](I& d, I& s, int x, int y, uint8_t o, auto sr, auto ds, auto cr) { return BltBlendXRGB(d.Xrgb(), s.Argb(), x, y, o, sr, ds, cr); },
         [](uint32_t d, uint32_t s, uint32_t) {
             const uint32_t a = s >> 24;
             if (a == 0) return d;
             if (a == 255) return s & 0xFFFFFF;
             // Alpha 0 keeps the destination, alpha included; alpha 255 copies the colour with
             // alpha 0; anything else weighs the source a and the destination 256 - a.
             return PerChannel(d, s, [a](uint32_t dc, uint32_t sc) { return HiAddRef(sc, a, dc, 256 - a); });
         }},
        {"BltBlendXRGBOpacity", false, true, Walk::SampleFirst,
         [](I& d, I& s, int x, int y, uint8_t o, auto sr, auto ds, auto cr) { return BltBlendXRGBOpacity(d.Xrgb(), s.Argb(), x, y, o, sr, ds, cr); },
         [](uint32_t d, uint32_t s, uint32_t o) {
             const uint32_t a = s >> 24;
             if (a == 0) return d;
             // An opaque source is weighed by the opacity alone, any other by o * a / 256; the
             // destination then keeps 255 - w, not 256 - w.
             const uint32_t w = a == 255 ? o : o * a / 256;
             return PerChannel(d, s, [w](uint32_t dc, uint32_t sc) { return HiAddRef(sc, w, dc, 255 - w); });
         }},
        {"BltAddXRGB", false, false, Walk::SampleFirst, RunAddXRGB,
         [](uint32_t d, uint32_t s, uint32_t o) {
             return PerChannel(d, s, [o](uint32_t dc, uint32_t sc) { return HiAddRef(sc, o, dc, 255); });
         }},
        {"BltAddARGB", false, true, Walk::SampleFirst, RunAddARGB,
         [](uint32_t d, uint32_t s, uint32_t o) {
             const uint32_t a = s >> 24;
             if (a == 0) return d;
             const uint32_t w = a == 255 ? o : o * a / 256;
             // As the opacity blend, but the destination keeps weight 255, so the source is added
             // on top.
             return PerChannel(d, s, [w](uint32_t dc, uint32_t sc) { return HiAddRef(sc, w, dc, 255); });
         }},
    };
}

// Source index of destination step j for a scaled blit of source extent s
// over destination extent n.
int64_t MapScaled(int64_t j, int64_t s, int64_t n, Walk walk) {
    // The source advances step pixels per destination pixel, plus a carry each time m * r passes
    // another multiple of n. For 2 to 3 (step 0, r 2), AdvanceFirst gives carries 0, (4 - 1) / 3 =
    // 1 and (6 - 1) / 3 = 1, so columns 0, 1, 1; SampleFirst gives 0, 0 and (4 - 1) / 3 = 1, so
    // columns 0, 0, 1.
    const int64_t step = s / n, r = s % n;
    const int64_t m = walk == Walk::AdvanceFirst ? j + 1 : j;
    const int64_t carries = m * r >= 1 ? (m * r - 1) / n : 0;
    return j * step + carries;
}

struct Geometry {
    const char* name;
    int x, y;
    std::optional<RECT> srcRect;
    std::optional<SIZE> dstSize;
    std::optional<RECT> clip;
};

// Expected image by a direct per-pixel computation. Scaled geometries here
// have no left or top clip, so the mapping starts at the destination origin.
TestImage Expected(const DriverCase& dc, const TestImage& dst, const TestImage& src, const Geometry& g, uint8_t o) {
    TestImage out = dst;
    // A missing source rectangle or clip defaults to the whole source or destination; the clip is
    // then cut to the destination bounds.
    const RECT s = g.srcRect ? *g.srcRect : RECT{0, 0, src.width, src.height};
    const int64_t sw = s.right - s.left, sh = s.bottom - s.top;
    RECT clip = g.clip ? *g.clip : RECT{0, 0, dst.width, dst.height};
    clip = RECT{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, dst.width), std::min(clip.bottom, dst.height)};
    // A size equal to the source extents counts as unscaled and takes the one-to-one mapping.
    const bool unscaled = !g.dstSize || (g.dstSize->cx == sw && g.dstSize->cy == sh);
    if (!unscaled) {
        // A scaled call with a non-positive size, or a source rectangle not wholly inside the
        // source, leaves the destination unchanged. An unscaled call instead skips only the pixels
        // that map outside the source.
        if (g.dstSize->cx <= 0 || g.dstSize->cy <= 0) return out;
        if (s.left < 0 || s.top < 0 || s.right > src.width || s.bottom > src.height || sw <= 0 || sh <= 0) return out;
    }
    const int64_t W = unscaled ? sw : g.dstSize->cx, H = unscaled ? sh : g.dstSize->cy;
    for (int Y = clip.top; Y < clip.bottom; ++Y)
        for (int X = clip.left; X < clip.right; ++X) {
            // j and k are offsets into the placed rectangle, computed in 64 bits.
            const int64_t j = X - int64_t{g.x}, k = Y - int64_t{g.y};
            if (j < 0 || k < 0 || j >= W || k >= H) continue;
            int64_t sx, sy;
            if (unscaled) {
                sx = s.left + j;
                sy = s.top + k;
            } else {
                sx = s.left + MapScaled(j, sw, W, dc.walk);
                sy = s.top + MapScaled(k, sh, H, dc.walk);
            }
            if (sx < 0 || sy < 0 || sx >= src.width || sy >= src.height) continue;
            out.at(X, Y) = dc.ref(dst.at(X, Y), src.at(int(sx), int(sy)), o);
        }
    return out;
}

std::vector<Geometry> Geometries() {
    return {
        {"inside", 2, 3, std::nullopt, std::nullopt, std::nullopt},
        {"negative position", -3, -2, std::nullopt, std::nullopt, std::nullopt},
        {"past right and bottom", 9, 8, std::nullopt, std::nullopt, std::nullopt},
        {"wholly outside", 40, 1, std::nullopt, std::nullopt, std::nullopt},
        {"wholly left", -20, 1, std::nullopt, std::nullopt, std::nullopt},
        {"source part", 1, 1, RECT{2, 1, 6, 5}, std::nullopt, std::nullopt},
        {"source part reaching outside the source", 1, 1, RECT{-2, -3, 9, 20}, std::nullopt, std::nullopt},
        {"clip inside", -1, 0, std::nullopt, std::nullopt, RECT{2, 2, 7, 6}},
        {"clip reaching outside the destination", 0, 0, std::nullopt, std::nullopt, RECT{-5, -5, 50, 50}},
        {"size equal to the source takes the unscaled road", 1, 2, RECT{0, 0, 5, 4}, SIZE{5, 4}, std::nullopt},
        {"stretch 2 to 3", 0, 0, RECT{0, 0, 2, 2}, SIZE{3, 3}, std::nullopt},
        {"stretch up", 1, 1, RECT{1, 1, 4, 5}, SIZE{11, 9}, std::nullopt},
        {"shrink", 0, 0, std::nullopt, SIZE{3, 2}, std::nullopt},
        {"stretch cut right and bottom", 4, 5, std::nullopt, SIZE{17, 13}, RECT{0, 0, 9, 10}},
        {"one pixel source stretched", 2, 2, RECT{3, 3, 4, 4}, SIZE{5, 4}, std::nullopt},
        {"zero size", 0, 0, std::nullopt, SIZE{0, 4}, std::nullopt},
        {"negative size", 5, 5, std::nullopt, SIZE{-3, 4}, std::nullopt},
        {"scaled source outside its image", 0, 0, RECT{-1, 0, 4, 4}, SIZE{8, 8}, std::nullopt},
    };
}

class SurfaceBlit : public ::testing::TestWithParam<bool> {
protected:
    // The parameter selects one of the two row-kernel settings; TearDown restores true so that
    // later tests run with it.
    void SetUp() override { UseSurfaceRowKernels(GetParam()); }
    void TearDown() override { UseSurfaceRowKernels(true); }
};

TEST_P(SurfaceBlit, DriversMatchDirectComputation) {
    std::mt19937 rng(7);
    for (const DriverCase& dc : Drivers())
        for (const Geometry& g : Geometries())
            for (uint8_t o : {uint8_t(255), uint8_t(1), uint8_t(128), uint8_t(200)}) {
                SCOPED_TRACE(::testing::Message() << dc.name << " / " << g.name << " / opacity " << int(o));
                TestImage dst(12, 11, 0, 3), src(7, 6, 0, 2);
                dst.RandomizeAlphaMix(rng);
                src.RandomizeAlphaMix(rng);
                const TestImage want = Expected(dc, dst, src, g, o);
                if (std::string(g.name) == "inside") {
                    // This keeps the comparison from passing trivially: the inside placement must
                    // change at least one pixel.
                    EXPECT_FALSE(want == dst);  // the case draws
                }
                EXPECT_EQ(dc.run(dst, src, g.x, g.y, o, g.srcRect ? &*g.srcRect : nullptr,
                                 g.dstSize ? &*g.dstSize : nullptr, g.clip ? &*g.clip : nullptr),
                          0);
                EXPECT_TRUE(dst == want);
            }
}

TEST_P(SurfaceBlit, OnePixelImages) {
    for (const DriverCase& dc : Drivers()) {
        SCOPED_TRACE(dc.name);
        TestImage dst(1, 1, 0x80102030u), src(1, 1, 0x80A0B0C0u);
        const TestImage want = Expected(dc, dst, src, Geometry{"", 0, 0, std::nullopt, std::nullopt, std::nullopt}, 99);
        dc.run(dst, src, 0, 0, 99, nullptr, nullptr, nullptr);
        EXPECT_TRUE(dst == want);
        // Stretching to 3 x 3 onto a 1 x 1 destination leaves only pixel (0, 0), which maps to
        // source pixel 0 in both walks.
        const SIZE big{3, 3};
        TestImage dst2(1, 1, 0x80102030u);
        dc.run(dst2, src, 0, 0, 99, nullptr, &big, nullptr);
        EXPECT_EQ(dst2.at(0, 0), dc.ref(0x80102030u, 0x80A0B0C0u, 99));
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndVector, SurfaceBlit, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Vector" : "Plain"; });

TEST(ClipBlitView, ScaledLeftClipWorkedExample) {
    TestImage dst(100, 20), src(200, 10);
    const RECT sr{0, 0, 100, 10};
    const SIZE ds{50, 10};
    BlitClip c;
    ASSERT_TRUE(ClipBlitView(c, dst.Xrgb(), src.Xrgb(), -10, 0, &sr, &ds, nullptr));
    // Shrinking 100 columns to 50 gives xStep 100 / 50 = 2 with remainder 0. Placing at -10 cuts
    // 10 destination columns, so the source starts 10 * 2 = 20 columns in and 40 of the 50 columns
    // remain.
    EXPECT_EQ(c.unscaled, 0);
    EXPECT_EQ(c.srcRect.left, 20);
    EXPECT_EQ(c.dstRect.left, 0);
    EXPECT_EQ(c.dstRect.right, 40);
    EXPECT_EQ(c.xError, -51);
    EXPECT_EQ(c.xStep, 2);
    EXPECT_EQ(c.xRemainder, 0);
    EXPECT_EQ(c.xDenominator, 50);
}

TEST(ClipBlitView, FarOffPositionsNeitherOverflowNorDraw) {
    TestImage dst(8, 8), src(4, 4);
    BlitClip c;
    // INT32_MAX - 1 plus the 4-pixel width exceeds the int32 range, INT32_MIN + 1 lies far to the
    // left, and a width of INT32_MAX from INT32_MIN ends at -1, left of the destination. Each call
    // must return false.
    EXPECT_FALSE(ClipBlitView(c, dst.Xrgb(), src.Xrgb(), INT32_MAX - 1, 0, nullptr, nullptr, nullptr));
    EXPECT_FALSE(ClipBlitView(c, dst.Xrgb(), src.Xrgb(), INT32_MIN + 1, 0, nullptr, nullptr, nullptr));
    const SIZE ds{INT32_MAX, 3};
    EXPECT_FALSE(ClipBlitView(c, dst.Xrgb(), src.Xrgb(), INT32_MIN, 0, nullptr, &ds, nullptr));
}

TEST(SurfaceBlitWorked, StretchTwoColumnsToThree) {
    TestImage src(2, 1);
    src.at(0, 0) = 0xFF000001u;
    src.at(1, 0) = 0xFF000002u;
    const SIZE ds{3, 1};
    TestImage a(3, 1), b(3, 1);
    BltOverARGB(a.Argb(), src.Argb(), 0, 0, 255, nullptr, &ds, nullptr);
    BltCopyXRGB(b.Xrgb(), src.Xrgb(), 0, 0, 255, nullptr, &ds, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{0xFF000001u, 0xFF000002u, 0xFF000002u}), a.px);  // advance-first: 0, 1, 1
    EXPECT_EQ((std::vector<uint32_t>{0xFF000001u, 0xFF000001u, 0xFF000002u}), b.px);  // sample-first: 0, 0, 1
}

TEST(SurfaceBlitWorked, AdditiveWithTheImagesArguments) {
    TestImage dst(2, 1), src(2, 1);
    dst.at(0, 0) = 0x00000A00u;  // green 10, blue 0
    dst.at(1, 0) = 0x00FFFFFFu;
    src.at(0, 0) = 0x00000000u;
    src.at(1, 0) = 0x00FFFFFFu;
    // At opacity 255 both weights are 255, so a zero source adds nothing while green 10 becomes 10
    // * 255 >> 8 = 9; white plus white saturates back to white.
    RunAddXRGB(dst, src, 0, 0, 255, nullptr, nullptr, nullptr);
    EXPECT_EQ(dst.at(0, 0), 0x00000900u);  // every non-zero channel loses one level
    EXPECT_EQ(dst.at(1, 0), 0x00FFFFFFu);
}

TEST(SurfaceBlitWorked, BlendOpacityCacheRebuildsOnlyOnANewOpacity) {
    TestImage dst(2, 2), src(2, 2, 0xFF000000u);
    // The build counter must rise once for each change of opacity (200, then 100) and not for a
    // repeated 100. The add cache must build once for two calls at 50.
    const uint32_t before = BlendOpacityCacheBuilds();
    BltBlendXRGBOpacity(dst.Xrgb(), src.Argb(), 0, 0, 200, nullptr, nullptr, nullptr);
    BltBlendXRGBOpacity(dst.Xrgb(), src.Argb(), 0, 0, 100, nullptr, nullptr, nullptr);
    EXPECT_EQ(BlendOpacityCacheBuilds(), before + 2);
    BltBlendXRGBOpacity(dst.Xrgb(), src.Argb(), 0, 0, 100, nullptr, nullptr, nullptr);
    EXPECT_EQ(BlendOpacityCacheBuilds(), before + 2);
    const uint32_t adds = AddCacheBuilds();
    RunAddARGB(dst, src, 0, 0, 50, nullptr, nullptr, nullptr);
    RunAddARGB(dst, src, 0, 0, 50, nullptr, nullptr, nullptr);
    EXPECT_EQ(AddCacheBuilds(), adds + 1);
}

}  // namespace

namespace {

TEST(SurfaceBlitWorked, FullRowsOfGaplessImagesCopyAsOneBlock) {
    std::mt19937 rng(31);
    TestImage src(5, 4), dst(5, 6, 0x01010101u);
    src.Randomize(rng);
    // Placed at y 3, source rows 0 to 2 land in destination rows 3 to 5, source row 3 falls below
    // the image, and rows 0 to 2 keep their fill.
    BltCopyXRGB(dst.Xrgb(), src.Xrgb(), 0, 3, 255, nullptr, nullptr, nullptr);  // cut at the bottom
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(dst.at(x, y), y < 3 ? 0x01010101u : src.at(x, y - 3)) << x << "," << y;
}

}  // namespace
