// Fill, alpha and channel-copy row kernels against per-channel models
// written from their formulas; the edge cases of the family; the twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"
#include "pixel/kernels/FillRowKernels.h"
#include "RowKernelSweep.h"

namespace {

using sweep::kAlphaStep;

class FillRowKernels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

// Destination row: every colour value in each channel and every alpha.
std::vector<uint32_t> AllDestinations() {
    // Byte 0 runs through 0..255, byte 1 the same in reverse, byte 2 steps by 7 and alpha by 13
    // (mod 256). Both steps are odd, so every channel, alpha included, takes every value once.
    std::vector<uint32_t> d(256);
    for (uint32_t i = 0; i < 256; ++i) d[i] = sweep::Word(i, 255 - i, (i * 7) & 255, (i * 13 + 5) & 255);
    return d;
}

using SolidModel = uint32_t (*)(uint32_t d, uint32_t c, uint32_t a);

// Each alpha from sweep::AlphaValues is paired with every third colour value, and every pixel of a
// fresh copy of the destinations is compared with the model.
void SweepSolid(void (*kernel)(uint32_t*, int32_t, uint32_t, uint32_t), SolidModel model, const char* name) {
    SCOPED_TRACE(name);
    const std::vector<uint32_t> base = AllDestinations();
    // Every (d, c, a): the colour's three channels carry three values of c.
    for (uint32_t a : sweep::AlphaValues(kAlphaStep))
        for (uint32_t c = 0; c < 256; c += 3) {
            // The colour's alpha byte is 0x5A, and none of the models reads it.
            const uint32_t colour = sweep::Word(c, std::min(c + 1, 255u), std::min(c + 2, 255u), 0x5A);
            std::vector<uint32_t> row = base;
            kernel(row.data(), int32_t(row.size()), colour, a);
            for (size_t i = 0; i < row.size(); ++i)
                ASSERT_EQ(row[i], model(base[i], colour, a)) << std::hex << base[i] << " " << colour << " a=" << std::dec << a;
        }
}

// Applies f to bytes 0..2 of d and s, then puts a in the alpha byte.
template <class F>
uint32_t Ch3(uint32_t d, uint32_t s, uint32_t a, F f) {
    return sweep::Word(f(sweep::B(d, 0), sweep::B(s, 0)), f(sweep::B(d, 1), sweep::B(s, 1)),
                       f(sweep::B(d, 2), sweep::B(s, 2)), a);
}

TEST_F(FillRowKernels, SolidRowsFollowTheirFormulas) {
    // The destination alpha is kept, and the divide by 256 means a full fill of 0xFF gives 0xFE.
    SweepSolid(FillRowBlend, [](uint32_t d, uint32_t c, uint32_t a) {
        return Ch3(d, c, d >> 24, [a](uint32_t x, uint32_t y) { return (x * (255 - a) + y * a) / 256; });
    }, "FillRowBlend");
    SweepSolid(FillRowOver, [](uint32_t d, uint32_t c, uint32_t a) {
        // The colour weight is looked up from OverWeightTable with the fill alpha as row and the
        // destination alpha as column.
        const uint32_t da = d >> 24, w = OverWeightTable[a * 256 + da];
        // The alpha is 255 - (255 - da) * (255 - a) / 256; for a 0 this raises every da below 255
        // by one, as EdgeCases checks.
        return Ch3(d, c, 255 - (255 - da) * (255 - a) / 256,
                   [w](uint32_t x, uint32_t y) { return uint32_t(sweep::MixRef(int32_t(x), int32_t(y), int32_t(w))); });
    }, "FillRowOver");
    SweepSolid(FillRowOverMMX, [](uint32_t d, uint32_t c, uint32_t a) {
        const uint32_t da = d >> 24, w = OverWeightTable[a * 256 + da];
        // Same colour rule, but the MMX twin takes its alpha from OverAlphaTable.
        return Ch3(d, c, OverAlphaTable[a * 256 + da],
                   [w](uint32_t x, uint32_t y) { return uint32_t(sweep::MixRef(int32_t(x), int32_t(y), int32_t(w))); });
    }, "FillRowOverMMX");
    SweepSolid(FillRowPremulOver, [](uint32_t d, uint32_t c, uint32_t a) {
        // For da = a = 255, t is 256 and the alpha 255.
        const uint32_t da = d >> 24, t = da + a - da * a / 256;
        return Ch3(d, c, t - t / 256, [a](uint32_t x, uint32_t y) { return std::min(255u, y * a / 256 + x * (255 - a) / 256); });
    }, "FillRowPremulOver");
    SweepSolid(FillRowPremulOverMMX, [](uint32_t d, uint32_t c, uint32_t a) {
        // w turns 255 into 256 and 128 into 129. All four bytes, alpha included, become d - d * w
        // / 256 plus the premultiplied colour, clamped to 255.
        const uint32_t w = a + a / 128;
        const uint32_t lanes =
            sweep::Word(sweep::B(c, 0) * w / 256, sweep::B(c, 1) * w / 256, sweep::B(c, 2) * w / 256, std::min(w, 255u));
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i)
            out |= std::min(255u, sweep::B(d, i) - sweep::B(d, i) * w / 256 + sweep::B(lanes, i)) << (8 * i);
        return out;
    }, "FillRowPremulOverMMX");
}

