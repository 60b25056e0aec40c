// The scenario music level ramp.
#include "director/VeskScMusicMng.h"

#include "kernel/VeskEasing.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "sound/IGMusicMng.h"

namespace {

void SetMusicSubLevel(int32_t level)
{
    if (IGMusicMng* music = VeskIfSingleton<IGMusicMng>::Get(INSTID_MusicMng))
        music->SetSubVolume(level);
}

}

VeskScMusicMng::VeskScMusicMng() : m_clock(std::make_unique<VeskTimeCounter>()) {}

VeskScMusicMng::~VeskScMusicMng() = default;

// Clock state 1 marks a running ramp. Set(0, 1) restarts the elapsed time, so a new ramp replaces
// the running one.
HRESULT VeskScMusicMng::StartRamp(int32_t from, int32_t to, int32_t ms)
{
    m_from = from;
    m_to = to;
    m_ms = ms;
    m_clock->Set(0, 1);
    return S_OK;
}

HRESULT VeskScMusicMng::FinishRamp()
{
    m_clock->Set(0, 0);
    SetMusicSubLevel(m_to);
    return S_OK;
}

void VeskScMusicMng::Run()
{
    // Does nothing unless a ramp is running.
    if (m_clock->GetState() != 1)
        return;
    const int32_t t = m_clock->Get();
    // The frame on which t first exceeds m_ms still sets a level, and only after that does the
    // clock return to state 0.
    SetMusicSubLevel(EaseValue(0, m_ms, t, m_from, m_to));
    if (t > m_ms)
        m_clock->Set(0, 0);
}
