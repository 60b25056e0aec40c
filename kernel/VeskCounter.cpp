#include "kernel/VeskCounter.h"

#include "platform/Clock.h"

HRESULT VeskCounter::Reset(uint32_t time)
{
    m_total = time;
    m_first = true;
    m_delta = 0;
    m_paused = false;
    return S_OK;
}

uint32_t VeskCounter::Tick()
{
    const uint32_t now = timeGetTime();
    if (m_first) {
        m_delta = 0;
        m_first = false;
    } else {
        // Unsigned subtraction: a wrap of the clock still gives the advance.
        m_delta = now - m_last;
    }
    if (m_paused)
        m_delta = 0;
    m_total += m_delta;
    m_last = now;
    return now;
}
