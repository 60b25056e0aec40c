// Plain row kernels of blend codes 0-15 and their processor-specific twins.
#include "pixel/kernels/PlainRowKernels.h"

#include <algorithm>

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"

namespace {

// Calls f with the destination and source pixel at each index from 0 to n - 1 and stores the
// result into d; n of zero or less leaves the row alone. f reads d[i] before it is overwritten, so
// d may be the same row as s.
template <class F>
inline void EachPixel(uint32_t* d, const uint32_t* s, int32_t n, F f) {
    for (int32_t i = 0; i < n; ++i) d[i] = f(d[i], s[i]);
}

// Pulls a source byte toward 255 as o falls: s 0 at o 128 gives 255 - (255 * 128 >> 8) = 128, and
// o 0 gives 255 for any s.
inline uint32_t Whiten(uint32_t s, uint32_t o) { return 255 - (((255 - s) * o) >> 8); }
// Screen on bytes with a divisor of 256: d = s = 128 gives 255 - (127 * 127 >> 8) = 192.
inline uint32_t Screen(uint32_t d, uint32_t s) { return 255 - (((255 - d) * (255 - s)) >> 8); }
// Scales d by the ReciprocalTable entry for 255 - s; a product of 65536 or more would pass 255
// after the shift, so it is clamped to 255.
inline uint32_t Dodge(uint32_t d, uint32_t s) {
    const uint32_t p = d * ReciprocalTable[255 - s];
    return p >= 65536 ? 255 : p >> 8;
}

// Premultiplied over of colour p (alpha byte ignored) with alpha a.
inline uint32_t PremulOver(uint32_t d, uint32_t p, uint32_t a) {
    // Output alpha t = da + a - (a * da >> 8): da 128 and a 128 give 192, while da 255 and a 255
    // give 256, which the clamp below brings to 255. Each colour byte becomes Sat(p + (d * (255 -
    // a) >> 8)).
    const uint32_t da = d >> 24;
    const uint32_t t = da + a - ((a * da) >> 8);
    return rowk::Colour(d, p, t > 255 ? 255 : t,
                        [a](uint32_t dc, uint32_t pc) { return rowk::Sat(pc + ((dc * (255 - a)) >> 8)); });
}
inline uint32_t ScaleAll(uint32_t s, uint32_t o) {
    // The lambda ignores its first argument, so the result depends only on s: all four bytes,
    // alpha included, scaled by o through rowk::Scale.
    return rowk::AllFour(0, s, [o](uint32_t, uint32_t c) { return rowk::Scale(c, o); });
}

inline uint32_t BlendPixel(uint32_t d, uint32_t s, uint32_t w, uint32_t a) {
    // Mixes each colour byte of d toward s with weight w through rowk::Mix and hands a to
    // rowk::Colour as the alpha argument.
    return rowk::Colour(d, s, a, [w](uint32_t dc, uint32_t sc) { return uint32_t(rowk::Mix(dc, sc, w)); });
}
inline uint32_t OverPixel(uint32_t d, uint32_t s, uint32_t e) {
    // The tables are indexed by effective source alpha e (row) and destination alpha (column): e
    // 200 over alpha 100 reads entry 51300, so e must stay within 0-255.
    const uint32_t i = e * 256 + (d >> 24);
    return BlendPixel(d, s, OverWeightTable[i], OverAlphaTable[i]);
}

// Pairing of the vector twins by the destination address: rows of `bound`
// pixels or fewer go pixel by pixel; longer rows do a first pixel alone when
// the destination is not 8-byte aligned, then pairs while more than `bound`
// pixels remain, then the rest alone.
template <class Single, class Pair>
inline void WalkAligned(uint32_t* d, int32_t n, int32_t bound, Single single, Pair pair) {
    // For n above bound: with n 7, bound 2 and d at an address with bit 2 set, pixel 0 goes alone,
    // pairs start at 1 and 3, then 5 and 6 go alone. After the pairs, n - i is bound - 1 or bound.
    int32_t i = 0;
    if (n > bound) {
        // Only d is checked; with 4-byte pixels one single step makes d + i 8-byte aligned,
        // whatever the alignment of s.
        if (reinterpret_cast<uintptr_t>(d) & 7) single(i++);
        while (n - i > bound) {
            pair(i);
            i += 2;
        }
    }
    for (; i < n; ++i) single(i);
}

}  // namespace

