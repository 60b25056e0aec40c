// Blend blit and row copy: placements against a direct per-pixel model
// (each destination pixel looks up the source pixel it shows, if any), guard
// pixels around the destination, the results of empty and undrawn calls,
// overlapping copies.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "pixel/BlendBlt.h"
#include "pixel/PixelKernels.h"
#include "pixel/kernels/LayerRowKernels.h"
#include "PixelTestImage.h"

namespace {

class BlendBltTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

// Destination 13 x 9 with 3 guard pixels at the end of each row.
constexpr int32_t kW = 13, kH = 9, kPad = 3;

struct Placement {
    const char* name;
    int32_t x, y;
    RECT src;
};

const Placement kPlacements[] = {
    {"inside", 2, 3, {1, 1, 6, 5}},
    {"whole source", 0, 0, {0, 0, 7, 6}},
    {"right and bottom clipped", 9, 6, {0, 0, 7, 6}},
    {"negative position", -3, -2, {0, 0, 7, 6}},
    {"source rect past the source", 1, 1, {4, 3, 40, 30}},
    {"negative source left and top", 2, 2, {-3, -2, 4, 4}},
    {"one pixel", 12, 8, {6, 5, 7, 6}},
    {"far left", INT32_MIN + 5, 0, {0, 0, 7, 6}},
    {"far right", INT32_MAX - 5, 0, {0, 0, 7, 6}},
    {"far source rect", 0, 0, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
    {"far source left", 5, 5, {INT32_MIN + 1, 0, 3, 3}},
    {"empty source rect", 0, 0, {3, 3, 3, 5}},
    {"reversed source rect", 0, 0, {5, 0, 2, 3}},
    {"below", 0, kH, {0, 0, 7, 6}},
};

// Model: destination pixel (X, Y) shows source pixel (X - x + left, Y - y + top)
// when that lies inside the source rectangle and the source image.
template <class PixelFn>
TestImage Model(const TestImage& dst, int32_t x, int32_t y, const TestImage& src, RECT r, PixelFn f, bool& drawn) {
    TestImage out = dst;
    drawn = false;
    for (int32_t Y = 0; Y < dst.height; ++Y)
        for (int32_t X = 0; X < dst.width; ++X) {
            const int64_t sx = int64_t(X) - x + r.left, sy = int64_t(Y) - y + r.top;
            if (sx < std::max<int64_t>(0, r.left) || sx >= std::min<int64_t>(r.right, src.width)) continue;
            if (sy < std::max<int64_t>(0, r.top) || sy >= std::min<int64_t>(r.bottom, src.height)) continue;
            out.at(X, Y) = f(dst.at(X, Y), src.at(int32_t(sx), int32_t(sy)));
            drawn = true;
        }
    return out;
}

TEST_F(BlendBltTest, PlacementsMatchTheDirectModel) {
    std::mt19937 rng(5);
    TestImage src(7, 6);
    src.Randomize(rng);
    struct Code {
        int32_t code, opacity;
        uint8_t keep;
        std::function<uint32_t(uint32_t, uint32_t)> pixel;
    };
    const Code codes[] = {
        {0, 255, 0, [](uint32_t, uint32_t s) { return s; }},
        {0, 255, 1, [](uint32_t d, uint32_t s) { return (d & 0xFF000000u) | (s & 0xFFFFFFu); }},
        {4, 255, 0, [](uint32_t d, uint32_t s) {
             uint32_t o = 0;
             for (int i = 0; i < 32; i += 8) o |= std::min(255u, ((d >> i) & 255) + ((s >> i) & 255)) << i;
             return o;
         }},
        {21, 255, 0, [](uint32_t d, uint32_t s) { return LayerPixelMMX(kLayerOverlay, d, s, 255, false); }},
        {21, 128, 1, [](uint32_t d, uint32_t s) { return LayerPixelMMX(kLayerOverlay, d, s, 128, true); }},
        {1, 255, 0, [](uint32_t, uint32_t s) { return s | 0xFF000000u; }},
        {15, 255, 1, [](uint32_t, uint32_t s) { return s | 0xFF000000u; }},
    };
    for (const Placement& p : kPlacements)
        for (const Code& c : codes) {
            SCOPED_TRACE(std::string(p.name) + " code " + std::to_string(c.code) + " o " + std::to_string(c.opacity));
            TestImage dst(kW, kH, 0, kPad);
            dst.Randomize(rng);
            bool drawn;
            const TestImage want = Model(dst, p.x, p.y, src, p.src, c.pixel, drawn);
            const bool got = BlendBlt(dst.Buffer(), p.x, p.y, src.Buffer(), p.src, c.code, c.opacity, c.keep);
            EXPECT_EQ(got, drawn);
            EXPECT_TRUE(dst == want);  // guard pixels included
        }
}

TEST_F(BlendBltTest, ResultsOfCallsThatDrawNothing) {
    std::mt19937 rng(6);
    TestImage src(7, 6);
    src.Randomize(rng);
    TestImage dst(kW, kH, 0, kPad);
    dst.Randomize(rng);
    const TestImage before = dst;
    for (int32_t code = 0; code < 32; ++code) EXPECT_FALSE(BlendBlt(dst.Buffer(), 0, 0, src.Buffer(), {0, 0, 7, 6}, code, 0, 0));
    EXPECT_TRUE(BlendBlt(dst.Buffer(), 0, 0, src.Buffer(), {0, 0, 7, 6}, 13, 255, 0));
    EXPECT_TRUE(BlendBlt(dst.Buffer(), 0, 0, src.Buffer(), {0, 0, 7, 6}, 32, 100, 0));
    EXPECT_TRUE(BlendBlt(dst.Buffer(), 0, 0, src.Buffer(), {0, 0, 7, 6}, -1, 255, 1));
    EXPECT_FALSE(BlendBlt(dst.Buffer(), 20, 0, src.Buffer(), {0, 0, 7, 6}, 13, 255, 0));
    EXPECT_FALSE(BlendBlt(dst.Buffer(), 20, 0, src.Buffer(), {0, 0, 7, 6}, 32, 255, 0));
    EXPECT_TRUE(CopyRows(dst.Buffer(), 0, 0, src.Buffer(), {0, 0, 7, 6}, 0));
    EXPECT_TRUE(CopyRows(dst.Buffer(), 0, 0, src.Buffer(), {0, 0, 7, 6}, 4));
    EXPECT_FALSE(CopyRows(dst.Buffer(), 0, 0, src.Buffer(), {0, 0, 0, 6}, 3));
    EXPECT_TRUE(dst == before);
}

TEST_F(BlendBltTest, EveryCodeRunsItsKernelOnEveryRow) {
    // Each code and variant against the installed kernel run row by row on
    // a copy: the driver hands the right rows to the right entry.
    std::mt19937 rng(8);
    TestImage src(9, 5);
    src.RandomizeAlphaMix(rng);
    for (int32_t code = 0; code < 32; ++code)
        for (int32_t opacity : {255, 200})
            for (uint8_t keep : {0, 1}) {
                SCOPED_TRACE(std::to_string(code) + " " + std::to_string(opacity) + " " + std::to_string(keep));
                TestImage dst(kW, kH, 0, kPad), twin(kW, kH, 0, kPad);
                dst.RandomizeAlphaMix(rng);
                twin = dst;
                EXPECT_TRUE(BlendBlt(dst.Buffer(), 3, 2, src.Buffer(), {1, 1, 9, 5}, code, opacity, keep));
                // The same rows drawn one by one through one-row views.
                for (int32_t r = 1; r < 5; ++r) {
                    PixelBufferView d1{&twin.at(3, 2 + r - 1), 0, 8, 1};
                    PixelBufferView s1{&src.at(1, r), 0, 8, 1};
                    BlendBlt(d1, 0, 0, s1, {0, 0, 8, 1}, code, opacity, keep);
                }
                EXPECT_TRUE(dst == twin);
            }
}

TEST_F(BlendBltTest, CodesOneAndFifteenAgreeAtFullOpacity) {
    std::mt19937 rng(9);
    TestImage src(7, 6), a(kW, kH, 0, kPad);
    src.Randomize(rng);
    a.Randomize(rng);
    TestImage b = a;
    BlendBlt(a.Buffer(), 1, 1, src.Buffer(), {0, 0, 7, 6}, 1, 255, 0);
    BlendBlt(b.Buffer(), 1, 1, src.Buffer(), {0, 0, 7, 6}, 15, 255, 1);
    EXPECT_TRUE(a == b);
}

TEST_F(BlendBltTest, CopyWithinOneImageKeepsThePicture) {
    // Two views over one buffer (as the software image builds them): a copy
    // one row down, one row up, one pixel right and left gives the moved
    // picture intact, for every copy mode.
    std::mt19937 rng(10);
    struct Move {
        int32_t dx, dy;
    };
    for (Move m : {Move{0, 1}, Move{0, -1}, Move{1, 0}, Move{-1, 0}, Move{2, 3}, Move{-2, -3}})
        for (int32_t mode : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(m.dx) + "," + std::to_string(m.dy) + " mode " + std::to_string(mode));
            TestImage img(10, 8, 0, 2);
            img.Randomize(rng);
            const TestImage before = img;
            const PixelBufferView dstView = img.Buffer(), srcView = img.Buffer();
            const RECT r{1, 1, 8, 6};
            EXPECT_TRUE(CopyRows(dstView, 1 + m.dx, 1 + m.dy, srcView, r, mode));
            const uint32_t moved = mode == 1 ? 0x00FFFFFFu : mode == 2 ? 0xFF000000u : 0xFFFFFFFFu;
            for (int32_t y = 0; y < 8; ++y)
                for (int32_t x = 0; x < 12; ++x) {
                    const int32_t sx = x - m.dx, sy = y - m.dy;
                    uint32_t want = before.px[size_t(y * 12 + x)];
                    if (x < 10 && sx >= 1 && sx < 8 && sy >= 1 && sy < 6)
                        want = (want & ~moved) | (before.at(sx, sy) & moved);
                    ASSERT_EQ(img.px[size_t(y * 12 + x)], want) << x << "," << y;
                }
            // BlendBlt's plain copy goes through the same path.
            if (mode == 3) {
                TestImage again = before;
                EXPECT_TRUE(BlendBlt(again.Buffer(), 1 + m.dx, 1 + m.dy, again.Buffer(), r, 0, 255, 0));
                EXPECT_TRUE(again == img);
            }
        }
}

}  // namespace
