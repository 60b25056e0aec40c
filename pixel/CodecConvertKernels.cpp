// Pixel-format conversion rows: reorder and copy, grey and channel
// conversions, indexed expansions, dithered reductions, channel curves and
// 65-level masks; their grouped twins; the codec rows' installation.
#include <cmath>
#include <cstring>

#include "pixel/BlendTables.h"
#include "pixel/CodecRowKernels.h"
#include "pixel/PixelKernels.h"

namespace {

// Channel bytes of a packed pixel, B lowest, A highest.
inline uint32_t B(uint32_t p) { return p & 255; }
inline uint32_t G(uint32_t p) { return (p >> 8) & 255; }
inline uint32_t R(uint32_t p) { return (p >> 16) & 255; }
inline uint32_t A(uint32_t p) { return p >> 24; }
// The weights sum to 256, so grey maps to itself (r = g = b = 100 gives 100) and white stays 255.
inline uint32_t Luma(uint32_t r, uint32_t g, uint32_t b) { return (54 * r + 183 * g + 19 * b) >> 8; }

// Ordered 4 × 4 dither: the low row and column bits pick one of 16 blocks of 512 table entries (y
// = 5, column = 6 give block 6, base 3072). R and B read the first 256 entries, G the next 256,
// and the results go to bits 11, 5 and 0 of a 565 word.
inline uint16_t Dither565(uint32_t p, int32_t column, int32_t y)
{
    const int base = ((y & 3) * 4 + (column & 3)) * 512;
    return uint16_t((Dither565Table[base + R(p)] << 11) + (Dither565Table[base + 256 + G(p)] << 5) +
                    Dither565Table[base + B(p)]);
}

// Same blocks, but G also reads the first 256 entries and R goes to bit 10 for a 555 word.
inline uint16_t Dither555(uint32_t p, int32_t column, int32_t y)
{
    const int base = ((y & 3) * 4 + (column & 3)) * 512;
    return uint16_t((Dither565Table[base + R(p)] << 10) + (Dither565Table[base + G(p)] << 5) +
                    Dither565Table[base + B(p)]);
}

// Applies the curves to a premultiplied pixel. Opaque pixels are looked up directly; otherwise a
// channel at or below alpha is unpremultiplied with Reciprocal16Table[a] (index capped at 255),
// mapped and re-premultiplied by a + (a >> 7). A channel above alpha takes the curve's top value
// premultiplied plus its excess over alpha, so at alpha 0 every nonzero channel keeps its value.
// Blue's curve is at 0, green's at 256, red's at 512, as BuildLevelCurves writes them.
inline uint32_t CurvePremul(uint32_t p, const uint8_t* curves)
{
    if (p == 0)
        return 0;
    const uint32_t a = A(p);
    const uint8_t* blue = curves;
    const uint8_t* green = curves + 256;
    const uint8_t* red = curves + 512;
    if (a == 255)
        return 0xFF000000u | (uint32_t(red[R(p)]) << 16) | (uint32_t(green[G(p)]) << 8) | blue[B(p)];
    const uint32_t rcp = Reciprocal16Table[a];
    const uint32_t a2 = a + (a >> 7);
    auto channel = [&](uint32_t c, const uint8_t* curve) -> uint32_t {
        if (c <= a) {
            uint32_t index = (c * rcp) >> 8;
            if (index > 255)
                index = 255;
            return (curve[index] * a2) >> 8;
        }
        return ((curve[255] * a2) >> 8) + (c - a);
    };
    uint32_t r = channel(R(p), red), g = channel(G(p), green), b = channel(B(p), blue);
    // The excess over alpha can reach past a byte: saturated as a packed
    // store would.
    if (r > 255) r = 255;
    if (g > 255) g = 255;
    if (b > 255) b = 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

} // namespace

// Swaps two byte ranges through a 256-byte buffer, 256 bytes at a time; a count of 0 or less does
// nothing.
void SwapBytesRow(uint8_t* a, uint8_t* b, int32_t bytes)
{
    uint8_t buffer[256];
    while (bytes > 0) {
        const int32_t n = bytes < 256 ? bytes : 256;
        std::memcpy(buffer, a, size_t(n));
        std::memmove(a, b, size_t(n));
        std::memcpy(b, buffer, size_t(n));
        a += n;
        b += n;
        bytes -= n;
    }
}

void SwapRow(uint32_t* a, uint32_t* b, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Reverses in place; with an odd count the middle byte stays put.
void ReverseBytesRow(uint8_t* row, int32_t bytes)
{
    for (int32_t i = 0; i < bytes / 2; ++i) {
        const uint8_t t = row[i];
        row[i] = row[bytes - 1 - i];
        row[bytes - 1 - i] = t;
    }
}

// Reverses pixel order in place; an odd middle pixel stays put.
void MirrorRow(uint32_t* row, int32_t count)
{
    for (int32_t i = 0; i < count / 2; ++i) {
        const uint32_t t = row[i];
        row[i] = row[count - 1 - i];
        row[count - 1 - i] = t;
    }
}

// memmove, so the two rows may overlap; a count of 0 or less copies nothing.
void CopyWordsRow(uint32_t* dst, const uint32_t* src, int32_t count)
{
    if (count > 0)
        std::memmove(dst, src, size_t(count) * 4);
}

// Forces alpha to 255, keeping the colour bytes.
void CopyRowOpaque(uint32_t* dst, const uint32_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = src[i] | 0xFF000000u;
}

// Replaces the three colour bytes with their luma and keeps alpha.
void GreyRow(uint32_t* row, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = row[i];
        const uint32_t y = Luma(R(p), G(p), B(p));
        row[i] = (p & 0xFF000000u) | y * 0x010101u;
    }
}

void ARGBToGreyRow(uint8_t* dst, const uint32_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = uint8_t(Luma(R(src[i]), G(src[i]), B(src[i])));
}

// Three bytes per pixel in B, G, R order.
void BGR24ToGreyRow(uint8_t* dst, const uint8_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = uint8_t(Luma(src[3 * i + 2], src[3 * i + 1], src[3 * i]));
}

// 5-bit channels from bits 10, 5 and 0; bit 15 is ignored. The weights sum to 270336, so white
// (31, 31, 31) gives 8380416 >> 15 = 255.
void RGB555ToGreyRow(uint8_t* dst, const uint16_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = src[i];
        dst[i] = uint8_t((57344 * ((v >> 10) & 31) + 191488 * ((v >> 5) & 31) + 21504 * (v & 31)) >> 15);
    }
}

