// A small title written in code for the game's end-to-end runs: the
// settings seed and the game data folder "data.qvd" with flat-colour
// pictures for the brand logo (red), the title (blue) and the ending
// (green), each 800 x 600.
#pragma once

#include <cstdint>
#include <string>

// The colours, 0xRRGGBB.
inline constexpr uint32_t kFixtureLogoColour = 0xC00000;
inline constexpr uint32_t kFixtureTitleColour = 0x0000C0;
inline constexpr uint32_t kFixtureEndColour = 0x00C000;

// Writes the title into folder (made when missing); false on failure.
bool WriteFixtureTitle(const std::string& folder);
