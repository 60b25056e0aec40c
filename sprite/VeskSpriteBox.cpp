/*
 * Fills a sprite's area with one colour. UpdateState copies the set colour and blend mode into
 * drawn copies, and Draw uses only those copies. The fill is a plain rectangle when there is no
 * matrix or the transformed corners stay upright, and a quad otherwise.
 */
#include "sprite/VeskSpriteBox.h"

#include "graphics/IGBg.h"
#include "kernel/FloatToInt.h"
#include "sprite/SpriteGeometry.h"
#include "sprite/VeskSpriteBg.h"

VeskSpriteBox::VeskSpriteBox()
{
    SetFlags(JobDrawable | JobDraws);
}

HRESULT VeskSpriteBox::SetColor(uint32_t colour)
{
    m_colour = colour;
    return S_OK;
}

HRESULT VeskSpriteBox::GetColor(uint32_t* out)
{
    *out = m_colour;
    return S_OK;
}

HRESULT VeskSpriteBox::SetBlendMode(int mode)
{
    m_blendMode = mode;
    return S_OK;
}

int VeskSpriteBox::GetBlendMode()
{
    return m_blendMode;
}

bool VeskSpriteBox::UpdateState(const SpriteState* parent, IGDrawTarget* target)
{
    // The old drawn values are kept so that a colour or blend change alone reports a change, even
    // when the base state did not move.
    const uint32_t oldColour = m_drawnColour;
    const int32_t oldBlend = m_drawnBlendMode;
    m_drawnColour = m_colour;
    m_drawnBlendMode = m_blendMode;
    const bool changed = VeskSprite::UpdateState(parent, target);
    return changed || m_drawnBlendMode != oldBlend || m_drawnColour != oldColour;
}

void VeskSpriteBox::Draw(IGBg* image, const SpriteState* state, const RECT* area)
{
    if (image == nullptr)
        return;
    RECT clip;
    if (!SpriteDrawClip(state, area, &clip))
        return;
    const uint32_t c = m_drawnColour;
    // Swaps the red and blue bytes, so 0x80FF2010 becomes 0x1020FF (red 0x10, green 0x20, blue
    // 0xFF).
    const uint32_t fill = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    const uint32_t alpha = state->alpha;
    // Adding alpha >> 7 turns alpha 255 into 256, so full sprite alpha keeps the colour's alpha
    // exactly. For example, colour alpha 128 and sprite alpha 128 give 128 * 129 >> 8 = 64.
    const uint32_t opacity = ((c >> 24) * (alpha + (alpha >> 7))) >> 8;
    if (!state->matrixFlag) {
        const int32_t x = TruncToInt32(state->position.x - state->origin.x);
        const int32_t y = TruncToInt32(state->position.y - state->origin.y);
        // The right and bottom edges come from the left and top edges plus the size, truncated
        // again.
        const RECT rect{x, y, TruncToInt32(double(x) + state->width), TruncToInt32(double(y) + state->height)};
        image->FillRect(fill, opacity, &rect, &clip, m_drawnBlendMode);
        return;
    }
    const VeskVector3* k = state->corners;
    const POINT p[4] = {k[0].ToPoint(), k[1].ToPoint(), k[2].ToPoint(), k[3].ToPoint()};
    if (CornersUpright(k)) {
        // Corners 0 and 3 are the top-left and bottom-right corners.
        const RECT rect{p[0].x, p[0].y, p[3].x, p[3].y};
        image->FillRect(fill, opacity, &rect, &clip, m_drawnBlendMode);
        return;
    }
    image->FillQuad(p, fill, opacity, &clip, m_drawnBlendMode);
}
