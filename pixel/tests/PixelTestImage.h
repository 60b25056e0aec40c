// Small images built in code for the pixel tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "pixel/SurfaceDrivers.h"

struct TestImage {
    int32_t width = 0, height = 0, stride = 0;  // stride in pixels
    std::vector<uint32_t> px;

    TestImage() = default;
    // pad: extra pixels at the end of each row (never drawn into).
    TestImage(int32_t w, int32_t h, uint32_t fill = 0, int32_t pad = 0)
        : width(w), height(h), stride(w + pad), px(static_cast<size_t>((w + pad) * h), fill) {}

    uint32_t& at(int32_t x, int32_t y) { return px[static_cast<size_t>(y * stride + x)]; }
    uint32_t at(int32_t x, int32_t y) const { return px[static_cast<size_t>(y * stride + x)]; }

    template <class P>
    Surface<P> View() { return Surface<P>(px.data(), width, height, stride * 4); }
    ARGBView Argb() { return View<PixelARGB>(); }
    XRGBView Xrgb() { return View<PixelXRGB>(); }
    PixelBufferView Buffer() { return PixelBufferView{px.data(), stride * 4, width, height}; }

    void Randomize(std::mt19937& rng) {
        for (auto& p : px) p = static_cast<uint32_t>(rng());
    }
    // Alpha drawn mostly from the interesting values 0, 255 and in between.
    void RandomizeAlphaMix(std::mt19937& rng) {
        for (auto& p : px) {
            uint32_t v = static_cast<uint32_t>(rng());
            const uint32_t pick = v % 4;
            const uint32_t a = pick == 0 ? 0 : pick == 1 ? 255 : (v >> 24);
            p = (v & 0xFFFFFF) | (a << 24);
        }
    }
    bool operator==(const TestImage& o) const { return px == o.px; }
};
