// VeskSpriteBox: fills its area with one colour (dimming panels, fades,
// bars). The colour's own alpha and the sprite's alpha multiply. Made by
// CLSID_VeskSpriteBox; job flags 3.
#pragma once

#include <cstdint>

#include "kernel/ref_ptr.h"
#include "sprite/VeskSprite.h"

class VeskSpriteBox : public VeskSprite {
public:
    VeskSpriteBox();

    // Bytes red, green, blue, alpha in memory: the value 0xAABBGGRR.
    virtual HRESULT SetColor(uint32_t colour);
    virtual HRESULT GetColor(uint32_t* out);
    virtual HRESULT SetBlendMode(int mode);
    virtual int GetBlendMode();

    bool UpdateState(const SpriteState* parent, IGDrawTarget* target) override;
    void Draw(IGBg* image, const SpriteState* state, const RECT* area) override;

private:
    int32_t m_drawnBlendMode = 0;
    uint32_t m_drawnColour = 0;
    int32_t m_blendMode = 0;
    uint32_t m_colour = 0;
};

// A new box by its class GUID (empty when none can be made).
ref_ptr<VeskSpriteBox> CreateSpriteBox();
