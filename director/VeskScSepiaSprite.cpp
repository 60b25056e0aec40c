// The sepia sprite's tone table and recolouring.
#include "director/VeskScSepiaSprite.h"

#include <algorithm>

#include "graphics/IGBg.h"
#include "sprite/VeskSpriteBg.h"

VeskScSepiaSprite::VeskScSepiaSprite(IGBg* toneImage)
{
    SetFlags(3);
    SetToneImage(toneImage);
}

HRESULT VeskScSepiaSprite::SetToneImage(IGBg* image)
{
    // Each entry starts as grey i in all three channels; for example, 0x80 becomes 0x808080. With
    // no image, mean grey maps to a neutral grey.
    for (uint32_t i = 0; i < 256; ++i)
        m_tone[i] = i * 0x010101u;
    if (image != nullptr && image->GetBits() != nullptr) {
        int32_t width = 0;
        int32_t height = 0;
        image->GetSize(&width, &height);
        // Only the first width × height pixels, at most 256, override the ramp, and negative sizes
        // count as 0. A 16×16 image fills the table; a 10×10 image fills entries 0..99.
        const int64_t count = std::min<int64_t>(int64_t(std::max(width, 0)) * std::max(height, 0), 256);
        uint32_t* const* rows = image->GetRowTable();
        for (int64_t i = 0; i < count; ++i)
            m_tone[i] = rows[i / width][i % width] & 0xFFFFFFu;
    }
    // Makes the next UpdateState report a change, so the sprite is redrawn with the new table.
    m_toneChanged = 1;
    return S_OK;
}

bool VeskScSepiaSprite::UpdateState(const SpriteState* parent, IGDrawTarget* target)
{
    const bool changed = VeskSprite::UpdateState(parent, target);
    const bool toneChanged = m_toneChanged != 0;
    // The flag is cleared as it is read, so a tone change is reported once.
    m_toneChanged = 0;
    return changed || toneChanged;
}

void VeskScSepiaSprite::Draw(IGBg* image, const SpriteState* state, const RECT* area)
{
    // Nothing is drawn when the state carries a matrix.
    if (image == nullptr || state == nullptr || area == nullptr || state->matrixFlag)
        return;
    RECT rect;
    // rect is the part of area that the sprite covers; an empty clip draws nothing.
    if (!SpriteDrawClip(state, area, &rect))
        return;
    SepiaRecolour(image, rect, m_tone);
}

void SepiaRecolour(IGBg* image, const RECT& rect, const uint32_t tone[256])
{
    if (image->GetBits() == nullptr)
        return;
    int32_t width = 0;
    int32_t height = 0;
    image->GetSize(&width, &height);
    // The rectangle is cut to the image, so that rows[y] and the columns left..right−1 stay inside
    // it.
    const int32_t left = std::max<int32_t>(rect.left, 0);
    const int32_t top = std::max<int32_t>(rect.top, 0);
    const int32_t right = std::min<int32_t>(rect.right, width);
    const int32_t bottom = std::min<int32_t>(rect.bottom, height);
    if (left >= right || top >= bottom)
        return;
    uint32_t* const* rows = image->GetRowTable();
    for (int32_t y = top; y < bottom; ++y) {
        uint32_t* p = rows[y] + left;
        int32_t n = right - left;
        auto grey = [tone](uint32_t c) {
            // The index is the mean of red, green and blue. The sum is at most 765, so the index
            // is always 0..255.
            return tone[(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3];
        };
        // Eight pixels per pass, then the rest one at a time. A width of 21 gives two passes of 8
        // and then five single pixels.
        for (; n >= 8; n -= 8, p += 8) {
            p[0] = grey(p[0]);
            p[1] = grey(p[1]);
            p[2] = grey(p[2]);
            p[3] = grey(p[3]);
            p[4] = grey(p[4]);
            p[5] = grey(p[5]);
            p[6] = grey(p[6]);
            p[7] = grey(p[7]);
        }
        for (; n > 0; --n, ++p)
            *p = grey(*p);
    }
}
