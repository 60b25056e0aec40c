/*
 * Runs the history screen. RunGameHistory hides the game's windows, puts a gray backdrop and a
 * HistoyScreenJob into the root job, pumps frames until the job sets its closing flag, then
 * restores the scene. On each Run the job reads the input actions and the toolbar flags under
 * /system/history/input, moves its index through the entries and shows the chosen entry in its own
 * text window. It publishes which toolbar buttons apply under /system/history/enable and drives a
 * HistoryVoiceJob for the page's voices. When screen replay is configured, the loop redraws each
 * newly shown page's scene with a crossfade, under a stand manager of its own.
 */
#include "screens/HistoyScreenJob.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "director/HistoryScreenSteps.h"
#include "director/ScreenFade.h"
#include "director/SfCrossFade.h"
#include "director/VeskStandMng.h"
#include "game/AvgDirector.h"
#include "game/GamePicture.h"
#include "game/GameTree.h"
#include "graphics/IGSceneFader.h"
#include "kernel/IGInput.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskSpriteEffector.h"

namespace {

// Actions that move toward newer pages (lower index) and toward older ones (higher index). The
// third of the newer ones is kWheelDown, which can close the screen instead of moving.
constexpr int32_t kNewer[] = {0x1001, 0x1003, 0x10000016};
constexpr int32_t kOlder[] = {0x1000, 0x1002, 0x10000015};
constexpr int32_t kWheelDown = 0x10000016;
constexpr int32_t kCancel = 0x10000020;

std::string EntryString(IGCDBNode* entry, const char* path)
{
    IGCDBDataString* item = entry->GetOrCreateString(path);
    return item != nullptr && item->Get() != nullptr ? item->Get() : "";
}

int32_t EntryLong(IGCDBNode* entry, const char* path)
{
    IGCDBDataLong* item = entry->GetOrCreateLong(path);
    return item != nullptr ? item->Get() : 0;
}

bool ConfigEnabled(IGScPlayer* player, const char* path)
{
    return player != nullptr && FindTreeString(player->GetConfigNode(), path) == "enable";
}

// The first of the actions reporting a press or repeat; 0 when none. The
// step is 2 while that action has been held for more than a second.
int32_t FirstPressed(IGInput* input, const int32_t* codes, size_t n, int32_t* step)
{
    if (input == nullptr)
        return 0;
    for (size_t i = 0; i < n; ++i) {
        if (input->GetState(codes[i]) & ActionRepeat) {
            *step = input->GetHeldTime(codes[i]) > 1000 ? 2 : 1;
            return codes[i];
        }
    }
    return 0;
}

} // namespace

HistoyScreenJob::HistoyScreenJob(IGScPlayer* player, IGCDBNode* history, AvgDirector* director)
    : m_player(player), m_history(history)
{
    m_count = m_history.IsValid() ? EntryLong(m_history.Get(), "info/num") : 0;
    // The start index: a count of 0 gives -1 (no entry shows), a count of 1 gives 0, and any
    // larger count gives 1.
    m_index = m_count <= 1 ? m_count - 1 : 1;
    IGCDBNode* game = GameNode();
    // The toolbar states before any move are no voice, no next and prev on; ShowEntry then sets
    // the voice flag from the page it shows.
    SetTreeLong(game, "/system/history/enable/voice", 0);
    SetTreeLong(game, "/system/history/enable/next", 0);
    SetTreeLong(game, "/system/history/enable/prev", 1);
    m_voice = ref_ptr<HistoryVoiceJob>(new HistoryVoiceJob(player));
    m_window = ref_ptr<AVG_TextWindow>(new AVG_TextWindow(director));
    m_window->ShowWaitCursor(false);
    AddChild(m_window.Get(), 10);
    ShowEntry(m_index);
}

HistoyScreenJob::~HistoyScreenJob() = default;

IGCDBNode* HistoyScreenJob::GameNode()
{
    return m_player != nullptr ? m_player->GetGameNode() : nullptr;
}

IGCDBNode* HistoyScreenJob::GetCurrentEntry()
{
    if (!m_history.IsValid() || m_index < 0)
        return nullptr;
    char path[32];
    std::snprintf(path, sizeof path, "history/%d", int(m_index));
    return m_history->GetNode(path);
}

void HistoyScreenJob::ShowEntry(int index)
{
    if (!m_history.IsValid() || index < 0)
        return;
    char path[32];
    std::snprintf(path, sizeof path, "history/%d", index);
    IGCDBNode* entry = m_history->GetNode(path);
    if (entry == nullptr)
        return;
    const std::string name = EntryString(entry, "text/name");
    const std::string key = EntryString(entry, "text/true_name");
    const std::string text = EntryString(entry, "text/text");
    const std::string voice = EntryString(entry, "text/voice");
    const int32_t volume = EntryLong(entry, "page_setting/voice_setting/volume");
    m_window->ClearText();
    m_window->SetName(name.c_str(), key.c_str());
    m_window->SetText(text.c_str());
    // Voices replay on a shown page only when auto replay is enabled in the configuration and the
    // page has voices. Stop first silences whatever the previous page is still playing.
    if (ConfigEnabled(m_player, "control/voice_auto_replay") && !voice.empty()) {
        m_voice->Stop();
        m_voice->Start(voice.c_str(), key.c_str(), volume);
    }
    SetTreeLong(GameNode(), "/system/history/enable/voice", voice.empty() ? 0 : 1);
}

