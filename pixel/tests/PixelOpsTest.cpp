// Per-pixel operations, multiply tables and the row loops: worked values,
// exhaustive comparison with a direct computation of each formula, and the
// plain and SSE2 row loops against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "pixel/AlphaTables.h"
#include "pixel/SurfaceDrivers.h"
#include "pixel/SurfaceRowKernels.h"

namespace {

// Checks the per-pixel operations, the AlphaMulTable and AlphaInvMulTable products, and three row
// kernel sets against reference functions that restate each formula per channel with plain
// divisions. Pixels are 32-bit, with alpha in the top byte and blue in the low byte, as Px builds
// them and Ch reads them. The exhaustive tests pack every (source channel, destination channel)
// pair three to a pixel, once per weight. The row tests run the plain, SSE2 and AVX2 sets through
// the same references, then compare the vector sets with the plain one at short lengths and
// unaligned starts, with guard pixels around the row.
uint32_t Px(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
uint32_t Ch(uint32_t p, int k) { return (p >> (8 * k)) & 0xFF; }

TEST(AlphaTables, HoldFloorProductsOver255) {
    for (uint32_t j = 0; j < 256; ++j)
        for (uint32_t i = 0; i < 256; ++i) {
            // Row j, column i: j 128 and i 255 give 32640 / 255 = 128, and the inverse table gives
            // 255 * 127 / 255 = 127.
            ASSERT_EQ(AlphaMulTable[j * 256 + i], i * j / 255);
            ASSERT_EQ(AlphaInvMulTable[j * 256 + i], i * (255 - j) / 255);
        }
}

// Straight-alpha over written out with divisions (independent of the tables).
uint32_t OverReference(uint32_t d, uint32_t s, uint32_t sa) {
    const uint32_t da = d >> 24;
    // The destination alpha left under the source: with da 255 and sa 128 this is 127, so a = 255,
    // ws = 128 and wd = 127.
    const uint32_t dw = da * (255 - sa) / 255;
    const uint32_t a = sa + dw;
    // With both alphas 0 the colours are kept and the alpha byte becomes 0, and the division by a
    // below is never reached.
    if (a == 0) return d & 0xFFFFFF;
    // The weights are rescaled over the result alpha so that a partly transparent destination
    // still gets a full mix; their sum is at most 255.
    const uint32_t ws = 255 * sa / a, wd = 255 * dw / a;
    uint32_t out = a << 24;
    for (int k = 0; k < 3; ++k) out |= (Ch(s, k) * ws / 255 + Ch(d, k) * wd / 255) << (8 * k);
    return out;
}

TEST(PixelOps, OverWorkedValues) {
    uint32_t d = Px(0, 1, 2, 3);
    PixelOver(d, Px(255, 9, 8, 7));
    EXPECT_EQ(d, Px(255, 9, 8, 7));
    d = Px(0, 1, 2, 3);
    PixelOver(d, Px(0, 9, 8, 7));
    EXPECT_EQ(d, Px(0, 1, 2, 3));  // alpha 0, colours kept
    d = Px(255, 0, 0, 0);
    PixelOver(d, Px(128, 255, 255, 255));
    EXPECT_EQ(d, Px(255, 128, 128, 128));  // weights 128 and 127
    uint32_t a = Px(200, 1, 2, 3), b = a;
    PixelOverOpacity(a, Px(77, 90, 80, 70), 255);
    PixelOver(b, Px(77, 90, 80, 70));
    EXPECT_EQ(a, b);
    a = Px(200, 1, 2, 3);
    b = a;
    PixelOverConstAlpha(a, Px(0, 90, 80, 70), 99);
    PixelOverConstAlpha(b, Px(255, 90, 80, 70), 99);
    EXPECT_EQ(a, b);  // the source's alpha byte is not read
    d = Px(7, 250, 10, 0);
    PixelAddConst(d, Px(0, 255, 20, 0), 255);
    // Red saturates, 250 + 255 giving 255, green adds to 30, and the destination alpha 7 is kept.
    EXPECT_EQ(d, Px(7, 255, 30, 0));
}

TEST(PixelOps, ExhaustiveOverSourceDestinationAndWeight) {
    // Every (source channel, destination channel, weight) triple, three
    // channel pairs per pixel; destination alphas cycle through all values.
    for (uint32_t w = 0; w < 256; ++w) {
        // idx walks the 65536 pair codes three at a time. Channel k holds code idx + k, high byte
        // as source and low byte as destination, and & 0xFFFF wraps the last pixel.
        for (uint32_t idx = 0; idx < 65536; idx += 3) {
            uint32_t s = 0, d = 0;
            for (int k = 0; k < 3; ++k) {
                const uint32_t pair = (idx + k) & 0xFFFF;
                s |= (pair >> 8) << (8 * k);
                d |= (pair & 0xFF) << (8 * k);
            }
            // The destination alpha varies with idx and w so OverReference meets many da values.
            d |= ((idx * 7 + w) & 0xFF) << 24;
            const uint32_t sArgb = s | (w << 24);
            uint32_t got = d;
            PixelOver(got, sArgb);
            ASSERT_EQ(got, OverReference(d, sArgb, w));
            got = d;
            // The const-alpha form gets a stray alpha byte 0x5A and must take its weight from w
            // alone.
            PixelOverConstAlpha(got, s | 0x5A000000u, w);
            ASSERT_EQ(got, OverReference(d, s, w));
            got = d;
            // At opacity 255 this is a plain mix by w over 255 that keeps the destination alpha.
            PixelBlendOpacity(got, sArgb, 255);
            uint32_t want = d & 0xFF000000u;
            for (int k = 0; k < 3; ++k) want |= (Ch(s, k) * w / 255 + Ch(d, k) * (255 - w) / 255) << (8 * k);
            ASSERT_EQ(got, want);
            got = d;
            PixelAddConst(got, s, w);
            want = d & 0xFF000000u;
            for (int k = 0; k < 3; ++k) want |= std::min(255u, Ch(d, k) + Ch(s, k) * w / 255) << (8 * k);
            ASSERT_EQ(got, want);
        }
    }
}

// The row formulas written out per channel.
uint32_t BlendRef(uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    // Alpha 0 returns d whole, top byte included. Alpha 255 returns the colour with top byte 0.
    // Other alphas mix with weights a and 256 - a over 256, also zeroing the top byte.
    if (a == 0) return d;
    if (a == 255) return s & 0xFFFFFF;
    uint32_t out = 0;
    // Example: black under white at alpha 128 gives 255 * 128 >> 8 = 127 = 0x7F.
    for (int k = 0; k < 3; ++k) out |= std::min(255u, (Ch(s, k) * a >> 8) + (Ch(d, k) * (256 - a) >> 8)) << (8 * k);
    return out;
}
uint32_t BlendOpacityRef(uint32_t d, uint32_t s, uint32_t o) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    // The destination weight is 255 - w, not 256 - w: d 255 and s 0 at opacity 200 and alpha 255
    // give 255 * 55 >> 8 = 54 = 0x36.
    const uint32_t w = a == 255 ? o : o * a / 256;
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) out |= std::min(255u, (Ch(s, k) * w >> 8) + (Ch(d, k) * (255 - w) >> 8)) << (8 * k);
    return out;
}
uint32_t FadeRef(uint32_t d, uint32_t s, uint32_t o) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const int diff = int(Ch(s, k)) - int(Ch(d, k));
        // Fade moves all four bytes, alpha included, by twice the floor of diff * o / 512. The
        // clamp matters at the bottom: d 1, s 0 and o 255 give t = -1 and 1 - 2 = -1, stored as 0.
        const int t = int(std::floor(diff * int(o) / 512.0));
        out |= uint32_t(std::clamp(int(Ch(d, k)) + 2 * t, 0, 255)) << (8 * k);
    }
    return out;
}
uint32_t FillRef(uint32_t d, uint32_t c, uint32_t o) {
    uint32_t out = d & 0xFF000000u;
    for (int k = 0; k < 3; ++k) out |= (Ch(d, k) * (255 - o) / 255 + Ch(c, k) * o / 255) << (8 * k);
    return out;
}

