// The page voices heard on the harness's hand-pulled mixer: two speakers
// from constant (DC) files of sample value 16000, "a.wav" at the page's
// adjustment -2000 (a tenth: 1600) and the shorter "b.wav" of a speaker
// whose own step is -10 (-2000 - 4000 = -6000, a thousandth: 16). Both
// together sum to 1616; once b has ended, 1600 is left.
#include <gtest/gtest.h>

#include "director/VeskScVoiceMng.h"
#include "director/harness/DirectorHarness.h"
#include "director/tests/FakeScPlayer.h"
#include "platform/null/ManualClock.h"
#include "scenario/ScenarioTree.h"
#include "sound/tests/SoundFixtures.h"

namespace {

// Whether every sample of the last pulled frame has the value.
bool AllAt(const std::vector<int16_t>& samples, int16_t value)
{
    if (samples.empty())
        return false;
    for (int16_t s : samples)
        if (s != value)
            return false;
    return true;
}

TEST(VoiceOnMixer, TwoSpeakersSumThenTheLongerIsLeft)
{
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness;
    ASSERT_TRUE(harness.EnableSound(&clock.clock()));
    const sound_test::Bytes a = sound_test::PcmWav(std::vector<int16_t>(44100 * 2 * 2, 16000), 2, 44100);
    const sound_test::Bytes b = sound_test::PcmWav(std::vector<int16_t>(44100 / 2 * 2, 16000), 2, 44100);
    ASSERT_TRUE(harness.WriteDataFile("voice/a.wav", a.data(), a.size()));
    ASSERT_TRUE(harness.WriteDataFile("voice/b.wav", b.data(), b.size()));

    ref_ptr<FakeScPlayer> player(new FakeScPlayer());
    IGCDBNode* config = player->GetConfigNode();
    SetTreeInt(config, "sound/voice", 0);
    SetTreeInt(config, "sound/name/B", -10);
    VeskScVoiceMng voices(player.Get(), harness.Device());
    voices.PlayVoice("a.wav＠b.wav", "A＠B", -2000);
    ASSERT_EQ(voices.StreamCount(), 2u);
    voices.PlayAll();

    // Frames of 25 ms: b (500 ms) is heard together with a, then a alone
    // until its two seconds are over, then silence.
    int32_t both = 0;
    int32_t aAlone = 0;
    int32_t bothAfterAlone = 0;
    for (int32_t frame = 0; frame < 100; ++frame) {
        harness.PumpFrame();
        if (AllAt(harness.LastSamples(), 1616)) {
            ++both;
            if (aAlone > 0)
                ++bothAfterAlone;
        } else if (AllAt(harness.LastSamples(), 1600)) {
            ++aAlone;
        }
    }
    // Most of b's 20 frames and of a's remaining 60 are whole frames at one
    // level; the frames where a stream starts or ends are mixed.
    EXPECT_GE(both, 19);
    EXPECT_GE(aAlone, 58);
    EXPECT_EQ(bothAfterAlone, 0);
    EXPECT_FALSE(voices.IsPlaying());
    EXPECT_TRUE(AllAt(harness.LastSamples(), 0));
}

} // namespace
