// Quad mapping drivers, rectangle and quad fills, and the alpha-mask fill.
// Expected values: the worked examples of these drivers, and per-pixel
// operations already checked exhaustively against their formulas.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>

#include "pixel/AlphaTables.h"
#include "PixelTestImage.h"

namespace {

using Quad = std::array<POINT, 4>;
// Corners go top-left, top-right, bottom-left, bottom-right, and every quad in these tests uses
// this order; the right and bottom values are passed as given, so Rect4(0, 0, 10, 10) spans a 10 x
// 10 area.
Quad Rect4(int x0, int y0, int x1, int y1) { return {POINT{x0, y0}, POINT{x1, y0}, POINT{x0, y1}, POINT{x1, y1}}; }

// Each pixel records its own position: the low byte is x, the next byte is y and the top bit is
// set, so (3, 2) holds 0x80000203. A copied pixel's low byte then names the source column it came
// from. The encoding holds only for x and y below 256.
TestImage Numbered(int w, int h) {
    TestImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.at(x, y) = 0x80000000u | uint32_t(y << 8 | x);
    return img;
}

// Pairs a quad driver with a per-pixel model. run takes destination, source, source quad,
// destination quad, opacity, optional clip and the span-end flag. op applies one source pixel at
// opacity o to a destination pixel.
struct QuadDriver {
    const char* name;
    std::function<void(TestImage&, TestImage&, const Quad&, const Quad&, uint8_t, const RECT*, bool)> run;
    std::function<void(uint32_t&, uint32_t, uint32_t)> op;
};

// Each lambda hands the driver the view it takes, ARGB or XRGB, for each image. The Add ARGB
// driver writes an XRGB destination from an ARGB source.
std::vector<QuadDriver> QuadDrivers() {
    using I = TestImage;
    using Q = Quad;
    return {
        {"QuadBltOverARGB", [](I& d, I& s, const Q& sp, const Q& dp, uint8_t o, const RECT* c, bool e) { QuadBltOverARGB(d.Argb(), s.Argb(), sp.data(), dp.data(), o, c, e); },
         [](uint32_t& d, uint32_t s, uint32_t) { PixelOver(d, s); }},
        {"QuadBltOverARGBOpacity", [](I& d, I& s, const Q& sp, const Q& dp, uint8_t o, const RECT* c, bool e) { QuadBltOverARGBOpacity(d.Argb(), s.Argb(), sp.data(), dp.data(), o, c, e); },
         [](uint32_t& d, uint32_t s, uint32_t o) { PixelOverOpacity(d, s, o); }},
        {"QuadBltOpaqueOverARGB", [](I& d, I& s, const Q& sp, const Q& dp, uint8_t o, const RECT* c, bool e) { QuadBltOpaqueOverARGB(d.Argb(), s.Xrgb(), sp.data(), dp.data(), o, c, e); },
         [](uint32_t& d, uint32_t s, uint32_t) { PixelOpaque(d, s); }},
        {"QuadBltOpaqueOverARGBOpacity", [](I& d, I& s, const Q& sp, const Q& dp, uint8_t o, const RECT* c, bool e) { QuadBltOpaqueOverARGBOpacity(d.Argb(), s.Xrgb(), sp.data(), dp.data(), o, c, e); },
         [](uint32_t& d, uint32_t s, uint32_t o) { PixelOverConstAlpha(d, s, o); }},
        {"QuadBltCopyXRGB", [](I& d, I& s, const Q& sp, const Q& dp, uint8_t o, const RECT* c, bool e) { QuadBltCopyXRGB(d.Xrgb(), s.Xrgb(), sp.data(), dp.data(), o, c, e); },
         [](uint32_t& d, uint32_t s, uint32_t) { d = s; }},
        {"QuadBltCopyXRGBOpacity", [](I& d, I& s, const Q& sp, const Q& dp, uint8_t o, const RECT* c, bool e) { QuadBltCopyXRGBOpacity(d.Xrgb(), s.Xrgb(), sp.data(), dp.data(), o, c, e); },
         [](uint32_t& d, uint32_t s, uint32_t o) {
             // Model of the copy at opacity: the destination's top byte is kept, and each colour
             // channel is floor(s * o / 255) + floor(d * (255 - o) / 255), with each term floored
             // on its own. For s = 200, d = 100 and o = 100 this gives 78 + 60 = 138; for s = d =
             // 255 it gives 100 + 155 = 255.
             uint32_t out = d & 0xFF000000u;
             for (int k = 0; k < 24; k += 8) out |= (((s >> k) & 0xFF) * o / 255 + ((d >> k) & 0xFF) * (255 - o) / 255) << k;
             d = out;
         }},
        {"QuadBltBlendXRGB", [](I& d, I& s, const Q& sp, const Q& dp, uint8_t o, const RECT* c, bool e) { QuadBltBlendXRGB(d.Xrgb(), s.Argb(), sp.data(), dp.data(), o, c, e); },
         [](uint32_t& d, uint32_t s, uint32_t) { d = lanes::Fade(d, s, s >> 24); }},
        {"QuadBltBlendXRGBOpacity", [](I& d, I& s, const Q& sp, const Q& dp, uint8_t o, const RECT* c, bool e) { QuadBltBlendXRGBOpacity(d.Xrgb(), s.Argb(), sp.data(), dp.data(), o, c, e); },
         [](uint32_t& d, uint32_t s, uint32_t o) { PixelBlendOpacity(d, s, o); }},
        {"QuadBltAddARGB", [](I& d, I& s, const Q& sp, const Q& dp, uint8_t o, const RECT* c, bool e) { QuadBltAddARGB(d.Xrgb(), s.Argb(), sp.data(), dp.data(), o, c, e); },
         [](uint32_t& d, uint32_t s, uint32_t o) { PixelAddOpacity(d, s, o); }},
        {"QuadBltAddXRGB", [](I& d, I& s, const Q& sp, const Q& dp, uint8_t o, const RECT* c, bool e) { QuadBltAddXRGB(d.Xrgb(), s.Xrgb(), sp.data(), dp.data(), o, c, e); },
         [](uint32_t& d, uint32_t s, uint32_t o) { PixelAddConst(d, s, o); }},
    };
}

// An axis-aligned 10 x 10 quad from an equal source with the exclusive span
// end: destination row k takes source row k + 1 column by column; the last
// row samples row 10, outside the source, and stays untouched.
TEST(QuadBlit, AxisAlignedQuadTakesTheNextSourceRow) {
    // A fixed seed makes a failing image reproducible.
    std::mt19937 rng(5);
    for (const QuadDriver& q : QuadDrivers())
        for (uint8_t o : {uint8_t(255), uint8_t(100)}) {
            SCOPED_TRACE(q.name);
            TestImage src(10, 10), dst(12, 12);
            src.RandomizeAlphaMix(rng);
            dst.RandomizeAlphaMix(rng);
            // The expectation starts as a copy of the destination, so pixels the model does not
            // visit must stay unchanged. These are columns 10 and 11 and rows 9 to 11.
            TestImage want = dst;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 10; ++x) q.op(want.at(x, y), src.at(x, y + 1), o);
            const Quad pts = Rect4(0, 0, 10, 10);
            // The same quad is both source and destination, with no clip and the flag set.
            q.run(dst, src, pts, pts, o, nullptr, true);
            EXPECT_TRUE(dst == want);
        }
}

