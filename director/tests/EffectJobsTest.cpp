// The sound-effect jobs through the director's page effects: level per frame
// along the cosine fades (values worked from 1 - cos and the S-curve by
// hand), the auto-mute's ramps, stop and replacement, jobs after a load.
#include <gtest/gtest.h>

#include "director/Effect_Se.h"
#include "director/SEAutoFader.h"
#include "director/tests/DirectorFixture.h"
#include "director/tests/EffectFakes.h"
#include "scenario/ScenarioTree.h"
#include "storage/StorageCreators.h"

namespace {

// The fixture installs FakeSeMng as the IGSeMng singleton, so the director's sound jobs play into
// the fake. Each test then builds pages, runs them and pumps frames by hand.
class EffectJobs : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        se = ref_ptr<FakeSeMng>(new FakeSeMng());
        // The singleton is set before the first frame, so no job can run before the fake is in
        // place.
        VeskIfSingleton<IGSeMng>::Set(INSTID_SeMng, se.Get());
        harness.PumpFrame();
    }
    void TearDown() override
    {
        DirectorTest::TearDown();
        // The singleton is cleared only after the director's teardown, so jobs that stop during
        // teardown still reach the fake.
        VeskIfSingleton<IGSeMng>::Set(INSTID_SeMng, nullptr);
    }
    // One command on the current page's effect line.
    IGCDBNode* AddCommand(const char* name, std::vector<std::pair<const char*, const char*>> params)
    {
        IGCDBNode* line = player->Page()->GetOrCreateNode("effect/line");
        // The counter gives each command its own child under effect/line, so several commands on
        // one page don't overwrite each other. NextPage doesn't reset it.
        const std::string child = std::to_string(++m_commands);
        IGCDBNode* command = line->GetOrCreateNode(child.c_str());
        SetTreeString(command, "command", name);
        IGCDBNode* p = command->GetOrCreateNode("param");
        for (auto& [key, value] : params)
            SetTreeString(p, key, value);
        return command;
    }
    // The player's carry-over: the continual entries go on to a new page,
    // each a page older.
    void NextPage()
    {
        // The reference keeps the old page readable after the player moves on, so its continual
        // entries can be copied.
        ref_ptr<IGCDBNode> old(player->Page());
        IGCDBNode* page = player->NextPage();
        if (IGCDBNode* continual = old->GetNode("effect/continual")) {
            page->GetOrCreateNode("effect/continual")->CopyFrom(continual);
            IGCDBNode* copy = page->GetNode("effect/continual");
            CDBHandle h = copy->BeginNodes();
            while (IGCDBNode* entry = copy->NextNode(h))
                SetTreeInt(entry, "sys/lifetime", TreeInt(entry, "sys/lifetime") + 1);
            copy->EndNodes(h);
        }
    }
    void RunPage() { director->RunPageEffects(player->Page()); }
    // Pumps until the job's own clock reads ms (one frame per step).
    void PumpTo(int32_t& now, int32_t ms)
    {
        // A gap that isn't a whole number of steps loses its remainder in the division, yet `now`
        // still becomes ms.
        harness.PumpFrames((ms - now) / harness.Step());
        now = ms;
    }

    ref_ptr<FakeSeMng> se;
    int m_commands = 0;
};

