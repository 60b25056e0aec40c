// The text page: its page flow, the change of pictures with or without a
// transition, music and voice, the text, and the wait for the reader.
#include <cmath>

#include "director/ScreenFade.h"
#include "director/SfCrossFade.h"
#include "director/VeskScDirector.h"
#include "graphics/IGDisplay.h"
#include "graphics/IGSceneFader.h"
#include "kernel/IGInput.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "sound/IGMusicMng.h"
#include "storage/IGCDBNode.h"

namespace {

// Debug output of the page flow (off in the shipped program).
const bool kPageDebug = false;

VeskRootJob* DisplayRootJob()
{
    IGDisplay* display = VeskIfSingleton<IGDisplay>::Get(INSTID_Display);
    // Gives null when no display singleton exists, and callers test for that.
    return display != nullptr ? display->GetRootJob() : nullptr;
}

int32_t GetOrCreateInt(IGCDBNode* node, const char* path)
{
    if (node == nullptr)
        return 0;
    IGCDBDataLong* item = node->GetOrCreateLong(path);
    return item != nullptr ? item->Get() : 0;
}

std::string GetOrCreateText(IGCDBNode* node, const char* path)
{
    if (node == nullptr)
        return std::string();
    IGCDBDataString* item = node->GetOrCreateString(path);
    const char* text = item != nullptr ? item->Get() : nullptr;
    return text != nullptr ? text : "";
}

bool SceneFading()
{
    IGSceneFader* fader = GetScreenFader();
    // Without a fader the scene never counts as fading, so waits on it end at once.
    return fader != nullptr && fader->IsFading();
}

// The quadratic ease-out of the window fade, 0 to 1 over ms.
float WindowCurve(int32_t t, int32_t ms)
{
    // Eases from 0 to 1: with ms 700, t 0 gives 0, t 350 gives 0.75 and t 700 gives 1.
    const float d = float(t - ms) / float(ms);
    return 1.0f - d * d;
}

} // namespace

void VeskScDirector::ReadPageFlow(IGCDBNode* page)
{
    IGCDBNode* config = m_player.IsValid() ? m_player->GetConfigNode() : nullptr;
    IGCDBNode* root = m_player.IsValid() ? m_player->GetRootNode() : nullptr;
    std::string flag;
    const char* pageFlag = nullptr;
    if (page != nullptr) {
        // pageFlag stays null unless the page has a string pageflag; flag owns the characters, so
        // the pointer is valid through the call below.
        IGCDBData* item = page->GetData("page_setting/page_skip/pageflag");
        if (item != nullptr && item->GetType() == CDB_TYPE_STRING) {
            const char* text = static_cast<IGCDBDataString*>(item)->Get();
            flag = text != nullptr ? text : "";
            pageFlag = flag.c_str();
        }
    }
    // Auto play counts as on for any nonzero state.
    m_flow = ReadPageFlowFrom(GetOrCreateText(config, "control/message_skip"),
                              GetOrCreateInt(page, "page_setting/page_skip/readflag"), pageFlag,
                              GetOrCreateInt(root, "avg/auto_play/state") != 0);
}

int32_t VeskScDirector::GetAutoPlayTime(const char* text)
{
    IGCDBNode* config = m_player.IsValid() ? m_player->GetConfigNode() : nullptr;
    // A null text is measured as an empty string.
    return AutoPlayTime(text != nullptr ? text : "", GetOrCreateInt(config, "control/autoplay_speed"));
}

