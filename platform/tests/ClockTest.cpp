/*
 * Checks that a ScopedManualClock, started at a time in nanoseconds, drives GetTickCount,
 * timeGetTime, the performance counter, Sleep and wall time together, and that with no manual
 * clock set the system clock moves forward; tick counts are whole milliseconds, truncated, and
 * wrap at 32 bits.
 */
#include "platform/Clock.h"
#include "platform/null/ManualClock.h"

#include <gtest/gtest.h>

TEST(ManualClock, DrivesEveryTimeFunction)
{
    ScopedManualClock scoped(5'000'000'000); // 5 s
    EXPECT_EQ(GetTickCount(), 5000u);
    EXPECT_EQ(timeGetTime(), 5000u);
    int64_t frequency = 0, counter = 0;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(QueryPerformanceCounter(&counter));
    EXPECT_EQ(frequency, 10'000'000);
    // At 10,000,000 counts a second each count is 100 ns, so 5,000,000,000 ns gives 50,000,000.
    EXPECT_EQ(counter, 50'000'000);

    Sleep(16);
    EXPECT_EQ(GetTickCount(), 5016u);
    scoped.clock().AdvanceNanoseconds(999'999);
    EXPECT_EQ(GetTickCount(), 5016u);
    // 5016.999999 ms still truncates to 5016; the one further nanosecond makes 5017.
    scoped.clock().AdvanceNanoseconds(1);
    EXPECT_EQ(GetTickCount(), 5017u);
}

TEST(ManualClock, TickCountWrapsAt32Bits)
{
    ScopedManualClock scoped(int64_t{0xFFFFFFFF} * 1'000'000);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFFFu);
    Sleep(2);
    // 0xFFFFFFFF ms plus 2 ms is 0x100000001, whose low 32 bits are 1.
    EXPECT_EQ(GetTickCount(), 1u);
}

TEST(SystemClock, MovesForwardAndSleeps)
{
    SetPlatformClockForTesting(nullptr);
    int64_t a = 0, b = 0;
    QueryPerformanceCounter(&a);
    DWORD t0 = GetTickCount();
    Sleep(5);
    QueryPerformanceCounter(&b);
    EXPECT_GE(b - a, 5 * 10'000);
    EXPECT_GE(GetTickCount() - t0, 4u);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(ManualClock, WallTimeIsSetAndMovesWithTheClock)
{
    setenv("TZ", "UTC", 1);
    tzset();
    ScopedManualClock scoped(7'000'000'000);
    // 2026-12-12 22:31:05 UTC, a Saturday.
    scoped.clock().SetWallTimeSeconds(1'797'114'665);
    EXPECT_EQ(time32(nullptr), 1'797'114'665);
    // The wall time moves with the manual clock: 1.5 s adds one whole second to time32 and leaves
    // 500 ms for wMilliseconds.
    Sleep(1500);
    int32_t stored = 0;
    EXPECT_EQ(time32(&stored), 1'797'114'666);
    EXPECT_EQ(stored, 1'797'114'666);
    SYSTEMTIME st{};
    GetLocalTime(&st);
    EXPECT_EQ(st.wYear, 2026);
    EXPECT_EQ(st.wMonth, 12);
    EXPECT_EQ(st.wDay, 12);
    EXPECT_EQ(st.wDayOfWeek, 6);
    EXPECT_EQ(st.wHour, 22);
    EXPECT_EQ(st.wMinute, 31);
    EXPECT_EQ(st.wSecond, 6);
    EXPECT_EQ(st.wMilliseconds, 500);
}
