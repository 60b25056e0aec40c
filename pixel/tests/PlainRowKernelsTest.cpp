// Plain row kernels (blend codes 0-15): every portable kernel and every twin
// against a per-channel model written from the formulas of the blend codes
// (plain division, floor on negatives), swept over all (s, d, sa) and
// (sa, opacity); worked values; the pairing of the address-dependent twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"
#include "pixel/kernels/PlainRowKernels.h"
#include "RowKernelSweep.h"

namespace {

// Fixture for the non-parameterised tests. InitPixelKernels runs once before the suite's first
// test, and the later checks of BlendFunctionTable read the entries it leaves there.
class PlainRowKernels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

// Per-channel building blocks of the model.
uint32_t Sc(uint32_t x, uint32_t w) { return x * w / 256; }
// Moves s toward white as o falls. o = 0 gives 255, so a fully faded source becomes white, which
// SumMinusMax leaves neutral (Smm(x, 255) = x). Example: s = 0, o = 128 gives 255 - 255 * 128 /
// 256 = 255 - 127 = 128.
uint32_t Whiten(uint32_t s, uint32_t o) { return 255 - (255 - s) * o / 256; }
// Floor division by 256 rather than 255, so two black channels give 255 - 65025 / 256 = 255 - 254
// = 1, not 0.
uint32_t ScreenRef(uint32_t d, uint32_t s) { return 255 - (255 - d) * (255 - s) / 256; }
// Dodge through a 16.16 reciprocal of (255 - s). s = 255 takes 65536, so any d of 1 or more
// saturates and d = 0 stays 0. s = 0 gives r = 257, so d = 128 gives 32896 / 256 = 128. s = 128
// gives r = 65536 / 127 = 516, so d = 100 gives 51600 / 256 = 201.
uint32_t DodgeRef(uint32_t d, uint32_t s) {
    const uint32_t r = s == 255 ? 65536 : 65536 / (255 - s);
    return d * r >= 65536 ? 255 : d * r / 256;
}

// Applies f to each colour channel; alpha a.
template <class F>
uint32_t Ch3(uint32_t d, uint32_t s, uint32_t a, F f) {
    // Only bytes 0 to 2 go through f. The fourth argument of Word is written as the alpha byte,
    // the byte that Da and Sa read with >> 24.
    return sweep::Word(f(sweep::B(d, 0), sweep::B(s, 0)), f(sweep::B(d, 1), sweep::B(s, 1)),
                       f(sweep::B(d, 2), sweep::B(s, 2)), a);
}
// Like Ch3, but f also runs on the alpha byte. This serves the twins that treat alpha as a fourth
// colour channel.
template <class F>
uint32_t Ch4(uint32_t d, uint32_t s, F f) {
    return sweep::Word(f(sweep::B(d, 0), sweep::B(s, 0)), f(sweep::B(d, 1), sweep::B(s, 1)),
                       f(sweep::B(d, 2), sweep::B(s, 2)), f(sweep::B(d, 3), sweep::B(s, 3)));
}
// Mixes each colour channel of d toward s with weight w through sweep::MixRef, then writes a as
// the alpha.
uint32_t MixPx(uint32_t d, uint32_t s, uint32_t w, uint32_t a) {
    return Ch3(d, s, a, [w](uint32_t x, uint32_t y) { return uint32_t(sweep::MixRef(int32_t(x), int32_t(y), int32_t(w))); });
}
// Premultiplied over of colour p with alpha a.
uint32_t PremulOverRef(uint32_t d, uint32_t p, uint32_t a) {
    // The result alpha is da + a - floor(a * da / 256), capped at 255. Example: da = a = 255 gives
    // 255 + 255 - 254 = 256, which is capped to 255.
    const uint32_t da = d >> 24;
    const uint32_t t = std::min<uint32_t>(255, da + a - a * da / 256);
    // The source colour y is added unscaled because it is already premultiplied. Only the
    // destination is scaled, by (255 - a) / 256, and the sum saturates at 255.
    return Ch3(d, p, t, [a](uint32_t x, uint32_t y) { return std::min<uint32_t>(255, y + x * (255 - a) / 256); });
}
// Scales all four bytes, alpha included, by o / 256. Scale4(s, 255) therefore turns 255 into 254.
// It premultiplies a straight pixel (o = its alpha) or applies an opacity to a premultiplied one.
uint32_t Scale4(uint32_t s, uint32_t o) {
    return sweep::Word(Sc(sweep::B(s, 0), o), Sc(sweep::B(s, 1), o), Sc(sweep::B(s, 2), o), Sc(sweep::B(s, 3), o));
}

// Pairs a kernel that has no opacity with its model. The model still takes o so that both tables
// share one model signature, and these models ignore it.
struct FullCase {
    const char* name;
    BlendRowFn kernel;
    uint32_t (*model)(uint32_t d, uint32_t s, uint32_t o);
};
// Pairs an opacity kernel with a model that receives the same opacity the sweep passes to the
// kernel.
struct OpacityCase {
    const char* name;
    BlendRowOpacityFn kernel;
    uint32_t (*model)(uint32_t d, uint32_t s, uint32_t o);
};

uint32_t Da(uint32_t d) { return d >> 24; }
uint32_t Sa(uint32_t s) { return s >> 24; }
uint32_t Add(uint32_t x, uint32_t y) { return std::min<uint32_t>(255, x + y); }
// Sum minus 255, floored at 0. 128 + 128 gives 1, while 127 + 128 = 255 is not above 255 and gives
// 0.
uint32_t Smm(uint32_t x, uint32_t y) { return x + y > 255 ? x + y - 255 : 0; }
// Division by 256 means that Mul(255, 255) = 254. A white source does not reproduce d exactly.
uint32_t Mul(uint32_t x, uint32_t y) { return x * y / 256; }
uint32_t Mn(uint32_t x, uint32_t y) { return std::min(x, y); }
uint32_t Mx(uint32_t x, uint32_t y) { return std::max(x, y); }
// Premultiplied colour over with two separate alphas. a weights the destination colour and alpha
// is the byte written, so the KeepAlpha forms can pass Da(d) while still weighting by the source
// alpha.
uint32_t Pmc(uint32_t d, uint32_t s, uint32_t a, uint32_t alpha) {
    return Ch3(d, s, alpha, [a](uint32_t x, uint32_t y) { return std::min<uint32_t>(255, y + x * (255 - a) / 256); });
}
// Every byte sat(d - floor(d * a / 256) + p) (the vector twins of 11, 12).
uint32_t Pmv(uint32_t d, uint32_t p, uint32_t a) {
    // Differs from Pmc in rounding. x - floor(x * a / 256) for x = 255, a = 255 gives 255 - 254 =
    // 1, where Pmc's floor(x * (255 - a) / 256) gives 0. It also runs on the alpha byte.
    return Ch4(d, p, [a](uint32_t x, uint32_t y) { return std::min<uint32_t>(255, x - x * a / 256 + y); });
}

// Alpha written by each model: CopyOpaque forces 0xFF, and Blend, Multiply and Dodge write 0.
// Screen writes 255, the KeepAlpha forms write Da(d), and the premultiplied forms compute it from
// the source.
const FullCase kFull[] = {
    {"CopyOpaque", PlainRowCopyOpaque, [](uint32_t, uint32_t s, uint32_t) { return s | 0xFF000000u; }},
    {"Blend", PlainRowBlend, [](uint32_t d, uint32_t s, uint32_t) { return MixPx(d, s, Sa(s), 0); }},
    {"BlendKeepAlpha", PlainRowBlendKeepAlpha, [](uint32_t d, uint32_t s, uint32_t) { return MixPx(d, s, Sa(s), Da(d)); }},
    {"Over", PlainRowOver,
     [](uint32_t d, uint32_t s, uint32_t) {
         // Weight and result alpha come from tables indexed sa * 256 + da, so each table is read
         // at indices up to 255 * 256 + 255.
         return MixPx(d, s, OverWeightTable[Sa(s) * 256 + Da(d)], OverAlphaTable[Sa(s) * 256 + Da(d)]);
     }},
    {"AddSaturate", PlainRowAddSaturate, [](uint32_t d, uint32_t s, uint32_t) { return Ch4(d, s, Add); }},
    {"AddSaturateKeepAlpha", PlainRowAddSaturateKeepAlpha, [](uint32_t d, uint32_t s, uint32_t) { return Ch3(d, s, Da(d), Add); }},
    {"SumMinusMax", PlainRowSumMinusMax, [](uint32_t d, uint32_t s, uint32_t) { return Ch4(d, s, Smm); }},
    {"SumMinusMaxKeepAlpha", PlainRowSumMinusMaxKeepAlpha, [](uint32_t d, uint32_t s, uint32_t) { return Ch3(d, s, Da(d), Smm); }},
    {"Multiply", PlainRowMultiply, [](uint32_t d, uint32_t s, uint32_t) { return Ch3(d, s, 0, Mul); }},
    {"MultiplyKeepAlpha", PlainRowMultiplyKeepAlpha, [](uint32_t d, uint32_t s, uint32_t) { return Ch3(d, s, Da(d), Mul); }},
    {"Dodge", PlainRowDodge, [](uint32_t d, uint32_t s, uint32_t) { return Ch3(d, s, 0, DodgeRef); }},
    {"DodgeKeepAlpha", PlainRowDodgeKeepAlpha, [](uint32_t d, uint32_t s, uint32_t) { return Ch3(d, s, Da(d), DodgeRef); }},
    {"Darken", PlainRowDarken, [](uint32_t d, uint32_t s, uint32_t) { return Ch4(d, s, Mn); }},
    {"DarkenKeepAlpha", PlainRowDarkenKeepAlpha, [](uint32_t d, uint32_t s, uint32_t) { return Ch3(d, s, Da(d), Mn); }},
    {"Lighten", PlainRowLighten, [](uint32_t d, uint32_t s, uint32_t) { return Ch4(d, s, Mx); }},
    {"LightenKeepAlpha", PlainRowLightenKeepAlpha, [](uint32_t d, uint32_t s, uint32_t) { return Ch3(d, s, Da(d), Mx); }},
    {"Screen", PlainRowScreen, [](uint32_t d, uint32_t s, uint32_t) { return Ch3(d, s, 255, ScreenRef); }},
    {"ScreenKeepAlpha", PlainRowScreenKeepAlpha, [](uint32_t d, uint32_t s, uint32_t) { return Ch3(d, s, Da(d), ScreenRef); }},
    {"PremulOverColor", PlainRowPremulOverColor, [](uint32_t d, uint32_t s, uint32_t) { return Pmc(d, s, Sa(s), Sa(s)); }},
    {"PremulOverColorKeepAlpha", PlainRowPremulOverColorKeepAlpha,
     [](uint32_t d, uint32_t s, uint32_t) { return Pmc(d, s, Sa(s), Da(d)); }},
    {"PremulOver", PlainRowPremulOver, [](uint32_t d, uint32_t s, uint32_t) { return PremulOverRef(d, s, Sa(s)); }},
    {"StraightOverPremul", PlainRowStraightOverPremul,
     [](uint32_t d, uint32_t s, uint32_t) { return PremulOverRef(d, Scale4(s, Sa(s)), Sa(s)); }},
    // Twins without pairing.
    {"MultiplyMMX", PlainRowMultiplyMMX, [](uint32_t d, uint32_t s, uint32_t) { return Ch4(d, s, Mul); }},
    {"ScreenMMX", PlainRowScreenMMX, [](uint32_t d, uint32_t s, uint32_t) { return Ch4(d, s, ScreenRef); }},
    {"PremulOverColorKeepAlphaMMX", PlainRowPremulOverColorKeepAlphaMMX,
     [](uint32_t d, uint32_t s, uint32_t) {
         // This twin uses the Pmv-style subtraction on the colours but keeps the destination
         // alpha, so it can differ by one from PremulOverColorKeepAlpha.
         const uint32_t a = Sa(s);
         return Ch3(d, s, Da(d), [a](uint32_t x, uint32_t y) { return std::min<uint32_t>(255, x - x * a / 256 + y); });
     }},
};

// Models for kernels with opacity. AddSaturateOpacity, SumMinusMaxOpacity and their KeepAlpha
// forms share one model that writes Da(d), so each pair is expected to give equal results.
const OpacityCase kOpacity[] = {
    {"CopyOpacity", PlainRowCopyOpacity, [](uint32_t d, uint32_t s, uint32_t o) { return MixPx(d, s, o, 0); }},
    {"CopyOpacityKeepAlpha", PlainRowCopyOpacityKeepAlpha, [](uint32_t d, uint32_t s, uint32_t o) { return MixPx(d, s, o, Da(d)); }},
    {"CopyOpaqueOpacity", PlainRowCopyOpaqueOpacity,
     [](uint32_t d, uint32_t s, uint32_t o) {
         // The opacity takes the place of the source alpha in the over tables, treating the source
         // as opaque.
         return MixPx(d, s, OverWeightTable[o * 256 + Da(d)], OverAlphaTable[o * 256 + Da(d)]);
     }},
    {"BlendOpacity", PlainRowBlendOpacity, [](uint32_t d, uint32_t s, uint32_t o) { return MixPx(d, s, o * Sa(s) / 256, 0); }},
    {"BlendOpacityKeepAlpha", PlainRowBlendOpacityKeepAlpha,
     [](uint32_t d, uint32_t s, uint32_t o) { return MixPx(d, s, o * Sa(s) / 256, Da(d)); }},
    {"OverOpacity", PlainRowOverOpacity,
     [](uint32_t d, uint32_t s, uint32_t o) {
         // Effective alpha before the table lookup. o = 128 with sa = 255 gives 127 * 255 / 256
         // folded to floor(128 * 255 / 256) = 127.
         const uint32_t e = o * Sa(s) / 256;
         return MixPx(d, s, OverWeightTable[e * 256 + Da(d)], OverAlphaTable[e * 256 + Da(d)]);
     }},
    {"AddSaturateOpacity", PlainRowAddSaturateOpacity,
     [](uint32_t d, uint32_t s, uint32_t o) { return Ch3(d, s, Da(d), [o](uint32_t x, uint32_t y) { return Add(x, Sc(y, o)); }); }},
    {"AddSaturateOpacityKeepAlpha", PlainRowAddSaturateOpacityKeepAlpha,
     [](uint32_t d, uint32_t s, uint32_t o) { return Ch3(d, s, Da(d), [o](uint32_t x, uint32_t y) { return Add(x, Sc(y, o)); }); }},
    {"SumMinusMaxOpacity", PlainRowSumMinusMaxOpacity,
     [](uint32_t d, uint32_t s, uint32_t o) { return Ch3(d, s, Da(d), [o](uint32_t x, uint32_t y) { return Smm(x, Whiten(y, o)); }); }},
    {"SumMinusMaxOpacityKeepAlpha", PlainRowSumMinusMaxOpacityKeepAlpha,
     [](uint32_t d, uint32_t s, uint32_t o) { return Ch3(d, s, Da(d), [o](uint32_t x, uint32_t y) { return Smm(x, Whiten(y, o)); }); }},
    {"MultiplyOpacity", PlainRowMultiplyOpacity,
     [](uint32_t d, uint32_t s, uint32_t o) { return Ch3(d, s, 0, [o](uint32_t x, uint32_t y) { return Mul(x, Whiten(y, o)); }); }},
    {"MultiplyOpacityKeepAlpha", PlainRowMultiplyOpacityKeepAlpha,
     [](uint32_t d, uint32_t s, uint32_t o) { return Ch3(d, s, Da(d), [o](uint32_t x, uint32_t y) { return Mul(x, Whiten(y, o)); }); }},
    {"DodgeOpacity", PlainRowDodgeOpacity,
     [](uint32_t d, uint32_t s, uint32_t o) { return Ch3(d, s, 0, [o](uint32_t x, uint32_t y) { return DodgeRef(x, Sc(y, o)); }); }},
    {"DodgeOpacityKeepAlpha", PlainRowDodgeOpacityKeepAlpha,
     [](uint32_t d, uint32_t s, uint32_t o) { return Ch3(d, s, Da(d), [o](uint32_t x, uint32_t y) { return DodgeRef(x, Sc(y, o)); }); }},
    {"DarkenOpacity", PlainRowDarkenOpacity,
     [](uint32_t d, uint32_t s, uint32_t o) {
         // Mixes each channel from d toward min(d, s) by o, so o = 0 leaves d's channels as MixRef
         // gives them for weight 0. Alpha is cleared.
         return Ch3(d, s, 0, [o](uint32_t x, uint32_t y) {
             return uint32_t(sweep::MixRef(int32_t(x), int32_t(Mn(x, y)), int32_t(o)));
         });
     }},
    {"DarkenOpacityKeepAlpha", PlainRowDarkenOpacityKeepAlpha,
     [](uint32_t d, uint32_t s, uint32_t o) {
         return Ch3(d, s, Da(d), [o](uint32_t x, uint32_t y) {
             return uint32_t(sweep::MixRef(int32_t(x), int32_t(Mn(x, y)), int32_t(o)));
         });
     }},
    {"LightenOpacity", PlainRowLightenOpacity,
     [](uint32_t d, uint32_t s, uint32_t o) {
         return Ch3(d, s, 0, [o](uint32_t x, uint32_t y) {
             return uint32_t(sweep::MixRef(int32_t(x), int32_t(Mx(x, y)), int32_t(o)));
         });
     }},
    {"LightenOpacityKeepAlpha", PlainRowLightenOpacityKeepAlpha,
     [](uint32_t d, uint32_t s, uint32_t o) {
         return Ch3(d, s, Da(d), [o](uint32_t x, uint32_t y) {
             return uint32_t(sweep::MixRef(int32_t(x), int32_t(Mx(x, y)), int32_t(o)));
         });
     }},
    {"ScreenOpacity", PlainRowScreenOpacity,
     [](uint32_t d, uint32_t s, uint32_t o) { return Ch3(d, s, 255, [o](uint32_t x, uint32_t y) { return ScreenRef(x, Sc(y, o)); }); }},
    {"ScreenOpacityKeepAlpha", PlainRowScreenOpacityKeepAlpha,
     [](uint32_t d, uint32_t s, uint32_t o) { return Ch3(d, s, Da(d), [o](uint32_t x, uint32_t y) { return ScreenRef(x, Sc(y, o)); }); }},
    {"PremulOverColorOpacity", PlainRowPremulOverColorOpacity,
     [](uint32_t d, uint32_t s, uint32_t o) { const uint32_t p = Scale4(s, o); return Pmc(d, p, Sa(p), Sa(p)); }},
    {"PremulOverColorOpacityKeepAlpha", PlainRowPremulOverColorOpacityKeepAlpha,
     [](uint32_t d, uint32_t s, uint32_t o) { const uint32_t p = Scale4(s, o); return Pmc(d, p, Sa(p), Da(d)); }},
    {"PremulOverOpacity", PlainRowPremulOverOpacity,
     [](uint32_t d, uint32_t s, uint32_t o) { const uint32_t p = Scale4(s, o); return PremulOverRef(d, p, Sa(p)); }},
    {"StraightOverPremulOpacity", PlainRowStraightOverPremulOpacity,
     [](uint32_t d, uint32_t s, uint32_t o) {
         // A straight source is premultiplied by its faded alpha. sa = 255, o = 128 gives a = 127,
         // and colour and alpha are then scaled by 127 / 256 before the over.
         const uint32_t a = Sa(s) * o / 256;
         return PremulOverRef(d, Scale4(s, a), a);
     }},
    {"PremulOverOpacityAlpha", PlainRowPremulOverOpacityAlpha, [](uint32_t d, uint32_t s, uint32_t o) { return PremulOverRef(d, s, o); }},
    // Twins without pairing.
    {"CopyOpacityMMX", PlainRowCopyOpacityMMX,
     [](uint32_t d, uint32_t s, uint32_t o) {
         // Mixes all four bytes by o, the alpha byte included, unlike the portable CopyOpacity,
         // which writes 0.
         return Ch4(d, s, [o](uint32_t x, uint32_t y) { return uint32_t(sweep::MixRef(int32_t(x), int32_t(y), int32_t(o))); });
     }},
    {"MultiplyOpacityMMX", PlainRowMultiplyOpacityMMX,
     [](uint32_t d, uint32_t s, uint32_t o) { return Ch4(d, s, [o](uint32_t x, uint32_t y) { return Mul(x, Whiten(y, o)); }); }},
    {"ScreenOpacityMMX", PlainRowScreenOpacityMMX,
     [](uint32_t d, uint32_t s, uint32_t o) { return Ch4(d, s, [o](uint32_t x, uint32_t y) { return ScreenRef(x, Sc(y, o)); }); }},
    {"PremulOverColorOpacityMMX", PlainRowPremulOverColorOpacityMMX,
     [](uint32_t d, uint32_t s, uint32_t o) {
         // o + o / 128 raises every o from 128 to 255 by one, so o = 255 becomes 256 and Scale4
         // keeps the bytes exact. o = 200 becomes 201, and o below 128 is unchanged.
         const uint32_t p = Scale4(s, o + o / 128);
         return Pmv(d, p, Sa(p));
     }},
};

// SCOPED_TRACE puts the kernel's name on any failure inside the sweep. Each table entry is swept
// and then checked with counts that hold no pixels.
TEST_F(PlainRowKernels, FullOpacityKernelsFollowTheirFormulas) {
    for (const FullCase& c : kFull) {
        SCOPED_TRACE(c.name);
        sweep::SweepFullKernel(c.kernel, c.model, c.name);
        sweep::ExpectNothingForEmptyCounts(c.kernel, c.name);
    }
}

// One instance per opacity kernel, so that the sweeps run side by side.
class PlainRowOpacitySweep : public ::testing::TestWithParam<size_t> {
protected:
    // This fixture does not derive from PlainRowKernels, so it needs its own call to
    // InitPixelKernels.
    static void SetUpTestSuite() { InitPixelKernels(); }
};

TEST_P(PlainRowOpacitySweep, KernelFollowsItsFormula) {
    const OpacityCase& c = kOpacity[GetParam()];
    sweep::SweepOpacityKernel(c.kernel, c.model, c.name);
    // The lambda adapts the opacity kernel to the three-argument form the empty-count check calls.
    // Opacity 100 is simply fixed for it.
    sweep::ExpectNothingForEmptyCounts([&c](uint32_t* d, const uint32_t* s, int32_t n) { c.kernel(d, s, n, 100); }, c.name);
}

// One test instance per index of kOpacity. Each instance is named after its kernel, so the names
// must stay unique and usable as gtest names.
INSTANTIATE_TEST_SUITE_P(AllKernels, PlainRowOpacitySweep, ::testing::Range(size_t(0), std::size(kOpacity)),
                         [](const ::testing::TestParamInfo<size_t>& i) { return std::string(kOpacity[i.param].name); });

// Rows whose pixels are paired go through a model that groups them by the
// destination address: `bound` 4 (blend), 2 (blend opacity, premultiplied
// over), or 0 for pairs from the first pixel with no alignment pixel (over).
struct Groups {
    // Each run starts at index first and holds one pixel or a pair of two.
    std::vector<std::pair<int32_t, int32_t>> runs;  // (first, size 1 or 2)
};
// Worked examples. With address % 8 == 4, n = 7 and bound 2, the runs are {0,1}, {1,2}, {3,2},
// {5,1}, {6,1}: pairing stops once no more than bound pixels remain. With an aligned address, n =
// 5 and bound 4, the runs are {0,2} and then singles 2 to 4. With n = 4 and bound 4 every pixel is
// single.
Groups GroupRow(uintptr_t address, int32_t n, int32_t bound) {
    Groups g;
    int32_t i = 0;
    if (bound == 0) {
        // bound 0 ignores the address. Pairs start at pixel 0, and an odd last pixel falls to the
        // loop below as a single.
        for (; n - i >= 2; i += 2) g.runs.push_back({i, 2});
    } else if (n > bound) {
        // An address not on an 8-byte boundary sends the first pixel alone, so the pairs that
        // follow start on the boundary.
        if (address % 8 != 0) g.runs.push_back({i++, 1});
        for (; n - i > bound; i += 2) g.runs.push_back({i, 2});
    }
    for (; i < n; ++i) g.runs.push_back({i, 1});
    return g;
}

// Mixes all four bytes, alpha included, by w.
uint32_t MixAllRef(uint32_t d, uint32_t s, uint32_t w) {
    return Ch4(d, s, [w](uint32_t x, uint32_t y) { return uint32_t(sweep::MixRef(int32_t(x), int32_t(y), int32_t(w))); });
}

// Expected row of a paired twin; `single` and `pair` give a pixel's result
// alone and inside a pair (given the pair's two source pixels).
template <class Single, class Pair>
std::vector<uint32_t> PairedModel(const std::vector<uint32_t>& d, const std::vector<uint32_t>& s, uintptr_t address,
                                  int32_t bound, Single single, Pair pair) {
    // out starts as a copy of d, so a pair whose pair callback writes nothing stays as the
    // destination was. Over does this with two zero alphas, and PremulOver with two zero words.
    std::vector<uint32_t> out = d;
    for (auto [i, size] : GroupRow(address, int32_t(d.size()), bound).runs) {
        if (size == 1) out[i] = single(d[i], s[i]);
        else pair(&out[i], &d[i], &s[i]);
    }
    return out;
}

// std::function fields let cases capture state, as FastPairedCases does with its kernel pointer.
// kernel takes an opacity that the non-opacity twins ignore.
struct PairedCase {
    const char* name;
    int32_t bound;
    std::function<void(uint32_t*, const uint32_t*, int32_t, uint32_t)> kernel;
    std::function<uint32_t(uint32_t, uint32_t, uint32_t)> single;
    std::function<void(uint32_t*, const uint32_t*, const uint32_t*, uint32_t)> pair;
};

// Singles and pairs follow different rules. A single BlendMMX pixel with sa = 255 is copied, but
// inside a pair it is copied only when both are opaque. Otherwise it is mixed with weight 255,
// which is what FivePixelBlendRowAtBothAddressParities pins.
std::vector<PairedCase> PairedCases() {
    return {
        {"BlendMMX", 4, [](uint32_t* d, const uint32_t* s, int32_t n, uint32_t) { PlainRowBlendMMX(d, s, n); },
         [](uint32_t d, uint32_t s, uint32_t) { return Sa(s) == 255 ? s : MixAllRef(d, s, Sa(s)); },
         [](uint32_t* out, const uint32_t* d, const uint32_t* s, uint32_t) {
             const bool copy = Sa(s[0]) == 255 && Sa(s[1]) == 255;
             for (int k = 0; k < 2; ++k) out[k] = copy ? s[k] : MixAllRef(d[k], s[k], Sa(s[k]));
         }},
        {"BlendOpacityMMX", 2, PlainRowBlendOpacityMMX,
         [](uint32_t d, uint32_t s, uint32_t o) { return MixAllRef(d, s, uint32_t((uint64_t(s) * o) >> 32)); },
         [](uint32_t* out, const uint32_t* d, const uint32_t* s, uint32_t o) {
             // Pairs weight by floor(sa * o / 256), while singles use the top 32 bits of s * o.
             // For s = 0x80FFFFFF and o = 255 a single gets 128 and a paired pixel gets 127.
             for (int k = 0; k < 2; ++k) out[k] = MixAllRef(d[k], s[k], Sa(s[k]) * o / 256);
         }},
        {"OverMMX", 0, [](uint32_t* d, const uint32_t* s, int32_t n, uint32_t) { PlainRowOverMMX(d, s, n); },
         [](uint32_t d, uint32_t s, uint32_t) {
             return MixPx(d, s, OverWeightTable[Sa(s) * 256 + Da(d)], OverAlphaTable[Sa(s) * 256 + Da(d)]);
         },
         [](uint32_t* out, const uint32_t* d, const uint32_t* s, uint32_t) {
             // Over pairs: two opaque sources are copied whole. When at least one alpha is
             // non-zero, both pixels are mixed with the table weight but with an alpha computed in
             // place instead of read from OverAlphaTable. Two zero alphas leave both pixels
             // untouched.
             if (Sa(s[0]) == 255 && Sa(s[1]) == 255) {
                 out[0] = s[0], out[1] = s[1];
             } else if (Sa(s[0]) != 0 || Sa(s[1]) != 0) {
                 for (int k = 0; k < 2; ++k)
                     out[k] = MixPx(d[k], s[k], OverWeightTable[Sa(s[k]) * 256 + Da(d[k])],
                                    255 - (255 - Sa(s[k])) * (255 - Da(d[k])) / 256);
             }
         }},
        {"PremulOverMMX", 2, [](uint32_t* d, const uint32_t* s, int32_t n, uint32_t) { PlainRowPremulOverMMX(d, s, n); },
         [](uint32_t d, uint32_t s, uint32_t) { return Pmv(d, s, Sa(s)); },
         [](uint32_t* out, const uint32_t* d, const uint32_t* s, uint32_t) {
             // Two zero words leave both destination pixels unchanged. This is why the test draws
             // whole zero words.
             if (s[0] == 0 && s[1] == 0) return;
             const bool copy = Sa(s[0]) == 255 && Sa(s[1]) == 255;
             for (int k = 0; k < 2; ++k) out[k] = copy ? s[k] : Pmv(d[k], s[k], Sa(s[k]));
         }},
    };
}

// The SSE2 and AVX2 forms of the premultiplied over keep the pairing.
std::vector<PairedCase> FastPairedCases() {
    // The fast forms reuse the last PairedCase, PremulOverMMX's bound and models, so that case
    // must stay last in PairedCases.
    std::vector<PairedCase> cases = PairedCases();
    const PairedCase base = cases.back();
    std::vector<PairedCase> out;
    for (const PlainRowFastSet* f : {&PlainRowsSSE2, &PlainRowsAVX2}) {
        // The AVX2 form is tried only where PlainRowsAVX2Usable reports it usable.
        if (f == &PlainRowsAVX2 && !PlainRowsAVX2Usable()) continue;
        PairedCase c = base;
        c.name = f == &PlainRowsSSE2 ? "PremulOverSSE2" : "PremulOverAVX2";
        const BlendRowFn k = f->premulOver;
        c.kernel = [k](uint32_t* d, const uint32_t* s, int32_t n, uint32_t) { k(d, s, n); };
        out.push_back(c);
    }
    return out;
}

TEST_F(PlainRowKernels, PairedTwinsGroupPixelsByTheDestinationAddress) {
    // A fixed seed makes every failing n and offset reproducible.
    std::mt19937 rng(1234);
    // Source alphas drawn mostly from 0 and 255 so that whole pairs of each
    // kind occur; zero words as well.
    auto pick = [&rng]() {
        // One word in five is wholly zero. The rest get alpha 0, alpha 255 or the random top byte,
        // about equally often.
        const uint32_t v = rng(), k = v % 5;
        if (k == 0) return 0u;
        const uint32_t a = k == 1 ? 0 : k == 2 ? 255 : (v >> 24);
        return (v & 0xFFFFFF) | (a << 24);
    };
    // With 16-byte alignment, offsets 0 to 3 put the row at addresses 0, 4, 8 and 12 mod 16. This
    // covers both sides of the 8-byte test in GroupRow.
    alignas(16) uint32_t buffer[40];
    std::vector<PairedCase> cases = PairedCases();
    for (const PairedCase& c : FastPairedCases()) cases.push_back(c);
    for (const PairedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // n up to 33 covers rows shorter than, equal to and longer than every bound. offset + n
        // never exceeds 36, so the guard keeps the row inside buffer.
        for (int32_t n = 0; n <= 33; ++n)
            for (int32_t offset = 0; offset < 4 && offset + n <= 40; ++offset)
                for (int rep = 0; rep < 20; ++rep) {
                    std::vector<uint32_t> d(static_cast<size_t>(n)), s(static_cast<size_t>(n));
                    for (auto& p : d) p = rng();
                    for (auto& p : s) p = pick();
                    // Opacity is drawn from 1 to 254, avoiding both ends, and every case receives
                    // it.
                    const uint32_t o = 1 + rng() % 254;
                    std::copy(d.begin(), d.end(), buffer + offset);
                    // The kernel runs in place at the real address, and the model is given that
                    // same address to group by.
                    c.kernel(buffer + offset, s.data(), n, o);
                    const auto want = PairedModel(d, s, reinterpret_cast<uintptr_t>(buffer + offset), c.bound,
                                                  [&](uint32_t x, uint32_t y) { return c.single(x, y, o); },
                                                  [&](uint32_t* out, const uint32_t* x, const uint32_t* y) { c.pair(out, x, y, o); });
                    ASSERT_TRUE(std::equal(want.begin(), want.end(), buffer + offset)) << "n=" << n << " offset=" << offset;
                }
    }
    // The skip is issued after every other case has run, so a machine without AVX2 still checks
    // the MMX and SSE2 forms but reports the test as skipped.
    if (!PlainRowsAVX2Usable()) GTEST_SKIP() << "no AVX2 here: the AVX2 twin was not tried";
}


// Sweeps the fast add-saturate forms against the portable models and checks empty counts on the
// fast premultiplied over.
TEST_F(PlainRowKernels, FastFormsFollowTheInstalledKernels) {
    for (const PlainRowFastSet* f : {&PlainRowsSSE2, &PlainRowsAVX2}) {
        if (f == &PlainRowsAVX2 && !PlainRowsAVX2Usable()) continue;
        SCOPED_TRACE(f == &PlainRowsSSE2 ? "SSE2" : "AVX2");
        sweep::SweepFullKernel(f->addSaturate, [](uint32_t d, uint32_t s, uint32_t) { return Ch4(d, s, Add); }, "AddSaturate");
        sweep::SweepFullKernel(f->addSaturateKeepAlpha, [](uint32_t d, uint32_t s, uint32_t) { return Ch3(d, s, Da(d), Add); },
                        "AddSaturateKeepAlpha");
        sweep::ExpectNothingForEmptyCounts(f->premulOver, "PremulOver");
        sweep::ExpectNothingForEmptyCounts(f->addSaturate, "AddSaturate");
    }
    // The installed premultiplied over is the AVX2 form where usable and the SSE2 form otherwise.
    // The installed premulOverColor shares that same function.
    EXPECT_EQ(BlendFunctionTable.plain.premulOver, (PlainRowsAVX2Usable() ? PlainRowsAVX2 : PlainRowsSSE2).premulOver);
    EXPECT_EQ(BlendFunctionTable.plain.premulOverColor, BlendFunctionTable.plain.premulOver);
    if (!PlainRowsAVX2Usable()) GTEST_SKIP() << "no AVX2 here: the AVX2 forms were not tried";
}

// Aligned, n = 5 > 4, so pixels 0 and 1 pair. The half-alpha partner blocks the copy, and the
// opaque pixel is mixed with weight 255, giving 0xFE. Unaligned, pixel 0 goes alone and the 4
// remaining do not exceed the bound, so the opaque pixel is copied.
TEST_F(PlainRowKernels, FivePixelBlendRowAtBothAddressParities) {
    // An opaque pixel paired with a half-transparent one is blended with
    // weight 255 (s - 1 where s > d); in position 2 it is copied whole.
    alignas(16) uint32_t buffer[8];
    const uint32_t opaque = 0xFF0000FFu, half = 0x80000000u;
    for (int32_t offset : {0, 1}) {
        SCOPED_TRACE(offset);
        const bool aligned = offset == 0;
        const uint32_t s1[5] = {opaque, half, 0, 0, 0};
        std::fill(buffer, buffer + 8, 0u);
        PlainRowBlendMMX(buffer + offset, s1, 5);
        // Aligned: pixels 0 and 1 form a pair; unaligned: pixel 0 alone.
        EXPECT_EQ(buffer[offset], aligned ? 0xFE0000FEu : opaque);
        const uint32_t s2[5] = {0, 0, opaque, half, 0};
        std::fill(buffer, buffer + 8, 0u);
        PlainRowBlendMMX(buffer + offset, s2, 5);
        // Aligned, pixels 2 to 4 are the three left after the first pair. Unaligned, no pair forms
        // at all.
        EXPECT_EQ(buffer[offset + 2], opaque);  // alone in both cases
    }
}

TEST_F(PlainRowKernels, WorkedValues) {
    auto one = [](BlendRowFn k, uint32_t d, uint32_t s) {
        k(&d, &s, 1);
        return d;
    };
    // Blend: blue 255 over 0 at full alpha gives 254, alpha cleared.
    EXPECT_EQ(one(PlainRowBlend, 0x00000000, 0xFF0000FF), 0x000000FEu);
    // A zero source alpha leaves the colour as it was but clears the alpha byte.
    EXPECT_EQ(one(PlainRowBlend, 0x7F123456, 0x00FFFFFF), 0x00123456u);
    // Over with sa = 0: da = 0 takes mix(d, s, 255); da > 0 unchanged.
    EXPECT_EQ(one(PlainRowOver, 0x00000000, 0x00FF00FF), 0x00FE00FEu);
    // Over with sa = 0 and da = 0x10 leaves the whole pixel unchanged. With da = 0 (previous line)
    // the colour moves to 0xFE.
    EXPECT_EQ(one(PlainRowOver, 0x10203040, 0x00FF00FF), 0x10203040u);
    EXPECT_EQ(one(PlainRowAddSaturate, 0x80808080, 0x80808080), 0xFFFFFFFFu);
    // Each byte gives 128 + 128 - 255 = 1, alpha included.
    EXPECT_EQ(one(PlainRowSumMinusMax, 0x80808080, 0x80808080), 0x01010101u);
    EXPECT_EQ(one(PlainRowSumMinusMax, 0x7F7F7F7F, 0x80808080), 0u);
    // Dodge: a white source turns every non-zero channel white, 0 stays 0;
    // a black source gives floor(d * 257 / 256).
    EXPECT_EQ(one(PlainRowDodge, 0x00FF0100, 0x00FFFFFF), 0x00FFFF00u);
    // Black source: floor(255 * 257 / 256) = 255, floor(128 * 257 / 256) = 128 and floor(1 * 257 /
    // 256) = 1, so the pixel is unchanged.
    EXPECT_EQ(one(PlainRowDodge, 0x00FF8001, 0x00000000), 0x00FF8001u);
    EXPECT_EQ(one(PlainRowScreen, 0x00000000, 0x00000000) >> 24, 255u);
    // The alpha is 255 + 255 - floor(255 * 255 / 256) = 256, capped at 255.
    EXPECT_EQ(one(PlainRowPremulOver, 0xFF000000, 0xFF000000) >> 24, 255u);
    // PremulOverColor writes the source alpha, 0x10, over an opaque destination.
    EXPECT_EQ(one(PlainRowPremulOverColor, 0xFF000000, 0x10000000) >> 24, 0x10u);
    uint32_t d = 0x40404040, s = 0x00C0C0C0;
    // The opacity acts as the alpha. Colour is 0xC0 + floor(0x40 * 0 / 256) = 0xC0, and alpha is
    // 64 + 255 - 63 = 256, capped at 255.
    PlainRowPremulOverOpacityAlpha(&d, &s, 1, 255);
    EXPECT_EQ(d, 0xFFC0C0C0u);
}

TEST_F(PlainRowKernels, SingleRowKernels) {
    std::vector<uint32_t> row;
    // Alphas 0, 5, … 255 crossed with six channel values, including 0, 1, 127, 128 and 255, so
    // every rounding edge meets every alpha step.
    for (uint32_t a = 0; a < 256; a += 5)
        for (uint32_t c : {0u, 1u, 127u, 128u, 200u, 255u}) row.push_back((a << 24) | (c << 16) | ((255 - c) << 8) | (c ^ 0x5A));
    const uint32_t colour = 0x00336699;
    std::vector<uint32_t> flat = row, un = row, pre = row;
    FlattenRowOntoColor(flat.data(), colour, int32_t(flat.size()));
    UnpremultiplyRow(un.data(), int32_t(un.size()));
    PremultiplyRow(pre.data(), int32_t(pre.size()));
    for (size_t i = 0; i < row.size(); ++i) {
        const uint32_t p = row[i], a = p >> 24;
        // Flattening mixes the colour toward the pixel by the pixel's alpha and makes the result
        // opaque.
        EXPECT_EQ(flat[i], MixPx(colour, p, a, 255));
        const uint32_t u = a == 0 ? 0 : 1;
        // Unpremultiply caps c * 255 / a at 255 and gives black for alpha 0, avoiding division by
        // zero.
        auto unp = [a, u](uint32_t c) { return u ? std::min<uint32_t>(255, c * 255 / a) : 0u; };
        EXPECT_EQ(un[i], sweep::Word(unp(sweep::B(p, 0)), unp(sweep::B(p, 1)), unp(sweep::B(p, 2)), a));
        // Premultiply divides by 256, so c = 255 at a = 255 becomes 254. The alpha is kept.
        EXPECT_EQ(pre[i], sweep::Word(sweep::B(p, 0) * a / 256, sweep::B(p, 1) * a / 256, sweep::B(p, 2) * a / 256, a));
    }
    uint32_t keep = 0x12345678;
    // Counts of 0 and -1 must leave the pixel untouched.
    FlattenRowOntoColor(&keep, 0, 0);
    UnpremultiplyRow(&keep, -1);
    PremultiplyRow(&keep, 0);
    EXPECT_EQ(keep, 0x12345678u);
}

// Only the MMX bit decides. SSE or CMOV alone keep the portable kernels, and kKernelSetFeatures is
// expected to include MMX.
TEST_F(PlainRowKernels, SelectionByFeatureWord) {
    struct FeatureCase {
        const char* name;
        uint32_t features;
        bool mmx;
    };
    for (const FeatureCase& w : {FeatureCase{"none", 0, false}, FeatureCase{"MMX", CPU_MMX, true},
                                 FeatureCase{"MMX+EXT", CPU_MMX | CPU_MMX_EXT, true}, FeatureCase{"SSE", CPU_SSE, false},
                                 FeatureCase{"CMOV", CPU_CMOV, false}, FeatureCase{"kernel set", kKernelSetFeatures, true}}) {
        SCOPED_TRACE(w.name);
        // Zero-initialised, then filled with the portable kernels, so SelectPlainRows can only
        // replace entries.
        PlainRowEntries t{};
        InstallPortablePlainRows(t);
        SelectPlainRows(t, w.features);
        EXPECT_EQ(t.blend, w.mmx ? PlainRowBlendMMX : PlainRowBlend);
        EXPECT_EQ(t.copyOpacity, w.mmx ? PlainRowCopyOpacityMMX : PlainRowCopyOpacity);
        EXPECT_EQ(t.blendOpacity, w.mmx ? PlainRowBlendOpacityMMX : PlainRowBlendOpacity);
        EXPECT_EQ(t.over, w.mmx ? PlainRowOverMMX : PlainRowOver);
        EXPECT_EQ(t.multiply, w.mmx ? PlainRowMultiplyMMX : PlainRowMultiply);
        EXPECT_EQ(t.multiplyOpacity, w.mmx ? PlainRowMultiplyOpacityMMX : PlainRowMultiplyOpacity);
        EXPECT_EQ(t.screen, w.mmx ? PlainRowScreenMMX : PlainRowScreen);
        EXPECT_EQ(t.screenOpacity, w.mmx ? PlainRowScreenOpacityMMX : PlainRowScreenOpacity);
        // With MMX both premulOverColor and premulOver take PlainRowPremulOverMMX, the same
        // function for the two entries.
        EXPECT_EQ(t.premulOverColor, w.mmx ? PlainRowPremulOverMMX : PlainRowPremulOverColor);
        EXPECT_EQ(t.premulOver, w.mmx ? PlainRowPremulOverMMX : PlainRowPremulOver);
        EXPECT_EQ(t.premulOverColorKeepAlpha, w.mmx ? PlainRowPremulOverColorKeepAlphaMMX : PlainRowPremulOverColorKeepAlpha);
        EXPECT_EQ(t.premulOverColorOpacity, w.mmx ? PlainRowPremulOverColorOpacityMMX : PlainRowPremulOverColorOpacity);
        // Entries whose twins give the portable results.
        EXPECT_EQ(t.addSaturate, PlainRowAddSaturate);
        EXPECT_EQ(t.dodge, PlainRowDodge);
        EXPECT_EQ(t.premulOverOpacityAlpha, PlainRowPremulOverOpacityAlpha);
        EXPECT_EQ(t.unpremultiplyRow, UnpremultiplyRow);
    }
    // After InitPixelKernels the installed table uses the MMX twins for blend and over.
    EXPECT_EQ(BlendFunctionTable.plain.blend, PlainRowBlendMMX);
    EXPECT_EQ(BlendFunctionTable.plain.over, PlainRowOverMMX);
}

}  // namespace
