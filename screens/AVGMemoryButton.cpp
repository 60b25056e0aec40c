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

ref_ptr<VeskBasicButton> MakeMemoryPatternButton(IGBg* picture, int32_t part, const PatternStateTable& states,
                                                 int32_t type, bool navigation)
{
    ref_ptr<VeskSpriteParts> look(new VeskSpritePatternEx(picture, part, &states, true));
    ref_ptr<VeskBasicButton> button(new VeskBasicButton(look.Get(), type, true));
    if (navigation) {
        const UINavigation nearest{-1, -1, -1, -1, 0};
        button->SetNavigation(&nearest);
    }
    return button;
}
