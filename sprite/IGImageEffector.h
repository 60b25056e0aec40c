// IGImageEffector: decorates an image with alpha (a rendered text, a glyph)
// with a drop shadow, a border around its shape and a colour fill, giving a
// new, larger image. An engine service made by its class GUID.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"

struct IGBg;

// Colour words hold the bytes red, green, blue, alpha, as in FontStyleDesc.
// Modes: 0 none, 1 one colour, 2 gradient from colour 1 to colour 2.
struct ImageEffectDesc {
    uint32_t fillMode;
    uint32_t fillColor1;
    uint32_t fillColor2;
    uint32_t borderMode;
    int32_t borderWidth;
    uint32_t borderColor1;
    uint32_t borderColor2;
    uint32_t shadowMode;
    int32_t shadowDx;
    int32_t shadowDy;
    uint32_t shadowColor1;
    uint32_t shadowColor2;
};

struct IGImageEffector : IUnknown {
    // A new image (counted) with the effects; the source is unchanged. 0, or
    // 0x80010004 when the result image cannot be made.
    virtual HRESULT ApplyEffect(const ImageEffectDesc* desc, IGBg* source, IGBg** out) = 0;
    virtual ~IGImageEffector() = default;
};
