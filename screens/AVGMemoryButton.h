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

// A button over part of picture with a pattern look (no zoom frame), firing
// on release; the music room's buttons also get navigation to the nearest
// neighbours (-1 each way, not active).
ref_ptr<VeskBasicButton> MakeMemoryPatternButton(IGBg* picture, int32_t part, const PatternStateTable& states,
                                                 int32_t type, bool navigation = true);
