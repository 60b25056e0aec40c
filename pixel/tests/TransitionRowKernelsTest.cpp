// Transition rows and ramp builders against models written from their
// formulas; the ramp's worked cases; the pairing of the banded vector row.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"
#include "pixel/kernels/TransitionRowKernels.h"
#include "RowKernelSweep.h"

namespace {

// Fixture whose SetUpTestSuite runs InitPixelKernels once, before the first test of the suite
// rather than before each test.
class TransitionRowKernels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

// Reference for a whole-word mix: sweep::MixRef is applied to each of the four bytes with the same
// t, and the results are packed back with channel c in bits 8c to 8c+7, so alpha is mixed like
// colour.
uint32_t MixAllRef(uint32_t a, uint32_t b, int32_t t) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= uint32_t(sweep::MixRef(int32_t(sweep::B(a, c)), int32_t(sweep::B(b, c)), t)) << (8 * c);
    return out;
}
// Reference for the straight-alpha fade at a level t in 0..256. Colour comes from the mix at
// OverWeightTable[i], with that mix's alpha byte masked off. Alpha comes from OverAlphaTable[i] or
// from the straight line between the two alphas.
uint32_t FadeRef(uint32_t a, uint32_t b, int32_t t, bool over) {
    const int32_t aa = int32_t(a >> 24), ba = int32_t(b >> 24);
    // B's scaled alpha goes in the high byte and A's in the low byte. For t in 0..256 each stays
    // within 0..255, so i stays inside the 64 KB tables. For example, t 256, aa 0x40 and ba 0xC0
    // give i = 192*256 + 0 = 49152.
    const int32_t i = (ba * t / 256) * 256 + aa * (256 - t) / 256;
    // Straight alpha at t 256 with aa 0x40 and ba 0xC0 is 64 + floor(128*256/256) = 0xC0, B's
    // alpha exactly.
    const uint32_t alpha = over ? OverAlphaTable[i] : uint32_t(aa + sweep::FloorDiv((ba - aa) * t, 256));
    return (MixAllRef(a, b, OverWeightTable[i]) & 0xFFFFFF) | (alpha << 24);
}
// Reference for the vector rule row: u is A's weight out of 65536 and the step is doubled. At u
// 32640, x 255 and y 0 it gives 2*floor(8323200/65536) = 2*127 = 254, not 255.
uint32_t VectorRef(uint32_t a, uint32_t b, int32_t u) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) {
        const int32_t x = int32_t(sweep::B(a, c)), y = int32_t(sweep::B(b, c));
        out |= uint32_t(std::clamp(y + 2 * sweep::FloorDiv((x - y) * u, 65536), 0, 255)) << (8 * c);
    }
    return out;
}

// 32-bit ramp from its definition: 255 below the band, 0 from p, inside
// 255 - floor((i - (p - w)) * 255 / w).
int32_t LevelRef(int64_t i, int64_t p, int64_t w) {
    // The 64-bit arguments keep p - w and the product below from overflowing for the INT32
    // extremes. The below-band test comes first, so with w <= 0 an index with p <= i < p - w still
    // gets 255. For example, p 40 and w -10 give 255 up to i 49.
    if (i < p - w) return 255;
    if (i >= p) return 0;
    // Inside the band w is positive and num non-negative, so truncating division is the floor.
    // Since num < 255*w, the level lands in 1..255. With p 100, w 4 and i 97: num 255, 255/4 = 63,
    // level 192.
    const int64_t num = (i - (p - w)) * 255;
    return int32_t(255 - num / w);
}

