// The session's end asked for from outside: each of SIGTERM, SIGHUP and
// SIGINT becomes the program's quit on the message queue, only a SIGINT
// after it ends the process at once, a signal the program started with
// ignored stays ignored, a wait for messages wakes for a signal another thread took, and
// a message box open at that moment closes unanswered. The
// handlers stay for the life of a process, so every case runs in a child
// process of its own and reports what it saw on standard error.
#include "platform/SessionEnd.h"

#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/qt/QtApplication.h"

namespace {

// What the queue hands out next and whether the session is ending; ends the
// child process.
[[noreturn]] void ReportQueueAndExit(const char* before)
{
    MSG msg{};
    const bool taken = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
    std::fprintf(stderr, "%staken: %s %u; ending: %s\n", before,
                 !taken ? "nothing" : msg.message == WM_QUIT ? "WM_QUIT" : "other", unsigned(msg.wParam),
                 SessionEnding() ? "yes" : "no");
    std::fflush(stderr);
    std::_Exit(0);
}

class SessionEnd : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(SessionEnd, EachSignalBecomesTheQuitMessageAndTheProcessGoesOn)
{
    const struct {
        const char* name;
        int signal;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                InstallSessionEndHandlers();
                std::raise(c.signal);
                ReportQueueAndExit("");
            },
            ::testing::ExitedWithCode(0), "taken: WM_QUIT 0; ending: yes");
    }
}

TEST_F(SessionEnd, OnlyCtrlCAgainCutsTheEndingShort)
{
    // A logout or a shutdown sends SIGTERM and right after it SIGHUP, and
    // waits for the ending; Ctrl+C pressed again asks not to wait.
    const struct {
        const char* name;
        int first;
        int second;
        bool killed;
    } cases[] = {{"SIGTERM, then SIGHUP", SIGTERM, SIGHUP, false},
                 {"SIGHUP, then SIGTERM", SIGHUP, SIGTERM, false},
                 {"SIGTERM twice", SIGTERM, SIGTERM, false},
                 {"SIGINT, then SIGTERM", SIGINT, SIGTERM, false},
                 {"SIGTERM, then SIGINT", SIGTERM, SIGINT, true},
                 {"SIGINT twice", SIGINT, SIGINT, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = [&c] {
            InstallSessionEndHandlers();
            std::raise(c.first);
            std::raise(c.second);
            ReportQueueAndExit("");
        };
        if (c.killed)
            EXPECT_EXIT(run(), ::testing::KilledBySignal(SIGINT), "");
        else
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "taken: WM_QUIT 0; ending: yes");
    }
}

TEST_F(SessionEnd, SignalIgnoredAtStartStaysIgnored)
{
    // A background job of a shell starts with SIGINT ignored, nohup with
    // SIGHUP ignored.
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            InstallSessionEndHandlers();
            std::raise(SIGHUP);
            ReportQueueAndExit("");
        },
        ::testing::ExitedWithCode(0), "taken: nothing 0; ending: no");
}

// Blocks SIGTERM in this thread (and the threads it makes from now on), so
// that only the thread SendTermFromAnotherThread starts takes the signal: then
// nothing but the handler's wake-up can end a wait of this thread.
sigset_t KeepTermFromThisThread()
{
    // A wait that nothing wakes fails the case (SIGALRM) instead of holding
    // the run for ever; a wait that works ends at once.
    alarm(60);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    return term;
}

void SendTermFromAnotherThread(sigset_t term)
{
    std::thread([term] {
        pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
        kill(getpid(), SIGTERM);
    }).detach();
}

TEST_F(SessionEnd, SignalFromAnotherThreadWakesAWaitForMessages)
{
    if (!PlatformHasDisplay())
        GTEST_SKIP() << "no display and no offscreen Qt platform";
    EXPECT_EXIT(
        {
            const sigset_t term = KeepTermFromThisThread();
            InstallSessionEndHandlers();
            EnsureQtApplication();
            // Sent once the wait below runs; no window, no timer: the wait
            // has nothing else to end it.
            QTimer::singleShot(0, [term] { SendTermFromAnotherThread(term); });
            MSG msg{};
            const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
            std::fprintf(stderr, "got %d, %s\n", int(got), msg.message == WM_QUIT ? "WM_QUIT" : "other");
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "got 0, WM_QUIT");
}

TEST_F(SessionEnd, SignalFromAnotherThreadClosesAnOpenMessageBoxUnanswered)
{
    if (!PlatformHasDisplay())
        GTEST_SKIP() << "no display and no offscreen Qt platform";
    EXPECT_EXIT(
        {
            // A box a person would have to answer.
            unsetenv("VESK_HEADLESS_ANSWER");
            const sigset_t term = KeepTermFromThisThread();
            InstallSessionEndHandlers();
            EnsureQtApplication();
            QTimer::singleShot(0, [term] { SendTermFromAnotherThread(term); });
            const int answer = MessageBoxA(nullptr, "Quit?", "Game", MB_OKCANCEL);
            char before[64];
            std::snprintf(before, sizeof before, "answer: %s; ", answer == IDCANCEL ? "cancel" : "other");
            ReportQueueAndExit(before);
        },
        ::testing::ExitedWithCode(0), "answer: cancel; taken: WM_QUIT 0; ending: yes");
}

} // namespace
