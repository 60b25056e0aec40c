// The signal side of the session's end: the handlers of SIGTERM, SIGHUP and
// SIGINT, the request they mark and the pipe that wakes the main thread;
// and the keeper that writes the session where it ends without the quit.
#include "platform/SessionEnd.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handlers use atomics that take no lock");

std::atomic<int> g_signals{0};
std::atomic<bool> g_ending{false};
std::atomic<bool> g_requested{false};
std::atomic<int> g_wakeWrite{-1};
int g_wakeRead = -1;
bool g_installed = false;
SessionKeeper g_keeper = nullptr;
bool g_keeping = false;
std::atomic<bool> g_displayLost{false};

void WakeMainThread()
{
    const int fd = g_wakeWrite.load();
    if (fd < 0)
        return;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    const ssize_t written = write(fd, &byte, 1);
    (void)written;
}

// Async-signal-safe only: atomics, write, signal and raise.
void OnSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (g_signals.fetch_add(1) > 0) {
        // The ending has begun. A logout or a shutdown sends SIGTERM and
        // right after it SIGHUP, and waits for the ending (it sends SIGKILL
        // itself when the program takes too long): those leave it to
        // finish. Ctrl+C pressed again asks not to wait: SIGINT's default
        // action ends the process as soon as this handler returns (the
        // signal is held off until then).
        if (signalNumber == SIGINT) {
            std::signal(SIGINT, SIG_DFL);
            std::raise(SIGINT);
        }
        errno = savedErrno;
        return;
    }
    g_ending.store(true);
    g_requested.store(true);
    WakeMainThread();
    errno = savedErrno;
}

void DrainWakeups()
{
    if (g_wakeRead < 0)
        return;
    char bytes[64];
    while (read(g_wakeRead, bytes, sizeof bytes) > 0) {
    }
}

} // namespace

void InstallSessionEndHandlers()
{
    if (g_installed)
        return;
    g_installed = true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_wakeRead = fds[0];
        g_wakeWrite.store(fds[1]);
    }
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    // The program's own calls that a signal interrupts (file writes above
    // all) go on as if nothing had happened.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction previous = {};
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
    platform_session_end::WatchInWindowSystem();
}

bool SessionEnding()
{
    return g_ending.load();
}

void SetSessionKeeper(SessionKeeper keeper)
{
    g_keeper = keeper;
    if (keeper != nullptr)
        platform_session_end::WatchDisplay();
}

bool DisplayLost()
{
    return g_displayLost.load();
}

bool SessionKeeping()
{
    return g_keeping;
}

void platform_session_end::KeepSession()
{
    // A keeper that ends up here again (the display lost while it writes
    // for the session manager) has its writing under way already.
    if (g_keeper == nullptr || g_keeping)
        return;
    g_keeping = true;
    g_keeper();
    g_keeping = false;
}

bool platform_session_end::HasKeeper()
{
    return g_keeper != nullptr;
}

void platform_session_end::MarkDisplayLost()
{
    g_displayLost.store(true);
}

bool platform_session_end::TakeRequest()
{
    if (!g_requested.load(std::memory_order_relaxed))
        return false;
    DrainWakeups();
    return g_requested.exchange(false);
}

void platform_session_end::RequestFromSessionManager()
{
    g_ending.store(true);
    g_requested.store(true);
}

bool platform_session_end::Installed()
{
    return g_installed;
}

int platform_session_end::WakeDescriptor()
{
    return g_wakeRead;
}
