// The screen state of a drawable job (SpriteState, kept by the sprites and
// read by the root job) and the navigation record of an input target.
#pragma once

#include <cstdint>

#include "graphics/SpriteState.h"

// Where the focus goes from an input target: 0 nowhere; -1 the nearest
// target in the key's direction; -2..-5 the nearest to the left, right, up,
// down; any other value is the job to focus (pointer-sized, so that it can
// hold one).
struct UINavigation {
    intptr_t left = 0;
    intptr_t right = 0;
    intptr_t up = 0;
    intptr_t down = 0;
    int32_t flag = 0;
};
