// The screen state of a drawable job, as the sprites compute it every frame
// and the root job reads it (draw target, visibility, position or corners,
// UI flags), and the navigation record of an input target.
#pragma once

#include <cstdint>

#include "platform/Win32Types.h"

struct IGDrawTarget;

struct VeskVector3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

struct SpriteState {
    IGDrawTarget* target = nullptr;
    uint8_t updated = 0;
    uint8_t changed = 0;
    uint8_t visible = 1;
    uint8_t alpha = 255;
    VeskVector3 position;
    VeskVector3 origin;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t clipFlag = 0;
    RECT clip{0, 0, 0, 0};
    uint8_t matrixFlag = 0;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Top-left, top-right, bottom-left, bottom-right (with a matrix only).
    VeskVector3 corners[4];
    // Bit 0 input locked, bit 1 disabled.
    int32_t uiFlags = 0;
    int32_t pivotMode = 0x22;
    VeskVector3 pivot;
};

// Where the focus goes from an input target: 0 nowhere; -1 the nearest
// target in the key's direction; -2..-5 the nearest to the left, right, up,
// down; any other value is the job to focus.
struct UINavigation {
    intptr_t left = 0;
    intptr_t right = 0;
    intptr_t up = 0;
    intptr_t down = 0;
    int32_t flag = 0;
};
