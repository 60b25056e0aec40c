/*
 * Exercises the Win32-style mutex calls from platform/Sync.h, using real threads. An owner may
 * acquire the mutex again but must release it once per acquisition. A thread that does not own it
 * times out waiting and cannot release it. Handles created with the same name share one mutex.
 * Waiting on a null handle fails.
 */
#include "platform/Sync.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "tests/support/WaitFor.h"

TEST(Mutex, IsRecursiveForItsOwner)
{
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
    // The owner's second wait succeeds at once. Each acquisition needs its own release, so the
    // third release fails.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m)); // no longer owned
    EXPECT_TRUE(CloseHandle(m));
}

TEST(Mutex, BlocksOtherThreadsUntilReleased)
{
    // Created already owned by the main thread.
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
    // Before the other thread's wait has returned: none of a wait's results.
    constexpr DWORD kNotYet = 0xFFFFFFFEu;
    std::atomic<DWORD> first{kNotYet}, second{0};
    std::atomic<bool> releasedByOther{true};
    std::thread t([&] {
        // With a 10 ms limit this wait should time out, because the main thread still holds the
        // mutex.
        first = WaitForSingleObject(m, 10);
        // The thread does not own the mutex, so this release must fail.
        releasedByOther = ReleaseMutex(m) != 0;
        second = WaitForSingleObject(m, INFINITE);
        ReleaseMutex(m);
    });
    // The main thread releases only after the other thread's first wait has returned. Releasing
    // earlier could let that wait succeed instead of timing out.
    EXPECT_TRUE(WaitFor("the other thread's wait", std::chrono::seconds(10), [&] { return first != kNotYet; }));
    EXPECT_EQ(first.load(), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    t.join();
    EXPECT_FALSE(releasedByOther.load());
    EXPECT_EQ(second.load(), WAIT_OBJECT_0);
    CloseHandle(m);
}

TEST(Mutex, SameNameIsSameMutex)
{
    HANDLE a = CreateMutexA(nullptr, TRUE, "cache-lock");
    // b opens the mutex that a already holds, so the other thread's zero-timeout wait on b times
    // out. c is a separate mutex with a different name, so the wait on c succeeds.
    HANDLE b = CreateMutexA(nullptr, FALSE, "cache-lock");
    HANDLE c = CreateMutexA(nullptr, FALSE, "other-lock");
    std::atomic<DWORD> onB{0}, onC{0};
    std::thread t([&] {
        onB = WaitForSingleObject(b, 0);
        onC = WaitForSingleObject(c, 0);
        ReleaseMutex(c);
    });
    t.join();
    EXPECT_EQ(onB.load(), WAIT_TIMEOUT);
    EXPECT_EQ(onC.load(), WAIT_OBJECT_0);
    ReleaseMutex(a);
    CloseHandle(a);
    CloseHandle(b);
    CloseHandle(c);
    // A null handle makes the wait return WAIT_FAILED.
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}
