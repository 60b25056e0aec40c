#include "director/VeskPCount.h"

#include <cstdio>

#include "platform/Clock.h"
#include "platform/Debug.h"

VeskPCount::VeskPCount(const char* label) : m_label(label)
{
    QueryPerformanceFrequency(&m_frequency);
    QueryPerformanceCounter(&m_start);
}

VeskPCount::~VeskPCount()
{
    Stop();
}

void VeskPCount::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    int64_t now = 0;
    QueryPerformanceCounter(&now);
    // A zero frequency (no counter) reports 0 rather than dividing by it.
    // Whole seconds apart from the rest, so a long run does not overflow.
    const int64_t ticks = now - m_start;
    const int64_t micro =
        m_frequency > 0 ? ticks / m_frequency * 1000000 + ticks % m_frequency * 1000000 / m_frequency : 0;
    char line[256];
    std::snprintf(line, sizeof line, "%s %d\n", m_label != nullptr ? m_label : "", int32_t(micro));
    OutputDebugStringA(line);
}
