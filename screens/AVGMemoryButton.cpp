/*
 * TabLook wraps part tab of the picture in a four-state pattern sprite and hands that sprite to
 * the push-button base.
 */
#include "screens/AVGMemoryButton.h"

namespace {

ref_ptr<VeskSpriteParts> TabLook(IGBg* picture, int32_t tab)
{
    PatternStateTable states;
    states.off = 0;
    states.on = 1;
    states.offFocus = 2;
    states.onFocus = 3;
    return ref_ptr<VeskSpriteParts>(new VeskSpritePatternEx(picture, tab, &states, true));
}

}  // namespace

AVGMemoryButton::AVGMemoryButton(IGBg* picture, int32_t tab)
    : VeskBasicButton(TabLook(picture, tab).Get(), ButtonPush, true)
{
}
