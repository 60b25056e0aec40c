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
    // Wall-clock time: nanoseconds since 1970-01-01 00:00 UTC.
    virtual int64_t WallNanoseconds() = 0;
    // True when the clock runs by itself, so that a wait may block until
    // its deadline; a clock that moves only when slept on (the tests') is
    // waited on in steps of a millisecond instead.
    virtual bool RunsByItself() const { return false; }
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

// A calendar date and time of day as the local time functions give it.
struct SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;     // 1-12
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// The clock's wall time in the local time zone (the TZ rules of the
// process).
void GetLocalTime(SYSTEMTIME* out);

// The clock's wall time in whole seconds since 1970-01-01 00:00 UTC, cut
// to 32 bits as the 32-bit C run time's time() gives it; also stored in
// *out when out is not null.
int32_t time32(int32_t* out);

// The clock's wall time in 100-nanosecond steps since 1601-01-01 00:00 UTC.
void GetSystemTimeAsFileTime(FILETIME* out);
