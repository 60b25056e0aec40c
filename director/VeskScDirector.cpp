// The director object: life cycle, layer registry, requests and their
// handlers. The page, the planes, the manager job and the menu run live in
// their own files.
#include "director/VeskScDirector.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "director/ScreenFade.h"
#include "graphics/IGDisplay.h"
#include "kernel/IGInput.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskCallback.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskMenubar.h"
#include "kernel/VeskRootJob.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "storage/IGCDBNode.h"

namespace {

// Null when no display is registered, and the callers then leave their sprite off the root job.
VeskRootJob* DisplayRootJob()
{
    IGDisplay* display = VeskIfSingleton<IGDisplay>::Get(INSTID_Display);
    return display != nullptr ? display->GetRootJob() : nullptr;
}

// An integer item read and written through get-or-create.
int32_t GetOrCreateInt(IGCDBNode* node, const char* path)
{
    if (node == nullptr)
        return 0;
    // A null node or a null item both read as 0, so handlers may pass the root of a missing
    // player.
    IGCDBDataLong* item = node->GetOrCreateLong(path);
    return item != nullptr ? item->Get() : 0;
}

// The request names and their handlers, in the order they are registered.
using Handler = VESK_SC_SEQ_RESULT (VeskScDirector::*)(const char*, const char*, IGScPlayer*);
// RegisterRequests and UnregisterRequests both walk this table, so a row added here is registered
// and cleared together. Its handler must match the Handler signature.
struct RequestRow {
    const char* name;
    Handler handler;
};
const RequestRow kRequests[] = {
    {"win_hide", &VeskScDirector::OnWinHide},
    {"quit", &VeskScDirector::OnQuit},
    {"skip_to_menu", &VeskScDirector::OnSkipToMenu},
    {"autoplay", &VeskScDirector::OnAutoPlay},
    {"autoplay_begin", &VeskScDirector::OnAutoPlayBegin},
    {"autoplay_end", &VeskScDirector::OnAutoPlayEnd},
    {"history", &VeskScDirector::OnHistory},
    {"mute", &VeskScDirector::OnMute},
};

// The window-hide fade: 255 * (1 - e) with e the S-curve of t over 100 ms.
float HideCurve(int32_t t)
{
    const float pi = 3.141592f;
    const float tf = float(t);
    // t = 0 gives 0, t = 50 gives 0.5 and t = 100 gives 1. Values of t beyond 100 are not clamped
    // here; the callers stop at 100.
    return (std::cos(pi - pi * tf / 100.0f) + 1.0f) / 2.0f;
}

} // namespace

VeskScDirector::VeskScDirector() : m_pageTimer(std::make_unique<VeskTimeCounter>()) {}

VeskScDirector::~VeskScDirector()
{
    // A job that outlives the director (End skipped on the quit road) must
    // not reach it any more.
    if (m_managerJob.IsValid())
        m_managerJob->ForgetDirector();
    m_managerJob.Release();
    m_menuWindow.Release();
    m_textWindow.Release();
    m_layers.clear();
    m_player.Release();
    m_rootSprite.Release();
    m_pageTimer.reset();
    m_effects.clear();
    m_standMng.Release();
    m_musicMng.Release();
    m_voiceMng.Release();
}

HRESULT VeskScDirector::Begin()
{
    // The root sprite and the manager job are made between two pumped frames. The layers come
    // after them because SetLayer only attaches a layer under an existing root sprite.
    PumpOneFrame();
    m_rootSprite = ref_ptr<VeskSprite>(new VeskSprite());
    if (VeskRootJob* root = DisplayRootJob())
        root->AddChild(m_rootSprite.Get(), 0);
    // A job left by an earlier Begin without End is cut off from this director before the new one
    // replaces it.
    if (m_managerJob.IsValid())
        m_managerJob->ForgetDirector();
    m_managerJob = ref_ptr<ManagerJob>(new ManagerJob(this));
    m_rootSprite->AddChild(m_managerJob.Get(), 0);
    PumpOneFrame();
    CreateLayers();
    // The director is marked active only after the layers exist.
    m_active = 1;
    return S_OK;
}

HRESULT VeskScDirector::End()
{
    if (m_managerJob.IsValid()) {
        // The job is taken off the scene and told to forget the director before the reference
        // goes, so a job still held elsewhere no longer calls back. The layers are removed before
        // the root sprite is detached.
        m_managerJob->Detach();
        m_managerJob->ForgetDirector();
        m_managerJob.Release();
    }
    m_active = 0;
    RemoveLayers();
    if (m_rootSprite.IsValid())
        m_rootSprite->Detach();
    return S_OK;
}

