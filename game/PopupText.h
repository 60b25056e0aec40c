// The look of the texts of the game's popups (notices, message boxes,
// questions): the popup font set with the default ruby set, proportional,
// 10 pixels between lines.
#pragma once

#include <string>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"
#include "sprite/TextStyleDesc.h"

// The popups' text style.
TextStyleDesc PopupTextStyle();

// A popup text laid out at its own size with 5-pixel margins and rendered
// to a picture; null when nothing could be rendered.
ref_ptr<IGBg> RenderPopupText(const std::string& text);