// Opaque, with the grey byte in all three colour bytes.
void GreyToARGBRow(uint32_t* dst, const uint8_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = 0xFF000000u + src[i] * 0x010101u;
}

void RGB555ToARGBRow(uint32_t* dst, const uint16_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = src[i];
        // Widens 5 bits to 8 by repeating the top 3 bits below them: 31 gives 255, 16 gives 132, 0
        // gives 0.
        auto widen = [](uint32_t x) { return (x << 3) | (x >> 2); };
        dst[i] = 0xFF000000u | (widen((v >> 10) & 31) << 16) | (widen((v >> 5) & 31) << 8) | widen(v & 31);
    }
}

void BGR24ToARGBRow(uint32_t* dst, const uint8_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = 0xFF000000u + (uint32_t(src[3 * i + 2]) << 16) + (uint32_t(src[3 * i + 1]) << 8) + src[3 * i];
}

// Same pixels as BGR24ToARGBRow, eight pixels (24 bytes) per step; the fewer than eight left go
// through BGR24ToARGBRow.
void BGR24ToARGBRowMMX(uint32_t* dst, const uint8_t* src, int32_t count)
{
    int32_t i = 0;
    // Eight pixels (24 bytes) a step, read as three 64-bit words.
    for (; i + 8 <= count; i += 8) {
        uint64_t w[3];
        std::memcpy(w, src + 3 * i, 24);
        uint8_t bytes[24];
        std::memcpy(bytes, w, 24);
        for (int j = 0; j < 8; ++j)
            dst[i + j] = 0xFF000000u | (uint32_t(bytes[3 * j + 2]) << 16) | (uint32_t(bytes[3 * j + 1]) << 8) |
                         bytes[3 * j];
    }
    BGR24ToARGBRow(dst + i, src + 3 * i, count - i);
}

// Each pixel's alpha picks a 256-entry row of UnpremultiplyTable for its colour bytes; alpha is
// kept.
void UnpremultiplyCopyRow(uint32_t* dst, const uint32_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = src[i];
        const uint32_t a = A(p);
        const uint8_t* t = UnpremultiplyTable + a * 256;
        dst[i] = (a << 24) | (uint32_t(t[R(p)]) << 16) | (uint32_t(t[G(p)]) << 8) | t[B(p)];
    }
}