// ---- code 0, 1 ----
void PlainRowCopyOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    // Weight o for each colour byte and 0 as the alpha argument; the KeepAlpha form below passes
    // the destination alpha instead.
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) { return BlendPixel(dp, sp, o, 0); });
}
void PlainRowCopyOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) { return BlendPixel(dp, sp, o, dp >> 24); });
}
void PlainRowCopyOpaque(uint32_t* d, const uint32_t* s, int32_t n) {
    // The destination is not read: each source pixel is copied with its alpha byte set to 255.
    EachPixel(d, s, n, [](uint32_t, uint32_t sp) { return sp | 0xFF000000u; });
}
void PlainRowCopyOpaqueOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    // o stands in for the source alpha in the over tables; the source's own alpha byte is not
    // read.
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) { return OverPixel(dp, sp, o); });
}

// ---- code 2 ----
void PlainRowBlend(uint32_t* d, const uint32_t* s, int32_t n) {
    // The weight is the source alpha byte.
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return BlendPixel(dp, sp, sp >> 24, 0); });
}
void PlainRowBlendKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return BlendPixel(dp, sp, sp >> 24, dp >> 24); });
}
void PlainRowBlendOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    // Weight (sa * o) >> 8: sa 200 at o 128 gives 100, and sa 255 at o 254 gives 253.
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) { return BlendPixel(dp, sp, ((sp >> 24) * o) >> 8, 0); });
}
void PlainRowBlendOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) { return BlendPixel(dp, sp, ((sp >> 24) * o) >> 8, dp >> 24); });
}

// ---- code 3 ----
void PlainRowOver(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return OverPixel(dp, sp, sp >> 24); });
}
void PlainRowOverOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    // Effective alpha (sa * o) >> 8 before the over tables: sa 255 at o 128 gives 127.
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) { return OverPixel(dp, sp, ((sp >> 24) * o) >> 8); });
}

// ---- code 4 ----
void PlainRowAddSaturate(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) {
        // All four bytes, alpha included, are added through rowk::Sat.
        return rowk::AllFour(dp, sp, [](uint32_t x, uint32_t y) { return rowk::Sat(x + y); });
    });
}
void PlainRowAddSaturateKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) {
        return rowk::Colour(dp, sp, dp >> 24, [](uint32_t x, uint32_t y) { return rowk::Sat(x + y); });
    });
}
void PlainRowAddSaturateOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        // Only the source byte is scaled by o, and the alpha argument is the destination alpha, as
        // in the KeepAlpha form.
        return rowk::Colour(dp, sp, dp >> 24, [o](uint32_t x, uint32_t y) { return rowk::Sat(x + rowk::Scale(y, o)); });
    });
}
void PlainRowAddSaturateOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    // Forwards, since the Opacity form already passes the destination alpha.
    PlainRowAddSaturateOpacity(d, s, n, o);
}

// ---- code 5 ----
namespace {
// x + y - 255 when the sum exceeds 255, else 0: 200 and 100 give 45, 100 and 100 give 0.
inline uint32_t SumMinusMax(uint32_t x, uint32_t y) { return x + y > 255 ? x + y - 255 : 0; }
}  // namespace
void PlainRowSumMinusMax(uint32_t* d, const uint32_t* s, int32_t n) {
    // Applied to the alpha byte as well.
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return rowk::AllFour(dp, sp, SumMinusMax); });
}
void PlainRowSumMinusMaxKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return rowk::Colour(dp, sp, dp >> 24, SumMinusMax); });
}
void PlainRowSumMinusMaxOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        // Whiten lifts the source toward 255, so at o 0 each colour byte becomes SumMinusMax(x,
        // 255) = x.
        return rowk::Colour(dp, sp, dp >> 24, [o](uint32_t x, uint32_t y) { return SumMinusMax(x, Whiten(y, o)); });
    });
}
void PlainRowSumMinusMaxOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    // Forwards, since the Opacity form already passes the destination alpha.
    PlainRowSumMinusMaxOpacity(d, s, n, o);
}

