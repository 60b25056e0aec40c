// Box blur: worked values of the blur's rounding and edges, and random
// images against a brute-force window mean computed from the unblurred image.
#include <gtest/gtest.h>

#include <random>

#include "pixel/BlendTables.h"
#include "pixel/BoxBlur.h"
#include "pixel/PixelKernels.h"
#include "PixelTestImage.h"

namespace {

class BoxBlurTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

// area and kernel are copies here, so any change BoxBlurRect makes through its pointers never
// reaches the caller's rectangles.
bool Blur(TestImage& img, RECT area, RECT kernel, int mode) {
    return BoxBlurRect(img.Buffer(), &area, &kernel, mode);
}

// v is repeated in the three colour bytes and a goes in the alpha byte; Gray(231, 231) is
// 0xE7E7E7E7.
uint32_t Gray(uint32_t v, uint32_t a = 0) { return (a << 24) | v * 0x010101u; }

// Brute force: every window summed from the original pixels. For kernels of
// 256 pixels or more the middle run (windows wholly inside the image
// horizontally) takes the reciprocal mean of the installed kernel set.
TestImage Reference(const TestImage& src, RECT area, RECT k, int mode) {
    // Starting from a copy leaves every pixel outside the clipped area as it was, including the
    // padding column after each row.
    TestImage out = src;
    const int W = src.width, H = src.height;
    area = RECT{std::max(0, area.left), std::max(0, area.top), std::min(W, area.right), std::min(H, area.bottom)};
    // full is the unclipped window size, 9 for kernel {-1, -1, 1, 1}. It alone decides between
    // 16-bit and 32-bit means, whatever n the clipping leaves.
    const int64_t full = int64_t(k.bottom - k.top + 1) * (k.right - k.left + 1);
    const int aw = area.right - area.left;
    // wl counts the area columns at the left whose window starts before column 0. With area.left 0
    // and k.left -3 it is 3, covering x = 0, 1 and 2.
    const int wl = std::min(aw, std::max(0, -(area.left + k.left)));
    // With W 13, area.right 13 and k.right 1, wr is 2, so the last two columns, 11 and 12, fall
    // outside the middle run.
    const int wr = std::max(0, area.right + k.right - W + 1);
    // When the two edge runs together cover the whole area there is no middle run, and every
    // column takes the exact division.
    const bool overlap = wl + wr >= aw;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            // s[0] to s[2] sum colour bytes 0 to 2 and s[3] sums alpha. n counts only pixels
            // inside the image, so a window clipped at an edge divides by fewer pixels.
            uint32_t s[4] = {0, 0, 0, 0}, n = 0;
            for (int v = std::max(0, y + k.top); v <= std::min(H - 1, y + k.bottom); ++v)
                for (int u = std::max(0, x + k.left); u <= std::min(W - 1, x + k.right); ++u) {
                    const uint32_t p = src.at(u, v), a = p >> 24;
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t ch = (p >> (8 * c)) & 0xFF;
                        // Mode 1 premultiplies each colour as ch * (a + (a >> 7)) >> 8. Alpha 255
                        // scales by 256 / 256 and keeps ch, while alpha 5 turns ch 5 into 25 >> 8
                        // = 0.
                        s[c] += mode ? (ch * (a + (a >> 7))) >> 8 : ch;
                    }
                    s[3] += a;
                    ++n;
                }
            const bool middle = !overlap && x >= area.left + wl && x < area.right - wr;
            uint32_t m[4];
            for (int c = 0; c < 4; ++c)
                m[c] = full < 256 ? BlurMean16(s[c], n) : middle ? BlurMean32Reciprocal(s[c], n) : BlurMean32(s[c], n);
            uint32_t p;
            if (mode == 0) {
                p = m[0] | m[1] << 8 | m[2] << 16 | m[3] << 24;
            } else {
                // Each colour mean is unpremultiplied through the table row of the alpha mean, and
                // the averaged alpha is stored as it is.
                const uint8_t* un = &UnpremultiplyTable[m[3] * 256];
                p = un[m[0]] | un[m[1]] << 8 | un[m[2]] << 16 | m[3] << 24;
            }
            out.at(x, y) = p;
        }
    return out;
}