HRESULT VeskScDirector::Attach(IGScPlayer* player)
{
    m_player = ref_ptr<IGScPlayer>(player);
    DirectorSeams& seams = GetDirectorSeams();
    // Each factory seam is optional: a missing one leaves that manager empty, and later calls
    // check IsValid.
    m_voiceMng = seams.makeVoiceMng ? seams.makeVoiceMng(player) : ref_ptr<IGScVoiceMng>();
    m_musicMng = seams.makeMusicLevel ? seams.makeMusicLevel() : ref_ptr<IGScMusicLevel>();
    // The music level hangs on the display's root job, not on the director's root sprite.
    if (m_musicMng.IsValid())
        if (VeskRootJob* root = DisplayRootJob())
            root->AddChild(m_musicMng.Get(), 0);
    ref_ptr<IGScStandMng> stands = seams.makeStandMng ? seams.makeStandMng(player) : ref_ptr<IGScStandMng>();
    // SetStandMng attaches the manager under the root sprite only if Begin has already made it.
    SetStandMng(stands.Get());
    if (m_standMng.IsValid())
        m_standMng->Reset();
    // Registration comes last because RegisterRequests does nothing without m_player.
    RegisterRequests();
    return S_OK;
}

HRESULT VeskScDirector::Detach()
{
    // The handlers call this object without holding it: they go with the
    // director's attachment.
    UnregisterRequests();
    m_voiceMng.Release();
    if (m_musicMng.IsValid()) {
        m_musicMng->Detach();
        m_musicMng.Release();
    }
    if (m_standMng.IsValid()) {
        m_standMng->Clear();
        m_standMng->Detach();
        m_standMng.Release();
    }
    m_player.Release();
    return S_OK;
}

void VeskScDirector::RegisterRequests()
{
    if (!m_player.IsValid())
        return;
    // Each handler is bound to the raw this pointer, which is why Detach must clear them.
    for (const RequestRow& row : kRequests)
        m_player->RegisterRequest(row.name, MakeMemberCallback(row.handler, this).Get());
}

void VeskScDirector::UnregisterRequests()
{
    if (!m_player.IsValid())
        return;
    // Registering a null callback under the same name removes the handler.
    for (const RequestRow& row : kRequests)
        m_player->RegisterRequest(row.name, nullptr);
}

HRESULT VeskScDirector::ShowPlanes(IGCDBNode* page)
{
    SetupPlanes(page, nullptr, 0);
    return S_OK;
}

HRESULT VeskScDirector::OnConfigChanged()
{
    // Without a player the flow settings stay as they were.
    if (m_player.IsValid())
        ReadPageFlow(m_player->GetPageNode());
    return S_OK;
}

HRESULT VeskScDirector::SetAbortFlag()
{
    m_abort = 1;
    return S_OK;
}

// Layers.

IGScLayer* VeskScDirector::CreateLayer(const char* name, int32_t priority)
{
    // Gives null when there is no factory, the factory gives nothing, or SetLayer fails. The
    // returned pointer is kept alive by m_layers, not by the caller.
    DirectorSeams& seams = GetDirectorSeams();
    if (!seams.makeLayer)
        return nullptr;
    ref_ptr<IGScLayer> layer = seams.makeLayer();
    if (!layer.IsValid() || FAILED(SetLayer(name, layer.Get(), priority)))
        return nullptr;
    return layer.Get();
}

HRESULT VeskScDirector::SetLayer(const char* name, IGScLayer* layer, int32_t priority)
{
    // A null name is stored under the empty key.
    const std::string key = name != nullptr ? name : "";
    if (layer != nullptr) {
        if (!layer->HasParent() && m_rootSprite.IsValid())
            m_rootSprite->AddChild(layer, priority);
        // This replaces any entry of the same name in the map.
        m_layers[key] = ref_ptr<IGScLayer>(layer);
        return S_OK;
    }
    // Stand-layer names resolve through the stand manager in GetLayer. For those names the stand
    // layer is detached, while the erase finds nothing to remove in m_layers.
    if (IGScLayer* found = GetLayer(name))
        found->Detach();
    m_layers.erase(key);
    return S_OK;
}

HRESULT VeskScDirector::RemoveLayer(const char* name)
{
    // Nothing happens for names that resolve to no layer.
    if (GetLayer(name) != nullptr)
        SetLayer(name, nullptr, 0);
    return S_OK;
}

IGScLayer* VeskScDirector::GetLayer(const char* name)
{
    if (name == nullptr)
        return nullptr;
    int32_t slot = 0;
    // Stand-layer names never reach m_layers; they map to a slot of the stand manager, and give
    // null without one.
    if (IsStandLayerName(name, &slot))
        return m_standMng.IsValid() ? m_standMng->GetStandLayer(slot) : nullptr;
    auto it = m_layers.find(name);
    return it != m_layers.end() ? it->second.Get() : nullptr;
}