// Bits are read most significant first: pixel i is bit 7 - (i & 7) of byte i >> 3, and each output
// is 0 or 1.
void Unpack1To8(uint8_t* dst, const uint8_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = (src[i >> 3] >> (7 - (i & 7))) & 1;
}

// The table's entries lie 4 bytes apart: index v reads table[4v].
void Expand1To8Table(uint8_t* dst, const uint8_t* src, int32_t count, const uint8_t* table)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = table[4 * ((src[i >> 3] >> (7 - (i & 7))) & 1)];
}

void Expand1To32(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = palette[(src[i >> 3] >> (7 - (i & 7))) & 1];
}

// High nibble first: even pixels take bits 4 to 7, odd pixels bits 0 to 3.
void Unpack4To8(uint8_t* dst, const uint8_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = (i & 1) ? (src[i >> 1] & 15) : (src[i >> 1] >> 4);
}

void Expand4To8Table(uint8_t* dst, const uint8_t* src, int32_t count, const uint8_t* table)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = table[4 * ((i & 1) ? (src[i >> 1] & 15) : (src[i >> 1] >> 4))];
}

void Expand4To32(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = palette[(i & 1) ? (src[i >> 1] & 15) : (src[i >> 1] >> 4)];
}

void Expand8To8Table(uint8_t* dst, const uint8_t* src, int32_t count, const uint8_t* table)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = table[4 * src[i]];
}

void Expand8To32(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = palette[src[i]];
}

// x and y are the run's image position, so the 4 × 4 pattern stays tied to the image wherever the
// run starts.
void ARGBToRGB565DitherRow(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y)
{
    for (int32_t k = 0; k < count; ++k)
        dst[k] = Dither565(src[k], x + k, y);
}

// Same result as ARGBToRGB565DitherRow, stored four pixels at a time; the last count % 4 go one by
// one.
void ARGBToRGB565DitherRowMMX(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y)
{
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        uint16_t group[4];
        for (int j = 0; j < 4; ++j)
            group[j] = Dither565(src[k + j], x + k + j, y);
        std::memcpy(dst + k, group, sizeof group);
    }
    for (; k < count; ++k)
        dst[k] = Dither565(src[k], x + k, y);
}

void ARGBToRGB555DitherRow(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y)
{
    for (int32_t k = 0; k < count; ++k)
        dst[k] = Dither555(src[k], x + k, y);
}

// Same result as ARGBToRGB555DitherRow, in groups of four.
void ARGBToRGB555DitherRowMMX(uint16_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y)
{
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        uint16_t group[4];
        for (int j = 0; j < 4; ++j)
            group[j] = Dither555(src[k + j], x + k + j, y);
        std::memcpy(dst + k, group, sizeof group);
    }
    for (; k < count; ++k)
        dst[k] = Dither555(src[k], x + k, y);
}

// Each of the three level tables has 16 blocks of 256 entries chosen by the low row and column
// bits ((y & 3) · 1024 + (column & 3) · 256); the palette index is the sum of the three lookups.
void ARGBToPalette252DitherRow(uint8_t* dst, const uint32_t* src, int32_t count, int32_t x, int32_t y)
{
    for (int32_t k = 0; k < count; ++k) {
        const int offset = (y & 3) * 1024 + ((x + k) & 3) * 256;
        const uint32_t p = src[k];
        dst[k] = uint8_t(Palette252LevelTables[0][offset + R(p)] + Palette252LevelTables[1][offset + G(p)] +
                         Palette252LevelTables[2][offset + B(p)]);
    }
}

// Each curve maps i to low + (high - low) · (i / 255)^(1 / gamma) + 0.5, clamped to 0..255 and
// truncated: low 0, high 255, gamma 1 gives i; gamma 2 at i = 64 gives 127.75 + 0.5, so 128. A
// high below low gives a falling curve. Red goes at 512, green at 256, blue at 0.
void BuildLevelCurves(uint8_t* curves, const LevelCurveParams* p)
{
    struct Channel {
        float gamma;
        int32_t low, high;
        int offset;
    } channels[3] = {{p->redGamma, p->redLow, p->redHigh, 512},
                     {p->greenGamma, p->greenLow, p->greenHigh, 256},
                     {p->blueGamma, p->blueLow, p->blueHigh, 0}};
    for (const Channel& c : channels) {
        for (int i = 0; i < 256; ++i) {
            const double t = double(c.low) +
                             (double(c.high - c.low) * std::pow(i / 255.0, 1.0 / double(c.gamma)) + 0.5);
            // Clamped before the conversion: a gamma of 0 or below gives
            // infinities or NaN, which no integer holds.
            double v = t >= 0.0 ? t : 0.0;  // NaN fails the test and becomes 0
            if (v > 255.0)
                v = 255.0;
            curves[c.offset + i] = uint8_t(std::trunc(v));
        }
    }
}

