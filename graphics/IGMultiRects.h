// IGMultiRects: the list of areas that must be redrawn (and shown) in a
// frame. Areas are collected in a fixed grid of cells, each keeping one
// bounding rectangle, and handed back as rectangles merged along cell rows.
//
// Used by the root job (its frame and present lists, cleared every frame),
// by every draw target (IGDrawTarget::GetMultiRects) and by the display.
// Main thread only.
#pragma once

#include "kernel/IUnknown.h"
#include "platform/Win32Types.h"

struct SpriteState;
struct VeskVector3;

struct IGMultiRects : IUnknown {
    // Every cell clean; nothing dirty.
    virtual HRESULT Clear() = 0;
    // Adds an area (cut to the bounds; an empty one is ignored). Null, or an
    // area covering the bounds, makes everything dirty. Always 0.
    virtual HRESULT AddRect(const RECT* rect) = 0;
    // AddRect of each of the other list's rectangles, in its order.
    virtual HRESULT AddRects(IGMultiRects* other) = 0;
    // Adds the bounding box of four corners: {min x, min y, max x + 1,
    // max y + 1}, each coordinate truncated toward zero first; z is not read.
    virtual HRESULT AddQuadBounds(const VeskVector3& c0, const VeskVector3& c1, const VeskVector3& c2,
                                  const VeskVector3& c3) = 0;
    // Adds a sprite's screen area when the state is visible.
    virtual HRESULT AddSpriteBounds(const SpriteState* state) = 0;
    // Number of rectangles: 1 when everything is dirty.
    virtual int GetCount() = 0;
    // The rectangles (the bounds when everything is dirty; a pointer to one
    // zero rectangle when there are none). Valid until the next change.
    virtual const RECT* GetRects() = 0;
    // The union of the rectangles (the bounds when everything is dirty), or
    // null when there are none.
    virtual const RECT* GetBoundingRect() = 0;
    // Sets the bounds (starting at 0, 0) and the cell size, and cleans every
    // cell; the all-dirty mark is kept.
    virtual HRESULT Init(const RECT* bounds, const SIZE* cellSize) = 0;
};