// Copies a one-row source span from 0 to srcRight onto a spanWidth-pixel destination span. It
// returns, for each destination column plus two more, the source column that was sampled, or
// 0xFFFF where nothing was written. The marker 0xDEADBEEF cannot equal a numbered pixel, because
// their top bytes differ.
std::vector<uint32_t> SampledColumns(int spanWidth, int srcRight, int srcWidth, bool exclusive) {
    TestImage src = Numbered(srcWidth, 1), dst(spanWidth + 2, 1, 0xDEADBEEFu);
    // The source quad has zero height: its top and bottom edges both lie on row 0.
    const Quad sp = {POINT{0, 0}, POINT{srcRight, 0}, POINT{0, 0}, POINT{srcRight, 0}};
    QuadBltCopyXRGB(dst.Xrgb(), src.Xrgb(), sp.data(), Rect4(0, 0, spanWidth, 1).data(), 255, nullptr, exclusive);
    std::vector<uint32_t> cols;
    // 0xFFFF cannot be confused with a column, because a masked low byte is at most 255.
    for (int x = 0; x < spanWidth + 2; ++x) cols.push_back(dst.at(x, 0) == 0xDEADBEEFu ? 0xFFFF : dst.at(x, 0) & 0xFF);
    return cols;
}

TEST(QuadBlit, SpanSampling) {
    const uint32_t none = 0xFFFF;
    EXPECT_EQ(SampledColumns(3, 3, 3, true), (std::vector<uint32_t>{0, 1, 2, none, none}));
    // Without the flag, the third pixel of this span reads column 3, which lies outside a 3-wide
    // source, so that pixel is left untouched.
    EXPECT_EQ(SampledColumns(3, 3, 3, false), (std::vector<uint32_t>{0, 1, none, none, none}));
    // With a 4-wide source the same read lands inside, and the third pixel takes column 3.
    EXPECT_EQ(SampledColumns(3, 3, 4, false), (std::vector<uint32_t>{0, 1, 3, none, none}));
    // Ten pixels over ten source columns read 0 to 9 without the flag, so the column-3 read above
    // is not a plain end-point rule.
    EXPECT_EQ(SampledColumns(10, 10, 12, false), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, none, none}));
    // A one-pixel span samples the left edge's point whatever the flag.
    EXPECT_EQ(SampledColumns(1, 5, 6, false), (std::vector<uint32_t>{0, none, none}));
    EXPECT_EQ(SampledColumns(1, 5, 6, true), (std::vector<uint32_t>{0, none, none}));
}

