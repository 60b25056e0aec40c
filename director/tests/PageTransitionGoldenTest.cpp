// One page through ShowTextPage: the background changes from the old flat
// picture to the new one with the page's "wipe" transition ("down", 1000
// ms), the text window (hidden before) shown in the new scene. A fader standing in for the display's wraps the transition the
// director hands over in a recorder, so that each frame's elapsed time is
// known; the frames are the wipe painter's.
#include <gtest/gtest.h>

#include "director/SfWipe.h"
#include "director/tests/DirectorFixture.h"
#include "director/tests/TransitionGolden.h"

namespace {

using namespace transition_golden;

// Forwards to the real fader; each transition started goes through a
// recorder.
class RecordingFader final : public VeskCountWord<RecordingFader, IGSceneFader> {
public:
    explicit RecordingFader(IGSceneFader* real) : m_real(real) {}
    HRESULT Init() override { return m_real->Init(); }
    void Start(IGFaderPlugin* transition, int32_t ms) override
    {
        ref_ptr<IGFaderPlugin> hold(transition);
        recorder = ref_ptr<Recorder>(transition != nullptr ? new Recorder(transition) : nullptr);
        if (transition != nullptr)
            wipe = dynamic_cast<SfWipe*>(transition) != nullptr;
        total = ms;
        m_real->Start(recorder.Get(), ms);
    }
    HRESULT Stop() override { return m_real->Stop(); }
    bool IsInitialized() override { return m_real->IsInitialized(); }
    bool IsFading() override { return m_real->IsFading(); }

    ref_ptr<Recorder> recorder;
    bool wipe = false;
    int32_t total = 0;

private:
    IGSceneFader* m_real;
};

class PageTransitionGolden : public DirectorTest {};

TEST_F(PageTransitionGolden, OnePageWipesItsNewBackgroundIn)
{
    director->text->SetVisible(false);
    harness.PumpFrame();
    ASSERT_TRUE(WriteFlatPicture(harness, "pic/old.pgx", 800, 600, kOld));
    ASSERT_TRUE(WriteFlatPicture(harness, "pic/new.pgx", 800, 600, kNew));
    for (auto [n, file] : {std::pair{1, "old.pgx"}, std::pair{2, "new.pgx"}}) {
        player->Tables()->GetOrCreateString(("bg/" + std::to_string(n) + "/filename").c_str())->Set(file);
        player->Tables()->GetOrCreateString(("bg/" + std::to_string(n) + "/defzoom").c_str())->Set("1");
    }
    player->Page()->GetOrCreateLong("plane/bg/no")->Set(1);
    director->ShowPlanes(player->Page());
    harness.PumpFrame();
    ASSERT_TRUE(FrameMatches(harness, ExpectedFrame(kOld)));

    IGCDBNode* page = player->NextPage();
    page->GetOrCreateLong("plane/bg/no")->Set(2);
    page->GetOrCreateString("page_setting/scene_fade/type")->Set("wipe");
    page->GetOrCreateString("page_setting/scene_fade/param/dir")->Set("down");
    page->GetOrCreateLong("page_setting/scene_fade/time")->Set(1000);
    page->GetOrCreateLong("page_setting/scene_fade/nonwait")->Set(0);

    ref_ptr<RecordingFader> fader(new RecordingFader(harness.RealFader()));
    harness.SetSceneFader(fader.Get());
    std::vector<int32_t> compared;
    harness.onFrame = [&](int32_t) {
        Recorder* recorder = fader->recorder.Get();
        if (recorder == nullptr || !recorder->drew || recorder->elapsedSeen.empty())
            return;
        recorder->drew = false;
        const int32_t elapsed = recorder->elapsedSeen.back();
        if (elapsed == 0 || elapsed == 500 || elapsed == 1000) {
            SCOPED_TRACE(elapsed);
            EXPECT_TRUE(FrameMatches(harness, WipeDownFrame(1000, elapsed, 450, FakeTextWindow::kColour), 1));
            if (compared.empty() || compared.back() != elapsed)
                compared.push_back(elapsed);
        }
    };
    EXPECT_EQ(director->ShowTextPage(), VESK_SC_SEQ_CONTINUE);
    harness.onFrame = nullptr;
    harness.SetSceneFader(nullptr);
    EXPECT_TRUE(fader->wipe);
    EXPECT_EQ(fader->total, 1000);
    EXPECT_EQ(compared, (std::vector<int32_t>{0, 500, 1000}));
    harness.PumpFrame();
    ExpectedFrame after(kNew);
    after.Rect(0, 450, 800, 600, FakeTextWindow::kColour);
    EXPECT_TRUE(FrameMatches(harness, after)) << "the new scene after the page";
}

} // namespace