TEST_F(TransitionRowKernels, RampsFollowTheirDefinition) {
    struct Case {
        int32_t p, w;
    };
    for (Case c : {Case{0, 0}, Case{0, 16}, Case{128, 32}, Case{100, 1}, Case{300, 20}, Case{256, 0}, Case{40, 0}, Case{40, -10},
                   Case{255, 255}, Case{511, 256}, Case{INT32_MAX, INT32_MAX}, Case{INT32_MIN, INT32_MAX}, Case{INT32_MAX, INT32_MIN + 1},
                   Case{-5, 3}}) {
        SCOPED_TRACE(std::to_string(c.p) + " " + std::to_string(c.w));
        RuleRamp t{}, u{};
        BuildRuleRamp(&t, c.p, c.w);
        BuildRuleRampTable(&u, c.p, c.w);
        for (int32_t i = 0; i < 256; ++i) {
            ASSERT_EQ(t.value[i], std::clamp(LevelRef(i, c.p, c.w), 0, 255)) << i;
            // The table builder must hold 128 * (255 - level) at every index, so level 255 maps to
            // 0 and level 0 to 32640.
            ASSERT_EQ(u.value[i], 128 * (255 - t.value[i])) << i;
        }
    }
    RuleRamp r{};
    // With p 0 every index is at or above p, so the whole ramp is 0.
    BuildRuleRamp(&r, 0, 10);
    for (int32_t v : r.value) EXPECT_EQ(v, 0);
    // The band starts at 280, past the last index, so the whole ramp is 255.
    BuildRuleRamp(&r, 300, 20);
    for (int32_t v : r.value) EXPECT_EQ(v, 255);
    // Zero width gives a sharp step exactly at p.
    BuildRuleRamp(&r, 77, 0);
    EXPECT_EQ(r.value[76], 255);
    EXPECT_EQ(r.value[77], 0);
    BuildRuleRamp(&r, 100, 4);
    EXPECT_EQ(r.value[95], 255);
    EXPECT_EQ(r.value[96], 255);
    EXPECT_EQ(r.value[97], 192);  // 255 - floor(255 / 4)
    EXPECT_EQ(r.value[99], 64);   // 255 - floor(765 / 4)
    EXPECT_EQ(r.value[100], 0);
}

