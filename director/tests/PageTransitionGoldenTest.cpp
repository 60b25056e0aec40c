// Pages through ShowTextPage: the background changes from the old flat
// picture to the new one with the page's "wipe" transition ("down", 1000
// ms), the text window (hidden before) shown in the new scene; and an event
// picture zooms from the previous page's. A fader standing in for the
// display's wraps the transition the director hands over in a recorder, so
// that each frame's elapsed time is known; the frames are the painters'.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "director/SfWipe.h"
#include "director/SfZoomFade.h"
#include "director/tests/DirectorFixture.h"
#include "director/tests/TransitionGolden.h"

namespace {

using transition_golden::kNew;
using transition_golden::kOld;
using transition_golden::Recorder;
using transition_golden::RecordingFader;

class PageTransitionGolden : public DirectorTest {
protected:
    // The table entries of one flat picture per colour, old as number 1,
    // new as number 2, in the table ("bg" or "cg").
    void Pictures(const char* table)
    {
        ASSERT_TRUE(WriteFlatPicture(harness, "pic/old.pgx", 800, 600, kOld));
        ASSERT_TRUE(WriteFlatPicture(harness, "pic/new.pgx", 800, 600, kNew));
        for (auto [n, file] : {std::pair{1, "old.pgx"}, std::pair{2, "new.pgx"}}) {
            const std::string base = std::string(table) + "/" + std::to_string(n);
            player->Tables()->GetOrCreateString((base + "/filename").c_str())->Set(file);
            player->Tables()->GetOrCreateString((base + "/defzoom").c_str())->Set("1");
        }
    }

    // Shows the next page through ShowTextPage with a 1000 ms transition
    // and compares the frames at 0, 500 and 1000 with the painter's.
    void ShowAndCompare(IGCDBNode* page, const char* made, const std::function<ExpectedFrame(int32_t)>& painter)
    {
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
                EXPECT_TRUE(FrameMatches(harness, painter(elapsed), 1));
                if (compared.empty() || compared.back() != elapsed)
                    compared.push_back(elapsed);
            }
        };
        EXPECT_EQ(director->ShowTextPage(), VESK_SC_SEQ_CONTINUE);
        harness.onFrame = nullptr;
        harness.SetSceneFader(nullptr);
        const std::string kind = dynamic_cast<SfWipe*>(fader->started.Get()) != nullptr       ? "wipe"
                                 : dynamic_cast<SfZoomFade*>(fader->started.Get()) != nullptr ? "zoom"
                                                                                              : "other";
        EXPECT_EQ(kind, made);
        EXPECT_EQ(fader->total, 1000);
        EXPECT_EQ(compared, (std::vector<int32_t>{0, 500, 1000}));
    }
};

TEST_F(PageTransitionGolden, OnePageWipesItsNewBackgroundIn)
{
    director->text->SetVisible(false);
    harness.PumpFrame();
    Pictures("bg");
    player->Page()->GetOrCreateLong("plane/bg/no")->Set(1);
    director->ShowPlanes(player->Page());
    harness.PumpFrame();
    ASSERT_TRUE(FrameMatches(harness, ExpectedFrame(kOld)));

    IGCDBNode* page = player->NextPage();
    page->GetOrCreateLong("plane/bg/no")->Set(2);
    page->GetOrCreateString("page_setting/scene_fade/type")->Set("wipe");
    page->GetOrCreateString("page_setting/scene_fade/param/dir")->Set("down");
    ShowAndCompare(page, "wipe",
                   [](int32_t elapsed) { return transition_golden::WipeDownFrame(1000, elapsed, 450, FakeTextWindow::kColour); });
    harness.PumpFrame();
    ExpectedFrame after(kNew);
    after.Rect(0, 450, 800, 600, FakeTextWindow::kColour);
    EXPECT_TRUE(FrameMatches(harness, after)) << "the new scene after the page";
}

// The page's "zoom": the previous page's event picture whole, the current
// one at half size (its plane zoom 2048); only the two pictures are drawn.
TEST_F(PageTransitionGolden, OnePageZoomsFromThePreviousEventPicture)
{
    director->text->SetVisible(false);
    harness.PumpFrame();
    Pictures("cg");
    player->Page()->GetOrCreateLong("plane/cg/no")->Set(1);
    director->ShowPlanes(player->Page());
    harness.PumpFrame();
    ASSERT_TRUE(FrameMatches(harness, ExpectedFrame(kOld)));

    IGCDBNode* page = player->NextPage();
    page->GetOrCreateLong("plane/cg/no")->Set(2);
    IGCDBDataLongArray* zoom = page->GetOrCreateLongArray("plane/cg/plane_info/zoom");
    zoom->Set(2048, 0);
    zoom->Set(2048, 1);
    page->GetOrCreateString("page_setting/scene_fade/type")->Set("zoom");
    ShowAndCompare(page, "zoom", [](int32_t elapsed) { return transition_golden::ZoomWholeToHalfFrame(1000, elapsed); });
}

} // namespace
