// Bilinear drivers: sample operations (worked values), clip and walk
// properties, mirrored stretches and reads at the source's edges.
#include <gtest/gtest.h>

#include <random>

#include "PixelTestImage.h"
#include "pixel/SurfaceRowKernels.h"

namespace {

TEST(SmoothSampleOps, WorkedValues) {
    uint32_t a = 0xFF000000u;
    LerpPixel(a, 0x00FFFFFFu, 255);
    EXPECT_EQ(a, 0x00FCFCFCu);  // 127/128 of the way: +252, top byte cleared
    uint32_t d = 0x00000000u;
    BilinearFadePixel(d, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 128);
    EXPECT_EQ(d, 0x7E7E7E7Eu);  // 2 * floor(255 * 128 / 512) = 126, top lane too
    EXPECT_EQ(BilinearCopyPixel(0x00000000u, 0x00C8C8C8u, 0, 0x00C8C8C8u, 128, 0), 0x00646464u);
    // Fully transparent samples leave the colour and clear the top byte.
    d = 0x80123456u;
    BilinearBlendPixel(d, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 77, 200);
    EXPECT_EQ(d, 0x00123456u);
    d = 0x80123456u;
    BilinearBlendPixelOpacity(d, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 77, 200, 100);
    EXPECT_EQ(d, 0x00123456u);
}

TEST(SmoothBlit, EqualSizeHandsOverToTheUnscaledDriver) {
    std::mt19937 rng(3);
    TestImage src(5, 4), a(8, 8), b(8, 8);
    src.Randomize(rng);
    a.Randomize(rng);
    b = a;
    const SIZE ds{5, 4};
    BltSmoothCopyXRGBOpacity(a.Xrgb(), src.Xrgb(), 1, 2, 77, nullptr, &ds, nullptr);
    BltCopyXRGBOpacity(b.Xrgb(), src.Xrgb(), 1, 2, 77, nullptr, nullptr, nullptr);
    EXPECT_TRUE(a == b);
    // No size and a source as large as the destination: the same.
    TestImage src8(8, 8);
    src8.RandomizeAlphaMix(rng);
    BltSmoothBlendXRGB(a.Xrgb(), src8.Argb(), 0, 0, 255, nullptr, nullptr, nullptr);
    BltBlendXRGB(b.Xrgb(), src8.Argb(), 0, 0, 255, nullptr, nullptr, nullptr);
    EXPECT_TRUE(a == b);
}

TEST(SmoothBlit, WithoutSizeStretchesToTheWholeDestination) {
    TestImage src(2, 2, 0x00404040u), dst(9, 7, 0x11111111u);
    BltSmoothCopyXRGB(dst.Xrgb(), src.Xrgb(), 0, 0, 255, nullptr, nullptr, nullptr);
    for (uint32_t p : dst.px) EXPECT_EQ(p, 0x00404040u);
}

TEST(SmoothBlit, TwoPixelsToFourStayInsideTheSource) {
    // Hand computation of the walk: step 0.5, the first column samples
    // halfway, later columns reach the last source column, which then
    // serves as its own right-hand neighbour.
    TestImage src(2, 1, 0, 0), dst(4, 1, 0xFFFFFFFFu);
    src.at(0, 0) = 0x00000000u;
    src.at(1, 0) = 0x00C8C8C8u;
    const SIZE ds{4, 1};
    BltSmoothCopyXRGB(dst.Xrgb(), src.Xrgb(), 0, 0, 255, nullptr, &ds, nullptr);
    EXPECT_EQ(dst.px, (std::vector<uint32_t>{0x00646464u, 0x00C8C8C8u, 0x00C8C8C8u, 0x00C8C8C8u}));
}

TEST(SmoothBlit, NegativeWidthMirrors) {
    TestImage src(4, 1), dst(4, 1);
    for (int i = 0; i < 4; ++i) src.at(i, 0) = 0x00010101u * (10 + 40 * i);
    const SIZE ds{-4, 1};
    BltSmoothCopyXRGB(dst.Xrgb(), src.Xrgb(), 4, 0, 255, nullptr, &ds, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dst.at(i, 0), src.at(3 - i, 0)) << i;
    const SIZE zero{0, 1};
    TestImage untouched = dst;
    BltSmoothCopyXRGB(dst.Xrgb(), src.Xrgb(), 4, 0, 255, nullptr, &zero, nullptr);
    EXPECT_TRUE(dst == untouched);
}

TEST(SmoothBlit, OnePixelSourceFillsTheArea) {
    TestImage src(1, 1, 0x00ABCDEFu), dst(5, 5, 0x00000000u);
    const SIZE ds{3, 4};
    BltSmoothCopyXRGB(dst.Xrgb(), src.Xrgb(), 1, 1, 255, nullptr, &ds, nullptr);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(dst.at(x, y), (x >= 1 && x < 4 && y >= 1 && y < 5) ? 0x00ABCDEFu : 0u) << x << "," << y;
}

TEST(SmoothBlit, ScaledSourceOutsideItsImageIsRefused) {
    TestImage src(4, 4, 0x00FFFFFFu), dst(8, 8, 0x01020304u);
    const TestImage before = dst;
    const SIZE ds{8, 8};
    for (RECT sr : {RECT{-1, 0, 4, 4}, RECT{0, 0, 5, 4}, RECT{0, 2, 4, 6}, RECT{4, 0, -1, 4}}) {
        BltSmoothCopyXRGB(dst.Xrgb(), src.Xrgb(), 0, 0, 255, &sr, &ds, nullptr);
        EXPECT_TRUE(dst == before);
    }
}

// Shrinks by whole steps sample with fraction 0 on both axes: every pixel
// is its top-left source pixel (BilinearCopyPixel with fx = fy = 0 gives
// the sample back), here worked out from the step directly.
TEST(SmoothBlit, WholeStepsTakeTheTopLeftPixel) {
    std::mt19937 rng(41);
    struct Case {
        const char* name;
        int x, y;
        SIZE size;
        RECT srcRect;
        int k;
    } cases[] = {
        {"half", 0, 0, {6, 4}, {0, 0, 12, 8}, 2},
        {"third, source offset", 1, 2, {3, 2}, {3, 1, 12, 7}, 3},
        {"half, clipped at the top left", -2, -1, {6, 4}, {0, 0, 12, 8}, 2},
        {"quarter", 0, 0, {3, 2}, {0, 0, 12, 8}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage src(12, 9), dst(10, 8);
        src.Randomize(rng);
        dst.Randomize(rng);
        TestImage want = dst;
        for (int j = 0; j < c.size.cy; ++j)
            for (int i = 0; i < c.size.cx; ++i) {
                const int X = c.x + i, Y = c.y + j;
                if (X >= 0 && Y >= 0 && X < dst.width && Y < dst.height)
                    want.at(X, Y) = src.at(c.srcRect.left + c.k * i, c.srcRect.top + c.k * j);
            }
        BltSmoothCopyXRGB(dst.Xrgb(), src.Xrgb(), c.x, c.y, 255, &c.srcRect, &c.size, nullptr);
        EXPECT_TRUE(dst == want);
    }
}

// Clipping (by a clip rectangle or by the destination's edges) draws exactly
// the part of the unclipped result that lies inside. A mirrored blit starts
// its clipped walk from the rounded clip position, which may pick a
// neighbouring column; there only the writes are checked to stay inside.
TEST(SmoothBlit, ClippedEqualsTheCutOfTheUnclipped) {
    std::mt19937 rng(11);
    struct Case {
        const char* name;
        SIZE size;
        RECT srcRect;
        bool mirrored;
    } cases[] = {
        {"up", {20, 15}, {1, 1, 7, 6}, false},
        {"down", {5, 4}, {0, 0, 11, 9}, false},
        {"odd ratio", {17, 13}, {1, 2, 10, 9}, false},
        {"mirrored x", {-20, 15}, {0, 0, 7, 6}, true},
        {"mirrored y", {13, -9}, {2, 0, 11, 9}, true},
        {"mirrored source", {17, 11}, {9, 7, 1, 0}, true},
    };
    for (const Case& c : cases)
        for (int mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(::testing::Message() << c.name << " driver " << mode);
            TestImage src(11, 9);
            src.RandomizeAlphaMix(rng);
            TestImage full(24, 20);
            full.Randomize(rng);
            TestImage clipped = full, shifted(24 - 5, 20 - 4);
            for (int y = 0; y < shifted.height; ++y)
                for (int x = 0; x < shifted.width; ++x) shifted.at(x, y) = full.at(x + 5, y + 4);
            const int x0 = c.size.cx < 0 ? -c.size.cx : 0, y0 = c.size.cy < 0 ? -c.size.cy : 0;
            const RECT clip{5, 4, 19, 13};
            auto run = [&](TestImage& d, int x, int y, const RECT* cr) {
                switch (mode) {
                case 0: BltSmoothCopyXRGB(d.Xrgb(), src.Xrgb(), x, y, 255, &c.srcRect, &c.size, cr); break;
                case 1: BltSmoothCopyXRGBOpacity(d.Xrgb(), src.Xrgb(), x, y, 90, &c.srcRect, &c.size, cr); break;
                case 2: BltSmoothBlendXRGB(d.Xrgb(), src.Argb(), x, y, 255, &c.srcRect, &c.size, cr); break;
                default: BltSmoothBlendXRGBOpacity(d.Xrgb(), src.Argb(), x, y, 90, &c.srcRect, &c.size, cr); break;
                }
            };
            const TestImage original = full;
            run(full, x0, y0, nullptr);
            run(clipped, x0, y0, &clip);
            run(shifted, x0 - 5, y0 - 4, nullptr);
            for (int y = 0; y < full.height; ++y)
                for (int x = 0; x < full.width; ++x) {
                    const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                    if (!inside) {
                        ASSERT_EQ(clipped.at(x, y), original.at(x, y)) << x << "," << y;
                    }
                    if (c.mirrored) continue;
                    if (inside) {
                        ASSERT_EQ(clipped.at(x, y), full.at(x, y)) << x << "," << y;
                    }
                    if (x >= 5 && y >= 4) {
                        ASSERT_EQ(shifted.at(x - 5, y - 4), full.at(x, y)) << x << "," << y;
                    }
                }
        }
}

}  // namespace

namespace {

// The SSE2 bilinear sample equals the plain one: every (left, right,
// fraction) triple on the first axis, and random samples.
TEST(SmoothSampleOps, Sse2CopyEqualsPlain) {
    for (uint32_t f = 0; f < 256; ++f)
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t b = 0; b < 256; ++b) {
                const uint32_t pa = a * 0x01010101u, pb = (b << 24) | (b << 16) | ((255 - b) << 8) | b;
                // First axis exhaustive; the second sees the crossed pair.
                ASSERT_EQ(BilinearCopyPixelSSE2(pa, pb, pb, pa, f, 255 - f), BilinearCopyPixel(pa, pb, pb, pa, f, 255 - f));
            }
    std::mt19937 rng(23);
    for (int i = 0; i < 100000; ++i) {
        const uint32_t p[4] = {uint32_t(rng()), uint32_t(rng()), uint32_t(rng()), uint32_t(rng())};
        const uint32_t fx = rng() & 0xFF, fy = rng() & 0xFF;
        ASSERT_EQ(BilinearCopyPixelSSE2(p[0], p[1], p[2], p[3], fx, fy), BilinearCopyPixel(p[0], p[1], p[2], p[3], fx, fy));
    }
}

}  // namespace