TEST_F(EffectJobs, LoopFadesInAlongOneMinusCosine)
{
    struct Case {
        const char* vol;
        // The expected levels follow level = -7000 + (vol + 7000)·(1 − cos(π·t/2000)) over the
        // 1000 ms fade-in. For vol -2000 at 500 ms, the fraction 1 − cos(π/4) ≈ 0.2929 of the 5000
        // rise gives -5535.
        std::vector<std::pair<int32_t, int32_t>> levels;  // (ms, level)
    } cases[] = {
        {"0", {{0, -7000}, {250, -6467}, {500, -4949}, {750, -2678}, {1000, 0}, {1100, 0}}},
        {"-2000", {{500, -5535}, {1000, -2000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vol);
        AddCommand("se_loop", {{"file", "rain.wav"}, {"vol", c.vol}, {"fadein", "1000"}});
        RunPage();
        harness.PumpFrame();  // starts the sound at -7000
        // PlayFile ran on the frame just pumped, so the loop's id is the last one the fake gave
        // out.
        const int32_t id = se->nextId - 1;
        EXPECT_EQ(se->log.back(), "play se/rain.wav loop");
        int32_t now = 0;
        for (auto [ms, level] : c.levels) {
            PumpTo(now, ms);
            EXPECT_EQ(se->GetPlayVolume(id), level) << ms;
        }
        EXPECT_EQ(TreeInt(player->Page(), "effect/continual/env_se/usr/ctrl_id"), id);
        // No fadeout was passed, so the 700 read back here must have been written by the job
        // itself.
        EXPECT_EQ(TreeString(player->Page(), "effect/continual/env_se/param/fadeout"), "700") << "defaults written";
        NextPage();
        AddCommand("stop", {{"id", "env_se"}});
        RunPage();
        // The IsPlaying check after this relies on the 700 ms fade-out ending within these 40
        // frames.
        harness.PumpFrames(40);
        EXPECT_FALSE(se->IsPlaying(id));
        // The next case starts on a fresh page, so its commands don't join this page's stop.
        NextPage();
    }
}

TEST_F(EffectJobs, StopFadesOutAndTheJobLeaves)
{
    AddCommand("se_loop", {{"file", "rain.wav"}});
    RunPage();
    harness.PumpFrames(2);
    const int32_t id = se->nextId - 1;
    Effect_Se* job = static_cast<Effect_Se*>(director->GetRunningEffect("env_se"));
    ASSERT_NE(job, nullptr);
    // The reference keeps the job alive after the stop on this page removes it from the director's
    // running effects.
    ref_ptr<Effect_Se> keep(job);
    EXPECT_EQ(job->GetState(), 4);
    NextPage();
    AddCommand("stop", {{"id", "env_se"}});
    RunPage();
    EXPECT_EQ(director->GetRunningEffect("env_se"), nullptr) << "stopped on this very page";
    harness.PumpFrames(2);  // 4 -> 5 -> 6
    EXPECT_EQ(job->GetState(), 6);
    int32_t now = 0;
    // The fade-out expectations follow -7000·(1 − cos(π·t/1400)). At 350 ms, 1 − cos(π/4) ≈ 0.2929
    // gives -2050.
    for (auto [ms, level] : {std::pair{175, -532}, {350, -2050}, {525, -4321}}) {
        PumpTo(now, ms);
        EXPECT_EQ(se->GetPlayVolume(id), level) << ms;
    }
    PumpTo(now, 700);
    // The sound is stopped only on the frame after the fade reaches 700 ms.
    harness.PumpFrame();
    EXPECT_FALSE(se->IsPlaying(id));
    EXPECT_FALSE(job->HasParent());
}

TEST_F(EffectJobs, SeStopSetsTheFadeOutAndZeroStopsAtOnce)
{
    AddCommand("se_loop", {{"file", "a.wav"}, {"id", "x"}});
    RunPage();
    harness.PumpFrames(2);
    const int32_t id = se->nextId - 1;
    // The job is held so its fade-out time can be read after se_stop.
    ref_ptr<Effect_Se> job(static_cast<Effect_Se*>(director->GetRunningEffect("x")));
    NextPage();
    AddCommand("se_stop", {{"id", "x"}, {"fadeout", "0"}});
    RunPage();
    EXPECT_EQ(job->GetFadeOutTime(), 0);
    harness.PumpFrames(4);  // 5, 6 (its first frame ends it), then the detach applies
    EXPECT_FALSE(se->IsPlaying(id));
}

TEST_F(EffectJobs, SameIdAgainReplacesTheJobAndLoadRecreates)
{
    AddCommand("se_loop", {{"file", "a.wav"}});
    RunPage();
    harness.PumpFrames(2);
    ref_ptr<VeskScEffect> first(director->GetRunningEffect("env_se"));
    NextPage();
    AddCommand("se_loop", {{"file", "b.wav"}});
    RunPage();
    ref_ptr<VeskScEffect> second(director->GetRunningEffect("env_se"));
    // The second se_loop under the same id creates a new job object rather than reusing the first.
    EXPECT_NE(first.Get(), second.Get());
    harness.PumpFrames(3);
    EXPECT_EQ(static_cast<Effect_Se*>(first.Get())->GetState(), 6) << "the old one fades out";
    EXPECT_EQ(static_cast<Effect_Se*>(second.Get())->GetState(), 4);

    // A loaded game: the entries come back without jobs; a loop starts anew,
    // a one-shot "se" with an id stays idle.
    NextPage();
    AddCommand("se", {{"file", "once.wav"}, {"id", "one"}});
    RunPage();
    NextPage();
    // The page is copied before the director is torn down. Restoring the copy into a new director
    // stands in for loading a saved game.
    ref_ptr<IGCDBNode> saved(CreateCDBNode());
    saved->CopyFrom(player->Page());
    director->End();
    director->Detach();
    director = ref_ptr<TestDirector>(new TestDirector());
    director->Begin();
    director->Attach(player.Get());
    // The player's own director reference is pointed at the new director, so page effects run
    // through it.
    FakeScPlayer::A::Director(*player) = ref_ptr<IGScDirector>(director.Get());
    player->Page()->CopyFrom(saved.Get());
    // The log is cleared, so only plays made after the load are compared.
    se->log.clear();
    RunPage();
    harness.PumpFrames(2);
    EXPECT_EQ(se->log, (std::vector<std::string>{"play se/b.wav loop"}));
    // The one-shot entry keeps a ctrl_id of -1 because nothing was played for it.
    EXPECT_EQ(TreeInt(player->Page(), "effect/continual/one/usr/ctrl_id"), -1);
}

TEST_F(EffectJobs, AutoMuteLowersWhileTheSpeakerSpeaks)
{
    AddCommand("se_loop", {{"file", "rain.wav"}});
    AddCommand("se_auto_mute", {{"target_id", "env_se"}, {"true_name", "B"}});
    // B counts only as a whole name: "A＠B" starts the lowering here, while "AB" below sets the
    // level back towards 0.
    SetTreeString(player->Page(), "text/true_name", "A＠B");
    RunPage();
    harness.PumpFrame();  // the loop starts (fade-in 0: full at the next frame)
    const int32_t id = se->nextId - 1;
    harness.PumpFrame();  // the fader switches to lowering
    int32_t now = 0;
    // The lowering follows the S-curve -7000·(1 − cos(π·t/1000))/2. At 250 ms that gives
    // -7000·0.1464 ≈ -1025, and at 500 ms exactly half, -3500.
    for (auto [ms, level] : {std::pair{250, -1025}, {500, -3500}, {750, -5974}, {1000, -7000}})  {
        PumpTo(now, ms);
        EXPECT_EQ(se->GetPlayVolume(id), level) << ms;
    }
    // Again from the start; the speaker goes at 400 ms.
    NextPage();
    SetTreeString(player->Page(), "text/true_name", "AB");
    RunPage();
    harness.PumpFrame();  // restoring from -7000
    now = 0;
    PumpTo(now, 1000);
    EXPECT_EQ(se->GetPlayVolume(id), 0);
    NextPage();
    SetTreeString(player->Page(), "text/true_name", "B");
    RunPage();
    harness.PumpFrame();
    now = 0;
    PumpTo(now, 375);
    NextPage();
    RunPage();
    harness.PumpFrame();  // 400: -2418, the ramp back starts there
    // At 400 ms the S-curve gives (1 − cos(0.4π))/2 ≈ 0.3455, and 0.3455 of -7000 is -2418.
    EXPECT_EQ(se->GetPlayVolume(id), -2418);
    now = 0;
    // The restore runs the same S-curve from -2418 up to 0. At 250 ms, -2418·(1 − 0.1464) ≈ -2063.
    for (auto [ms, level] : {std::pair{250, -2063}, {500, -1208}, {750, -354}, {1000, 0}}) {
        PumpTo(now, ms);
        EXPECT_EQ(se->GetPlayVolume(id), level) << ms;
    }
    // Leaving puts the target back to 0.
    NextPage();
    SetTreeString(player->Page(), "text/true_name", "B");
    RunPage();
    harness.PumpFrames(10);
    EXPECT_LT(se->GetPlayVolume(id), 0);
    NextPage();
    AddCommand("stop", {{"id", "se_auto_mute"}});
    RunPage();
    harness.PumpFrames(2);
    EXPECT_EQ(se->GetPlayVolume(id), 0);
}

TEST_F(EffectJobs, JobsOutlivingTheDirectorDoNothing)
{
    AddCommand("se_loop", {{"file", "rain.wav"}});
    RunPage();
    harness.PumpFrames(2);
    ref_ptr<VeskScEffect> job(director->GetRunningEffect("env_se"));
    // The job reports its director only while that director exists. Once the last reference is
    // released, it reports null.
    EXPECT_EQ(job->GetDirector(), director.Get());
    director->End();
    director->Detach();
    FakeScPlayer::A::Director(*player).Release();
    director.Release();
    EXPECT_EQ(job->GetDirector(), nullptr);
    job->Run();  // no page to reach: nothing happens
    // Run must also do nothing after Setup with null arguments; the test passes as long as these
    // calls return.
    job->Setup(nullptr, nullptr);
    job->Run();
    job->Run();
}

}  // namespace
