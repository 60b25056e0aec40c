// SpriteState: one state of a sprite (what its owner set, the screen-space
// result of the last frame's update, or the one of the frame before). The
// root job computes it through the sprites and hands it to the dirty lists
// (IGMultiRects::AddSpriteBounds), which read the screen area from it.
#pragma once

#include <cstdint>
#include <cstring>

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

    // Whether this (current) state draws the same as previous: two hidden
    // states are equal whatever else differs; a forced-change mark differs;
    // else target, visibility, position and origin x and y, alpha, size,
    // clip (rectangle only while set) and matrix (floats only while set).
    // Position and origin z, corners, UI flags and pivot are not compared.
    bool Equals(const SpriteState& previous) const
    {
        if (!visible && !previous.visible)
            return true;
        if (changed)
            return false;
        if (target != previous.target || visible != previous.visible || position.x != previous.position.x ||
            position.y != previous.position.y || origin.x != previous.origin.x || origin.y != previous.origin.y ||
            alpha != previous.alpha || width != previous.width || height != previous.height)
            return false;
        if (clipFlag != previous.clipFlag)
            return false;
        if (clipFlag && (clip.left != previous.clip.left || clip.top != previous.clip.top ||
                         clip.right != previous.clip.right || clip.bottom != previous.clip.bottom))
            return false;
        if (matrixFlag != previous.matrixFlag)
            return false;
        return !matrixFlag || std::memcmp(matrix, previous.matrix, sizeof(matrix)) == 0;
    }
};
