// Layer blend modes: tables, per-pixel forms and the row kernels of both
// families.
#include "pixel/kernels/LayerRowKernels.h"

#include <cmath>
#include <cstdlib>

#include "pixel/PixelKernels.h"

// Each table holds one byte per pair of values, indexed first * 256 + second. The tables are zero
// until BuildLayerModeTables fills them, so it must run before any layer kernel or LayerPixel
// reads them.
uint8_t OverlayTable[256 * 256];
uint8_t SoftLightTable[256 * 256];
uint8_t ColorDodgeTable[256 * 256];
uint8_t ColorBurnTable[256 * 256];

void BuildLayerModeTables() {
    for (int a = 0; a < 256; ++a) {
        // Soft-light exponent per a: 2 at a = 0, falling to about 1 at 127, then 128/a, about 0.5
        // at 255. With a = 0, b = 128 gives trunc(255 * 0.502^2) = 64.
        const double e = a <= 127 ? 2.0 * (1.0 - a / 255.0) : 128.0 / a;
        for (int b = 0; b < 256; ++b) {
            const int i = a * 256 + b;
            SoftLightTable[i] = uint8_t(std::trunc(255.0 * std::pow(b / 255.0, e)));
            // The b >= 255 - a test also covers a = 255, so the division by 255 - a never sees
            // zero.
            ColorDodgeTable[i] = uint8_t(b >= 255 - a ? 255 : 255 * b / (255 - a));
            // a > 255 - b is false whenever a is 0, so the division by a never sees zero.
            ColorBurnTable[i] = uint8_t(a > 255 - b ? 255 - 255 * (255 - b) / a : 0);
            // The lower half is 2ab/255 and the upper half is the screen form; a = b = 200 gives
            // 800 - 313 - 255 = 232, and a = b = 255 stays 255.
            OverlayTable[i] = uint8_t(b < 128 ? 2 * a * b / 255 : 2 * (a + b) - 2 * a * b / 255 - 255);
        }
    }
}

