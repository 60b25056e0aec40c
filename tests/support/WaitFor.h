// The tests' wait for something another thread, another process or the
// window system brings: the condition is looked at again and again until it
// holds or a time limit on the steady clock has passed. The limit is never
// a count of looks: a look or a turn between looks can return at once when
// nothing is there yet, so a count ends early on a fast build and late on a
// slow one, and a sanitizer build on a busy machine reaches its check
// before what it waits for has come.
#pragma once

// The clocks and durations come with <thread>: <chrono> itself does not
// compile where literals are CP932 (the engine's tests), as it holds a µ.
#include <gtest/gtest.h>
#include <string>
#include <thread>

// Looks at the condition until it holds, running turn between two looks
// (what lets the awaited thing come: a message pump, a wait of the window
// system, a short sleep), until limit has passed. The last look comes after
// the last turn. A failure names what was waited for and for how long, so
// that a check written as EXPECT_TRUE(WaitFor(...)) says it.
template <class Condition, class Turn>
::testing::AssertionResult WaitFor(const std::string& what, std::chrono::milliseconds limit, Condition&& condition,
                                   Turn&& turn)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return ::testing::AssertionFailure() << "waited " << limit.count() << " ms for " << what;
        turn();
    }
    return ::testing::AssertionSuccess();
}

// The same with a short sleep between two looks, for a condition another
// thread or process changes by itself.
template <class Condition>
::testing::AssertionResult WaitFor(const std::string& what, std::chrono::milliseconds limit, Condition&& condition)
{
    return WaitFor(what, limit, condition, [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
}
