// The game's history screen with screen replay on, run whole by the game
// director on the harness: the frame after a page's 200 ms scene fade shows
// that page's background under the grey strip, and the order in which the
// run uses the scene fader, the sprite effector and the stand managers is
// recorded. Backgrounds and the grey strip are flat pictures; the expected
// frame comes from the painter.
#include "screens/tests/SaveScreenFixture.h"

#include <string>
#include <vector>

#include "director/DirectorSeams.h"
#include "director/SceneEffectMakers.h"
#include "director/SfCrossFade.h"
#include "director/VeskStandMng.h"
#include "director/tests/TransitionGolden.h"
#include "game/AvgDirector.h"
#include "game/GameTree.h"
#include "screens/HistoyScreenJob.h"
#include "sprite/VeskSpriteEffector.h"

namespace {

using savetest::SaveScreenTest;

// Backgrounds of the three history entries (entry i shows bg i + 1) and
// the grey strip, 800 x 100 at the top.
constexpr uint32_t kBg[] = {0x2050A0, 0xA05020, 0x20A050};
constexpr uint32_t kGrey = 0x808080;
constexpr int32_t kGreyHeight = 100;

// Records what the run asks of the scene fader into the shared log, and
// forwards everything to the display's own fader.
class LoggingFader final : public VeskCountWord<LoggingFader, IGSceneFader> {
public:
    LoggingFader(IGSceneFader* real, std::vector<std::string>* log) : m_real(real), m_log(log) {}
    HRESULT Init() override
    {
        m_log->push_back("capture");
        return m_real->Init();
    }
    void Start(IGFaderPlugin* transition, int32_t ms) override
    {
        const bool cross = dynamic_cast<SfCrossFade*>(transition) != nullptr;
        m_log->push_back(std::string(cross ? "cross " : "other ") + std::to_string(ms));
        m_real->Start(transition, ms);
    }
    HRESULT Stop() override
    {
        m_log->push_back("stop");
        return m_real->Stop();
    }
    bool IsInitialized() override { return m_real->IsInitialized(); }
    bool IsFading() override { return m_real->IsFading(); }
    void SetDisplay(IGDisplay* display) override { m_real->SetDisplay(display); }

private:
    IGSceneFader* m_real;
    std::vector<std::string>* m_log;
};

// The director's stand manager before the history opens: only hiding and
// showing its stands is logged.
class LoggingStands final : public IGScStandMng {
public:
    explicit LoggingStands(std::vector<std::string>* log) : m_log(log) {}
    void Reset() override {}
    void Clear() override {}
    void HideStands(bool hide) override { m_log->push_back(hide ? "stands hidden" : "stands shown"); }
    void ClearUsed() override {}
    void SetStand(VeskSprite*, int32_t, int32_t, IGCDBNode*) override {}
    void MarkUsed(const char*) override {}
    void MarkLeaving() override {}
    void ResetCompare() override {}
    void CompareStand(int32_t, IGCDBNode*) override {}
    bool IsChanged() override { return false; }
    IGScLayer* GetStandLayer(int32_t) override { return nullptr; }
    void SetMove(const char*, const char*, const char*, int32_t, int32_t) override {}
    void SetMoveMode(const char*) override {}
    void ResetMoveMode() override {}
    void CheckSceneMode(IGCDBNode*, IGCDBNode*) override {}
    void ApplyMoves() override {}
    void FinishMoves(int32_t) override {}
    bool HasMoves() override { return false; }
    int32_t GetWaitLevel() override { return 0; }
    void SetWaitLevel(int32_t) override {}

private:
    std::vector<std::string>* m_log;
};

VeskSpriteEffector* EffectorOf(VeskJob* job)
{
    VeskSpriteEffector* found = nullptr;
    JobEnum it = job->BeginChildren();
    while (VeskJob* child = job->NextChild(it))
        if (found == nullptr)
            found = dynamic_cast<VeskSpriteEffector*>(child);
    job->EndChildren(it);
    return found;
}

ref_ptr<IGCDBNode> ReplayHistory()
{
    ref_ptr<IGCDBNode> tree = CreateCDBNode();
    tree->GetOrCreateLong("info/max")->Set(3);
    tree->GetOrCreateLong("info/num")->Set(3);
    for (int i = 0; i < 3; ++i) {
        const std::string base = "history/" + std::to_string(i) + "/";
        // No text: the window draws nothing over the compared frame.
        tree->GetOrCreateString((base + "text/text").c_str())->Set("");
        tree->GetOrCreateLong((base + "plane/bg/no").c_str())->Set(i + 1);
    }
    return tree;
}

class HistoryReplayGolden : public SaveScreenTest {
protected:
    void SetUp() override
    {
        SaveScreenTest::SetUp();
        // The director's layers are real ones here; the table in force is
        // put back afterwards.
        savedSeams = GetDirectorSeams();
        InstallSceneEffectMakers(GetDirectorSeams());
        for (int i = 0; i < 3; ++i) {
            const std::string file = "bg" + std::to_string(i + 1) + ".pgx";
            WriteGamePicture(harness, "pic/" + file, 800, 600, {kBg[i]}, {});
            const std::string base = "bg/" + std::to_string(i + 1);
            player->GetTableNode()->GetOrCreateString((base + "/filename").c_str())->Set(file.c_str());
            player->GetTableNode()->GetOrCreateString((base + "/defzoom").c_str())->Set("1");
        }
        WriteGamePicture(harness, "pic/parts/frame/his_gray.pgx", 800, kGreyHeight, {kGrey}, {});
        player->GetConfigNode()->GetOrCreateString("control/screen_replay")->Set("enable");
    }

