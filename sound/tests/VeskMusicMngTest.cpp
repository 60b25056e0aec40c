// The music manager over the hand-pulled output: track changes and their
// fades, the channel list, names, volumes, positions.
#include <gtest/gtest.h>

#include "sound/VeskMusicMng.h"
#include "sound/VeskPcmStream.h"
#include "sound/tests/SoundFixtures.h"

namespace {

using sound_test::GameFolder;
using sound_test::PulledSoundDevice;

// Each test gets a new folder with four 5-second stereo tones under bgm/ plus one 1-second file
// with a non-ASCII name, and then a manager on the pulled device. Members are destroyed in reverse
// order: the manager first, then the device, then the folder.
class MusicMngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 44100 * 5 frames at 44100 Hz is the 5000 ms that GetLength reports later.
        for (const char* name : {"bgm/a.wav", "bgm/b.wav", "bgm/c.wav", "bgm/d.wav"})
            folder.Write(name, sound_test::PcmWav(sound_test::Tone(44100 * 5, 2, 44100, 330), 2, 44100));
        folder.Write(std::filesystem::path(u8"bgm/ア.wav"),
                     sound_test::PcmWav(sound_test::Tone(44100, 2, 44100, 330), 2, 44100));
        music = ref_ptr<VeskMusicMng>(new VeskMusicMng);
        music->Init(s.device.Get());
    }
    // One frame of 50 ms: the manager's step and a feeding pass.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            music->Update();
            s.Pass(50);
        }
    }

    GameFolder folder;
    PulledSoundDevice s;
    ref_ptr<VeskMusicMng> music;
};

TEST_F(MusicMngTest, SameTrackInAnyLetterCaseGoesOn)
{
    ASSERT_EQ(music->PlayFile("bgm/a.wav", true, 0, 0, 0), S_OK);
    Frames(2);
    IGPcmStream* playing = music->CurrentStreamForTesting();
    // The same path in another letter case with new fade times keeps the very same stream and adds
    // no channel.
    EXPECT_EQ(music->PlayFile("BGM/A.WAV", true, 1000, 1000, 500), S_OK);
    EXPECT_EQ(music->CurrentStreamForTesting(), playing);
    EXPECT_EQ(music->ChannelCountForTesting(), 1u);

    // Only single-byte letters fold: the trail byte of a double-byte
    // character is a different character in the other case.
    ASSERT_EQ(music->PlayFile("bgm/\x83\x41.wav", true, 0, 0, 0), S_OK);
    Frames(1);
    EXPECT_TRUE(music->IsPlaying());
    // The second name does not find the file, so the call fails. The track that was playing stops
    // as well.
    EXPECT_NE(music->PlayFile("bgm/\x83\x61.wav", true, 0, 0, 0), S_OK);
    EXPECT_FALSE(music->IsPlaying());
}

TEST_F(MusicMngTest, ChangesOfTrackKeepAtMostThreeChannels)
{
    // A 3000 ms fade-out keeps each replaced track alive across the single frame between changes.
    music->PlayFile("bgm/a.wav", true, 0, 3000, 0);
    Frames(1);
    music->PlayFile("bgm/b.wav", true, 0, 3000, 0);
    Frames(1);
    music->PlayFile("bgm/c.wav", true, 0, 3000, 0);
    Frames(1);
    EXPECT_EQ(music->ChannelCountForTesting(), 3u);
    music->PlayFile("bgm/d.wav", true, 0, 3000, 0);
    // The fourth change leaves the count at three right away, before any frame runs.
    EXPECT_EQ(music->ChannelCountForTesting(), 3u);
    EXPECT_TRUE(music->IsPlaying());
}

TEST_F(MusicMngTest, OldTrackFadesOverTheFadeOutTime)
{
    music->PlayFile("bgm/a.wav", true, 0, 0, 0);
    Frames(2);
    ref_ptr<IGPcmStream> old(music->CurrentStreamForTesting());
    music->PlayFile("bgm/b.wav", true, 1000, 2000, 0);
    // 30 frames are 1.5 s into a 2000 ms fade-out, and 14 more make 2.2 s.
    Frames(30); // 1.5 s
    EXPECT_TRUE(old->IsPlaying());
    EXPECT_EQ(music->ChannelCountForTesting(), 2u);
    Frames(14); // 2.2 s
    EXPECT_FALSE(old->IsPlaying());
    EXPECT_EQ(music->ChannelCountForTesting(), 1u);
}

