// Row kernels of the layer blend modes (blend codes 16-31: Normal .. Exclusion)
// and the four 256 x 256 tables of their non-linear modes.
//
// Two families: the portable kernels (weight sa on a scale of 256, alpha
// byte 0 or kept) and the vector family that the kernel table holds on
// every host (weight floor(sa / 2) on a scale of 128, the alpha lane
// computed like a colour lane, Overlay and HardLight computed with a divisor
// of 128). Both are plain integer code here; LayerRowKernelsFast.cpp has
// SSE2 and AVX2 forms of the second family.
#pragma once

#include <cstdint>

#include "pixel/kernels/RowKernelTypes.h"

enum : int32_t {
    kLayerNormal, kLayerAdd, kLayerLinearBurn, kLayerMultiply, kLayerScreen, kLayerOverlay,
    kLayerHardLight, kLayerSoftLight, kLayerColorDodge, kLayerColorDodgePremul, kLayerColorBurn,
    kLayerLighten, kLayerDarken, kLayerDifference, kLayerDifferencePremul, kLayerExclusion,
    kLayerModeCount
};

// The four kernels of one code.
struct LayerRowSet {
    BlendRowFn full;                     // opacity 255
    BlendRowOpacityFn opacity;           // opacity 1-254
    BlendRowFn fullKeepAlpha;
    BlendRowOpacityFn opacityKeepAlpha;
};

// [code - 16]
struct LayerRowEntries {
    LayerRowSet mode[kLayerModeCount];
};

extern uint8_t OverlayTable[256 * 256];    // [a * 256 + b]
extern uint8_t SoftLightTable[256 * 256];
extern uint8_t ColorDodgeTable[256 * 256];
extern uint8_t ColorBurnTable[256 * 256];

void BuildLayerModeTables();

void InstallPortableLayerRows(LayerRowEntries& t);
void SelectLayerRows(LayerRowEntries& t, uint32_t features);

// The portable kernels and the MMX-shaped ones of a mode, by mode index.
const LayerRowSet& PortableLayerRows(int32_t mode);
const LayerRowSet& LayerRowsMMX(int32_t mode);

// SSE2 and AVX2 forms of the vector family (the same bytes); where a mode
// has none, its plain form. UseFastLayerRows puts them into the entries
// that hold the vector family when `simd` is set (AVX2 where the processor
// has it).
const LayerRowSet& LayerRowsSSE2(int32_t mode);
const LayerRowSet& LayerRowsAVX2(int32_t mode);
bool LayerRowsAVX2Usable();
void UseFastLayerRows(LayerRowEntries& t, bool simd);

// Per-pixel forms (the references of the faster versions). opacity 255
// selects the full-opacity weight.
uint32_t LayerPixel(int32_t mode, uint32_t d, uint32_t s, uint32_t opacity, bool keepAlpha);
uint32_t LayerPixelMMX(int32_t mode, uint32_t d, uint32_t s, uint32_t opacity, bool keepAlpha);

// The 128 named kernels: LayerRow<Mode>[Opacity][KeepAlpha] and the same
// names followed by MMX.
#define VESK_LAYER_ROW_DECLS(Name)                                                                   \
    void LayerRow##Name(uint32_t* d, const uint32_t* s, int32_t n);                                  \
    void LayerRow##Name##Opacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);             \
    void LayerRow##Name##KeepAlpha(uint32_t* d, const uint32_t* s, int32_t n);                       \
    void LayerRow##Name##OpacityKeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);    \
    void LayerRow##Name##MMX(uint32_t* d, const uint32_t* s, int32_t n);                             \
    void LayerRow##Name##OpacityMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);          \
    void LayerRow##Name##KeepAlphaMMX(uint32_t* d, const uint32_t* s, int32_t n);                    \
    void LayerRow##Name##OpacityKeepAlphaMMX(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o);
#define VESK_LAYER_MODES(X)                                                                          \
    X(Normal, kLayerNormal) X(Add, kLayerAdd) X(LinearBurn, kLayerLinearBurn)                        \
    X(Multiply, kLayerMultiply) X(Screen, kLayerScreen) X(Overlay, kLayerOverlay)                    \
    X(HardLight, kLayerHardLight) X(SoftLight, kLayerSoftLight) X(ColorDodge, kLayerColorDodge)      \
    X(ColorDodgePremul, kLayerColorDodgePremul) X(ColorBurn, kLayerColorBurn)                        \
    X(Lighten, kLayerLighten) X(Darken, kLayerDarken) X(Difference, kLayerDifference)                \
    X(DifferencePremul, kLayerDifferencePremul) X(Exclusion, kLayerExclusion)
#define VESK_LAYER_DECL_ONE(Name, Mode) VESK_LAYER_ROW_DECLS(Name)
VESK_LAYER_MODES(VESK_LAYER_DECL_ONE)
#undef VESK_LAYER_DECL_ONE
