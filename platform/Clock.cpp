#include "platform/Clock.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <sched.h>

namespace {

constexpr int64_t kCounterFrequency = 10'000'000;

class SystemClock final : public PlatformClock
{
public:
    int64_t NowNanoseconds() override
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }

    void SleepMilliseconds(DWORD ms) override
    {
        if (ms == 0) {
            sched_yield();
            return;
        }
        timespec ts;
        ts.tv_sec = ms / 1000;
        ts.tv_nsec = static_cast<long>(ms % 1000) * 1'000'000;
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }

    int64_t WallNanoseconds() override
    {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }

    bool RunsByItself() const override { return true; }
};

SystemClock g_systemClock;
std::atomic<PlatformClock*> g_clock{&g_systemClock};

} // namespace

PlatformClock& GetPlatformClock()
{
    return *g_clock.load(std::memory_order_acquire);
}

void SetPlatformClockForTesting(PlatformClock* clock)
{
    g_clock.store(clock ? clock : &g_systemClock, std::memory_order_release);
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(static_cast<uint64_t>(GetPlatformClock().NowNanoseconds()) /
                              1'000'000u);
}

DWORD timeGetTime()
{
    return GetTickCount();
}

BOOL QueryPerformanceCounter(int64_t* count)
{
    if (!count)
        return FALSE;
    *count = GetPlatformClock().NowNanoseconds() / (1'000'000'000 / kCounterFrequency);
    return TRUE;
}

BOOL QueryPerformanceFrequency(int64_t* frequency)
{
    if (!frequency)
        return FALSE;
    *frequency = kCounterFrequency;
    return TRUE;
}

void Sleep(DWORD ms)
{
    GetPlatformClock().SleepMilliseconds(ms);
}

void GetLocalTime(SYSTEMTIME* out)
{
    if (!out)
        return;
    const int64_t wall = GetPlatformClock().WallNanoseconds();
    int64_t seconds = wall / 1'000'000'000;
    int64_t rest = wall % 1'000'000'000;
    if (rest < 0) {
        rest += 1'000'000'000;
        --seconds;
    }
    const time_t t = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&t, &local);
    out->wYear = static_cast<WORD>(local.tm_year + 1900);
    out->wMonth = static_cast<WORD>(local.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    out->wDay = static_cast<WORD>(local.tm_mday);
    out->wHour = static_cast<WORD>(local.tm_hour);
    out->wMinute = static_cast<WORD>(local.tm_min);
    out->wSecond = static_cast<WORD>(local.tm_sec);
    out->wMilliseconds = static_cast<WORD>(rest / 1'000'000);
}

int32_t time32(int32_t* out)
{
    const int64_t wall = GetPlatformClock().WallNanoseconds();
    int64_t seconds = wall / 1'000'000'000;
    if (wall % 1'000'000'000 < 0)
        --seconds;
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(seconds));
    if (out)
        *out = value;
    return value;
}

void GetSystemTimeAsFileTime(FILETIME* out)
{
    if (!out)
        return;
    // 100-ns steps between 1601-01-01 and 1970-01-01.
    constexpr int64_t kEpochOffset = 116'444'736'000'000'000;
    const int64_t wall = GetPlatformClock().WallNanoseconds();
    int64_t steps = wall / 100;
    if (wall % 100 < 0)
        --steps;
    const uint64_t value = static_cast<uint64_t>(steps + kEpochOffset);
    out->dwLowDateTime = static_cast<uint32_t>(value);
    out->dwHighDateTime = static_cast<uint32_t>(value >> 32);
}
