// A clock that moves only when told: tests install it with
// ScopedManualClock (or SetPlatformClockForTesting) and then GetTickCount,
// QueryPerformanceCounter and Sleep follow it. Sleep advances it by the time
// asked, so code that sleeps runs at once and deterministically.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

class ManualClock final : public PlatformClock
{
public:
    explicit ManualClock(int64_t startNanoseconds = 0) : now_(startNanoseconds) {}

    int64_t NowNanoseconds() override { return now_.load(); }
    void SleepMilliseconds(DWORD ms) override { AdvanceMilliseconds(ms); }

    void AdvanceMilliseconds(int64_t ms) { now_ += ms * 1'000'000; }
    void AdvanceNanoseconds(int64_t ns) { now_ += ns; }
    void SetNanoseconds(int64_t ns) { now_ = ns; }

private:
    std::atomic<int64_t> now_;
};

// Installs a manual clock for the life of a scope (a test or fixture) and
// puts the system clock back afterwards.
class ScopedManualClock
{
public:
    explicit ScopedManualClock(int64_t startNanoseconds = 0) : clock_(startNanoseconds)
    {
        SetPlatformClockForTesting(&clock_);
    }
    ~ScopedManualClock() { SetPlatformClockForTesting(nullptr); }
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;

    ManualClock& clock() { return clock_; }

private:
    ManualClock clock_;
};
