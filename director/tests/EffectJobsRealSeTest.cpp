// The sound-effect jobs on the real effect manager over the harness's
// hand-pulled mixer: a looping effect fades in along 1 - cos (levels worked
// by hand: -7000, -6467, -4949, -2678, 0 at 0, 250, 500, 750, 1000 ms) and
// is heard; "stop" fades it out (-532, -2050, -4321 at 175, 350, 525 ms)
// and after 700 ms nothing plays and nothing is heard.
#include <gtest/gtest.h>

#include "director/Effect_Se.h"
#include "director/tests/DirectorFixture.h"
#include "scenario/ScenarioTree.h"
#include "sound/VeskSeMng.h"
#include "sound/tests/SoundFixtures.h"

namespace {

bool Heard(const std::vector<int16_t>& samples)
{
    for (int16_t s : samples)
        if (s > 1000 || s < -1000)
            return true;
    return false;
}

class EffectJobsRealSe : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        ASSERT_TRUE(harness.EnableSound(&clock.clock()));
        se = ref_ptr<VeskSeMng>(new VeskSeMng());
        ASSERT_EQ(se->Init(harness.Device()), S_OK);
        VeskIfSingleton<IGSeMng>::Set(INSTID_SeMng, se.Get());
        harness.onFrame = [this](int32_t) { se->Update(); };
        const sound_test::Bytes wav =
            sound_test::PcmWav(sound_test::Tone(44100 * 3, 2, 44100, 440), 2, 44100);
        ASSERT_TRUE(harness.WriteDataFile("se/rain.wav", wav.data(), wav.size()));
        harness.PumpFrame();
    }
    void TearDown() override
    {
        harness.onFrame = nullptr;
        DirectorTest::TearDown();
        VeskIfSingleton<IGSeMng>::Set(INSTID_SeMng, nullptr);
        se->Uninit();
    }
    void Command(const char* name, std::vector<std::pair<const char*, const char*>> params)
    {
        IGCDBNode* command = player->Page()->GetOrCreateNode("effect/line/1");
        SetTreeString(command, "command", name);
        IGCDBNode* p = command->GetOrCreateNode("param");
        for (auto& [key, value] : params)
            SetTreeString(p, key, value);
        director->RunPageEffects(player->Page());
    }
    // The running loop's play number, read from its page entry.
    int32_t PlayId() { return TreeInt(player->Page(), "effect/continual/env_se/usr/ctrl_id"); }

    ref_ptr<VeskSeMng> se;
};

TEST_F(EffectJobsRealSe, LoopFadesInIsHeardAndStopFadesItOut)
{
    Command("se_loop", {{"file", "rain.wav"}, {"fadein", "1000"}});
    harness.PumpFrame();  // starts the sound at -7000
    const int32_t id = PlayId();
    ASSERT_GE(id, 0);
    EXPECT_TRUE(se->IsPlaying(id));
    int32_t now = 0;
    for (auto [ms, level] : {std::pair{0, -7000}, {250, -6467}, {500, -4949}, {750, -2678}, {1000, 0}, {1100, 0}}) {
        harness.PumpFrames((ms - now) / harness.Step());
        now = ms;
        EXPECT_EQ(se->GetPlayVolume(id), level) << ms;
    }
    EXPECT_TRUE(Heard(harness.LastSamples()));

    // The next page stops it: the carried entry, one page older.
    ref_ptr<IGCDBNode> old(player->Page());
    IGCDBNode* page = player->NextPage();
    page->GetOrCreateNode("effect/continual")->CopyFrom(old->GetNode("effect/continual"));
    Command("stop", {{"id", "env_se"}});
    harness.PumpFrames(2);  // the job's fade-out state begins
    now = 0;
    for (auto [ms, level] : {std::pair{175, -532}, {350, -2050}, {525, -4321}}) {
        harness.PumpFrames((ms - now) / harness.Step());
        now = ms;
        EXPECT_EQ(se->GetPlayVolume(id), level) << ms;
    }
    harness.PumpFrames((700 - now) / harness.Step() + 2);
    EXPECT_FALSE(se->IsPlaying(id));
    EXPECT_FALSE(Heard(harness.LastSamples()));
}

} // namespace
