// VeskMultiRects: the dirty-cell grid behind IGMultiRects.
//
// The bounds (an image's rectangle, so they start at 0, 0) are cut into
// cells; each cell keeps one rectangle, the union of everything added inside
// it. The output is rebuilt on demand by walking each row of cells and
// merging neighbours whose rectangles meet edge to edge with the same top
// and bottom. However many sprites touch a cell, the output never holds more
// than one rectangle per cell.
//
// The class is written inline so that the root job (in the kernel library)
// can make its region lists without linking the graphics library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "graphics/IGMultiRects.h"
#include "graphics/SpriteState.h"
#include "kernel/FloatToInt.h"

// One grid cell; dirty is in coordinates relative to the bounds' top-left corner and means
// something only while state is 1.
struct DirtyCell {
    int16_t state = 0; // 0 clean, 1 holds a rectangle
    RECT dirty = {0, 0, 0, 0};
};

class VeskMultiRects final : public VeskCountWord<VeskMultiRects, IGMultiRects> {
public:
    // Reserving up front spares rebuilds from growing the vector until more than 10000 rectangles
    // are output.
    VeskMultiRects() { m_output.reserve(10000); }

    // Keeps the grid and its sizes; only contents and the all-dirty flag are reset, and a rebuild
    // is scheduled.
    HRESULT Clear() override
    {
        for (DirtyCell& cell : m_cells) {
            cell.state = 0;
            cell.dirty = {0, 0, 0, 0};
        }
        m_rebuildPending = true;
        m_allDirty = false;
        return S_OK;
    }

    HRESULT AddRect(const RECT* rect) override
    {
        // Null marks the whole bounds dirty: GetCount then reports 1 and GetRects returns the
        // bounds.
        if (rect == nullptr) {
            m_allDirty = true;
            m_rebuildPending = true;
            return S_OK;
        }
        // Clipped to the bounds; a rectangle entirely outside them, or empty, is dropped.
        RECT r = {std::max(rect->left, m_bounds.left), std::max(rect->top, m_bounds.top),
                  std::min(rect->right, m_bounds.right), std::min(rect->bottom, m_bounds.bottom)};
        if (r.left >= r.right || r.top >= r.bottom)
            return S_OK;
        // A rectangle equal to the bounds is treated like null, and no cell is touched.
        if (r.left == m_bounds.left && r.top == m_bounds.top && r.right == m_bounds.right &&
            r.bottom == m_bounds.bottom) {
            m_allDirty = true;
            m_rebuildPending = true;
            return S_OK;
        }
        m_rebuildPending = true;
        if (m_cells.empty())
            return S_OK;
        const int32_t cw = m_cellWidth;
        const int32_t ch = m_cellHeight;
        const int32_t L = m_bounds.left;
        const int32_t T = m_bounds.top;
        // c0..c1 and r0..r1 are the touched columns and rows; x0 and y0 are the left and top
        // offsets inside the first cell, x1 and y1 the right and bottom ends inside the last. With
        // 16x32 cells and {10,5,40,40}: columns 0..2, x0 10, x1 8; rows 0..1, y0 5, y1 8.
        const int32_t c0 = (r.left - L) / cw;
        const int32_t x0 = (r.left - L) % cw;
        const int32_t c1 = (r.right - L - 1) / cw;
        const int32_t x1 = (r.right - L - 1) % cw + 1;
        const int32_t r0 = (r.top - T) / ch;
        const int32_t y0 = (r.top - T) % ch;
        const int32_t r1 = (r.bottom - T - 1) / ch;
        // Same value as the remainder-plus-one used for x1: 40 - 32 = 8, and 39 % 32 + 1 = 8.
        const int32_t y1 = r.bottom - T - r1 * ch;
        for (int32_t i = r0; i <= r1; ++i) {
            for (int32_t j = c0; j <= c1; ++j) {
                // A middle cell takes the whole cell, cut at the bounds in the last column or row;
                // edge cells are cut at the rectangle's edges. In the example row 0 gets
                // {10,5,16,32}, {16,5,32,32} and {32,5,40,32}.
                RECT piece = {j * cw, i * ch, std::min(m_bounds.right, (j + 1) * cw),
                              std::min(m_bounds.bottom, (i + 1) * ch)};
                if (j == c0)
                    piece.left = j * cw + x0;
                if (j == c1)
                    piece.right = j * cw + x1;
                if (i == r0)
                    piece.top = i * ch + y0;
                if (i == r1)
                    piece.bottom = i * ch + y1;
                DirtyCell& cell = m_cells[size_t(i) * size_t(m_columns) + size_t(j)];
                if (cell.state == 0) {
                    cell.dirty = piece;
                    cell.state = 1;
                } else {
                    // Union is the bounding box, so two separate additions in one cell also cover
                    // the pixels between them.
                    cell.dirty = Union(cell.dirty, piece);
                }
            }
        }
        return S_OK;
    }

