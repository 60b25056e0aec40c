// The page music on the harness's hand-pulled mixer: the table's track
// starts and is heard, a page without music stops it, an unknown number
// stops it too. The track is a tone written by the test.
#include <gtest/gtest.h>

#include "director/harness/DirectorHarness.h"
#include "director/tests/DirectorFakes.h"
#include "director/tests/FakeScPlayer.h"
#include "director/tests/TestDirector.h"
#include "sound/IGMusicMng.h"
#include "sound/tests/SoundFixtures.h"

namespace {

bool Heard(const std::vector<int16_t>& samples)
{
    for (int16_t s : samples)
        if (s > 1000 || s < -1000)
            return true;
    return false;
}

TEST(PageMusic, TableTrackPlaysAndPagesWithoutMusicStopIt)
{
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness;
    ASSERT_TRUE(harness.EnableSound(&clock.clock()));
    auto fakes = InstallFakeSeams();
    const sound_test::Bytes wav = sound_test::PcmWav(sound_test::Tone(44100 * 3, 2, 44100, 440), 2, 44100);
    ASSERT_TRUE(harness.WriteDataFile("music/m.wav", wav.data(), wav.size()));
    ref_ptr<FakeScPlayer> player(new FakeScPlayer());
    player->Tables()->GetOrCreateString("music/1/filename")->Set("m.wav");
    player->Tables()->GetOrCreateLong("music/1/loop")->Set(1);
    ref_ptr<TestDirector> director(new TestDirector());
    director->Begin();
    director->Attach(player.Get());

    IGCDBNode* first = player->Page();
    first->GetOrCreateLong("music/no")->Set(1);
    first->GetOrCreateLong("music/volume")->Set(-300);
    director->PlayPageMusic(first, nullptr);
    harness.PumpFrames(8);
    EXPECT_TRUE(harness.Music()->IsPlaying());
    EXPECT_TRUE(Heard(harness.LastSamples()));
    EXPECT_EQ(fakes->musicLevel->ramps, std::vector<std::string>{"-300>-300/0"}) << "the level at once";

    // The same number with another volume ramps the level only.
    IGCDBNode* second = player->NextPage();
    second->GetOrCreateLong("music/no")->Set(1);
    second->GetOrCreateLong("music/volume")->Set(-1000);
    second->GetOrCreateLong("page_setting/music_fade/volchange_time")->Set(500);
    director->PlayPageMusic(second, first);
    EXPECT_EQ(fakes->musicLevel->ramps.back(), "-300>-1000/500");
    EXPECT_TRUE(harness.Music()->IsPlaying());

    IGCDBNode* third = player->NextPage();
    third->GetOrCreateLong("music/no")->Set(0);
    director->PlayPageMusic(third, second);
    harness.PumpFrames(8);
    EXPECT_FALSE(harness.Music()->IsPlaying());
    EXPECT_FALSE(Heard(harness.LastSamples()));

    // A number without a table entry stops instead of playing.
    IGCDBNode* fourth = player->NextPage();
    fourth->GetOrCreateLong("music/no")->Set(1);
    director->PlayPageMusic(fourth, third);
    harness.PumpFrames(4);
    EXPECT_TRUE(harness.Music()->IsPlaying());
    IGCDBNode* fifth = player->NextPage();
    fifth->GetOrCreateLong("music/no")->Set(7);
    director->PlayPageMusic(fifth, fourth);
    harness.PumpFrames(8);
    EXPECT_FALSE(harness.Music()->IsPlaying());

    director->End();
    director->Detach();
    RemoveFakeSeams();
}

} // namespace
