// The platform tests' wait for what comes through Qt's event loop (the X
// server, a session manager, the session bus, the layer's own timers): Qt
// delivers events until the condition holds or the time limit has passed.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <string>

#include "tests/support/WaitFor.h"

// Lets Qt deliver events until the condition holds, up to limit (see
// WaitFor). Qt's processEvents with a time returns at once when nothing is
// queued, so each turn waits for more events; a timer of the wait's own
// ends that wait every 10 ms, for a condition that changes without an event
// (another thread) and for the limit.
template <class Condition>
::testing::AssertionResult WaitForEvents(const std::string& what, std::chrono::milliseconds limit,
                                         Condition&& condition)
{
    QTimer wake;
    wake.start(10);
    return WaitFor(what, limit, condition, [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
}