TEST_F(FillRowKernels, AlphaRowsFollowTheirFormulas) {
    const std::vector<uint32_t> base = [] {
        std::vector<uint32_t> v(256 * 65);
        // Alpha is i & 255 and the mask is i >> 8, so every alpha meets every mask level from 0 to
        // 64. The colour is a multiplicative hash of i.
        for (uint32_t i = 0; i < v.size(); ++i) v[i] = ((i & 255) << 24) | (i * 2654435761u >> 8);
        return v;
    }();
    std::vector<uint8_t> mask(base.size()), mask65(base.size()), plane(base.size());
    for (size_t i = 0; i < base.size(); ++i) {
        mask[i] = uint8_t(i >> 8 & 255);
        mask65[i] = uint8_t(i >> 8);  // 0..64
        plane[i] = uint8_t(i * 7 >> 3);
    }
    auto keepColour = [](uint32_t d, uint32_t a) { return (d & 0xFFFFFF) | (a << 24); };
    const int32_t n = int32_t(base.size());
    for (uint32_t a : {0u, 1u, 127u, 128u, 254u, 255u}) {
        SCOPED_TRACE(a);
        std::vector<uint32_t> r = base;
        FadeAlphaRow(r.data(), n, a);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(r[i], keepColour(base[i], (base[i] >> 24) * (255 - a) / 256));
        r = base;
        // Only the low byte of the alpha argument is used.
        SetAlphaRow(r.data(), n, a | 0x1200);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(r[i], keepColour(base[i], a));
        r = base;
        EraseAlphaRowMaskOpacity(r.data(), mask.data(), n, a);
        // Opacities above 127 are raised by one, so 255 counts as 256.
        const uint32_t w = a > 127 ? a + 1 : a;
        // At opacity 255 and mask 255 the factor is 255/65536, which clears every alpha.
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(r[i], keepColour(base[i], (base[i] >> 24) * (65535 - w * mask[i]) / 65536));
        r = base;
        EraseAlphaRowMask65Opacity(r.data(), mask65.data(), n, a);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(r[i], keepColour(base[i], (base[i] >> 24) * (16384 - w * mask65[i]) / 16384));
    }
    std::vector<uint32_t> r = base;
    EraseAlphaRowMask(r.data(), mask.data(), n);
    // A zero mask still takes 255 to 254, as 255 * 255 / 256.
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(r[i], keepColour(base[i], (base[i] >> 24) * (255u - mask[i]) / 256));
    r = base;
    EraseAlphaRowMask65(r.data(), mask65.data(), n);
    // The 64-level row keeps the alpha exactly at mask 0 and clears it at 64.
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(r[i], keepColour(base[i], (base[i] >> 24) * (64u - mask65[i]) / 64));
    r = base;
    SetAlphaFromPlaneRow(r.data(), plane.data(), n);
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(r[i], keepColour(base[i], plane[i]));
    r = base;
    // Only the colour bits are replaced, and the 0xAB is dropped.
    SetColorRow(r.data(), n, 0xAB123456);
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(r[i], (base[i] & 0xFF000000u) | 0x123456u);
}

