/*
 * Draws the icon picture pixel by pixel in unit coordinates, so one routine serves any size, and
 * registers its 32- and 16-pixel renderings under the two icon ids.
 */
#include "game/GameIcons.h"

#include <cmath>

#include "platform/Window.h"

std::vector<uint32_t> GameIconPicture(int size)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Pixel centres in 0..1.
            const double u = (x + 0.5) / size;
            const double v = (y + 0.5) / size;
            // Rounded tile: corners of radius 0.2 cut away.
            const double cx = u < 0.2 ? 0.2 - u : u > 0.8 ? u - 0.8 : 0.0;
            const double cy = v < 0.2 ? 0.2 - v : v > 0.8 ? v - 0.8 : 0.0;
            // 0.04 is the corner radius 0.2 squared; a pixel farther than that from the inner
            // square stays 0, which has zero alpha in the header's 0xAARRGGBB layout.
            if (cx * cx + cy * cy > 0.04)
                continue;
            uint32_t colour = 0xFF1A2F6Bu;
            // The sun, upper right.
            const double sx = u - 0.66, sy = v - 0.34;
            if (sx * sx + sy * sy < 0.028)
                colour = 0xFFF2A33Au;
            // The wave: a band under a sine line.
            const double crest = 0.62 + 0.08 * std::sin(u * 2.0 * 3.141592653589793 * 1.5);
            // Later tests overwrite earlier ones, so the wave covers the sun where they overlap;
            // the band is 0.12 thick and everything below it takes the deeper colour.
            if (v > crest && v < crest + 0.12)
                colour = 0xFFF2F8F9u;
            else if (v >= crest + 0.12)
                colour = 0xFF2B5DA8u;
            pixels[static_cast<size_t>(y) * size + x] = colour;
        }
    }
    return pixels;
}

void RegisterGameIcons()
{
    const std::vector<uint32_t> big = GameIconPicture(32);
    const std::vector<uint32_t> small = GameIconPicture(16);
    RegisterIconResource(kBigIconId, 32, 32, big.data());
    RegisterIconResource(kSmallIconId, 16, 16, small.data());
}
