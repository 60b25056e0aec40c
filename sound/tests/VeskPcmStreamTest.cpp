// The streamed sound and its feeding job on the hand-pulled output under a
// manual clock: the envelope's levels pass by pass (worked out from the
// linear ease in single precision), the end of a sound, feeding, and the
// job's life.
#include <gtest/gtest.h>

#include <vector>

#include "sound/VeskPcmStream.h"
#include "sound/tests/SoundFixtures.h"
#include "tests/support/Spectrum.h"

namespace {

using sound_test::Bytes;
using sound_test::PulledSoundDevice;
using sound_test::WavBuilder;

LONG BufferLevel(IGPcmStream* stream)
{
    LONG level = 1;
    if (IDirectSoundBuffer* b = static_cast<VeskPcmStream*>(stream)->GetBufferForTesting())
        b->GetVolume(&level);
    return level;
}

ref_ptr<IGPcmStream> OpenTone(PulledSoundDevice& s, uint32_t ms, uint32_t rate = 44100, uint16_t bits = 16)
{
    ref_ptr<IGPcmStream> stream = s.Stream();
    Bytes file;
    const uint32_t frames = uint32_t(uint64_t(rate) * ms / 1000);
    if (bits == 16) {
        file = sound_test::PcmWav(sound_test::Tone(frames, 2, rate, 440), 2, rate);
    } else {
        Bytes data(frames);
        for (uint32_t i = 0; i < frames; ++i)
            data[i] = uint8_t(128 + ((i / 10) % 2 ? 60 : -60));
        file = WavBuilder().Pcm(1, rate, 8).Data(data).Build();
    }
    EXPECT_EQ(stream->Open(sound_test::StreamOf(file).Get(), nullptr), S_OK);
    return stream;
}

TEST(VeskPcmStream, FadeInRisesFromSixtyPercentOfTheWay)
{
    PulledSoundDevice s;
    ref_ptr<IGPcmStream> stream = OpenTone(s, 3000);
    stream->SetFadeInTime(1000);
    ASSERT_EQ(stream->Play(true), S_OK);
    std::vector<LONG> levels;
    for (int pass = 0; pass <= 22; ++pass) {
        s.Pass();
        levels.push_back(BufferLevel(stream.Get()));
    }
    EXPECT_EQ(levels[0], -4000);
    EXPECT_EQ(levels[1], -3800);
    EXPECT_EQ(levels[2], -3599);
    EXPECT_EQ(levels[10], -2000);
    EXPECT_EQ(levels[20], 0);
    EXPECT_EQ(levels[22], 0);
    for (size_t i = 1; i < levels.size(); ++i)
        EXPECT_GE(levels[i], levels[i - 1]) << i;
}

TEST(VeskPcmStream, FadeOutFallsAndHalts)
{
    PulledSoundDevice s;
    ref_ptr<IGPcmStream> stream = OpenTone(s, 3000);
    ASSERT_EQ(stream->Play(true), S_OK);
    s.Pass();
    EXPECT_EQ(BufferLevel(stream.Get()), 0);
    stream->SetFadeOutTime(1000);
    stream->Stop();
    s.Pass(); // sees the request: the fade starts now
    std::vector<LONG> levels;
    for (int pass = 0; pass <= 20; ++pass) {
        s.Pass();
        levels.push_back(BufferLevel(stream.Get()));
    }
    EXPECT_EQ(levels[10 - 1], -2000); // 500 ms
    EXPECT_EQ(levels[14 - 1], -2799); // 700 ms
    EXPECT_EQ(levels[20 - 1], -4000); // 1000 ms
    EXPECT_EQ(levels[20], 1); // the pass after: halted, the buffer gone
    EXPECT_FALSE(stream->IsPlaying());
}

TEST(VeskPcmStream, StopWithoutFadeHaltsAtTheSecondPass)
{
    PulledSoundDevice s;
    ref_ptr<IGPcmStream> stream = OpenTone(s, 3000);
    stream->Play(true);
    s.Pass();
    stream->Stop();
    s.Pass();
    EXPECT_TRUE(stream->IsPlaying());
    s.Pass();
    EXPECT_FALSE(stream->IsPlaying());
}

TEST(VeskPcmStream, OneShotPlaysToItsLastByteThenEnds)
{
    PulledSoundDevice s;
    const std::vector<int16_t> tone = sound_test::Tone(44100, 2, 44100, 440);
    ref_ptr<IGPcmStream> stream = s.Stream();
    ASSERT_EQ(stream->Open(sound_test::StreamOf(sound_test::PcmWav(tone, 2, 44100)).Get(), nullptr), S_OK);
    stream->Play(false);
    std::vector<int16_t> heard;
    int passes = 0;
    while (stream->IsPlaying() && passes < 200) {
        const std::vector<int16_t> out = s.Pass();
        heard.insert(heard.end(), out.begin(), out.end());
        ++passes;
    }
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_GE(passes, 20);
    EXPECT_LT(passes, 30);
    // The first pass pulls what Begin wrote at full level: the tone as is.
    ASSERT_GE(heard.size(), tone.size());
    EXPECT_TRUE(std::equal(tone.begin(), tone.end(), heard.begin()));
}

TEST(VeskPcmStream, SlowSoundsPlayToTheirEnd)
{
    // 20 s of 8 kHz 8-bit mono: 8000 bytes a second.
    PulledSoundDevice s;
    ref_ptr<IGPcmStream> stream = OpenTone(s, 20000, 8000, 8);
    stream->Play(false);
    int passes = 0;
    std::vector<int16_t> last;
    while (stream->IsPlaying() && passes < 1000) {
        last = s.Pass();
        ++passes;
        // Played and cleared regions are 8-bit silence (0x80), never the
        // full negative swing of a zero byte.
        ASSERT_EQ(std::count(last.begin(), last.end(), int16_t(-32768)), 0) << "pass " << passes;
        auto* raw = static_cast<VeskPcmStream*>(stream.Get());
        // Never more than 90% of the buffer decoded ahead of the player.
        if (raw->GetBufferForTesting()) {
            ASSERT_LE(raw->GetBytesWrittenForTesting() - std::min(raw->GetBytesWrittenForTesting(),
                                                                   raw->GetBytesPlayedForTesting()),
                      uint64_t(raw->GetBufferSizeForTesting()) * 9 / 10);
        }
    }
    EXPECT_GE(passes * 50, 20000);
    EXPECT_LT(passes * 50, 21000);
}

TEST(VeskPcmStream, HalfRateStreamLeavesNoImagesAcrossPassesLoopsAndWraps)
{
    // A looping 22.05 kHz tone (440 Hz left, 880 Hz right, a whole number
    // of cycles to its loop) fed pass by pass for over 5 s: past its loop
    // at 3 s and the 4 s buffer's wrap. Every stretch of 1024 frames stays
    // free of energy above 11 kHz, whatever the passes write and clear.
    PulledSoundDevice s;
    ref_ptr<IGPcmStream> stream = OpenTone(s, 3000, 22050);
    ASSERT_EQ(stream->Play(true), S_OK);
    std::vector<int16_t> heard;
    for (int pass = 0; pass < 110; ++pass) {
        const std::vector<int16_t> out = s.Pass();
        heard.insert(heard.end(), out.begin(), out.end());
    }
    const double reference = test_spectrum::ToneEnergy(440, 12000, 1024);
    double worst = -300;
    for (size_t first = 2048; first + 1024 <= heard.size() / 2; first += 1024)
        for (uint32_t channel = 0; channel < 2; ++channel)
            worst = std::max(worst, test_spectrum::Decibels(
                                        test_spectrum::MeasureBands(heard, first, 1024, channel, 11000.0).above /
                                        reference));
    EXPECT_LT(worst, -80.0);
}

TEST(VeskPcmStream, LevelsOfEightBitSamplesAreCentred)
{
    PulledSoundDevice s;
    ref_ptr<IGPcmStream> stream = OpenTone(s, 3000, 8000, 8);
    PcmLevelInfo info;
    info.flags = PcmLevelPosition | PcmLevelChannels | PcmLevelMean | PcmLevelPeak;
    info.mean10[0] = 77;
    EXPECT_EQ(stream->GetLevel(&info), S_OK);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.mean10[0], 77); // not playing: only position and channels
    EXPECT_EQ(info.position, 0);
    stream->Play(true);
    s.Pass();
    info.flags = PcmLevelCurrent | PcmLevelMean | PcmLevelPeak | PcmLevelPosition;
    ASSERT_EQ(stream->GetLevel(&info), S_OK);
    // Bytes 128 +- 60 in runs of ten: magnitude 60 << 8 everywhere.
    EXPECT_EQ(info.peak100[0], 60 << 8);
    EXPECT_EQ(info.mean100[0], 60 << 8);
    EXPECT_EQ(std::abs(info.current[0]), 60 << 8);
    EXPECT_EQ(info.position, 50);
    s.Advance(20);
    ASSERT_EQ(stream->GetLevel(&info), S_OK);
    EXPECT_EQ(info.position, 70); // grows between passes
    EXPECT_EQ(stream->GetLevel(nullptr), 1);
}

