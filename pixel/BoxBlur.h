// Box blur: every pixel of an area replaced, in place, by the mean of a
// rectangular window around it. Plain mode averages all four channels; the
// alpha-weighted mode weights colours by alpha and divides by the mean alpha.
// The software image's Blur entry calls these.
#pragma once

#include <cstdint>

#include "pixel/SurfaceView.h"

// Kernel-table entries of the blur. A column-sum record holds four lanes
// B, G, R, A of 16 or 32 bits.
using BlurColumnUpdate16Fn = void (*)(uint16_t* sums, const uint32_t* entering,
                                      const uint32_t* leaving, int32_t columns);
using BlurColumnUpdate32Fn = void (*)(uint32_t* sums, const uint32_t* entering,
                                      const uint32_t* leaving, int32_t columns);
using BlurRowPass16Fn = void (*)(uint32_t* out, uint32_t* runningSums, const uint16_t* entering,
                                 const uint16_t* leaving, uint32_t n, int32_t count);
using BlurRowPass32Fn = void (*)(uint32_t* out, uint32_t* runningSums, const uint32_t* entering,
                                 const uint32_t* leaving, uint32_t n, int32_t count);

// Portable kernels.
void BlurColumnUpdate16(uint16_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t columns);
void BlurColumnUpdateAlpha16(uint16_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t columns);
void BlurColumnUpdate32(uint32_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t columns);
void BlurColumnUpdateAlpha32(uint32_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t columns);
void BlurRowPass16(uint32_t* out, uint32_t* runningSums, const uint16_t* entering, const uint16_t* leaving, uint32_t n, int32_t count);
void BlurRowPassAlpha16(uint32_t* out, uint32_t* runningSums, const uint16_t* entering, const uint16_t* leaving, uint32_t n, int32_t count);
void BlurRowPass32(uint32_t* out, uint32_t* runningSums, const uint32_t* entering, const uint32_t* leaving, uint32_t n, int32_t count);
void BlurRowPassAlpha32(uint32_t* out, uint32_t* runningSums, const uint32_t* entering, const uint32_t* leaving, uint32_t n, int32_t count);

// The 32-bit row passes of the vector set: the mean is taken by multiplying
// with floor(2^32 / n) and keeping the upper 32 bits, which can come out one
// lower than the exact division (n = 300, sum 150: 0 instead of 1). Written
// here as plain integer code; these are what the kernel table holds, so that
// every machine gives the same pixels.
void BlurRowPass32MMXPrefetch(uint32_t* out, uint32_t* runningSums, const uint32_t* entering, const uint32_t* leaving, uint32_t n, int32_t count);
void BlurRowPassAlpha32MMXPrefetch(uint32_t* out, uint32_t* runningSums, const uint32_t* entering, const uint32_t* leaving, uint32_t n, int32_t count);

// Vector forms of the plain blur's column updates and installed row passes
// (same sums and means), for a processor with SSE4.1.
struct BlurFastSet {
    BlurColumnUpdate16Fn columnUpdate16;
    BlurColumnUpdate32Fn columnUpdate32;
    BlurRowPass16Fn rowPass16;
    BlurRowPass32Fn rowPass32;  // the reciprocal mean of the installed set
};
extern const BlurFastSet BlurRowsFast;
bool BlurRowsFastUsable();
// The 32-bit column update eight lanes at a time and the row passes two
// pixels at a time, for a processor with AVX2.
extern const BlurColumnUpdate32Fn BlurColumnUpdate32AVX2;
extern const BlurRowPass16Fn BlurRowPass16AVX2;
extern const BlurRowPass32Fn BlurRowPass32AVX2;
bool BlurRowsAVX2Usable();

// The window means.
inline uint32_t BlurMean16(uint32_t s, uint32_t n) { return ((s + n / 2) * (65536 / n)) >> 16; }
inline uint32_t BlurMean32(uint32_t s, uint32_t n) { return (s + n / 2) / n; }
inline uint32_t BlurMean32Reciprocal(uint32_t s, uint32_t n) {
    return static_cast<uint32_t>((static_cast<uint64_t>(s + n / 2) * ((uint64_t{1} << 32) / n)) >> 32);
}

// Area and kernel as RECTs; the kernel holds offsets (kl, kt, kr, kb): the
// window of (x, y) is columns x + kl .. x + kr and rows y + kt .. y + kb.
// false when the clipped area is empty, the kernel is all zeros or the
// kernel does not contain the offset (0, 0); true otherwise (also when the
// kernel has 2^24 pixels or more and nothing is done).
bool BoxBlur(const PixelBufferView& image, const RECT* area, const RECT* kernel);
bool BoxBlurAlpha(const PixelBufferView& image, const RECT* area, const RECT* kernel);
bool BoxBlurRect(const PixelBufferView& image, const RECT* area, const RECT* kernel, int mode);