// ---- code 6 ----
void PlainRowMultiply(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) {
        // Colour bytes become (x * y) >> 8, so 255 with 255 gives 254; the alpha argument is 0.
        return rowk::Colour(dp, sp, 0, [](uint32_t x, uint32_t y) { return (x * y) >> 8; });
    });
}
void PlainRowMultiplyKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) {
        return rowk::Colour(dp, sp, dp >> 24, [](uint32_t x, uint32_t y) { return (x * y) >> 8; });
    });
}
void PlainRowMultiplyOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        // The source byte is whitened by o first, so at o 0 x becomes (x * 255) >> 8, one below x
        // for any x from 1 up.
        return rowk::Colour(dp, sp, 0, [o](uint32_t x, uint32_t y) { return (x * Whiten(y, o)) >> 8; });
    });
}
void PlainRowMultiplyOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        return rowk::Colour(dp, sp, dp >> 24, [o](uint32_t x, uint32_t y) { return (x * Whiten(y, o)) >> 8; });
    });
}

// ---- code 7 ----
void PlainRowDodge(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return rowk::Colour(dp, sp, 0, Dodge); });
}
void PlainRowDodgeKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return rowk::Colour(dp, sp, dp >> 24, Dodge); });
}
void PlainRowDodgeOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        // The source byte is scaled by o through rowk::Scale before Dodge.
        return rowk::Colour(dp, sp, 0, [o](uint32_t x, uint32_t y) { return Dodge(x, rowk::Scale(y, o)); });
    });
}
void PlainRowDodgeOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        return rowk::Colour(dp, sp, dp >> 24, [o](uint32_t x, uint32_t y) { return Dodge(x, rowk::Scale(y, o)); });
    });
}

// ---- codes 8, 9 ----
namespace {
inline uint32_t Min(uint32_t x, uint32_t y) { return x < y ? x : y; }
inline uint32_t Max(uint32_t x, uint32_t y) { return x > y ? x : y; }
}  // namespace
void PlainRowDarken(uint32_t* d, const uint32_t* s, int32_t n) {
    // AllFour takes the minimum of the alpha bytes too; the KeepAlpha form passes the destination
    // alpha instead.
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return rowk::AllFour(dp, sp, Min); });
}
void PlainRowDarkenKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return rowk::Colour(dp, sp, dp >> 24, Min); });
}
void PlainRowDarkenOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        // Mixes x toward min(x, y) with weight o through rowk::Mix; the alpha argument is 0.
        return rowk::Colour(dp, sp, 0, [o](uint32_t x, uint32_t y) { return uint32_t(rowk::Mix(x, Min(x, y), o)); });
    });
}
void PlainRowDarkenOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        return rowk::Colour(dp, sp, dp >> 24, [o](uint32_t x, uint32_t y) { return uint32_t(rowk::Mix(x, Min(x, y), o)); });
    });
}
void PlainRowLighten(uint32_t* d, const uint32_t* s, int32_t n) {
    // Maximum of every byte, alpha included.
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return rowk::AllFour(dp, sp, Max); });
}
void PlainRowLightenKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return rowk::Colour(dp, sp, dp >> 24, Max); });
}
void PlainRowLightenOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        return rowk::Colour(dp, sp, 0, [o](uint32_t x, uint32_t y) { return uint32_t(rowk::Mix(x, Max(x, y), o)); });
    });
}
void PlainRowLightenOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        return rowk::Colour(dp, sp, dp >> 24, [o](uint32_t x, uint32_t y) { return uint32_t(rowk::Mix(x, Max(x, y), o)); });
    });
}