TEST_F(TransitionRowKernels, RowsFollowTheirFormulas) {
    std::mt19937 rng(51);
    const int32_t n = 4096;
    std::vector<uint32_t> a(n), b(n);
    std::vector<uint8_t> rule(n);
    for (int32_t i = 0; i < n; ++i) {
        a[size_t(i)] = rng();
        // Every seventh pixel of B is forced opaque, so the alpha paths see alpha 255 beside
        // random alphas.
        b[size_t(i)] = i % 7 == 0 ? 0xFF000000u | rng() : rng();
        // Since 37 is odd, the first 256 pixels already hit every rule byte, so every ramp entry
        // is read.
        rule[size_t(i)] = uint8_t(i * 37 + (i >> 8));
    }
    std::vector<uint32_t> d(n);
    for (int32_t t : {0, 1, 127, 128, 200, 255}) {
        SCOPED_TRACE(t);
        CrossFadeRowXRGB(d.data(), a.data(), b.data(), n, t);
        // The XRGB row leaves the top byte zero, so only the three colour bytes of the mix are
        // compared.
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], MixAllRef(a[size_t(i)], b[size_t(i)], t) & 0xFFFFFF);
        CrossFadeRowLinear(d.data(), a.data(), b.data(), n, t);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], MixAllRef(a[size_t(i)], b[size_t(i)], t));
        CrossFadeRowMMX(d.data(), a.data(), b.data(), n, t);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], MixAllRef(a[size_t(i)], b[size_t(i)], t));
        CrossFadeRowARGB(d.data(), a.data(), b.data(), n, t);
        // The ARGB row widens t above 127 by one, so 255 becomes 256 and the fade can land on B
        // exactly. The other rows stop at 255.
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], FadeRef(a[size_t(i)], b[size_t(i)], t > 127 ? t + 1 : t, false));
    }
    for (auto [p, w] : {std::pair{128, 40}, std::pair{0, 0}, std::pair{300, 255}, std::pair{60, 1}}) {
        SCOPED_TRACE(std::to_string(p) + " " + std::to_string(w));
        RuleRamp t{}, u{};
        BuildRuleRamp(&t, p, w);
        BuildRuleRampTable(&u, p, w);
        // At or above p the level is 0 (pure A) and below p - w it is 255 (pure B). The banded
        // rows must return A or B there unchanged and use the formula only in between.
        const int32_t high = p, low = p - w;
        auto level = [&](int32_t i) { return t.value[rule[size_t(i)]]; };
        auto banded = [&](int32_t i, uint32_t inside) {
            return rule[size_t(i)] >= high ? a[size_t(i)] : rule[size_t(i)] < low ? b[size_t(i)] : inside;
        };
        RuleFadeRowXRGB(d.data(), a.data(), b.data(), rule.data(), &t, n);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], MixAllRef(a[size_t(i)], b[size_t(i)], level(i)) & 0xFFFFFF);
        RuleFadeRowXRGBBanded(d.data(), a.data(), b.data(), rule.data(), &t, n, high, low);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_EQ(d[size_t(i)], banded(i, MixAllRef(a[size_t(i)], b[size_t(i)], level(i)) & 0xFFFFFF));
        RuleFadeRowARGB(d.data(), a.data(), b.data(), rule.data(), &t, n);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], FadeRef(a[size_t(i)], b[size_t(i)], level(i), false));
        RuleFadeRowARGBOverBanded(d.data(), a.data(), b.data(), rule.data(), &t, n, high, low);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], banded(i, FadeRef(a[size_t(i)], b[size_t(i)], level(i), true)));
        RuleFadeRowLinear(d.data(), a.data(), b.data(), rule.data(), &t, n);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], MixAllRef(a[size_t(i)], b[size_t(i)], level(i)));
        RuleFadeRowLinearBanded(d.data(), a.data(), b.data(), rule.data(), &t, n, high, low);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], banded(i, MixAllRef(a[size_t(i)], b[size_t(i)], level(i))));
        // The MMX row reads the table from BuildRuleRampTable, A's weight, rather than the level.
        RuleFadeRowMMX(d.data(), a.data(), b.data(), rule.data(), &u, n);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], VectorRef(a[size_t(i)], b[size_t(i)], u.value[rule[size_t(i)]]));
        // Banded vector row: pairs from the row start, the second byte first.
        for (int32_t count : {n, n - 1}) {
            // Both an even count and an odd one are run; the odd count leaves a last pixel with no
            // partner.
            std::fill(d.begin(), d.end(), 0u);
            RuleFadeRowBandedMMX(d.data(), a.data(), b.data(), rule.data(), &u, count, high, low);
            for (int32_t i = 0; i < count; ++i) {
                const uint32_t formula = VectorRef(a[size_t(i)], b[size_t(i)], u.value[rule[size_t(i)]]);
                uint32_t want = formula;
                if (i % 2 == 0 && i + 1 == count) {
                    want = formula;  // the odd last pixel always takes the formula
                } else {
                    // first is the even index of this pixel's pair. The pair is taken from A only
                    // when both rule bytes are at or above high, and from B only when both are
                    // below low. Otherwise both pixels use the formula, so one band pixel makes
                    // its neighbour mix too.
                    const int32_t first = i & ~1;
                    const int32_t r0 = rule[size_t(first)], r1 = rule[size_t(first + 1)];
                    if (r1 >= high && r0 >= high) want = a[size_t(i)];
                    else if (r1 < high && r1 < low && r0 < low) want = b[size_t(i)];
                }
                ASSERT_EQ(d[size_t(i)], want) << i << " count " << count;
            }
        }
    }
}