    void TearDown() override
    {
        SaveScreenTest::TearDown();
        GetDirectorSeams() = savedSeams;
    }

    DirectorSeams savedSeams;

    static ExpectedFrame Replayed(int entry)
    {
        ExpectedFrame frame(kBg[entry]);
        frame.Rect(0, 0, 800, kGreyHeight, kGrey);
        return frame;
    }
};

TEST_F(HistoryReplayGolden, EachPageFadesItsSceneInWithTheEffectorReleasedMeanwhile)
{
    std::vector<std::string> log;
    ref_ptr<LoggingFader> fader(new LoggingFader(harness.RealFader(), &log));
    harness.SetSceneFader(fader.Get());
    ref_ptr<AvgDirector> director(new AvgDirector(0));
    director->Begin();
    director->Attach(player.Get());
    ref_ptr<LoggingStands> kept(new LoggingStands(&log));
    director->SetStandMng(kept.Get());

    std::string effector = "none";
    bool replayStands = false;
    int compared = 0, lastFadeCount = 0, stage = 0;
    // The job is kept once seen, so that its effector is still read after
    // the job has left the root job at closing.
    ref_ptr<HistoyScreenJob> seen;
    harness.onFrame = [&](int32_t) {
        HistoyScreenJob* job = FindOnRoot<HistoyScreenJob>(harness);
        if (job != nullptr)
            seen = ref_ptr<HistoyScreenJob>(job);
        VeskSpriteEffector* fx = seen.IsValid() ? EffectorOf(seen.Get()) : nullptr;
        const std::string state = fx == nullptr             ? "none"
                                  : !fx->IsEnabled()        ? "effector off"
                                  : fx->IsHeld()            ? "effector held"
                                                            : "effector released";
        if (state != effector) {
            effector = state;
            log.push_back(state);
        }
        // While the history is open the director works with a stand
        // manager of its own.
        const bool replaying = director->GetStandMng() != kept.Get();
        if (replaying != replayStands) {
            replayStands = replaying;
            log.push_back(replaying ? "replay stands" : "kept stands");
        }
        if (job == nullptr || harness.Fader()->IsFading())
            return;
        // Once each 200 ms fade has ended (and the effector holds again):
        // the entry's scene under the grey strip.
        int fades = 0;
        for (const std::string& e : log)
            fades += e == "cross 200" ? 1 : 0;
        if (fades != lastFadeCount && state == "effector held") {
            lastFadeCount = fades;
            SCOPED_TRACE(job->GetIndex());
            EXPECT_TRUE(FrameMatches(harness, Replayed(job->GetIndex())));
            ++compared;
            log.push_back("compared entry " + std::to_string(job->GetIndex()));
            if (stage == 0) {
                harness.Input().Tap(0x1001); // to entry 0
                stage = 1;
            } else if (stage == 1) {
                harness.Input().Tap(0x10000020);
                stage = 2;
            }
        }
    };
    harness.quitAtFrame = harness.FrameCount() + 3000;
    EXPECT_EQ(director->OpenHistory(ReplayHistory().Get(), 0), S_OK);
    harness.quitAtFrame = 0;
    harness.onFrame = nullptr;
    harness.SetSceneFader(nullptr);
    EXPECT_EQ(compared, 2);
    EXPECT_EQ(director->GetStandMng(), kept.Get());

    // Opening: capture, cross-fade 300 ms, the director given a stand
    // manager of its own and the effector held over the screen (seen in the
    // job's list from the frame after it is added, so after the next
    // capture). Replay: a capture of the scene, the kept stands hidden; each
    // page: effector released, capture, cross-fade 200 ms, held again.
    // Closing: effector off, capture, kept stands shown and given back,
    // cross-fade 300 ms.
    const std::vector<std::string> expected{
        "capture",       "cross 300",         "replay stands",    "capture",        "effector held",
        "stands hidden", "effector released", "capture",          "cross 200",      "effector held",
        "compared entry 1", "effector released", "capture",       "cross 200",      "effector held",
        "compared entry 0", "effector off",   "capture",          "stands shown",   "kept stands",
        "cross 300",
    };
    EXPECT_EQ(log, expected);
    director->End();
    director->Detach();
    harness.PumpFrame();
}

} // namespace