// ---- code 10 ----
void PlainRowScreen(uint32_t* d, const uint32_t* s, int32_t n) {
    // The alpha argument is 255 for the full and opacity forms and the destination alpha for the
    // KeepAlpha forms.
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return rowk::Colour(dp, sp, 255, Screen); });
}
void PlainRowScreenKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return rowk::Colour(dp, sp, dp >> 24, Screen); });
}
void PlainRowScreenOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        return rowk::Colour(dp, sp, 255, [o](uint32_t x, uint32_t y) { return Screen(x, rowk::Scale(y, o)); });
    });
}
void PlainRowScreenOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        return rowk::Colour(dp, sp, dp >> 24, [o](uint32_t x, uint32_t y) { return Screen(x, rowk::Scale(y, o)); });
    });
}

// ---- code 11 ----
namespace {
inline uint32_t PremulOverColour(uint32_t dp, uint32_t sp, uint32_t a, uint32_t alphaOut) {
    // Colour byte Sat(y + (x * (255 - a) >> 8)): x 200, y 50, a 128 give 99 + 50 = 149. a weights
    // the destination; alphaOut is only passed on.
    return rowk::Colour(dp, sp, alphaOut, [a](uint32_t x, uint32_t y) { return rowk::Sat(y + ((x * (255 - a)) >> 8)); });
}
}  // namespace
void PlainRowPremulOverColor(uint32_t* d, const uint32_t* s, int32_t n) {
    // The source alpha serves as both the weight and the alpha argument.
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return PremulOverColour(dp, sp, sp >> 24, sp >> 24); });
}
void PlainRowPremulOverColorKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return PremulOverColour(dp, sp, sp >> 24, dp >> 24); });
}
void PlainRowPremulOverColorOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        // ScaleAll scales the alpha byte with the colours, so p >> 24 is the source alpha faded by
        // o.
        const uint32_t p = ScaleAll(sp, o);
        return PremulOverColour(dp, p, p >> 24, p >> 24);
    });
}
void PlainRowPremulOverColorOpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        const uint32_t p = ScaleAll(sp, o);
        return PremulOverColour(dp, p, p >> 24, dp >> 24);
    });
}

// ---- codes 12, 14, 15 ----
void PlainRowPremulOver(uint32_t* d, const uint32_t* s, int32_t n) {
    // Source alpha as coverage; the source colours are added as they stand.
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return PremulOver(dp, sp, sp >> 24); });
}
void PlainRowPremulOverOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        const uint32_t p = ScaleAll(sp, o);
        return PremulOver(dp, p, p >> 24);
    });
}
void PlainRowStraightOverPremul(uint32_t* d, const uint32_t* s, int32_t n) {
    // The source is straight: scaling it by its own alpha premultiplies the colours before
    // PremulOver, which then uses a and not the scaled alpha byte.
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) {
        const uint32_t a = sp >> 24;
        return PremulOver(dp, ScaleAll(sp, a), a);
    });
}
void PlainRowStraightOverPremulOpacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        // Coverage (sa * o) >> 8 both premultiplies the colours and drives the over: sa 200 at o
        // 128 gives 100.
        const uint32_t a = ((sp >> 24) * o) >> 8;
        return PremulOver(dp, ScaleAll(sp, a), a);
    });
}
void PlainRowPremulOverOpacityAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    // o alone is the coverage; the source colours are added as they stand and the source alpha
    // byte is not used.
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) { return PremulOver(dp, sp, o); });
}

// ---- single-row kernels ----
void FlattenRowOntoColor(uint32_t* row, uint32_t colour, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = row[i], a = p >> 24;
        // Mixes the fill colour toward the pixel with the pixel's alpha as weight, and passes 255
        // as the alpha argument.
        row[i] = rowk::Colour(colour, p, 255, [a](uint32_t c, uint32_t x) { return uint32_t(rowk::Mix(c, x, a)); });
    }
}
void UnpremultiplyRow(uint32_t* row, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = row[i], a = p >> 24;
        // Row a of UnpremultiplyTable maps each stored colour byte for that alpha; the alpha byte
        // is kept.
        const uint8_t* t = &UnpremultiplyTable[a * 256];
        row[i] = rowk::Pack(t[rowk::Ch(p, 0)], t[rowk::Ch(p, 1)], t[rowk::Ch(p, 2)], a);
    }
}
void PremultiplyRow(uint32_t* row, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = row[i], a = p >> 24;
        // Each colour byte is scaled by the pixel's alpha through rowk::Scale; the alpha byte is
        // kept.
        row[i] = rowk::Pack(rowk::Scale(rowk::Ch(p, 0), a), rowk::Scale(rowk::Ch(p, 1), a), rowk::Scale(rowk::Ch(p, 2), a), a);
    }
}

