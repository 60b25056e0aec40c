// The blur pass of the shading-off fade, on a picture padded by 5 pixels on
// the left and top and 6 on the right and bottom: the border is refilled
// from the picture's edge, then every picture pixel becomes, per byte, the
// 11 x 11 sum of the padded picture as it was before the pass, x 541 >> 16
// (the top byte of the pixel is kept). SfShadingOffFade runs it 19 times for
// a chain of pictures.
//
// The plain form is the reference; the SSE2 and AVX2 forms give its bytes
// (the tests prove it over sizes and alignments). Pass picks the fastest
// form the processor runs.
#pragma once

#include <cstdint>
#include <vector>

class ShadingOffBlur {
public:
    enum Form { Plain, SSE2, AVX2 };

    // The padded picture: rows of `pitch` bytes, `width` x `height` pixels
    // (the picture area is 11 narrower and 11 lower). Pictures of 11 or
    // fewer pixels across or down are left alone.
    void Pass(uint32_t* bits, int32_t pitch, int32_t width, int32_t height);
    void PassWith(Form form, uint32_t* bits, int32_t pitch, int32_t width, int32_t height);

    static bool Usable(Form form);
    static Form Fastest();

private:
    // Working rows, kept between passes: the 11 rows of the window as they
    // were before the pass (the picture is written over in place) and the
    // 11-high sums of every padded column, four 16-bit lanes per column.
    std::vector<uint32_t> m_ring;
    std::vector<uint16_t> m_columns;
    std::vector<uint16_t> m_across;
};
