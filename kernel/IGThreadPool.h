// A pool of worker threads that an application may hold. The frame pump
// asks it, once per pass, whether its work is done, and sleeps longer while
// it is not, to leave the processor to the workers. Nothing in the game
// fills the application's reference; an application that does owns the
// pool through it.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"

struct IGThreadPool : IUnknown {
    // Waits up to timeout milliseconds (-1: only looks, never blocks) for
    // the queued work to be done; true when nothing is left to do.
    virtual bool Wait(int32_t timeout) = 0;
    virtual ~IGThreadPool() = default;
};
