// The glyph-mask row kernels against their formulas, written out here per
// channel, for every mask value of their scale; and the installed twins'
// pair walk and alignment.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pixel/BlendTables.h"
#include "pixel/GlyphRowKernels.h"
#include "pixel/PixelKernels.h"

namespace {

// Checks each glyph-mask row kernel pixel by pixel against Expected, a per-channel restatement of
// its formula, and checks which kernels BlendFunctionTable holds after set-up. Expected takes the
// destination pixel, the colour, the mask value and an opacity, where a negative opacity means
// none. It picks its branch by Kind and by the mask scale: 65 levels (0..64) or 256. The first
// test runs every mask value of a scale through both the plain and the opacity form of each
// kernel. The others pin edge values and the pairwise walk of the MMX twins, in which a pair of
// zero mask values leaves both pixels as they were.
uint32_t C(uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }
// Rounds toward negative infinity, so a channel moving down rounds the same way as one moving up:
// FloorDiv(-3, 2) is -((3 + 1) / 2) = -2, where -3 / 2 gives -1.
int32_t FloorDiv(int32_t x, int32_t d) { return x >= 0 ? x / d : -((-x + d - 1) / d); }

enum class Kind { Xrgb, XrgbKeep, Over, Premul };

// The formulas: w the weight after the opacity, k the scale's shift.
uint32_t Expected(Kind kind, bool levels65, uint32_t d, uint32_t c, uint32_t m, int opacity)
{
    // Opacity -1 stands for the plain kernel, whose weight is the mask value itself; otherwise
    // opacity 128 and m 255, for example, give 32640 / 256 = 127.
    const uint32_t w = opacity < 0 ? m : (uint32_t(opacity) * m) / 256;
    // On the 65-level scale m 64 gives d + (c - d) * 64 / 64 = c exactly; on the 256 scale m 255
    // reaches only d + floor((c - d) * 255 / 256).
    const int32_t scale = levels65 ? 64 : 256;
    uint32_t out = 0;
    switch (kind) {
    case Kind::Xrgb:
    case Kind::XrgbKeep:
        for (int i = 0; i < 3; ++i)
            out |= uint32_t(int32_t(C(d, i)) + FloorDiv((int32_t(C(c, i)) - int32_t(C(d, i))) * int32_t(w), scale)) << (8 * i);
        // The XRGB kernels write 0 to the alpha byte, and the keep-alpha forms copy the
        // destination's.
        return out | (kind == Kind::XrgbKeep ? d & 0xFF000000u : 0);
    case Kind::Over: {
        // The Over tables are indexed by weight row and destination-alpha column, 256 entries per
        // row; their colour weight is applied over 256 on both mask scales.
        const uint32_t index = w * 256 + (d >> 24);
        const uint8_t* alpha = levels65 ? OverAlphaTable65 : OverAlphaTable;
        const uint8_t* weight = levels65 ? OverWeightTable65 : OverWeightTable;
        for (int i = 0; i < 3; ++i)
            out |= uint32_t(int32_t(C(d, i)) + FloorDiv((int32_t(C(c, i)) - int32_t(C(d, i))) * weight[index], 256)) << (8 * i);
        return out | uint32_t(alpha[index]) << 24;
    }
    case Kind::Premul: {
        // A 65-level weight is spread to 0..256 by multiplying by four, and 256 is clamped to 255
        // so that the unsigned 255 - a below cannot wrap.
        uint32_t a = levels65 ? 4 * w : w;
        if (a == 256)
            a = 255;
        for (int i = 0; i < 3; ++i) {
            const uint32_t s = C(c, i) * w / uint32_t(scale);
            out |= std::min<uint32_t>(255, s + C(d, i) * (255 - a) / 256) << (8 * i);
        }
        // A result of exactly 256 is stored as 255: for example, da 0x12 and a 255 give 18 + 255 -
        // 17 = 256.
        const uint32_t t = (d >> 24) + a - (d >> 24) * a / 256;
        return out | (t == 256 ? 255 : t) << 24;
    }
    }
    return 0;
}

// One row of the table that drives the first test: a trace name, the formula kind, the mask scale,
// and the kernel pair without and with opacity.
struct Entry {
    const char* name;
    Kind kind;
    bool levels65;
    GlyphRowFn plain;
    GlyphRowOpacityFn withOpacity;
};

class GlyphRowKernels : public ::testing::Test {
protected:
    // Runs InitPixelKernels once, before any test of the suite, ahead of the BlendFunctionTable
    // checks in the last test.
    static void SetUpTestSuite() { InitPixelKernels(); }
};

TEST_F(GlyphRowKernels, EveryKernelFollowsItsFormulaForEveryMask)
{
    const Entry entries[] = {
        {"XRGB", Kind::Xrgb, false, GlyphRowXRGB, GlyphRowXRGBOpacity},
        {"XRGBKeepAlpha", Kind::XrgbKeep, false, GlyphRowXRGBKeepAlpha, GlyphRowXRGBOpacityKeepAlpha},
        {"65XRGB", Kind::Xrgb, true, GlyphRow65XRGB, GlyphRow65XRGBOpacity},
        {"65XRGBKeepAlpha", Kind::XrgbKeep, true, GlyphRow65XRGBKeepAlpha, GlyphRow65XRGBOpacityKeepAlpha},
        {"Over", Kind::Over, false, GlyphRowOver, GlyphRowOverOpacity},
        {"65Over", Kind::Over, true, GlyphRow65Over, GlyphRow65OverOpacity},
        {"PremulOver", Kind::Premul, false, GlyphRowPremulOver, GlyphRowPremulOverOpacity},
        {"65PremulOver", Kind::Premul, true, GlyphRow65PremulOver, GlyphRow65PremulOverOpacity},
    };
    std::mt19937 rng(113);
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        // The row holds each mask value from 0 to top once, so one call covers every mask value of
        // the scale.
        const uint32_t top = e.levels65 ? 64 : 255;
        std::vector<uint8_t> mask;
        for (uint32_t m = 0; m <= top; ++m)
            mask.push_back(uint8_t(m));
        // Each round draws fresh destinations, a colour with a random alpha and an opacity of
        // 0..255 from the fixed seed, so a failure repeats from run to run.
        for (int round = 0; round < 24; ++round) {
            std::vector<uint32_t> dst(mask.size());
            for (uint32_t& p : dst)
                p = rng();
            const uint32_t colour = rng();
            const int opacity = int(rng() % 256);
            std::vector<uint32_t> plain = dst, withOpacity = dst;
            e.plain(plain.data(), mask.data(), int32_t(mask.size()), colour);
            e.withOpacity(withOpacity.data(), mask.data(), int32_t(mask.size()), colour, uint32_t(opacity));
            for (size_t i = 0; i < mask.size(); ++i) {
                ASSERT_EQ(plain[i], Expected(e.kind, e.levels65, dst[i], colour, mask[i], -1)) << "m " << i;
                ASSERT_EQ(withOpacity[i], Expected(e.kind, e.levels65, dst[i], colour, mask[i], opacity))
                    << "m " << i << " op " << opacity;
            }
        }
    }
}

