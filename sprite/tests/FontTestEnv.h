// Helpers of the font tests (the environment is the sprite tests' one).
#pragma once

#include <cstdint>
#include <vector>

#include "sprite/tests/SpriteTestSupport.h"

// The pixels row by row.
inline std::vector<uint32_t> PixelsOf(IGBg* image)
{
    int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    std::vector<uint32_t> out;
    uint32_t* const* rows = image->GetRowTable();
    for (int32_t y = 0; y < h; ++y)
        out.insert(out.end(), rows[y], rows[y] + w);
    return out;
}
