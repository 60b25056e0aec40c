// Builders of the row kernels' lookup tables.
#include "pixel/BlendTables.h"

#include <cmath>

#include "pixel/kernels/LayerRowKernels.h"

// These tables have static storage and read as zero until BuildBlendTables fills them.
uint8_t OverWeightTable[256 * 256];
uint8_t OverAlphaTable[256 * 256];
uint8_t OverWeightTable65[65 * 256];
uint8_t OverAlphaTable65[65 * 256];
uint8_t UnpremultiplyTable[256 * 256];
uint8_t Dither565Table[4 * 4 * 512];
uint8_t Palette252LevelTables[3][4 * 4 * 256];
uint8_t Palette252[3][256];
uint32_t ReciprocalTable[256];
uint16_t Reciprocal16Table[256];
uint8_t LowestSetBitTable[4096];
uint8_t RiceParameterTable[4 * 1024];

// Entries divided by 16 give the dither thresholds in 0..15/16 used by BuildDitherTables.
const uint8_t DitherMatrix4x4[16] = {0, 12, 2, 14, 8, 4, 10, 6, 3, 15, 1, 13, 11, 7, 9, 5};

namespace {

// Weight of the source colour in straight-alpha over, with the
// single-precision steps that decide the last unit.
uint8_t OverWeight(float f, int da) {
    // With a transparent destination the source colour gets the full weight.
    if (da == 0) return 255;
    const float s = static_cast<float>(da / 255.0);
    // The weight is g / (g + 1 - f) with g = f / (da / 255), truncated after scaling by 255. For f
    // = 0 the weight is 0 whenever da > 0.
    const float g = static_cast<float>(static_cast<double>(f) / static_cast<double>(s));
    const double gd = g;
    const float r = static_cast<float>(gd / (gd + (1.0 - static_cast<double>(f))));
    const double w = std::trunc(static_cast<double>(r) * 255.0);
    return w >= 256.0 ? 255 : static_cast<uint8_t>(w);
}

// Rounds v * n down, then adds one when the fractional part exceeds the threshold. For example, v
// = 0.5 and n = 31 give 15.5, which becomes 16 at threshold 0.25 and 15 at threshold 0.75.
int Level(double v, int n, double threshold) {
    const double q = v * n;
    const double t = std::trunc(q);
    return static_cast<int>(t) + (q - t > threshold ? 1 : 0);
}

}  // namespace

void BuildBlendTables() {
    for (int sa = 0; sa < 256; ++sa) {
        const float f = static_cast<float>(sa / 255.0);
        for (int da = 0; da < 256; ++da) {
            OverWeightTable[sa * 256 + da] = OverWeight(f, da);
            // Integer result alpha; sa = 128 and da = 128 give 255 - 16129 / 255 = 255 - 63 = 192.
            OverAlphaTable[sa * 256 + da] =
                static_cast<uint8_t>(255 - (255 - sa) * (255 - da) / 255);
        }
    }
    // This variant steps opacity in 64ths (m * 0.015625). Its alpha level is 4m up to 248 at m =
    // 62 and 255 for m = 63 and 64.
    for (int m = 0; m <= 64; ++m) {
        const float d = static_cast<float>(m * 0.015625);
        const int t = m <= 62 ? 4 * m : 255;
        for (int da = 0; da < 256; ++da) {
            OverWeightTable65[m * 256 + da] = OverWeight(d, da);
            OverAlphaTable65[m * 256 + da] = static_cast<uint8_t>(255 - (255 - t) * (255 - da) / 255);
        }
    }
    // Row a = 0 stays zero, so no division by zero occurs. For other rows, a = 128 maps v = 64 to
    // 127 and v = 200 to 398, which is clamped to 255.
    for (int v = 0; v < 256; ++v) UnpremultiplyTable[v] = 0;
    for (int a = 1; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            const int u = v * 255 / a;
            UnpremultiplyTable[a * 256 + v] = static_cast<uint8_t>(u > 255 ? 255 : u);
        }
    BuildDitherTables();
    BuildLowestSetBitTable();
    BuildRiceParameterTable();
    BuildLayerModeTables();
}

