// The conversion calls and the built-in IMA ADPCM codec. The block of
// nibbles 7 from predictor 0, index 0 is worked out by hand from the step
// table: each step adds step + step/2 + step/4 + step/8 and the index
// rises by 8.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/Acm.h"

namespace {

// Pairs the format record with the samples-per-block field after it, the 2 extra bytes that cbSize
// announces.
struct ImaFormat {
    WAVEFORMATEX wfx;
    uint16_t samplesPerBlock;
};

// Builds a 22050 Hz IMA ADPCM record in which align is bytes per block and spb is samples per
// block, two values the codec checks against each other.
ImaFormat Ima(WORD channels, WORD align, WORD spb, WORD bits = 4)
{
    ImaFormat f{};
    f.wfx.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    f.wfx.nChannels = channels;
    f.wfx.nSamplesPerSec = 22050;
    f.wfx.nAvgBytesPerSec = 11100;
    f.wfx.nBlockAlign = align;
    f.wfx.wBitsPerSample = bits;
    f.wfx.cbSize = 2;
    f.samplesPerBlock = spb;
    return f;
}

TEST(AcmIma, NibblesOfSevenClimbTheStepTable)
{
    ImaFormat source = Ima(1, 8, 9);
    WAVEFORMATEX out{};
    out.wFormatTag = WAVE_FORMAT_PCM;
    // With ACM_FORMATSUGGESTF_WFORMATTAG the PCM tag asked for is kept, and the rest comes from
    // the source: 16-bit, with the same channels and rate.
    ASSERT_EQ(acmFormatSuggest(nullptr, &source.wfx, &out, sizeof out, ACM_FORMATSUGGESTF_WFORMATTAG), 0u);
    EXPECT_EQ(out.wBitsPerSample, 16);
    EXPECT_EQ(out.nChannels, 1);
    EXPECT_EQ(out.nSamplesPerSec, 22050u);
    HACMSTREAM stream = nullptr;
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &source.wfx, &out, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), 0u);
    // Two blocks of 9 samples (the header sample and 8 nibbles).
    uint8_t blocks[16] = {0, 0, 0, 0, 0x77, 0x77, 0x77, 0x77, 0, 0, 0, 0, 0x77, 0x77, 0x77, 0x77};
    // Each 8-byte block is a 4-byte header (predictor 0, index 0) followed by 4 nibble bytes, so 8
    // samples plus the header's own; 18 samples fill 36 bytes.
    int16_t pcm[18] = {};
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = blocks;
    h.cbSrcLength = 16;
    h.pbDst = reinterpret_cast<uint8_t*>(pcm);
    h.cbDstLength = sizeof pcm;
    ASSERT_EQ(acmStreamPrepareHeader(stream, &h, 0), 0u);
    ASSERT_EQ(acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN), 0u);
    ASSERT_EQ(acmStreamUnprepareHeader(stream, &h, 0), 0u);
    EXPECT_EQ(h.cbSrcLengthUsed, 16u);
    EXPECT_EQ(h.cbDstLengthUsed, 36u);
    // Traced: 0 +11 (step 7), +30 (step 16), +63 (step 34), +136 (step 73) and so on, up to 2521
    // +2910 (step 1552) = 5431.
    const int16_t expected[9] = {0, 11, 41, 104, 240, 533, 1164, 2521, 5431};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(pcm[i], expected[i]) << i;
        EXPECT_EQ(pcm[9 + i], expected[i]) << "second block " << i; // each block starts afresh
    }
    acmStreamClose(stream, 0);

    // The tenth sample follows with the longer block.
    ImaFormat longer = Ima(1, 12, 17);
    // Align 12 leaves 8 nibble bytes, which gives 16 nibbles plus the header sample, hence 17
    // samples per block.
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, &longer.wfx, &out, nullptr, 0, 0, 0), 0u);
    uint8_t block[12] = {0, 0, 0, 0, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
    int16_t pcm17[17] = {};
    h.pbSrc = block;
    h.cbSrcLength = 12;
    h.pbDst = reinterpret_cast<uint8_t*>(pcm17);
    h.cbDstLength = sizeof pcm17;
    ASSERT_EQ(acmStreamPrepareHeader(stream, &h, 0), 0u);
    ASSERT_EQ(acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN), 0u);
    acmStreamUnprepareHeader(stream, &h, 0);
    // After 5431 the index is 64, whose step 3327 adds 3327 + 1663 + 831 + 415 = 6236, giving
    // 11667.
    EXPECT_EQ(pcm17[9], 11667);
    acmStreamClose(stream, 0);
}

TEST(AcmIma, RefusesRecordsItCannotDecode)
{
    struct Case {
        const char* name;
        ImaFormat format;
    } cases[] = {
        {"block align 0", Ima(1, 0, 1)},
        {"align not a multiple of 4 x channels", Ima(2, 12, 5)},
        {"samples per block 0", Ima(1, 256, 0)},
        {"samples per block not matching the align", Ima(1, 256, 500)},
        {"3-bit", Ima(1, 256, 505, 3)},
        {"three channels", Ima(3, 24, 5)},
    };
    // For mono with align 256 the matching count is (256 − 4) × 2 + 1 = 505, so 500 is refused,
    // and 505 is still refused at 3 bits.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        WAVEFORMATEX out{};
        out.wFormatTag = WAVE_FORMAT_PCM;
        EXPECT_EQ(acmFormatSuggest(nullptr, &c.format.wfx, &out, sizeof out, ACM_FORMATSUGGESTF_WFORMATTAG),
                  ACMERR_NOTPOSSIBLE);
    }
    // A valid stereo record: (2048 − 8) × 2 / 2 + 1 = 2041 samples per block, so the suggestion
    // succeeds.
    ImaFormat stereo = Ima(2, 2048, 2041);
    WAVEFORMATEX out{};
    out.wFormatTag = WAVE_FORMAT_PCM;
    EXPECT_EQ(acmFormatSuggest(nullptr, &stereo.wfx, &out, sizeof out, ACM_FORMATSUGGESTF_WFORMATTAG), 0u);
}

TEST(AcmDrivers, LocalDriversNeverLoad)
{
    // The id starts non-null, so the check below shows that a failed add writes null back into it.
    HACMDRIVERID id = reinterpret_cast<HACMDRIVERID>(1);
    EXPECT_NE(acmDriverAddA(&id, nullptr, 0, 0, ACM_DRIVERADDF_FUNCTION), 0u);
    EXPECT_EQ(id, nullptr);
}

} // namespace
