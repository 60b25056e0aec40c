// VeskScTextWindow: the operations through which the scenario director
// talks to its text window. The game's text window implements them; the
// director calls them from the page and the page check.
#pragma once

#include <cstdint>

#include "director/VeskScWindow.h"

class VeskScTextWindow : public VeskScWindow {
public:
    // The speaker of a new page; shows the window.
    virtual HRESULT SetName(const char* displayName, const char* trueName) = 0;
    // The page's text, typed out under the "text_effect" effect.
    virtual HRESULT SetText(const char* text) = 0;
    // Empties the text and the name.
    virtual HRESULT ClearText() = 0;
    virtual HRESULT ShowWaitCursor(bool show) = 0;
    virtual bool IsWaitCursorShown() = 0;
    // Whether the text (name) set last fits its area.
    virtual bool TextFits() = 0;
    virtual bool NameFits() = 0;
};