void HistoyScreenJob::OnAttach()
{
    // The voice job is in the tree only while this job is; OnDetach takes it out, and the voice
    // job's own OnDetach stops its voices.
    AddChild(m_voice.Get(), 0);
}

void HistoyScreenJob::OnDetach()
{
    if (m_voice->HasParent())
        m_voice->Detach();
}

void HistoyScreenJob::Run()
{
    IGCDBNode* game = GameNode();
    if (!m_input.IsValid() && game != nullptr)
        m_input = ref_ptr<IGCDBNode>(game->GetOrCreateNode("/system/history/input"));
    IGCDBNode* toolbar = m_input.Get();
    IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
    const int32_t old = m_index;

    int32_t step = 1;
    const int32_t newer = FirstPressed(input, kNewer, 3, &step);
    // Wheel-down at index 0 or 1 closes the screen instead of moving, after clearing any pending
    // stop flag. For example, at index 1 the wheel closes the screen rather than reaching index 0.
    if (newer == kWheelDown && m_index <= 1) {
        SetTreeLong(toolbar, "stop", 0);
        m_closing = true;
    } else if (newer != 0) {
        // An action held for more than a second moves two pages a frame: index 5 goes to 3, and
        // index 1 goes to 0.
        m_index = std::max(m_index - step, 0);
    }
    // Older moves are checked in the same frame after the newer ones, so pressing both can cancel
    // out. The clamp keeps the index at most m_count - 1.
    const int32_t older = FirstPressed(input, kOlder, 3, &step);
    if (older != 0)
        m_index = std::min(m_index + step, m_count - 1);

    // Toolbar flags are cleared after use, so each click moves exactly one page: prev goes older
    // (+1) and next goes newer (-1).
    if (TreeLong(toolbar, "prev") == 1) {
        m_index = std::min(m_index + 1, m_count - 1);
        SetTreeLong(toolbar, "prev", 0);
    }
    if (TreeLong(toolbar, "next") == 1) {
        m_index = std::max(m_index - 1, 0);
        SetTreeLong(toolbar, "next", 0);
    }
    // The flags and the window change only when the index moved. With 5 entries, index 4 turns
    // prev off and index 0 turns next off.
    if (m_index != old) {
        SetTreeLong(game, "/system/history/enable/next", m_index != 0 ? 1 : 0);
        SetTreeLong(game, "/system/history/enable/prev", m_index != m_count - 1 ? 1 : 0);
        ShowEntry(m_index);
    }
    // Cancel must be triggered in this frame. A toolbar stop closes the screen the same way, and
    // both paths clear the stop flag.
    if ((input != nullptr && (input->GetState(kCancel) & ActionTriggered)) || TreeLong(toolbar, "stop") == 1) {
        SetTreeLong(toolbar, "stop", 0);
        m_closing = true;
    }
    if (TreeLong(toolbar, "play") == 1) {
        SetTreeLong(toolbar, "play", 0);
        if (IGCDBNode* entry = GetCurrentEntry()) {
            m_voice->Stop();
            m_voice->Start(EntryString(entry, "text/voice").c_str(), EntryString(entry, "text/true_name").c_str(),
                           EntryLong(entry, "page_setting/voice_setting/volume"));
        }
    }
}

namespace {

int32_t EntryLine(IGCDBNode* entry)
{
    return EntryLong(entry, "exec_ptr/line");
}

} // namespace

