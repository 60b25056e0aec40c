// Layer blend modes (codes 16-31): the four mode tables against their
// defining formulas and telling rows; both kernel families against a
// per-lane model written from the mode formulas (floor on negatives),
// swept over all (s, d, sa) and (sa, opacity); worked values of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "pixel/PixelKernels.h"
#include "pixel/kernels/LayerRowKernels.h"
#include "RowKernelSweep.h"

namespace {

// Checks the sixteen layer blend modes, numbered 0..15 as in kNames. The lookup tables are checked
// against closed formulas and sample rows. Two per-lane models are then compared with the
// single-pixel forms and, through the sweep helpers, with each family's four row kernels (full,
// opacity and their keep-alpha forms): PortableModel for the portable kernels, VectorModel for
// MMX, SSE2 and AVX2. Worked values pin both models, the SSE2 and AVX2 sets are compared with MMX
// at every short length and offset, and the choice of kernels by CPU feature word is checked. AVX2
// cases are skipped where LayerRowsAVX2Usable is false.
class LayerRowKernels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

const char* const kNames[16] = {"Normal", "Add", "LinearBurn", "Multiply", "Screen", "Overlay", "HardLight", "SoftLight",
                                "ColorDodge", "ColorDodgePremul", "ColorBurn", "Lighten", "Darken", "Difference",
                                "DifferencePremul", "Exclusion"};

// Each table is 256 by 256, and the first argument picks the row.
uint8_t T(const uint8_t* table, int a, int b) { return table[a * 256 + b]; }

TEST_F(LayerRowKernels, TablesFollowTheirFormulas) {
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const int ov = b < 128 ? (2 * a * b) / 255 : 2 * (a + b) - (2 * a * b) / 255 - 255;
            ASSERT_EQ(T(OverlayTable, a, b), ov) << a << "," << b;
            // The first branch catches a = 255 before any division, since every b meets b >= 0.
            // For example, a 200 and b 50 give 255 * 50 / 55 = 231.
            const int cd = b >= 255 - a ? 255 : 255 * b / (255 - a);
            ASSERT_EQ(T(ColorDodgeTable, a, b), cd) << a << "," << b;
            // a + b <= 255 covers a = 0, so the division runs only with a > 0; for example, a 200
            // and b 100 give 255 - 39525 / 200 = 255 - 197 = 58.
            const int cb = a + b <= 255 ? 0 : 255 - 255 * (255 - b) / a;
            ASSERT_EQ(T(ColorBurnTable, a, b), cb) << a << "," << b;
        }
    // Telling rows of the soft-light table.
    for (int b = 0; b < 256; ++b) EXPECT_EQ(T(SoftLightTable, 128, b), b);
    // Sampled at b = 32k, row 0 equals b * b / 256; for example 96 * 96 / 256 = 36.
    const int row0[] = {0, 4, 16, 36, 64, 100, 144, 196}, row255[] = {0, 89, 127, 156, 180, 201, 221, 238};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(T(SoftLightTable, 0, 32 * k), row0[k]);
        EXPECT_EQ(T(SoftLightTable, 255, 32 * k), row255[k]);
    }
    EXPECT_EQ(T(SoftLightTable, 0, 255), 255);
    EXPECT_EQ(T(SoftLightTable, 255, 255), 255);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(T(ColorDodgeTable, 0, b), b);
        EXPECT_EQ(T(ColorBurnTable, 255, b), b);
        EXPECT_EQ(T(ColorDodgeTable, 255, b), 255);
        EXPECT_EQ(T(ColorBurnTable, 0, b), 0);
        EXPECT_EQ(T(OverlayTable, 0, b), b < 128 ? 0 : 2 * b - 255);
    }
    // b 128 takes the upper branch: 512 - 32768 / 255 - 255 = 512 - 128 - 255 = 129.
    EXPECT_EQ(T(OverlayTable, 128, 128), 129);
    EXPECT_EQ(T(OverlayTable, 255, 255), 255);
}

