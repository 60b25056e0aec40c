// The game's two icons, pictures made in code: resource 101 (32 x 32, the
// window's big icon) and 102 (16 x 16, the small one). Both show a sun over
// a wave on a deep-blue tile with rounded corners.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr uint16_t kBigIconId = 101;
inline constexpr uint16_t kSmallIconId = 102;

// The size x size picture, 0xAARRGGBB, rows top down.
std::vector<uint32_t> GameIconPicture(int size);

// Registers both pictures as the program's icon resources 101 and 102.
void RegisterGameIcons();
