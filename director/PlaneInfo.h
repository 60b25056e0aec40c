// PlaneInfo: where and how a page shows one picture plane (event picture,
// background or stand): offset from the screen centre, opacity and zoom in
// 1/4096. Read from a page's "plane_info" node; the director compares the
// values of two pages to decide whether a plane changed, and places the
// picture by them. The stand manager and the transitions use it too.
#pragma once

#include <cstdint>

struct IGCDBNode;

struct PlaneInfo {
    int32_t x = 0;
    int32_t y = 0;
    int32_t alpha = 255;
    int32_t zoomX = 4096;
    int32_t zoomY = 4096;

    bool operator==(const PlaneInfo& other) const = default;
};

// "pos" (integer array: x, y; else 0, 0), "alpha" (integer, low 8 bits;
// else 255), "zoom" (integer array: x, y; else 4096, 4096). A null node
// gives the defaults.
PlaneInfo ReadPlaneInfo(IGCDBNode* node);
