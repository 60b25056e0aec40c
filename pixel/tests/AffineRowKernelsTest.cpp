// Affine sampling rows: samples taken along a line of the source (each
// nearest kernel combining like its plain counterpart, whose own tests
// cover the arithmetic), the bilinear sample's two fraction rules, the
// twins, and the worked cases.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"
#include "pixel/kernels/AffineRowKernels.h"
#include "pixel/kernels/PlainRowKernels.h"
#include "RowKernelSweep.h"

namespace {

// InitPixelKernels runs once before the suite's tests, not before each test.
class AffineRowKernels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

// The source is 20 by 16 pixels with a pitch of 23 pixels; kernels receive the pitch in bytes
// (92), while the references index with kPitch / 4.
constexpr int32_t kSrcW = 20, kSrcH = 16, kPitch = (kSrcW + 3) * 4;

// Holds a start point and a per-pixel step, all in 16.16 fixed point.
struct Line {
    int32_t x, y, dx, dy;
};
// Covers a unit step right, a unit diagonal, a fixed point with zero step, negative steps back
// from near the far corner, and a half-pixel start stepping right and up; each stays inside the
// source for the 12 samples taken below.
const Line kLines[] = {{0, 0, 65536, 0}, {0, 0, 65536, 65536}, {(5 << 16) + 1234, (3 << 16) + 40000, 0, 0},
                       {(18 << 16) + 9000, (14 << 16) + 100, -30000, -25000}, {1 << 15, (10 << 16), 40000, -20000}};

// Each affine nearest kernel must leave the same words as its plain row when that row is given the
// pixels the line picks, starting from the same random destination.
TEST_F(AffineRowKernels, NearestKernelsSampleAlongTheLine) {
    std::mt19937 rng(61);
    std::vector<uint32_t> src(size_t(kPitch / 4) * kSrcH);
    for (auto& p : src) p = rng();
    // Pairs an affine kernel with its plain counterpart; Partial adds the opacity argument to
    // both.
    struct Full {
        const char* name;
        void (*affine)(uint32_t*, int32_t, const uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
        BlendRowFn plain;
    };
    struct Partial {
        const char* name;
        void (*affine)(uint32_t*, int32_t, const uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t);
        BlendRowOpacityFn plain;
    };
    const Full full[] = {
        {"Blend", AffineRowBlend, PlainRowBlend}, {"BlendKeepAlpha", AffineRowBlendKeepAlpha, PlainRowBlendKeepAlpha},
        {"Over", AffineRowOver, PlainRowOver}, {"StraightOverPremul", AffineRowStraightOverPremul, PlainRowStraightOverPremul},
        {"PremulOverColor", AffineRowPremulOverColor, PlainRowPremulOverColor},
        {"PremulOverColorKeepAlpha", AffineRowPremulOverColorKeepAlpha, PlainRowPremulOverColorKeepAlpha},
        {"PremulOver", AffineRowPremulOver, PlainRowPremulOver}, {"CopyOpaque", AffineRowCopyOpaque, PlainRowCopyOpaque},
    };
    const Partial partial[] = {
        {"BlendOpacity", AffineRowBlendOpacity, PlainRowBlendOpacity},
        {"BlendOpacityKeepAlpha", AffineRowBlendOpacityKeepAlpha, PlainRowBlendOpacityKeepAlpha},
        {"OverOpacity", AffineRowOverOpacity, PlainRowOverOpacity},
        {"StraightOverPremulOpacity", AffineRowStraightOverPremulOpacity, PlainRowStraightOverPremulOpacity},
        {"PremulOverColorOpacity", AffineRowPremulOverColorOpacity, PlainRowPremulOverColorOpacity},
        {"PremulOverColorOpacityKeepAlpha", AffineRowPremulOverColorOpacityKeepAlpha, PlainRowPremulOverColorOpacityKeepAlpha},
        {"PremulOverOpacity", AffineRowPremulOverOpacity, PlainRowPremulOverOpacity},
        {"CopyOpaqueOpacity", AffineRowCopyOpaqueOpacity, PlainRowCopyOpaqueOpacity},
        {"CopyOpacity", AffineRowCopyOpacity, PlainRowCopyOpacity},
        {"CopyOpacityKeepAlpha", AffineRowCopyOpacityKeepAlpha, PlainRowCopyOpacityKeepAlpha},
        {"PremulOverOpacityAlpha", AffineRowPremulOverOpacityAlpha, PlainRowPremulOverOpacityAlpha},
        {"CopyOpacityMMX", AffineRowCopyOpacityMMX, PlainRowCopyOpacityMMX},
    };
    for (const Line& l : kLines) {
        SCOPED_TRACE(std::to_string(l.dx) + "," + std::to_string(l.dy));
        const int32_t n = 12;
        std::vector<uint32_t> samples;
        // Positions are kept in 64 bits; each sample is the pixel at x >> 16, y >> 16, so the
        // reference takes the floor of the position rather than rounding it.
        for (int64_t i = 0; i < n; ++i) {
            const int64_t x = l.x + i * l.dx, y = l.y + i * l.dy;
            samples.push_back(src[size_t((y >> 16) * (kPitch / 4) + (x >> 16))]);
        }
        std::vector<uint32_t> dst(n);
        // Random destination words, copied into both runs so the two kernels blend over identical
        // input.
        for (auto& p : dst) p = rng();
        for (const Full& k : full) {
            std::vector<uint32_t> a = dst, b = dst;
            k.affine(a.data(), n, src.data(), l.x, l.y, l.dx, l.dy, kPitch);
            k.plain(b.data(), samples.data(), n);
            EXPECT_EQ(a, b) << k.name;
        }
        for (const Partial& k : partial)
            for (uint32_t o : {1u, 128u, 254u, 255u}) {
                std::vector<uint32_t> a = dst, b = dst;
                k.affine(a.data(), n, src.data(), l.x, l.y, l.dx, l.dy, kPitch, o);
                k.plain(b.data(), samples.data(), n, o);
                EXPECT_EQ(a, b) << k.name << " o " << o;
            }
    }
}

// The six bilinear kernels are checked against the sample, premultiplied-over and scale formulas
// written out here: the portable kernels with one fraction rule, the vector twins with the other.
TEST_F(AffineRowKernels, BilinearKernelsFollowTheirFormulas) {
    std::mt19937 rng(62);
    std::vector<uint32_t> src(size_t(kPitch / 4) * kSrcH);
    for (auto& p : src) p = rng();
    auto at = [&](uint32_t x, uint32_t y) { return src[size_t(y) * (kPitch / 4) + x]; };
    auto sample = [&](uint32_t x, uint32_t y, bool vector) {
        const uint32_t c = x >> 16, r = y >> 16;
        // Fractions come from bits 8..15. The portable rule adds bit 15 to each, so x = 0x18000
        // gives fx = 128 + 1 = 129. The vector rule keeps fx at 128 and maps fy to fy + fy / 128,
        // so fy 128 gives 129 while 127 stays 127.
        uint32_t fx = ((x >> 8) & 255) + (vector ? 0 : (x >> 15) & 1);
        uint32_t fy = (y >> 8) & 255;
        fy = vector ? fy + fy / 128 : fy + ((y >> 15) & 1);
        // Two horizontal LerpRef blends by fx on rows r and r + 1, then one vertical blend by fy.
        return sweep::LerpRef(sweep::LerpRef(at(c, r), at(c + 1, r), fx), sweep::LerpRef(at(c, r + 1), at(c + 1, r + 1), fx), fy);
    };
    // Colour bytes get s + d * (255 - sa) / 256, capped at 255; the result's alpha is the source
    // alpha.
    auto pmc = [](uint32_t d, uint32_t s) {
        uint32_t r = s & 0xFF000000u;
        for (int c = 0; c < 3; ++c) r |= std::min(255u, sweep::B(s, c) + sweep::B(d, c) * (255 - (s >> 24)) / 256) << (8 * c);
        return r;
    };
    // All four bytes get s + d - d * sa / 256, capped at 255, alpha included, so where sa is 0 the
    // vector form keeps d.
    auto pmv = [](uint32_t d, uint32_t s) {
        uint32_t r = 0;
        for (int c = 0; c < 4; ++c)
            r |= std::min(255u, sweep::B(s, c) + sweep::B(d, c) - sweep::B(d, c) * (s >> 24) / 256) << (8 * c);
        return r;
    };
    // Each byte is multiplied by f / 256 and rounded down.
    auto scale = [](uint32_t s, uint32_t f) {
        uint32_t r = 0;
        for (int c = 0; c < 4; ++c) r |= (sweep::B(s, c) * f / 256) << (8 * c);
        return r;
    };
    // Starts with fractions at 0x8000, 0x7FFF, 0xFF80 and 0x80FF, where the two fraction rules
    // give different results, plus a fixed point at 1.5, 1.5 with zero step.
    const Line lines[] = {{0, 0, 65536, 0}, {(1 << 16) + 0x8000, (2 << 16) + 0x7FFF, 23456, 12345},
                          {(17 << 16) + 0xFF80, (13 << 16) + 0x80FF, -31111, -17777}, {0x18000, 0x18000, 0, 0}};
    for (const Line& l : lines)
        for (uint32_t o : {1u, 127u, 128u, 254u}) {
            SCOPED_TRACE(std::to_string(l.dx) + " o " + std::to_string(o));
            const int32_t n = 10;
            std::vector<uint32_t> dst(n);
            for (auto& p : dst) p = rng();
            std::vector<uint32_t> k[6];
            for (auto& v : k) v = dst;
            AffineRowPremulOverColorBilinear(k[0].data(), n, src.data(), l.x, l.y, l.dx, l.dy, kPitch);
            AffineRowPremulOverColorBilinearOpacity(k[1].data(), n, src.data(), l.x, l.y, l.dx, l.dy, kPitch, o);
            AffineRowCopyBilinearOpacity(k[2].data(), n, src.data(), l.x, l.y, l.dx, l.dy, kPitch, o);
            AffineRowPremulOverColorBilinearMMX(k[3].data(), n, src.data(), l.x, l.y, l.dx, l.dy, kPitch);
            AffineRowPremulOverColorBilinearOpacityMMX(k[4].data(), n, src.data(), l.x, l.y, l.dx, l.dy, kPitch, o);
            AffineRowCopyBilinearOpacityMMX(k[5].data(), n, src.data(), l.x, l.y, l.dx, l.dy, kPitch, o);
            // Widens the opacity the way the kernels are expected to: 1 and 127 stay, 128 becomes
            // 129 and 254 becomes 255.
            const uint32_t wide = o + o / 128;
            for (int32_t i = 0; i < n; ++i) {
                // Positions wrap in 32-bit unsigned arithmetic; for the negative steps used here,
                // the sums stay positive.
                const uint32_t x = uint32_t(l.x + i * l.dx), y = uint32_t(l.y + i * l.dy), d = dst[size_t(i)];
                const uint32_t p = sample(x, y, false), v = sample(x, y, true);
                // Kernels 0..2 are compared with the portable sample p and kernels 3..5 with the
                // vector sample v. The opacity forms scale the sample by wide before compositing,
                // and the copy forms blend d toward it by wide.
                ASSERT_EQ(k[0][size_t(i)], pmc(d, p)) << i;
                ASSERT_EQ(k[1][size_t(i)], pmc(d, scale(p, wide))) << i;
                ASSERT_EQ(k[2][size_t(i)], sweep::LerpRef(d, p, wide)) << i;
                ASSERT_EQ(k[3][size_t(i)], pmv(d, v)) << i;
                ASSERT_EQ(k[4][size_t(i)], pmv(d, scale(v, wide))) << i;
                ASSERT_EQ(k[5][size_t(i)], sweep::LerpRef(d, v, wide)) << i;
            }
        }
}

TEST_F(AffineRowKernels, WorkedCases) {
    // Blend of an opaque 255 over 0 gives 254.
    const uint32_t white = 0xFFFFFFFF;
    uint32_t d = 0;
    // A one-pixel source with zero step and a 4-byte pitch. 255 * 255 / 256 floors to 254, and the
    // alpha byte comes out 0.
    AffineRowBlend(&d, 1, &white, 0, 0, 0, 0, 4);
    EXPECT_EQ(d, 0x00FEFEFEu);
    // dx = dy = 0 repeats one pixel.
    const uint32_t two[2] = {0x11111111, 0x22222222};
    uint32_t row[5] = {};
    // Start x = 1 << 16 selects two[1] for all five pixels, and the expected 0xFF222222 shows the
    // copy forces alpha to 0xFF.
    AffineRowCopyOpaque(row, 5, two, 1 << 16, 0, 0, 0, 8);
    for (uint32_t p : row) EXPECT_EQ(p, 0xFF222222u);
    // An opacity kernel at 255 scales by floor(255 * sa / 256).
    const uint32_t half = 0x80FF0000;
    uint32_t a = 0, b = 0;
    AffineRowBlendOpacity(&a, 1, &half, 0, 0, 0, 0, 4, 255);
    AffineRowBlend(&b, 1, &half, 0, 0, 0, 0, 4);
    EXPECT_EQ(a, 0x007E0000u);  // weight floor(255 * 128 / 256) = 127: 255 * 127 / 256 = 126
    EXPECT_EQ(b, 0x007F0000u);  // weight 128: 255 * 128 / 256 = 127
    // sa = 0, code 11: floor(d * 255 / 256) in the portable kernel, d in the
    // vector twin (bilinear forms; a 2 x 2 source of one transparent pixel).
    const uint32_t clear[4] = {0, 0, 0, 0};
    uint32_t p = 0x80808080, q = 0x80808080;
    AffineRowPremulOverColorBilinear(&p, 1, clear, 0, 0, 0, 0, 8);
    AffineRowPremulOverColorBilinearMMX(&q, 1, clear, 0, 0, 0, 0, 8);
    // 0x80 * 255 / 256 = 127.5 floors to 0x7F, and the alpha byte comes from the transparent
    // source, 0.
    EXPECT_EQ(p, 0x007F7F7Fu);
    // The pmv formula s + d - d * 0 / 256 leaves every byte of d unchanged.
    EXPECT_EQ(q, 0x80808080u);
    // Empty counts.
    uint32_t keep = 0x12345678;
    // A count of 0 and a negative count must both write nothing.
    AffineRowOver(&keep, 0, &white, 0, 0, 0, 0, 4);
    AffineRowCopyBilinearOpacity(&keep, -2, clear, 0, 0, 0, 0, 8, 9);
    EXPECT_EQ(keep, 0x12345678u);
}

// Only the four MMX twins switch, and only on the MMX bit: SSE or CMOV alone leave the portable
// entries, and blend and premulOverOpacityAlpha never switch.
TEST_F(AffineRowKernels, SelectionByFeatureWord) {
    for (uint32_t features : {0u, uint32_t(CPU_MMX), uint32_t(CPU_MMX | CPU_MMX_EXT), uint32_t(CPU_SSE), uint32_t(CPU_CMOV),
                              uint32_t(kKernelSetFeatures)}) {
        SCOPED_TRACE(features);
        AffineRowEntries t{};
        InstallPortableAffineRows(t);
        SelectAffineRows(t, features);
        const bool mmx = features & CPU_MMX;
        EXPECT_EQ(t.copyOpacity, mmx ? AffineRowCopyOpacityMMX : AffineRowCopyOpacity);
        EXPECT_EQ(t.copyBilinearOpacity, mmx ? AffineRowCopyBilinearOpacityMMX : AffineRowCopyBilinearOpacity);
        EXPECT_EQ(t.premulOverColorBilinear, mmx ? AffineRowPremulOverColorBilinearMMX : AffineRowPremulOverColorBilinear);
        EXPECT_EQ(t.premulOverColorBilinearOpacity,
                  mmx ? AffineRowPremulOverColorBilinearOpacityMMX : AffineRowPremulOverColorBilinearOpacity);
        EXPECT_EQ(t.blend, AffineRowBlend);
        EXPECT_EQ(t.premulOverOpacityAlpha, AffineRowPremulOverOpacityAlpha);
    }
}

}  // namespace