TEST_F(BoxBlurTest, MatchesBruteForceOnRandomImages) {
    std::mt19937 rng(17);
    struct Case {
        const char* name;
        int w, h;
        RECT area, kernel;
    } cases[] = {
        {"3x3 whole image", 13, 9, {0, 0, 13, 9}, {-1, -1, 1, 1}},
        {"asymmetric", 17, 11, {2, 1, 15, 10}, {-3, -1, 0, 2}},
        {"area past the image", 10, 8, {-5, -5, 50, 50}, {-2, -2, 2, 2}},
        {"wider than the image", 6, 5, {0, 0, 6, 5}, {-7, -1, 8, 1}},
        {"large kernel, 32-bit", 40, 12, {3, 2, 37, 11}, {-9, -7, 9, 7}},
        {"large and wider than the image", 9, 30, {0, 0, 9, 30}, {-12, -6, 12, 6}},
        {"tall kernel, short area", 5, 12, {0, 6, 5, 8}, {0, -4, 0, 0}},
        {"swapped extents", 12, 10, {1, 1, 11, 9}, {2, 1, -1, -3}},
        {"one pixel image", 1, 1, {0, 0, 1, 1}, {-1, -1, 1, 1}},
        {"one column", 1, 9, {0, 0, 1, 9}, {-2, -2, 2, 2}},
    };
    for (const Case& c : cases)
        for (int mode = 0; mode < 2; ++mode) {
            SCOPED_TRACE(::testing::Message() << c.name << " mode " << mode);
            // Each row has one padding pixel. The comparison below walks c.w + 1 pixels per row,
            // so that padding must survive the blur unchanged.
            TestImage img(c.w, c.h, 0, 1);
            img.RandomizeAlphaMix(rng);
            RECT k = c.kernel;
            // Only the reference gets ordered extents; the blur receives c.kernel as written, so
            // the swapped-extents case expects it to order them itself.
            if (k.right < k.left) std::swap(k.left, k.right);
            if (k.bottom < k.top) std::swap(k.top, k.bottom);
            const TestImage want = Reference(img, c.area, k, mode);
            EXPECT_TRUE(Blur(img, c.area, c.kernel, mode));
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w + 1; ++x) ASSERT_EQ(img.px[y * (c.w + 1) + x], want.px[y * (c.w + 1) + x]) << x << "," << y;
        }
}

TEST_F(BoxBlurTest, RefusesWhatItCannotDo) {
    TestImage img(5, 5, Gray(9, 9));
    const TestImage before = img;
    // A one-pixel kernel is refused and returns false.
    EXPECT_FALSE(Blur(img, {0, 0, 5, 5}, {0, 0, 0, 0}, 0));
    EXPECT_FALSE(Blur(img, {5, 0, 9, 5}, {-1, -1, 1, 1}, 0));     // empty after clipping
    EXPECT_FALSE(Blur(img, {0, 0, 5, 5}, {1, 0, 3, 0}, 0));       // kernel without its origin
    // The kernel's right extent is -1, so its window does not hold its origin and mode 1 refuses
    // it too.
    EXPECT_FALSE(Blur(img, {0, 0, 5, 5}, {-3, -2, -1, 2}, 1));
    // 4097 * 4097 = 16785409 pixels is at least 2^24, so the call reports true but leaves the
    // image untouched.
    EXPECT_TRUE(Blur(img, {0, 0, 5, 5}, {-2048, -2048, 2048, 2048}, 0));  // 2^24 pixels or more: nothing
    EXPECT_TRUE(img == before);
    TestImage empty;
    RECT area{0, 0, 4, 4}, kernel{-1, -1, 1, 1};
    // BoxBlur, the entry without a mode, returns false for an image with no pixels.
    EXPECT_FALSE(BoxBlur(empty.Buffer(), &area, &kernel));
}

