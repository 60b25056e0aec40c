// The interface manager with the engine's factories (storage, graphics and
// the font classes) for the font tests, and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/IGBg.h"
#include "kernel/ref_ptr.h"

ref_ptr<IGBg> MakeImage(int32_t w, int32_t h, bool alpha, uint32_t fill = 0);
std::vector<uint32_t> PixelsOf(IGBg* image);