// ---- processor-specific twins ----
void PlainRowCopyOpacityMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        // Unlike the portable form, the alpha byte is mixed with weight o too.
        return rowk::AllFour(dp, sp, [o](uint32_t x, uint32_t y) { return uint32_t(rowk::Mix(x, y, o)); });
    });
}

namespace {
inline uint32_t MixAll(uint32_t dp, uint32_t sp, uint32_t w) {
    return rowk::AllFour(dp, sp, [w](uint32_t x, uint32_t y) { return uint32_t(rowk::Mix(x, y, w)); });
}
}  // namespace

void PlainRowBlendMMX(uint32_t* d, const uint32_t* s, int32_t n) {
    // Rows of four pixels or fewer go one by one. An opaque source pixel is copied whole; a pair
    // is copied only when both sources are opaque, otherwise both pixels are mixed in all four
    // bytes by their own alpha.
    WalkAligned(
        d, n, 4,
        [d, s](int32_t i) { d[i] = (s[i] >> 24) == 255 ? s[i] : MixAll(d[i], s[i], s[i] >> 24); },
        [d, s](int32_t i) {
            if ((s[i] >> 24) == 255 && (s[i + 1] >> 24) == 255) {
                d[i] = s[i];
                d[i + 1] = s[i + 1];
            } else {
                d[i] = MixAll(d[i], s[i], s[i] >> 24);
                d[i + 1] = MixAll(d[i + 1], s[i + 1], s[i + 1] >> 24);
            }
        });
}

void PlainRowBlendOpacityMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    // Rows of one or two pixels go one by one. The single path's weight can differ from the
    // pair's: for s 0x80FFFFFF at o 255 it is (s * 255) >> 32 = 128, while (128 * 255) >> 8 in a
    // pair gives 127.
    WalkAligned(
        d, n, 2,
        [d, s, o](int32_t i) {
            // A single pixel takes its weight from the whole source word.
            const uint32_t w = uint32_t((uint64_t(s[i]) * o) >> 32);
            d[i] = MixAll(d[i], s[i], w);
        },
        [d, s, o](int32_t i) {
            // Each pixel of a pair uses (sa * o) >> 8.
            for (int32_t k = i; k < i + 2; ++k) d[k] = MixAll(d[k], s[k], ((s[k] >> 24) * o) >> 8);
        });
}

void PlainRowOverMMX(uint32_t* d, const uint32_t* s, int32_t n) {
    int32_t i = 0;
    // Pairs with no alignment step; a pair whose two source alphas are both 0 leaves both
    // destination pixels as they were.
    for (; n - i >= 2; i += 2) {
        const uint32_t a0 = s[i] >> 24, a1 = s[i + 1] >> 24;
        if (a0 == 255 && a1 == 255) {
            d[i] = s[i];
            d[i + 1] = s[i + 1];
        } else if (a0 != 0 || a1 != 0) {
            for (int32_t k = i; k < i + 2; ++k) {
                const uint32_t sa = s[k] >> 24, da = d[k] >> 24;
                // Weight from OverWeightTable, alpha argument 255 - ((255 - sa) * (255 - da) >>
                // 8): sa 128 over da 128 gives 192.
                d[k] = BlendPixel(d[k], s[k], OverWeightTable[sa * 256 + da], 255 - (((255 - sa) * (255 - da)) >> 8));
            }
        }
    }
    // An odd last pixel goes through the portable OverPixel, alpha table included.
    if (i < n) d[i] = OverPixel(d[i], s[i], s[i] >> 24);
}

