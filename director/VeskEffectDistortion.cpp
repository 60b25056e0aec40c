// The distortion mesh: grid, motion and drawing.
#include "director/VeskEffectDistortion.h"

#include <algorithm>
#include <cmath>

#include "kernel/FloatToInt.h"
#include "platform/CrtRand.h"

VeskEffectDistortion::VeskEffectDistortion(int32_t cellWidth, int32_t cellHeight, float angleRate, float speedRate)
{
    m_distortion = new DistortionPulugin(cellWidth, cellHeight, angleRate, speedRate);
    SetPlugin(m_distortion);
}

VeskEffectDistortion::~VeskEffectDistortion() = default;

using Plugin = VeskEffectDistortion::DistortionPulugin;

namespace {

// The radius of a point's circle is a quarter of the cell width, truncated:
// in cells narrower than this it is 0 and no point ever moves.
constexpr int32_t kNarrowestMovingCell = 4;

// Every cell is one quad drawn each frame and every point moved each frame,
// so the grid's cost follows their numbers. The finest grid of square cells
// whose points move, cells of 4 x 4 pixels, bounds them: a grid of more
// cells or more points than it on the same picture has its cells made
// taller (the width, which sets how far the points move, stays) until it
// has no more. Cells of at least 4 x 4 pixels are never changed.
constexpr int64_t kBoundingCell = kNarrowestMovingCell;

int64_t CellsAcross(int64_t size, int64_t cell)
{
    return (cell + size - 1) / cell;
}

// The least cell height from `cellHeight` up whose grid has at most as
// many cells and points as the bounding grid; the height itself when it
// has already.
int64_t BoundedCellHeight(int64_t width, int64_t height, int64_t cellWidth, int64_t cellHeight)
{
    const int64_t across = CellsAcross(width, cellWidth);
    if (across < 1 || height < 1)
        return cellHeight;
    const int64_t maxCells = CellsAcross(width, kBoundingCell) * CellsAcross(height, kBoundingCell);
    const int64_t maxPoints = (CellsAcross(width, kBoundingCell) + 1) * (CellsAcross(height, kBoundingCell) + 1);
    // The rows of cells the bound leaves: at least one, since a cell at
    // least 4 pixels wide (or as wide as the picture) gives no more cells
    // across than the bounding grid. The least height with no more rows
    // than that.
    const int64_t rows = std::max<int64_t>(1, std::min(maxCells / across, maxPoints / (across + 1) - 1));
    if (CellsAcross(height, cellHeight) <= rows)
        return cellHeight;
    return (height + rows - 1) / rows;
}

} // namespace

Plugin::DistortionPulugin(int32_t cellWidth, int32_t cellHeight, float angleRate, float speedRate)
    : m_cellWidth(cellWidth), m_cellHeight(cellHeight), m_angleRate(angleRate), m_speedRate(speedRate),
      m_clock(std::make_unique<VeskTimeCounter>())
{
}

Plugin::~DistortionPulugin() = default;

void Plugin::Attach(VeskSpriteEffector* effector)
{
    m_effector = static_cast<VeskEffectDistortion*>(effector);
    if (m_effector != nullptr)
        m_effector->SetEnabled(true);
    m_clock->Set(0, 0);
}

void Plugin::Detach()
{
    if (m_effector != nullptr)
        m_effector->SetEnabled(false);
}

