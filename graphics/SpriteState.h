// SpriteState: one state of a sprite (what its owner set, the screen-space
// result of the last frame's update, or the one of the frame before). The
// root job computes it through the sprites and hands it to the dirty lists
// (IGMultiRects::AddSpriteBounds), which read the screen area from it.
#pragma once

#include <cstdint>

#include "graphics/VeskVector3.h"
#include "platform/Win32Types.h"

struct IGDrawTarget;

struct SpriteState {
    IGDrawTarget* target = nullptr; // the target the state was computed for
    uint8_t updated = 0;
    uint8_t changed = 0;
    uint8_t visible = 1;
    uint8_t alpha = 255;
    VeskVector3 position;
    VeskVector3 origin;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t clipFlag = 0;
    RECT clip = {0, 0, 0, 0};
    uint8_t matrixFlag = 0;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Screen positions of the top-left, top-right, bottom-left and
    // bottom-right corners; filled only while the matrix flag is set.
    VeskVector3 corners[4];
    int32_t uiFlags = 0;
    int32_t pivotMode = 0x22;
    VeskVector3 pivot;
};