TEST_F(GlyphRowKernels, EdgeValues)
{
    uint32_t d[2] = {0x12345678, 0x12345678};
    const uint8_t zero[2] = {0, 0}, full65[2] = {64, 64}, full[2] = {255, 255};
    GlyphRow65XRGB(d, full65, 2, 0xAA112233);
    EXPECT_EQ(d[0], 0x00112233u); // exact colour, alpha cleared, colour alpha unused
    d[0] = 0x12345678;
    GlyphRowXRGBKeepAlpha(d, zero, 1, 0xFFFFFFFF);
    EXPECT_EQ(d[0], 0x12345678u);
    GlyphRowXRGB(d, full, 1, 0x00FFFFFF);
    // With m 255 on the 256 scale, each channel stops at d + (255 - d) * 255 / 256; for example
    // 0x34 gives 52 + 202 = 254. The alpha byte ends at 0.
    EXPECT_EQ(d[0], uint32_t(0x34 + (0xFF - 0x34) * 255 / 256) << 16 | uint32_t(0x56 + (0xFF - 0x56) * 255 / 256) << 8 |
                        uint32_t(0x78 + (0xFF - 0x78) * 255 / 256));
    d[0] = 0x12345678;
    // At m 0 the weight is 0: blue goes 120 * 255 / 256 = 119, and alpha stays 18 + 0 - 0.
    GlyphRow65PremulOver(d, zero, 1, 0);
    EXPECT_EQ(d[0], 0x12335577u); // one step darker at m = 0
    GlyphRow65PremulOver(d, full65, 1, 0x00ABCDEF);
    // At m 64 the weight spreads to 256 and is clamped to 255, so each lane is c * 64 / 64 + d * 0
    // / 256 = c, and alpha 18 + 255 - 17 = 256 is stored as 255.
    EXPECT_EQ(d[0], 0xFFABCDEFu);
    // Counts of 0 and below write nothing.
    d[0] = d[1] = 7;
    for (int32_t n : {0, -1}) {
        GlyphRowXRGB(d, full, n, 0);
        GlyphRow65PremulOverMMX(d, full65, n, 0);
    }
    EXPECT_EQ(d[0], 7u);
}

