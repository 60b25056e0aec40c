// The music ducking under a voice with the real scenario player attached:
// the player's observer job sets the music volume from the settings every
// frame, and the director's manager job still lowers it (10 dB over 700 ms,
// linear: 500 below the saved level at 350 ms) and brings it back.
#include <gtest/gtest.h>

#include "director/tests/DirectorFakes.h"
#include "director/tests/TestDirector.h"
#include "director/harness/DirectorHarness.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/null/ManualClock.h"
#include "scenario/VeskScenario.h"
#include "storage/StorageCreators.h"

namespace {

TEST(DuckingWithPlayer, TheVoiceLowersTheMusicOverThePlayersOwnVolume)
{
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness;
    auto fakes = InstallFakeSeams();
    ref_ptr<FakeMusicMng> music(new FakeMusicMng());
    VeskIfSingleton<IGMusicMng>::Set(INSTID_MusicMng, music.Get());

    ref_ptr<IGCDBNode> root = CreateCDBNode();
    root->GetOrCreateLong("global_savedata/init")->Set(1);
    ref_ptr<VeskScenario> player(new VeskScenario());
    ASSERT_EQ(player->Init(root.Get(), false), S_OK);
    // Level -2 of the settings: -50 x 2 x 2 = -200.
    player->GetConfigNode()->GetOrCreateLong("sound/bgm")->Set(-2);
    player->GetConfigNode()->GetOrCreateString("sound/music_over_voice")->Set("down");
    ref_ptr<TestDirector> director(new TestDirector());
    director->Begin();
    ASSERT_EQ(director->Attach(player.Get()), S_OK);
    ASSERT_TRUE(fakes->voices.IsValid());

    harness.PumpFrame();
    EXPECT_EQ(music->volume, -200) << "the player's volume";
    fakes->voices->playing = true;
    harness.PumpFrame();  // the ramp starts from the saved -200
    EXPECT_EQ(director->GetManagerJob()->GetRampPhase(), 2);
    harness.PumpFrames(14);  // the ramp timer reads 350
    EXPECT_EQ(music->volume, -200 - 500);
    harness.PumpFrames(14);  // 700: lowered by 1000
    EXPECT_EQ(music->volume, -1200);
    harness.PumpFrames(10);
    EXPECT_EQ(music->volume, -1200) << "held while the voice plays";
    fakes->voices->playing = false;
    harness.PumpFrames(30);
    EXPECT_EQ(music->volume, -200);
    EXPECT_EQ(director->GetManagerJob()->GetRampPhase(), 0);

    director->Detach();
    director->End();
    player->Term();
    VeskIfSingleton<IGMusicMng>::Set(INSTID_MusicMng, nullptr);
    RemoveFakeSeams();
}

} // namespace
