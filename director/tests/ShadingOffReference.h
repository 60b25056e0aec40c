// The shading-off fade's blur pass by its definition, for the tests that
// hold the fast passes against it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The pass by its definition, pixel by pixel: the border refilled from the
// nearest pixel of the picture area, then each picture pixel the 11 x 11
// sum of the padded picture before the pass, x 541 >> 16, per colour byte.
inline std::vector<uint32_t> ShadingOffReferencePass(std::vector<uint32_t> q, int32_t width, int32_t height)
{
    const int32_t w = width - 11, h = height - 11;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t sx = std::clamp(x, 5, 5 + w - 1), sy = std::clamp(y, 5, 5 + h - 1);
            q[size_t(y * width + x)] = q[size_t(sy * width + sx)];
        }
    std::vector<uint32_t> out = q;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t pixel = q[size_t((y + 5) * width + x + 5)] & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                int32_t sum = 0;
                for (int32_t j = 0; j < 11; ++j)
                    for (int32_t i = 0; i < 11; ++i)
                        sum += int32_t((q[size_t((y + j) * width + x + i)] >> shift) & 0xFF);
                pixel |= uint32_t((sum * 541) >> 16) << shift;
            }
            out[size_t((y + 5) * width + x + 5)] = pixel;
        }
    return out;
}
