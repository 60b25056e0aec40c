/*
 * Builds the harness display around a real root job sized to the requested stage, with the whole
 * logical area as both of its rectangles, and a scene fader bound to the display. Frame updates
 * that job tree and CaptureScreen copies its current target. The input service turns the taps and
 * holds a test gives into per-action bit states once per frame in BeginFrame.
 */
#include "director/harness/HarnessDevices.h"

#include "graphics/IGBg.h"

HarnessDisplay::HarnessDisplay(int32_t width, int32_t height) : m_width(width), m_height(height)
{
    m_root = ref_ptr<VeskRootJob>(new VeskRootJob());
    const SIZE size{width, height};
    m_root->Init(&size);
    const RECT logical{0, 0, width, height};
    m_root->SetRects(&logical, &logical);
    m_fader = ref_ptr<VeskSceneFader>(new VeskSceneFader(this));
}

HarnessDisplay::~HarnessDisplay()
{
    // Shutdown may already have run from the harness; a second call finds both references released
    // and only clears the override again.
    Shutdown();
}

void HarnessDisplay::Shutdown()
{
    m_faderOverride = nullptr;
    if (m_fader.IsValid())
        m_fader->Stop();
    if (m_root.IsValid()) {
        m_root->DetachAll();
        m_root->UpdateFrame();
        m_root->SetInputDevices(nullptr, nullptr);
    }
    m_fader.Release();
    m_root.Release();
}

HRESULT HarnessDisplay::GetMode(int* w, int* h, int* depth, bool* full)
{
    if (w)
        *w = m_width;
    if (h)
        *h = m_height;
    // Depth 0 here, while GetLogicalSize reports 32.
    if (depth)
        *depth = 0;
    if (full)
        *full = fullScreen;
    return S_OK;
}

HRESULT HarnessDisplay::GetLogicalSize(int* w, int* h, int* depth)
{
    if (w)
        *w = m_width;
    if (h)
        *h = m_height;
    if (depth)
        *depth = 32;
    return S_OK;
}

HRESULT HarnessDisplay::CaptureScreen(IGBg* out)
{
    IGDrawTarget* target = GetDrawTarget();
    if (out == nullptr || target == nullptr || target->GetImage() == nullptr)
        return VESK_E_FAIL;
    IGBg* image = target->GetImage();
    int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    // out is recreated at the target image's size, then that image is copied in at full opacity.
    if (FAILED(out->Create(w, h, false, false)))
        return VESK_E_FAIL;
    return out->Blt(image, 0, 0, 255, nullptr, nullptr, nullptr, BltNormal);
}

HRESULT HarnessDisplay::Frame(bool update)
{
    if (update && m_root.IsValid())
        m_root->UpdateFrame();
    return S_OK;
}

int32_t HarnessInput::GetState(int32_t code)
{
    auto it = m_current.find(code);
    return it != m_current.end() ? it->second : 0;
}

bool HarnessInput::AnyTriggered()
{
    for (const auto& [code, bits] : m_current)
        if (bits & ActionTriggered)
            return true;
    return false;
}

bool HarnessInput::AnyActive()
{
    for (const auto& [code, bits] : m_current)
        if (bits & ActionHeld)
            return true;
    return false;
}

void HarnessInput::BeginFrame()
{
    // Hold(5) gives 5 the three begin bits in this frame and Held in the next; after
    // ReleaseHold(5) it reads Released for one frame, then 0. Tap(7) gives the begin bits once
    // and, never entering m_heldBefore, is gone the next frame with no Released.
    std::set<int32_t> now = m_holds;
    now.insert(m_taps.begin(), m_taps.end());
    // States put in with SetState last only until here.
    m_current.clear();
    for (int32_t code : m_heldBefore)
        if (now.count(code) == 0)
            m_current[code] = ActionReleased;
    for (int32_t code : now)
        m_current[code] = m_heldBefore.count(code) != 0 ? int32_t(ActionHeld)
                                                        : int32_t(ActionTriggered | ActionRepeat | ActionHeld);
    m_heldBefore = m_holds;
    // A tap that is also held stays held.
    for (int32_t code : m_taps)
        if (m_holds.count(code) == 0)
            m_heldBefore.erase(code);
    m_taps.clear();
}
