// The size of the headless stage the director harnesses compose on: what
// the parsers, effects and screens do does not depend on it, and composing
// a small frame costs little next to an 800 x 600 one.
#pragma once

#include <cstdint>

constexpr int32_t kFuzzStageWidth = 160;
constexpr int32_t kFuzzStageHeight = 120;
