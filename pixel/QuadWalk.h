// Scan-line walk of a four-cornered area, shared by the quad mapping drivers
// and the quad fills (private to pixel/). Destination x positions and source
// coordinates are 13.19 fixed point; they are held in 64 bits so that no
// intermediate step can overflow, which gives the 32-bit results wherever
// those do not overflow.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/Win32Types.h"

namespace quadwalk {

constexpr int kFrac = 19;
constexpr int32_t kMinCoord = -4096;
constexpr int32_t kMaxCoord = 4095;

inline bool InRange(const POINT* p) {
    for (int i = 0; i < 4; ++i)
        if (p[i].x < kMinCoord || p[i].x > kMaxCoord || p[i].y < kMinCoord || p[i].y > kMaxCoord) return false;
    return true;
}

struct Edge {
    int64_t dx = 0, sx = 0, sy = 0;
    int64_t stepDx = 0, stepSx = 0, stepSy = 0;
};

// Neighbours (first, second) and opposite of each corner.
constexpr int kNeighbour[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {1, 2, 0}};

// Calls span(y, left edge, right edge) for every row Y0 .. Y3 - 1 after the
// edges have stepped. src may be null (fills).
template <class SpanFn>
void Walk(const POINT* dst, const POINT* src, SpanFn span) {
    int order[4] = {0, 1, 2, 3};
    std::sort(order, order + 4, [dst](int a, int b) {
        if (dst[a].y != dst[b].y) return dst[a].y < dst[b].y;
        return dst[a].x < dst[b].x;
    });
    const int f = order[0];
    const int h = kNeighbour[f][0], l = kNeighbour[f][1], g = kNeighbour[f][2];
    const int64_t D = int64_t(dst[h].y - dst[f].y) * (dst[l].x - dst[f].x) -
                      int64_t(dst[l].y - dst[f].y) * (dst[h].x - dst[f].x);
    const int t = D < 0 ? l : h;  // left neighbour
    const int u = D < 0 ? h : l;  // right neighbour
    if (order[1] == g) return;

    auto setEdge = [&](Edge& e, int from, int to, bool always) {
        const int64_t H = int64_t(dst[to].y) - dst[from].y;
        if (H == 0 && !always) return;
        if (src) {
            e.sx = int64_t(src[from].x) << kFrac;
            e.sy = int64_t(src[from].y) << kFrac;
        }
        if (H == 0) {
            e.stepDx = e.stepSx = e.stepSy = 0;
            return;
        }
        e.stepDx = (int64_t(dst[from].x - dst[to].x) << kFrac) / H;
        if (src) {
            e.stepSx = (int64_t(src[from].x - src[to].x) << kFrac) / H;
            e.stepSy = (int64_t(src[from].y - src[to].y) << kFrac) / H;
        }
    };

    Edge L, R;
    setEdge(L, f, t, true);
    setEdge(R, f, u, true);
    const int32_t Y0 = dst[order[0]].y, Y1 = dst[order[1]].y, Y2 = dst[order[2]].y, Y3 = dst[order[3]].y;
    L.dx = int64_t(dst[f].x) << kFrac;
    R.dx = (Y1 == Y0 ? int64_t(dst[u].x) : int64_t(dst[f].x)) << kFrac;
    const int32_t heights[3] = {Y1 - Y0, Y2 - Y1, Y3 - Y2};
    int32_t y = Y0;
    for (int band = 0; band < 3; ++band) {
        if (band == 1) {
            if (order[1] == t) setEdge(L, t, g, false);
            else setEdge(R, u, g, false);
        } else if (band == 2) {
            if (order[1] == t) {
                if (order[2] == u) setEdge(R, u, g, false);
                else setEdge(L, g, u, false);
            } else {
                if (order[2] == t) setEdge(L, t, g, false);
                else setEdge(R, g, t, false);
            }
        }
        for (int32_t k = 0; k < heights[band]; ++k, ++y) {
            L.dx -= L.stepDx; L.sx -= L.stepSx; L.sy -= L.stepSy;
            R.dx -= R.stepDx; R.sx -= R.stepSx; R.sy -= R.stepSy;
            span(y, L, R);
        }
    }
}

}  // namespace quadwalk