// Curves on unpremultiplied pixels: alpha is kept and fully transparent pixels are left unchanged.
void ApplyCurvesRow(uint32_t* row, int32_t count, const uint8_t* curves)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = row[i];
        if (A(p) == 0)
            continue;
        row[i] = (p & 0xFF000000u) | (uint32_t(curves[512 + R(p)]) << 16) | (uint32_t(curves[256 + G(p)]) << 8) |
                 curves[B(p)];
    }
}

void ApplyCurvesPremulRow(uint32_t* row, int32_t count, const uint8_t* curves)
{
    for (int32_t i = 0; i < count; ++i)
        row[i] = CurvePremul(row[i], curves);
}

// Same results as ApplyCurvesPremulRow, two pixels per step.
void ApplyCurvesPremulRowMMX(uint32_t* row, int32_t count, const uint8_t* curves)
{
    int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const uint32_t a = CurvePremul(row[i], curves), b = CurvePremul(row[i + 1], curves);
        row[i] = a;
        row[i + 1] = b;
    }
    for (; i < count; ++i)
        row[i] = CurvePremul(row[i], curves);
}

void MaskTo65Row(uint8_t* dst, const uint8_t* src, int32_t count, uint32_t k)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t v = uint64_t(k) * src[i];
        dst[i] = v < (uint64_t(1) << 24) ? uint8_t(v >> 18) : 64;
    }
}

// Adds the scaled byte ((k · src) >> 18, truncated) to the level already there, capped at 64.
void AccumulateMask65Row(uint8_t* dst, const uint8_t* src, int32_t count, uint32_t k)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint64_t v = dst[i] + ((uint64_t(k) * src[i]) >> 18);
        dst[i] = v > 64 ? 64 : uint8_t(v);
    }
}

// Clears dstRows × dstPitch bytes, then accumulates src into dst once for each offset (dx, dy)
// within radius, shifted by (dx + radius, dy + radius); dst therefore needs width + 2 · radius
// columns and height + 2 · radius rows. A negative radius leaves dst cleared.
void SpreadMask65(uint8_t* dst, int32_t dstPitch, int32_t, int32_t dstRows, const uint8_t* src, int32_t srcPitch,
                  int32_t width, int32_t height, int32_t radius, int32_t strength)
{
    if (dstRows > 0 && dstPitch > 0)
        std::memset(dst, 0, size_t(dstRows) * size_t(dstPitch));
    if (radius < 0)
        return;
    // An integer distance from the smaller (lo) and larger (hi) of |dx| and |dy|, with truncating
    // divisions: (10, 0) gives 10, (10, 10) gives 0 + 10 + 3 - 0 - 0 = 13.
    auto distance = [](int32_t dx, int32_t dy) {
        const int32_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
        const int32_t lo = ax < ay ? ax : ay, hi = ax < ay ? ay : ax;
        const int32_t e = lo + lo / 2;
        return e / 64 + hi + e / 4 - hi / 128 - hi / 32;
    };
    // Each offset within radius weighs radius - d + 1; total sums those weights.
    int64_t total = 0;
    for (int32_t dy = -radius; dy <= radius; ++dy)
        for (int32_t dx = -radius; dx <= radius; ++dx) {
            const int32_t d = distance(dx, dy);
            if (d <= radius)
                total += radius - d + 1;
        }
    // unit divides 2^18 by the total weight, so at strength 256 the offsets' k add up to at most
    // 2^18, AccumulateMask65Row's one-to-one scale. Example radius 0: total 1, k = (2^18 · 1 ·
    // 256) >> 8 = 2^18, and dst becomes min(src, 64).
    const int64_t unit = total == 0 ? 0x40000 : 0x40000 / total;
    for (int32_t dy = -radius; dy <= radius; ++dy)
        for (int32_t dx = -radius; dx <= radius; ++dx) {
            const int32_t d = distance(dx, dy);
            if (d > radius)
                continue;
            const uint32_t k = uint32_t((unit * (radius - d + 1) * strength) >> 8);
            // Goes through the table entry, so whichever accumulateMask65Row is installed does the
            // work.
            for (int32_t h = 0; h < height; ++h)
                BlendFunctionTable.codec.accumulateMask65Row(dst + size_t(dy + radius + h) * size_t(dstPitch) +
                                                                 size_t(dx + radius),
                                                             src + size_t(h) * size_t(srcPitch), width, k);
        }
}

