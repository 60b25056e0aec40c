// DisplayMode: a display mode of the display (window or full screen), and
// the pure computations of mode switching and window fitting that the
// display and its tests share.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Win32Types.h"

struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    uint8_t fullScreen = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// One mode the screen offers (as EnumDisplaySettingsA lists them).
struct ScreenModeEntry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
};

// The screen mode chosen for full screen at width x height x depth: the
// first mode above 8 bits at least that large, replaced by a later one whose
// surplus area is not larger and whose depth scores higher. Index into
// modes, or -1 when none is large enough.
int ChooseScreenMode(const std::vector<ScreenModeEntry>& modes, int width, int height, int depth);

// The rectangle of a client area clientWidth x (clientHeight + menuOffset)
// in which a width x height picture is shown with its proportions kept and
// centred; the bottom is lifted by menuOffset (the rows a menu bar covers).
RECT LetterboxRect(int width, int height, int clientWidth, int clientHeight, int menuOffset);

// The client size (width, height) that keeps a width:height picture's
// proportions in a client area that is too small for it.
SIZE ShrinkToProportions(int width, int height, int clientWidth, int clientHeight);

// WM_SIZING: the dragged window rectangle adjusted so that its client area
// keeps the proportions of a modeWidth x modeHeight mode. edge is the
// WMSZ_ code, frameWidth/frameHeight the window size minus the client size.
// virtualScreen bounds where the rectangle may lie.
void FitSizingRect(RECT* rect, int edge, int frameWidth, int frameHeight, int modeWidth, int modeHeight,
                   const RECT& virtualScreen);