TEST_F(FillRowKernels, EdgeCases) {
    uint32_t p = 0x00102030;
    FillRowBlend(&p, 1, 0x00FFFFFF, 255);
    EXPECT_EQ(p, 0x00FEFEFEu);
    p = 0x00FF8000;
    // Alpha 0 still scales by 255/256: 0xFF becomes 0xFE and 0x80 becomes 0x7F.
    FillRowBlend(&p, 1, 0x00FFFFFF, 0);
    EXPECT_EQ(p, 0x00FE7F00u);
    for (uint32_t da = 0; da < 255; ++da) {
        p = da << 24;
        FillRowOver(&p, 1, 0, 0);
        EXPECT_EQ(p >> 24, da + 1);
    }
    // Full coverage clears the alpha in all four erase rows; zero coverage
    // keeps it only in the 65-level rows.
    const uint8_t full = 255, full65 = 64, none = 0;
    uint32_t q[8] = {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    EraseAlphaRowMask(&q[0], &full, 1);
    EraseAlphaRowMaskOpacity(&q[1], &full, 1, 255);
    EraseAlphaRowMask65(&q[2], &full65, 1);
    EraseAlphaRowMask65Opacity(&q[3], &full65, 1, 255);
    EraseAlphaRowMask(&q[4], &none, 1);
    EraseAlphaRowMaskOpacity(&q[5], &none, 1, 255);
    EraseAlphaRowMask65(&q[6], &none, 1);
    EraseAlphaRowMask65Opacity(&q[7], &none, 1, 255);
    // The 8-bit erase rows turn a full alpha into 0xFE even with no coverage, as 255 * 255 / 256.
    const uint32_t want[8] = {0, 0, 0, 0, 0xFE000000, 0xFE000000, 0xFF000000, 0xFF000000};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(q[i], want[i]) << i;
    // A 65-level mask byte above 64 counts as full coverage.
    const uint8_t over[3] = {65, 200, 255};
    uint32_t r[3] = {0xFF000000, 0x80000000, 0xFF123456};
    EraseAlphaRowMask65(r, over, 3);
    EXPECT_EQ(r[0], 0u);
    EXPECT_EQ(r[1], 0u);
    EXPECT_EQ(r[2], 0x00123456u);
    uint32_t r2[3] = {0xFF000000, 0x80000000, 0xFF123456};
    EraseAlphaRowMask65Opacity(r2, over, 3, 255);
    EXPECT_EQ(r2[0], 0u);
    EXPECT_EQ(r2[2], 0x00123456u);
    // Colour key: the portable kernel compares the whole key, the CMOV twin
    // its low 24 bits.
    uint32_t k1[2] = {0x80123456, 0x80654321}, k2[2] = {0x80123456, 0x80654321};
    // A matching pixel gets alpha 0 and any other gets 0xFF. In the portable kernel a key whose
    // high byte is set matches nothing, while the CMOV twin still matches it.
    ColorKeyToAlphaRow(k1, 2, 0x00123456);
    EXPECT_EQ(k1[0], 0x00123456u);
    EXPECT_EQ(k1[1], 0xFF654321u);
    ColorKeyToAlphaRow(k2, 2, 0xFF123456);
    EXPECT_EQ(k2[0], 0xFF123456u);
    uint32_t k3[1] = {0x80123456};
    ColorKeyToAlphaRowCMOV(k3, 1, 0xFF123456);
    EXPECT_EQ(k3[0], 0x00123456u);
}

TEST_F(FillRowKernels, ChannelCopiesHandleOverlapBothWays) {
    std::vector<uint32_t> row(40);
    for (uint32_t i = 0; i < row.size(); ++i) row[i] = (i * 0x11u << 24) | (i * 0x010203u & 0xFFFFFF);
    for (int shift : {1, -1}) {
        for (auto kernel : {CopyColorRow, CopyAlphaRow}) {
            // Destination and source overlap by one word either way. Each result has to take the
            // copied channel from the original source word and keep its own other channel, as if
            // every source word were read before any write.
            std::vector<uint32_t> r = row;
            uint32_t* dst = r.data() + 5 + shift;
            const uint32_t* src = r.data() + 5;
            kernel(dst, src, 30);
            const uint32_t keepMask = kernel == CopyColorRow ? 0xFF000000u : 0x00FFFFFFu;
            for (int i = 0; i < 30; ++i)
                ASSERT_EQ(dst[i], (row[size_t(5 + shift + i)] & keepMask) | (row[size_t(5 + i)] & ~keepMask)) << shift << " " << i;
        }
    }
}

TEST_F(FillRowKernels, WordFillsAtEveryLengthAndAlignment) {
    // The buffer is aligned to 64 bytes, so word offsets 0..15 cover every start within a cache
    // line.
    alignas(64) uint32_t buffer[128];
    for (auto kernel : {FillRow, FillRowStreamSSE})
        for (int32_t offset = 0; offset < 16; ++offset)
            for (int32_t n = -1; n <= 100; n += (n < 34 ? 1 : 13)) {
                std::fill(std::begin(buffer), std::end(buffer), 0xDEADBEEFu);
                kernel(buffer + offset, n, 0x12345678u);
                for (int32_t i = 0; i < 128; ++i)
                    ASSERT_EQ(buffer[i], (i >= offset && i < offset + n) ? 0x12345678u : 0xDEADBEEFu) << offset << " " << n;
            }
}

TEST_F(FillRowKernels, SelectionByFeatureWord) {
    struct Case {
        const char* name;
        uint32_t features;
    };
    for (const Case& c : {Case{"none", 0}, Case{"MMX", CPU_MMX}, Case{"MMX+EXT", CPU_MMX | CPU_MMX_EXT}, Case{"SSE", CPU_SSE},
                          Case{"CMOV", CPU_CMOV}, Case{"kernel set", kKernelSetFeatures}}) {
        SCOPED_TRACE(c.name);
        FillRowEntries t{};
        // The portable entries go in first, so that only the choices SelectFillRows makes differ.
        InstallPortableFillRows(t);
        SelectFillRows(t, c.features);
        // The MMX bit alone picks both over twins, so MMX+EXT expects the same entries. SSE picks
        // the streaming fill and CMOV the colour-key twin.
        const bool mmx = c.features & CPU_MMX, sse = c.features & CPU_SSE, cmov = c.features & CPU_CMOV;
        EXPECT_EQ(t.fillRowOver, mmx ? FillRowOverMMX : FillRowOver);
        EXPECT_EQ(t.fillRowPremulOver, mmx ? FillRowPremulOverMMX : FillRowPremulOver);
        EXPECT_EQ(t.fillRowStream, sse ? FillRowStreamSSE : FillRow);
        EXPECT_EQ(t.colorKeyToAlphaRow, cmov ? ColorKeyToAlphaRowCMOV : ColorKeyToAlphaRow);
        // The plain fill and both channel copies stay portable whatever the feature word.
        EXPECT_EQ(t.fillRow, FillRow);
        EXPECT_EQ(t.copyColorRow, CopyColorRow);
        EXPECT_EQ(t.copyAlphaRow, CopyAlphaRow);
    }
}

}  // namespace