TEST_F(BoxBlurTest, WorkedRounding) {
    // 16-bit reciprocal: 231 under 145 pixels becomes 230.
    TestImage img(40, 20, Gray(231, 231));
    // Kernel {-14, -2, 14, 2} spans 29 * 5 = 145 pixels, under 256, so the 16-bit reciprocal gives
    // the mean.
    EXPECT_TRUE(Blur(img, {0, 0, 40, 20}, {-14, -2, 14, 2}, 0));
    EXPECT_EQ(img.at(20, 10), Gray(230, 230));
    // 32-bit driver keeps a uniform image.
    TestImage big(40, 30, Gray(231, 231));
    // A 16 by 16 kernel is 256 pixels, enough to select the 32-bit driver.
    EXPECT_TRUE(Blur(big, {0, 0, 40, 30}, {-8, -8, 7, 7}, 0));
    for (uint32_t p : big.px) EXPECT_EQ(p, Gray(231, 231));
    // n = 3 with a window sum of 2 gives 0; at the left border the window is
    // cut to two pixels.
    TestImage row(3, 1);
    row.at(0, 0) = Gray(1);
    row.at(1, 0) = Gray(0);
    row.at(2, 0) = Gray(1);
    EXPECT_TRUE(Blur(row, {1, 0, 2, 1}, {-1, 0, 1, 0}, 0));
    EXPECT_EQ(row.at(1, 0), Gray(0));
    TestImage edge(3, 1);
    edge.at(0, 0) = Gray(10);
    edge.at(1, 0) = Gray(20);
    edge.at(2, 0) = Gray(30);
    EXPECT_TRUE(Blur(edge, {0, 0, 3, 1}, {-1, 0, 1, 0}, 0));
    // The window at x = 0 is cut to 10 and 20, so n is 2 and (10 + 20) / 2 = 15.
    EXPECT_EQ(edge.at(0, 0), Gray(15));
    // The vector set's 32-bit middle run: n = 300, sum 150 gives 0, while the
    // edge runs' exact division gives 1.
    TestImage line(1000, 1);
    line.at(500, 0) = 150;
    // Only the lowest byte of pixel 500 is 150. Every other byte and pixel is 0, so byte 0 of the
    // result shows the rounding alone.
    EXPECT_TRUE(Blur(line, {0, 0, 1000, 1}, {-150, 0, 149, 0}, 0));
    EXPECT_EQ(line.at(500, 0) & 0xFF, 0u);
    TestImage edgeLine(300, 1);
    edgeLine.at(150, 0) = 150;
    // Here wl = 150 and wr = 300 + 149 - 300 + 1 = 150, and their sum covers all 300 columns, so
    // every column takes the exact division.
    EXPECT_TRUE(Blur(edgeLine, {0, 0, 300, 1}, {-150, 0, 149, 0}, 0));
    EXPECT_EQ(edgeLine.at(150, 0) & 0xFF, 1u);  // window 300 wide at the edge: exact division
}

TEST_F(BoxBlurTest, AlphaWeighted) {
    TestImage faint(6, 6, Gray(5, 5));
    EXPECT_TRUE(Blur(faint, {0, 0, 6, 6}, {-1, -1, 1, 1}, 1));
    // Alpha 5 premultiplies colour 5 to 0, while the alpha mean over nine pixels of 5 stays 5.
    EXPECT_EQ(faint.at(3, 3), Gray(0, 5));  // premultiplied to 0 before summing
    TestImage clear(4, 4, 0x00FFFFFFu);
    EXPECT_TRUE(Blur(clear, {0, 0, 4, 4}, {-1, -1, 1, 1}, 1));
    // At alpha 0 every colour premultiplies to 0, and row 0 of the unpremultiply table is all 0,
    // so each pixel becomes 0.
    for (uint32_t p : clear.px) EXPECT_EQ(p, 0u);
    TestImage red(3, 1, 0x00000000u);
    red.at(1, 0) = 0xFFFF0000u;
    EXPECT_TRUE(Blur(red, {1, 0, 2, 1}, {-1, 0, 1, 0}, 1));
    // The window at x = 1 sums alpha 255 over three pixels, giving 85 = 0x55. Red also averages to
    // 85 and unpremultiplies back to 255 at alpha 85.
    EXPECT_EQ(red.at(1, 0), 0x55FF0000u);  // a third of the alpha, full red
    EXPECT_EQ(red.at(0, 0), 0u);           // outside the area: kept
}