// In this corner order the top-right corner (10, 5) lies below the bottom-right corner (5, 1), so
// the quad's edges cross. Such a quad must leave the destination exactly as it was.
TEST(QuadBlit, BowTieDrawsNothing) {
    TestImage src = Numbered(12, 12), dst(12, 12, 0x01010101u);
    const TestImage before = dst;
    const Quad dp = {POINT{0, 0}, POINT{10, 5}, POINT{0, 10}, POINT{5, 1}};
    QuadBltCopyXRGB(dst.Xrgb(), src.Xrgb(), dp.data(), dp.data(), 255, nullptr, false);
    EXPECT_TRUE(dst == before);
}

// The accepted coordinate range, as shown by the last call, is -4096 to 4095. Each quad here has a
// coordinate outside it: 5000, -4097, INT32_MAX or INT32_MIN. Each is tried as destination, as
// source and as a fill, and none may write a pixel.
TEST(QuadBlit, CoordinatesBeyondTheFixedPointRangeAreRefused) {
    TestImage src = Numbered(8, 8), dst(8, 8, 0x01010101u);
    const TestImage before = dst;
    for (const Quad& dp : {Rect4(0, 0, 5000, 4), Rect4(-4097, 0, 4, 4), Rect4(0, 0, 4, INT32_MAX), Rect4(INT32_MIN, INT32_MIN, 4, 4)}) {
        QuadBltCopyXRGB(dst.Xrgb(), src.Xrgb(), Rect4(0, 0, 4, 4).data(), dp.data(), 255, nullptr, false);
        QuadBltCopyXRGB(dst.Xrgb(), src.Xrgb(), dp.data(), Rect4(0, 0, 4, 4).data(), 255, nullptr, false);
        FillQuadXRGB(dst.Xrgb(), dp.data(), 0xFFFFFF, 255, nullptr);
    }
    EXPECT_TRUE(dst == before);
    // The extremes of the range itself are accepted.
    QuadBltCopyXRGB(dst.Xrgb(), src.Xrgb(), Rect4(0, 0, 8, 8).data(), Rect4(-4096, -4096, 4095, 4095).data(), 255, nullptr, false);
    // The extreme destination quad still covers the 8 x 8 image, so it must draw something.
    EXPECT_FALSE(dst == before);
}