namespace {

// The vector bilinear copies (SSE2, and AVX2 where the processor has it:
// rows interpolated once and reused, or both rows of a shrink in one pass)
// equal the plain per-pixel walk on stretches, shrinks, mirrors and odd
// widths.
TEST(SmoothBlit, VectorCopyEqualsPlain) {
    std::mt19937 rng(29);
    struct Case {
        const char* name;
        int x, y;
        SIZE size;
        RECT srcRect;
    } cases[] = {
        {"2x", 0, 0, {22, 18}, {0, 0, 11, 9}},
        {"half", 1, 1, {5, 4}, {0, 0, 11, 9}},
        {"exact half", 0, 0, {5, 4}, {0, 0, 10, 8}},
        {"third", 0, 0, {3, 3}, {1, 0, 10, 9}},
        {"odd up", -3, 2, {17, 13}, {1, 2, 10, 9}},
        {"mirrored", 20, 0, {-19, 7}, {0, 0, 11, 9}},
        {"flipped", 0, 15, {9, -15}, {2, 1, 9, 8}},
        {"one pixel source", 2, 2, {7, 5}, {4, 4, 5, 5}},
        {"one column wide", 0, 0, {1, 9}, {0, 0, 11, 9}},
        {"to the last column and row", 0, 0, {23, 19}, {5, 4, 11, 9}},
        {"wide up, odd width", 0, 0, {37, 11}, {0, 0, 11, 9}},
        {"wide shrink by two and a half", 0, 0, {4, 3}, {0, 0, 11, 9}},
        {"shrink of a wide row", 0, 0, {21, 4}, {0, 0, 11, 9}},
        {"two thirds", 1, 0, {7, 6}, {0, 0, 11, 9}},
        {"mirrored whole half", 10, 0, {-5, 4}, {0, 0, 10, 8}},
        {"exact third", 0, 0, {3, 3}, {0, 0, 9, 9}},
        {"exact half, clipped start", -3, -1, {5, 4}, {0, 0, 10, 8}},
    };
    const SurfaceRowKernels* sets[] = {&SurfaceRowKernelsSSE2, &SurfaceRowKernelsAVX2};
    const SurfaceRowKernels* installed = g_SurfaceRows;
    for (const SurfaceRowKernels* set : sets) {
        if (set == &SurfaceRowKernelsAVX2 && !SurfaceRowKernelsAVX2Usable()) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << (set == &SurfaceRowKernelsAVX2 ? " AVX2" : " SSE2"));
            TestImage src(11, 9);
            src.Randomize(rng);
            TestImage a(40, 20);
            a.Randomize(rng);
            TestImage b = a;
            g_SurfaceRows = &SurfaceRowKernelsPlain;
            BltSmoothCopyXRGB(a.Xrgb(), src.Xrgb(), c.x, c.y, 255, &c.srcRect, &c.size, nullptr);
            g_SurfaceRows = set;
            BltSmoothCopyXRGB(b.Xrgb(), src.Xrgb(), c.x, c.y, 255, &c.srcRect, &c.size, nullptr);
            EXPECT_TRUE(a == b);
        }
    }
    g_SurfaceRows = installed;
    if (!SurfaceRowKernelsAVX2Usable()) GTEST_SKIP() << "no AVX2 here: the AVX2 set was not tried";
}

}  // namespace
