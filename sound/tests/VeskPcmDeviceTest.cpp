// The sound device and the memory sound, on the hand-pulled output.
#include <gtest/gtest.h>

#include "sound/VeskNullPcm.h"
#include "sound/VeskPcmMem.h"
#include "sound/VeskPcmStream.h"
#include "sound/tests/SoundFixtures.h"

namespace {

using sound_test::PulledSoundDevice;

// Each case merges two levels by shifting both up by 10000, multiplying, dividing by 10000 and
// shifting back down, then keeping the result within -10000..0. For example, -2000 and -4000
// become 8000 and 6000; 8000 x 6000 / 10000 = 4800, and 4800 - 10000 = -5200. The last case checks
// that huge inputs still come out at 0.
TEST(VolumeCombine, MergesLevelsWithinTheRange)
{
    struct Case {
        int32_t a, b, expected;
    } cases[] = {
        {-2000, -4000, -5200}, // (8000 x 6000) / 10000 - 10000
        {0, 0, 0},
        {-10000, 0, -10000},
        {-1, -1, -2},          // 9999 x 9999 / 10000 = 9998.0001, truncated
        {-3333, -3333, -5556}, // 6667^2 / 10000 = 4444.88..., truncated toward zero
        {5000, 5000, 0},       // above full level is kept at 0
        {-30000, 0, -10000},   // below silence: kept at -10000
        {2000000000, 2000000000, 0},
    };
    for (const Case& c : cases) {
        // Tags any failing expectation with its input pair, since every case runs inside one test.
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(VolumeCombine(c.a, c.b), c.expected);
    }
}

TEST(VeskPcmDevice, WithoutOutputHandsOutNullSounds)
{
    // With no output chosen, Init fails, yet Mem and Stream still hand out working objects that
    // stand in for silence.
    PulledSoundDevice s(SoundOutput::None);
    EXPECT_EQ(s.initResult, HRESULT(0x80004005));
    ref_ptr<IGPcmMem> mem = s.Mem();
    ref_ptr<IGPcmStream> stream = s.Stream();
    ASSERT_TRUE(mem.IsValid());
    ASSERT_TRUE(stream.IsValid());
    EXPECT_EQ(mem->GetVolume(), -10000);
    EXPECT_FALSE(mem->IsPlaying());
    EXPECT_EQ(stream->GetVolume(), 0);
    // Play reports success even though nothing starts, so callers do not have to branch on whether
    // output exists.
    EXPECT_EQ(stream->Play(true), S_OK);
    EXPECT_FALSE(stream->IsPlaying());
    // No root job exists, so nothing would feed a stream here.
    EXPECT_EQ(s.device->GetRootJob(), nullptr);
    ref_ptr<IGPcmMem> copy;
    // Duplicating a silent sound also succeeds and yields a valid object.
    EXPECT_EQ(mem->Duplicate(copy.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_TRUE(copy.IsValid());
}

// Only sounds entered in the device's live list get the master level merged in. Their buffers show
// VolumeCombine(own, master) while GetVolume keeps returning their own level.
TEST(VeskPcmDevice, MasterVolumeReachesLiveSoundsOnly)
{
    PulledSoundDevice s;
    ASSERT_EQ(s.initResult, S_OK);
    ref_ptr<IGPcmMem> mem = s.Mem();
    ASSERT_EQ(mem->CreateSoundBuffer(
                  sound_test::StreamOf(sound_test::PcmWav(sound_test::Tone(100, 1, 44100, 440), 1, 44100)).Get(), nullptr),
              S_OK);
    ref_ptr<IGPcmMem> copy;
    ASSERT_EQ(mem->Duplicate(copy.ReleaseAndGetAddressOf()), S_OK);
    mem->SetVolume(-2000);
    copy->SetVolume(-2000);
    auto* device = static_cast<VeskPcmDevice*>(s.device.Get());
    // Duplicate does not enter its copy in the live list, so a later master change skips the copy.
    EXPECT_EQ(device->LiveSoundCountForTesting(), 1u); // the duplicate is not entered
    s.device->SetVolume(-4000);
    LONG level = 0;
    // Reads the level actually set on the underlying buffer, not the level the sound stores.
    static_cast<VeskPcmMem*>(mem.Get())->GetBufferForTesting()->GetVolume(&level);
    EXPECT_EQ(level, -5200);
    EXPECT_EQ(mem->GetVolume(), -2000);
    static_cast<VeskPcmMem*>(copy.Get())->GetBufferForTesting()->GetVolume(&level);
    EXPECT_EQ(level, -2000); // reached only when its owner sets it again
    // Silence as master wins over any own level: 0 x 8000 / 10000 - 10000 = -10000.
    s.device->SetVolume(-10000);
    static_cast<VeskPcmMem*>(mem.Get())->GetBufferForTesting()->GetVolume(&level);
    EXPECT_EQ(level, -10000);
    // Dropping the only reference also takes the sound out of the live list, so the list does not
    // keep it alive.
    mem.Release();
    EXPECT_EQ(device->LiveSoundCountForTesting(), 0u);
}

TEST(VeskPcmMem, PlaysItsBytesFromTheStartEveryTime)
{
    PulledSoundDevice s;
    const std::vector<int16_t> tone = sound_test::Tone(4410, 2, 44100, 440);
    ref_ptr<IGPcmMem> mem = s.Mem();
    ASSERT_EQ(mem->CreateSoundBuffer(sound_test::StreamOf(sound_test::PcmWav(tone, 2, 44100)).Get(), nullptr), S_OK);
    // The tone holds 4410 frames x 2 channels = 8820 samples of 2 bytes each, which is 17640
    // bytes.
    EXPECT_EQ(mem->GetBufferSize(), tone.size() * 2);
    ASSERT_EQ(mem->Play(false), S_OK);
    EXPECT_TRUE(mem->IsPlaying());
    // 100 ms at 44100 Hz pulls exactly 4410 frames, the whole tone, so the one-shot ends inside
    // this pull.
    std::vector<int16_t> out = s.Advance(100);
    EXPECT_EQ(out, tone);
    EXPECT_FALSE(mem->IsPlaying());
    // Play twice: the second restarts at the first byte.
    mem->Play(false);
    s.Advance(20);
    // A Play made 20 ms in starts over, so the next 10 ms match the tone's opening samples.
    mem->Play(false);
    out = s.Advance(10);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), tone.begin()));