// Draws the same rotated quad three times: unclipped, through a clip rectangle, and into a 20 x 20
// image whose own edges clip. Both clipped results must match the unclipped one where they
// overlap.
TEST(QuadBlit, RotatedQuadClippedEqualsTheCutOfTheUnclipped) {
    std::mt19937 rng(9);
    TestImage src(16, 16);
    src.Randomize(rng);
    const Quad sp = Rect4(0, 0, 16, 16);
    // The corners are rotated and reach past the top (y = -3) and the left (x = -2) of the image.
    const Quad dp = {POINT{10, -3}, POINT{30, 8}, POINT{-2, 18}, POINT{18, 29}};
    TestImage full(40, 40), clipped(40, 40), small(20, 20);
    full.Randomize(rng);
    clipped = full;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) small.at(x, y) = full.at(x, y);
    const TestImage original = full;
    const RECT clip{3, 2, 17, 19};
    QuadBltCopyXRGB(full.Xrgb(), src.Xrgb(), sp.data(), dp.data(), 255, nullptr, false);
    QuadBltCopyXRGB(clipped.Xrgb(), src.Xrgb(), sp.data(), dp.data(), 255, &clip, false);
    QuadBltCopyXRGB(small.Xrgb(), src.Xrgb(), sp.data(), dp.data(), 255, nullptr, false);
    int drawn = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            ASSERT_EQ(clipped.at(x, y), inside ? full.at(x, y) : original.at(x, y)) << x << "," << y;
            if (x < 20 && y < 20) {
                ASSERT_EQ(small.at(x, y), full.at(x, y));
            }
            drawn += full.at(x, y) != original.at(x, y);
        }
    // Requiring more than 200 changed pixels keeps the equalities above from passing when nothing
    // is drawn.
    EXPECT_GT(drawn, 200);
}

TEST(QuadBlit, AddAtHalfOpacity) {
    TestImage src(1, 1, 0x00FF8001u), dst(1, 1, 0x11000010u);
    // Row 0 samples one step below the source quad's top: source row 0.
    const Quad sp = Rect4(0, -1, 1, 0), dp = Rect4(0, 0, 1, 1);
    // At opacity 128 each channel adds floor(s * 128 / 255). Red is 0xFF giving 0x80, green is
    // 0x80 giving 0x40, and blue is 0x01 giving 0. At 255 the next call adds the source unchanged:
    // green 0x40 + 0x80 = 0xC0, blue 0x10 + 1 = 0x11, and red saturates at 0xFF.
    QuadBltAddXRGB(dst.Xrgb(), src.Xrgb(), sp.data(), dp.data(), 128, nullptr, true);
    EXPECT_EQ(dst.at(0, 0), 0x11804010u);  // floor(s * 128 / 255) added, top byte kept
    QuadBltAddXRGB(dst.Xrgb(), src.Xrgb(), sp.data(), dp.data(), 255, nullptr, true);
    EXPECT_EQ(dst.at(0, 0), 0x11FFC011u);  // unweighted at 255, saturating
}

// One fill family: a rectangle fill and a quad fill that take the same colour, opacity and clip.
struct FillCase {
    const char* name;
    bool alpha;
    std::function<void(TestImage&, const RECT*, const RECT*, uint32_t, uint8_t)> rect;
    std::function<void(TestImage&, const Quad&, const RECT*, uint32_t, uint8_t)> quad;
};

