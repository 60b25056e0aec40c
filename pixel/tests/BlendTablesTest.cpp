// Lookup tables, packed-pixel operations and the processor probe.
// Expected values: the worked examples given for these tables and the probe.
#include <gtest/gtest.h>

#include <cstring>

#include "pixel/BlendTables.h"
#include "pixel/PixelKernels.h"

namespace {

class Tables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InitPixelKernels(); }
};

// OW and OA read the 256 by 256 tables with source alpha selecting the row and destination alpha
// the column; OW(128, 255), for example, reads entry 128 * 256 + 255 = 33023.
int OW(int sa, int da) { return OverWeightTable[sa * 256 + da]; }
int OA(int sa, int da) { return OverAlphaTable[sa * 256 + da]; }

TEST_F(Tables, OverWeightMatchesWorkedValues) {
    for (int da = 1; da < 256; ++da) EXPECT_EQ(OW(0, da), 0) << da;
    for (int da = 0; da < 256; ++da) EXPECT_EQ(OW(255, da), 255) << da;
    for (int sa = 0; sa < 256; ++sa) EXPECT_EQ(OW(sa, 0), 255) << sa;
    EXPECT_EQ(OW(128, 255), 128);
    EXPECT_EQ(OW(128, 128), 170);
    EXPECT_EQ(OW(64, 200), 76);
    EXPECT_EQ(OW(30, 17), 169);  // the single-precision steps decide the last unit
}

TEST_F(Tables, OverAlphaMatchesWorkedValues) {
    EXPECT_EQ(OA(0, 0), 0);
    EXPECT_EQ(OA(1, 1), 2);
    EXPECT_EQ(OA(128, 128), 192);
    // Full source alpha gives alpha 255 whatever the destination holds. The values for (1, 1) and
    // (128, 128) are fixed middle points rather than a formula check.
    for (int da = 0; da < 256; ++da) EXPECT_EQ(OA(255, da), 255);
}

TEST_F(Tables, CoverageTablesMatchWorkedValues) {
    // The coverage tables use the same 256-wide rows, but the row is a coverage value. Row 64 is
    // the highest read here and gives weight 255 for every destination alpha.
    EXPECT_EQ(OverWeightTable65[32 * 256 + 255], 127);
    for (int da = 0; da < 256; ++da) EXPECT_EQ(OverWeightTable65[64 * 256 + da], 255);
    EXPECT_EQ(OverAlphaTable65[62 * 256 + 0], 248);
    EXPECT_EQ(OverAlphaTable65[63 * 256 + 0], 255);
    EXPECT_EQ(OverAlphaTable65[16 * 256 + 128], 160);
}

TEST_F(Tables, UnpremultiplyMatchesWorkedValues) {
    // The first 256 entries, alpha 0, are all 0, so a fully transparent pixel unpremultiplies to
    // black. The index is alpha * 256 + value, so 128 * 256 + 64 reads 127.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(UnpremultiplyTable[v], 0);
    EXPECT_EQ(UnpremultiplyTable[1 * 256 + 1], 255);
    EXPECT_EQ(UnpremultiplyTable[128 * 256 + 64], 127);
}

TEST_F(Tables, DitherLevelsStayInRangeAndHitTheCorners) {
    // Each of the 16 positions of a 4 by 4 pattern is checked. pos splits into i = pos / 4 and j =
    // pos % 4, so pos 6 gives i 1 and j 2.
    for (int pos = 0; pos < 16; ++pos) {
        const int i = pos / 4, j = pos % 4;
        SCOPED_TRACE(pos);
        // Dither565Table keeps 512 entries per position: the first 256 give 5-bit levels (at most
        // 31), the next 256 give 6-bit levels (at most 63). Value 255 must reach the top level and
        // value 0 the bottom one at every position.
        EXPECT_EQ(Dither565Table[pos * 512 + 255], 31);
        EXPECT_EQ(Dither565Table[pos * 512 + 256 + 255], 63);
        EXPECT_EQ(Dither565Table[pos * 512 + 0], 0);
        // The three palette level tables are indexed as j * 1024 + i * 256 + value, so their
        // position order is swapped against Dither565Table's pos * 512.
        EXPECT_EQ(Palette252LevelTables[0][j * 1024 + i * 256 + 255], 5);
        EXPECT_EQ(Palette252LevelTables[1][j * 1024 + i * 256 + 255], 36);
        EXPECT_EQ(Palette252LevelTables[2][j * 1024 + i * 256 + 255], 210);
        EXPECT_EQ(Palette252LevelTables[2][j * 1024 + i * 256 + 0], 0);
        for (int v = 0; v < 256; ++v) {
            EXPECT_LE(Dither565Table[pos * 512 + v], 31);
            EXPECT_LE(Dither565Table[pos * 512 + 256 + v], 63);
        }
    }
    // Position (0, 0), value 4: 5-bit level 1, blue entry 42.
    EXPECT_EQ(Dither565Table[0 * 512 + 4], 1);
    EXPECT_EQ(Palette252LevelTables[2][0 * 1024 + 0 * 256 + 4], 42);
    // Position (0, 1), value 4: 5-bit level 0, green entry 6.
    EXPECT_EQ(Dither565Table[1 * 512 + 4], 0);
    EXPECT_EQ(Palette252LevelTables[1][1 * 1024 + 0 * 256 + 4], 6);
    EXPECT_EQ(Palette252[1][6], 42);
    // Index 251 of the first palette row is its last entry holding 255.
    EXPECT_EQ(Palette252[0][251], 255);
    EXPECT_EQ(Palette252[0][252], 0);
}

