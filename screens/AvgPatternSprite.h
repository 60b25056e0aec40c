// AvgPatternSprite: the look of the game screens' buttons: a pattern sprite
// whose six states (off, on, off with focus, on with focus, disabled,
// disabled and on) show the patterns 0 to 5 of its picture part.
#pragma once

#include "sprite/VeskSpritePattern.h"

class AvgPatternSprite : public VeskSpritePatternEx {
public:
    AvgPatternSprite(IGBg* picture, int part, bool noZoom);
    ~AvgPatternSprite() override;
};