namespace {

// Blended value of a mixing mode for one colour channel (portable family);
// Screen and Exclusion as d plus their increment, which may leave 0..255.
template <int M>
inline int32_t PortableValue(int32_t s, int32_t d) {
    // M is a template constant, so each instantiation keeps one branch. Modes not listed here, the
    // premultiplied ones among them, return d.
    switch (M) {
    case kLayerNormal: return s;
    case kLayerAdd: return s + d > 255 ? 255 : s + d;
    case kLayerLinearBurn: return s + d > 255 ? s + d - 255 : 0;
    // Shifts by 8 instead of dividing by 255, so 255 * 255 gives 254.
    case kLayerMultiply: return (s * d) >> 8;
    case kLayerScreen: return s + d - ((s * d) >> 8);
    case kLayerOverlay: return OverlayTable[s * 256 + d];
    // Hard light is overlay with the two operands swapped in the index.
    case kLayerHardLight: return OverlayTable[d * 256 + s];
    case kLayerSoftLight: return SoftLightTable[s * 256 + d];
    case kLayerColorDodge: return ColorDodgeTable[s * 256 + d];
    case kLayerColorBurn: return ColorBurnTable[s * 256 + d];
    case kLayerLighten: return s > d ? s : d;
    case kLayerDarken: return s < d ? s : d;
    case kLayerDifference: return s > d ? s - d : d - s;
    // s = d = 255 gives 510 - 508 = 2.
    case kLayerExclusion: return s + d - ((s * d) >> 7);
    default: return d;
    }
}

template <int M, bool Keep>
inline uint32_t PortablePixel(uint32_t dp, uint32_t sp, uint32_t w) {
    // The third argument to rowk::Colour: the destination alpha when Keep is set or for
    // premultiplied difference, else 0.
    const uint32_t alpha = (Keep || M == kLayerDifferencePremul) ? dp >> 24 : 0;
    if constexpr (M == kLayerColorDodgePremul) {
        // Premultiplied dodge scales the source channel by w and then looks it up in the dodge
        // table, with no mix toward d.
        return rowk::Colour(dp, sp, alpha,
                            [w](uint32_t d, uint32_t s) -> uint32_t { return ColorDodgeTable[((s * w) >> 8) * 256 + d]; });
    } else if constexpr (M == kLayerDifferencePremul) {
        // Premultiplied difference: the distance between the weighted source channel and d.
        return rowk::Colour(dp, sp, alpha, [w](uint32_t d, uint32_t s) -> uint32_t {
            const int32_t p = int32_t((s * w) >> 8);
            return uint32_t(std::abs(p - int32_t(d)));
        });
    } else {
        // All other modes mix d toward the mode's value by w through rowk::Mix.
        return rowk::Colour(dp, sp, alpha, [w](uint32_t d, uint32_t s) -> uint32_t {
            return uint32_t(rowk::Mix(int32_t(d), PortableValue<M>(int32_t(s), int32_t(d)), int32_t(w)));
        });
    }
}

// Blend value of one lane (vector family); `lane` 3 is alpha.
template <int M>
inline int32_t MMXValue(int32_t s, int32_t d, int lane) {
    switch (M) {
    // Overlay and hard light are computed directly, with >> 7 in place of the table's /255. For s
    // = d = 200 this gives 800 - 312 - 255 = 233, where the table holds 232.
    case kLayerOverlay: return d < 128 ? (s * d) >> 7 : 2 * s + 2 * d - ((s * d) >> 7) - 255;
    case kLayerHardLight: return s < 128 ? (s * d) >> 7 : 2 * s + 2 * d - ((s * d) >> 7) - 255;
    // The alpha lane (3) takes the source byte here; for modes without this test, the mode formula
    // runs on alpha too.
    case kLayerSoftLight: return lane == 3 ? s : SoftLightTable[s * 256 + d];
    case kLayerColorDodge: return lane == 3 ? s : ColorDodgeTable[s * 256 + d];
    case kLayerColorBurn: return lane == 3 ? s : ColorBurnTable[s * 256 + d];
    default: return PortableValue<M>(s, d);
    }
}

inline uint32_t Clamp255(int32_t x) { return x < 0 ? 0 : x > 255 ? 255 : uint32_t(x); }

// Runs all four lanes, alpha included. v is a weight of 0..127 (half the source alpha), so >> 7
// stands for division by 128, and Clamp255 keeps each lane in 0..255.
template <int M, bool Keep>
inline uint32_t MMXPixel(uint32_t dp, uint32_t sp, uint32_t v) {
    uint32_t out = 0;
    for (int lane = 0; lane < 4; ++lane) {
        const int32_t s = int32_t(rowk::Ch(sp, lane)), d = int32_t(rowk::Ch(dp, lane));
        // With Keep set the alpha lane's weight is 0, so the blend and difference forms return d
        // unchanged for that lane.
        const int32_t V = (Keep && lane == 3) ? 0 : int32_t(v);
        uint32_t r;
        if constexpr (M == kLayerColorDodgePremul) {
            const int32_t p = (s * int32_t(v)) >> 7;
            if (lane == 3) r = Keep ? uint32_t(d) : Clamp255(p);
            else r = ColorDodgeTable[Clamp255(p) * 256 + uint32_t(d)];
        } else if constexpr (M == kLayerDifferencePremul) {
            r = uint32_t(std::abs(d - ((s * V) >> 7)));
        } else {
            r = Clamp255(d + (((MMXValue<M>(s, d, lane) - d) * V) >> 7));
        }
        out |= r << (8 * lane);
    }
    return out;
}

// Portable weight: the source alpha, or alpha*o >> 8 with opacity. Since sa = o = 255 would give
// 254, PixelByMode takes the full path at o = 255.
inline uint32_t PortableWeight(uint32_t sp, uint32_t o, bool full) { return full ? sp >> 24 : ((sp >> 24) * o) >> 8; }
inline uint32_t MMXWeight(uint32_t sp, uint32_t o, bool full) {
    // The alpha is halved to 0..127 and only the low 16 bits of the opacity are used; sa = 255
    // with o = 128 gives 127*128 >> 8 = 63.
    return full ? sp >> 25 : ((sp >> 25) * (o & 0xFFFF)) >> 8;
}

template <int M, bool Keep, bool Mmx>
void FullRow(uint32_t* d, const uint32_t* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if constexpr (Mmx) d[i] = MMXPixel<M, Keep>(d[i], s[i], MMXWeight(s[i], 255, true));
        else d[i] = PortablePixel<M, Keep>(d[i], s[i], PortableWeight(s[i], 255, true));
    }
}

template <int M, bool Keep, bool Mmx>
void OpacityRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    for (int32_t i = 0; i < n; ++i) {
        if constexpr (Mmx) d[i] = MMXPixel<M, Keep>(d[i], s[i], MMXWeight(s[i], o, false));
        else d[i] = PortablePixel<M, Keep>(d[i], s[i], PortableWeight(s[i], o, false));
    }
}

}  // namespace

