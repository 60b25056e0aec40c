// IGMultiRects: a list of dirty rectangles kept on a grid of cells (one
// bounding rectangle per cell, merged row-wise on output). The root job keeps
// three per frame; every draw target has one.
#pragma once

#include "kernel/IUnknown.h"
#include "platform/Win32Types.h"

struct SpriteState;

struct IGMultiRects : IUnknown {
    // Every cell clean.
    virtual void Clear() = 0;
    // Adds a rectangle (cut to the bounds); null marks everything dirty.
    virtual void AddRect(const RECT* rect) = 0;
    // Adds every rectangle of other, in its order.
    virtual void AddRects(IGMultiRects* other) = 0;
    // Adds the bounds of four corners (x, y, z each; z not read).
    virtual void AddQuadBounds(const float* c0, const float* c1, const float* c2, const float* c3) = 0;
    // Adds a sprite state's screen area when it is visible.
    virtual void AddSpriteBounds(const SpriteState* state) = 0;
    // The merged rectangles (rebuilt when stale).
    virtual int GetCount() = 0;
    virtual const RECT* GetRects() = 0;
    virtual const RECT* GetBoundingRect() = 0;
    virtual ~IGMultiRects() = default;
    // Sets the bounds and the cell size and makes every cell clean.
    virtual void Init(const RECT* bounds, const SIZE* cellSize) = 0;
};
