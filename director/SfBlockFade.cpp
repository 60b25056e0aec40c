/*
 * Implements the block transition. BeginEx cuts the old picture into a grid of cells and gives
 * each one a start, duration, drift and spin from CrtRand. Update moves each block for the elapsed
 * time, turns it when asked, and fades it. Draw copies the new picture and then lays the
 * still-visible blocks of the old one over it. Begin only keeps the old picture, which BeginEx
 * falls back on when handed none, and End releases it.
 */
#include "director/SfBlockFade.h"

#include <algorithm>
#include <cmath>

#include "kernel/FloatToInt.h"
#include "platform/CrtRand.h"

namespace {

constexpr double kPi = 3.141592;

// Compares dir with the four names, lowering only ASCII capitals, and returns 1 up, 2 down, 3
// left, 4 right, or 0 for null or other text. Both strings must end together, so "upper" gives 0.
int32_t DirectionOf(const char* dir)
{
    static const char* const kNames[] = {"up", "down", "left", "right"};
    if (dir == nullptr)
        return 0;
    for (int32_t i = 0; i < 4; ++i) {
        const char* a = dir;
        const char* b = kNames[i];
        for (; *a != '\0' && *b != '\0'; ++a, ++b)
            if ((*a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a) != *b)
                break;
        if (*a == '\0' && *b == '\0')
            return i + 1;
    }
    return 0;
}

// Saturates a 64-bit sum to the int32 range so that corners near the limits do not wrap.
int32_t Clamp32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

SfBlockFade::SfBlockFade(int32_t size, int32_t move, int32_t drift, float timeRatio, bool rotate, const char* dir)
    // A block edge below one pixel cannot tile the screen: one pixel.
    : m_blockWidth(std::max(size, 1)),
      m_blockHeight(std::max(size, 1)),
      m_move(move),
      m_drift(drift),
      m_rotate(rotate),
      m_timeRatio(timeRatio >= 0.0f ? std::min(timeRatio, 1.0f) : 0.0f),
      m_direction(DirectionOf(dir))
{
}

HRESULT SfBlockFade::Begin(int32_t, IGBg* oldPicture)
{
    m_old = ref_ptr<IGBg>(oldPicture);
    return S_OK;
}

HRESULT SfBlockFade::BeginEx(int32_t ms, IGBg* oldPicture, IGBg*)
{
    m_blocks.clear();
    // One block's fade length. For example, ratio 0.3 of 1000 ms gives bt = 300, and the remaining
    // q = 700 ms spreads the block starts along the direction.
    m_blockTime = TruncToInt32(double(m_timeRatio) * ms);
    IGBg* old = oldPicture != nullptr ? oldPicture : m_old.Get();
    if (old == nullptr)
        return S_OK;
    const int32_t w = old->GetSize()->cx, h = old->GetSize()->cy;
    const int32_t bw = m_blockWidth, bh = m_blockHeight;
    // Rounded up so that a partial cell covers the edge: 640 pixels with 100-pixel blocks gives 7
    // columns.
    m_columns = int32_t((int64_t(w) + bw - 1) / bw);
    m_rows = int32_t((int64_t(h) + bh - 1) / bh);
    if (m_columns <= 0 || m_rows <= 0)
        return S_OK;
    const int64_t bt = m_blockTime;
    const uint32_t q = uint32_t(int64_t(ms) - bt);
    // Under 20 ms the random lead's modulus would be 0: no lead.
    const int32_t leadRange = int32_t(bt / 20);
    m_blocks.reserve(size_t(m_columns) * size_t(m_rows));
    for (int32_t i = 0; i < m_rows; ++i)
        for (int32_t j = 0; j < m_columns; ++j) {
            Block b;
            b.left = int32_t(int64_t(j) * bw);
            b.top = int32_t(int64_t(i) * bh);
            const int32_t right = Clamp32(int64_t(b.left) + bw), bottom = Clamp32(int64_t(b.top) + bh);
            b.cell[0] = POINT{b.left, b.top};
            b.cell[1] = POINT{right, b.top};
            b.cell[2] = POINT{b.left, bottom};
            b.cell[3] = POINT{right, bottom};
            uint64_t t = 0;
            // The direction staggers starts by row or column. For up with q = 700 and 7 rows, the
            // step is 100: the bottom row starts at 0 and the top row at 600. Down, left and right
            // run top first, rightmost first and leftmost first.
            switch (m_direction) {
            case 1: t = uint64_t(q / uint32_t(m_rows)) * uint32_t(m_rows - i - 1); break;
            case 2: t = uint64_t(uint32_t(i)) * (q / uint32_t(m_rows)); break;
            case 3: t = uint64_t(q / uint32_t(m_columns)) * uint32_t(m_columns - j - 1); break;
            case 4: t = uint64_t(uint32_t(j)) * (q / uint32_t(m_columns)); break;
            default: break;
            }
            // Five CrtRand draws per block, always in this order: lead, duration, drift angle,
            // drift distance, spin.
            const int32_t lead = CrtRand();
            // The lead moves a start earlier by lead % leadRange, for example under 15 ms for bt =
            // 300. Starts may fall below 0.
            b.start = Clamp32(int64_t(uint32_t(t)) - (leadRange > 0 ? lead % leadRange : 0));
            // bt divided by a random 1.00 to 1.19: bt = 300 gives 252 to 300 ms. The drift
            // distance is scaled the same way.
            b.duration = int32_t(bt * 100 / (CrtRand() % 20 + 100));
            b.driftAngle = float(double(CrtRand() % 1000) / 1000.0 * 6.283184);
            b.driftDistance = int32_t(int64_t(m_drift) * 100 / (CrtRand() % 20 + 100));
            b.spin = float(double(CrtRand() % 100) / 100.0 * 2.0 * kPi);
            b.corners[0] = b.cell[0];
            b.corners[1] = b.cell[1];
            b.corners[2] = b.cell[2];
            b.corners[3] = b.cell[3];
            m_blocks.push_back(b);
        }
    return S_OK;
}

// ratio is linear progress through the block's own duration, and e is the ease-out 1 - (1 -
// ratio)^2. Drift and move scale with e, the spin with ratio. Alpha is 255 before the start and
// cos(pi/2 * ratio) during the block's duration, reaching 0 once the duration has passed.
HRESULT SfBlockFade::Update(int32_t, int32_t elapsed, IGBg*)
{
    const int32_t bw = m_blockWidth, bh = m_blockHeight;
    for (Block& b : m_blocks) {
        const int64_t h = int64_t(elapsed) - b.start;
        const int64_t g = b.duration;
        const double ratio = h < 0 ? 0.0 : h >= g ? 1.0 : double(h) / double(g);
        const double e = h < 0 ? 0.0 : h >= g ? 1.0 : 1.0 - (1.0 - ratio) * (1.0 - ratio);
        int64_t dx = 0, dy = 0;
        if (b.driftDistance != 0) {
            // x takes the sine and y the cosine, so angle 0 drifts along +y.
            dx = TruncToInt32(std::sin(double(b.driftAngle)) * b.driftDistance * e);
            dy = TruncToInt32(std::cos(double(b.driftAngle)) * b.driftDistance * e);
        }
        switch (m_direction) {
        case 1: dy += TruncToInt32(-double(m_move) * e); break;
        case 2: dy += TruncToInt32(double(m_move) * e); break;
        case 3: dx += TruncToInt32(-double(m_move) * e); break;
        case 4: dx += TruncToInt32(double(m_move) * e); break;
        default: break;
        }
        if (m_rotate) {
            const double a = double(b.spin) * ratio;
            // Turns about the cell centre using integer half edges: for bw = 5 the centre is left
            // + 2 and the offsets are -2 and 2.
            const double cx = bw / 2 + double(b.left), cy = bh / 2 + double(b.top);
            const double xs[4] = {-double(bw / 2), double(bw / 2), -double(bw / 2), double(bw / 2)};
            const double ys[4] = {-double(bh / 2), -double(bh / 2), double(bh / 2), double(bh / 2)};
            const double c = std::cos(a), s = std::sin(a);
            for (int k = 0; k < 4; ++k)
                b.corners[k] = POINT{TruncToInt32(cx + xs[k] * c - ys[k] * s + double(dx)),
                                     TruncToInt32(xs[k] * s + ys[k] * c + cy + double(dy))};
        } else {
            // Without rotation only corners[0] moves, since Draw blits the whole cell at that
            // top-left point.
            b.corners[0] = POINT{Clamp32(b.left + dx), Clamp32(b.top + dy)};
        }
        b.alpha = h >= g ? 0 : h < 0 ? 255 : uint8_t(TruncToInt32(255.0 * std::cos(kPi / 2.0 * ratio)));
    }
    return S_OK;
}

HRESULT SfBlockFade::End()
{
    m_old.Release();
    return S_OK;
}

HRESULT SfBlockFade::Draw(IGBg* target, const RECT* clip, IGBg* newPicture)
{
    if (target == nullptr)
        return S_OK;
    // The new picture goes down first; blocks with alpha 0 are skipped below.
    if (newPicture != nullptr)
        target->Blt(newPicture, 0, 0, 255, nullptr, nullptr, clip, BltNormal);
    IGBg* old = m_old.Get();
    if (old == nullptr)
        return S_OK;
    const RECT bounds = *old->GetRect();
    for (const Block& b : m_blocks) {
        if (b.alpha == 0)
            continue;
        if (m_rotate) {
            // The source quad starts a row above the cell, as the fade
            // always drew it.
            const POINT source[4] = {{b.left, b.top - 1},
                                     {b.cell[1].x, b.top - 1},
                                     {b.left, b.cell[2].y - 1},
                                     {b.cell[3].x, b.cell[3].y - 1}};
            target->BltQuad(old, source, b.corners, b.alpha, nullptr, false, 0);
        } else {
            // The cell is cut to the old picture's rectangle, so edge cells shrink and empty ones
            // are dropped.
            RECT cell{std::max(b.left, bounds.left), std::max(b.top, bounds.top), std::min(b.cell[3].x, bounds.right),
                      std::min(b.cell[3].y, bounds.bottom)};
            if (cell.left >= cell.right || cell.top >= cell.bottom)
                continue;
            target->Blt(old, b.corners[0].x, b.corners[0].y, b.alpha, &cell, nullptr, clip, BltNormal);
        }
    }
    return S_OK;
}