void BuildDitherTables() {
    auto M = [](int i, int j) { return DitherMatrix4x4[i * 4 + j] / 16.0; };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const double t1 = M(i, j);
            // Because of % 2, t2 and t3 only read the top-left 2 x 2 block of the matrix.
            const double t2 = M((i + 1) % 2, (j + 1) % 2);
            const double t3 = M(i, (j + 1) % 2);
            for (int u = 0; u < 256; ++u) {
                const double v = u / 255.0;
                // Each matrix cell has 512 entries: 5-bit levels 0..31 first, then 6-bit levels
                // 0..63. Level(1.0, 31, t) gives exactly 31.
                Dither565Table[(i * 4 + j) * 512 + u] = static_cast<uint8_t>(Level(v, 31, t1));
                Dither565Table[(i * 4 + j) * 512 + 256 + u] = static_cast<uint8_t>(Level(v, 63, t2));
                const int idx = j * 1024 + i * 256 + u;
                // Red 0..5, green 6 * (0..6) and blue 42 * (0..5) add up to an index 42b + 6g + r
                // of at most 251, which matches the Palette252 layout.
                Palette252LevelTables[0][idx] = static_cast<uint8_t>(Level(v, 5, t2));
                Palette252LevelTables[1][idx] = static_cast<uint8_t>(6 * Level(v, 6, t3));
                Palette252LevelTables[2][idx] = static_cast<uint8_t>(42 * Level(v, 5, t1));
            }
        }
    // Indices 252 to 255 are never written by the loop below and stay zero.
    for (int k = 0; k < 256; ++k) Palette252[0][k] = Palette252[1][k] = Palette252[2][k] = 0;
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 7; ++g)
            for (int r = 0; r < 6; ++r) {
                const int e = 42 * b + 6 * g + r;
                Palette252[0][e] = static_cast<uint8_t>(b * 51);
                // Green g * 255 / 6 gives, for example, 127 at g = 3; red and blue step by 51.
                Palette252[1][e] = static_cast<uint8_t>(g * 255 / 6);
                Palette252[2][e] = static_cast<uint8_t>(r * 51);
            }
    // Entry 0 is set separately to avoid dividing by zero. The 16-bit table caps at 32767, so c =
    // 1 and c = 2 both store 32767, while c = 3 stores 21845.
    ReciprocalTable[0] = 65536;
    Reciprocal16Table[0] = 32767;
    for (uint32_t c = 1; c < 256; ++c) {
        ReciprocalTable[c] = 65536 / c;
        Reciprocal16Table[c] = static_cast<uint16_t>(65536 / c > 32767 ? 32767 : 65536 / c);
    }
}

void BuildLowestSetBitTable() {
    LowestSetBitTable[0] = 0;
    for (int i = 1; i < 4096; ++i) {
        int bit = 0;
        while (!((i >> bit) & 1)) ++bit;
        // Stores the 1-based position of the lowest set bit; 12 (binary 1100) stores 3, and entry
        // 0 means no bit is set.
        LowestSetBitTable[i] = static_cast<uint8_t>(bit + 1);
    }
}

void BuildRiceParameterTable() {
    static const uint16_t runs[4][9] = {
        {3, 7, 15, 27, 63, 108, 223, 448, 130},
        {3, 5, 13, 24, 51, 95, 192, 384, 257},
        {2, 5, 12, 21, 39, 86, 155, 320, 384},
        {2, 3, 9, 18, 33, 61, 129, 258, 511},
    };
    // Each row writes value v over a run of runs[r][v] consecutive n, stopping at 1024 entries.
    // For r = 0, n 0..2 get 0 and n 3..9 get 1. The n * 4 + r layout keeps the four parameters of
    // one n next to each other.
    for (int r = 0; r < 4; ++r) {
        int n = 0;
        for (int value = 0; value < 9; ++value)
            for (int k = 0; k < runs[r][value] && n < 1024; ++k, ++n)
                RiceParameterTable[n * 4 + r] = static_cast<uint8_t>(value);
    }
}