    // Pan is kept but not heard: the buffer has no pan control.
    EXPECT_EQ(mem->SetPan(3000), S_OK);
    EXPECT_EQ(mem->GetPan(), 3000);
    // The output after SetPan matches the unpanned tone.
    mem->Play(false);
    out = s.Advance(10);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), tone.begin()));
    EXPECT_EQ(mem->GetFrequency(), 0u);
}

TEST(VeskPcmMem, DuplicatesPlayOnTheirOwn)
{
    PulledSoundDevice s;
    const std::vector<int16_t> tone = sound_test::Tone(441, 1, 44100, 440);
    // A sound with nothing loaded refuses both Duplicate and Play with the failure code.
    ref_ptr<IGPcmMem> empty = s.Mem();
    ref_ptr<IGPcmMem> copy;
    EXPECT_EQ(empty->Duplicate(copy.ReleaseAndGetAddressOf()), HRESULT(0x80004005));
    EXPECT_EQ(empty->Play(false), HRESULT(0x80004005));

    ref_ptr<IGPcmMem> mem = s.Mem();
    ASSERT_EQ(mem->CreateSoundBuffer(sound_test::StreamOf(sound_test::PcmWav(tone, 1, 44100)).Get(), nullptr), S_OK);
    ASSERT_EQ(mem->Duplicate(copy.ReleaseAndGetAddressOf()), S_OK);
    // GetBufferSize on the copy reads 0 even though the copy plays the data.
    EXPECT_EQ(copy->GetBufferSize(), 0u);
    mem.Release(); // the copy owns its own buffer
    copy->Play(false);
    const std::vector<int16_t> out = s.Advance(10);
    // The mono tone comes out in the even slots of the interleaved two-channel output, 441 frames
    // in the first 10 ms.
    for (size_t i = 0; i < tone.size(); ++i)
        ASSERT_EQ(out[2 * i], tone[i]) << i;
}

