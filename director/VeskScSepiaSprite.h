// VeskScSepiaSprite: a sprite that recolours what lies below it through a
// 256-entry tone table indexed by the pixel's mean grey (the overlays
// "#sep" and "#mono" of the "ov" layer). Alpha is not looked at; the
// recoloured pixels get alpha 0.
#pragma once

#include <cstdint>

#include "sprite/VeskSprite.h"

struct IGBg;

class VeskScSepiaSprite : public VeskSprite {
public:
    explicit VeskScSepiaSprite(IGBg* toneImage = nullptr);

    // The grey ramp, then the image's first pixels in row order (at most
    // 256, alpha dropped). 0.
    virtual HRESULT SetToneImage(IGBg* image);

    bool UpdateState(const SpriteState* parent, IGDrawTarget* target) override;
    void Draw(IGBg* image, const SpriteState* state, const RECT* area) override;

    uint32_t ToneAt(int32_t index) const { return m_tone[index & 0xFF]; }

private:
    uint8_t m_toneChanged = 0;
    uint32_t m_tone[256];
};

// The recolouring of one rectangle of an image (cut to the image), for the
// sprite and its benchmark.
void SepiaRecolour(IGBg* image, const RECT& rect, const uint32_t tone[256]);