void PlainRowMultiplyMMX(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) {
        // The alpha byte is multiplied too: two alphas of 255 give 254.
        return rowk::AllFour(dp, sp, [](uint32_t x, uint32_t y) { return (x * y) >> 8; });
    });
}
void PlainRowMultiplyOpacityMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        // Whiten applies to the alpha byte as well.
        return rowk::AllFour(dp, sp, [o](uint32_t x, uint32_t y) { return (x * Whiten(y, o)) >> 8; });
    });
}
void PlainRowScreenMMX(uint32_t* d, const uint32_t* s, int32_t n) {
    // Screen on all four bytes, alpha included.
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) { return rowk::AllFour(dp, sp, Screen); });
}
void PlainRowScreenOpacityMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    EachPixel(d, s, n, [o](uint32_t dp, uint32_t sp) {
        return rowk::AllFour(dp, sp, [o](uint32_t x, uint32_t y) { return Screen(x, rowk::Scale(y, o)); });
    });
}

namespace {
// Every byte sat(d - floor(d * a / 256) + p).
inline uint32_t PremulOverAll(uint32_t dp, uint32_t p, uint32_t a) {
    // x 200, a 128, y 50 give 200 - 100 + 50 = 150, where the portable PremulOverColour gives 149.
    return rowk::AllFour(dp, p, [a](uint32_t x, uint32_t y) { return rowk::Sat(x - ((x * a) >> 8) + y); });
}
}  // namespace

void PlainRowPremulOverMMX(uint32_t* d, const uint32_t* s, int32_t n) {
    // In a pair, two source words of 0 leave the destination untouched and two opaque sources are
    // copied whole; every other pixel goes through PremulOverAll.
    WalkAligned(
        d, n, 2, [d, s](int32_t i) { d[i] = PremulOverAll(d[i], s[i], s[i] >> 24); },
        [d, s](int32_t i) {
            if (s[i] == 0 && s[i + 1] == 0) return;
            if ((s[i] >> 24) == 255 && (s[i + 1] >> 24) == 255) {
                d[i] = s[i];
                d[i + 1] = s[i + 1];
                return;
            }
            d[i] = PremulOverAll(d[i], s[i], s[i] >> 24);
            d[i + 1] = PremulOverAll(d[i + 1], s[i + 1], s[i + 1] >> 24);
        });
}
void PlainRowPremulOverColorKeepAlphaMMX(uint32_t* d, const uint32_t* s, int32_t n) {
    EachPixel(d, s, n, [](uint32_t dp, uint32_t sp) {
        const uint32_t a = sp >> 24;
        // The colour rule of PremulOverAll, with the destination alpha as the alpha argument.
        return rowk::Colour(dp, sp, dp >> 24, [a](uint32_t x, uint32_t y) { return rowk::Sat(x - ((x * a) >> 8) + y); });
    });
}
void PlainRowPremulOverColorOpacityMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    // o + (o >> 7) adds one from o 128 up: 127 stays 127, 128 becomes 129, 254 becomes 255.
    const uint32_t wide = o + (o >> 7);
    EachPixel(d, s, n, [wide](uint32_t dp, uint32_t sp) {
        const uint32_t p = ScaleAll(sp, wide);
        return PremulOverAll(dp, p, p >> 24);
    });
}

