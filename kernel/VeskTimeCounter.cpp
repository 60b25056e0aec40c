/*
 * Implements a stopwatch that adds up the system counter's progress: the constructor finds that
 * counter through the interface manager and records its current time, Set restarts from a given
 * elapsed value, and Get adds what the counter advanced since the last reading.
 */
#include "kernel/VeskTimeCounter.h"

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskInstanceGuids.h"

VeskTimeCounter::VeskTimeCounter()
{
    IUnknown* found = nullptr;
    if (IGInterfaceMng* mng = GetInterfaceMng()) {
        if (SUCCEEDED(mng->GetInstance(INSTID_SystemCounter, &found)) && found != nullptr) {
            m_base = static_cast<IGCounter*>(found);
            // The system counter outlives every time counter: no reference.
            found->Release();
        }
    }
    if (m_base == nullptr) {
        ReportError(GlobalErrorReporter, "VeskTimeCounter:ベースとなるカウンターがセットされていません");
        return;
    }
    m_last = m_base->GetTime();
}

void VeskTimeCounter::Set(int32_t elapsed, int32_t state)
{
    m_state = state;
    m_elapsed = elapsed;
    if (m_base != nullptr)
        m_last = m_base->GetTime();
}

int32_t VeskTimeCounter::Get()
{
    if (m_base == nullptr)
        return m_elapsed;
    const uint32_t now = m_base->GetTime();
    if (now != m_last) {
        // The unsigned difference survives the counter wrapping: last 0xFFFFFFF0 and now 0x10 give
        // 0x20, so 32 ms are added.
        m_elapsed += int32_t(now - m_last);
        m_last = now;
    }
    return m_elapsed;
}
