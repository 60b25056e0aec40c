// The SE manager over the hand-pulled output: slots, play ids, frames,
// volumes, by-path effects, and slots left without a sound.
#include <gtest/gtest.h>

#include <vector>

#include "sound/VeskSeMng.h"
#include "sound/tests/SoundFixtures.h"

namespace {

using sound_test::GameFolder;
using sound_test::PulledSoundDevice;

class SeMngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 0.5 s and 2 s effects.
        folder.Write("se/short.wav", sound_test::PcmWav(sound_test::Tone(22050, 1, 44100, 440), 1, 44100));
        folder.Write("se/long.wav", sound_test::PcmWav(sound_test::Tone(88200, 1, 44100, 220), 1, 44100));
        se = ref_ptr<VeskSeMng>(new VeskSeMng);
        se->Init(s.device.Get());
    }
    // One frame: the manager's step, 20 ms of sound, a feeding pass.
    void Frame()
    {
        se->Update();
        s.Pass(20);
    }

    GameFolder folder;
    PulledSoundDevice s;
    ref_ptr<VeskSeMng> se;
};

TEST_F(SeMngTest, OneStartPerFrameForARegisteredEffect)
{
    ASSERT_EQ(se->Register(0, "se/short.wav", 2), S_OK);
    int32_t first = -7;
    int32_t second = -7;
    EXPECT_EQ(se->Play(0, false, &first), S_OK);
    EXPECT_EQ(se->Play(0, false, &second), S_OK);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, -1);
    EXPECT_TRUE(se->IsPlaying(first));
    Frame();
    EXPECT_EQ(se->Play(0, false, &second), S_OK);
    EXPECT_EQ(second, 1);
    int32_t id = 0;
    EXPECT_EQ(se->Play(9, false, &id), HRESULT(0x80004005));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(se->StopRegistered(9), HRESULT(0x80004005));
}

TEST_F(SeMngTest, AllSlotsBusyTakesOverTheOldest)
{
    se->Register(1, "se/long.wav", 2);
    int32_t ids[3];
    for (int32_t& id : ids) {
        se->Play(1, false, &id);
        Frame();
    }
    EXPECT_EQ(ids[2], 2);
    EXPECT_FALSE(se->IsPlaying(ids[0])); // its slot was stopped and restarted
    EXPECT_TRUE(se->IsPlaying(ids[1]));
    EXPECT_TRUE(se->IsPlaying(ids[2]));
    EXPECT_EQ(se->PlayingCountForTesting(), 2u);
    EXPECT_TRUE(se->IsRegisteredPlaying(1));
    se->StopRegistered(1);
    EXPECT_FALSE(se->IsRegisteredPlaying(1));
    EXPECT_EQ(se->PlayingCountForTesting(), 0u);
}

TEST_F(SeMngTest, CountBelowOneMakesOneSlot)
{
    se->Register(2, "se/short.wav", 0);
    EXPECT_EQ(se->SlotCountForTesting(2), 1u);
}

TEST_F(SeMngTest, DisabledHandsOutIdsAndSoundsNothing)
{
    se->Register(0, "se/short.wav", 1);
    se->SetEnable(false);
    int32_t a = -1;
    int32_t b = -1;
    int32_t c = -1;
    EXPECT_EQ(se->Play(0, false, &a), S_OK);
    EXPECT_EQ(se->PlayFile("se/short.wav", false, &b), S_OK);
    EXPECT_EQ(se->PlayFile("se/short.wav", true, &c), S_OK);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    EXPECT_FALSE(se->IsPlaying(a));
    Frame();
    EXPECT_EQ(se->PlayingCountForTesting(), 1u); // the looping one stays until stopped
    se->StopAll();
    EXPECT_EQ(se->PlayingCountForTesting(), 0u);
}

TEST_F(SeMngTest, LoopingByPathLastsUntilStopped)
{
    int32_t id = -1;
    ASSERT_EQ(se->PlayFile("se/short.wav", true, &id), S_OK);
    for (int i = 0; i < 60; ++i)
        Frame(); // 1.2 s: longer than the effect
    EXPECT_TRUE(se->IsPlaying(id));
    se->SetPlayPan(id, 5000);
    se->Stop(id);
    EXPECT_FALSE(se->IsPlaying(id));
    EXPECT_EQ(se->PlayFile("se/none.wav", false, &id), HRESULT(0x80004005));
    EXPECT_EQ(id, -1);
}