void Plugin::BuildGrid(int32_t width, int32_t height)
{
    m_built = true;
    m_points.clear();
    m_columns = m_rows = 0;
    // A cell size below 1 would divide by zero: no grid, the picture stays
    // plain.
    if (m_cellWidth < 1 || m_cellHeight < 1 || width < 0 || height < 0)
        return;
    // The coarsest cell is the picture itself: a wider cell gives the same
    // two edge columns (or rows), and the radius, at most half a cell, stays
    // within the screen.
    const int32_t askedWidth = m_cellWidth;
    m_cellWidth = std::min(m_cellWidth, std::max(width, 1));
    m_cellHeight = std::min(m_cellHeight, std::max(height, 1));
    const int64_t cw = m_cellWidth;
    const int64_t ch = m_cellHeight;
    const int64_t columns = (cw + width - 1) / cw + 1;
    const int64_t rows = (ch + height - 1) / ch + 1;
    // Where no point can move, the mesh stays at rest, every cell a quad
    // drawn onto its own place: the picture itself, but for the quads'
    // nearest sampling, which can move a cell's content by a pixel. It is
    // drawn as the plain picture, without a grid: cells of 1 pixel would be
    // half a million quads a frame. The generator still gives the numbers
    // the grid's points would have taken, so that its later numbers are the
    // same.
    if (askedWidth < kNarrowestMovingCell) {
        for (int64_t n = 0; n < 3 * columns * rows; ++n)
            CrtRand();
        return;
    }
    // Flat cells are made taller, to the cost of the bounding grid; the
    // generator gives the numbers of the grid asked for all the same.
    m_cellHeight = int32_t(BoundedCellHeight(width, height, cw, ch));
    m_columns = columns;
    m_rows = CellsAcross(height, m_cellHeight) + 1;
    m_points.reserve(size_t(m_columns * m_rows));
    for (int64_t i = 0; i < m_rows; ++i)
        for (int64_t j = 0; j < m_columns; ++j) {
            GridPoint p;
            p.xEdge = (j == 0 || j == m_columns - 1) ? 1 : 0;
            p.yEdge = (i == 0 || i == m_rows - 1) ? 1 : 0;
            p.restX = int32_t(std::min<int64_t>(j * cw, width));
            p.restY = int32_t(std::min<int64_t>(i * m_cellHeight, height));
            p.x = p.restX;
            p.y = p.restY;
            int32_t r = CrtRand() % 100 - 50;
            p.phase = float(r / 10) * m_angleRate;
            r = CrtRand() % 100 - 50;
            p.angularSpeed = float(r) * 0.00020943934f / 10.0f * m_angleRate;
            r = CrtRand() % 100 - 50;
            p.radiusSpeed = float(r) * 0.000020943935f / 10.0f * m_speedRate;
            m_points.push_back(p);
        }
    for (int64_t n = 3 * m_columns * m_rows; n < 3 * columns * rows; ++n)
        CrtRand();
}

void Plugin::MovePoints(int32_t t)
{
    const float quarter = float(m_cellWidth / 4);
    for (GridPoint& p : m_points) {
        p.radius = (std::sin(float(t) * p.radiusSpeed) + 1.0f) * quarter;
        const float angle = float(t) * p.angularSpeed + p.phase;
        if (!p.xEdge)
            p.x = TruncToInt32(float(p.restX) + p.radius * std::sin(angle));
        if (!p.yEdge)
            p.y = TruncToInt32(float(p.restY) + p.radius * std::cos(angle));
    }
}

bool Plugin::Update(IGBg* output)
{
    if (!m_built && output != nullptr) {
        int32_t w = 0, h = 0;
        output->GetSize(&w, &h);
        BuildGrid(w, h);
    }
    MovePoints(m_clock->Get());
    return true;
}

void Plugin::Draw(IGBg* destination, const RECT* area, IGBg* output)
{
    if (destination == nullptr || output == nullptr)
        return;
    if (m_points.empty()) {
        destination->Blt(output, 0, 0, 255, nullptr, nullptr, area, BltNormal);
        return;
    }
    const size_t columns = size_t(m_columns);
    for (size_t i = 0; i + 1 < size_t(m_rows); ++i)
        for (size_t j = 0; j + 1 < columns; ++j) {
            const GridPoint* corner[4] = {&m_points[i * columns + j], &m_points[i * columns + j + 1],
                                          &m_points[(i + 1) * columns + j], &m_points[(i + 1) * columns + j + 1]};
            POINT source[4];
            POINT target[4];
            int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
            for (int k = 0; k < 4; ++k) {
                source[k] = POINT{corner[k]->restX, corner[k]->restY};
                target[k] = POINT{corner[k]->x, corner[k]->y};
                left = std::min(left, target[k].x);
                right = std::max(right, target[k].x);
                top = std::min(top, target[k].y);
                bottom = std::max(bottom, target[k].y);
            }
            // The root job draws the layer once per dirty rectangle (a row
            // of the screen each): a cell wholly outside the area draws
            // nothing there, and walking its rows for nothing would cost
            // every cell once per rectangle.
            if (area != nullptr && (right < area->left || left >= area->right || bottom < area->top ||
                                    top >= area->bottom))
                continue;
            destination->BltQuad(output, source, target, 255, area, false, BltNormal);
        }
    const uint8_t alpha = m_effector != nullptr ? m_effector->GetAlpha() : 255;
    if (alpha != 255)
        destination->Blt(output, 0, 0, 255 - alpha, nullptr, nullptr, area, BltNormal);
}
