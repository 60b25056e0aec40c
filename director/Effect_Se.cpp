// The sound-effect job's states: 0 idle, 2 start, 3 fading in, 4 playing,
// 5 stop requested, 6 fading out.
#include "director/Effect_Se.h"

#include "director/EffectLimits.h"
#include <algorithm>
#include <cmath>

#include "kernel/FloatToInt.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/CrtNumbers.h"
#include "scenario/ScenarioTree.h"
#include "sound/IGSeMng.h"

namespace {

// Looked up anew on each call; every caller here checks for a null result.
IGSeMng* SeMng()
{
    return VeskIfSingleton<IGSeMng>::Get(INSTID_SeMng);
}

}

Effect_Se::Effect_Se() : m_clock(std::make_unique<VeskTimeCounter>())
{
    SetPersistent();
}

Effect_Se::~Effect_Se() = default;

// Restarts the clock in state 2, so the next Run plays the file; only a job named se_loop loops.
void Effect_Se::Configure(IGCDBNode* entry)
{
    m_file = "se/" + TreeString(entry, "param/file");
    m_target = CrtAtoi(TreeString(entry, "param/vol").c_str());
    m_fadeIn = ClampEffectTime(CrtAtoi(TreeString(entry, "param/fadein").c_str()));
    m_fadeOut = ClampEffectTime(CrtAtoi(TreeString(entry, "param/fadeout").c_str()));
    m_loop = m_name == "se_loop" ? 1 : 0;
    m_clock->Set(0, 2);
}

// A null entry ends the job: a sound under way is asked to fade out through m_stop, an idle job
// detaches at once. An se_loop entry kept from earlier is reconfigured only once its sound stops
// playing, so a running loop is not restarted.
void Effect_Se::Setup(IGCDBNode* entry, IGCDBNode*)
{
    if (entry == nullptr) {
        if (m_clock->GetState() != 0)
            m_stop = true;
        else
            Detach();
        return;
    }
    if (TreeInt(entry, "sys/lifetime") == 0) {
        Configure(entry);
    } else if (m_name == "se_loop") {
        IGSeMng* se = SeMng();
        if (se == nullptr || !se->IsPlaying(m_soundId))
            Configure(entry);
    }
    const char* name = entry->GetName();
    m_id = name != nullptr ? name : "";
}

void Effect_Se::OnAttach()
{
    // -1 marks no sound, so OnDetach stops nothing until state 2 has played one.
    m_soundId = -1;
    m_stop = false;
}

void Effect_Se::OnDetach()
{
    m_ended = true;
    if (m_soundId != -1)
        if (IGSeMng* se = SeMng())
            se->Stop(m_soundId);
}

void Effect_Se::SetLevel(int32_t level)
{
    if (IGSeMng* se = SeMng())
        se->SetPlayVolume(m_soundId, level);
}

void Effect_Se::PublishSoundId(int32_t id)
{
    // Writes the sound id to the page's effect/continual/<m_id> entry under usr/ctrl_id; does
    // nothing without the page or that entry.
    IGCDBNode* page = GetPlayerPage();
    if (page == nullptr)
        return;
    if (IGCDBNode* entry = page->GetNode(("effect/continual/" + m_id).c_str()))
        SetTreeInt(entry, "usr/ctrl_id", id);
}

void Effect_Se::Run()
{
    const int32_t t = m_clock->Get();
    switch (m_clock->GetState()) {
    case 0:
        PublishSoundId(-1);
        break;
    case 2: {
        int32_t id = -1;
        IGSeMng* se = SeMng();
        if (se == nullptr || FAILED(se->PlayFile(m_file.c_str(), m_loop != 0, &id)))
            id = -1;
        m_soundId = id;
        // The fade in rises from -7000, the same level every fade out ends at.
        SetLevel(-7000);
        m_clock->Set(0, 3);
        PublishSoundId(m_soundId);
        break;
    }
    case 3:
        // A stop during the fade in fades out from the level reached so far.
        if (m_stop) {
            m_clock->Set(0, 5);
            break;
        }
        if (t >= m_fadeIn) {
            m_current = m_target;
            SetLevel(m_current);
            m_clock->Set(0, 4);
            break;
        }
        // A fade in of 0 never divides by zero: t >= 0 finished above and t < 0 lands here.
        if (m_target == -7000 || t < 0) {
            m_current = -7000;
        } else {
            // With target 0, fade in 1000 and t 500: w is 1 - cos(pi/4), about 0.293, and the
            // level truncates to -4949.
            const float w = 1.0f - std::cos(float(std::min(t, m_fadeIn)) / float(m_fadeIn) * 3.141592f * 0.5f);
            m_current = TruncToInt32(float(m_target) * w - (1.0f - w) * 7000.0f);
        }
        SetLevel(m_current);
        break;
    case 4:
        if (m_stop)
            m_clock->Set(0, 5);
        break;
    case 5:
        // One frame after the stop, the clock restarts at 0 for the fade out.
        m_clock->Set(0, 6);
        break;
    case 6:
        if (t < m_fadeOut) {
            int32_t level = m_current;
            if (m_current == -7000) {
                level = -7000;
            } else if (t >= 0) {
                // With m_current -1000, fade out 1000 and t 500: c is about 0.707, giving -2757.
                const float c = std::cos(float(std::min(t, m_fadeOut)) / float(m_fadeOut) * 3.141592f * 0.5f);
                level = TruncToInt32(float(m_current) * c - (1.0f - c) * 7000.0f);
            }
            SetLevel(level);
        } else {
            m_current = -7000;
            SetLevel(m_current);
            // Detaching runs OnDetach, which stops the sound.
            m_clock->Set(0, 0);
            Detach();
        }
        break;
    default:
        break;
    }
}
