// Row stages of image codecs carried by the kernel table: pixel-format
// conversions between the 32-bit A-R-G-B pixel and other layouts, the
// block-filtered row decoder of a lossless image format, its entropy
// decoders, delta-plane rows and an LZSS decoder over a caller's ring.
// No loader of the engine calls them (PGX decodes with VeskLZSS, JPEG and
// PNG rows come from their libraries); they are part of the table's
// contract. Each has a plain scalar reference; the variants the kernel set
// installs give the same results unless said otherwise.
#pragma once

#include <cstdint>

// ---- pixel-format conversions ----------------------------------------------

struct LevelCurveParams {
    // Each channel has a float gamma and an int low/high pair; the struct is passed by pointer to
    // BuildCurvesFn.
    float redGamma;
    int32_t redLow, redHigh;
    float greenGamma;
    int32_t greenLow, greenHigh;
    float blueGamma;
    int32_t blueLow, blueHigh;
};

using SwapBytesRowFn = void (*)(uint8_t* a, uint8_t* b, int32_t bytes);
using PixelRow2Fn = void (*)(uint32_t* a, uint32_t* b, int32_t count);
using ByteRowFn = void (*)(uint8_t* row, int32_t bytes);
using PixelRowFn = void (*)(uint32_t* row, int32_t count);
using CopyPixelsFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t count);
using PixelsToBytesFn = void (*)(uint8_t* dst, const uint32_t* src, int32_t count);
using BytesToBytesFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t count);
using WordsToBytesFn = void (*)(uint8_t* dst, const uint16_t* src, int32_t count);
using BytesToPixelsFn = void (*)(uint32_t* dst, const uint8_t* src, int32_t count);
using WordsToPixelsFn = void (*)(uint32_t* dst, const uint16_t* src, int32_t count);
using ExpandTableFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t count, const uint8_t* table);
using ExpandPaletteFn = void (*)(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
using DitherWordsFn = void (*)(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
using DitherBytesFn = void (*)(uint8_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
using BuildCurvesFn = void (*)(uint8_t* curves, const LevelCurveParams* params);
using CurvesRowFn = void (*)(uint32_t* row, int32_t count, const uint8_t* curves);
using MaskRowFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t count, uint32_t k);
using SpreadMaskFn = void (*)(uint8_t* dst, int32_t dstPitch, int32_t unused, int32_t dstRows, const uint8_t* src,
                              int32_t srcPitch, int32_t width, int32_t height, int32_t radius, int32_t strength);

// ---- block-filtered rows -----------------------------------------------------

using DecodeFilteredRowFromFn = void (*)(const uint32_t* previous, uint32_t* current, int32_t width,
                                         int32_t startBlock, int32_t blockLimit, const uint8_t* filters,
                                         int32_t blockStride, const uint32_t* residuals, uint32_t initial,
                                         int32_t oddSkip, int32_t direction);
using DecodeFilteredRowFn = void (*)(const uint32_t* previous, uint32_t* current, int32_t width,
                                     int32_t blockLimit, const uint8_t* filters, int32_t blockStride,
                                     const uint32_t* residuals, uint32_t initial, int32_t oddSkip,
                                     int32_t direction);

// ---- entropy, delta planes, LZSS ring --------------------------------------

struct DeltaPlanesRecord {
    // Each plane holds count delta bytes, one per pixel. The decoder adds green's delta into the
    // blue and red running sums as well as green's own.
    const uint8_t* blue;
    const uint8_t* green;
    const uint8_t* red;
    const uint8_t* alpha;  // four-plane form only
};

// Decode one row of count values from the stream (which must extend 8
// bytes past its last byte); return the values written. A damaged row
// (a run past the row's end, a gamma prefix over 24 zero bits, a context
// sum past the table) stops early: nothing is written past count.
using RiceRunDecodeRowFn = int32_t (*)(uint32_t* dst, int32_t count, const uint8_t* stream);
using RiceRunDecodePlaneFn = int32_t (*)(uint8_t* dst, int32_t count, const uint8_t* stream);
using DeltaPlanesRowFn = void (*)(uint32_t* dst, const uint32_t* reference, const DeltaPlanesRecord* planes,
                                  int32_t count);
// Decodes until the source is used up or capacity bytes are written;
// returns the new ring position.
using LzssRingDecodeFn = int32_t (*)(uint8_t* dst, uint32_t capacity, const uint8_t* src, uint32_t srcCount,
                                     uint8_t* ring, int32_t position);

// A table of routine pointers, one per row stage. Callers reach the stages only through these
// entries, so any routine placed in an entry must keep that entry's type contract.
// DecodeFilteredRow reads its routine from the decodeFilteredRowFrom entry of
// BlendFunctionTable.codec.
struct CodecRowEntries {
    SwapBytesRowFn swapBytesRow;
    PixelRow2Fn swapRow;
    ByteRowFn reverseBytesRow;
    PixelRowFn mirrorRow;
    CopyPixelsFn copyWordsRow;
    CopyPixelsFn copyRowOpaque;
    PixelRowFn greyRow;
    PixelsToBytesFn argbToGreyRow;
    BytesToBytesFn bgr24ToGreyRow;
    WordsToBytesFn rgb555ToGreyRow;
    BytesToPixelsFn greyToARGBRow;
    WordsToPixelsFn rgb555ToARGBRow;
    BytesToPixelsFn bgr24ToARGBRow;
    BytesToPixelsFn bgr24ToARGBRowAlias;  // the second entry that holds it
    CopyPixelsFn unpremultiplyCopyRow;
    BytesToBytesFn unpack1To8;
    ExpandTableFn expand1To8Table;
    ExpandPaletteFn expand1To32;
    BytesToBytesFn unpack4To8;
    ExpandTableFn expand4To8Table;
    ExpandPaletteFn expand4To32;
    ExpandTableFn expand8To8Table;
    ExpandPaletteFn expand8To32;
    DitherWordsFn argbToRGB565DitherRow;
    DitherWordsFn argbToRGB555DitherRow;
    DitherBytesFn argbToPalette252DitherRow;
    BuildCurvesFn buildLevelCurves;
    CurvesRowFn applyCurvesRow;
    CurvesRowFn applyCurvesPremulRow;
    MaskRowFn maskTo65Row;
    MaskRowFn accumulateMask65Row;
    SpreadMaskFn spreadMask65;

    // startBlock lets a row resume at a block boundary; the pixel before that block must already
    // be in current, and in previous.
    DecodeFilteredRowFromFn decodeFilteredRowFrom;
    // Always decodes from block 0.
    DecodeFilteredRowFn decodeFilteredRow;

    // The row form writes whole uint32_t values. The plane form writes every fourth byte of dst,
    // so a plane of count values spans 4 * count − 3 bytes.
    RiceRunDecodeRowFn riceRunDecodeRow;
    RiceRunDecodePlaneFn riceRunDecodePlane;
    // Both add running per-channel sums to reference; the XRGB entry sets alpha to 255 and never
    // reads the alpha plane.
    DeltaPlanesRowFn deltaPlanesToXRGBRow;
    DeltaPlanesRowFn deltaPlanesToARGBRow;
    // The ring is 4096 bytes and position is taken modulo 4096. Ring contents carry over between
    // calls, so the caller keeps the ring and the returned position together.
    LzssRingDecodeFn lzssRingDecode;
};

void InstallPortableCodecRows(CodecRowEntries& entries);
void SelectCodecRows(CodecRowEntries& entries, uint32_t features);

// The kernels, by name (references and variants), for the tests and
// benchmarks.
void SwapBytesRow(uint8_t* a, uint8_t* b, int32_t bytes);
void SwapRow(uint32_t* a, uint32_t* b, int32_t count);
void ReverseBytesRow(uint8_t* row, int32_t bytes);
void MirrorRow(uint32_t* row, int32_t count);
void CopyWordsRow(uint32_t* dst, const uint32_t* src, int32_t count);
void CopyRowOpaque(uint32_t* dst, const uint32_t* src, int32_t count);
void GreyRow(uint32_t* row, int32_t count);
void ARGBToGreyRow(uint8_t* dst, const uint32_t* src, int32_t count);
void BGR24ToGreyRow(uint8_t* dst, const uint8_t* src, int32_t count);
void RGB555ToGreyRow(uint8_t* dst, const uint16_t* src, int32_t count);
void GreyToARGBRow(uint32_t* dst, const uint8_t* src, int32_t count);
void RGB555ToARGBRow(uint32_t* dst, const uint16_t* src, int32_t count);
void BGR24ToARGBRow(uint32_t* dst, const uint8_t* src, int32_t count);
void BGR24ToARGBRowMMX(uint32_t* dst, const uint8_t* src, int32_t count);
void UnpremultiplyCopyRow(uint32_t* dst, const uint32_t* src, int32_t count);
void Unpack1To8(uint8_t* dst, const uint8_t* src, int32_t count);
void Expand1To8Table(uint8_t* dst, const uint8_t* src, int32_t count, const uint8_t* table);
void Expand1To32(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
void Unpack4To8(uint8_t* dst, const uint8_t* src, int32_t count);
void Expand4To8Table(uint8_t* dst, const uint8_t* src, int32_t count, const uint8_t* table);
void Expand4To32(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
void Expand8To8Table(uint8_t* dst, const uint8_t* src, int32_t count, const uint8_t* table);
void Expand8To32(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
void ARGBToRGB565DitherRow(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
void ARGBToRGB565DitherRowMMX(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
void ARGBToRGB555DitherRow(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
void ARGBToRGB555DitherRowMMX(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
void ARGBToPalette252DitherRow(uint8_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y);
void BuildLevelCurves(uint8_t* curves, const LevelCurveParams* params);
void ApplyCurvesRow(uint32_t* row, int32_t count, const uint8_t* curves);
void ApplyCurvesPremulRow(uint32_t* row, int32_t count, const uint8_t* curves);
void ApplyCurvesPremulRowMMX(uint32_t* row, int32_t count, const uint8_t* curves);
void MaskTo65Row(uint8_t* dst, const uint8_t* src, int32_t count, uint32_t k);
void AccumulateMask65Row(uint8_t* dst, const uint8_t* src, int32_t count, uint32_t k);
void SpreadMask65(uint8_t* dst, int32_t dstPitch, int32_t unused, int32_t dstRows, const uint8_t* src,
                  int32_t srcPitch, int32_t width, int32_t height, int32_t radius, int32_t strength);

// Per-byte median edge predictor used by the reference decoder; whole-word results are checked
// against it.
uint32_t MedianEdgePredict(uint32_t up, uint32_t left, uint32_t upperLeft);
// The per-byte reference of the filtered-row decoder.
void DecodeFilteredRowFromReference(const uint32_t* previous, uint32_t* current, int32_t width, int32_t startBlock,
                                    int32_t blockLimit, const uint8_t* filters, int32_t blockStride,
                                    const uint32_t* residuals, uint32_t initial, int32_t oddSkip,
                                    int32_t direction);
// The installed portable routine: whole words, no per-byte branch.
void DecodeFilteredRowFrom(const uint32_t* previous, uint32_t* current, int32_t width, int32_t startBlock,
                           int32_t blockLimit, const uint8_t* filters, int32_t blockStride,
                           const uint32_t* residuals, uint32_t initial, int32_t oddSkip, int32_t direction);
// Has no startBlock: it always begins at block 0 and calls the routine held in the table's
// decodeFilteredRowFrom entry.
void DecodeFilteredRow(const uint32_t* previous, uint32_t* current, int32_t width, int32_t blockLimit,
                       const uint8_t* filters, int32_t blockStride, const uint32_t* residuals, uint32_t initial,
                       int32_t oddSkip, int32_t direction);
// The processor-specific routine: every block taken as 8 pixels.
void DecodeFilteredRowSSE(const uint32_t* previous, uint32_t* current, int32_t width, int32_t blockLimit,
                          const uint8_t* filters, int32_t blockStride, const uint32_t* residuals, uint32_t initial,
                          int32_t oddSkip, int32_t direction);

// Plain forms read gamma prefixes 12 bits at a time through a lookup table and count quotient
// zeros bit by bit.
int32_t RiceRunDecodeRow(uint32_t* dst, int32_t count, const uint8_t* stream);
int32_t RiceRunDecodePlane(uint8_t* dst, int32_t count, const uint8_t* stream);
// Scan forms count trailing zeros in one step. The plane scan form also leaves zero runs
// unwritten, so its dst must start zeroed to match RiceRunDecodePlane.
int32_t RiceRunDecodeRowScan(uint32_t* dst, int32_t count, const uint8_t* stream);
int32_t RiceRunDecodePlaneScan(uint8_t* dst, int32_t count, const uint8_t* stream);
// Same decoding as the scan forms, after a prefetch hint 32 bytes into the stream.
int32_t RiceRunDecodeRowScanPrefetch(uint32_t* dst, int32_t count, const uint8_t* stream);
int32_t RiceRunDecodePlaneScanPrefetch(uint8_t* dst, int32_t count, const uint8_t* stream);
// Per-pixel references: each channel's sum is a separate byte.
void DeltaPlanesToXRGBRow(uint32_t* dst, const uint32_t* reference, const DeltaPlanesRecord* planes, int32_t count);
void DeltaPlanesToARGBRow(uint32_t* dst, const uint32_t* reference, const DeltaPlanesRecord* planes, int32_t count);
// Grouped forms keep the four sums in one packed word, step four pixels at a time and finish with
// a per-pixel tail; their output equals the references'.
void DeltaPlanesToXRGBRowMMX(uint32_t* dst, const uint32_t* reference, const DeltaPlanesRecord* planes,
                             int32_t count);
void DeltaPlanesToARGBRowMMX(uint32_t* dst, const uint32_t* reference, const DeltaPlanesRecord* planes,
                             int32_t count);
// Checks bounds per item; a match stops at capacity.
int32_t LzssRingDecode(uint8_t* dst, uint32_t capacity, const uint8_t* src, uint32_t srcCount, uint8_t* ring,
                       int32_t position);
// Pointer walk with a sentinel flag byte and a capacity clamp per match; the output and returned
// position equal LzssRingDecode's.
int32_t LzssRingDecodeFast(uint8_t* dst, uint32_t capacity, const uint8_t* src, uint32_t srcCount, uint8_t* ring,
                           int32_t position);
