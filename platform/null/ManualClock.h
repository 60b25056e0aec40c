// A clock that moves only when told: tests install it with
// ScopedManualClock (or SetPlatformClockForTesting) and then GetTickCount,
// QueryPerformanceCounter and Sleep follow it. Sleep advances it by the time
// asked, so code that sleeps runs at once and deterministically. Its wall
// time (GetLocalTime, time32) is set by SetWallTime and then moves with it;
// until set it stands at 2001-01-01 00:00:00 UTC plus the clock's time.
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
    int64_t WallNanoseconds() override { return wallAtZero_.load() + now_.load(); }

    // The wall time, in nanoseconds since 1970-01-01 00:00 UTC, from now on.
    void SetWallTime(int64_t nanosecondsSince1970) { wallAtZero_ = nanosecondsSince1970 - now_.load(); }
    void SetWallTimeSeconds(int64_t secondsSince1970) { SetWallTime(secondsSince1970 * 1'000'000'000); }

    void AdvanceMilliseconds(int64_t ms) { now_ += ms * 1'000'000; }
    void AdvanceNanoseconds(int64_t ns) { now_ += ns; }
    void SetNanoseconds(int64_t ns) { now_ = ns; }

private:
    std::atomic<int64_t> now_;
    std::atomic<int64_t> wallAtZero_{int64_t{978'307'200} * 1'000'000'000};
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