TEST(VeskPcmMem, UnreadableFileLeavesItEmpty)
{
    PulledSoundDevice s;
    ref_ptr<IGPcmMem> mem = s.Mem();
    // Three bytes are no WAV file: the call still returns S_OK but loads nothing, which only the
    // failing Play reveals.
    EXPECT_EQ(mem->CreateSoundBuffer(sound_test::StreamOf({1, 2, 3}).Get(), nullptr), S_OK);
    EXPECT_EQ(mem->Play(false), HRESULT(0x80004005));
    EXPECT_EQ(mem->CreateSoundBufferFromFile("no/such/file.wav", nullptr), HRESULT(0x80004005));
}

} // namespace

#include "kernel/IGWindow.h"
#include "platform/Timer.h"
#include "platform/Window.h"

namespace {

TEST(VeskPcmDevice, TimerOnTheWindowFeedsAndUninitStopsIt)
{
    ref_ptr<IGWindow> window;
    ASSERT_EQ(CreateInstance(CLSID_VeskWindow, &window), S_OK);
    // The device needs a real window, because its feeding passes run from that window's timer
    // messages.
    ASSERT_EQ(window->CreateBasic("sound", 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr), S_OK);
    {
        ScopedSoundOutput output(SoundOutput::Pulled);
        // The clock is manual, so timers fire only when the test advances it.
        ScopedManualClock clock(1'000'000'000);
        ref_ptr<IGPcmDevice> device;
        ASSERT_EQ(CreateInstance(CLSID_VeskPcmDevice, &device), S_OK);
        EXPECT_EQ(platform_timers::MillisecondsToNextTimer(), -1);
        ASSERT_EQ(device->Init(window.Get()), S_OK);
        // Init arms a 50 ms timer on the window; before Init, no timer was pending.
        EXPECT_EQ(platform_timers::MillisecondsToNextTimer(), 50);

        // A stream plays once the timer's message has run a feeding pass.
        ref_ptr<IGPcmStream> stream;
        device->CreatePcmStream(stream.ReleaseAndGetAddressOf());
        ASSERT_EQ(stream->Open(
                      sound_test::StreamOf(sound_test::PcmWav(sound_test::Tone(4410, 2, 44100, 440), 2, 44100)).Get(), nullptr),
                  S_OK);
        stream->Play(true);
        // Play alone creates no buffer; the first feeding pass does.
        EXPECT_EQ(static_cast<VeskPcmStream*>(stream.Get())->GetBufferForTesting(), nullptr);
        // Any timer of the window runs a pass, not only the device's own.
        const HWND hwnd = window->GetHandle();
        // A 30 ms timer of the test's own makes the window run a pass before the device's 50 ms
        // timer is due.
        SetTimer(hwnd, 7, 30, nullptr);
        clock.clock().AdvanceMilliseconds(30);
        MSG msg;
        // Draining the queue dispatches the timer message to the window procedure, which is where
        // the pass runs.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        KillTimer(hwnd, 7);
        EXPECT_NE(static_cast<VeskPcmStream*>(stream.Get())->GetBufferForTesting(), nullptr);
        const uint64_t played = static_cast<VeskPcmStream*>(stream.Get())->GetBytesPlayedForTesting();
        // Pulls 22050 frames (0.5 s) into scratch space so the device sees output consumed. The
        // next 20 ms then reaches the device's own 50 ms timer, whose pass raises the played
        // count.
        PullSoundFrames(std::vector<int16_t>(44100 * 2).data(), 44100 / 2);
        clock.clock().AdvanceMilliseconds(20);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        EXPECT_GT(static_cast<VeskPcmStream*>(stream.Get())->GetBytesPlayedForTesting(), played);

        // The timer was set with id 0, and that is the one Uninit kills.
        device->Uninit();
        // After Uninit no timer is pending, and the stream has stopped.
        EXPECT_EQ(platform_timers::MillisecondsToNextTimer(), -1);
        EXPECT_FALSE(stream->IsPlaying());
    }
    window->Destroy();
}

} // namespace