TEST_F(SeMngTest, VolumesCombineWithTheManagersLevel)
{
    se->Register(0, "se/long.wav", 1);
    se->SetDefaultVolume(-4000);
    int32_t id = -1;
    se->Play(0, false, &id);
    EXPECT_EQ(se->GetPlayVolume(id), -4000);
    se->SetVolume(-2000);
    EXPECT_EQ(se->GetPlayVolume(id), -5200);
    se->SetPlayVolume(id, -1000);
    EXPECT_EQ(se->GetPlayVolume(id), VolumeCombine(-2000, -1000));
    EXPECT_EQ(se->GetPlayVolume(12345), 0);
}

TEST_F(SeMngTest, SlotsWithoutASoundAreSafe)
{
    // The file cannot be loaded: the first slot's sound stays empty, its
    // duplicates fail and leave their slots without a sound.
    se->Register(3, "se/missing.wav", 3);
    EXPECT_NE(se->SlotSoundForTesting(3, 0), nullptr);
    EXPECT_EQ(se->SlotSoundForTesting(3, 1), nullptr);
    EXPECT_EQ(se->SlotSoundForTesting(3, 2), nullptr);
    EXPECT_FALSE(se->IsRegisteredPlaying(3));

    // A manager without a device has no sound in any slot; every use of
    // a slot and of its play id copes.
    ref_ptr<VeskSeMng> bare(new VeskSeMng);
    bare->Register(4, "se/short.wav", 3);
    for (int i = 0; i < 4; ++i) {
        int32_t id = -1;
        EXPECT_EQ(bare->Play(4, false, &id), S_OK);
        EXPECT_EQ(id, i);
        EXPECT_FALSE(bare->IsPlaying(id));
        bare->SetPlayVolume(id, -100);
        bare->SetPlayPan(id, 100);
        EXPECT_EQ(bare->GetPlayVolume(id), 0);
        bare->SetVolume(-300 - i);
        EXPECT_FALSE(bare->IsRegisteredPlaying(4));
        bare->Update();
    }
    int32_t id = -1;
    EXPECT_EQ(bare->PlayFile("se/short.wav", false, &id), HRESULT(0x80004005));
    bare->Play(4, false, &id);
    EXPECT_EQ(bare->StopRegistered(4), S_OK);
    EXPECT_EQ(bare->PlayingCountForTesting(), 0u);
}

TEST_F(SeMngTest, RegisteringAgainKeepsStartedSoundsPlaying)
{
    se->Register(0, "se/long.wav", 1);
    int32_t id = -1;
    se->Play(0, false, &id);
    se->Register(0, "se/short.wav", 2);
    EXPECT_EQ(se->SlotCountForTesting(0), 2u);
    EXPECT_TRUE(se->IsPlaying(id));
    se->Uninit();
    EXPECT_EQ(se->PlayingCountForTesting(), 0u);
    IGPcmDevice* device = nullptr;
    EXPECT_EQ(se->GetDevice(&device), HRESULT(0x80004005));
}

} // namespace

// A thousand looping effects would each be mixed (and resampled) into every
// buffer of output for as long as they loop: the manager sounds at most
// kMaxVoices at once and refuses the rest, without a play id. A registered
// effect whose slots are all busy still takes over its own oldest slot, and
// a voice stopped is free again.
TEST_F(SeMngTest, StartsPastTheVoicesAreRefused)
{
    ASSERT_EQ(VeskSeMng::kMaxVoices, 32);
    se->Register(0, "se/long.wav", 1);
    se->Register(1, "se/long.wav", 2);
    int32_t registered = -1;
    ASSERT_EQ(se->Play(0, false, &registered), S_OK);
    int32_t started = 1;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 1000; ++i) {
        int32_t id = -7;
        const HRESULT hr = se->PlayFile("se/short.wav", true, &id);
        if (hr == S_OK) {
            ++started;
            ids.push_back(id);
        } else {
            EXPECT_EQ(hr, HRESULT(0x80004005));
            EXPECT_EQ(id, -1);
        }
    }
    EXPECT_EQ(started, VeskSeMng::kMaxVoices);
    EXPECT_EQ(se->PlayingCountForTesting(), size_t(VeskSeMng::kMaxVoices));

    int32_t id = -7;
    Frame();
    EXPECT_EQ(se->Play(1, false, &id), HRESULT(0x80004005)) << "a free slot but no voice";
    EXPECT_EQ(id, -1);
    Frame();
    EXPECT_EQ(se->Play(0, false, &id), S_OK) << "its own busy slot taken over";
    EXPECT_NE(id, -1);
    EXPECT_FALSE(se->IsPlaying(registered));

    se->Stop(ids.front());
    EXPECT_EQ(se->PlayFile("se/short.wav", true, &id), S_OK);
    EXPECT_TRUE(se->IsPlaying(id));
    EXPECT_EQ(se->PlayingCountForTesting(), size_t(VeskSeMng::kMaxVoices));
}