const char* VeskScDirector::GetLayerName(int32_t index)
{
    if (index < 0 || index >= GetLayerCount())
        return nullptr;
    // Indexes walk the map's iteration order one step at a time, so the cost grows with the index.
    auto it = m_layers.begin();
    std::advance(it, index);
    return it->first.c_str();
}

IGScLayer* VeskScDirector::GetLayerAt(int32_t index)
{
    if (index < 0 || index >= GetLayerCount())
        return nullptr;
    auto it = m_layers.begin();
    std::advance(it, index);
    return it->second.Get();
}

HRESULT VeskScDirector::CreateLayers()
{
    // These three names must match the ones RemoveLayers takes away.
    CreateLayer("bg", 0);
    CreateLayer("cg", 12);
    CreateLayer("ov", 15);
    return S_OK;
}

HRESULT VeskScDirector::RemoveLayers()
{
    RemoveLayer("bg");
    RemoveLayer("cg");
    RemoveLayer("ov");
    return S_OK;
}

// Windows and managers.

HRESULT VeskScDirector::SetTextWindow(VeskScTextWindow* window)
{
    if (window != nullptr) {
        m_textWindow = ref_ptr<VeskScTextWindow>(window);
        if (m_rootSprite.IsValid())
            m_rootSprite->AddChild(window, 100);
        return S_OK;
    }
    if (m_textWindow.IsValid() && m_textWindow->HasParent())
        m_textWindow->Detach();
    m_textWindow.Release();
    return S_OK;
}

HRESULT VeskScDirector::SetMenuWindow(VeskScMenuWindow* window)
{
    if (window != nullptr) {
        // The menu window is only held here, not attached to any sprite.
        m_menuWindow = ref_ptr<VeskScMenuWindow>(window);
        return S_OK;
    }
    if (m_menuWindow.IsValid() && m_menuWindow->HasParent())
        m_menuWindow->Detach();
    m_menuWindow.Release();
    return S_OK;
}

HRESULT VeskScDirector::SetStandMng(IGScStandMng* manager)
{
    // Passing null drops the reference without Clear or Detach; Detach does those itself.
    m_standMng = ref_ptr<IGScStandMng>(manager);
    if (manager != nullptr && m_rootSprite.IsValid())
        m_rootSprite->AddChild(manager, 0);
    return S_OK;
}

int32_t VeskScDirector::GetSkipLevel()
{
    const int32_t mode = m_player.IsValid() ? m_player->GetSkipMode() : 0;
    // The smaller of the player's skip mode and the page's limit: mode 3 with limit 2 gives 2.
    // Without a player the mode counts as 0.
    return mode < m_flow.skipLimit ? mode : m_flow.skipLimit;
}

void VeskScDirector::ReportScriptError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf only measures the text. It uses a copy because a va_list passed to one
    // v-function cannot be reused for the second.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    // A negative result (an encoding error) or an empty format reports an empty string.
    if (n > 0) {
        std::vector<char> buffer(size_t(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), size_t(n));
    }
    va_end(args);
    // Errors are dropped when no player is attached.
    if (m_player.IsValid())
        m_player->ReportScriptError(text.c_str());
}

// Requests.

void VeskScDirector::RefreshMenubar()
{
    IGWindow* window = VeskIfSingleton<IGWindow>::Get(INSTID_MainWindow);
    if (window == nullptr)
        return;
    if (VeskMenubar* bar = window->GetMenubar())
        bar->UpdateMenuState();
}

VESK_SC_SEQ_RESULT VeskScDirector::OnQuit(const char*, const char*, IGScPlayer*)
{
    return VESK_SC_SEQ_EXIT;
}