// Fills every codec entry with its portable form; the alias entry gets the same BGR24 conversion.
void InstallPortableCodecRows(CodecRowEntries& e)
{
    e.swapBytesRow = SwapBytesRow;
    e.swapRow = SwapRow;
    e.reverseBytesRow = ReverseBytesRow;
    e.mirrorRow = MirrorRow;
    e.copyWordsRow = CopyWordsRow;
    e.copyRowOpaque = CopyRowOpaque;
    e.greyRow = GreyRow;
    e.argbToGreyRow = ARGBToGreyRow;
    e.bgr24ToGreyRow = BGR24ToGreyRow;
    e.rgb555ToGreyRow = RGB555ToGreyRow;
    e.greyToARGBRow = GreyToARGBRow;
    e.rgb555ToARGBRow = RGB555ToARGBRow;
    e.bgr24ToARGBRow = BGR24ToARGBRow;
    e.bgr24ToARGBRowAlias = BGR24ToARGBRow;
    e.unpremultiplyCopyRow = UnpremultiplyCopyRow;
    e.unpack1To8 = Unpack1To8;
    e.expand1To8Table = Expand1To8Table;
    e.expand1To32 = Expand1To32;
    e.unpack4To8 = Unpack4To8;
    e.expand4To8Table = Expand4To8Table;
    e.expand4To32 = Expand4To32;
    e.expand8To8Table = Expand8To8Table;
    e.expand8To32 = Expand8To32;
    e.argbToRGB565DitherRow = ARGBToRGB565DitherRow;
    e.argbToRGB555DitherRow = ARGBToRGB555DitherRow;
    e.argbToPalette252DitherRow = ARGBToPalette252DitherRow;
    e.buildLevelCurves = BuildLevelCurves;
    e.applyCurvesRow = ApplyCurvesRow;
    e.applyCurvesPremulRow = ApplyCurvesPremulRow;
    e.maskTo65Row = MaskTo65Row;
    e.accumulateMask65Row = AccumulateMask65Row;
    e.spreadMask65 = SpreadMask65;
    e.decodeFilteredRowFrom = DecodeFilteredRowFrom;
    e.decodeFilteredRow = DecodeFilteredRow;
    e.riceRunDecodeRow = RiceRunDecodeRow;
    e.riceRunDecodePlane = RiceRunDecodePlane;
    e.deltaPlanesToXRGBRow = DeltaPlanesToXRGBRow;
    e.deltaPlanesToARGBRow = DeltaPlanesToARGBRow;
    e.lzssRingDecode = LzssRingDecode;
}

// Entries it does not name keep whatever they held.
void SelectCodecRows(CodecRowEntries& e, uint32_t features)
{
    // On every processor: the bit-scan entropy decoders and the fast ring
    // decoder.
    e.riceRunDecodeRow = RiceRunDecodeRowScan;
    e.riceRunDecodePlane = RiceRunDecodePlaneScan;
    e.lzssRingDecode = LzssRingDecodeFast;
    // With MMX the conversions of this file switch to their grouped twins, which give the same
    // results as the portable forms.
    if (features & CPU_MMX) {
        e.bgr24ToARGBRow = BGR24ToARGBRowMMX;
        e.bgr24ToARGBRowAlias = BGR24ToARGBRowMMX;
        e.argbToRGB565DitherRow = ARGBToRGB565DitherRowMMX;
        e.argbToRGB555DitherRow = ARGBToRGB555DitherRowMMX;
        e.applyCurvesPremulRow = ApplyCurvesPremulRowMMX;
        e.deltaPlanesToXRGBRow = DeltaPlanesToXRGBRowMMX;
        e.deltaPlanesToARGBRow = DeltaPlanesToARGBRowMMX;
        // The MMX form and the SSE form (with MMX extensions and SSE) of
        // the filtered-row decoder behave alike: whole 8-pixel blocks.
        e.decodeFilteredRow = DecodeFilteredRowSSE;
    }
    // The prefetching decoders replace the scan ones only when MMX and its extensions are both
    // present.
    if ((features & CPU_MMX) && (features & CPU_MMX_EXT)) {
        e.riceRunDecodeRow = RiceRunDecodeRowScanPrefetch;
        e.riceRunDecodePlane = RiceRunDecodePlaneScanPrefetch;
    }
}
