// IGDrawTarget: an image without alpha that sprites draw into, with the list
// of its areas to redraw and the colour those areas are cleared to first.
// The root job's frame target (and the private targets of sprite effectors)
// are of this kind; the display shows the top one.
#pragma once

#include <cstdint>

#include "graphics/IGMultiRects.h"
#include "kernel/IUnknown.h"
#include "platform/Win32Types.h"

struct IGBg;

struct IGDrawTarget : IUnknown {
    // Always true.
    virtual bool IsReady() = 0;
    // Makes a new image of the size (no alpha, drawable with GDI) and sets
    // the dirty grid over it (cells 16 x 32). Calling it again replaces the
    // image and resets the grid. 0.
    virtual HRESULT Init(const SIZE* size) = 0;
    virtual const SIZE* GetSize() = 0;
    // 0xOOBBGGRR: red in the low byte, opacity in the high byte. Opaque
    // black at construction. 0.
    virtual HRESULT SetBackColor(uint32_t color) = 0;
    // Fills the rectangle with the back colour at its opacity (nothing at
    // opacity 0, which returns 0); otherwise the fill's result.
    virtual HRESULT ClearRect(const RECT* rect) = 0;
    // The dirty list (not counted).
    virtual IGMultiRects* GetMultiRects() = 0;
    // The image (not counted), null before Init.
    virtual IGBg* GetImage() = 0;
};