TEST_F(TransitionRowKernels, WorkedCases) {
    const uint32_t a = 0x00000000, b = 0xFFFFFFFF;
    uint32_t d;
    CrossFadeRowLinear(&d, &a, &b, 1, 0);
    EXPECT_EQ(d, a);
    CrossFadeRowLinear(&d, &a, &b, 1, 255);
    // The linear row does not widen t, so 255 stops one step short of B and each byte is 0xFE.
    EXPECT_EQ(d, 0xFEFEFEFEu);
    const uint32_t a2 = 0x40102030, b2 = 0xC0405060;
    CrossFadeRowARGB(&d, &a2, &b2, 1, 255);
    EXPECT_EQ(d >> 24, 0xC0u);  // t 255 widened to 256: B's alpha exactly
    // Two opaque images: the straight fade stays opaque, the over-banded row
    // dips in the middle of the band.
    RuleRamp t{};
    // The band is 96..159. Rule 128 gives level 255 - floor(32*255/64) = 255 - 127 = 128.
    BuildRuleRamp(&t, 160, 64);
    const uint32_t oa = 0xFF102030, ob = 0xFF405060;
    const uint8_t mid = 128;
    RuleFadeRowARGB(&d, &oa, &ob, &mid, &t, 1);
    // Two alphas of 255 on the straight line stay 255 at any level.
    EXPECT_EQ(d >> 24, 255u);
    // high and low are p and p - w of the same ramp, so rule 128 falls inside the band and uses
    // the over formula.
    RuleFadeRowARGBOverBanded(&d, &oa, &ob, &mid, &t, 1, 160, 96);
    EXPECT_LT(d >> 24, 200u);
    // The vector rule row at level 0 (u = 32640) does not give A exactly.
    RuleRamp u{};
    // Zero width at p 0 puts every level at 0, so every weight is 128*255 = 32640.
    BuildRuleRampTable(&u, 0, 0);
    const uint8_t r = 10;
    const uint32_t va = 0xFFFFFFFF, vb = 0x00000000;
    RuleFadeRowMMX(&d, &va, &vb, &r, &u, 1);
    EXPECT_EQ(d, 0xFEFEFEFEu);  // 2 * floor(255 * 32640 / 65536) = 254
    // Empty counts write nothing.
    d = 0x12345678;
    CrossFadeRowARGB(&d, &a, &b, 0, 5);
    // A negative count writes nothing either.
    RuleFadeRowBandedMMX(&d, &a, &b, &r, &u, -1, 0, 0);
    RuleFadeRowLinearBanded(&d, &a, &b, &r, &t, 0, 0, 0);
    EXPECT_EQ(d, 0x12345678u);
}