TEST_F(MusicMngTest, StopEndsPlayingAtOnceAndNamesPlayOrStop)
{
    music->Register("title", "bgm/a.wav");
    ASSERT_EQ(music->Play("title", true, 0, 0, 0), S_OK);
    Frames(1);
    EXPECT_TRUE(music->IsPlaying());
    // IsPlaying turns false at once while the channel keeps fading; the 10 frames that follow are
    // 500 ms, longer than the 300 ms fade.
    music->Stop(300);
    EXPECT_FALSE(music->IsPlaying());
    EXPECT_EQ(music->ChannelCountForTesting(), 1u); // still fading
    Frames(10);
    EXPECT_EQ(music->ChannelCountForTesting(), 0u);

    music->Play("title", true, 0, 0, 0);
    Frames(1);
    // Registering nullptr forgets the name. Playing an unknown name then acts as a stop and still
    // returns S_OK.
    music->Register("title", nullptr);
    EXPECT_EQ(music->Play("title", true, 0, 0, 0), S_OK); // unknown: a stop
    EXPECT_FALSE(music->IsPlaying());
}

TEST_F(MusicMngTest, VolumesReachOnlyTheCurrentTrack)
{
    // The sub volume is set before playing and reaches the new track. A later SetVolume combines
    // with it through VolumeCombine, and after a frame the buffer holds the same level.
    music->SetSubVolume(-2000);
    music->PlayFile("bgm/a.wav", true, 0, 0, 0);
    Frames(2);
    auto* current = static_cast<VeskPcmStream*>(music->CurrentStreamForTesting());
    EXPECT_EQ(current->GetVolume(), -2000);
    music->SetVolume(-800);
    EXPECT_EQ(current->GetVolume(), VolumeCombine(-800, -2000));
    Frames(1);
    LONG level = 0;
    current->GetBufferForTesting()->GetVolume(&level);
    EXPECT_EQ(level, VolumeCombine(-800, -2000));
}

TEST_F(MusicMngTest, PositionLengthAndLevelWithAndWithoutATrack)
{
    // With no track, position and length are 0, and GetLevel with the position flag returns S_OK,
    // leaving the caller's 123 untouched. A null info gives 1.
    EXPECT_EQ(music->GetPosition(), 0);
    EXPECT_EQ(music->GetLength(), 0);
    PcmLevelInfo info;
    info.flags = PcmLevelPosition;
    info.position = 123;
    EXPECT_EQ(music->GetLevel(&info), S_OK);
    EXPECT_EQ(info.position, 123);
    EXPECT_EQ(music->GetLevel(nullptr), 1);

    music->PlayFile("bgm/a.wav", true, 0, 0, 0);
    Frames(1);
    EXPECT_EQ(music->GetLength(), 5000);
    const int32_t before = music->GetPosition();
    // Four frames are 200 ms on the manual clock, so the position moves by exactly 200.
    Frames(4);
    EXPECT_EQ(music->GetPosition() - before, 200);

    // A track that cannot be opened leaves nothing behind it.
    EXPECT_NE(music->PlayFile("bgm/none.wav", true, 0, 0, 0), S_OK);
    Frames(3); // the old track fades out at once and goes
    EXPECT_EQ(music->ChannelCountForTesting(), 0u);
    EXPECT_EQ(music->GetPosition(), 0);
    EXPECT_EQ(music->GetLength(), 0);
}

TEST_F(MusicMngTest, DisablingFadesOutAndNewTracksWaitForTheSwitch)
{
    music->PlayFile("bgm/a.wav", true, 0, 0, 0);
    Frames(1);
    music->SetEnable(false);
    // 12 frames are 600 ms for the fade-out after disabling.
    Frames(12);
    EXPECT_FALSE(music->IsPlaying());
    // While disabled, PlayFile still returns S_OK but nothing starts, not even after re-enabling;
    // only c.wav, played after the switch, plays.
    EXPECT_EQ(music->PlayFile("bgm/b.wav", true, 0, 0, 0), S_OK);
    EXPECT_FALSE(music->IsPlaying());
    music->SetEnable(true);
    music->PlayFile("bgm/c.wav", true, 0, 0, 0);
    Frames(1);
    EXPECT_TRUE(music->IsPlaying());
}

} // namespace