// Expands to eight exported kernels for each (Name, Mode) pair of VESK_LAYER_MODES. These are the
// portable and vector forms, each in four variants: plain, with opacity, with kept alpha, and with
// both.
#define VESK_LAYER_DEFINE(Name, Mode)                                                                           \
    void LayerRow##Name(uint32_t* d, const uint32_t* s, int32_t n) { FullRow<Mode, false, false>(d, s, n); }    \
    void LayerRow##Name##Opacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {                       \
        OpacityRow<Mode, false, false>(d, s, n, o);                                                             \
    }                                                                                                           \
    void LayerRow##Name##KeepAlpha(uint32_t* d, const uint32_t* s, int32_t n) { FullRow<Mode, true, false>(d, s, n); } \
    void LayerRow##Name##OpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {              \
        OpacityRow<Mode, true, false>(d, s, n, o);                                                              \
    }                                                                                                           \
    void LayerRow##Name##MMX(uint32_t* d, const uint32_t* s, int32_t n) { FullRow<Mode, false, true>(d, s, n); } \
    void LayerRow##Name##OpacityMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {                    \
        OpacityRow<Mode, false, true>(d, s, n, o);                                                              \
    }                                                                                                           \
    void LayerRow##Name##KeepAlphaMMX(uint32_t* d, const uint32_t* s, int32_t n) { FullRow<Mode, true, true>(d, s, n); } \
    void LayerRow##Name##OpacityKeepAlphaMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {           \
        OpacityRow<Mode, true, true>(d, s, n, o);                                                               \
    }
VESK_LAYER_MODES(VESK_LAYER_DEFINE)
#undef VESK_LAYER_DEFINE

namespace {
#define VESK_LAYER_SET(Name, Mode) {LayerRow##Name, LayerRow##Name##Opacity, LayerRow##Name##KeepAlpha, LayerRow##Name##OpacityKeepAlpha},
// The array index serves as the mode number, so VESK_LAYER_MODES must list its kLayerModeCount
// modes in the order of their values.
const LayerRowSet kPortable[kLayerModeCount] = {VESK_LAYER_MODES(VESK_LAYER_SET)};
#undef VESK_LAYER_SET
#define VESK_LAYER_SET(Name, Mode) \
    {LayerRow##Name##MMX, LayerRow##Name##OpacityMMX, LayerRow##Name##KeepAlphaMMX, LayerRow##Name##OpacityKeepAlphaMMX},
const LayerRowSet kMMX[kLayerModeCount] = {VESK_LAYER_MODES(VESK_LAYER_SET)};
#undef VESK_LAYER_SET

// Maps a runtime mode onto the template instantiations by comparing it with M = 0, 1, ... in turn.
// A mode outside 0..kLayerModeCount-1 reaches the last case and returns d unchanged. full at o =
// 255 matches the weight FullRow uses.
template <bool Mmx, int M = 0>
uint32_t PixelByMode(int32_t mode, uint32_t d, uint32_t s, uint32_t o, bool keep) {
    if constexpr (M < kLayerModeCount) {
        if (mode != M) return PixelByMode<Mmx, M + 1>(mode, d, s, o, keep);
        const bool full = o == 255;
        if constexpr (Mmx) {
            const uint32_t v = MMXWeight(s, o, full);
            return keep ? MMXPixel<M, true>(d, s, v) : MMXPixel<M, false>(d, s, v);
        } else {
            const uint32_t w = PortableWeight(s, o, full);
            return keep ? PortablePixel<M, true>(d, s, w) : PortablePixel<M, false>(d, s, w);
        }
    } else {
        return d;
    }
}
}  // namespace

// mode indexes the array directly, so it must lie in 0..kLayerModeCount-1.
const LayerRowSet& PortableLayerRows(int32_t mode) { return kPortable[mode]; }
const LayerRowSet& LayerRowsMMX(int32_t mode) { return kMMX[mode]; }

uint32_t LayerPixel(int32_t mode, uint32_t d, uint32_t s, uint32_t o, bool keep) {
    return PixelByMode<false>(mode, d, s, o, keep);
}
uint32_t LayerPixelMMX(int32_t mode, uint32_t d, uint32_t s, uint32_t o, bool keep) {
    return PixelByMode<true>(mode, d, s, o, keep);
}

// Copies the portable set of every mode into the table; SelectLayerRows, called afterwards, may
// replace all of them.
void InstallPortableLayerRows(LayerRowEntries& t) {
    for (int32_t m = 0; m < kLayerModeCount; ++m) t.mode[m] = kPortable[m];
}

// With MMX every mode switches to the vector family at once, and that family's arithmetic differs
// from the portable one.
void SelectLayerRows(LayerRowEntries& t, uint32_t features) {
    if (!(features & CPU_MMX)) return;
    for (int32_t m = 0; m < kLayerModeCount; ++m) t.mode[m] = kMMX[m];
}
