/*
 * Builds and combines 4x4 float matrices stored as 16 floats, row by row. A point is a row vector
 * multiplied on the left, so the translation sits in elements 12 to 14. Each builder overwrites
 * all of out, starting from identity. Multiplication and inversion compute into a local array and
 * copy at the end, so out may alias an input. Also provides rectangle union and intersection, a
 * bytewise GUID compare and a four-byte colour compare.
 */
#include "sprite/SpriteGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void MatrixIdentity(float* out)
{
    // Indices 0, 5, 10 and 15 are the ones with i % 5 == 0, which is the diagonal.
    for (int i = 0; i < 16; ++i)
        out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void MatrixMultiply(float* out, const float* a, const float* b)
{
    float r[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // r = a * b. With row vectors, transforming by r applies a first and then b.
            float sum = a[i * 4] * b[j];
            for (int k = 1; k < 4; ++k)
                sum += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = sum;
        }
    }
    std::memcpy(out, r, sizeof(r));
}

VeskVector3* TransformPoint(VeskVector3* out, const float* m, const VeskVector3* p)
{
    const float x = p->x;
    const float y = p->y;
    const float z = p->z;
    // w comes from the fourth column and must be nonzero. With MatrixPersp(k = 0.001), z = 500
    // gives w = 1.5, so x and y shrink by 1.5.
    const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    const float tx = x * m[0] + y * m[4] + z * m[8] + m[12];
    const float ty = x * m[1] + y * m[5] + z * m[9] + m[13];
    const float tz = x * m[2] + y * m[6] + z * m[10] + m[14];
    out->x = tx / w;
    out->y = ty / w;
    out->z = tz / w;
    return out;
}

float* MatrixInvert(float* out, const float* m)
{
    float a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = m[i * 4 + j];

    // Crout's decomposition with implicit (row-scaled) partial pivoting.
    float scale[4];
    int index[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        float big = 0.0f;
        for (int j = 0; j < 4; ++j)
            big = std::max(big, std::fabs(a[i][j]));
        // Each row's scale is the reciprocal of its largest magnitude, so pivots are compared
        // relative to their row. An all-zero row gets 1.
        scale[i] = big == 0.0f ? 1.0f : 1.0f / big;
    }
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < j; ++i) {
            float sum = a[i][j];
            for (int k = 0; k < i; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        float big = 0.0f;
        int imax = j;
        for (int i = j; i < 4; ++i) {
            float sum = a[i][j];
            for (int k = 0; k < j; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const float figure = scale[i] * std::fabs(sum);
            // Using >= makes the last of equally good rows the pivot.
            if (figure >= big) {
                big = figure;
                imax = i;
            }
        }
        if (j != imax) {
            for (int k = 0; k < 4; ++k)
                std::swap(a[imax][k], a[j][k]);
            // The row moved down to imax takes its scale along. The scale at j is not read again.
            scale[imax] = scale[j];
        }
        // index records each row swap so that the substitution can replay it on the unit vector.
        index[j] = imax;
        if (a[j][j] == 0.0f)
            a[j][j] = 1.0e-20f;
        if (j != 3) {
            const float d = 1.0f / a[j][j];
            for (int i = j + 1; i < 4; ++i)
                a[i][j] *= d;
        }
    }

    // Each column of the inverse: forward and back substitution against the
    // unit vector.
    float r[16];
    for (int c = 0; c < 4; ++c) {
        float b[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        b[c] = 1.0f;
        // first marks the first nonzero entry of b, so the leading zeros skip the forward
        // subtraction.
        int first = -1;
        for (int i = 0; i < 4; ++i) {
            const int ip = index[i];
            float sum = b[ip];
            b[ip] = b[i];
            if (first >= 0) {
                for (int k = first; k < i; ++k)
                    sum -= a[i][k] * b[k];
            } else if (sum != 0.0f) {
                first = i;
            }
            b[i] = sum;
        }
        // Back substitution uses the upper triangle. The lower triangle holds the scaled
        // multipliers from the decomposition.
        for (int i = 3; i >= 0; --i) {
            float sum = b[i];
            for (int k = i + 1; k < 4; ++k)
                sum -= a[i][k] * b[k];
            b[i] = sum / a[i][i];
        }
        // The solution against unit vector c is column c of the inverse.
        for (int i = 0; i < 4; ++i)
            r[i * 4 + c] = b[i];
    }
    std::memcpy(out, r, sizeof(r));
    return out;
}

void MatrixScale(float* out, float sx, float sy)
{
    MatrixIdentity(out);
    out[0] = sx;
    out[5] = sy;
}

void MatrixShear(float* out, float hx, float hy)
{
    MatrixIdentity(out);
    out[1] = hy;
    out[4] = hx;
    // This is an x shear followed by a y shear: x' = x + hx*y and y' = hy*x' + y, which expands to
    // out[5] = 1 + hx*hy.
    out[5] = 1.0f + hx * hy;
}

void MatrixRotX(float* out, float a)
{
    MatrixIdentity(out);
    const float c = std::cos(a);
    const float s = std::sin(a);
    out[5] = c;
    out[6] = s;
    out[9] = -s;
    out[10] = c;
}

void MatrixRotY(float* out, float a)
{
    MatrixIdentity(out);
    const float c = std::cos(a);
    const float s = std::sin(a);
    out[0] = c;
    out[2] = -s;
    out[8] = s;
    out[10] = c;
}

void MatrixRotZ(float* out, float a)
{
    MatrixIdentity(out);
    const float c = std::cos(a);
    const float s = std::sin(a);
    // A row vector (1, 0) maps to (c, s), and (0, 1) maps to (-s, c).
    out[0] = c;
    out[1] = s;
    out[4] = -s;
    out[5] = c;
}

void MatrixPersp(float* out, float k)
{
    MatrixIdentity(out);
    out[11] = k;
}

void MatrixTranslate(float* out, float x, float y, float z)
{
    MatrixIdentity(out);
    out[12] = x;
    out[13] = y;
    out[14] = z;
}

RECT* RectUnion(RECT* out, const RECT* a, const RECT* b)
{
    // Inputs are not checked for emptiness, so an empty rectangle still widens the bounds.
    const RECT r{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                 std::max(a->bottom, b->bottom)};
    *out = r;
    return out;
}

bool RectIntersect(RECT* out, const RECT* a, const RECT* b)
{
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    // Rectangles that only touch, or do not overlap, give false and a zeroed out.
    if (r.left < r.right && r.top < r.bottom) {
        *out = r;
        return true;
    }
    *out = RECT{0, 0, 0, 0};
    return false;
}

bool GuidEquals(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

bool ColorDiffers(const uint8_t* a, const uint8_t* b)
{
    // Compares exactly four bytes, such as the bytes of a colour word.
    return a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3];
}
