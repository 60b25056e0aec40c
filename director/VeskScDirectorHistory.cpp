// VeskScDirector::OpenHistory: the engine's history screen over the scene,
// which, when the configuration asks, changes to the selected page's
// pictures once the scroll to it has settled.
#include "director/VeskScDirector.h"

#include <cstdio>

#include "director/HisotryTextJob.h"
#include "director/HistoryScreenSteps.h"
#include "director/ScreenFade.h"
#include "director/SfCrossFade.h"
#include "graphics/IGSceneFader.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "sprite/VeskSpriteEffector.h"

// The scene is captured between pumped frames, so the capture is taken only after earlier changes
// have had a frame to draw; the same pump, capture, pump pattern comes back at each picture change
// and at close.
HRESULT VeskScDirector::OpenHistory(IGCDBNode* history, int32_t)
{
    IGScPlayer* player = m_player.Get();
    VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob);
    PumpHistoryFrames(1);
    CaptureHistoryScene();
    PumpHistoryFrames(2);
    VeskSprite* textWindow = GetTextWindow();
    VeskSprite* menuWindow = GetMenuWindow();
    // Both windows stay hidden while the history job is up and are shown again only near the end,
    // after the page's own planes are back.
    if (textWindow != nullptr)
        textWindow->SetVisible(false);
    if (menuWindow != nullptr)
        menuWindow->SetVisible(false);

    // The ref_ptr keeps the job alive through every branch below until Detach at the end.
    ref_ptr<HisotryTextJob> job(new HisotryTextJob(player, history));
    // The same job is added with 900 before the opening cross-fade and again with 10001 after it;
    // the close adds it with 900 once more before the final capture.
    if (root != nullptr)
        root->AddChild(job.Get(), 900);
    RunScreenFade(ref_ptr<IGFaderPlugin>(new SfCrossFade(4)).Get(), 700);
    if (root != nullptr)
        root->AddChild(job.Get(), 10001);
    ref_ptr<VeskSpriteEffector> effector = AddHoldingEffector(job.Get());
    // Every hold call becomes a no-op when AddHoldingEffector gave no effector.
    auto hold = [&](bool on) {
        if (effector.IsValid())
            effector->SetHold(on);
    };

    // Replay runs only with a player whose config string is exactly "enable"; otherwise the loop
    // below just pumps until the job closes.
    const bool replay = player != nullptr && TreeString(player->GetConfigNode(), "control/screen_replay") == "enable";
    if (!replay) {
        while (!job->IsClosing())
            PumpHistoryFrames(1);
        PumpHistoryFrames(1);
    } else {
        IGSceneFader* fader = GetScreenFader();
        // Starting at -1 makes the first settled selection always count as new.
        int32_t shown = -1;
        ref_ptr<IGCDBNode> previous;
        for (;;) {
            // Acts once per settled selection: shown is updated even when no entry exists for it,
            // so a missing entry is not looked up again every frame.
            if (job->GetSettleTime() > 0 && job->GetSelected() != shown) {
                char path[32];
                std::snprintf(path, sizeof path, "history/%d", int(job->GetSelected()));
                // The path is "history/" plus the selected index, such as "history/3" for index 3.
                IGCDBNode* entry = history != nullptr ? history->GetNode(path) : nullptr;
                if (entry != nullptr) {
                    // The first entry found always changes pictures; later ones change only when
                    // HasPlaneChange against the previous entry returns nonzero.
                    const bool same = previous.IsValid() && HasPlaneChange(entry, previous.Get()) == 0;
                    if (!same) {
                        hold(false);
                        PumpHistoryFrames(2);
                        CaptureHistoryScene();
                        PumpHistoryFrames(1);
                        ShowPlanes(entry);
                        PumpHistoryFrames(2);
                        if (fader != nullptr)
                            fader->Start(ref_ptr<IGFaderPlugin>(new SfCrossFade(4)).Get(), 500);
                        PumpHistoryFrames(1);
                        while (fader != nullptr && fader->IsFading()) {
                            PumpHistoryFrames(1);
                            // Closing during the fade stops it and re-holds; the break leaves only
                            // this wait, and the outer loop then sees IsClosing and ends.
                            if (job->IsClosing()) {
                                StopScreenFade();
                                PumpHistoryFrames(1);
                                hold(true);
                                PumpHistoryFrames(2);
                                break;
                            }
                        }
                        // Reached both after a finished fade and after the break, so the hold is
                        // on again whichever way the fade ended.
                        hold(true);
                        PumpHistoryFrames(1);
                    }
                    previous = ref_ptr<IGCDBNode>(entry);
                }
                shown = job->GetSelected();
            }
            if (job->IsClosing()) {
                PumpHistoryFrames(1);
                break;
            }
            PumpHistoryFrames(1);
        }
    }

    // From here the scene is set back: the effector is released and disabled, the job is dropped
    // to 900, the scene captured, the job detached and the current page's planes shown, all under
    // one last cross-fade.
    hold(false);
    if (effector.IsValid())
        effector->SetEnabled(false);
    if (root != nullptr)
        root->AddChild(job.Get(), 900);
    PumpHistoryFrames(2);
    CaptureHistoryScene();
    PumpHistoryFrames(1);
    job->Detach();
    if (player != nullptr)
        ShowPlanes(player->GetPageNode());
    if (textWindow != nullptr)
        textWindow->SetVisible(true);
    if (menuWindow != nullptr)
        menuWindow->SetVisible(true);
    RunScreenFade(ref_ptr<IGFaderPlugin>(new SfCrossFade(4)).Get(), 500);
    return S_OK;
}