// Blended value X of one colour channel before mixing (portable family).
int32_t PortableX(int m, int32_t s, int32_t d) {
    // Modes 9 and 14 have no case because PortableModel computes them from the premultiplied
    // source; -1 is returned for them and for any other index.
    switch (m) {
    case 0: return s;
    case 1: return std::min(255, s + d);
    case 2: return std::max(0, s + d - 255);
    case 3: return s * d / 256;
    case 4: return d + (s - s * d / 256);
    case 5: return T(OverlayTable, s, d);
    case 6: return T(OverlayTable, d, s);
    case 7: return T(SoftLightTable, s, d);
    case 8: return T(ColorDodgeTable, s, d);
    case 10: return T(ColorBurnTable, s, d);
    case 11: return std::max(s, d);
    case 12: return std::min(s, d);
    case 13: return std::abs(s - d);
    // Exclusion over 128: for s = d = 255 this is 255 + 255 - 508 = 2.
    case 15: return d + (s - s * d / 128);
    }
    return -1;
}

uint32_t PortableModel(int m, bool keep, uint32_t dp, uint32_t sp, uint32_t o) {
    // w is the source alpha, scaled by opacity over 256 unless the opacity is 255; opacity 254 on
    // alpha 255 gives 253.
    const uint32_t sa = sp >> 24, w = o == 255 ? sa : o * sa / 256;
    // The alpha byte is copied only by the keep-alpha kernels and by DifferencePremul, and is 0
    // otherwise.
    uint32_t out = (keep || m == 14) ? dp & 0xFF000000u : 0;
    for (int c = 0; c < 3; ++c) {
        const int32_t s = int32_t(sweep::B(sp, c)), d = int32_t(sweep::B(dp, c)), p = int32_t(uint32_t(s) * w / 256);
        int32_t r;
        // The premultiplied modes feed p = s * w / 256 straight into their formula, with no mix
        // back toward d.
        if (m == 9) r = T(ColorDodgeTable, p, d);
        else if (m == 14) r = std::abs(p - d);
        else r = d + sweep::FloorDiv((PortableX(m, s, d) - d) * int32_t(w), 256);
        out |= uint32_t(r) << (8 * c);
    }
    return out;
}

// Lane value X of the vector family (lane 3 is alpha).
int32_t VectorX(int m, int32_t s, int32_t d, int lane) {
    switch (m) {
    case 4: return s + d - s * d / 256;
    // Overlay and hard light are computed here with arithmetic over 128 instead of from
    // OverlayTable.
    case 5: return d < 128 ? s * d / 128 : 2 * s + 2 * d - s * d / 128 - 255;
    case 6: return s < 128 ? s * d / 128 : 2 * s + 2 * d - s * d / 128 - 255;
    case 7: case 8: case 10:
        // For soft light, colour dodge and colour burn, the alpha lane takes the source alpha
        // instead of a table entry.
        if (lane == 3) return s;
        return PortableX(m, s, d);
    case 15: return s + d - s * d / 128;
    default: return PortableX(m, s, d);
    }
}

uint32_t VectorModel(int m, bool keep, uint32_t dp, uint32_t sp, uint32_t o) {
    // The vector weight v is half the alpha, 0..127, applied over 128: opacity 254 on alpha 255
    // gives 127 * 254 / 256 = 126.
    const uint32_t sa = sp >> 24, v = o == 255 ? sa / 2 : (sa / 2) * o / 256;
    uint32_t out = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const int32_t s = int32_t(sweep::B(sp, lane)), d = int32_t(sweep::B(dp, lane));
        // A zero weight on the alpha lane of a keep-alpha kernel leaves d there; otherwise alpha
        // is mixed like the colours.
        const int32_t V = (keep && lane == 3) ? 0 : int32_t(v);
        int32_t r;
        if (m == 9) {
            // Example: s 255 and v 127 give p 253. It is stored in alpha and fed to the dodge
            // table, which returns 0 for d 0, giving 0xFD000000.
            const int32_t p = std::min(255, s * int32_t(v) / 128);
            r = lane == 3 ? (keep ? d : p) : T(ColorDodgeTable, p, d);
        } else if (m == 14) {
            // With s 255 at v 127, colour lanes of 0 become 253, and an alpha lane of 255 becomes
            // |255 - 253| = 2.
            r = std::abs(d - s * V / 128);
        } else {
            // The clamp catches overshoot: overlay with s = d = 255 gives 1020 - 508 - 255 = 257,
            // so the lane becomes 255 + floor(2 * 127 / 128) = 256, stored as 255.
            r = std::clamp(d + sweep::FloorDiv((VectorX(m, s, d, lane) - d) * V, 128), 0, 255);
        }
        out |= uint32_t(r) << (8 * lane);
    }
    return out;
}