TEST_F(Tables, ReciprocalBitAndRiceTables) {
    // ReciprocalTable[3] is 65536 / 3 rounded down. The 16-bit table holds 32767 at indices 0, 1
    // and 2 and matches the 32-bit table from 3 on.
    EXPECT_EQ(ReciprocalTable[0], 65536u);
    EXPECT_EQ(ReciprocalTable[3], 21845u);
    EXPECT_EQ(Reciprocal16Table[0], 32767);
    EXPECT_EQ(Reciprocal16Table[1], 32767);
    EXPECT_EQ(Reciprocal16Table[2], 32767);
    EXPECT_EQ(Reciprocal16Table[3], 21845);
    EXPECT_EQ(LowestSetBitTable[0], 0);
    // 2048 is bit 11 alone and reads 12, and 4095 reads 1, so entries are one-based positions of
    // the lowest set bit, with 0 for no bit.
    EXPECT_EQ(LowestSetBitTable[2048], 12);
    EXPECT_EQ(LowestSetBitTable[4095], 1);
    // RiceParameterTable keeps 4 entries per row.
    EXPECT_EQ(RiceParameterTable[0 * 4 + 0], 0);
    EXPECT_EQ(RiceParameterTable[3 * 4 + 0], 1);     // row 0: three zeros first
    EXPECT_EQ(RiceParameterTable[1023 * 4 + 3], 8);
    EXPECT_EQ(RiceParameterTable[1 * 4 + 2], 0);
    EXPECT_EQ(RiceParameterTable[2 * 4 + 2], 1);
}

