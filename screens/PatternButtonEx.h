// PatternButtonEx: the button of the game's screens (save slots, page and
// close buttons, the memory screen's buttons): a VeskBasicButton whose look
// is a VeskSpritePatternEx over one part of a picture, with a tip text of
// its own that answers at every level, and keyboard navigation to the
// nearest button in each direction.
#pragma once

#include <string>

#include "sprite/VeskBasicButton.h"
#include "sprite/VeskSpritePattern.h"

class PatternButtonEx : public VeskBasicButton {
public:
    // The look shows part `part` of `image` (null: a look that shows
    // nothing) with the pattern states of `states`.
    PatternButtonEx(IGBg* image, int part, const PatternStateTable* states, bool noZoom, int type,
                    bool fireOnRelease);

    // The tip text when one is set, else null; the level is not consulted.
    std::string* GetTipText(int level) override;
    // Stores the text; null or "" clears it. 0.
    HRESULT SetTipText(const char* text) override;

private:
    std::string m_tip;
};
