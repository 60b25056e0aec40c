// IGDrawTarget: an image to draw a frame into, with its dirty list. The root
// job draws each layer into one; the display presents the root's.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"
#include "platform/Win32Types.h"

struct IGBg;
struct IGMultiRects;

struct IGDrawTarget : IUnknown {
    // Always true for the 2-D target.
    virtual bool IsReady() = 0;
    // Makes the image of that size and resets the dirty grid. 0.
    virtual HRESULT Init(const SIZE* size) = 0;
    virtual const SIZE* GetSize() = 0;
    // 0xOOBBGGRR. 0.
    virtual HRESULT SetBackColor(uint32_t color) = 0;
    // Fills the rectangle with the back colour unless its opacity is 0.
    virtual HRESULT ClearRect(const RECT* rect) = 0;
    // The target's dirty list (not counted).
    virtual IGMultiRects* GetMultiRects() = 0;
    // The image (not counted), null before Init.
    virtual IGBg* GetImage() = 0;
    virtual ~IGDrawTarget() = default;
};
