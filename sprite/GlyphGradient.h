// The gradient blend the font maker and the image effector draw with: a
// source of coverage values painted onto the ARGB pixels of an image in a
// colour running from colour 1 in the first row toward colour 2, each pixel
// composed straight-alpha source-over in 8-bit fixed point. Colours are
// ARGB pixel words. Drawing is clipped to the image; a source without rows
// draws nothing.
#pragma once

#include <cstdint>

struct IGBg;

// Coverage from a mask of mw x mh bytes, row by row.
void MaskOverGradient(IGBg* image, int32_t x, int32_t y, const uint8_t* mask, int32_t mw, int32_t mh,
                      uint32_t colour1, uint32_t colour2);
// Coverage from the glyph image's alpha; rows whose colour has alpha 0 are
// skipped.
void GlyphOverGradient(IGBg* image, int32_t x, int32_t y, IGBg* glyph, uint32_t colour1, uint32_t colour2);
// Full coverage over a w x h rectangle.
void RectOverGradient(IGBg* image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour1,
                      uint32_t colour2);

// One pixel of the blend: colour s (ARGB) at coverage m over d.
uint32_t GradientOverPixel(uint32_t d, uint32_t s, uint32_t m);