struct Family {
    const char* name;
    // rows returns the kernel set of a mode index, and model is the per-pixel formula that set
    // must match.
    const LayerRowSet& (*rows)(int32_t);
    uint32_t (*model)(int, bool, uint32_t, uint32_t, uint32_t);
};
const Family kFamilies[] = {{"portable", PortableLayerRows, PortableModel},
                            {"MMX", LayerRowsMMX, VectorModel},
                            {"SSE2", LayerRowsSSE2, VectorModel},
                            {"AVX2", LayerRowsAVX2, VectorModel}};

// One instance per mode, so that the sweeps of the modes run side by side.
class LayerRowSweep : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

TEST_P(LayerRowSweep, KernelsFollowTheirFormulas) {
    const int m = GetParam();
    for (const Family& f : kFamilies)
        for (bool keep : {false, true}) {
            // The AVX2 family is passed over where the processor cannot run it, and the GTEST_SKIP
            // at the end reports this.
            if (f.rows == LayerRowsAVX2 && !LayerRowsAVX2Usable()) continue;
            const std::string what = std::string(f.name) + " " + kNames[m] + (keep ? " keep-alpha" : "");
            SCOPED_TRACE(what);
            auto model = [&](uint32_t d, uint32_t s, uint32_t o) { return f.model(m, keep, d, s, o); };
            const LayerRowSet& set = f.rows(m);
            const BlendRowFn full = keep ? set.fullKeepAlpha : set.full;
            const BlendRowOpacityFn k = keep ? set.opacityKeepAlpha : set.opacity;
            sweep::SweepFullKernel(full, model, what);
            sweep::SweepOpacityKernel(k, model, what);
            sweep::ExpectNothingForEmptyCounts(full, what);
            // The opacity kernel is wrapped with opacity 77 so the helper can call it with three
            // arguments.
            sweep::ExpectNothingForEmptyCounts([k](uint32_t* d, const uint32_t* s, int32_t n) { k(d, s, n, 77); }, what);
        }
    if (!LayerRowsAVX2Usable()) GTEST_SKIP() << "no AVX2 here: the AVX2 family was not tried";
}

INSTANTIATE_TEST_SUITE_P(AllModes, LayerRowSweep, ::testing::Range(0, 16),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(kNames[i.param]); });

TEST_F(LayerRowKernels, PixelFormsMatchTheRowKernels) {
    std::mt19937 rng(77);
    for (int m = 0; m < 16; ++m)
        for (int i = 0; i < 2000; ++i) {
            // Every third draw uses opacity 255, the unscaled path, and the rest use 1..254; keep
            // alternates with i.
            const uint32_t d = rng(), s = rng(), o = i % 3 ? 1 + rng() % 254 : 255;
            const bool keep = i & 1;
            EXPECT_EQ(LayerPixel(m, d, s, o, keep), PortableModel(m, keep, d, s, o));
            EXPECT_EQ(LayerPixelMMX(m, d, s, o, keep), VectorModel(m, keep, d, s, o));
        }
}

// One colour channel, blue; source alpha 255.
uint32_t Portable1(int m, uint32_t s, uint32_t d, uint32_t o = 255, uint32_t sa = 255) {
    // s goes in blue under alpha sa, and d has only a blue channel, so the other destination bytes
    // start at 0.
    uint32_t dp = d, sp = (sa << 24) | s;
    const LayerRowSet& set = PortableLayerRows(m);
    if (o == 255) set.full(&dp, &sp, 1);
    else set.opacity(&dp, &sp, 1, o);
    return dp & 0xFF;
}