TEST(VeskPcmStream, PositionSaturatesInsteadOfWrapping)
{
    PulledSoundDevice s;
    ref_ptr<IGPcmStream> stream = OpenTone(s, 3000);
    stream->Play(true);
    s.Pass();
    // Far more than 2^31 ms without a pass.
    s.clock.clock().AdvanceMilliseconds(3'000'000'000LL);
    PcmLevelInfo info;
    info.flags = PcmLevelPosition;
    ASSERT_EQ(stream->GetLevel(&info), S_OK);
    EXPECT_EQ(info.position, INT32_MAX);
}

TEST(VeskPcmStream, JobLifeAndRefusals)
{
    PulledSoundDevice s;
    ref_ptr<IGPcmStream> stream = OpenTone(s, 1000);
    stream->Play(true);
    s.Pass();
    auto* raw = static_cast<VeskPcmStream*>(stream.Get());
    VeskPcmStreamJob* first = raw->GetJobForTesting();
    ASSERT_NE(first, nullptr);
    // Playing again: one job per stream.
    stream->Play(true);
    EXPECT_NE(raw->GetJobForTesting(), first);
    s.Pass();
    s.Pass();
    EXPECT_TRUE(stream->IsPlaying());
    int children = 0;
    VeskRootJob* root = s.device->GetRootJob();
    JobEnum e = root->BeginChildren();
    while (root->NextChild(e))
        ++children;
    root->EndChildren(e);
    EXPECT_EQ(children, 1);

    // Close, then PlayEx without a new Open.
    stream->Close();
    EXPECT_EQ(stream->PlayEx(true, -1), HRESULT(0x80004005));
    EXPECT_EQ(stream->GetLength(), 0);

    // Without a root job nothing would feed it.
    ref_ptr<IGPcmStream> late = OpenTone(s, 1000);
    s.device->Uninit();
    EXPECT_EQ(late->Play(false), HRESULT(0x80004005));
    EXPECT_FALSE(late->IsPlaying());
}

TEST(VeskPcmStream, ReleasedWhilePlayingLeavesNothingBehind)
{
    PulledSoundDevice s;
    ref_ptr<IGPcmStream> stream = OpenTone(s, 1000);
    stream->Play(true);
    s.Pass();
    stream.Release();
    s.Pass();
    s.Pass();
    VeskRootJob* root = s.device->GetRootJob();
    JobEnum e = root->BeginChildren();
    EXPECT_EQ(root->NextChild(e), nullptr);
    root->EndChildren(e);
    EXPECT_EQ(static_cast<VeskPcmDevice*>(s.device.Get())->LiveSoundCountForTesting(), 0u);
}

} // namespace
