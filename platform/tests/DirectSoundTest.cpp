// The DirectSound shape and its mixer, pulled by hand. Expected samples are
// worked out from the mixing rule: per channel gain 10^(level / 2000), a
// float sum rounded and saturated; other rates are judged by the spectrum
// of what comes out (a plain DFT here), not sample by sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/DirectSound.h"
#include "platform/null/PulledSound.h"
#include "tests/support/Spectrum.h"
#include "tests/support/WaitFor.h"

namespace {

using test_spectrum::Bands;

// Fills a plain PCM format from three numbers. Block align is the bytes in one frame, for example
// 2 channels × 16 bits / 8 = 4. Bytes per second is rate × block align, so 44100 × 4 = 176400.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// The fixture creates and initializes a DirectSound object for each test and releases it
// afterwards.
class PulledDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateDirectSound(&ds), DS_OK);
        ASSERT_EQ(ds->Initialize(nullptr), DS_OK);
    }
    void TearDown() override
    {
        if (ds)
            ds->Release();
    }

    // Creates a buffer exactly as long as bytes, then fills it through one Lock/Unlock of the
    // whole length. The format is copied because the descriptor holds a pointer to it. On failure
    // it records the error and returns nullptr, which callers that dereference will crash on.
    IDirectSoundBuffer* Make(const WAVEFORMATEX& format, const std::vector<uint8_t>& bytes, DWORD flags)
    {
        WAVEFORMATEX f = format;
        DSBUFFERDESC desc{20, flags, DWORD(bytes.size()), 0, &f};
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
        if (!buffer)
            return nullptr;
        void* p = nullptr;
        DWORD n = 0;
        // Lock reports back the byte count n, and the copy and unlock use n rather than the
        // requested size.
        EXPECT_EQ(buffer->Lock(0, DWORD(bytes.size()), &p, &n, nullptr, nullptr, 0), DS_OK);
        std::memcpy(p, bytes.data(), n);
        EXPECT_EQ(buffer->Unlock(p, n, nullptr, 0), DS_OK);
        return buffer;
    }

    // Output frames are interleaved stereo, so 40 frames give 80 samples: left at even indices,
    // right at odd ones.
    std::vector<int16_t> Pull(uint32_t frames)
    {
        std::vector<int16_t> out(frames * 2);
        EXPECT_TRUE(PullSoundFrames(out.data(), frames));
        return out;
    }

    // A member initializer, so the pulled output is chosen before SetUp creates the device, and
    // samples come out through PullSoundFrames when a test asks for them.
    ScopedSoundOutput output{SoundOutput::Pulled};
    IDirectSound* ds = nullptr;
};

// Copies the int16 samples' bytes as they lie in memory, so the buffer holds the host's own byte
// order.
std::vector<uint8_t> Words(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> b(samples.size() * 2);
    std::memcpy(b.data(), samples.data(), b.size());
    return b;
}

constexpr DWORD kAll = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;

TEST_F(PulledDevice, FullLevelStereoAtOutputRatePassesUnchanged)
{
    std::vector<int16_t> samples;
    // The step 7919 scatters values over the whole 16-bit range. For example, i = 0 gives -32768
    // and i = 1 gives 7919 - 32768 = -24849.
    for (int i = 0; i < 160; ++i)
        samples.push_back(int16_t((i * 7919) % 65536 - 32768));
    IDirectSoundBuffer* b = Make(Pcm(2, 44100, 16), Words(samples), kAll);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    const std::vector<int16_t> out = Pull(40);
    // 40 stereo frames consume the first 80 of the 160 samples unchanged.
    EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.begin() + 80), out);
    DWORD play = 0;
    b->GetCurrentPosition(&play, nullptr);
    // The position is in bytes: 40 frames × 4 bytes per frame = 160.
    EXPECT_EQ(play, 160u);
    b->Release();
}

