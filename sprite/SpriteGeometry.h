// Matrix, point and rectangle helpers of the sprites. Matrices are 16 floats
// in row-major order for row vectors: a point p maps to p x M, translation
// sits in elements 12, 13 and 14, and a product A x B applies A first.
// Used by the sprite state computation, hit tests, the transform builder
// and the text sprites.
#pragma once

#include <cstdint>

#include "graphics/VeskVector3.h"
#include "kernel/VeskGUID.h"
#include "platform/Win32Types.h"

// out := a x b (the exact product); out may be a or b.
void MatrixMultiply(float* out, const float* a, const float* b);
// (x, y, z, 1) x m with the divide by w; each sum is rounded to single
// precision before the division. A zero w gives non-finite numbers, which
// every conversion to integers (TruncToInt32) turns into defined ones.
VeskVector3* TransformPoint(VeskVector3* out, const float* m, const VeskVector3* p);
// The inverse by LU decomposition (Crout, partial pivoting scaled by each
// row's largest magnitude); a zero pivot becomes 1.0e-20, so a singular
// matrix gives large or non-finite numbers, not an error. Returns out.
float* MatrixInvert(float* out, const float* m);
void MatrixIdentity(float* out);
// The elementary matrices.
void MatrixScale(float* out, float sx, float sy);
void MatrixShear(float* out, float hx, float hy);
void MatrixRotX(float* out, float a);
void MatrixRotY(float* out, float a);
void MatrixRotZ(float* out, float a);
void MatrixPersp(float* out, float k);
void MatrixTranslate(float* out, float x, float y, float z);

// {min left, min top, max right, max bottom}; empty inputs are not special.
RECT* RectUnion(RECT* out, const RECT* a, const RECT* b);
// {max left, max top, min right, min bottom}; false with out := {0, 0, 0, 0}
// when that is empty. out may be a or b.
bool RectIntersect(RECT* out, const RECT* a, const RECT* b);
bool GuidEquals(const GUID& a, const GUID& b);
// Colours as four bytes in memory (red, green, blue, alpha).
bool ColorDiffers(const uint8_t* a, const uint8_t* b);
