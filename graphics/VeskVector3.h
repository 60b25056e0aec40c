// VeskVector3: a point or vector of three floats, as sprites keep their
// positions, origins, pivots and screen corners.
#pragma once

struct VeskVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
