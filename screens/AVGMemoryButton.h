// AVGMemoryButton: one tab button of the memory screen, a push button
// firing on release over its part of the tab buttons' picture. The current
// tab's button stays on.
#pragma once

#include <cstdint>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskBasicButton.h"
#include "sprite/VeskSpritePattern.h"

class AVGMemoryButton : public VeskBasicButton {
public:
    // Part tab of picture; patterns off 0, on 1, off focused 2, on focused 3.
    AVGMemoryButton(IGBg* picture, int32_t tab);
};