TEST(Fills, AxisAlignedQuadFillsLikeTheRectangle) {
    using I = TestImage;
    const FillCase cases[] = {
        {"ARGB", true, [](I& d, const RECT* r, const RECT* c, uint32_t col, uint8_t o) { o == 255 ? FillRectARGB(d.Argb(), col, o, r, c) : FillRectARGBOpacity(d.Argb(), col, o, r, c); },
         [](I& d, const Quad& q, const RECT* c, uint32_t col, uint8_t o) { FillQuadARGB(d.Argb(), q.data(), col, o, c); }},
        {"XRGB", false, [](I& d, const RECT* r, const RECT* c, uint32_t col, uint8_t o) { FillRectXRGBOpacity(d.Xrgb(), col, o, r, c); },
         [](I& d, const Quad& q, const RECT* c, uint32_t col, uint8_t o) { FillQuadXRGB(d.Xrgb(), q.data(), col, o, c); }},
        {"Add", false, [](I& d, const RECT* r, const RECT* c, uint32_t col, uint8_t o) { o == 255 ? FillRectAdd(d.Xrgb(), col, o, r, c) : FillRectAddOpacity(d.Xrgb(), col, o, r, c); },
         [](I& d, const Quad& q, const RECT* c, uint32_t col, uint8_t o) { o == 255 ? FillQuadAdd(d.Xrgb(), q.data(), col, o, c) : FillQuadAddOpacity(d.Xrgb(), q.data(), col, o, c); }},
    };
    std::mt19937 rng(13);
    for (const FillCase& fc : cases)
        for (uint8_t o : {uint8_t(255), uint8_t(128), uint8_t(1)})
            for (const RECT& r : {RECT{2, 3, 9, 7}, RECT{-4, -4, 20, 3}, RECT{10, 0, 30, 30}}) {
                SCOPED_TRACE(::testing::Message() << fc.name << " opacity " << int(o) << " rect " << r.left << "," << r.top);
                // The last argument adds two padding pixels per row, and the whole-image
                // comparison covers those pixels too.
                TestImage a(16, 12, 0, 2);
                a.RandomizeAlphaMix(rng);
                TestImage b = a;
                // The same clip cuts both fills, so any difference comes from the fill itself.
                const RECT clip{1, 1, 14, 11};
                fc.rect(a, &r, &clip, 0x12C0FF80u, o);
                fc.quad(b, Rect4(r.left, r.top, r.right, r.bottom), &clip, 0x12C0FF80u, o);
                EXPECT_TRUE(a == b);
            }
    // FillQuadXRGB at 255 keeps the top byte, FillRectXRGB clears it.
    TestImage q(4, 4, 0xAB000000u), r(4, 4, 0xAB000000u);
    FillQuadXRGB(q.Xrgb(), Rect4(0, 0, 4, 4).data(), 0x123456, 255, nullptr);
    // The top byte of the colour passed here is 0xFF, yet the result still has 0 there.
    FillRectXRGB(r.Xrgb(), 0xFF123456u, 255, nullptr, nullptr);
    EXPECT_EQ(q.at(1, 1), 0xAB123456u);
    EXPECT_EQ(r.at(1, 1), 0x00123456u);
}

TEST(Fills, WorkedValuesAndLimits) {
    TestImage img(6, 4, 0x7F102030u, 1);
    // Each colour channel saturates at 0xFF, and the top byte 0x7F is kept.
    FillRectAdd(img.Xrgb(), 0xFFFFFF, 255, nullptr, nullptr);
    EXPECT_EQ(img.at(0, 0), 0x7FFFFFFFu);
    TestImage before = img;
    // The first rectangle lies past the image; the second clip lies wholly at negative
    // coordinates. Neither call may write.
    const RECT outside{10, 10, 20, 20}, clipOutside{-10, -10, -1, -1};
    FillRectXRGB(img.Xrgb(), 0, 255, &outside, nullptr);
    FillRectXRGB(img.Xrgb(), 0, 255, nullptr, &clipOutside);
    FillQuadXRGB(img.Xrgb(), Rect4(0, 0, 6, 4).data(), 0, 255, &clipOutside);
    EXPECT_TRUE(img == before);
    // A clip reaching outside the image writes only the image (the padding
    // pixel of each row stays).
    const RECT wide{-100, -100, 100, 100};
    FillQuadXRGB(img.Xrgb(), Rect4(-50, -50, 50, 50).data(), 0x000001, 255, &wide);
    for (int y = 0; y < 4; ++y) {
        // The image is 6 wide with one padding pixel per row, so the stride is 7 and index y * 7 +
        // 6 is that row's padding pixel.
        EXPECT_EQ(img.px[size_t(y * 7 + 6)], 0x7F102030u);
        EXPECT_EQ(img.at(5, y), 0x7F000001u);
    }
    // Opacity below 255 on an image with alpha: over with alpha o.
    TestImage argb(1, 1, 0xFF000000u);
    // White at opacity 128 over black gives floor(255 * 128 / 255) = 0x80 per channel, and the
    // alpha stays 0xFF.
    FillRectARGBOpacity(argb.Argb(), 0xFFFFFF, 128, nullptr, nullptr);
    EXPECT_EQ(argb.at(0, 0), 0xFF808080u);
}