TEST_F(PulledDevice, LevelsAndPanScaleEachSide)
{
    const std::vector<int16_t> samples(16, 10000); // mono
    IDirectSoundBuffer* b = Make(Pcm(1, 44100, 16), Words(samples), kAll);
    struct Case {
        const char* name;
        LONG volume;
        LONG pan;
        int16_t left;
        int16_t right;
    } cases[] = {
        {"full", 0, 0, 10000, 10000},
        {"-20 dB: gain 0.1", -2000, 0, 1000, 1000},
        {"silence", -10000, 0, 0, 0},
        {"pan right cuts the left by 20 dB", 0, 2000, 1000, 10000},
        {"pan left cuts the right, added to the volume", -2000, -2000, 1000, 100},
        {"pan to the side is silence there", 0, 10000, 0, 10000},
    };
    // Each volume plus pan gives a side level, and the gain is 10^(level/2000). For example, -2000
    // - 2000 on the right gives 10^-2, so 10000 becomes 100. -10000 gives 10^-5, so 10000 becomes
    // 0.1, which rounds to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(b->SetPan(c.pan), DS_OK);
        // Rewinds and replays so each case starts from the buffer's beginning, whatever the
        // previous case used up.
        b->SetCurrentPosition(0);
        b->Play(0, 0, 0);
        const std::vector<int16_t> out = Pull(2);
        // A mono source reaches both sides, so out[0] is left and out[1] is right of the first
        // frame.
        EXPECT_EQ(out[0], c.left);
        EXPECT_EQ(out[1], c.right);
    }
    b->Release();
}

TEST_F(PulledDevice, OneShotStopsAtItsEndAndSumsSaturate)
{
    std::vector<uint8_t> bytes = {128, 128 + 64, 128 - 64, 128};
    IDirectSoundBuffer* b = Make(Pcm(1, 22050, 8), bytes, 0);
    b->Play(0, 0, 0);
    // 4 source frames at 22050 Hz span about 8 frames at the 44100 Hz output, so 10 frames take
    // the sound past its end.
    Pull(10);
    // Once through without the loop flag it stops and stays silent.
    DWORD status = 1;
    b->GetStatus(&status);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    const std::vector<int16_t> after = Pull(10);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), 20);
    b->Release();

    IDirectSoundBuffer* x = Make(Pcm(1, 44100, 16), Words({30000, 30000}), 0);
    IDirectSoundBuffer* y = Make(Pcm(1, 44100, 16), Words({30000, -30000}), 0);
    x->Play(0, 0, DSBPLAY_LOOPING);
    y->Play(0, 0, DSBPLAY_LOOPING);
    const std::vector<int16_t> out = Pull(4);
    // Frame 0 sums to 30000 + 30000 = 60000 and saturates to 32767. Frame 1 sums to 30000 - 30000
    // = 0. Both buffers are two frames long and loop, so frame 2 repeats frame 0.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[4], 32767); // looped round
    x->Release();
    y->Release();
}

