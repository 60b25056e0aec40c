/*
 * Builds a sprite's 4x4 matrix from the parameter members each time Apply runs. Apply starts from
 * the identity and composes, in a fixed order, scale, shear, rotation, second scale and
 * perspective mode 1. Each step is skipped when its parameters are neutral. The result is wrapped
 * in translations about the sprite's pivot, and mode 2 then appends a perspective taken about a
 * point offset from the sprite's position.
 */
#include "sprite/VeskSpriteMatrix.h"

#include <cstring>

#include "sprite/SpriteGeometry.h"
#include "sprite/VeskSprite.h"

namespace {

constexpr float kPerspective = 0.001f;

// M := E when M is still the identity, else M := M x E.
void Compose(float* m, bool* identity, const float* e)
{
    if (*identity) {
        // The first step is copied instead of multiplied, because M is still the identity.
        std::memcpy(m, e, 16 * sizeof(float));
        *identity = false;
    } else {
        MatrixMultiply(m, m, e);
    }
}

// The rotation about the axis a letter names; false for any other letter.
bool AxisRotation(char letter, float angle, float* out)
{
    switch (letter) {
    case 'x': MatrixRotX(out, angle); return true;
    case 'y': MatrixRotY(out, angle); return true;
    case 'z': MatrixRotZ(out, angle); return true;
    default: return false;
    }
}

} // namespace

VeskSpriteMatrix::VeskSpriteMatrix()
{
    MatrixIdentity(composed);
}

int32_t VeskSpriteMatrix::Apply(VeskSprite* sprite)
{
    float m[16];
    float e[16];
    MatrixIdentity(m);
    bool identity = true;

    if (scaleX != 1.0f || scaleY != 1.0f) {
        MatrixScale(e, scaleX, scaleY);
        Compose(m, &identity, e);
    }
    if (shearX != 0.0f || shearY != 0.0f) {
        MatrixShear(e, shearX, shearY);
        Compose(m, &identity, e);
    }
    if (rotationX != 0.0f || rotationY != 0.0f || rotationZ != 0.0f) {
        float r[16];
        if (!axisOrder.empty()) {
            // The three angles are taken in order for the letters, whatever
            // the letters are; an order that starts with another letter
            // rotates nothing.
            const float angles[3] = {rotationX, rotationY, rotationZ};
            MatrixIdentity(r);
            // Angles pair with letters by position. For example, "zx" gives Rz(rotationX) x
            // Rx(rotationY) and ignores rotationZ. Reading stops at the first unknown letter,
            // keeping the rotations built so far.
            for (size_t i = 0; i < 3 && i < axisOrder.size(); ++i) {
                if (!AxisRotation(axisOrder[i], angles[i], e))
                    break;
                if (i == 0)
                    std::memcpy(r, e, sizeof(r));
                else
                    MatrixMultiply(r, r, e);
            }
        } else {
            // Without an order the rotation is Rz x Rx x Ry.
            MatrixRotZ(r, rotationZ);
            MatrixRotX(e, rotationX);
            MatrixMultiply(r, r, e);
            MatrixRotY(e, rotationY);
            MatrixMultiply(r, r, e);
        }
        Compose(m, &identity, r);
    }
    if (secondScaleX != 1.0f || secondScaleY != 1.0f) {
        MatrixScale(e, secondScaleX, secondScaleY);
        Compose(m, &identity, e);
    }

    // The pivot step runs only when some step was composed, or when perspective mode 1 forces it.
    // With all parameters neutral, m stays the identity.
    bool pivotStep = !identity;
    if (perspectiveMode == 1) {
        MatrixPersp(e, kPerspective);
        Compose(m, &identity, e);
        pivotStep = true;
    }
    if (pivotStep) {
        const VeskVector3 v = *sprite->ResolvePivot();
        if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) {
            float t[16];
            MatrixTranslate(t, -v.x, -v.y, -v.z);
            // m becomes T(-pivot) x m x T(pivot), so the transform acts about the pivot. A zero
            // pivot skips both multiplications.
            MatrixMultiply(m, t, m);
            MatrixTranslate(t, v.x, v.y, v.z);
            MatrixMultiply(m, m, t);
        }
    }
    // Mode 2 is appended even when every other step was skipped.
    if (perspectiveMode == 2) {
        const VeskVector3 c = *sprite->GetPosition();
        MatrixTranslate(e, c.x - 400.0f, c.y - 300.0f, c.z);
        MatrixMultiply(m, m, e);
        MatrixPersp(e, kPerspective);
        MatrixMultiply(m, m, e);
        MatrixTranslate(e, 400.0f - c.x, 300.0f - c.y, -c.z);
        MatrixMultiply(m, m, e);
    }
    // The matrix is kept in composed and set on the sprite. The function always returns 0.
    std::memcpy(composed, m, sizeof(composed));
    sprite->SetMatrix(m);
    return 0;
}
