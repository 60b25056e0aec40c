/*
 * Implements the panel transition. Begin gives each panel half the fade and pads the old picture
 * into a grid of square panels, at most 8 across and 6 down. Each panel's start comes from the
 * chosen pattern's order number. Update turns, grows and fades each panel over its own time. Draw
 * copies the new picture and draws the still-visible panels from the padded copy. Panels are kept
 * latest start first, so the earliest panels are drawn last and lie on top.
 */
#include "director/SfPanelFade.h"

#include <algorithm>
#include <cmath>

#include "kernel/FloatToInt.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"

namespace {

constexpr double kPi = 3.141592;
constexpr double kTurn = 0.5235987;  // the turn at a panel's end: 30 degrees

// Eight orders of 6 rows x 8 columns; lower numbers start earlier. Pattern
// 6 keeps its two pairs out of sequence (20, 19 in the second row, 13, 14
// in the fifth) as the game has always shown them.
const uint8_t kPatterns[8][6][8] = {
    {{1, 2, 3, 4, 5, 6, 7, 8},
     {9, 10, 11, 12, 13, 14, 15, 16},
     {17, 18, 19, 20, 21, 22, 23, 24},
     {25, 26, 27, 28, 29, 30, 31, 32},
     {33, 34, 35, 36, 37, 38, 39, 40},
     {41, 42, 43, 44, 45, 46, 47, 48}},
    {{7, 1, 7, 13, 18, 22, 25, 27},
     {13, 8, 2, 8, 14, 19, 23, 26},
     {18, 14, 9, 3, 9, 15, 20, 24},
     {22, 19, 15, 10, 4, 10, 16, 21},
     {25, 23, 20, 16, 11, 5, 11, 17},
     {27, 26, 24, 21, 17, 12, 6, 12}},
    {{47, 46, 45, 44, 43, 42, 41, 40},
     {24, 23, 22, 21, 20, 19, 18, 39},
     {25, 8, 7, 6, 5, 4, 17, 38},
     {26, 9, 0, 1, 2, 3, 16, 37},
     {27, 10, 11, 12, 13, 14, 15, 36},
     {28, 29, 30, 31, 32, 33, 34, 35}},
    {{0, 1, 2, 3, 4, 5, 6, 7},
     {23, 24, 25, 26, 27, 28, 29, 8},
     {22, 39, 40, 41, 42, 43, 30, 9},
     {21, 38, 47, 46, 45, 44, 31, 10},
     {20, 37, 36, 35, 34, 33, 32, 11},
     {19, 18, 17, 16, 15, 14, 13, 12}},
    {{1, 7, 13, 19, 25, 31, 37, 43},
     {2, 8, 14, 20, 26, 32, 38, 44},
     {3, 9, 15, 21, 27, 33, 39, 45},
     {4, 10, 16, 22, 28, 34, 40, 46},
     {5, 11, 17, 23, 29, 35, 41, 47},
     {6, 12, 18, 24, 30, 36, 42, 48}},
    {{6, 12, 18, 24, 30, 36, 42, 48},
     {5, 11, 17, 23, 29, 35, 41, 47},
     {4, 10, 16, 22, 28, 34, 40, 46},
     {3, 9, 15, 21, 27, 33, 39, 45},
     {2, 8, 14, 20, 26, 32, 38, 44},
     {1, 7, 13, 19, 25, 31, 37, 43}},
    {{48, 47, 46, 45, 44, 43, 42, 41},
     {40, 39, 38, 37, 20, 19, 34, 33},
     {32, 31, 30, 29, 28, 27, 26, 25},
     {24, 23, 22, 21, 20, 19, 18, 17},
     {16, 15, 14, 13, 13, 14, 10, 9},
     {8, 7, 6, 5, 4, 3, 2, 1}},
    {{16, 22, 16, 11, 7, 4, 2, 1},
     {11, 17, 23, 17, 12, 8, 5, 3},
     {7, 12, 18, 24, 18, 13, 9, 6},
     {4, 8, 13, 19, 25, 19, 14, 10},
     {2, 5, 9, 14, 20, 26, 20, 15},
     {1, 3, 6, 10, 15, 21, 27, 21}},
};

} // namespace

SfPanelFade::SfPanelFade(int32_t pattern) : m_pattern(pattern >= 0 && pattern <= 7 ? pattern : 0) {}

uint8_t SfPanelFade::OrderOf(int32_t pattern, int32_t row, int32_t column)
{
    if (pattern < 0 || pattern > 7)
        pattern = 0;
    return kPatterns[pattern][row][column];
}