// ---- table entries ----
void InstallPortablePlainRows(PlainRowEntries& t) {
    // Sets every entry to its portable kernel. Run it before SelectPlainRows, which overwrites
    // only the entries listed there.
    t.copyOpacity = PlainRowCopyOpacity;
    t.copyOpacityKeepAlpha = PlainRowCopyOpacityKeepAlpha;
    t.copyOpaque = PlainRowCopyOpaque;
    t.copyOpaqueOpacity = PlainRowCopyOpaqueOpacity;
    t.blend = PlainRowBlend;
    t.blendKeepAlpha = PlainRowBlendKeepAlpha;
    t.blendOpacity = PlainRowBlendOpacity;
    t.blendOpacityKeepAlpha = PlainRowBlendOpacityKeepAlpha;
    t.over = PlainRowOver;
    t.overOpacity = PlainRowOverOpacity;
    t.addSaturate = PlainRowAddSaturate;
    t.addSaturateKeepAlpha = PlainRowAddSaturateKeepAlpha;
    t.addSaturateOpacity = PlainRowAddSaturateOpacity;
    t.addSaturateOpacityKeepAlpha = PlainRowAddSaturateOpacityKeepAlpha;
    t.sumMinusMax = PlainRowSumMinusMax;
    t.sumMinusMaxKeepAlpha = PlainRowSumMinusMaxKeepAlpha;
    t.sumMinusMaxOpacity = PlainRowSumMinusMaxOpacity;
    t.sumMinusMaxOpacityKeepAlpha = PlainRowSumMinusMaxOpacityKeepAlpha;
    t.multiply = PlainRowMultiply;
    t.multiplyKeepAlpha = PlainRowMultiplyKeepAlpha;
    t.multiplyOpacity = PlainRowMultiplyOpacity;
    t.multiplyOpacityKeepAlpha = PlainRowMultiplyOpacityKeepAlpha;
    t.dodge = PlainRowDodge;
    t.dodgeKeepAlpha = PlainRowDodgeKeepAlpha;
    t.dodgeOpacity = PlainRowDodgeOpacity;
    t.dodgeOpacityKeepAlpha = PlainRowDodgeOpacityKeepAlpha;
    t.darken = PlainRowDarken;
    t.darkenKeepAlpha = PlainRowDarkenKeepAlpha;
    t.darkenOpacity = PlainRowDarkenOpacity;
    t.darkenOpacityKeepAlpha = PlainRowDarkenOpacityKeepAlpha;
    t.lighten = PlainRowLighten;
    t.lightenKeepAlpha = PlainRowLightenKeepAlpha;
    t.lightenOpacity = PlainRowLightenOpacity;
    t.lightenOpacityKeepAlpha = PlainRowLightenOpacityKeepAlpha;
    t.screen = PlainRowScreen;
    t.screenKeepAlpha = PlainRowScreenKeepAlpha;
    t.screenOpacity = PlainRowScreenOpacity;
    t.screenOpacityKeepAlpha = PlainRowScreenOpacityKeepAlpha;
    t.premulOverColor = PlainRowPremulOverColor;
    t.premulOverColorKeepAlpha = PlainRowPremulOverColorKeepAlpha;
    t.premulOverColorOpacity = PlainRowPremulOverColorOpacity;
    t.premulOverColorOpacityKeepAlpha = PlainRowPremulOverColorOpacityKeepAlpha;
    t.premulOver = PlainRowPremulOver;
    t.premulOverOpacity = PlainRowPremulOverOpacity;
    t.straightOverPremul = PlainRowStraightOverPremul;
    t.straightOverPremulOpacity = PlainRowStraightOverPremulOpacity;
    t.premulOverOpacityAlpha = PlainRowPremulOverOpacityAlpha;
    t.flattenRowOntoColor = FlattenRowOntoColor;
    t.unpremultiplyRow = UnpremultiplyRow;
    t.premultiplyRow = PremultiplyRow;
}

// Without CPU_MMX in features every entry keeps what it held.
void SelectPlainRows(PlainRowEntries& t, uint32_t features) {
    // Only the twins whose results differ are switched; the others give the
    // portable results, so the entry keeps the portable kernel. The
    // prefetching forms of the MMX extensions compute what the MMX twins do.
    if (!(features & CPU_MMX)) return;
    t.copyOpacity = PlainRowCopyOpacityMMX;
    t.blend = PlainRowBlendMMX;
    t.blendOpacity = PlainRowBlendOpacityMMX;
    t.over = PlainRowOverMMX;
    t.multiply = PlainRowMultiplyMMX;
    t.multiplyOpacity = PlainRowMultiplyOpacityMMX;
    t.screen = PlainRowScreenMMX;
    t.screenOpacity = PlainRowScreenOpacityMMX;
    // The colour entry takes the same kernel as premulOver, so its alpha byte follows the byte
    // rule of PremulOverAll, sat(da - (da * sa >> 8) + sa).
    t.premulOverColor = PlainRowPremulOverMMX;
    t.premulOverColorKeepAlpha = PlainRowPremulOverColorKeepAlphaMMX;
    t.premulOverColorOpacity = PlainRowPremulOverColorOpacityMMX;
    t.premulOver = PlainRowPremulOverMMX;
}