// The four-pixel rows against their one-pixel forms: every short width and
// start alignment, words around the row untouched; weights outside the
// builders' ranges (and outside 16 bits) too.
TEST_F(TransitionRowKernels, VectorRowsEqualPlainOnEveryShortWidthAndAlignment) {
    std::mt19937 rng(20261213);
    std::vector<RuleRamp> ramps;
    for (auto [p, w] : {std::pair{128, 40}, std::pair{0, 0}, std::pair{300, 255}, std::pair{60, 1}, std::pair{255, 255}}) {
        RuleRamp r{};
        BuildRuleRampTable(&r, p, w);
        ramps.push_back(r);
        BuildRuleRamp(&r, p, w);
        ramps.push_back(r);
    }
    RuleRamp odd{};
    // Weights past both builders' ranges and outside signed and unsigned 16 bits, repeating every
    // ten indices.
    const int32_t extremes[] = {0, 32640, 32767, -32768, 32768, 65535, -40000, -1, 1, 255};
    for (int32_t i = 0; i < 256; ++i) odd.value[i] = extremes[i % 10];
    ramps.push_back(odd);
    for (int32_t len = 0; len <= 37; ++len)
        for (int32_t align = 0; align < 4; ++align) {
            SCOPED_TRACE(::testing::Message() << "len " << len << " align " << align);
            // Eight spare words around the row let the check see writes before the start (align
            // 0..3) or past the end.
            std::vector<uint32_t> a(size_t(len) + 8), b(size_t(len) + 8), d(size_t(len) + 8);
            std::vector<uint8_t> rule(size_t(len) + 8);
            for (auto& p : a) p = rng();
            for (auto& p : b) p = rng() % 3 == 0 ? 0xFFFFFFFFu : rng();
            for (auto& p : d) p = rng();
            for (auto& r : rule) r = uint8_t(rng());
            // Runs both forms on copies of the same d at the same offset. The copies must match
            // everywhere, and words before align and from align + len onward must keep their old
            // values.
            auto same = [&](auto plain, auto vector) {
                std::vector<uint32_t> x = d, y = d;
                plain(x.data() + align);
                vector(y.data() + align);
                ASSERT_EQ(x, y);
                for (int32_t i = 0; i < align; ++i) ASSERT_EQ(x[size_t(i)], d[size_t(i)]);
                for (int32_t i = align + len; i < len + 8; ++i) ASSERT_EQ(x[size_t(i)], d[size_t(i)]);
            };
            const uint32_t *pa = a.data() + align, *pb = b.data() + align;
            // Besides the usual levels this includes 256, values past it and negatives, where only
            // agreement between the two forms is checked.
            for (int32_t t : {0, 1, 127, 128, 200, 255, 256, -1, 257, 1000}) {
                SCOPED_TRACE(t);
                same([&](uint32_t* o) { CrossFadeRowMMXPlain(o, pa, pb, len, t); },
                     [&](uint32_t* o) { CrossFadeRowMMX(o, pa, pb, len, t); });
            }
            for (size_t k = 0; k < ramps.size(); ++k) {
                SCOPED_TRACE(::testing::Message() << "ramp " << k);
                const uint8_t* pr = rule.data() + align;
                same([&](uint32_t* o) { RuleFadeRowMMXPlain(o, pa, pb, pr, &ramps[k], len); },
                     [&](uint32_t* o) { RuleFadeRowMMX(o, pa, pb, pr, &ramps[k], len); });
            }
            // One weight for the row: the plain rule row over a flat ramp.
            for (int32_t u : {0, 128, 16256, 32640, 32767, -32768, -1, 32768, 65535, -40000}) {
                SCOPED_TRACE(::testing::Message() << "uniform " << u);
                RuleRamp flat{};
                std::fill(std::begin(flat.value), std::end(flat.value), u);
                const uint8_t* pr = rule.data() + align;
                same([&](uint32_t* o) { RuleFadeRowMMXPlain(o, pa, pb, pr, &flat, len); },
                     [&](uint32_t* o) { RuleFadeRowMMXUniform(o, pa, pb, u, len); });
            }
        }
}

