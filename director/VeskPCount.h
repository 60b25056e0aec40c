// VeskPCount: a small profiler. It starts measuring when made and, on Stop
// (or when it goes, once), writes the label and the microseconds spent to
// the debugger output. Diagnostic only; the shading-off fade times its
// picture preparation with it.
#pragma once

#include <cstdint>

class VeskPCount {
public:
    explicit VeskPCount(const char* label);
    ~VeskPCount();
    VeskPCount(const VeskPCount&) = delete;
    VeskPCount& operator=(const VeskPCount&) = delete;

    // Writes "label microseconds" once; later calls do nothing.
    void Stop();

private:
    int64_t m_frequency = 0;
    int64_t m_start = 0;
    const char* m_label;
    bool m_stopped = false;
};
