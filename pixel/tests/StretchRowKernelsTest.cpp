// Stretch row kernels: sampling of the nearest kernels (each combines like
// its plain counterpart, which its own tests cover), the bilinear sample and
// its fractions, the twins, and the kernels no driver calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"
#include "pixel/kernels/FillRowKernels.h"
#include "pixel/kernels/PlainRowKernels.h"
#include "pixel/kernels/StretchRowKernels.h"
#include "RowKernelSweep.h"

namespace {

// Tests the stretch row kernels, which fill count destination pixels from a source row walked in
// 16.16 steps, sampling at x, x + dx and so on. Nearest kernels are checked by sampling the source
// directly and feeding the samples to the matching plain row kernel. Bilinear kernels are checked
// against Sample over an upper and a lower row, and several kernels against formulas written out
// here. Further tests cover empty counts, the doubling, averaging and affine kernels, the SSE2 and
// AVX2 fast sets against the portable kernels, the two-step across-then-down copy, and which
// kernels SelectStretchRows installs for a feature word.
class StretchRowKernels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

// Each pixel gets a random colour and, by r % 4, alpha 0, alpha 255 or the random top byte. The
// transparent and opaque cases each come up in about a quarter of the pixels.
std::vector<uint32_t> Random(std::mt19937& rng, size_t n) {
    std::vector<uint32_t> v(n);
    for (auto& p : v) {
        const uint32_t r = rng(), k = r % 4;
        p = (r & 0xFFFFFF) | ((k == 0 ? 0 : k == 1 ? 255 : r >> 24) << 24);
    }
    return v;
}

// A walk over a source row: x is the 16.16 start position and dx the signed step added for each
// pixel.
struct Walk {
    int32_t x, dx;
};
// The walks are: one source pixel per pixel; half steps; a zero step repeating pixel 5; a backward
// walk from just below 40; a start of 1.5 with steps of 1.5; and an uneven backward step from 47.
const Walk kWalks[] = {{0, 65536}, {0, 32768}, {5 << 16, 0}, {(40 << 16) - 1, -65536}, {3 << 15, 98304}, {(47 << 16) + 999, -23456}};

TEST_F(StretchRowKernels, NearestKernelsCombineTheSampledPixelLikeThePlainKernel) {
    struct Pair {
        const char* name;
        StretchRowFn stretch;
        BlendRowFn plain;
    };
    struct PairOpacity {
        const char* name;
        StretchRowOpacityFn stretch;
        BlendRowOpacityFn plain;
    };
    const Pair full[] = {
        {"CopyKeepAlpha", StretchRowCopyKeepAlpha, CopyColorRow}, {"CopyOpaque", StretchRowCopyOpaque, PlainRowCopyOpaque},
        {"Blend", StretchRowBlend, PlainRowBlend}, {"BlendKeepAlpha", StretchRowBlendKeepAlpha, PlainRowBlendKeepAlpha},
        {"Over", StretchRowOver, PlainRowOver}, {"PremulOverColor", StretchRowPremulOverColor, PlainRowPremulOverColor},
        {"PremulOverColorKeepAlpha", StretchRowPremulOverColorKeepAlpha, PlainRowPremulOverColorKeepAlpha},
        {"PremulOver", StretchRowPremulOver, PlainRowPremulOver},
        {"StraightOverPremul", StretchRowStraightOverPremul, PlainRowStraightOverPremul},
    };
    const PairOpacity partial[] = {
        {"CopyOpacity", StretchRowCopyOpacity, PlainRowCopyOpacity},
        {"CopyOpacityKeepAlpha", StretchRowCopyOpacityKeepAlpha, PlainRowCopyOpacityKeepAlpha},
        {"BlendOpacity", StretchRowBlendOpacity, PlainRowBlendOpacity},
        {"BlendOpacityKeepAlpha", StretchRowBlendOpacityKeepAlpha, PlainRowBlendOpacityKeepAlpha},
        {"OverOpacity", StretchRowOverOpacity, PlainRowOverOpacity},
        {"PremulOverColorOpacity", StretchRowPremulOverColorOpacity, PlainRowPremulOverColorOpacity},
        {"PremulOverColorOpacityKeepAlpha", StretchRowPremulOverColorOpacityKeepAlpha, PlainRowPremulOverColorOpacityKeepAlpha},
        {"PremulOverOpacity", StretchRowPremulOverOpacity, PlainRowPremulOverOpacity},
        {"StraightOverPremulOpacity", StretchRowStraightOverPremulOpacity, PlainRowStraightOverPremulOpacity},
        {"PremulOverOpacityAlpha", StretchRowPremulOverOpacityAlpha, PlainRowPremulOverOpacityAlpha},
        {"CopyOpacityMMX", StretchRowCopyOpacityMMX, PlainRowCopyOpacityMMX},
    };
    std::mt19937 rng(21);
    const std::vector<uint32_t> src = Random(rng, 48);
    for (const Walk& w : kWalks)
        for (int32_t n : {0, -3, 1, 7, 30, 100}) {
            SCOPED_TRACE(std::to_string(w.x) + " " + std::to_string(w.dx) + " n " + std::to_string(n));
            // Forward walks are capped at 30 pixels and backward ones at 40, so every index stays
            // below 48: 1.5 + 29 * 1.5 = 45, and 47 - 39 * 0.358 is about 33. A negative n stays
            // negative and must write nothing.
            const int32_t count = std::min(n, w.dx < 0 ? 40 : 30);
            // The samples, taken directly: source[(x + i * dx) >> 16].
            std::vector<uint32_t> samples;
            // i is 64-bit, so i * dx is computed in 64 bits; the shift floors the position to its
            // pixel.
            for (int64_t i = 0; i < count; ++i) samples.push_back(src[size_t((w.x + i * w.dx) >> 16)]);
            // The destination is longer than any count and whole vectors are compared, so a kernel
            // that writes past count fails.
            const std::vector<uint32_t> dst = Random(rng, 128);
            for (const Pair& p : full) {
                std::vector<uint32_t> a = dst, b = dst;
                p.stretch(a.data(), count, src.data(), w.x, w.dx);
                // The plain kernel runs only for a positive count, so for a count of 0 or -3 the
                // stretch kernel must leave the destination as it was.
                if (count > 0) p.plain(b.data(), samples.data(), count);
                EXPECT_EQ(a, b) << p.name;
            }
            for (const PairOpacity& p : partial)
                for (uint32_t o : {1u, 128u, 254u}) {
                    std::vector<uint32_t> a = dst, b = dst;
                    p.stretch(a.data(), count, src.data(), w.x, w.dx, o);
                    if (count > 0) p.plain(b.data(), samples.data(), count, o);
                    EXPECT_EQ(a, b) << p.name << " o " << o;
                }
            std::vector<uint32_t> a = dst, b = dst;
            // StretchRowCopy has no blending counterpart; its expected output is the samples
            // copied to the front of the row.
            StretchRowCopy(a.data(), count, src.data(), w.x, w.dx);
            std::copy(samples.begin(), samples.end(), b.begin());
            EXPECT_EQ(a, b) << "Copy";
        }
}

TEST_F(StretchRowKernels, OwnFormulasOfTheNearestKernelsAndTwins) {
    std::mt19937 rng(22);
    const std::vector<uint32_t> src = Random(rng, 64);
    const std::vector<uint32_t> dst0 = Random(rng, 64);
    for (uint32_t o : {1u, 100u, 128u, 129u, 254u}) {
        std::vector<uint32_t> d = dst0;
        StretchRowCopyOpaqueOpacity(d.data(), 64, src.data(), 0, 65536, o);
        // Opacity above 128 is widened by one. For opacity 129 and source alpha 255 this gives 255
        // * 130 / 256 = 129, while opacity 128 gives 255 * 128 / 256 = 127.
        const uint32_t wide = o > 128 ? o + 1 : o;
        for (size_t i = 0; i < 64; ++i) {
            const uint32_t e = (src[i] >> 24) * wide / 256, da = dst0[i] >> 24;
            // Both tables are indexed by effective source alpha times 256 plus destination alpha.
            // OverWeightTable gives the weight passed to MixRef for the colour channels, and
            // OverAlphaTable gives the result alpha.
            const uint32_t w = OverWeightTable[e * 256 + da];
            uint32_t want = uint32_t(OverAlphaTable[e * 256 + da]) << 24;
            for (int c = 0; c < 3; ++c)
                want |= uint32_t(sweep::MixRef(int32_t(sweep::B(dst0[i], c)), int32_t(sweep::B(src[i], c)), int32_t(w))) << (8 * c);
            ASSERT_EQ(d[i], want) << i << " o " << o;
        }
    }
    // A transparent sample leaves the colour of a destination with alpha.
    uint32_t d = 0x80123456, s = 0x00FFFFFF;
    StretchRowCopyOpaqueOpacity(&d, 1, &s, 0, 0, 200);
    EXPECT_EQ(d & 0xFFFFFF, 0x123456u);
    std::vector<uint32_t> a = dst0, b = dst0;
    // The two MMX twins are checked against their own formulas over 64 one-pixel steps.
    StretchRowBlendMMX(a.data(), 64, src.data(), 0, 65536);
    StretchRowPremulOverColorMMX(b.data(), 64, src.data(), 0, 65536);
    for (size_t i = 0; i < 64; ++i) {
        // Blend mixes all four bytes toward the source with the source alpha as the unwidened
        // weight.
        ASSERT_EQ(a[i], sweep::LerpRef(dst0[i], src[i], src[i] >> 24)) << i;
        uint32_t want = 0;
        for (int c = 0; c < 4; ++c) {
            const uint32_t x = sweep::B(dst0[i], c);
            // PremulOverColor, MMX form: each byte, alpha included, becomes x - x * alpha / 256 +
            // source, saturating at 255.
            want |= std::min(255u, x - x * (src[i] >> 24) / 256 + sweep::B(src[i], c)) << (8 * c);
        }
        ASSERT_EQ(b[i], want) << i;
    }
}

// Bilinear sample of the kernels: fx unwidened, fy widened.
uint32_t Sample(const std::vector<uint32_t>& up, const std::vector<uint32_t>& lo, uint32_t fy, uint32_t x) {
    // c is the integer column and fx is bits 8 to 15 of the position. up[c + 1] and lo[c + 1] are
    // read, so callers keep c at least one below the row length. Columns mix with fx as it is;
    // rows mix with fy widened, so fy 128 weighs 129.
    const uint32_t c = x >> 16, fx = (x >> 8) & 255;
    return sweep::LerpRef(sweep::LerpRef(up[c], up[c + 1], fx), sweep::LerpRef(lo[c], lo[c + 1], fx), fy + fy / 128);
}

TEST_F(StretchRowKernels, BilinearKernelsFollowTheirFormulas) {
    std::mt19937 rng(23);
    const std::vector<uint32_t> up = Random(rng, 40), lo = Random(rng, 40);
    const std::vector<uint32_t> dst0 = Random(rng, 30);
    for (uint32_t fy : {0u, 1u, 127u, 128u, 200u, 255u})
        for (const Walk& w : {Walk{0, 65536}, Walk{1 << 15, 20000}, Walk{(37 << 16) + 77, -70000}, Walk{3 << 16, 0}}) {
            SCOPED_TRACE(std::to_string(fy) + " " + std::to_string(w.dx));
            std::vector<uint32_t> k[6];
            for (auto& v : k) v = dst0;
            // o is 100 plus fy mod 50, so fy 128 gives opacity 128, the first value that widening
            // raises by one.
            const uint32_t o = 100 + fy % 50;
            StretchRowCopyBilinear(k[0].data(), 30, up.data(), lo.data(), fy, w.x, w.dx);
            StretchRowCopyBilinearOpacity(k[1].data(), 30, up.data(), lo.data(), fy, w.x, w.dx, o);
            StretchRowPremulOverColorBilinear(k[2].data(), 30, up.data(), lo.data(), fy, w.x, w.dx);
            StretchRowPremulOverColorBilinearOpacity(k[3].data(), 30, up.data(), lo.data(), fy, w.x, w.dx, o);
            StretchRowPremulOverColorBilinearMMX(k[4].data(), 30, up.data(), lo.data(), fy, w.x, w.dx);
            StretchRowPremulOverColorBilinearOpacityMMX(k[5].data(), 30, up.data(), lo.data(), fy, w.x, w.dx, o);
            for (int32_t i = 0; i < 30; ++i) {
                const uint32_t p = Sample(up, lo, fy, uint32_t(w.x + i * w.dx)), d = dst0[size_t(i)];
                ASSERT_EQ(k[0][size_t(i)], p);
                // The opacity form mixes the bilinear sample over the destination with the opacity
                // widened, so 128 weighs 129.
                ASSERT_EQ(k[1][size_t(i)], sweep::LerpRef(d, p, o + o / 128));
                // Portable premultiplied-over-colour: the sample's alpha replaces the destination
                // alpha, and each colour adds the destination scaled by (255 - alpha) / 256,
                // saturating at 255.
                auto pmc = [d](uint32_t q) {
                    uint32_t r = q & 0xFF000000u;
                    for (int c = 0; c < 3; ++c)
                        r |= std::min(255u, sweep::B(q, c) + sweep::B(d, c) * (255 - (q >> 24)) / 256) << (8 * c);
                    return r;
                };
                // Scales all four bytes of q by f / 256, the opacity step of the premultiplied
                // forms.
                auto scale = [](uint32_t q, uint32_t f) {
                    uint32_t r = 0;
                    for (int c = 0; c < 4; ++c) r |= (sweep::B(q, c) * f / 256) << (8 * c);
                    return r;
                };
                // MMX twin: all four bytes, alpha included, become d - d * alpha / 256 + sample,
                // saturating at 255. This is a different formula from the portable one, which uses
                // 255 - alpha and keeps the sample alpha.
                auto pmv = [d](uint32_t q) {
                    uint32_t r = 0;
                    for (int c = 0; c < 4; ++c)
                        r |= std::min(255u, sweep::B(d, c) - sweep::B(d, c) * (q >> 24) / 256 + sweep::B(q, c)) << (8 * c);
                    return r;
                };
                ASSERT_EQ(k[2][size_t(i)], pmc(p));
                // The portable opacity form scales the sample by o unwidened; its MMX twin below
                // scales it by o widened.
                ASSERT_EQ(k[3][size_t(i)], pmc(scale(p, o)));
                ASSERT_EQ(k[4][size_t(i)], pmv(p));
                ASSERT_EQ(k[5][size_t(i)], pmv(scale(p, o + o / 128)));
            }
        }
    // Worked fractions: fy 127 weighs the lower row 127/256, 128 weighs it
    // 129/256, 255 gives the lower row exactly; fx 0 the left column exactly.
    const std::vector<uint32_t> zero(4, 0), full(4, 0xFFFFFFFFu);
    uint32_t d = 0;
    StretchRowCopyBilinear(&d, 1, zero.data(), full.data(), 127, 0, 0);
    EXPECT_EQ(d, 0x7E7E7E7Eu);  // 255 * 127 / 256 = 126
    StretchRowCopyBilinear(&d, 1, zero.data(), full.data(), 128, 0, 0);
    EXPECT_EQ(d, 0x80808080u);  // 255 * 129 / 256 = 128
    StretchRowCopyBilinear(&d, 1, zero.data(), full.data(), 255, 0, 0);
    EXPECT_EQ(d, 0xFFFFFFFFu);
    const uint32_t row[2] = {0x11223344, 0xFFFFFFFF};
    StretchRowCopyBilinear(&d, 1, row, row, 0, 0, 0);
    EXPECT_EQ(d, 0x11223344u);
    // Opacity 128 weighs 129, 100 weighs 100.
    d = 0;
    StretchRowCopyBilinearOpacity(&d, 1, full.data(), full.data(), 0, 0, 0, 128);
    EXPECT_EQ(d, 0x80808080u);  // 255 * 129 / 256 = 128
    d = 0;
    StretchRowCopyBilinearOpacity(&d, 1, full.data(), full.data(), 0, 0, 0, 100);
    EXPECT_EQ(d, 0x63636363u);  // 255 * 100 / 256 = 99
}

TEST_F(StretchRowKernels, EmptyCountsWriteNothing) {
    const std::vector<uint32_t> src(8, 0xFF808080u);
    for (int32_t n : {0, -1}) {
        std::vector<uint32_t> d(4, 0x12345678u);
        // For counts 0 and -1, every kernel here, including the doubling, averaging and affine
        // ones, must leave all four pixels untouched.
        StretchRowCopy(d.data(), n, src.data(), 0, 65536);
        StretchRowCopyBilinear(d.data(), n, src.data(), src.data(), 0, 0, 65536);
        StretchRowCopyOpaqueOpacity(d.data(), n, src.data(), 0, 65536, 3);
        DoubleRowWidth(d.data(), n, src.data());
        AverageTwoRows(d.data(), n, src.data(), src.data());
        AffineRowCopyBilinear(d.data(), n, src.data(), 0, 0, 0, 0, 16);
        EXPECT_EQ(d, std::vector<uint32_t>(4, 0x12345678u));
    }
}

TEST_F(StretchRowKernels, UncalledKernels) {
    const uint32_t s[6] = {0x00000000, 0x02020202, 0x04060810, 0xFFFFFFFF, 0x01010101, 0x80808080};
    // Writes n destination pixels, reading forwards from s or, for the mirrored form, backwards
    // from s + 5. The buffer starts filled with 0xAA bytes.
    auto dbl = [&](int32_t n, bool mirrored) {
        std::vector<uint32_t> d(size_t(n), 0xAAAAAAAAu);
        if (mirrored) DoubleRowWidthMirrored(d.data(), n, s + 5);
        else DoubleRowWidth(d.data(), n, s);
        return d;
    };
    EXPECT_EQ(dbl(1, false), (std::vector<uint32_t>{s[0]}));
    EXPECT_EQ(dbl(2, false), (std::vector<uint32_t>{s[0], s[0]}));
    // Even outputs copy source pixels and odd ones average two neighbours per byte; 0x02 and 0x04
    // give 0x03, and 0x02 and 0x10 give 0x09. An even n ends by repeating the last copied pixel
    // instead of averaging onward.
    EXPECT_EQ(dbl(4, false), (std::vector<uint32_t>{s[0], 0x01010101u, s[1], s[1]}));
    EXPECT_EQ(dbl(5, false), (std::vector<uint32_t>{s[0], 0x01010101u, s[1], 0x03040509u, s[2]}));
    // The mirrored form reads leftwards from s + 5: s[5]; then the average of 0x80 and 0x01,
    // truncated to 0x40; then s[4]; then the average of 0x01 and 0xFF, which is 0x80; then s[3].
    EXPECT_EQ(dbl(5, true), (std::vector<uint32_t>{s[5], 0x40404040u, s[4], 0x80808080u, s[3]}));
    uint32_t avg[3];
    // Averages truncate: 0x00 and 0xFF give 0x7F per byte, and 0x02 and 0x01 give 0x01. avg[2] is
    // not checked.
    AverageTwoRows(avg, 3, s, s + 3);
    EXPECT_EQ(avg[0], 0x7F7F7F7Fu);
    EXPECT_EQ(avg[1], 0x01010101u);
    // Affine copies over a 4 x 3 source, pitch 16 bytes.
    uint32_t img[12];
    // Pixel i carries i in both its alpha byte and its lowest byte, so a result shows which pixel
    // it came from.
    for (uint32_t i = 0; i < 12; ++i) img[i] = 0x01000000u * i + i;
    uint32_t out[4] = {0xAB000000, 0xAB000000, 0xAB000000, 0xAB000000};
    // The arguments after the source are the start x and y, the steps dx and dy, and the pitch in
    // bytes. One-pixel steps on both axes, with four pixels to a row, walk indices 0, 5 and 10.
    AffineRowCopy(out, 3, img, 0, 0, 65536, 65536, 16);  // the diagonal
    EXPECT_EQ(out[0], img[0]);
    EXPECT_EQ(out[1], img[5]);
    EXPECT_EQ(out[2], img[10]);
    // Position (3, 2) with zero steps samples img[11] for both pixels. The colour is written while
    // the alpha already in out is kept: 0 from img[0] and 5 from img[5].
    AffineRowCopyKeepAlpha(out, 2, img, 3 << 16, 2 << 16, 0, 0, 16);
    EXPECT_EQ(out[0], (out[0] & 0xFF000000u) | 11u);
    EXPECT_EQ(out[0] >> 24, 0u);  // the alpha of img[0] written above
    EXPECT_EQ(out[1] >> 24, 5u);
    // Bilinear: fx widened in the portable kernel, not in its twin.
    const uint32_t q[4] = {0x00000000, 0xFFFFFFFF, 0x00000000, 0xFFFFFFFF};  // 2 x 2, pitch 8
    uint32_t a = 0, b = 0;
    AffineRowCopyBilinear(&a, 1, q, 200 << 8, 0, 0, 0, 8);
    // x = 200 << 8 is fraction 200 between the black left column and the white right one; y 0
    // stays in the top row, which equals the bottom row here.
    AffineRowCopyBilinearMMX(&b, 1, q, 200 << 8, 0, 0, 0, 8);
    EXPECT_EQ(a, 0xC8C8C8C8u);  // 255 * 201 / 256 = 200
    EXPECT_EQ(b, 0xC7C7C7C7u);  // 255 * 200 / 256 = 199
}


TEST_F(StretchRowKernels, FastFormsEqualTheInstalledKernels) {
    std::mt19937 rng(24);
    std::vector<uint32_t> up(80), lo(80);
    for (auto& p : up) p = rng();
    for (auto& p : lo) p = rng();
    alignas(64) uint32_t got[48], want[48];
    // Each fast set is compared with the portable kernels, except premulOverColorBilinear, which
    // is compared with its MMX twin. The AVX2 set is skipped where StretchRowsAVX2Usable is false.
    for (const StretchRowFastSet* f : {&StretchRowsSSE2, &StretchRowsAVX2}) {
    if (f == &StretchRowsAVX2 && !StretchRowsAVX2Usable()) continue;
    // Counts 0 to 33 and start offsets 0 to 7 into 64-byte-aligned buffers give unaligned heads
    // and partial tails. All 48 pixels are compared, so a write outside offset to offset + n
    // fails.
    for (int32_t n = 0; n <= 33; ++n)
        for (int32_t offset = 0; offset < 8; ++offset)
            for (int rep = 0; rep < 6; ++rep) {
                SCOPED_TRACE(std::to_string(n) + " " + std::to_string(offset));
                const int32_t dx = int32_t(rng() % 140000) - 70000;
                // Forward walks start in the first four pixels and backward ones between 40 and
                // 41. With |dx| below 70000 and at most 33 pixels, every sample and its right
                // neighbour stay inside the 80-pixel rows.
                const int32_t x = dx >= 0 ? int32_t(rng() % (4 << 16)) : (40 << 16) + int32_t(rng() % 65536);
                const uint32_t fy = rng() % 256, o = 1 + rng() % 254;
                for (int k = 0; k < 6; ++k) {
                    for (int i = 0; i < 48; ++i) got[i] = want[i] = rng();
                    switch (k) {
                    case 4:
                        f->copyAcross(got + offset, n, up.data(), x, dx);
                        StretchRowCopyAcross(want + offset, n, up.data(), x, dx);
                        break;
                    case 5:
                        // copyDown mixes two rows that are already stretched; the upper row is
                        // offset like the destination, the lower one is not.
                        f->copyDown(got + offset, n, up.data() + offset, lo.data(), fy);
                        StretchRowCopyDown(want + offset, n, up.data() + offset, lo.data(), fy);
                        break;
                    case 0:
                        f->copy(got + offset, n, up.data(), x, dx);
                        StretchRowCopy(want + offset, n, up.data(), x, dx);
                        break;
                    case 1:
                        f->copyBilinear(got + offset, n, up.data(), lo.data(), fy, x, dx);
                        StretchRowCopyBilinear(want + offset, n, up.data(), lo.data(), fy, x, dx);
                        break;
                    case 2:
                        f->copyBilinearOpacity(got + offset, n, up.data(), lo.data(), fy, x, dx, o);
                        StretchRowCopyBilinearOpacity(want + offset, n, up.data(), lo.data(), fy, x, dx, o);
                        break;
                    default:
                        f->premulOverColorBilinear(got + offset, n, up.data(), lo.data(), fy, x, dx);
                        StretchRowPremulOverColorBilinearMMX(want + offset, n, up.data(), lo.data(), fy, x, dx);
                    }
                    ASSERT_TRUE(std::equal(got, got + 48, want)) << "kernel " << k;
                }
            }
    }
    // The installed stretch table holds the AVX2 kernels when they are usable, else the SSE2 ones.
    EXPECT_EQ(BlendFunctionTable.stretch.copyBilinear,
              (StretchRowsAVX2Usable() ? StretchRowsAVX2 : StretchRowsSSE2).copyBilinear);
    EXPECT_EQ(BlendFunctionTable.stretch.copyAcross,
              (StretchRowsAVX2Usable() ? StretchRowsAVX2 : StretchRowsSSE2).copyAcross);
    // The skip comes last so that every other check in the test still runs on machines without
    // AVX2.
    if (!StretchRowsAVX2Usable()) GTEST_SKIP() << "no AVX2 here: the AVX2 forms were not tried";
}

// The two-step bilinear copy (both rows across, then down) gives the bytes
// of the one-step kernel, forwards and mirrored.
TEST_F(StretchRowKernels, AcrossThenDownIsTheBilinearCopy) {
    // Stretching both rows across and then mixing them down with fy must give the same bytes as
    // the one-step bilinear kernel over the first n pixels, for random forward and backward walks.
    std::mt19937 rng(25);
    std::vector<uint32_t> up(80), lo(80), upAcross(40), loAcross(40), twoStep(40), oneStep(40);
    for (int rep = 0; rep < 200; ++rep) {
        for (auto& p : up) p = rng();
        for (auto& p : lo) p = rng();
        const int32_t n = 1 + int32_t(rng() % 40);
        const int32_t dx = int32_t(rng() % 140000) - 70000;
        const int32_t x = dx >= 0 ? int32_t(rng() % (4 << 16)) : (40 << 16) + int32_t(rng() % 65536);
        const uint32_t fy = rng() % 256;
        SCOPED_TRACE(::testing::Message() << "n " << n << " dx " << dx << " fy " << fy);
        StretchRowCopyAcross(upAcross.data(), n, up.data(), x, dx);
        StretchRowCopyAcross(loAcross.data(), n, lo.data(), x, dx);
        StretchRowCopyDown(twoStep.data(), n, upAcross.data(), loAcross.data(), fy);
        StretchRowCopyBilinear(oneStep.data(), n, up.data(), lo.data(), fy, x, dx);
        ASSERT_TRUE(std::equal(twoStep.begin(), twoStep.begin() + n, oneStep.begin()));
    }
}

TEST_F(StretchRowKernels, SelectionByFeatureWord) {
    for (uint32_t features : {0u, uint32_t(CPU_MMX), uint32_t(CPU_MMX | CPU_MMX_EXT), uint32_t(CPU_SSE), uint32_t(CPU_CMOV),
                              uint32_t(kKernelSetFeatures)}) {
        SCOPED_TRACE(features);
        StretchRowEntries t{};
        // The table starts from the portable kernels, and SelectStretchRows replaces entries by
        // feature word. Only the CPU_MMX bit changes the six entries checked, so CPU_SSE or
        // CPU_CMOV alone must leave them portable.
        InstallPortableStretchRows(t);
        SelectStretchRows(t, features);
        const bool mmx = features & CPU_MMX;
        EXPECT_EQ(t.copyOpacity, mmx ? StretchRowCopyOpacityMMX : StretchRowCopyOpacity);
        EXPECT_EQ(t.blend, mmx ? StretchRowBlendMMX : StretchRowBlend);
        EXPECT_EQ(t.premulOverColor, mmx ? StretchRowPremulOverColorMMX : StretchRowPremulOverColor);
        EXPECT_EQ(t.premulOverColorBilinear, mmx ? StretchRowPremulOverColorBilinearMMX : StretchRowPremulOverColorBilinear);
        EXPECT_EQ(t.premulOverColorBilinearOpacity,
                  mmx ? StretchRowPremulOverColorBilinearOpacityMMX : StretchRowPremulOverColorBilinearOpacity);
        EXPECT_EQ(t.affineRowCopyBilinear, mmx ? AffineRowCopyBilinearMMX : AffineRowCopyBilinear);
        // These three entries stay portable whatever the feature word.
        EXPECT_EQ(t.copy, StretchRowCopy);
        EXPECT_EQ(t.copyBilinear, StretchRowCopyBilinear);
        EXPECT_EQ(t.copyOpaqueOpacity, StretchRowCopyOpaqueOpacity);
    }
}

}  // namespace