HRESULT SfPanelFade::Begin(int32_t ms, IGBg* oldPicture)
{
    m_panels.clear();
    m_padded.Release();
    // For example, 1000 ms gives 500 ms per panel, and the starts spread from 0 to under 500.
    m_panelTime = TruncToInt32(ms * 0.5);
    m_spread = int32_t(int64_t(ms) - m_panelTime);
    if (oldPicture == nullptr)
        return S_OK;
    const int32_t w = oldPicture->GetSize()->cx, h = oldPicture->GetSize()->cy;
    // The larger of height / 6 and width / 8, each rounded up, keeps the grid within 6 rows and 8
    // columns: 800 x 600 gives 100.
    m_size = std::max((h + 5) / 6, (w + 7) / 8);
    // An empty picture has no panels (the size would be 0).
    if (w <= 0 || h <= 0 || m_size <= 0)
        return S_OK;
    const int32_t columns = (w + m_size - 1) / m_size, rows = (h + m_size - 1) / m_size;
    const int32_t width = columns * m_size, height = rows * m_size;
    // The working picture has no alpha, like the screen.
    if (FAILED(CreateInstance(CLSID_VeskBg, &m_padded)) || !m_padded.IsValid() ||
        FAILED(m_padded->Create(width, height, false, false))) {
        m_padded.Release();
        return S_OK;
    }
    // Centres the old picture in the padded one. For example, 810 x 600 gives size 102 and an 8 x
    // 6 grid of 816 x 612 pixels, so dx = 3 and dy = 6.
    const int32_t dx = (width - w) / 2, dy = (height - h) / 2;
    m_padded->Blt(oldPicture, dx, dy, 255, nullptr, nullptr, nullptr, BltNormal);
    // The largest order number in the grid in use scales the spread, so the last panel starts just
    // before it ends. A smaller grid reads only the top-left part of the pattern.
    int32_t last = 0;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            last = std::max<int32_t>(last, OrderOf(m_pattern, r, c));
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            Panel p;
            p.start = int32_t(int64_t(OrderOf(m_pattern, r, c)) * m_spread / (last + 1));
            // The centre is in old-picture coordinates: the padded centre less the padding, since
            // the corners are drawn where the old picture stood.
            p.centreX = m_size / 2 + c * m_size - dx;
            p.centreY = r * m_size + m_size / 2 - dy;
            const int32_t left = c * m_size, top = r * m_size, right = left + m_size, bottom = top + m_size;
            p.source[0] = POINT{left, top};
            p.source[1] = POINT{right, top};
            p.source[2] = POINT{left, bottom};
            p.source[3] = POINT{right, bottom};
            std::copy(p.source, p.source + 4, p.corners);
            m_panels.push_back(p);
        }
    // stable_sort keeps grid order among equal starts.
    std::stable_sort(m_panels.begin(), m_panels.end(), [](const Panel& a, const Panel& b) { return a.start > b.start; });
    return S_OK;
}

HRESULT SfPanelFade::Update(int32_t, int32_t elapsed, IGBg*)
{
    // With t = 0, every panel is at its end at once and the division below is never reached.
    const int32_t t = std::max(m_panelTime, 0);
    const int32_t b = m_size / 2;
    // The last two offsets are (1 - b, b) and (b, b + 1), as the panels
    // have always been drawn.
    const double xs[4] = {double(-b), double(b), double(1 - b), double(b)};
    const double ys[4] = {double(-b), double(-b), double(b), double(b + 1)};
    for (Panel& p : m_panels) {
        // d is held to 0 to t. At t a panel has its full turn, scale 1.2 and alpha 0, and Draw
        // skips it.
        const int32_t d = int32_t(std::clamp<int64_t>(int64_t(elapsed) - p.start, 0, t));
        double angle, scale;
        if (d == t) {
            angle = kTurn;
            scale = 1.2;
            p.alpha = 0;
        } else {
            const double ratio = double(d) / t;
            // Turn and alpha follow the ease-out v, scale a sine. At ratio 0.5, v = 0.75, so the
            // turn is 22.5 degrees, alpha 63 and scale 1.141.
            const double v = 1.0 - (1.0 - ratio) * (1.0 - ratio);
            angle = v * kTurn;
            scale = 1.0 + 0.2 * std::sin(kPi / 2.0 * ratio);
            p.alpha = uint8_t(TruncToInt32(255.0 * (1.0 - v)));
        }
        const double c = std::cos(angle), s = std::sin(angle);
        // The half-edge offsets are turned by the angle, scaled, and moved to the centre.
        for (int k = 0; k < 4; ++k)
            p.corners[k] = POINT{TruncToInt32(scale * (xs[k] * c - ys[k] * s) + p.centreX),
                                 TruncToInt32(scale * (ys[k] * c + xs[k] * s) + p.centreY)};
    }
    return S_OK;
}

HRESULT SfPanelFade::Draw(IGBg* target, const RECT* clip, IGBg* newPicture)
{
    if (target == nullptr)
        return S_OK;
    if (newPicture != nullptr)
        target->Blt(newPicture, 0, 0, 255, nullptr, nullptr, clip, BltNormal);
    // Without a padded copy, only the new picture is shown.
    if (!m_padded.IsValid())
        return S_OK;
    for (const Panel& p : m_panels)
        if (p.alpha != 0)
            target->BltQuad(m_padded.Get(), p.source, p.corners, p.alpha, clip, false, 0);
    return S_OK;
}
