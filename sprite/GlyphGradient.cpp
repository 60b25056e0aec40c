// The gradient blend.
#include "sprite/GlyphGradient.h"

#include <algorithm>

#include "graphics/IGBg.h"

namespace {

// Plus maps 1..255 to 2..256 so that a product shifted by 8 keeps full values. For example,
// Plus(255) * m >> 8 is exactly m.
uint32_t Plus(uint32_t x) { return x > 0 ? x + 1 : x; }

// Walks the rows of a w x h source placed at (x, y) on the image; coverage
// (col, row) gives the source's value. skipClear skips rows whose colour has
// alpha 0.
template <class Coverage>
void DrawGradient(IGBg* image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c1, uint32_t c2,
                  bool skipClear, Coverage coverage)
{
    if (!image || w <= 0 || h <= 0)
        return;
    int32_t iw = 0, ih = 0;
    image->GetSize(&iw, &ih);
    uint32_t* const* rows = image->GetRowTable();
    if (!rows)
        return;
    // Four channels with 7 fraction bits: alpha, red, green, blue.
    int32_t value[4], step[4];
    // Channel c reads bits 24, 16, 8 and 0 of an ARGB word. The value is kept in 1/128 units, and
    // step spreads the change over h rows. Alpha 0 to 255 over h = 4 gives step 8160 and row
    // alphas 0, 63, 127, 191.
    for (int c = 0; c < 4; ++c) {
        const int32_t a = int32_t((c1 >> (24 - 8 * c)) & 0xFF);
        const int32_t b = int32_t((c2 >> (24 - 8 * c)) & 0xFF);
        value[c] = a * 128;
        step[c] = ((b - a) * 128) / h;
    }
    for (int32_t row = 0; row < h; ++row, value[0] += step[0], value[1] += step[1], value[2] += step[2],
                 value[3] += step[3]) {
        const int32_t py = y + row;
        // Rows off the image are skipped, but the for header still advances the colour, so visible
        // rows keep their place in the gradient.
        if (py < 0 || py >= ih)
            continue;
        const uint32_t A = uint32_t(value[0] / 128);
        if (skipClear && A == 0)
            continue;
        const uint32_t colour = A << 24 | uint32_t(value[1] / 128) << 16 | uint32_t(value[2] / 128) << 8 |
                                uint32_t(value[3] / 128);
        // Columns are clipped so that x + col stays within 0..iw-1.
        const int32_t from = std::max(0, -x), to = std::min(w, iw - x);
        for (int32_t col = from; col < to; ++col) {
            const uint32_t m = coverage(col, row);
            if (m == 0)
                continue;
            uint32_t& d = rows[py][x + col];
            d = GradientOverPixel(d, colour, m);
        }
    }
}

} // namespace

uint32_t GradientOverPixel(uint32_t d, uint32_t s, uint32_t m)
{
    const uint32_t A = s >> 24, da = d >> 24;
    // sa is the source alpha scaled by coverage. u approximates sa * da / 255, so outA = sa + da -
    // u is the combined alpha.
    const uint32_t sa = (Plus(A) * m) >> 8;
    const uint32_t u = (Plus(sa) * da) >> 8;
    const uint32_t outA = sa + da - u;
    // outA is 0 only when both alphas are 0, which also avoids a division by zero.
    if (outA == 0)
        return d;
    const int32_t reciprocal = int32_t(65536 / outA);
    uint32_t out = std::min<uint32_t>(outA, 255) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t dc = int32_t((d >> shift) & 0xFF), sc = int32_t((s >> shift) & 0xFF);
        // Each channel is a premultiplied sum, divided back by outA through reciprocal. Trace: d =
        // 0, s alpha 255, m = 255, channel 200 gives sa 255, u 0, outA 255, reciprocal 257, C 200,
        // v = 200 * 257 >> 8 = 200.
        const int32_t C = ((dc * int32_t(Plus(da))) >> 8) + ((sc * int32_t(Plus(sa))) >> 8) -
                          ((dc * int32_t(Plus(u))) >> 8);
        const int32_t v = std::clamp((C * reciprocal) >> 8, 0, 255);
        out |= uint32_t(v) << shift;
    }
    return out;
}

void MaskOverGradient(IGBg* image, int32_t x, int32_t y, const uint8_t* mask, int32_t mw, int32_t mh,
                      uint32_t colour1, uint32_t colour2)
{
    if (!mask)
        return;
    // The mask is read as mh rows of mw bytes with no padding.
    DrawGradient(image, x, y, mw, mh, colour1, colour2, false,
                 [&](int32_t col, int32_t row) { return uint32_t(mask[size_t(row) * mw + col]); });
}

void GlyphOverGradient(IGBg* image, int32_t x, int32_t y, IGBg* glyph, uint32_t colour1, uint32_t colour2)
{
    if (!glyph)
        return;
    int32_t w = 0, h = 0;
    glyph->GetSize(&w, &h);
    uint32_t* const* rows = glyph->GetRowTable();
    if (!rows)
        return;
    // Coverage is each glyph pixel's alpha byte.
    DrawGradient(image, x, y, w, h, colour1, colour2, true,
                 [&](int32_t col, int32_t row) { return rows[row][col] >> 24; });
}

void RectOverGradient(IGBg* image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour1,
                      uint32_t colour2)
{
    // Coverage is a constant 255, so only the gradient colour's own alpha limits the blend.
    DrawGradient(image, x, y, w, h, colour1, colour2, false, [](int32_t, int32_t) { return 255u; });
}
