// Pixel views and the clip record shared by the surface drivers.
//
// A view is a small record that the software image builds on the stack over
// its own pixels (or a source image's) before it calls a driver: pixel
// pointer, rectangle {0, 0, width, height}, size, pitch and row table. The
// pixel type says how a driver reads the top byte: straight alpha for
// PixelARGB, nothing for PixelXRGB. PixelBufferView is the plainer view of
// the generic drivers (box blur and the kernel-table drivers).
#pragma once

#include <cstdint>

#include "platform/Win32Types.h"

// Pixel word: blue bits 0-7, green 8-15, red 16-23, alpha (or an ignored
// byte) 24-31.
struct PixelARGB {};
struct PixelXRGB {};

class SurfaceBase {
public:
    SurfaceBase() = default;
    SurfaceBase(void* bits, int32_t width, int32_t height, int32_t pitchBytes,
                uint32_t* const* rows = nullptr)
        : pixels(static_cast<uint8_t*>(bits)), rect{0, 0, width, height},
          size{width, height}, pitch(pitchBytes), rowTable(rows) {}

    int GetPitch() const { return pitch; }
    const RECT* GetRect() const { return &rect; }
    const SIZE* GetSize() const { return &size; }
    int32_t Width() const { return size.cx; }
    int32_t Height() const { return size.cy; }

    uint32_t* Row(int32_t y) const {
        if (rowTable) return rowTable[y];
        return reinterpret_cast<uint32_t*>(pixels + static_cast<intptr_t>(y) * pitch);
    }
    uint32_t* At(int32_t x, int32_t y) const { return Row(y) + x; }

    uint8_t* pixels = nullptr;
    RECT rect{0, 0, 0, 0};
    SIZE size{0, 0};
    int32_t pitch = 0;
    uint32_t* const* rowTable = nullptr;
};

template <class PixelType>
class Surface : public SurfaceBase {
public:
    using SurfaceBase::SurfaceBase;
};

struct PixelBufferView {
    uint32_t* pixels = nullptr;  // row 0
    int32_t pitch = 0;           // bytes
    int32_t width = 0;
    int32_t height = 0;

    uint32_t* Row(int32_t y) const {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                           static_cast<intptr_t>(y) * pitch);
    }
};

// Result of the clip routines: the clipped rectangles and, for a scaled blit,
// the nearest-neighbour (or 16.16 bilinear) stepping values.
struct BlitClip {
    RECT srcRect{0, 0, 0, 0};
    RECT dstRect{0, 0, 0, 0};
    uint8_t unscaled = 1;
    int32_t xError = 0;
    int32_t yError = 0;
    int32_t xRemainder = 0;
    int32_t yRemainder = 0;
    int32_t xStep = 0;
    int32_t yStep = 0;
    int32_t xDenominator = 0;
    int32_t yDenominator = 0;
};