TEST_F(LayerRowKernels, PortableWorkedValues) {
    EXPECT_EQ(Portable1(0, 255, 0), 254u);
    EXPECT_EQ(Portable1(0, 0, 255), 0u);
    // Opacity 254 on alpha 255 gives w = 253, so blue reaches 255 * 253 / 256 = 252.
    EXPECT_EQ(Portable1(0, 255, 0, 254) , 253u * 255 / 256);  // w = 253
    EXPECT_EQ(Portable1(3, 255, 255), 254u);
    EXPECT_EQ(Portable1(4, 255, 0), 254u);
    EXPECT_EQ(Portable1(15, 255, 255), 2u);
    EXPECT_EQ(Portable1(5, 200, 100), 155u);
    EXPECT_EQ(Portable1(5, 200, 100, 128), 127u);
    EXPECT_EQ(Portable1(6, 200, 100), 188u);
    EXPECT_EQ(Portable1(7, 64, 128), 90u);
    EXPECT_EQ(Portable1(8, 100, 100), 163u);
    EXPECT_EQ(Portable1(10, 200, 100), 58u);
    EXPECT_EQ(Portable1(9, 128, 100), 199u);
    EXPECT_EQ(Portable1(14, 128, 100), 27u);
    EXPECT_EQ(Portable1(4, 128, 128), 191u);
    EXPECT_EQ(Portable1(15, 128, 128), 128u);
    EXPECT_EQ(Portable1(10, 0, 255), 0u);
    EXPECT_EQ(Portable1(8, 255, 0), 254u);
    // ColorDodgePremul with s 255 gives p 254. The dodge table returns 255 once b >= 1, but 255 *
    // 0 / 1 = 0 for b 0.
    EXPECT_EQ(Portable1(9, 255, 1), 255u);
    EXPECT_EQ(Portable1(9, 255, 0), 0u);
    // A transparent source leaves the colour; the alpha byte is 0 except in
    // DifferencePremul.
    for (int m = 0; m < 16; ++m) {
        // Alpha 0 gives w 0. The mixing modes keep d, ColorDodgePremul reads row 0 of the dodge
        // table, which returns d, and DifferencePremul gives |0 - d| = d.
        uint32_t d = 0x80405060, s = 0x00FFFFFF;
        PortableLayerRows(m).full(&d, &s, 1);
        EXPECT_EQ(d, m == 14 ? 0x80405060u : 0x00405060u) << kNames[m];
    }
}

TEST_F(LayerRowKernels, VectorWorkedValues) {
    auto run = [](int m, uint32_t d, uint32_t s, uint32_t o = 255) {
        const LayerRowSet& set = LayerRowsMMX(m);
        if (o == 255) set.full(&d, &s, 1);
        else set.opacity(&d, &s, 1, o);
        return d;
    };
    // With v 127, colour lanes of 0 become 255 * 127 / 128 = 253. An alpha lane of 255 stays,
    // since X = s = d; an alpha lane of 0 also becomes 253.
    EXPECT_EQ(run(0, 0xFF000000, 0xFFFFFFFF), 0xFFFDFDFDu);
    EXPECT_EQ(run(0, 0x00000000, 0xFFFFFFFF), 0xFDFDFDFDu);
    EXPECT_EQ(run(15, 0xFFFFFFFF, 0xFFFFFFFF) & 0xFF, 3u);
    EXPECT_EQ(run(5, 0xFFFFFFFF, 0xFFFFFFFF) & 0xFF, 255u);
    EXPECT_EQ(run(14, 0xFF000000, 0xFFFFFFFF), 0x02FDFDFDu);
    EXPECT_EQ(run(9, 0xFF000000, 0xFFFFFFFF), 0xFD000000u);
    EXPECT_EQ(run(9, 0xFF000001, 0xFFFFFFFF) & 0xFF, 127u);
    // Opacity 254 with sa 255: v = 126, weight 252.
    EXPECT_EQ(run(0, 0x00000000, 0xFF0000FF, 254) & 0xFF, 255u * 252 / 256);
    // v = 0 leaves the pixel unchanged in every mixing code and in
    // DifferencePremul; ColorDodgePremul clears the alpha byte.
    for (int m = 0; m < 16; ++m)
        for (uint32_t sa : {0u, 1u}) {
            // Source alphas 0 and 1 both halve to v = 0.
            const uint32_t got = run(m, 0x80405060, (sa << 24) | 0xFFFFFF);
            EXPECT_EQ(got, m == 9 ? 0x00405060u : 0x80405060u) << kNames[m];
        }
}


