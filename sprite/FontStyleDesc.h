// Font styles: the record the font maker draws styled glyphs by, and the
// style grammar the game writes them in ("<font color=FFFFFFFF
// color2=A5AAC5FF><edge size=1 color=969BB77F><shadow dx=1 dy=1>").
//
// Colour words hold the bytes red, green, blue, alpha in memory: read as a
// little-endian word they are the byte-reversed value of the eight hex
// digits RRGGBBAA of a style string.
#pragma once

#include <cstdint>

#include "kernel/VeskGUID.h"
#include "platform/Win32Types.h"

struct IGFont;

struct FontStyleDesc {
    // Nibbles: bits 0-3 text, 4-7 shadow, 8-11 second shadow, 12-15 edge
    // (0 absent, 1 one colour, 3 two colours); bit 16 blur; bit 28 copies
    // the plain glyph under the text.
    uint32_t flags;
    uint32_t textColor1;
    uint32_t textColor2;
    int32_t shadowDx;
    int32_t shadowDy;
    uint32_t shadowColor1;
    uint32_t shadowColor2;
    int32_t shadow2Dx;
    int32_t shadow2Dy;
    uint32_t shadow2Color1;
    uint32_t shadow2Color2;
    int32_t edgeSize;
    uint32_t edgeColor1;
    uint32_t edgeColor2;
    int32_t blurX;
    int32_t blurY;
};
static_assert(sizeof(FontStyleDesc) == 64, "sixteen 32-bit words");

inline constexpr uint32_t kStyleText = 0x0000000F;
inline constexpr uint32_t kStyleShadow = 0x000000F0;
inline constexpr uint32_t kStyleShadow2 = 0x00000F00;
inline constexpr uint32_t kStyleEdge = 0x0000F000;
inline constexpr uint32_t kStyleBlur = 0x00010000;
inline constexpr uint32_t kStyleCopyGlyph = 0x10000000;

// The colour word of an RRGGBBAA number.
inline uint32_t ColorWordFromRGBA(uint32_t rgba)
{
    return (rgba >> 24) | ((rgba >> 8) & 0xFF00u) | ((rgba << 8) & 0xFF0000u) | (rgba << 24);
}

// The ARGB pixel word of a colour word.
inline uint32_t ArgbFromColorWord(uint32_t word)
{
    const uint32_t r = word & 0xFF, g = (word >> 8) & 0xFF, b = (word >> 16) & 0xFF, a = word >> 24;
    return a << 24 | r << 16 | g << 8 | b;
}

// Reads a style into a zero-filled record; false (record zeroed) for an
// empty or malformed style.
bool ReadFontStyle(const char* style, FontStyleDesc* out);

// Reads the style and registers the font set with the font maker service.
// 0; 0x80004005 (nothing registered) for an empty or malformed style.
HRESULT ParseFontStyle(const GUID& set, IGFont* font, const char* style);
