// The session's end asked for from outside: each of SIGTERM, SIGHUP and
// SIGINT becomes the program's quit on the message queue, only a SIGINT
// after it ends the process at once, a signal the program started with
// ignored stays ignored, a wait for messages wakes for a signal another
// thread took, and a message box open at that moment closes unanswered.
// The session manager's die message is the same quit; its save request runs
// the session's keeper and the program goes on, and registers a restart
// command that enters the folder the program was started in; an X server
// that goes away
// runs the keeper before the process ends. The handlers stay for the life
// of a process, so every case runs in a child process of its own and
// reports what it saw on standard error.
#include "platform/SessionEnd.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/Clock.h"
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

// The keeper of these cases: says that it ran, and whether the display was
// found lost by then.
void ReportKeeper()
{
    std::fprintf(stderr, "kept, display lost: %s; ", DisplayLost() ? "yes" : "no");
    std::fflush(stderr);
}

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A top-level window of the layer, shown.
HWND ShowAWindow()
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "SessionEndTestWindow";
    RegisterClassExA(&wc);
    return CreateWindowExA(0, "SessionEndTestWindow", "game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                           nullptr, nullptr, nullptr, nullptr);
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

TEST_F(SessionEnd, SaveRequestRunsTheKeeperAndThePlayGoesOn)
{
    if (!PlatformHasDisplay())
        GTEST_SKIP() << "no display and no offscreen Qt platform";
    EXPECT_EXIT(
        {
            InstallSessionEndHandlers();
            QApplication* app = EnsureQtApplication();
            SetSessionKeeper(&ReportKeeper);
            auto* manager = app != nullptr ? app->findChild<QSessionManager*>() : nullptr;
            if (manager == nullptr) {
                std::fprintf(stderr, "no session manager\n");
                std::_Exit(2);
            }
            // A checkpoint, or the start of a logout: Qt answers the session
            // manager once the signal returns.
            emit app->commitDataRequest(*manager);
            ReportQueueAndExit("answered; ");
        },
        ::testing::ExitedWithCode(0), "kept, display lost: no; answered; taken: nothing 0; ending: no");
}

TEST_F(SessionEnd, DieMessageIsTheQuitAndClosesNoWindow)
{
    if (!PlatformHasDisplay())
        GTEST_SKIP() << "no display and no offscreen Qt platform";
    EXPECT_EXIT(
        {
            InstallSessionEndHandlers();
            QApplication* app = EnsureQtApplication();
            SetSessionKeeper(&ReportKeeper);
            HWND window = ShowAWindow();
            MSG msg{};
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            // The session manager's die message, as Qt hands it on. Closed,
            // the window would ask the program to quit (WM_CLOSE) first.
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(app, &quit);
            ReportQueueAndExit(IsWindowVisible(window) ? "window shown; " : "window hidden; ");
        },
        ::testing::ExitedWithCode(0), "window shown; taken: WM_QUIT 0; ending: yes");
}

// Runs a command (a program's path and its arguments) and waits for it.
bool RunCommand(const QStringList& command)
{
    std::vector<std::string> words;
    for (const QString& word : command)
        words.push_back(word.toStdString());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The case of a restart, in its child process: the program started in a
// folder whose name a shell would take apart if it were read as part of a
// script, the session manager's save requests, then the registered command
// run from another folder.
[[noreturn]] void RestartFromElsewhereAndReport()
{
    char base[] = "/tmp/vesk-restart-XXXXXX";
    if (mkdtemp(base) == nullptr)
        std::_Exit(2);
    const std::string start = std::string(base) + "/a \"b\" $HOME `true` 'c';d\ne";
    if (mkdir(start.c_str(), 0700) != 0 || chdir(start.c_str()) != 0)
        std::_Exit(2);
    InstallSessionEndHandlers();
    QApplication* app = EnsureQtApplication();
    auto* manager = app != nullptr ? app->findChild<QSessionManager*>() : nullptr;
    if (manager == nullptr)
        std::_Exit(2);
    // The toolkit's own command, put back before each save request: here
    // one that writes where it runs.
    const std::string where = std::string(base) + "/where";
    const QStringList own{"/bin/sh", "-c", "pwd > \"$0\"", QString::fromStdString(where)};
    // A save of both the session's state and its data, then a save of its
    // state alone.
    manager->setRestartCommand(own);
    emit app->saveStateRequest(*manager);
    emit app->commitDataRequest(*manager);
    const QStringList first = manager->restartCommand();
    manager->setRestartCommand(own);
    emit app->saveStateRequest(*manager);
    const QStringList second = manager->restartCommand();

    const bool ran = chdir("/") == 0 && RunCommand(second);
    std::string written;
    if (FILE* file = std::fopen(where.c_str(), "rb")) {
        char buffer[512];
        written.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    std::fprintf(stderr, "ran: %s; in the start folder: %s; the same each save: %s\n", ran ? "yes" : "no",
                 written == start + "\n" ? "yes" : "no", first == second ? "yes" : "no");
    std::fflush(stderr);
    std::_Exit(0);
}

TEST_F(SessionEnd, SaveRequestRegistersARestartThatEntersTheStartFolder)
{
    if (!PlatformHasDisplay())
        GTEST_SKIP() << "no display and no offscreen Qt platform";
    EXPECT_EXIT(RestartFromElsewhereAndReport(), ::testing::ExitedWithCode(0),
                "ran: yes; in the start folder: yes; the same each save: yes");
}

// An X server of the case's own, on a display number it chooses; its
// process id (display in *display), or -1.
pid_t StartXServer(std::string* display)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // The server ends with the case's process, and holds none of its
        // files: the test waits for the case's output to close.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd)
            if (fd != fds[1])
                close(fd);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it takes connections.
    std::string number;
    char c;
    while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (pid <= 0 || number.empty())
        return -1;
    *display = ":" + number;
    return pid;
}

pid_t g_xServer = -1;

// The keeper of the lost display's cases, which also asks a question: with
// the display gone it is answered unshown, as if left unanswered.
void ReportKeeperAsking()
{
    ReportKeeper();
    const int answer = MessageBoxA(nullptr, "Keep?", "Game", MB_OKCANCEL);
    std::fprintf(stderr, "answer: %s; ", answer == IDCANCEL ? "cancel" : "other");
    std::fflush(stderr);
}

void EndXServer()
{
    if (g_xServer > 0)
        kill(g_xServer, SIGTERM);
}

TEST_F(SessionEnd, XServerGoneRunsTheKeeperBeforeTheProcessEnds)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "no Xvfb";
    const struct {
        const char* name;
        bool serverEnds;
        int code;
        const char* output;
    } cases[] = {
        // Qt's X11 back end ends the process with exit(1) once it finds the
        // connection broken.
        {"the X server ends", true, 1, "kept, display lost: yes; Game: Keep\\?\nanswer: cancel; $"},
        {"the program exits, the X server still there", false, 0, "pumping; exiting; $"},
    };
    // libxkbcommon-x11 hands strndup a buffer that is not NUL-terminated,
    // which is allowed (strndup stops at the length) but which
    // AddressSanitizer's strict_string_checks reports; the cases' processes
    // run without that one check (they are started with this environment).
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanBefore = asan != nullptr ? asan : "";
    if (const size_t at = asanBefore.find("strict_string_checks=1"); at != std::string::npos)
        setenv("ASAN_OPTIONS", std::string(asanBefore).replace(at, 22, "strict_string_checks=0").c_str(), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                // A case that never ends fails (SIGALRM) instead of holding the run.
                alarm(30);
                std::string display;
                g_xServer = StartXServer(&display);
                if (g_xServer < 0) {
                    std::fprintf(stderr, "no X server\n");
                    std::_Exit(2);
                }
                std::atexit(&EndXServer);
                // Boxes a person would have to answer.
                unsetenv("VESK_HEADLESS_ANSWER");
                setenv("DISPLAY", display.c_str(), 1);
                setenv("QT_QPA_PLATFORM", "xcb", 1);
                InstallSessionEndHandlers();
                if (EnsureQtApplication() == nullptr) {
                    std::fprintf(stderr, "no application\n");
                    std::_Exit(2);
                }
                SetSessionKeeper(&ReportKeeperAsking);
                ShowAWindow();
                std::fprintf(stderr, "pumping; ");
                for (int i = 0; i < 20; ++i) {
                    MSG msg{};
                    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                        DispatchMessageA(&msg);
                    Sleep(5);
                }
                if (c.serverEnds) {
                    kill(g_xServer, SIGTERM);
                    waitpid(g_xServer, nullptr, 0);
                    g_xServer = -1;
                    for (;;) {
                        MSG msg{};
                        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                            DispatchMessageA(&msg);
                        Sleep(5);
                    }
                }
                std::fprintf(stderr, "exiting; ");
                std::fflush(stderr);
                std::exit(0);
            },
            ::testing::ExitedWithCode(c.code), c.output);
    }
    if (asan != nullptr)
        setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
}

} // namespace
