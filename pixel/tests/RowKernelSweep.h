// Sweeps of a blend row kernel against an independent per-pixel model.
//
// One row holds every (source, destination) pair of a colour channel spread
// over the three colour channels; the destination alpha runs through all
// 256 values in every row. The source alpha is fixed per row and swept over all 256 values
// (a coarser grid under the sanitizer build, ends included), so each colour
// channel sees every (s, d, sa) triple and the alpha every (sa, da) pair.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pixel/kernels/RowKernelTypes.h"

#if defined(__SANITIZE_ADDRESS__)
#define VESK_SWEEP_REDUCED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_SWEEP_REDUCED 1
#endif
#endif

namespace sweep {

// floor(a / b) for b > 0, also for negative a.
inline int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int32_t MixRef(int32_t d, int32_t s, int32_t w) { return d + FloorDiv((s - d) * w, 256); }
inline uint32_t B(uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }
inline uint32_t Word(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }

#ifdef VESK_SWEEP_REDUCED
constexpr uint32_t kAlphaStep = 51, kEdgeAlphaStep = 51, kOpacityStep = 23;
#else
constexpr uint32_t kAlphaStep = 1, kEdgeAlphaStep = 15, kOpacityStep = 1;
#endif

// Alpha values 0, step, 2 * step, ... and 255.
inline std::vector<uint32_t> AlphaValues(uint32_t step) {
    std::vector<uint32_t> v;
    for (uint32_t a = 0; a < 255; a += step) v.push_back(a);
    v.push_back(255);
    return v;
}

// 21846 pixels: colour channel c of pixel j holds pair 3j + c (mod 65536) as
// (source, destination) = (pair & 255, pair >> 8), so the three channels
// together hold every pair.
constexpr uint32_t kRowPixels = 21846;
inline void MakeRows(uint32_t sa, std::vector<uint32_t>& d, std::vector<uint32_t>& s) {
    d.resize(kRowPixels);
    s.resize(kRowPixels);
    for (uint32_t j = 0; j < kRowPixels; ++j) {
        uint32_t sw = sa << 24, dw = ((j * 31 + (j >> 8)) & 255) << 24;
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t pair = (3 * j + c) & 0xFFFF;
            sw |= (pair & 255) << (8 * c);
            dw |= (pair >> 8) << (8 * c);
        }
        s[j] = sw;
        d[j] = dw;
    }
}

// Compares a row result with the model (d, s, o) -> pixel; reports the
// first few differences. Returns the number of differing pixels.
template <class Model>
int CompareRow(const std::vector<uint32_t>& before, const std::vector<uint32_t>& src,
               const std::vector<uint32_t>& got, uint32_t o, const Model& model, const std::string& what) {
    int bad = 0;
    for (size_t j = 0; j < got.size(); ++j) {
        const uint32_t want = model(before[j], src[j], o);
        if (got[j] != want && ++bad <= 3)
            ADD_FAILURE() << what << ": d=" << std::hex << before[j] << " s=" << src[j] << " o=" << std::dec << o
                          << " got " << std::hex << got[j] << " want " << want;
    }
    return bad;
}

// Every (s, d) pair of each colour channel and every (sa, da) pair, for the
// given source alphas, at one opacity.
template <class Run, class Model>
void SweepAlpha(const Run& run, const Model& model, uint32_t o, uint32_t step, const std::string& what) {
    std::vector<uint32_t> d, s, out;
    for (uint32_t sa : AlphaValues(step)) {
        MakeRows(sa, d, s);
        out = d;
        run(out.data(), s.data(), int32_t(out.size()));
        if (CompareRow(d, s, out, o, model, what + " sa=" + std::to_string(sa))) return;
    }
}

// Every opacity 1..254 over every (s, d) pair, the source alpha running
// through all values along the row (every (sa, o) pair too).
template <class Kernel, class Model>
void SweepOpacity(const Kernel& run, const Model& model, const std::string& what) {
    std::vector<uint32_t> d, s, out;
    MakeRows(0, d, s);
    for (uint32_t j = 0; j < s.size(); ++j) s[j] = (s[j] & 0xFFFFFF) | (((j * 97 + (j >> 8)) & 255) << 24);
    for (uint32_t o = 1; o <= 254; o += kOpacityStep) {
        out = d;
        run(out.data(), s.data(), int32_t(out.size()), o);
        if (CompareRow(d, s, out, o, model, what)) return;
    }
}

// An opacity kernel: (s, d, sa) at the edge opacities, then every opacity.
template <class Kernel, class Model>
void SweepOpacityKernel(const Kernel& k, const Model& model, const std::string& what) {
    for (uint32_t o : {1u, 2u, 127u, 128u, 129u, 253u, 254u})
        SweepAlpha([&k, o](uint32_t* d, const uint32_t* s, int32_t n) { k(d, s, n, o); }, model, o, kEdgeAlphaStep,
                   what + " o=" + std::to_string(o));
    SweepOpacity(k, model, what);
}

template <class Kernel, class Model>
void SweepFullKernel(const Kernel& k, const Model& model, const std::string& what) {
    SweepAlpha([&k](uint32_t* d, const uint32_t* s, int32_t n) { k(d, s, n); }, model, 255, kAlphaStep, what);
}

// A count of 0 or below writes nothing.
template <class Run>
void ExpectNothingForEmptyCounts(const Run& run, const std::string& what) {
    std::vector<uint32_t> d(4, 0x12345678u), s(4, 0xFF808080u);
    for (int32_t n : {0, -1, -100}) {
        run(d.data(), s.data(), n);
        EXPECT_EQ(d, std::vector<uint32_t>(4, 0x12345678u)) << what << " n=" << n;
    }
}

}  // namespace sweep