    HRESULT AddRects(IGMultiRects* other) override
    {
        if (other == nullptr)
            return S_OK;
        const int count = other->GetCount();
        // Copied first: adding to ourselves would rebuild the list we read.
        std::vector<RECT> rects(other->GetRects(), other->GetRects() + count);
        for (const RECT& r : rects)
            AddRect(&r);
        return S_OK;
    }

    HRESULT AddQuadBounds(const VeskVector3& c0, const VeskVector3& c1, const VeskVector3& c2,
                          const VeskVector3& c3) override
    {
        const RECT r = QuadBounds(c0, c1, c2, c3);
        return AddRect(&r);
    }

    HRESULT AddSpriteBounds(const SpriteState* state) override
    {
        RECT area;
        if (SpriteArea(state, &area))
            AddRect(&area);
        return S_OK;
    }

    int GetCount() override
    {
        // Each reader rebuilds first, and Rebuild does nothing unless something changed since the
        // last one.
        Rebuild();
        if (m_allDirty)
            return 1;
        return int(m_output.size());
    }

    const RECT* GetRects() override
    {
        Rebuild();
        if (m_allDirty)
            return &m_bounds;
        if (m_output.empty())
            return &kNoRect;
        return m_output.data();
    }

    const RECT* GetBoundingRect() override
    {
        Rebuild();
        if (m_allDirty)
            return &m_bounds;
        if (m_output.empty())
            return nullptr;
        return &m_boundingRect;
    }

    HRESULT Init(const RECT* bounds, const SIZE* cellSize) override
    {
        m_bounds = *bounds;
        // Clamped to 1 so the divisions in AddRect never divide by zero.
        m_cellWidth = std::max<int32_t>(cellSize->cx, 1);
        m_cellHeight = std::max<int32_t>(cellSize->cy, 1);
        const int32_t w = std::max<int32_t>(m_bounds.right - m_bounds.left, 0);
        const int32_t h = std::max<int32_t>(m_bounds.bottom - m_bounds.top, 0);
        // Rounded up: a width of 100 with 16-pixel cells gives 7 columns, the last covering only
        // 96 to 100.
        m_columns = (w + m_cellWidth - 1) / m_cellWidth;
        m_rows = (h + m_cellHeight - 1) / m_cellHeight;
        // Earlier cell contents are discarded, and all cells start clean.
        m_cells.assign(size_t(m_columns) * size_t(m_rows), DirtyCell());
        m_output.clear();
        m_rebuildPending = true;
        return S_OK;
    }

    // The screen area of a sprite state; false when it has none (invisible,
    // or clipped away).
    static bool SpriteArea(const SpriteState* state, RECT* out)
    {
        if (state == nullptr || !state->visible)
            return false;
        RECT area;
        if (state->matrixFlag) {
            area = QuadBounds(state->corners[0], state->corners[1], state->corners[2], state->corners[3]);
        } else {
            // The position is truncated toward zero before the origin is subtracted: x 10.7,
            // origin 2.5, width 8 give left 7 and right 15.
            const float px = std::trunc(state->position.x);
            const float py = std::trunc(state->position.y);
            area.left = TruncToInt32(px - state->origin.x);
            area.top = TruncToInt32(py - state->origin.y);
            area.right = TruncToInt32((px - state->origin.x) + float(state->width));
            area.bottom = TruncToInt32((py - state->origin.y) + float(state->height));
        }
        // An empty clipped area means no area; without clipFlag an empty area is still returned,
        // and AddRect drops it.
        if (state->clipFlag) {
            area = {std::max(area.left, state->clip.left), std::max(area.top, state->clip.top),
                    std::min(area.right, state->clip.right), std::min(area.bottom, state->clip.bottom)};
            if (area.left >= area.right || area.top >= area.bottom)
                return false;
        }
        *out = area;
        return true;
    }

