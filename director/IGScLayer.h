// IGScLayer: a named sprite of the scene holding one content sprite (a
// background, an event picture, an overlay, a stand), replaced with a timed
// cross-fade and placed by a PlaneInfo. The director keeps its layers "bg",
// "cg", "ov" and the stand manager one per stand; the shake moves them.
// VeskScLayer is the implementation.
#pragma once

#include <cstdint>

#include "director/PlaneInfo.h"
#include "sprite/VeskSprite.h"

class IGScLayer : public VeskSprite {
public:
    // Replaces the content (null empties it) over ms (0 at once); a sprite
    // that is already the content changes nothing. 0.
    virtual HRESULT SetContent(VeskSprite* content, int32_t ms) = 0;
    // Ends a running change at its end state. 0.
    virtual HRESULT FinishFade() = 0;
    virtual bool IsFading() = 0;
    // Stores the placement and applies it to the content when there is one.
    virtual HRESULT SetPlaneInfo(const PlaneInfo& info) = 0;
};