uint32_t AddRef(uint32_t d, uint32_t add) {
    uint32_t out = d & 0xFF000000u;
    for (int k = 0; k < 3; ++k) out |= std::min(255u, Ch(d, k) + Ch(add, k)) << (8 * k);
    return out;
}

// Rows holding every (source channel, destination channel) pair for a
// weight w: three pairs per pixel, the source alpha w.
void PairRows(uint32_t w, std::vector<uint32_t>& s, std::vector<uint32_t>& d) {
    s.clear();
    d.clear();
    for (uint32_t idx = 0; idx < 65536; idx += 3) {
        // The source alpha is w for the whole row, and destination alphas cycle as (idx * 13) &
        // 0xFF.
        uint32_t sp = w << 24, dp = ((idx * 13) & 0xFF) << 24;
        for (int k = 0; k < 3; ++k) {
            const uint32_t pair = (idx + k) & 0xFFFF;
            sp |= (pair >> 8) << (8 * k);
            dp |= (pair & 0xFF) << (8 * k);
        }
        s.push_back(sp);
        d.push_back(dp);
    }
}

class RowKernels : public ::testing::TestWithParam<const SurfaceRowKernels*> {
protected:
    void SetUp() override {
        // The AVX2 instance is skipped, not failed, where the processor cannot run it.
        if (GetParam() == &SurfaceRowKernelsAVX2 && !SurfaceRowKernelsAVX2Usable()) GTEST_SKIP() << "no AVX2 here";
    }
};

