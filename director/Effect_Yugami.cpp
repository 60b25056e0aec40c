// The distortion job's states: 0 idle, 1 fading in, 2 full, 3 fading out,
// 4 faded out.
#include "director/Effect_Yugami.h"

#include "director/EffectLimits.h"
#include "graphics/IGDisplay.h"
#include "kernel/VeskEasing.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "platform/CrtNumbers.h"
#include "scenario/ScenarioTree.h"

Effect_Yugami::Effect_Yugami() : m_clock(std::make_unique<VeskTimeCounter>())
{
    // Persistent, so the job outlives its entry long enough for the fade-out state machine to
    // finish.
    m_clock->Set(0, 0);
    SetPersistent();
}

Effect_Yugami::~Effect_Yugami() = default;

void Effect_Yugami::Setup(IGCDBNode* entry, IGCDBNode*)
{
    const int32_t state = m_clock->GetState();
    if (entry == nullptr) {
        // When the entry goes, state 4 leaves at once. Any other state except 3 restarts the clock
        // into the fade-out, which eases from 255 whatever the alpha had reached.
        if (state == 4)
            Detach();
        else if (state != 3)
            m_clock->Set(0, 3);
        return;
    }
    auto param = [entry](const char* name) { return CrtAtoi(TreeString(entry, name).c_str()); };
    m_cellWidth = param("param/lx");
    m_cellHeight = param("param/ly");
    m_angleRate = param("param/rad_rate");
    m_speedRate = param("param/spd_rate");
    m_fadeIn = ClampEffectTime(param("param/fadein_time"));
    m_fadeOut = ClampEffectTime(param("param/fadeout_time"));
    // The parameters are re-read on every Setup, but the effector is built only from the idle
    // state, so later changes reach only the fade times.
    if (state != 0)
        return;
    if (m_effector.IsValid())
        m_effector->Detach();
    m_effector = ref_ptr<VeskEffectDistortion>(new VeskEffectDistortion(
        m_cellWidth, m_cellHeight, float(m_angleRate) / 100.0f, float(m_speedRate) / 100.0f));
    IGDisplay* display = VeskIfSingleton<IGDisplay>::Get(INSTID_Display);
    VeskRootJob* root = display != nullptr ? display->GetRootJob() : nullptr;
    if (root != nullptr)
        root->AddChild(m_effector.Get(), 10001);
    m_clock->Set(0, 1);
    m_effector->SetAlpha(0);
}

void Effect_Yugami::Run()
{
    const int32_t t = m_clock->Get();
    VeskEffectDistortion* effector = m_effector.Get();
    switch (m_clock->GetState()) {
    case 1:
        if (effector != nullptr)
            effector->SetAlpha(uint8_t(EaseValue(0, m_fadeIn, t, 0, 255)));
        // With a fade-in of 0, the first frame with t above 0 moves to full strength.
        if (t > m_fadeIn)
            m_clock->Set(0, 2);
        break;
    case 2:
        if (effector != nullptr)
            effector->SetAlpha(255);
        break;
    case 3:
        if (effector != nullptr)
            effector->SetAlpha(uint8_t(EaseValue(0, m_fadeOut, t, 255, 0)));
        if (t > m_fadeOut)
            m_clock->Set(0, 4);
        break;
    case 4:
        if (effector != nullptr)
            effector->SetAlpha(0);
        // State 4 clears the alpha before detaching, which sends the job through OnDetach.
        Detach();
        break;
    default:
        break;
    }
}

void Effect_Yugami::OnDetach()
{
    // Set before the effector goes, so HasEnded reports true even if removing the effector is a
    // no-op.
    m_ended = true;
    if (m_effector.IsValid())
        m_effector->Detach();
    m_effector.Release();
}
