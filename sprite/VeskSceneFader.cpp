// The scene fader and its effector plug-in.
#include "sprite/VeskSceneFader.h"

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskRootJob.h"

int32_t EfSceneFaderPlugin::GetFlags()
{
    // With no transition this returns a fixed default set of flags instead of the transition's
    // capabilities.
    return m_transition.IsValid() ? m_transition->GetCaps() : 0xE001;
}

void EfSceneFaderPlugin::Attach(VeskSpriteEffector* effector)
{
    m_effector = effector;
    // Resetting the count lets the next BeginDraw capture the last image again. Holding the
    // effector keeps the picture as it was until the first counted draw releases the hold.
    m_drawCounter = 0;
    effector->SetEnabled(true);
    effector->SetHold(true);
}

void EfSceneFaderPlugin::Detach()
{
    // Ends the transition, frees the effector to run and draw normally, and drops the captured
    // picture.
    if (m_transition.IsValid())
        m_transition->End();
    if (m_effector != nullptr) {
        m_effector->SetHold(false);
        m_effector->SetEnabled(false);
    }
    m_captured.Release();
}

VeskTimeCounter& EfSceneFaderPlugin::Counter()
{
    // The counter is created on first use, so a plugin that never starts a transition never makes
    // one.
    if (!m_counter)
        m_counter = std::make_unique<VeskTimeCounter>();
    return *m_counter;
}

ref_ptr<IGBg> EfSceneFaderPlugin::CopyOf(IGBg* image)
{
    ref_ptr<IGBg> copy;
    // Returns an empty reference when the image is null or the copy cannot be created, and callers
    // treat that as nothing captured.
    if (image != nullptr && SUCCEEDED(CreateInstance(CLSID_VeskBg, &copy)) && copy.IsValid())
        copy->CopyFrom(image);
    return copy;
}

void EfSceneFaderPlugin::SetTransition(IGFaderPlugin* transition, int32_t ms)
{
    m_transition = ref_ptr<IGFaderPlugin>(transition);
    m_duration = ms;
    // Step 0 restarts the frame sequence, which BeginDraw advances once per draw.
    m_step = 0;
}

bool EfSceneFaderPlugin::Update(IGBg* image)
{
    m_last = image;
    if (!m_transition.IsValid())
        return true;
    // Step 0 captures (or reuses) the old picture and starts the transition. Step 2 hands it both
    // the old picture and the new one and restarts the clock. Step 3 restarts the clock once more.
    switch (m_step) {
    case 0:
        if (!m_captured.IsValid())
            m_captured = CopyOf(image);
        m_transition->Begin(m_duration, m_captured.Get());
        Counter().Set(0, 0);
        return true;
    case 2:
        m_transition->BeginEx(m_duration, m_captured.Get(), image);
        m_captured.Release();
        Counter().Set(0, 0);
        break;
    case 3:
        Counter().Set(0, 0);
        break;
    default:
        break;
    }
    int32_t elapsed = Counter().Get();
    if (elapsed > m_duration)
        elapsed = m_duration;
    m_transition->Update(m_duration, elapsed, image);
    // Elapsed time is capped at the duration. Returns false once it reaches the duration, so a
    // zero duration ends on the first frame after the start steps.
    return elapsed < m_duration;
}

void EfSceneFaderPlugin::BeginDraw(IGBg*, IGBg*)
{
    // Only the first draw after Attach takes a copy of the last updated image.
    if (m_drawCounter == 0 && m_last != nullptr)
        m_captured = CopyOf(m_last);
    ++m_drawCounter;
    if (m_transition.IsValid()) {
        // The hold is released on the first counted draw with a transition, so later frames reach
        // Update with new images.
        if (m_step == 0 && m_effector != nullptr)
            m_effector->SetHold(false);
        ++m_step;
    }
}

void EfSceneFaderPlugin::Draw(IGBg* destination, const RECT* area, IGBg* image)
{
    // Up to step 2 the captured picture stands in for the scene. From step 3 on the transition
    // draws.
    if (m_transition.IsValid() && m_step > 2) {
        m_transition->Draw(destination, area, image);
        return;
    }
    if (destination != nullptr && m_captured.IsValid())
        destination->Blt(m_captured.Get(), 0, 0, 255, nullptr, nullptr, area, BltNormal);
}

HRESULT VeskSceneFader::Init()
{
    VeskRootJob* root = m_display != nullptr ? m_display->GetRootJob() : nullptr;
    if (root == nullptr)
        return S_OK;
    // Returns 1 rather than S_OK when an effector is still attached from an earlier fade.
    if (m_effector.IsValid() && m_effector->IsAttachedThunk())
        return 1;
    if (FAILED(CreateInstance(CLSID_VeskSpriteEffector, &m_effector)) || !m_effector.IsValid())
        return VESK_E_FAIL;
    m_plugin = ref_ptr<EfSceneFaderPlugin>(new EfSceneFaderPlugin());
    m_effector->SetPlugin(m_plugin.Get());
    const HRESULT hr = root->AddChild(m_effector.Get(), 10000);
    // The fader counts as prepared even when AddChild fails, and the failure is only passed back.
    m_prepared = true;
    return hr;
}

void VeskSceneFader::Start(IGFaderPlugin* transition, int32_t ms)
{
    // Any Start uses up the preparation made by Init.
    m_prepared = false;
    VeskRootJob* root = m_display != nullptr ? m_display->GetRootJob() : nullptr;
    if (root == nullptr || !m_effector.IsValid())
        return;
    // A fader without a transition would never end, and its callers wait
    // for it to end.
    if (transition == nullptr) {
        Stop();
        return;
    }
    // Negative durations become 0.
    m_plugin->SetTransition(transition, ms < 0 ? 0 : ms);
}

HRESULT VeskSceneFader::Stop()
{
    if (!m_effector.IsValid())
        return S_OK;
    return m_effector->Detach();
}

bool VeskSceneFader::IsFading()
{
    return m_effector.IsValid() && m_effector->IsAttachedThunk();
}