TEST_P(RowKernels, ExhaustiveAgainstTheFormulas) {
    const SurfaceRowKernels& k = *GetParam();
    std::vector<uint32_t> s, d, got;
    for (uint32_t w = 0; w < 256; ++w) {
        PairRows(w, s, d);
        const int32_t n = static_cast<int32_t>(s.size());
        got = d;
        k.blendXRGB(got.data(), s.data(), n);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(got[i], BlendRef(d[i], s[i])) << w << " " << i;
        // Opacity w over every source alpha: alphas cycle through the row.
        std::vector<uint32_t> s2 = s;
        // Since 7 is odd, (i * 7) & 0xFF runs through all 256 alphas in each 256 pixels, so each
        // opacity meets every source alpha.
        for (int32_t i = 0; i < n; ++i) s2[i] = (s[i] & 0xFFFFFF) | (uint32_t((i * 7) & 0xFF) << 24);
        got = d;
        k.blendXRGBOpacity(got.data(), s2.data(), n, w);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(got[i], BlendOpacityRef(d[i], s2[i], w)) << w << " " << i;
        got = d;
        k.fadeXRGB(got.data(), s.data(), n, w);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(got[i], FadeRef(d[i], s[i], w)) << w << " " << i;
    }
    // Fill: every (destination channel, colour channel, opacity).
    for (uint32_t o = 0; o < 256; ++o)
        for (uint32_t c = 0; c < 256; c += 1) {
            std::vector<uint32_t> row(256);
            // Pixel v has alpha v, red and blue v, and green 255 - v, so each channel takes all
            // 256 values across the row.
            for (uint32_t v = 0; v < 256; ++v) row[v] = (v << 24) | (v << 16) | ((255 - v) << 8) | v;
            std::vector<uint32_t> before = row;
            // c * 0x010101 is a grey with red, green and blue all c and alpha 0.
            k.fillXRGBOpacity(row.data(), 256, c * 0x010101u, o);
            for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(row[v], FillRef(before[v], c * 0x010101u, o));
        }
    // Saturating add: every (destination channel, added channel); the
    // addend's top byte is no part of the sum.
    for (uint32_t c = 0; c < 256; ++c) {
        std::vector<uint32_t> row(256);
        for (uint32_t v = 0; v < 256; ++v) row[v] = (v << 24) | (v << 16) | ((255 - v) << 8) | v;
        std::vector<uint32_t> before = row;
        // Green is c ^ 0x5A so that it differs from red and blue, and the 0xA5 top byte must not
        // reach the destination alpha.
        const uint32_t add = 0xA5000000u | (c << 16) | ((c ^ 0x5A) << 8) | c;
        k.addXRGB(row.data(), 256, add);
        for (uint32_t v = 0; v < 256; ++v) ASSERT_EQ(row[v], AddRef(before[v], add)) << c << " " << v;
    }
}