// The vector forms of the passes give the sums and means of the plain forms
// they stand for, at every length.
TEST_F(BoxBlurTest, VectorPassesEqualThePlainPasses) {
    // BlurRowsFast is the SSE4.1 form, so nothing can be compared without it.
    if (!BlurRowsFastUsable()) GTEST_SKIP() << "no SSE4.1";
    std::mt19937 rng(71);
    for (int32_t n = 0; n <= 33; ++n)
        for (int rep = 0; rep < 8; ++rep) {
            SCOPED_TRACE(n);
            // e and l hold n + 1 random pixels each, and the sum vectors get 4 entries per pixel
            // plus 4. n runs from 0 so empty and partial vector widths are all covered.
            std::vector<uint32_t> e(size_t(n) + 1), l(size_t(n) + 1);
            for (auto& p : e) p = rng();
            for (auto& p : l) p = rng();
            // Column updates from sums large enough to stay positive.
            std::vector<uint16_t> s16(size_t(n) * 4 + 4), t16;
            std::vector<uint32_t> s32(size_t(n) * 4 + 4), t32;
            for (auto& v : s16) v = uint16_t(300 + rng() % 20000);
            for (auto& v : s32) v = 300 + rng() % 2000000;
            t16 = s16;
            t32 = s32;
            BlurColumnUpdate16(s16.data(), e.data(), l.data(), n);
            BlurRowsFast.columnUpdate16(t16.data(), e.data(), l.data(), n);
            EXPECT_EQ(s16, t16);
            BlurColumnUpdate32(s32.data(), e.data(), l.data(), n);
            BlurRowsFast.columnUpdate32(t32.data(), e.data(), l.data(), n);
            EXPECT_EQ(s32, t32);
            // The AVX2 column update is checked against the plain one from the same starting sums.
            if (BlurRowsAVX2Usable()) {
                t32 = s32;
                std::vector<uint32_t> u32 = s32;
                BlurColumnUpdate32(t32.data(), e.data(), l.data(), n);
                BlurColumnUpdate32AVX2(u32.data(), e.data(), l.data(), n);
                EXPECT_EQ(t32, u32);
            }
            // Row passes over sums that stay within a window of `w` pixels.
            const uint32_t w = 9 + rng() % 200, W = 300 + rng() % 5000;
            std::vector<uint16_t> e16(size_t(n) * 4), l16(size_t(n) * 4);
            std::vector<uint32_t> e32(size_t(n) * 4), l32(size_t(n) * 4);
            uint32_t run16[4], run32[4];
            for (int q = 0; q < 4; ++q) run16[q] = w * 255 / 2, run32[q] = W * 255 / 2;
            // Entering and leaving values keep every running sum inside
            // 0 .. 255 * window, as a real window does.
            uint32_t walk16[4], walk32[4];
            std::copy(run16, run16 + 4, walk16);
            std::copy(run32, run32 + 4, walk32);
            for (size_t i = 0; i < e16.size(); ++i) {
                const size_t q = i % 4;
                uint32_t a = rng() % 256, b = rng() % 256;
                // A step that would take the sum below 0 or above 255 * w becomes zero by setting
                // a to b. From walk 100 with a 10 and b 200, 110 < 200 makes a 200 and the walk
                // stays 100.
                if (walk16[q] + a < b || walk16[q] + a - b > w * 255) a = b;
                walk16[q] = walk16[q] + a - b;
                e16[i] = uint16_t(a);
                l16[i] = uint16_t(b);
                a = rng() % 256, b = rng() % 256;
                if (walk32[q] + a < b || walk32[q] + a - b > W * 255) a = b;
                walk32[q] = walk32[q] + a - b;
                e32[i] = a;
                l32[i] = b;
            }
            // Both runs start from the same running sums. The outputs and the final sums must both
            // agree, since a pass carries its sums on to the next row segment.
            auto check16 = [&](BlurRowPass16Fn f) {
                std::vector<uint32_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
                uint32_t ra[4], rb[4];
                std::copy(run16, run16 + 4, ra);
                std::copy(run16, run16 + 4, rb);
                BlurRowPass16(a.data(), ra, e16.data(), l16.data(), w, n);
                f(b.data(), rb, e16.data(), l16.data(), w, n);
                EXPECT_EQ(a, b);
                EXPECT_TRUE(std::equal(ra, ra + 4, rb));
            };
            auto check32 = [&](BlurRowPass32Fn f) {
                std::vector<uint32_t> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
                uint32_t ra[4], rb[4];
                std::copy(run32, run32 + 4, ra);
                std::copy(run32, run32 + 4, rb);
                // The 32-bit reference is BlurRowPass32MMXPrefetch, not the plain pass.
                BlurRowPass32MMXPrefetch(a.data(), ra, e32.data(), l32.data(), W, n);
                f(b.data(), rb, e32.data(), l32.data(), W, n);
                EXPECT_EQ(a, b);
                EXPECT_TRUE(std::equal(ra, ra + 4, rb));
            };
            check16(BlurRowsFast.rowPass16);
            check32(BlurRowsFast.rowPass32);
            if (BlurRowsAVX2Usable()) {
                check16(BlurRowPass16AVX2);
                check32(BlurRowPass32AVX2);
            }
        }
    // The skip comes after all SSE4.1 checks have run, so it only marks that the AVX2 forms went
    // untried.
    if (!BlurRowsAVX2Usable()) GTEST_SKIP() << "no AVX2 here: the AVX2 passes were not tried";
}

}  // namespace
