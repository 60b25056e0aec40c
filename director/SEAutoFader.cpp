/*
 * Ducks a continual sound while a watched speaker talks. Setup, called per page, reads the entry
 * and uses the page's speaker list to decide whether a mute or a restore ramp is pending. Run sets
 * the target's volume from the clock on a one-second cosine ease, toward -7000 in state 1 or
 * toward the restore level in state 0, and then starts any pending ramp from that level.
 */
#include "director/SEAutoFader.h"

#include <algorithm>
#include <cmath>

#include "director/SceneText.h"
#include "kernel/FloatToInt.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "scenario/ScenarioTree.h"
#include "sound/IGSeMng.h"

SEAutoFader::SEAutoFader() : m_clock(std::make_unique<VeskTimeCounter>())
{
    m_clock->Set(0, 0);
}

SEAutoFader::~SEAutoFader() = default;

void SEAutoFader::Setup(IGCDBNode* entry, IGCDBNode* page)
{
    if (entry == nullptr) {
        Detach();
        return;
    }
    m_speaker = TreeString(entry, "param/true_name");
    m_targetId = TreeString(entry, "param/target_id");
    m_restore = TreeInt(entry, "usr/start_vol");
    // A lifetime of 0 resets the restore and ramp levels and writes 0 back to the entry.
    if (TreeInt(entry, "sys/lifetime") == 0) {
        m_restore = 0;
        m_rampStart = 0;
        SetTreeInt(entry, "usr/start_vol", 0);
    }
    bool speaking = false;
    for (const std::string& name : SplitAtSpeakerMark(TreeString(page, "text/true_name")))
        if (name == m_speaker)
            speaking = true;
    // m_pending 1 asks for a mute ramp, 0 for a restore and 2 for nothing. No request is raised
    // when it matches the current state.
    if (speaking && m_clock->GetState() == 0)
        m_pending = 1;
    else if (!speaking && m_clock->GetState() == 1)
        m_pending = 0;
}

void SEAutoFader::OnDetach()
{
    IGSeMng* se = VeskIfSingleton<IGSeMng>::Get(INSTID_SeMng);
    if (GetDirector() != nullptr && se != nullptr && se->IsPlaying(m_targetSound))
        se->SetPlayVolume(m_targetSound, 0);
}

void SEAutoFader::Run()
{
    IGCDBNode* page = GetPlayerPage();
    IGSeMng* se = VeskIfSingleton<IGSeMng>::Get(INSTID_SeMng);
    if (page == nullptr || se == nullptr)
        return;
    IGCDBNode* entry = page->GetNode(("effect/continual/" + m_targetId).c_str());
    m_targetSound = entry != nullptr ? TreeInt(entry, "usr/ctrl_id") : -1;
    if (!se->IsPlaying(m_targetSound))
        return;
    const int32_t t = m_clock->Get();
    const int32_t s = m_rampStart;
    // The ease runs from 0 to 1 over 1000 ms: at t=500 e is 0.5, so a mute from 0 gives -3500.
    const float e = (std::cos(3.141592f - float(std::min(t, 1000)) / 1000.0f * 3.141592f) + 1.0f) * 0.5f;
    int32_t level = 0;
    if (m_clock->GetState() == 1) {
        if (s == -7000 || t >= 1000)
            level = -7000;
        else if (t < 0)
            level = s;
        else
            level = TruncToInt32((1.0f - e) * float(s) - e * 7000.0f);
    } else if (m_clock->GetState() == 0) {
        if (s == m_restore || t < 0)
            level = s;
        else if (t >= 1000)
            level = m_restore;
        else
            level = TruncToInt32((1.0f - e) * float(s) + e * float(m_restore));
    }
    se->SetPlayVolume(m_targetSound, level);
    // The new ramp starts at the volume just set, so a reversal in mid-fade does not jump.
    if (m_pending != 2) {
        m_clock->Set(0, m_pending);
        m_pending = 2;
        m_rampStart = level;
    }
}