TEST_F(LayerRowKernels, FastFormsEqualTheVectorFamilyAtEveryLengthAndAlignment) {
    std::mt19937 rng(78);
    // Sources start at src + 8 and destinations at offsets 0..7 in 64-byte aligned arrays, so
    // vector heads and tails meet every 4-byte alignment. All 48 entries are compared, so writes
    // outside the row show up too.
    alignas(64) uint32_t dst[48], want[48], src[48];
    for (int m = 0; m < 16; ++m) {
        SCOPED_TRACE(kNames[m]);
        for (const LayerRowSet* fast : {&LayerRowsSSE2(m), &LayerRowsAVX2(m)}) {
            if (fast == &LayerRowsAVX2(m) && !LayerRowsAVX2Usable()) continue;
            for (int32_t n = 0; n <= 33; ++n)
                for (int32_t offset = 0; offset < 8; ++offset)
                    for (int variant = 0; variant < 4; ++variant) {
                        for (int i = 0; i < 48; ++i) {
                            const uint32_t r = rng(), k = r % 4;
                            // About a quarter of the sources get alpha 0, a quarter 255 and the
                            // rest a random alpha, so the alpha-0 and alpha-255 cases occur along
                            // most rows.
                            src[i] = (r & 0xFFFFFF) | ((k == 0 ? 0 : k == 1 ? 255 : rng() >> 24) << 24);
                            dst[i] = want[i] = rng();
                        }
                        // Opacity 1..254 keeps to the scaled path.
                        const uint32_t o = 1 + rng() % 254;
                        const LayerRowSet& ref = LayerRowsMMX(m);
                        switch (variant) {
                        case 0: fast->full(dst + offset, src + 8, n), ref.full(want + offset, src + 8, n); break;
                        case 1: fast->opacity(dst + offset, src + 8, n, o), ref.opacity(want + offset, src + 8, n, o); break;
                        case 2: fast->fullKeepAlpha(dst + offset, src + 8, n), ref.fullKeepAlpha(want + offset, src + 8, n); break;
                        default:
                            fast->opacityKeepAlpha(dst + offset, src + 8, n, o), ref.opacityKeepAlpha(want + offset, src + 8, n, o);
                        }
                        ASSERT_TRUE(std::equal(dst, dst + 48, want)) << "n " << n << " offset " << offset << " variant " << variant;
                    }
        }
    }
    // The table holds the fastest form the processor runs.
    EXPECT_EQ(BlendFunctionTable.layer.mode[kLayerOverlay].full,
              LayerRowsAVX2Usable() ? LayerRowsAVX2(kLayerOverlay).full : LayerRowsSSE2(kLayerOverlay).full);
    if (!LayerRowsAVX2Usable()) GTEST_SKIP() << "no AVX2 here: the AVX2 forms were not tried";
}

TEST_F(LayerRowKernels, SelectionByFeatureWord) {
    for (uint32_t features : {0u, uint32_t(CPU_MMX), uint32_t(CPU_MMX | CPU_MMX_EXT), uint32_t(CPU_SSE), uint32_t(CPU_CMOV),
                              uint32_t(kKernelSetFeatures)}) {
        SCOPED_TRACE(features);
        // Starts from a zeroed table filled with the portable kernels, then applies the selection
        // for this feature word.
        LayerRowEntries t{};
        InstallPortableLayerRows(t);
        SelectLayerRows(t, features);
        // The expected set depends only on the CPU_MMX bit, so SSE or CMOV alone must leave the
        // portable kernels in place.
        const bool mmx = features & CPU_MMX;
        for (int m = 0; m < 16; ++m) {
            const LayerRowSet& want = mmx ? LayerRowsMMX(m) : PortableLayerRows(m);
            EXPECT_EQ(t.mode[m].full, want.full);
            EXPECT_EQ(t.mode[m].opacity, want.opacity);
            EXPECT_EQ(t.mode[m].fullKeepAlpha, want.fullKeepAlpha);
            EXPECT_EQ(t.mode[m].opacityKeepAlpha, want.opacityKeepAlpha);
        }
    }
    EXPECT_EQ(PortableLayerRows(5).full, LayerRowOverlay);
}

}  // namespace
