// ShadingOffBlur: every form of the pass against the pass's definition,
// computed pixel by pixel (the border refilled from the nearest pixel
// of the picture area, then each picture pixel the 11 x 11 sum of the
// padded picture before the pass, x 541 >> 16, per colour byte, the top
// byte kept), over picture sizes around the vector widths and rows that
// start at every 4-byte offset of a 32-byte block.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "director/ShadingOffBlur.h"
#include "director/tests/ShadingOffReference.h"

namespace {


const char* FormName(ShadingOffBlur::Form form)
{
    return form == ShadingOffBlur::Plain ? "plain" : form == ShadingOffBlur::SSE2 ? "SSE2" : "AVX2";
}

TEST(ShadingOffBlur, EveryFormGivesTheDefinedPass)
{
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1},  {2, 3},  {3, 1},   {4, 2},  {5, 4},  {7, 6},
                                                 {8, 9},  {9, 2},  {12, 5},  {13, 9}, {16, 3}, {17, 12},
                                                 {31, 4}, {37, 21}, {64, 7}, {67, 13}};
    std::string notTried; // the forms this processor does not run
    for (ShadingOffBlur::Form form : {ShadingOffBlur::Plain, ShadingOffBlur::SSE2, ShadingOffBlur::AVX2}) {
        if (!ShadingOffBlur::Usable(form)) {
            notTried += std::string(notTried.empty() ? "" : ", ") + FormName(form);
            continue;
        }
        for (auto [w, h] : sizes) {
            for (int32_t shift = 0; shift < 8; ++shift) {
                SCOPED_TRACE(std::string(FormName(form)) + " " + std::to_string(w) + " x " + std::to_string(h) +
                             ", rows " + std::to_string(shift * 4) + " bytes into a block");
                const int32_t width = w + 11, height = h + 11;
                // Rows one pixel longer than the picture, the first starting
                // `shift` pixels into the buffer; the pixel after each row
                // must stay as it is.
                const int32_t stride = width + 1;
                std::vector<uint32_t> buffer(size_t(stride * height + 8 + shift));
                std::mt19937 random(uint32_t(w * 1000 + h * 10 + shift));
                for (uint32_t& v : buffer)
                    v = random();
                const std::vector<uint32_t> before = buffer;
                uint32_t* bits = buffer.data() + shift;
                std::vector<uint32_t> expected(size_t(width * height));
                for (int32_t y = 0; y < height; ++y)
                    std::copy(bits + y * stride, bits + y * stride + width, &expected[size_t(y * width)]);
                ShadingOffBlur blur;
                for (int pass = 1; pass <= 3; ++pass) {
                    blur.PassWith(form, bits, stride * 4, width, height);
                    expected = ShadingOffReferencePass(expected, width, height);
                    for (int32_t y = 0; y < height; ++y)
                        for (int32_t x = 0; x < width; ++x)
                            ASSERT_EQ(bits[y * stride + x], expected[size_t(y * width + x)])
                                << "pass " << pass << " at " << x << "," << y;
                    for (int32_t y = 0; y < height; ++y)
                        ASSERT_EQ(bits[y * stride + width], before[size_t(shift + y * stride + width)]) << "row " << y;
                }
            }
        }
    }
    if (!notTried.empty())
        GTEST_SKIP() << "forms this processor does not run, not tried: " << notTried;
}

TEST(ShadingOffBlur, LeavesPicturesWithoutAnAreaAlone)
{
    for (auto [width, height] : {std::pair{11, 20}, std::pair{20, 11}, std::pair{0, 0}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        std::vector<uint32_t> pixels(size_t(std::max(width * height, 1)), 0x12345678u);
        ShadingOffBlur blur;
        blur.Pass(pixels.data(), width * 4, width, height);
        for (uint32_t v : pixels)
            ASSERT_EQ(v, 0x12345678u);
    }
}

} // namespace