// The opaque fills write whole rows in blocks (memset when the colour's four
// bytes agree): every short width and start, both roads, against a
// pixel-by-pixel model; the padding and the pixels around stay.
TEST(Fills, OpaqueRectsOfEveryShortWidth) {
    std::mt19937 rng(7);
    // Going by the model below, 0 written through XRGB and 0xFFFFFFFF written through ARGB each
    // produce four equal bytes; the other colours do not.
    for (uint32_t colour : {0x00000000u, 0xFFFFFFFFu, 0x12C0FF80u, 0xFF808080u, 0x00404040u})
        for (int32_t left = 0; left < 4; ++left)
            for (int32_t width = 0; width <= 37; ++width) {
                SCOPED_TRACE(::testing::Message() << std::hex << colour << std::dec << " left " << left << " width " << width);
                // The padding is randomized along with the pixels, so a write past a row's end
                // shows in the comparison.
                TestImage a(44, 3, 0, 3);
                for (auto& p : a.px) p = rng();
                TestImage x = a, y = a;
                const RECT r{left, 1, left + width, 2};
                FillRectXRGB(x.Xrgb(), colour, 255, &r, nullptr);
                FillRectARGB(y.Argb(), colour, 255, &r, nullptr);
                for (int32_t i = left; i < left + width; ++i) {
                    // Model: XRGB writes the colour with its top byte cleared, while ARGB writes
                    // it with its top byte set. After each ARGB pixel is checked it is reset to
                    // the model's value, so the whole-image comparison checks only that nothing
                    // else changed.
                    a.at(i, 1) = colour & 0x00FFFFFFu;
                    ASSERT_EQ(y.at(i, 1), colour | 0xFF000000u);
                    y.at(i, 1) = a.at(i, 1);
                }
                ASSERT_TRUE(x == a);
                ASSERT_TRUE(y == a);
            }
}

TEST(FillAlphaRect, WorkedValues) {
    struct Case {
        const char* name;
        uint32_t mask, dst, colour;
        uint8_t opacity;
        uint32_t want;
    } cases[] = {
        {"alpha 255 white over black", 0xFF000000u, 0xFF000000u, 0xFFFFFF, 255, 0x00FDFDFDu},
        {"alpha 128 white over black", 0x80000000u, 0xFF000000u, 0xFFFFFF, 255, 0x007E7E7Eu},
        {"alpha 128 black over white", 0x80FFFFFFu, 0xFFFFFFFFu, 0x000000, 255, 0x00808080u},
        {"alpha 0 keeps colour, clears top", 0x00FFFFFFu, 0xFF123456u, 0xFFFFFF, 255, 0x00123456u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestImage mask(1, 1, c.mask), dst(1, 1, c.dst);
        BlitClip clip;
        // With no rectangles given, the clip covers the whole 1 x 1 mask at (0, 0). The assertion
        // stops the test before the fill if clipping fails.
        ASSERT_TRUE(ClipBlitView(clip, dst.Xrgb(), mask.Argb(), 0, 0, nullptr, nullptr, nullptr));
        FillAlphaRect(dst.Xrgb(), mask.Argb(), clip, c.colour, c.opacity);
        EXPECT_EQ(dst.at(0, 0), c.want);
    }
    // A mask of 2 columns over 3 destination columns: 0, 0, 1.
    TestImage mask(2, 1), dst(3, 1, 0xFF000000u);
    mask.at(0, 0) = 0x00000000u;
    mask.at(1, 0) = 0xFF000000u;
    // Stretches the two mask columns over three destination columns. The two columns that read
    // mask alpha 0 keep their colour and lose their top byte.
    const SIZE ds{3, 1};
    BlitClip clip;
    ASSERT_TRUE(ClipBlitView(clip, dst.Xrgb(), mask.Argb(), 0, 0, nullptr, &ds, nullptr));
    FillAlphaRect(dst.Xrgb(), mask.Argb(), clip, 0xFFFFFF, 255);
    EXPECT_EQ(dst.px, (std::vector<uint32_t>{0, 0, 0x00FDFDFDu}));
}

}  // namespace
