// The system counter: the engine's frame clock in milliseconds. The frame
// pump ticks it once at the start of every frame, so its time stands still
// within a frame; time counters (VeskTimeCounter) read it.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"

struct IGCounter : IUnknown {
    // total := time; the next Tick only samples the clock; not paused. 0.
    virtual HRESULT Reset(uint32_t time) = 0;
    // The accumulated time (ms).
    virtual uint32_t GetTime() = 0;
    // The advance of the last Tick (ms).
    virtual uint32_t GetDelta() = 0;
    // While paused, Tick adds nothing (the clock is still sampled).
    virtual void SetPause(bool pause) = 0;
    virtual bool IsPaused() = 0;
    // One frame step; returns the raw clock value read.
    virtual uint32_t Tick() = 0;
    virtual ~IGCounter() = default;
};