    static RECT QuadBounds(const VeskVector3& c0, const VeskVector3& c1, const VeskVector3& c2,
                           const VeskVector3& c3)
    {
        const int32_t xs[4] = {TruncToInt32(c0.x), TruncToInt32(c1.x), TruncToInt32(c2.x), TruncToInt32(c3.x)};
        const int32_t ys[4] = {TruncToInt32(c0.y), TruncToInt32(c1.y), TruncToInt32(c2.y), TruncToInt32(c3.y)};
        const int32_t maxX = *std::max_element(xs, xs + 4);
        const int32_t maxY = *std::max_element(ys, ys + 4);
        // Adding 1 makes right and bottom exclusive edges that still cover the pixel at the
        // largest coordinate: xs 3, 10, 7, 3 give left 3, right 11; INT32_MAX is left as is so the
        // sum cannot overflow.
        return {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                maxX == INT32_MAX ? maxX : maxX + 1, maxY == INT32_MAX ? maxY : maxY + 1};
    }

    // For tests: the rectangle a cell holds (row i, column j), or null when
    // the cell is clean.
    const RECT* GetCellRectForTesting(int i, int j) const
    {
        const DirtyCell& cell = m_cells[size_t(i) * size_t(m_columns) + size_t(j)];
        // The rectangle is relative to the bounds' top-left corner.
        return cell.state ? &cell.dirty : nullptr;
    }

private:
    static RECT Union(const RECT& a, const RECT& b)
    {
        return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
    }

    void Rebuild()
    {
        // While all dirty the output list is not read, so the work waits until Clear resets the
        // flag; m_rebuildPending stays as it was.
        if (!m_rebuildPending || m_allDirty)
            return;
        m_output.clear();
        for (int32_t i = 0; i < m_rows; ++i) {
            bool open = false;
            RECT run = {0, 0, 0, 0};
            for (int32_t j = 0; j < m_columns; ++j) {
                const DirtyCell& cell = m_cells[size_t(i) * size_t(m_columns) + size_t(j)];
                if (cell.state == 0) {
                    if (open)
                        CloseRun(run);
                    open = false;
                    continue;
                }
                // A run grows only when the next cell's rectangle starts at the run's right edge
                // with the same top and bottom, as pieces of one added rectangle do across cell
                // borders; the example gives {10,5,40,32} and {10,32,40,40}.
                if (open && cell.dirty.left == run.right && cell.dirty.top == run.top &&
                    cell.dirty.bottom == run.bottom) {
                    run.right = cell.dirty.right;
                    continue;
                }
                if (open)
                    CloseRun(run);
                run = cell.dirty;
                open = true;
            }
            if (open)
                CloseRun(run);
        }
        m_rebuildPending = false;
    }

    void CloseRun(RECT run)
    {
        // Moves the run from cell coordinates to those of the bounds.
        run.left += m_bounds.left;
        run.right += m_bounds.left;
        run.top += m_bounds.top;
        run.bottom += m_bounds.top;
        // The first run of a rebuild replaces the stale bounding rectangle, because the output was
        // cleared at the start.
        m_boundingRect = m_output.empty() ? run : Union(m_boundingRect, run);
        m_output.push_back(run);
    }

    static inline const RECT kNoRect = {0, 0, 0, 0};

    bool m_rebuildPending = true;
    bool m_allDirty = false;
    RECT m_bounds = {0, 0, 0, 0};
    // Defaults only; Init replaces both before any cell exists.
    int32_t m_cellWidth = 16;
    int32_t m_cellHeight = 32;
    int32_t m_columns = 0;
    int32_t m_rows = 0;
    std::vector<DirtyCell> m_cells;
    std::vector<RECT> m_output;
    // Meaningful only while m_output is non-empty.
    RECT m_boundingRect = {0, 0, 0, 0};
};
