// VeskTimeCounter: a small stopwatch over the system counter that any
// component embeds. It advances only when the frame pump ticks the system
// counter, so every reading within one frame gives the same time. It must
// not outlive the system counter (it keeps a plain pointer to it).
#pragma once

#include <cstdint>

#include "kernel/IGCounter.h"
#include "kernel/VeskObject.h"

class VeskTimeCounter : public VeskObject {
public:
    // Reads the system counter published under its instance GUID; reports
    // an error when there is none (such a counter must not be used).
    VeskTimeCounter();

    // Restarts from the given elapsed time with a new state word.
    void Set(int32_t elapsed, int32_t state);
    void SetState(int32_t state) { m_state = state; }
    int32_t GetState() const { return m_state; }
    // The elapsed time (ms), brought up to date.
    int32_t Get();

private:
    int32_t m_state = 0;
    int32_t m_elapsed = 0;
    uint32_t m_last = 0;
    IGCounter* m_base = nullptr;
};
