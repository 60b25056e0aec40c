// Row kernels that need no source image (solid colours, alpha scaling,
// word fills) or that move one channel between two rows. CopyRows and
// BlendBlt use the two channel copies; the others are offered through the
// kernel table for any caller.
#pragma once

#include <cstdint>

using FillRowColourFn = void (*)(uint32_t* row, int32_t count, uint32_t colour, uint32_t level);
using FadeAlphaRowFn = void (*)(uint32_t* row, int32_t count, uint32_t level);
using EraseAlphaRowMaskFn = void (*)(uint32_t* row, const uint8_t* mask, int32_t count);
using EraseAlphaRowMaskOpacityFn = void (*)(uint32_t* row, const uint8_t* mask, int32_t count, uint32_t opacity);
using WordRowFn = void (*)(uint32_t* row, int32_t count, uint32_t word);
using ChannelCopyRowFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t count);
using PlaneRowFn = void (*)(uint32_t* row, const uint8_t* plane, int32_t count);

// Holds one function pointer per kernel. InstallPortableFillRows sets every field, so a table is
// complete only after it runs; SelectFillRows may then replace fillRowOver, fillRowPremulOver,
// fillRowStream and colorKeyToAlphaRow.
struct FillRowEntries {
    FillRowColourFn fillRowBlend, fillRowOver, fillRowPremulOver;
    FadeAlphaRowFn fadeAlphaRow;
    EraseAlphaRowMaskFn eraseAlphaRowMask;
    EraseAlphaRowMaskOpacityFn eraseAlphaRowMaskOpacity;
    EraseAlphaRowMaskFn eraseAlphaRowMask65;
    EraseAlphaRowMaskOpacityFn eraseAlphaRowMask65Opacity;
    // Uses the word shape, with the third argument as the colour key that is compared with each
    // pixel's low 24 bits.
    WordRowFn colorKeyToAlphaRow;
    ChannelCopyRowFn copyColorRow, copyAlphaRow;
    PlaneRowFn setAlphaFromPlaneRow;
    // Both write the word to every pixel; fillRowStream may be the streaming SSE twin.
    WordRowFn fillRow, fillRowStream;
    WordRowFn setColorRow;
    // Uses the fade shape, but its level is the new alpha, masked to 8 bits.
    FadeAlphaRowFn setAlphaRow;
};

// Call this first on a fresh table, before SelectFillRows.
void InstallPortableFillRows(FillRowEntries& t);
// features is the CPU bit word, which is tested against CPU_MMX, CPU_SSE and CPU_CMOV.
void SelectFillRows(FillRowEntries& t, uint32_t features);

void FillRowBlend(uint32_t* row, int32_t n, uint32_t colour, uint32_t a);
void FillRowOver(uint32_t* row, int32_t n, uint32_t colour, uint32_t a);
void FillRowPremulOver(uint32_t* row, int32_t n, uint32_t colour, uint32_t a);
void FadeAlphaRow(uint32_t* row, int32_t n, uint32_t a);
void EraseAlphaRowMask(uint32_t* row, const uint8_t* mask, int32_t n);
void EraseAlphaRowMaskOpacity(uint32_t* row, const uint8_t* mask, int32_t n, uint32_t op);
void EraseAlphaRowMask65(uint32_t* row, const uint8_t* mask, int32_t n);
void EraseAlphaRowMask65Opacity(uint32_t* row, const uint8_t* mask, int32_t n, uint32_t op);
void ColorKeyToAlphaRow(uint32_t* row, int32_t n, uint32_t key);
void CopyColorRow(uint32_t* dst, const uint32_t* src, int32_t n);
void CopyAlphaRow(uint32_t* dst, const uint32_t* src, int32_t n);
void SetAlphaFromPlaneRow(uint32_t* row, const uint8_t* plane, int32_t n);
void FillRow(uint32_t* row, int32_t n, uint32_t word);
void SetColorRow(uint32_t* row, int32_t n, uint32_t colour);
void SetAlphaRow(uint32_t* row, int32_t n, uint32_t a);

// Twins with results of their own.
void FillRowOverMMX(uint32_t* row, int32_t n, uint32_t colour, uint32_t a);
// Widens the level to 0..256 and premultiplies the colour once per row, unlike FillRowPremulOver.
void FillRowPremulOverMMX(uint32_t* row, int32_t n, uint32_t colour, uint32_t a);
void FillRowStreamSSE(uint32_t* row, int32_t n, uint32_t word);
void ColorKeyToAlphaRowCMOV(uint32_t* row, int32_t n, uint32_t key);
