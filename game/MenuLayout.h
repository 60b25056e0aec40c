// The choice menu's column and its slides, as plain arithmetic: where the
// items stand above the text window, and where and how opaque they are at a
// time into the "open" (500 ms) and "close" (1200 ms) effects.
#pragma once

#include <cstdint>

struct MenuColumn {
    int32_t top = 0;
    int32_t step = 0;
};

// count items (at least 1 is assumed) of itemHeight above a text window of
// textWindowHeight on the 600-high screen.
MenuColumn MenuColumnLayout(int32_t count, int32_t itemHeight, int32_t textWindowHeight);

// "open": y of an item sliding down to target; its alpha.
int32_t MenuOpenY(int32_t target, int32_t elapsedMs);
uint8_t MenuOpenAlpha(int32_t elapsedMs);
// "close": y of an item sliding up from target to -100; the alpha of every
// item.
int32_t MenuCloseY(int32_t target, int32_t elapsedMs);
uint8_t MenuCloseAlpha(int32_t elapsedMs);

// The state picture shown for a look state (0 off, 1 on, 2 off|focus,
// 3 on|focus, 4 disable) when the frame picture has only count of them: a
// missing one falls back as the button's pattern table does (2 -> 0,
// 3 -> 1, 4 -> 0); -1 when none is there.
int32_t MenuStatePicture(int32_t state, int32_t count);