// The straight-alpha rows index the 64 KB blend tables by their level: a
// level outside 0..256 (a ramp filled by the other builder, whose weights
// reach 32640, or any plain integer handed to the cross-fade) is clamped to
// 0..256 first. Checked on the portable rows and on whatever the installed
// table holds for them.
TEST_F(TransitionRowKernels, StraightAlphaLevelsOutsideTheRangeAreClamped) {
    std::mt19937 rng(77);
    const int32_t n = 37;
    std::vector<uint32_t> a(n), b(n), d(n);
    std::vector<uint8_t> rule(n);
    for (int32_t i = 0; i < n; ++i) {
        a[size_t(i)] = rng();
        b[size_t(i)] = rng();
        rule[size_t(i)] = uint8_t(i * 7);
    }
    // Takes int64 so that the widened level of INT32_MAX does not overflow before clamping.
    const auto clamped = [](int64_t t) { return int32_t(std::clamp<int64_t>(t, 0, 256)); };
    TransitionRowEntries portable{}, installed{};
    // Both sets start portable, and only installed then goes through selection, so the clamp is
    // checked on the portable rows and on the selected ones.
    InstallPortableTransitionRows(portable);
    InstallPortableTransitionRows(installed);
    SelectTransitionRows(installed, kKernelSetFeatures);
    for (const TransitionRowEntries* rows : {&portable, &installed}) {
        SCOPED_TRACE(rows == &portable ? "portable" : "installed");
        for (int32_t t : {-1, -300, INT32_MIN, 256, 257, 1000, 32640, INT32_MAX}) {
            SCOPED_TRACE(t);
            rows->crossFadeRowARGB(d.data(), a.data(), b.data(), n, t);
            // Widening comes before clamping: INT32_MIN becomes 0, while 32640 widens to 32641 and
            // clamps to 256.
            for (int32_t i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], FadeRef(a[size_t(i)], b[size_t(i)], clamped(t > 127 ? int64_t(t) + 1 : t), false));
        }
        RuleRamp weights{}, odd{};
        // These weights are multiples of 128 used as levels. Level 255 gives 0, level 254 gives
        // 128, and every lower level gives at least 256, which clamps to 256.
        BuildRuleRampTable(&weights, 128, 64);
        const int32_t extremes[] = {-1, 256, 257, 32640, INT32_MAX, INT32_MIN, 0, 255};
        for (int32_t i = 0; i < 256; ++i) odd.value[i] = extremes[i % 8];
        for (const RuleRamp* ramp : {&weights, &odd}) {
            SCOPED_TRACE(ramp == &weights ? "weights of A" : "extremes");
            const auto level = [&](int32_t i) { return clamped(ramp->value[rule[size_t(i)]]); };
            rows->ruleFadeRowARGB(d.data(), a.data(), b.data(), rule.data(), ramp, n);
            for (int32_t i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], FadeRef(a[size_t(i)], b[size_t(i)], level(i), false));
            // With high 256 and low 0, no rule byte is at or above high or below low, so every
            // pixel takes the over formula.
            rows->ruleFadeRowARGBOverBanded(d.data(), a.data(), b.data(), rule.data(), ramp, n, 256, 0);
            for (int32_t i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], FadeRef(a[size_t(i)], b[size_t(i)], level(i), true));
        }
    }
}

TEST_F(TransitionRowKernels, SelectionByFeatureWord) {
    // Covers no features, MMX alone and with its extension, SSE and CMOV without MMX, and the full
    // set.
    for (uint32_t features : {0u, uint32_t(CPU_MMX), uint32_t(CPU_MMX | CPU_MMX_EXT), uint32_t(CPU_SSE), uint32_t(CPU_CMOV),
                              uint32_t(kKernelSetFeatures)}) {
        SCOPED_TRACE(features);
        TransitionRowEntries t{};
        InstallPortableTransitionRows(t);
        SelectTransitionRows(t, features);
        // In these checks the MMX bit alone decides the XRGB cross-fade, both XRGB rule rows and
        // the XRGB ramp builder. That builder becomes the table builder, matching the rows that
        // read A's weights. The entries checked below stay portable for every word.
        const bool mmx = features & CPU_MMX;
        EXPECT_EQ(t.crossFadeRowXRGB, mmx ? CrossFadeRowMMX : CrossFadeRowXRGB);
        EXPECT_EQ(t.ruleFadeRowXRGB, mmx ? RuleFadeRowMMX : RuleFadeRowXRGB);
        EXPECT_EQ(t.ruleFadeRowXRGBBanded, mmx ? RuleFadeRowBandedMMX : RuleFadeRowXRGBBanded);
        EXPECT_EQ(t.buildRuleRampXRGB, mmx ? BuildRuleRampTable : BuildRuleRamp);
        EXPECT_EQ(t.buildRuleRamp, BuildRuleRamp);
        EXPECT_EQ(t.buildRuleRampForward, BuildRuleRamp);
        EXPECT_EQ(t.ruleFadeRowARGB, RuleFadeRowARGB);
        EXPECT_EQ(t.crossFadeRowLinear, CrossFadeRowLinear);
    }
}

}  // namespace
