// IGImage: an image source that an image sprite asks, once per frame in its
// state update, to update the sprite (its image, rectangle, size). What is
// changed is drawn from the next frame on. Nothing in the engine implements
// it; owners that animate a sprite's picture do.
#pragma once

#include "kernel/IUnknown.h"

class VeskSpriteBg;

struct IGImage : IUnknown {
    virtual HRESULT UpdateSprite(VeskSpriteBg* sprite) = 0;

protected:
    ~IGImage() = default;
};