HRESULT VeskScDirector::FadeTextWindow(bool hide, int32_t ms)
{
    VeskScTextWindow* window = m_textWindow.Get();
    if (window == nullptr)
        return S_OK;
    // Acts only when the visibility must change: hiding a hidden window or showing a shown one
    // does nothing, and ms of 0 just switches visibility.
    const bool visible = window->IsVisible();
    if (hide && visible) {
        if (ms > 0) {
            PumpOneFrame();
            VeskTimeCounter timer;
            for (int32_t t = timer.Get(); t < ms; t = timer.Get()) {
                window->SetVisible(true);
                // The hide fades 255 to 0; with ms 700 at t 350 the curve is 0.75, so alpha is
                // int(255 × 0.25) = 63.
                window->SetAlpha(t < 0 ? 255 : uint8_t(int32_t(255.0f * (1.0f - WindowCurve(t, ms)))));
                PumpOneFrame();
            }
            // The loop can end before t reaches ms, so alpha is set to 0 before the window is
            // hidden.
            window->SetAlpha(0);
            PumpOneFrame();
        }
        window->SetVisible(false);
    } else if (!hide && !visible) {
        if (ms > 0) {
            PumpOneFrame();
            VeskTimeCounter timer;
            for (int32_t t = timer.Get(); t < ms; t = timer.Get()) {
                window->SetVisible(true);
                // The show mirrors the hide: at t 350 of 700 alpha is int(255 × 0.75) = 191.
                window->SetAlpha(t < 0 ? 0 : uint8_t(int32_t(255.0f * WindowCurve(t, ms))));
                PumpOneFrame();
            }
            PumpOneFrame();
        }
        window->SetVisible(true);
        // Alpha is set to full even when ms is 0, so a window left faded by an earlier hide comes
        // back opaque.
        window->SetAlpha(255);
    }
    return S_OK;
}

void VeskScDirector::PlayPageMusic(IGCDBNode* page, IGCDBNode* previous)
{
    IGMusicMng* music = VeskIfSingleton<IGMusicMng>::Get(INSTID_MusicMng);
    const int32_t n = GetOrCreateInt(page, "music/no");
    // With no previous page m is -1, so a page with music 0 still stops the music.
    const int32_t m = previous != nullptr ? GetOrCreateInt(previous, "music/no") : -1;
    auto stop = [&]() {
        if (music != nullptr)
            music->Stop(GetOrCreateInt(page, "page_setting/music_fade/fadeout_time"));
    };
    if (n == 0) {
        if (m != 0)
            stop();
        return;
    }
    // The same number keeps the track playing and only ramps the volume when it differs.
    if (n == m) {
        const int32_t volume = GetOrCreateInt(page, "music/volume");
        const int32_t before = GetOrCreateInt(previous, "music/volume");
        if (volume != before && m_musicMng.IsValid())
            m_musicMng->StartRamp(before, volume, GetOrCreateInt(page, "page_setting/music_fade/volchange_time"));
        return;
    }
    IGCDBNode* tables = m_player.IsValid() ? m_player->GetTableNode() : nullptr;
    IGCDBNode* entry = tables != nullptr ? tables->GetNode(("music/" + std::to_string(n)).c_str()) : nullptr;
    // A number with no music table entry stops the music rather than leaving the old track on.
    if (entry == nullptr) {
        stop();
        return;
    }
    int32_t from = GetOrCreateInt(page, "music/from");
    // A page start of 0 falls back to the track's start_pos.
    if (from == 0)
        from = GetOrCreateInt(entry, "start_pos");
    // A file path: the manager's Play takes a registered name.
    if (music != nullptr)
        music->PlayFile(("music/" + GetOrCreateText(entry, "filename")).c_str(), GetOrCreateInt(entry, "loop") != 0,
                    GetOrCreateInt(page, "page_setting/music_fade/fadein_time"),
                    GetOrCreateInt(page, "page_setting/music_fade/fadeout_time"), from);
    // A ramp from v to v over 0 sets the page volume at once for a new track.
    const int32_t v = GetOrCreateInt(page, "music/volume");
    if (m_musicMng.IsValid())
        m_musicMng->StartRamp(v, v, 0);
}

bool VeskScDirector::IsAnyLayerFading()
{
    for (auto& [name, layer] : m_layers)
        if (layer.IsValid() && layer->IsFading())
            return true;
    return false;
}

void VeskScDirector::FinishLayerFades()
{
    for (auto& [name, layer] : m_layers)
        if (layer.IsValid() && layer->IsFading())
            layer->FinishFade();
}