HRESULT RunGameHistory(AvgDirector* director, IGCDBNode* history)
{
    IGScPlayer* player = director->GetPlayer();
    VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob);
    PumpHistoryFrames(1);
    CaptureHistoryScene();
    PumpHistoryFrames(2);
    VeskSprite* textWindow = director->GetTextWindow();
    VeskSprite* menuWindow = director->GetMenuWindow();
    if (textWindow != nullptr)
        textWindow->SetVisible(false);
    if (menuWindow != nullptr)
        menuWindow->SetVisible(false);
    IGCDBNode* game = player != nullptr ? player->GetGameNode() : nullptr;
    SetTreeLong(game, "/system/history/active", 1);

    // The job goes in at 900 with the gray backdrop at 890 under it, then at 10001 after the
    // opening fade. At the end it returns to 900 before the closing capture.
    ref_ptr<HistoyScreenJob> job(new HistoyScreenJob(player, history, director));
    if (root != nullptr)
        root->AddChild(job.Get(), 900);
    ref_ptr<VeskSpriteBg> gray = CreateSpriteBg();
    ref_ptr<IGBg> grayPicture = LoadGamePicture("pic/parts/frame/his_gray.pgx");
    if (gray.IsValid()) {
        if (grayPicture.IsValid())
            gray->SetBg(grayPicture.Get());
        if (root != nullptr)
            root->AddChild(gray.Get(), 890);
    }
    RunScreenFade(ref_ptr<IGFaderPlugin>(new SfCrossFade(4)).Get(), 300);
    if (root != nullptr)
        root->AddChild(job.Get(), 10001);

    ref_ptr<VeskSpriteEffector> effector = AddHoldingEffector(job.Get());
    auto hold = [&](bool on) {
        if (effector.IsValid())
            effector->SetHold(on);
    };

    // The game's stand manager is kept aside while a fresh one replays the pages' stands. The kept
    // one is restored at the end only when it was valid.
    ref_ptr<IGScStandMng> kept(director->GetStandMng());
    ref_ptr<IGScStandMng> replay(new VeskStandMng(player));
    director->SetStandMng(replay.Get());
    const bool replaying = ConfigEnabled(player, "control/screen_replay");
    // previous starts as the opening page, but first forces that page to be drawn on the loop's
    // first pass.
    ref_ptr<IGCDBNode> previous(job->GetCurrentEntry());
    bool first = true;
    if (replaying) {
        PumpHistoryFrames(1);
        CaptureHistoryScene();
        PumpHistoryFrames(1);
        if (kept.IsValid())
            kept->HideStands(true);
    }
    IGSceneFader* fader = GetScreenFader();
    // Each pass reads the current entry, which the job's Run changes during the pumped frames, and
    // redraws only when that page differs from the one last drawn.
    for (;;) {
        IGCDBNode* entry = job->GetCurrentEntry();
        if (replaying && entry != nullptr) {
            const int32_t line = EntryLine(entry);
            replay->ResetMoveMode();
            replay->SetMoveMode("history");
            // The page's line number item is "exec_ptr/lineno"; the line
            // read here is therefore 0 for every page, and the picture
            // comparison alone decides.
            const bool same = !first && previous.IsValid() && EntryLine(previous.Get()) == line &&
                              director->HasPlaneChange(entry, previous.Get()) == 0;
            // The redraw order is: release the hold, capture, show the entry's planes, apply the
            // stand moves, then crossfade over 200.
            if (!same) {
                first = false;
                hold(false);
                PumpHistoryFrames(2);
                CaptureHistoryScene();
                PumpHistoryFrames(1);
                director->ShowPlanes(entry);
                replay->ApplyMoves();
                PumpHistoryFrames(2);
                if (fader != nullptr)
                    fader->Start(ref_ptr<IGFaderPlugin>(new SfCrossFade(4)).Get(), 200);
                PumpHistoryFrames(1);
                // Waits out the fade frame by frame. Closing in the middle of the fade stops the
                // fader and restores the hold before leaving the wait.
                while (fader != nullptr && fader->IsFading()) {
                    PumpHistoryFrames(1);
                    if (job->IsClosing()) {
                        PumpHistoryFrames(1);
                        fader->Stop();
                        PumpHistoryFrames(2);
                        hold(true);
                        PumpHistoryFrames(2);
                        break;
                    }
                }
                hold(true);
                PumpHistoryFrames(1);
                previous = ref_ptr<IGCDBNode>(entry);
            }
        }
        // The loop ends only through the closing flag, which the job's Run sets on cancel, on a
        // toolbar stop, or on wheel-down near the newest page.
        if (job->IsClosing())
            break;
        PumpHistoryFrames(1);
    }

    PumpHistoryFrames(1);
    hold(false);
    if (effector.IsValid())
        effector->SetEnabled(false);
    if (root != nullptr)
        root->AddChild(job.Get(), 900);
    PumpHistoryFrames(2);
    CaptureHistoryScene();
    PumpHistoryFrames(1);
    // Detaching the job also takes its voice job out of the tree through OnDetach.
    job->Detach();
    if (gray.IsValid() && gray->HasParent())
        gray->Detach();
    if (player != nullptr)
        director->ShowPlanes(player->GetPageNode());
    if (textWindow != nullptr)
        textWindow->SetVisible(true);
    if (menuWindow != nullptr)
        menuWindow->SetVisible(true);
    if (kept.IsValid()) {
        kept->HideStands(false);
        director->SetStandMng(kept.Get());
    }
    if (replay->HasParent())
        replay->Detach();
    SetTreeLong(game, "/system/history/active", 0);
    RunScreenFade(ref_ptr<IGFaderPlugin>(new SfCrossFade(4)).Get(), 300);
    return S_OK;
}