TEST_F(GlyphRowKernels, InstalledTwinsLeaveZeroPairsAndFollowTheirLanes)
{
    EXPECT_EQ(BlendFunctionTable.glyph.xrgb65, &GlyphRow65XRGBMMXPrefetch);
    EXPECT_EQ(BlendFunctionTable.glyph.over65, &GlyphRow65OverMMXPrefetch);
    EXPECT_EQ(BlendFunctionTable.glyph.premulOver65, &GlyphRow65PremulOverMMXPrefetch);
    EXPECT_EQ(BlendFunctionTable.glyph.xrgb, &GlyphRowXRGB);
    EXPECT_EQ(BlendFunctionTable.glyph.premulOver65Opacity, &GlyphRow65PremulOverOpacity);

    // Aligned to 16 bytes, so row starts on an 8-byte boundary and row + 1 lies 4 bytes off one.
    alignas(16) uint32_t row[8];
    // Walked as pairs: (0, 0) is skipped, (0, 32) is computed, and the fifth pixel is handled
    // alone.
    const uint8_t mask[5] = {0, 0, 0, 32, 0};
    const uint32_t d = 0x80406080, c = 0xFF20A040;
    // XRGB twin: zero pair untouched; pixel with m 0 next to m 32 keeps its
    // alpha; every lane moves toward the colour (alpha toward c's alpha).
    for (uint32_t& p : row)
        p = d;
    GlyphRow65XRGBMMX(row, mask, 5, c);
    // One lane, alpha included, moved toward the colour over 64: lane 0 with d 0x80 and c 0x40 at
    // m 32 gives 128 + floor(-64 * 32 / 64) = 96.
    auto lane = [](uint32_t dd, uint32_t cc, uint32_t m, int i) {
        const int32_t x = int32_t(C(dd, i)), y = int32_t(C(cc, i));
        return uint32_t(x + FloorDiv((y - x) * int32_t(m), 64)) << (8 * i);
    };
    const uint32_t mixed = lane(d, c, 32, 0) | lane(d, c, 32, 1) | lane(d, c, 32, 2) | lane(d, c, 32, 3);
    EXPECT_EQ(row[0], d);
    EXPECT_EQ(row[1], d);
    EXPECT_EQ(row[2], d);
    EXPECT_EQ(row[3], mixed);
    EXPECT_EQ(row[4], d); // single pixel, m 0: lanes unchanged
    // Over twin equals the portable kernel apart from zero pairs.
    std::vector<uint32_t> a(row, row + 5), b(row, row + 5);
    for (size_t i = 0; i < 5; ++i)
        a[i] = b[i] = 0x00000000u + uint32_t(i) * 0x01010101u;
    GlyphRow65Over(a.data(), mask, 5, c);
    GlyphRow65OverMMX(b.data(), mask, 5, c);
    EXPECT_EQ(b[3], a[3]);
    EXPECT_EQ(b[0], 0u);
    // Premultiplied twin: lanes d - d m / 64 + cl m / 64, alpha lane 256;
    // a destination off 8-byte alignment does its first pixel alone.
    for (uint32_t& p : row)
        p = d;
    const uint8_t pairs[4] = {0, 0, 64, 16};
    GlyphRow65PremulOverMMX(row + 1, pairs, 4, c);
    auto premul = [](uint32_t dd, uint32_t cc, uint32_t m) {
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i) {
            // The alpha lane moves toward 256 rather than toward the colour's alpha.
            const uint32_t x = C(dd, i), cl = i == 3 ? 256 : C(cc, i);
            out |= std::min<uint32_t>(255, x - x * m / 64 + cl * m / 64) << (8 * i);
        }
        return out;
    };
    EXPECT_EQ(row[1], d);                    // alone, m 0: unchanged
    EXPECT_EQ(row[2], premul(d, c, 0));      // pair (0, 64) is computed
    EXPECT_EQ(row[3], premul(d, c, 64));
    EXPECT_EQ(row[4], premul(d, c, 16));     // last one alone
    // At m 64 the colour lanes become x - x + cl = cl, and the alpha lane gives 256, clamped to
    // 255, so the pixel equals c, whose alpha is already 0xFF.
    EXPECT_EQ(row[3], 0xFF20A040u);
}

} // namespace