// Shows one page and waits for the reader, returning WaitPage's result; a page that is null after
// its effects ends at once with VESK_SC_SEQ_CONTINUE.
VESK_SC_SEQ_RESULT VeskScDirector::ShowTextPage()
{
    if (!m_player.IsValid())
        return VESK_SC_SEQ_CONTINUE;
    // The player may be let go by a handler during the page.
    ref_ptr<IGScPlayer> player = m_player;
    if (m_standMng.IsValid())
        m_standMng->ResetMoveMode();
    IGCDBNode* page = player->GetPageNode();
    ReadPageFlow(page);
    RunPageEffects(page);
    // RunPageEffects may change the player's page, so the page, the previous page and the flow are
    // read again after it.
    page = player->GetPageNode();
    IGCDBNode* previous = player->GetPrevPageNode();
    ReadPageFlow(page);
    if (page == nullptr)
        return VESK_SC_SEQ_CONTINUE;

    const std::string text = GetOrCreateText(page, "text/text");
    // Only pages with text go into the history.
    if (!text.empty())
        player->AddHistory(page, m_flow.pageBreak != 0);
    const bool hide = GetOrCreateInt(page, "page_setting/window/hide") != 0;
    bool raised = false;
    IGCDBData* nonwaitItem = page->GetData("page_setting/scene_fade/nonwait");
    // A nonwait item of the wrong type is deleted and, like a missing one, set to 1, so nonwait
    // defaults to 1.
    if (nonwaitItem == nullptr || nonwaitItem->GetType() != CDB_TYPE_LONG) {
        if (nonwaitItem != nullptr)
            page->DeleteData("page_setting/scene_fade/nonwait");
        SetTreeInt(page, "page_setting/scene_fade/nonwait", 1);
    }
    if (m_standMng.IsValid())
        m_standMng->CheckSceneMode(previous, page);

    const bool windowShown = m_textWindow.IsValid() && m_textWindow->IsVisible();
    VeskRootJob* root = DisplayRootJob();
    bool transition = false;
    // Three paths: a skippable page at skip mode 2 or more changes at once and finishes moves; a
    // dynamic page passes 700 to SetupPlanes and fades the window over 700 ms; every other page
    // takes the transition path.
    if (m_flow.skippable && player->GetSkipMode() >= 2) {
        SetupPlanes(page, previous, 0);
        FadeTextWindow(hide, 0);
        if (m_standMng.IsValid()) {
            m_standMng->ApplyMoves();
            m_standMng->FinishMoves(2);
        }
    } else if (GetOrCreateInt(page, "page_setting/scene_fade/dynamic") != 0) {
        SetupPlanes(page, previous, 700);
        FadeTextWindow(hide, 700);
    } else {
        transition = true;
        const int32_t mask = HasPlaneChange(page, previous);
        // A mask of 0 (no plane change) still captures and cross-fades, passing 0 to
        // RunScreenFade.
        if (mask == 0) {
            CaptureScreenForFade();
            SetupPlanes(page, previous, 0);
            ref_ptr<IGFaderPlugin> cross = ref_ptr<IGFaderPlugin>(new SfCrossFade(4));
            RunScreenFade(cross.Get(), 0);
        } else if (GetOrCreateInt(page, "page_setting/scene_fade/nonwait") == 0) {
            CaptureScreenForFade();
            PumpOneFrame();
            SetupPlanes(page, previous, 0);
            FadeTextWindow(hide, 0);
            if (m_standMng.IsValid()) {
                m_standMng->ApplyMoves();
                m_standMng->FinishMoves(3);
            }
            PumpOneFrame();
            SelectSceneFade(page, mask);
            ApplyPlaneLayout(page, previous);
        } else {
            // nonwait (the default) fades the window over 700 ms first, then adds it at 10001
            // while the scene fades; raised makes sure it is later added back at 100.
            FadeTextWindow(hide, 700);
            DebugPrint(kPageDebug, "ウインドウのオーダーを一時的に引き上げる");
            raised = true;
            if (root != nullptr && m_textWindow.IsValid())
                root->AddChild(m_textWindow.Get(), 10001);
            PumpOneFrame();
            CaptureScreenForFade();
            PumpOneFrame();
            SetupPlanes(page, previous, 0);
            PumpOneFrame();
            SelectSceneFade(page, mask);
            ApplyPlaneLayout(page, previous);
        }
    }
    // On the transition path moves run until done or until the skip mode reaches the manager's
    // wait level; the level is then reset to 0.
    if (transition && m_standMng.IsValid()) {
        m_standMng->ApplyMoves();
        const int32_t level = m_standMng->GetWaitLevel();
        if (level > 0)
            while (m_standMng->HasMoves() && player->GetSkipMode() < level)
                PumpOneFrame();
        m_standMng->SetWaitLevel(0);
        PumpOneFrame();
    }

    PlayPageMusic(page, previous);
    const std::string voice = GetOrCreateText(page, "text/voice");
    // Voice plays when the page breaks or skip level is below 2, and never at level 3 or more; at
    // level 2 with pageBreak 0 there is no voice.
    if ((m_flow.pageBreak == 1 || GetSkipLevel() < 2) && GetSkipLevel() < 3 && !voice.empty() && m_voiceMng.IsValid()) {
        m_voiceMng->PlayVoice(voice.c_str(), GetOrCreateText(page, "text/true_name").c_str(),
                              GetOrCreateInt(page, "page_setting/voice_setting/volume"));
        m_voiceMng->PlayAll();
    }
    // The page timer restarts here, so the auto play wait counts from the page's start.
    m_pageTimer->Set(0, m_pageTimer->GetState());
    // kPageOfLoadedSave marks the page as that of a loaded save.
    if (text.empty() && !hide && !windowShown && m_textWindow.IsValid() && TreeInt(page, kPageOfLoadedSave) != 0) {
        // A window brought back by the screen of a save loaded at a choice
        // shows its frame, buttons and the saved speaker plate as the end of
        // a page leaves them: without text. Any other page without text
        // leaves the window as the last page with text left it, its name
        // window too.
        m_textWindow->SetName(GetOrCreateText(page, "text/name").c_str(), GetOrCreateText(page, "text/true_name").c_str());
        m_textWindow->ClearText();
    }
    if (!text.empty() && m_textWindow.IsValid()) {
        // Fades the window in only when hidden; a visible one is left as it is.
        FadeTextWindow(false, 700);
        m_textWindow->SetName(GetOrCreateText(page, "text/name").c_str(), GetOrCreateText(page, "text/true_name").c_str());
        m_textWindow->SetText(text.c_str());
        m_textWindow->SetEffect("text_effect");
        IGCDBNode* config = player->GetConfigNode();
        if (m_flow.skippable && GetOrCreateText(config, "view/text_speed") == "high")
            m_textWindow->SkipEffect(3);
        // autoWait holds the auto play time that WaitPage later compares against the page timer.
        if (m_flow.autoAdvance)
            m_flow.autoWait = GetAutoPlayTime(text.c_str());
    }

    // WaitPage may clear raised when it lowers the window itself.
    const VESK_SC_SEQ_RESULT result = WaitPage(text, raised);

    if (m_textWindow.IsValid())
        m_textWindow->ShowWaitCursor(false);
    // A scene fade still running after the wait is stopped between two frames.
    if (SceneFading()) {
        PumpOneFrame();
        if (IGSceneFader* fader = GetScreenFader())
            fader->Stop();
        PumpOneFrame();
    }
    // At the page's end text effects, moves and layer fades are all completed, so the next page
    // starts from a settled scene.
    if (m_textWindow.IsValid())
        m_textWindow->SkipEffect(3);
    if (m_standMng.IsValid())
        m_standMng->FinishMoves(1);
    FinishLayerFades();
    PumpOneFrame();
    if (GetOrCreateText(player->GetConfigNode(), "sound/stop_voice_pageend") == "enable" && m_voiceMng.IsValid())
        m_voiceMng->StopAll(300);
    if (m_musicMng.IsValid())
        m_musicMng->FinishRamp();
    if (m_flow.pageBreak == 1 && m_textWindow.IsValid())
        m_textWindow->ClearText();
    // A window raised for the fade and not yet lowered goes back to 100 here.
    if (raised && m_textWindow.IsValid() && m_rootSprite.IsValid())
        m_rootSprite->AddChild(m_textWindow.Get(), 100);
    PumpOneFrame();
    return result;
}

