// The image effector.
#include "sprite/VeskImageEffector.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "graphics/IGBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/GlyphGradient.h"

namespace {

// Returns the first colour from word1 in both outputs, except that mode 2 takes the second colour
// from word2, so a one-colour mode paints a gradient whose two ends match.
void Colours(uint32_t mode, uint32_t word1, uint32_t word2, uint32_t* c1, uint32_t* c2)
{
    *c1 = ArgbFromColorWord(word1);
    *c2 = mode == 2 ? ArgbFromColorWord(word2) : *c1;
}

// Tests only the top byte of the colour word, which is the alpha that ArgbFromColorWord's output
// carries.
bool Opaque(uint32_t word) { return (word >> 24) == 0xFF; }

} // namespace

HRESULT VeskImageEffector::ApplyEffect(const ImageEffectDesc* desc, IGBg* source, IGBg** out)
{
    if (!desc || !source || !out)
        return VESK_E_NO_IMAGE;
    int32_t w = 0, h = 0;
    source->GetSize(&w, &h);
    const bool border = desc->borderMode != 0;
    const bool shadow = desc->shadowMode != 0;
    // Layout example: w=10, h=8, bw=2, dx=3, dy=-1 give a 14x12 mask, a 17x13 result, the shadow
    // at (3,0), the border at (0,1) and the source at ox=2, oy=3. A nonzero mode that is not 1 or
    // 2 still moves things this way but draws nothing.
    const int32_t bw = border ? std::max(0, desc->borderWidth) : 0;
    const int32_t dx = shadow ? desc->shadowDx : 0, dy = shadow ? desc->shadowDy : 0;
    const int32_t mw = w + 2 * bw, mh = h + 2 * bw;
    const int32_t rw = mw + std::abs(dx), rh = mh + std::abs(dy);
    const int32_t ox = bw + std::max(0, -dx), oy = bw + std::max(0, -dy);

    ref_ptr<IGBg> result;
    if (FAILED(CreateInstance(CLSID_VeskBg, &result)) || !result.IsValid() ||
        FAILED(result->Create(rw, rh, true, false)))
        return VESK_E_NO_IMAGE;

    // The mask: the source's alpha, or with a border the sum of the alpha
    // over the square of side 2 bw + 1, clamped.
    std::vector<uint8_t> mask(size_t(std::max(mw, 0)) * size_t(std::max(mh, 0)), 0);
    uint32_t* const* rows = source->GetRowTable();
    const bool alpha = source->HasAlpha();
    auto sourceAlpha = [&](int32_t x, int32_t y) -> uint32_t {
        // Pixels outside the source, or a missing row table, count as alpha 0. A source without
        // alpha counts as 255 everywhere, so its mask is the full rectangle grown by bw.
        if (!rows || x < 0 || y < 0 || x >= w || y >= h)
            return 0;
        return alpha ? rows[y][x] >> 24 : 255;
    };
    for (int32_t y = 0; y < mh; ++y)
        for (int32_t x = 0; x < mw; ++x) {
            uint32_t sum = 0;
            // The scan stops once the sum reaches 255, because the value is clamped to 255 anyway.
            // With bw=0 each mask pixel is the source's own alpha.
            for (int32_t j = -bw; j <= bw && sum < 255; ++j)
                for (int32_t i = -bw; i <= bw && sum < 255; ++i)
                    sum += sourceAlpha(x - bw + i, y - bw + j);
            mask[size_t(y) * mw + x] = uint8_t(std::min<uint32_t>(sum, 255));
        }

    uint32_t c1 = 0, c2 = 0;
    // The shadow is drawn first, so the border and the source then land on top of it. It reuses
    // the same mask, moved by the shadow offset.
    if (desc->shadowMode == 1 || desc->shadowMode == 2) {
        Colours(desc->shadowMode, desc->shadowColor1, desc->shadowColor2, &c1, &c2);
        MaskOverGradient(result.Get(), std::max(dx, 0), std::max(dy, 0), mask.data(), mw, mh, c1, c2);
    }
    if (desc->borderMode == 1 || desc->borderMode == 2) {
        Colours(desc->borderMode, desc->borderColor1, desc->borderColor2, &c1, &c2);
        MaskOverGradient(result.Get(), std::max(-dx, 0), std::max(-dy, 0), mask.data(), mw, mh, c1, c2);
    }
    const bool opaqueFill = (desc->fillMode == 1 && Opaque(desc->fillColor1)) ||
                            (desc->fillMode == 2 && Opaque(desc->fillColor1) && Opaque(desc->fillColor2));
    // The plain copy of the source is skipped only when a mode 1 or 2 fill has every colour it
    // uses fully opaque. A translucent fill lets the copied source show through.
    if (desc->fillMode == 0 || !opaqueFill)
        result->Blt(source, ox, oy, 255, nullptr, nullptr, nullptr, BltNormal);
    if (desc->fillMode == 1 || desc->fillMode == 2) {
        Colours(desc->fillMode, desc->fillColor1, desc->fillColor2, &c1, &c2);
        // With alpha the fill follows the source's shape. Without alpha it covers the whole w x h
        // rectangle.
        if (alpha)
            GlyphOverGradient(result.Get(), ox, oy, source, c1, c2);
        else
            RectOverGradient(result.Get(), ox, oy, w, h, c1, c2);
    }
    return result.CopyTo(out);
}