TEST_F(PulledDevice, OtherRatesAreConvertedWithoutImagesOrAliases)
{
    // A tone at a source rate, played once; 4096 output frames after the
    // start are taken apart. Above 11 kHz only mirror images of the tone
    // (up-conversion) or its alias (down-conversion) could lie.
    struct Case {
        const char* name;
        uint32_t rate;
        uint16_t channels;
        uint16_t bits;
        double hz;
        bool passes; // the tone lies in the pass band and keeps its level
    } cases[] = {
        {"22.05 kHz, 1 kHz", 22050, 1, 16, 1000, true},
        {"22.05 kHz, 5 kHz", 22050, 1, 16, 5000, true},
        {"22.05 kHz, 8 kHz", 22050, 1, 16, 8000, true},
        {"22.05 kHz 8-bit stereo, 3 kHz", 22050, 2, 8, 3000, true},
        {"11.025 kHz, 2 kHz", 11025, 1, 16, 2000, true},
        {"32 kHz, 7 kHz", 32000, 1, 16, 7000, true},
        {"48 kHz, 6 kHz", 48000, 2, 16, 6000, true},
        {"96 kHz, 30 kHz: nothing of it is left", 96000, 1, 16, 30000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Half a second of source, for example 11025 frames at 22050 Hz. The 6144 frames pulled at
        // 44100 Hz last about 0.14 s, so the tone covers the whole window.
        const uint32_t frames = c.rate / 2;
        const double amplitude = 12000.0;
        std::vector<uint8_t> bytes;
        for (uint32_t f = 0; f < frames; ++f) {
            const double v = amplitude * std::sin(2.0 * M_PI * c.hz * f / c.rate);
            for (uint16_t ch = 0; ch < c.channels; ++ch) {
                if (c.bits == 8) {
                    // Unsigned 8-bit centres on 128. An amplitude of 12000 / 256 is about 47 steps
                    // either side.
                    bytes.push_back(uint8_t(std::lround(128.0 + v / 256.0)));
                } else {
                    const int16_t s16 = int16_t(std::lround(v));
                    // Low byte first, then high byte.
                    bytes.push_back(uint8_t(s16));
                    bytes.push_back(uint8_t(uint16_t(s16) >> 8));
                }
            }
        }
        IDirectSoundBuffer* b = Make(Pcm(c.channels, c.rate, c.bits), bytes, 0);
        ASSERT_NE(b, nullptr);
        b->Play(0, 0, 0);
        const std::vector<int16_t> out = Pull(6144);
        b->Release();
        // A tone out of the pass band is judged against the same tone's
        // energy at 1 kHz.
        const double reference = test_spectrum::ToneEnergy(c.passes ? c.hz : 1000.0, amplitude, 4096);
        for (uint32_t ch = 0; ch < c.channels; ++ch) {
            // Skips the first 1024 output frames and measures 4096 frames per output channel. For
            // a mono source only channel 0 is checked.
            const Bands s = test_spectrum::MeasureBands(out, 1024, 4096, ch, 11000.0, c.hz);
            if (c.passes) {
                EXPECT_LT(test_spectrum::Decibels(s.above / reference), -80.0) << "images above 11 kHz, channel " << ch;
                EXPECT_NEAR(test_spectrum::Decibels(s.total / reference), 0.0, 0.1) << "level, channel " << ch;
                // Within 0.01 dB means practically all energy lies near the tone frequency.
                EXPECT_NEAR(test_spectrum::Decibels(s.near / s.total), 0.0, 0.01) << "all of it at the tone, channel " << ch;
            } else {
                // 30 kHz lies above half the output rate, so any energy left would have to be an
                // alias. The row demands 80 dB below the 1 kHz reference.
                EXPECT_LT(test_spectrum::Decibels(s.total / reference), -80.0) << "what is left, channel " << ch;
            }
        }
    }
}

TEST_F(PulledDevice, TheLowestLevelIsSilenceAtEveryRate)
{
    for (const DWORD rate : {22050u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        std::vector<int16_t> samples(2000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = int16_t(i % 2 ? 32767 : -32768);
        IDirectSoundBuffer* b = Make(Pcm(1, rate, 16), Words(samples), DSBCAPS_CTRLVOLUME);
        // DSBVOLUME_MIN gives a gain of 10^-5, so 32768 scales to about 0.33, which rounds to 0.
        // After conversion every one of the 2000 output samples must still be 0.
        ASSERT_EQ(b->SetVolume(DSBVOLUME_MIN), DS_OK);
        b->Play(0, 0, DSBPLAY_LOOPING);
        const std::vector<int16_t> out = Pull(1000);
        EXPECT_EQ(std::count(out.begin(), out.end(), 0), 2000);
        b->Release();
    }
}

TEST_F(PulledDevice, RefusesUnplayableFormatsAndAbsentControls)
{
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        HRESULT expected;
    } cases[] = {
        {"24-bit", Pcm(2, 44100, 24), DSERR_BADFORMAT},
        {"three channels", Pcm(3, 44100, 16), DSERR_BADFORMAT},
        {"below 100 Hz", Pcm(1, 99, 16), DSERR_BADFORMAT},
        {"above 200000 Hz", Pcm(1, 200001, 16), DSERR_BADFORMAT},
        {"lowest rate", Pcm(1, 100, 16), DS_OK},
        {"highest rate", Pcm(1, 200000, 8), DS_OK},
    };
    // Not const, because the descriptor takes a non-const pointer to the case's format. The bounds
    // 100 and 200000 Hz are both accepted; one step past either is refused.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        DSBUFFERDESC desc{20, 0, 400, 0, &c.format};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), c.expected);
        if (b)
            b->Release();
    }
    // Only the volume control was asked for, so pan and frequency are refused while volume works.
    IDirectSoundBuffer* plain = Make(Pcm(1, 44100, 16), Words({1, 2}), DSBCAPS_CTRLVOLUME);
    EXPECT_EQ(plain->SetPan(100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetVolume(-100), DS_OK);
    plain->Release();
}

TEST_F(PulledDevice, LockWrapsIntoTwoPiecesThatUnlockWritesBack)
{
    IDirectSoundBuffer* b = Make(Pcm(1, 44100, 16), Words({0, 0, 0, 0}), 0);
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    // The buffer is 8 bytes. Locking 4 bytes from byte 6 gives bytes 6–7 at the end and wraps to
    // bytes 0–1.
    ASSERT_EQ(b->Lock(6, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 2u);
    EXPECT_EQ(n2, 2u);
    const int16_t a = 111;
    const int16_t c = 222;
    std::memcpy(p1, &a, 2);
    std::memcpy(p2, &c, 2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    b->Play(0, 0, 0);
    const std::vector<int16_t> out = Pull(4);
    // 222 went to byte 0, which is sample 0. 111 went to byte 6, which is sample 3, the left of
    // frame 3 at out[6].
    EXPECT_EQ(out[0], 222);
    EXPECT_EQ(out[6], 111);
    b->Release();
}

TEST(DirectSoundOutput, WithoutADeviceInitializeFails)
{
    // With no output chosen, initialization reports no driver and there is nothing to pull.
    ScopedSoundOutput none(SoundOutput::None);
    IDirectSound* ds = nullptr;
    ASSERT_EQ(CreateDirectSound(&ds), DS_OK);
    EXPECT_EQ(ds->Initialize(nullptr), DSERR_NODRIVER);
    ds->Release();
    int16_t frame[2];
    EXPECT_FALSE(PullSoundFrames(frame, 1));
}

TEST(DirectSoundOutput, PlaysThroughSdlDummyDriver)
{
    // Set before Initialize so SDL opens its dummy audio driver.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    IDirectSound* ds = nullptr;
    ASSERT_EQ(CreateDirectSound(&ds), DS_OK);
    ASSERT_EQ(ds->Initialize(nullptr), DS_OK);
    WAVEFORMATEX f = Pcm(2, 44100, 16);
    // 44100 × 4 / 10 = 17640 bytes, which is 4410 stereo 16-bit frames.
    DSBUFFERDESC desc{20, 0, 44100 * 4 / 10, 0, &f};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // Starts as playing so the wait only succeeds once GetStatus reports the end.
    DWORD status = DSBSTATUS_PLAYING;
    // The device's thread pulls the sound to its end (0.1 s).
    EXPECT_TRUE(WaitFor("the sound played to its end", std::chrono::seconds(10), [&] {
        b->GetStatus(&status);
        return (status & DSBSTATUS_PLAYING) == 0;
    }));
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    b->Release();
    ds->Release();
}

} // namespace
