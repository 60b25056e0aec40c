// VeskSpriteMatrix: the transform builder of a sprite. Its parameters are
// plain members that the owner sets; Apply composes scale, shear, rotation,
// second scale and perspective around the sprite's pivot and sets the
// result as the sprite's matrix. A value: copied and assigned freely (every
// sprite carries one, and the director composes with temporary ones).
#pragma once

#include <cstdint>
#include <string>

#include "kernel/VeskObject.h"

class VeskSprite;

class VeskSpriteMatrix : public VeskObject {
public:
    VeskSpriteMatrix();

    void SetScale(float x, float y)
    {
        scaleX = x;
        scaleY = y;
    }
    // Composes the matrix, keeps it and sets it on the sprite. 0.
    int32_t Apply(VeskSprite* sprite);
    const float* GetComposed() const { return composed; }

    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float rotationZ = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float secondScaleX = 1.0f;
    float secondScaleY = 1.0f;
    float shearX = 0.0f;
    float shearY = 0.0f;
    // 0 none, 1 perspective about the pivot, 2 about the screen centre.
    int32_t perspectiveMode = 0;
    // Up to three of 'x', 'y', 'z': the order of the rotations.
    std::string axisOrder;
    float composed[16];
};