VESK_SC_SEQ_RESULT VeskScDirector::OnSkipToMenu(const char*, const char* param, IGScPlayer* player)
{
    IGCDBNode* root = player != nullptr ? player->GetRootNode() : nullptr;
    // The state changes only when the feature is enabled and the parameter is exactly "start" or
    // "stop". The menubar is refreshed in every case.
    if (GetOrCreateInt(root, "avg/skip_to_menu/enable") != 0 && param != nullptr) {
        const std::string p = param;
        if (p == "start")
            SetTreeInt(root, "avg/skip_to_menu/state", 1);
        else if (p == "stop")
            SetTreeInt(root, "avg/skip_to_menu/state", 0);
    }
    RefreshMenubar();
    return VESK_SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT VeskScDirector::OnAutoPlayBegin(const char*, const char*, IGScPlayer* player)
{
    IGCDBNode* root = player != nullptr ? player->GetRootNode() : nullptr;
    // Beginning needs the enable flag, while OnAutoPlayEnd clears the state regardless of it.
    if (GetOrCreateInt(root, "avg/auto_play/enable") != 0)
        SetTreeInt(root, "avg/auto_play/state", 1);
    RefreshMenubar();
    return VESK_SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT VeskScDirector::OnAutoPlayEnd(const char*, const char*, IGScPlayer* player)
{
    SetTreeInt(player != nullptr ? player->GetRootNode() : nullptr, "avg/auto_play/state", 0);
    RefreshMenubar();
    return VESK_SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT VeskScDirector::OnAutoPlay(const char* name, const char* param, IGScPlayer* player)
{
    IGCDBNode* root = player != nullptr ? player->GetRootNode() : nullptr;
    // Toggles on the stored state: nonzero ends auto play, zero begins it.
    if (GetOrCreateInt(root, "avg/auto_play/state") != 0)
        return OnAutoPlayEnd(name, param, player);
    return OnAutoPlayBegin(name, param, player);
}

VESK_SC_SEQ_RESULT VeskScDirector::OnHistory(const char*, const char*, IGScPlayer* player)
{
    if (player != nullptr)
        player->BuildHistoryNode();
    RefreshMenubar();
    return VESK_SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT VeskScDirector::OnMute(const char*, const char*, IGScPlayer* player)
{
    IGCDBNode* config = player != nullptr ? player->GetConfigNode() : nullptr;
    // This reads the config node, not the root node. Any nonzero value becomes 0, and 0 becomes 1.
    const int32_t mute = GetOrCreateInt(config, "sound/mute");
    SetTreeInt(config, "sound/mute", mute == 0 ? 1 : 0);
    RefreshMenubar();
    return VESK_SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT VeskScDirector::OnWinHide(const char*, const char*, IGScPlayer* player)
{
    // Held for the hiding, which pumps frames.
    ref_ptr<VeskScTextWindow> textRef = m_textWindow;
    ref_ptr<VeskScMenuWindow> menuRef = m_menuWindow;
    VeskScTextWindow* text = textRef.Get();
    VeskScMenuWindow* menu = menuRef.Get();
    auto setAlpha = [&](uint8_t alpha) {
        if (text)
            text->SetAlpha(alpha);
        if (menu)
            menu->SetAlpha(alpha);
    };
    VeskTimeCounter counter;
    PumpOneFrame();
    // The counter restarts between two pumped frames, so the 100 ms fade is timed from after that
    // first frame.
    counter.Set(0, counter.GetState());
    PumpOneFrame();
    // Visibility is sampled before hiding, so a window that was already hidden stays hidden on
    // return.
    const bool textShown = text != nullptr && text->IsVisible();
    const bool menuShown = menu != nullptr && menu->IsVisible();
    for (;;) {
        const int32_t t = counter.Get();
        if (t >= 100)
            break;
        // At t = 50 the curve is 0.5, giving alpha 127. Past 100 ms the loop ends and the windows
        // are hidden at whatever alpha was last set.
        setAlpha(t < 0 ? 255 : uint8_t(int32_t(255.0f * (1.0f - HideCurve(t)))));
        PumpOneFrame();
    }
    if (text)
        text->SetVisible(false);
    if (menu)
        menu->SetVisible(false);
    IGCDBNode* root = player != nullptr ? player->GetRootNode() : nullptr;
    SetTreeInt(root, "avg/window_hide/state", 1);
    // Without an input service nothing could end the hiding: skip the wait.
    if (IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input)) {
        // This waits while AnyTriggered reports true, then until it reports true again, so only a
        // new trigger after the hide brings the windows back.
        while (input->AnyTriggered())
            PumpOneFrame();
        while (!input->AnyTriggered())
            PumpOneFrame();
    }
    // Alpha drops to 0 before the windows are shown again, so they reappear invisible and then
    // fade in.
    setAlpha(0);
    if (text)
        text->SetVisible(textShown);
    if (menu)
        menu->SetVisible(menuShown);
    PumpOneFrame();
    counter.Set(0, counter.GetState());
    PumpOneFrame();
    for (;;) {
        const int32_t t = counter.Get();
        if (t >= 100)
            break;
        // The mirror of the fade-out: t = 50 gives 127, and the loop is followed by a full 255.
        setAlpha(t < 0 ? 0 : uint8_t(int32_t(255.0f * HideCurve(t))));
        PumpOneFrame();
    }
    setAlpha(255);
    SetTreeInt(root, "avg/window_hide/state", 0);
    if (player != nullptr)
        player->ClearRequest();
    return VESK_SC_SEQ_CONTINUE;
}

// Filled by the effect library; until then effects do nothing.
HRESULT VeskScDirector::ExecEffectCommand(IGCDBNode*, IGCDBNode*, bool)
{
    return S_OK;
}

HRESULT VeskScDirector::RunPageEffects(IGCDBNode*)
{
    return S_OK;
}

// An empty reference, so a caller gets nothing it can use until the effect library fills this in.
ref_ptr<VeskScEffect> VeskScDirector::CreateEffect(IGCDBNode*)
{
    return ref_ptr<VeskScEffect>();
}