// Loops one frame at a time; m_abort is cleared each pass, so only an abort set during that pass's
// frame or request ends the page.
VESK_SC_SEQ_RESULT VeskScDirector::WaitPage(const std::string& text, bool& raised)
{
    // Held for the wait: a request handler may let the director's go.
    ref_ptr<IGScPlayer> player = m_player;
    ref_ptr<VeskScTextWindow> windowRef = m_textWindow;
    VeskScTextWindow* window = windowRef.Get();
    for (;;) {
        m_abort = 0;
        PumpOneFrame();
        const bool settled = !IsAnyLayerFading() && !SceneFading();
        if (m_flow.skippable && player->GetSkipMode() >= 1) {
            if (window != nullptr)
                window->SkipEffect(3);
            if (m_standMng.IsValid())
                m_standMng->FinishMoves(1);
        }
        // A page without text ends as soon as no layer and no scene are fading.
        if (text.empty()) {
            if (settled)
                return VESK_SC_SEQ_CONTINUE;
            continue;
        }
        if (window != nullptr && window->IsEffectRunning()) {
            // Skip level 1 or more finishes a running text effect and the moves; the page waits
            // until the effect ends.
            if (GetSkipLevel() >= 1) {
                window->SkipEffect(3);
                if (m_standMng.IsValid())
                    m_standMng->FinishMoves(1);
            }
            continue;
        }
        if (m_flow.clickWait == 1) {
            // A pending request hides the cursor, lowers a raised window and clears autoWait
            // before the handler runs.
            if (player->HasPendingRequest()) {
                if (window != nullptr)
                    window->ShowWaitCursor(false);
                if (raised && window != nullptr && m_rootSprite.IsValid()) {
                    m_rootSprite->AddChild(window, 100);
                    raised = false;
                }
                m_flow.autoWait = 0;
            }
            const VESK_SC_SEQ_RESULT r = player->CallRequest();
            // With autoWait cleared while auto play state is 1, the timer restarts and the wait is
            // computed again.
            if (m_flow.autoWait == 0 && GetOrCreateInt(player->GetRootNode(), "avg/auto_play/state") == 1) {
                m_pageTimer->Set(0, m_pageTimer->GetState());
                m_flow.autoWait = GetAutoPlayTime(text.c_str());
            }
            if (r == VESK_SC_SEQ_EXIT)
                return VESK_SC_SEQ_EXIT;
            if (window != nullptr)
                window->ShowWaitCursor(true);
            if (m_abort)
                return VESK_SC_SEQ_CONTINUE;
            // A control that takes keys keeps them from the page; a button
            // the pointer only rests on does not.
            VeskRootJob* root = DisplayRootJob();
            IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
            if ((root == nullptr || root->GetKeyFocus() == nullptr) && input != nullptr) {
                // Any of these four actions triggered ends the page, but only when no control
                // holds key focus.
                for (int32_t action : {0x10000010, 0x10000016, 0x10000012, 0x10000018})
                    if (input->GetState(action) & ActionTriggered)
                        return VESK_SC_SEQ_CONTINUE;
            }
        }
        // Skip ends the page at level 2, or level 3 when the page breaks.
        if (GetSkipLevel() >= (m_flow.pageBreak == 1 ? 3 : 2))
            return VESK_SC_SEQ_CONTINUE;
        if (m_abort)
            return VESK_SC_SEQ_CONTINUE;
        const bool voicePlaying = m_voiceMng.IsValid() && m_voiceMng->IsPlaying();
        // Without an auto wait a click page keeps looping, while a page without a click wait ends
        // once settled and silent.
        if (m_flow.autoWait == 0) {
            // A page that takes no click and has no time (a "wait" of 0)
            // would never end: it ends once settled and silent.
            if (m_flow.clickWait == 0 && settled && !voicePlaying)
                return VESK_SC_SEQ_CONTINUE;
            continue;
        }
        // In auto play the timer counts only once the voice has stopped and the scene has settled;
        // the page ends when it passes autoWait.
        if (voicePlaying || !settled)
            continue;
        if (m_pageTimer->Get() > m_flow.autoWait)
            return VESK_SC_SEQ_CONTINUE;
    }
}