TEST(PackedPixel, OperationsFollowTheirFormulas) {
    // Premultiplied over: colour sat(scale(dst, 255 - sa) + src).
    EXPECT_EQ(PremulOverColorPixel(0x80404040u, 0xFF808080u), 0x80404040u + 0x003F3F3Fu);
    // The alpha byte of the result comes from the second argument, 0x11, not from the over
    // formula.
    EXPECT_EQ(PremulOverColorKeepAlphaPixel(0x80404040u, 0x11808080u) >> 24, 0x11u);
    // t = 128 + 128 - 64 = 192, alpha 192 - 0.
    EXPECT_EQ(PremulOverPixel(0x80000000u, 0x80000000u) >> 24, 192u);
    // Saturation: white over white stays white.
    EXPECT_EQ(PremulOverPixel(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(PremulOverColorOpacityPixel(0xFFFFFFFFu, 128, 0xFF000000u), 0x7F7F7F7Fu);
    // Over a zero destination with weight 255, the source colour comes through unchanged with full
    // alpha.
    EXPECT_EQ(PremulOverWeightedPixel(0, 0x00000000u, 255, 0x00102030u), 0xFF102030u);
    // Straight to premultiplied at opacity 256 - 1: a' = 255 * 255 >> 8 = 254.
    EXPECT_EQ(StraightOverPremulOpacityPixel(0xFFFF0000u, 255, 0x00000000u), 0xFEFD0000u);
}

// A processor whose answers are given by the test.
struct FakeProbe : CpuProbeSource {
    // The defaults describe a processor with an FPU and CPUID, a divide that clears flags and SSE
    // that does not fault. Each case below copies a probe and changes only the fields it needs.
    bool fpu = true, cpuid = true, divFlags = false, sseFaults = false;
    uint32_t vendorEcx = 0x6C65746E;  // "ntel"
    uint32_t signature = 0xF00;       // family 15
    uint32_t leaf1Edx = 0;
    uint32_t extMax = 0x80000004u, extEdx = 0;
    bool FpuOk() override { return fpu; }
    bool HasCpuid() override { return cpuid; }
    bool DivideLeavesFlags() override { return divFlags; }
    bool SseFaults() override { return sseFaults; }
    // All four registers are cleared first, so any leaf not handled returns zeros. Leaf 0 reports
    // a highest standard leaf of 1 plus the vendor words. The three brand leaves each return the
    // same 16 bytes, which is why the brand string is that text three times.
    void Cpuid(uint32_t leaf, uint32_t r[4]) override {
        r[0] = r[1] = r[2] = r[3] = 0;
        if (leaf == 0) { r[0] = 1; r[1] = 0x756E6547; r[3] = 0x49656E69; r[2] = vendorEcx; }
        else if (leaf == 1) { r[0] = signature; r[3] = leaf1Edx; }
        else if (leaf == 0x80000000u) { r[0] = extMax; }
        else if (leaf == 0x80000001u) { r[3] = extEdx; }
        else if (leaf >= 0x80000002u && leaf <= 0x80000004u) { std::memcpy(r, "Test CPU brand..", 16); }
    }
};

// Bit positions of these features in leaf 1 EDX, as the CPUID instruction defines them.
constexpr uint32_t kFpu = 1u << 0, kTsc = 1u << 4, kCmov = 1u << 15, kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26;

TEST(CpuProbe, FeatureWordsOfTheWorkedProcessors) {
    struct Case {
        const char* name;
        FakeProbe probe;
        uint32_t expected;
    };
    FakeProbe p4;
    p4.leaf1Edx = kFpu | kMmx | kCmov | kSse | kSse2 | kTsc;
    FakeProbe p4NoOsSse = p4;
    p4NoOsSse.sseFaults = true;
    FakeProbe noCpuidCyrix;
    noCpuidCyrix.cpuid = false;
    noCpuidCyrix.divFlags = true;
    FakeProbe noCpuidIntel;
    noCpuidIntel.cpuid = false;
    FakeProbe family4;
    family4.signature = 0x400;
    family4.leaf1Edx = kMmx;
    FakeProbe mmxOnly;
    mmxOnly.signature = 0x500;
    mmxOnly.leaf1Edx = kMmx;
    FakeProbe noFpu;
    noFpu.fpu = false;
    FakeProbe amdExt;
    // The vendor word, family 6 and extended EDX bits 31, 30 and 22 are the only fields that
    // differ from the defaults.
    amdExt.vendorEcx = 0x444D4163;
    amdExt.signature = 0x600;
    amdExt.extEdx = (1u << 31) | (1u << 30) | (1u << 22);
    const Case cases[] = {
        {"family 15 with SSE2", p4, 0x01DB001Fu},
        {"SSE faults under the system", p4NoOsSse, 0x0153001Fu},
        {"no CPUID, divide leaves flags", noCpuidCyrix, 0x10000u | 0x40 | 4},
        {"no CPUID", noCpuidIntel, 0x10000u | 0x10 | 4},
        {"family 4 keeps vendor only", family4, 0x10000u | 0x10 | 4},
        {"MMX without extensions", mmxOnly, 0x10000u | 0x20000u | 0x10 | 5},
        {"no FPU", noFpu, 0},
        {"AMD extended bits", amdExt, 0x10000u | 0x40000u | 0x200000u | 0x400000u | 0x20 | 6},
    };
    // Each case is copied and run through the guarded detection on its own probe. Only the
    // resulting feature word is compared.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        DetectCpuFeaturesGuarded(c.probe);
        EXPECT_EQ(g_CpuInfo.features, c.expected);
    }
    // The unguarded detection also fills the vendor string; 13 bytes are compared so its
    // terminator is checked too. The 48-byte brand is built from the three brand leaves.
    DetectCpuFeatures(p4);
    EXPECT_EQ(std::memcmp(g_CpuInfo.vendor, "GenuineIntel", 13), 0);
    EXPECT_EQ(std::memcmp(g_CpuInfo.brand, "Test CPU brand..Test CPU brand..Test CPU brand..", 48), 0);
}

TEST(KernelTable, HoldsTheVectorSetOnEveryHostAndStaysPut) {
    InitPixelKernels();
    // The snapshot is compared byte for byte after a second initialisation and after the table has
    // been switched to the portable set and back.
    const BlendFunctions before = BlendFunctionTable;
    // The plain passes may be held in their vector forms (same results).
    const BlurRowPass32Fn pass32 = BlendFunctionTable.blurRowPass32;
    // A 32-bit pass may be any of three forms, since the plain pass can be held in a vector form
    // with the same results.
    EXPECT_TRUE(pass32 == &BlurRowPass32MMXPrefetch || pass32 == BlurRowsFast.rowPass32 || pass32 == BlurRowPass32AVX2);
    EXPECT_EQ(BlendFunctionTable.blurRowPassAlpha32, &BlurRowPassAlpha32MMXPrefetch);
    const BlurRowPass16Fn pass16 = BlendFunctionTable.blurRowPass16;
    EXPECT_TRUE(pass16 == &BlurRowPass16 || pass16 == BlurRowsFast.rowPass16 || pass16 == BlurRowPass16AVX2);
    const uint32_t features = CpuFeatures;
    InitPixelKernels();
    EXPECT_EQ(CpuFeatures, features);
    EXPECT_EQ(std::memcmp(&before, &BlendFunctionTable, sizeof before), 0);
    // Without MMX the portable 32-bit passes stay.
    InstallPortableBlenders();
    EXPECT_EQ(SelectSimdBlenders(0), 0u);
    EXPECT_EQ(BlendFunctionTable.blurRowPass32, &BlurRowPass32);
    EXPECT_EQ(SelectSimdBlenders(kKernelSetFeatures), static_cast<uint32_t>(CPU_MMX));
    // UseFastRowKernels has to bring back exactly the table of the snapshot, so later tests see
    // the kernels InitPixelKernels installed.
    UseFastRowKernels((CpuFeatures & CPU_SSE2) != 0);
    EXPECT_EQ(std::memcmp(&before, &BlendFunctionTable, sizeof before), 0);
}

}  // namespace
