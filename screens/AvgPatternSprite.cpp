/*
 * Passes the pattern sprite an identity state table, so each of the six button states shows the
 * pattern of the same number.
 */
#include "screens/AvgPatternSprite.h"

namespace {

const PatternStateTable kEveryStateItsOwn{0, 1, 2, 3, 4, 5};

} // namespace

AvgPatternSprite::AvgPatternSprite(IGBg* picture, int part, bool noZoom)
    : VeskSpritePatternEx(picture, part, &kEveryStateItsOwn, noZoom)
{
}

AvgPatternSprite::~AvgPatternSprite() = default;
