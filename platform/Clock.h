// Time for the engine: the tick counts, the performance counter and Sleep,
// all read from one clock. The program runs on the monotonic system clock;
// tests install a clock they advance by hand (platform/null/ManualClock.h),
// which every function below then follows, Sleep included.
#pragma once

#include <cstdint>

#include "platform/Win32Types.h"

// The clock behind the functions below. Implemented by the system clock
// and by the tests' manual clock.
class PlatformClock
{
public:
    virtual ~PlatformClock() = default;
    // Nanoseconds on a monotonic scale with an arbitrary start.
    virtual int64_t NowNanoseconds() = 0;
    // Blocks (or, on a manual clock, advances) for the given milliseconds.
    virtual void SleepMilliseconds(DWORD ms) = 0;
};

// The clock in use: the system clock unless a test installed another.
PlatformClock& GetPlatformClock();

// Installs a clock (not owned; it must outlive its use), or with nullptr
// goes back to the system clock.
void SetPlatformClockForTesting(PlatformClock* clock);

// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();
DWORD timeGetTime();

// The performance counter runs at 10 MHz.
BOOL QueryPerformanceCounter(int64_t* count);
BOOL QueryPerformanceFrequency(int64_t* frequency);

// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD ms);