INSTANTIATE_TEST_SUITE_P(PlainAndVector, RowKernels,
                         ::testing::Values(&SurfaceRowKernelsPlain, &SurfaceRowKernelsSSE2, &SurfaceRowKernelsAVX2),
                         [](const auto& info) { return info.index == 0 ? "Plain" : info.index == 1 ? "SSE2" : "AVX2"; });

TEST(RowKernels, VectorSetsEqualPlainOnEveryShortLengthAndAlignment) {
    std::mt19937 rng(20261212);
    const SurfaceRowKernels& a = SurfaceRowKernelsPlain;
    for (const SurfaceRowKernels* vector : {&SurfaceRowKernelsSSE2, &SurfaceRowKernelsAVX2}) {
    if (vector == &SurfaceRowKernelsAVX2 && !SurfaceRowKernelsAVX2Usable()) continue;
    const SurfaceRowKernels& b = *vector;
    for (int len = 0; len <= 33; ++len)
        for (int align = 0; align < 4; ++align)
            for (int rep = 0; rep < 4; ++rep) {
                SCOPED_TRACE(::testing::Message() << "len " << len << " align " << align);
                // Guard pixels around the row must stay untouched.
                std::vector<uint32_t> src(len + 8), dst(len + 8);
                for (auto& p : src) {
                    const uint32_t v = rng();
                    // rep 0 uses fully random pixels; the other reps give about two thirds of the
                    // sources alpha 0 or 255, to reach those cases.
                    p = rep == 0 ? v : (v & 0xFFFFFF) | ((v % 3 == 0 ? 0u : v % 3 == 1 ? 255u : v >> 24) << 24);
                }
                for (auto& p : dst) p = rng();
                const uint32_t o = rng() & 0xFF;
                auto run = [&](auto fn) {
                    std::vector<uint32_t> x = dst, y = dst;
                    fn(a, x.data() + align, src.data() + align);
                    fn(b, y.data() + align, src.data() + align);
                    // The whole vectors are compared, guards included, and the plain result's
                    // guards are checked against the originals, so neither set may write outside
                    // the row.
                    EXPECT_EQ(x, y);
                    for (int i = 0; i < align; ++i) EXPECT_EQ(x[i], dst[i]);
                    for (int i = align + len; i < len + 8; ++i) EXPECT_EQ(x[i], dst[i]);
                };
                run([&](const SurfaceRowKernels& k, uint32_t* d, const uint32_t* s) { k.blendXRGB(d, s, len); });
                run([&](const SurfaceRowKernels& k, uint32_t* d, const uint32_t* s) { k.blendXRGBOpacity(d, s, len, o); });
                run([&](const SurfaceRowKernels& k, uint32_t* d, const uint32_t* s) { k.fadeXRGB(d, s, len, o); });
                // Fill and add read no source row, and src[0] serves as their colour.
                run([&](const SurfaceRowKernels& k, uint32_t* d, const uint32_t*) { k.fillXRGBOpacity(d, len, src[0], o); });
                run([&](const SurfaceRowKernels& k, uint32_t* d, const uint32_t*) { k.addXRGB(d, len, src[0]); });
            }
    }
    if (!SurfaceRowKernelsAVX2Usable()) GTEST_SKIP() << "no AVX2 here: the AVX2 set was not tried";
}

TEST(PixelOps, BlendWorkedValues) {
    EXPECT_EQ(BlendXRGBPixel(0x12345678u, 0x00FFFFFFu), 0x12345678u);  // alpha 0: untouched, top byte too
    // Alpha 255 returns the source colours with the top byte cleared.
    EXPECT_EQ(BlendXRGBPixel(0x12345678u, 0xFFABCDEFu), 0x00ABCDEFu);
    EXPECT_EQ(BlendXRGBPixel(0x00000000u, 0x80FFFFFFu), 0x007F7F7Fu);
    // Opacity 200, source alpha 255: source weight 200, destination 55.
    EXPECT_EQ(BlendXRGBOpacityPixel(0x00FFFFFFu, 0xFF000000u, 200), 0x00363636u);
}

}  // namespace
