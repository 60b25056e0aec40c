// The session's end asked for from outside: each of SIGTERM, SIGHUP and
// SIGINT becomes the program's quit on the message queue, only a SIGINT
// after it ends the process at once, a signal the program started with
// ignored stays ignored, a wait for messages wakes for a signal another
// thread took, and a message box open at that moment closes unanswered.
// The session manager's die message is the same quit; its save request runs
// the session's keeper and the program goes on. Each save request tells the
// session manager, byte for byte, how to start the program again (the
// program itself, with its options) and where (the folder it was started
// in), how to start a copy and how to discard the client's state, and
// records that folder for the program's client: a start that restores the
// session enters it, and a start keeps only the newest records. A session
// manager that does not answer is given up on within a few seconds, or at
// once when a signal asks the program to end; an id the library cannot
// take is not passed to it; the player's own quit closes the connection.
// An X server that goes away runs the keeper before the process ends. The
// handlers stay for the life of a process, so every case runs in a child
// process of its own and reports what it saw on standard error; those with
// a session manager run on an X server of their own, with the tests'
// stand-in session manager.
#include "platform/SessionEnd.h"

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/qt/QtApplication.h"
#include "platform/tests/NamedPipe.h"
#include "platform/tests/OtherAccount.h"
#include "platform/tests/WaitForEvents.h"

namespace {

// Whether the queue holds the quit and whether the session is ending; ends
// the child process. A shown window's own messages (its place and size, as
// the X server reports them late) come before the quit and are dispatched
// on the way: the quit is handed out once nothing else waits.
[[noreturn]] void ReportQueueAndExit(const char* before)
{
    MSG msg{};
    bool quit = false;
    while (!quit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        quit = msg.message == WM_QUIT;
        if (!quit)
            DispatchMessageA(&msg);
    }
    std::fprintf(stderr, "%staken: %s %u; ending: %s\n", before, quit ? "WM_QUIT" : "nothing",
                 quit ? unsigned(msg.wParam) : 0u, SessionEnding() ? "yes" : "no");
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

void EndXServer()
{
    if (g_xServer > 0)
        kill(g_xServer, SIGTERM);
}

// libxkbcommon-x11 hands strndup a buffer that is not NUL-terminated, which
// is allowed (strndup stops at the length) but which AddressSanitizer's
// strict_string_checks reports; the processes of the cases on an X server
// run without that one check (they are started with this environment).
class NoStrictStringChecks
{
public:
    NoStrictStringChecks()
    {
        const char* asan = std::getenv("ASAN_OPTIONS");
        m_had = asan != nullptr;
        m_before = asan != nullptr ? asan : "";
        if (const size_t at = m_before.find("strict_string_checks=1"); at != std::string::npos)
            setenv("ASAN_OPTIONS", std::string(m_before).replace(at, 22, "strict_string_checks=0").c_str(), 1);
    }
    ~NoStrictStringChecks()
    {
        if (m_had)
            setenv("ASAN_OPTIONS", m_before.c_str(), 1);
    }

private:
    bool m_had = false;
    std::string m_before;
};

// The tests' session manager (platform/tests/standin), in a child process
// of the case, told what to do line by line.
class StandInManager
{
public:
    // Starts it (in the mode given: "silent" for one that never answers)
    // and sets SESSION_MANAGER to its address; false when it cannot be
    // started.
    bool Start(const char* mode = nullptr)
    {
        int toManager[2];
        int fromManager[2];
        if (pipe(toManager) != 0 || pipe(fromManager) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            // SIGKILL: a stand-in stopped by the case ends with it too.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(toManager[0], STDIN_FILENO);
            dup2(fromManager[1], STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd)
                close(fd);
            execl(VESK_SESSION_MANAGER_STAND_IN, VESK_SESSION_MANAGER_STAND_IN, mode, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toManager[0]);
        close(fromManager[1]);
        m_in = toManager[1];
        m_out = fromManager[0];
        fcntl(m_out, F_SETFD, FD_CLOEXEC);
        fcntl(m_in, F_SETFD, FD_CLOEXEC);
        std::string line;
        if (m_pid < 0 || !Read(&line) || line.rfind("manager\t", 0) != 0)
            return false;
        setenv("SESSION_MANAGER", line.substr(8).c_str(), 1);
        return true;
    }

    // Sends a command and reads the first line of its answer.
    std::string Ask(const char* command)
    {
        if (!Send(command))
            return "unsent";
        std::string answer;
        return Read(&answer) ? answer : "no answer";
    }

    bool Send(const char* command)
    {
        const std::string line = std::string(command) + "\n";
        return write(m_in, line.data(), line.size()) == ssize_t(line.size());
    }

    // The next line of its answer. The client answers from the program's
    // event loop, which runs meanwhile.
    bool Read(std::string* line)
    {
        bool closed = false;
        const auto arrived = WaitFor("a line from the session manager", std::chrono::seconds(30), [&] {
            return closed || m_buffer.find('\n') != std::string::npos;
        }, [&] {
            if (QCoreApplication::instance() != nullptr)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pollfd fd{m_out, POLLIN, 0};
            if (poll(&fd, 1, 10) == 1) {
                char bytes[4096];
                const ssize_t count = read(m_out, bytes, sizeof bytes);
                closed = count <= 0;
                if (!closed)
                    m_buffer.append(bytes, size_t(count));
            }
        });
        if (!arrived)
            std::fprintf(stderr, "%s; ", arrived.message());
        const size_t end = m_buffer.find('\n');
        if (end == std::string::npos)
            return false;
        *line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return true;
    }

    // The client's properties: each name with its values, unescaped.
    std::map<std::string, std::vector<std::string>> Properties()
    {
        std::map<std::string, std::vector<std::string>> properties;
        std::string line = Ask("properties");
        while (line != "end" && line != "no answer") {
            std::vector<std::string> fields{std::string()};
            for (size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '\t') {
                    fields.emplace_back();
                } else if (line[i] == '\\' && i + 1 < line.size()) {
                    const char c = line[++i];
                    fields.back() += c == 't' ? '\t' : c == 'n' ? '\n' : c;
                } else {
                    fields.back() += line[i];
                }
            }
            properties[fields[0]].assign(fields.begin() + 1, fields.end());
            if (!Read(&line))
                break;
        }
        return properties;
    }

    // Stops it where it is, as a session manager that hangs.
    void Stop() { kill(m_pid, SIGSTOP); }

    // Ends it at once, as a session manager that crashes.
    void Kill()
    {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

// The case's own X server and session manager, and the layer's handlers
// and application with them (the layer talks to a session manager only on
// an X server, as the toolkit's own client would); the case's process ends
// with status 2 when they cannot be had.
QApplication* StartUnderSessionManager(StandInManager& manager)
{
    alarm(60);
    std::string display;
    g_xServer = StartXServer(&display);
    if (g_xServer < 0) {
        std::fprintf(stderr, "no X server\n");
        std::_Exit(2);
    }
    std::atexit(&EndXServer);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (!manager.Start()) {
        std::fprintf(stderr, "no session manager\n");
        std::_Exit(2);
    }
    // The stand-in takes connections while it waits for a client; the
    // client's registration waits for its answer.
    manager.Send("client");
    InstallSessionEndHandlers();
    QApplication* app = EnsureQtApplication();
    std::string registered;
    if (app == nullptr || !manager.Read(&registered) || registered != "client") {
        std::fprintf(stderr, "no client\n");
        std::_Exit(2);
    }
    return app;
}

bool CanStartUnderSessionManager()
{
    return access("/usr/bin/Xvfb", X_OK) == 0;
}

TEST_F(SessionEnd, SaveRequestRunsTheKeeperAndThePlayGoesOn)
{
    if (!CanStartUnderSessionManager())
        GTEST_SKIP() << "no Xvfb for the session manager's client";
    const NoStrictStringChecks asan;
    EXPECT_EXIT(
        {
            StandInManager manager;
            // The save a new client is asked for at once, of its own
            // state, writes nothing.
            StartUnderSessionManager(manager);
            // The programs the program starts find the session manager too.
            std::fprintf(stderr, "registered, address %s; ", std::getenv("SESSION_MANAGER") != nullptr ? "kept" : "gone");
            SetSessionKeeper(&ReportKeeper);
            // A checkpoint, or the start of a logout: the answer goes back
            // once the session is written.
            const std::string saved = manager.Ask("checkpoint");
            std::fprintf(stderr, "%s; ", saved == "saved\t1" ? "answered" : saved.c_str());
            ReportQueueAndExit("");
        },
        ::testing::ExitedWithCode(0), "registered, address kept; kept, display lost: no; answered; taken: nothing 0; ending: no");
}

TEST_F(SessionEnd, DieMessageIsTheQuitAndClosesNoWindow)
{
    if (!CanStartUnderSessionManager())
        GTEST_SKIP() << "no Xvfb for the session manager's client";
    const NoStrictStringChecks asan;
    EXPECT_EXIT(
        {
            StandInManager manager;
            StartUnderSessionManager(manager);
            SetSessionKeeper(&ReportKeeper);
            HWND window = ShowAWindow();
            MSG msg{};
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            // The logout's save, then the die message. Closed, the window
            // would ask the program to quit (WM_CLOSE) first.
            const std::string saved = manager.Ask("logout");
            std::fprintf(stderr, "%s; ", saved == "saved\t1" ? "answered" : saved.c_str());
            const auto ended = WaitForEvents("the die message", std::chrono::seconds(20), SessionEnding);
            if (!ended)
                std::fprintf(stderr, "%s; ", ended.message());
            ReportQueueAndExit(IsWindowVisible(window) ? "window shown; " : "window hidden; ");
        },
        ::testing::ExitedWithCode(0),
        "kept, display lost: no; answered; window shown; taken: WM_QUIT 0; ending: yes");
}

// The process's sockets: each descriptor that is one, with the socket's
// inode.
std::set<std::string> OpenSockets()
{
    std::set<std::string> sockets;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind("socket:", 0) == 0)
            sockets.insert(entry.path().filename().string() + " " + target);
    }
    return sockets;
}

TEST_F(SessionEnd, SessionManagerGoneLeavesThePlayGoingOn)
{
    if (!CanStartUnderSessionManager())
        GTEST_SKIP() << "no Xvfb for the session manager's client";
    const NoStrictStringChecks asan;
    EXPECT_EXIT(
        {
            StandInManager manager;
            StartUnderSessionManager(manager);
            const std::set<std::string> before = OpenSockets();
            manager.Kill();
            // The hang-up is taken in once the program has let go of its end
            // of the connection.
            const auto taken = WaitForEvents("the connection let go", std::chrono::seconds(20), [&] {
                const std::set<std::string> now = OpenSockets();
                return !std::includes(now.begin(), now.end(), before.begin(), before.end());
            });
            ReportQueueAndExit(taken ? "the session manager gone; " : taken.message());
        },
        ::testing::ExitedWithCode(0), "the session manager gone; taken: nothing 0; ending: no");
}

// The platform's notices of a case, one a line.
std::string g_notices;

void KeepNotice(const char* text)
{
    g_notices += std::string(text) + "\n";
}

// Whether the text holds the pattern.
bool Says(const std::string& text, const char* pattern)
{
    return text.find(pattern) != std::string::npos;
}

TEST_F(SessionEnd, SessionManagerThatDoesNotAnswerIsGivenUpAndThePlayGoesOn)
{
    if (!CanStartUnderSessionManager())
        GTEST_SKIP() << "no Xvfb for the session manager's client";
    const NoStrictStringChecks asan;
    // Without a limit the start waits for ever inside the library, and a
    // logout's signals cannot end it.
    const struct {
        const char* name;
        const char* mode;
        bool stopped;
    } cases[] = {
        {"a socket that takes the connection and never answers", "silent", false},
        {"a session manager stopped (SIGSTOP)", nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                alarm(60);
                std::string display;
                g_xServer = StartXServer(&display);
                if (g_xServer < 0)
                    std::_Exit(2);
                std::atexit(&EndXServer);
                setenv("DISPLAY", display.c_str(), 1);
                setenv("QT_QPA_PLATFORM", "xcb", 1);
                StandInManager manager;
                if (!manager.Start(c.mode))
                    std::_Exit(2);
                if (c.stopped)
                    manager.Stop();
                SetPlatformNoticeHandler(&KeepNotice);
                InstallSessionEndHandlers();
                const auto start = std::chrono::steady_clock::now();
                QApplication* app = EnsureQtApplication();
                const auto waited = std::chrono::steady_clock::now() - start;
                std::fprintf(stderr, "%s; %s; %s; ", app != nullptr ? "started" : "no application",
                             waited <= std::chrono::seconds(10) ? "within 10 s" : "after more than 10 s",
                             Says(g_notices, "session manager: no answer") ? "told" : g_notices.c_str());
                // The game plays on, and a logout's SIGTERM is its quit.
                std::raise(SIGTERM);
                QCoreApplication::processEvents();
                manager.Kill();
                ReportQueueAndExit(platform_session_end::ClientId().empty() ? "no client; " : "a client; ");
            },
            ::testing::ExitedWithCode(0), "started; within 10 s; told; no client; taken: WM_QUIT 0; ending: yes");
    }
}

TEST_F(SessionEnd, SignalWhileWaitingForTheSessionManagerEndsTheWaitAsTheQuit)
{
    if (!CanStartUnderSessionManager())
        GTEST_SKIP() << "no Xvfb for the session manager's client";
    const NoStrictStringChecks asan;
    const struct {
        const char* name;
        int signal;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                alarm(60);
                std::string display;
                g_xServer = StartXServer(&display);
                if (g_xServer < 0)
                    std::_Exit(2);
                std::atexit(&EndXServer);
                setenv("DISPLAY", display.c_str(), 1);
                setenv("QT_QPA_PLATFORM", "xcb", 1);
                StandInManager manager;
                if (!manager.Start("silent"))
                    std::_Exit(2);
                SetPlatformNoticeHandler(&KeepNotice);
                InstallSessionEndHandlers();
                // From another thread, a second into the wait, as a logout
                // or Ctrl+C sends it.
                const int signal = c.signal;
                std::thread([signal] {
                    Sleep(1000);
                    kill(getpid(), signal);
                }).detach();
                const auto start = std::chrono::steady_clock::now();
                QApplication* app = EnsureQtApplication();
                const auto waited = std::chrono::steady_clock::now() - start;
                std::fprintf(stderr, "%s; %s; %s; ", app != nullptr ? "started" : "no application",
                             waited < std::chrono::seconds(3) ? "the wait cut short" : "waited on",
                             g_notices.empty() ? "nothing told" : g_notices.c_str());
                QCoreApplication::processEvents();
                manager.Kill();
                ReportQueueAndExit("");
            },
            ::testing::ExitedWithCode(0), "started; the wait cut short; nothing told; taken: WM_QUIT 0; ending: yes");
    }
}

TEST_F(SessionEnd, PlayersOwnQuitClosesTheConnection)
{
    if (!CanStartUnderSessionManager())
        GTEST_SKIP() << "no Xvfb for the session manager's client";
    const NoStrictStringChecks asan;
    // Closed, the connection tells the session manager the program ended
    // on purpose; broken, it looks like a crash.
    EXPECT_EXIT(
        {
            StandInManager manager;
            StartUnderSessionManager(manager);
            ForgetStartFolderForSession();
            const std::string end = manager.Ask("end");
            std::fprintf(stderr, "the connection %s; ", end.c_str());
            ReportQueueAndExit("");
        },
        ::testing::ExitedWithCode(0), "the connection closed; taken: nothing 0; ending: no");
}

TEST_F(SessionEnd, CommandLineNamesOnlyAClientIdTheLibraryCanTake)
{
    // The session library crashes on an id of a thousand bytes or so; ids
    // are letters and digits, with '-' in some session managers'.
    const std::string longest(200, 'a');
    const struct {
        const char* label;
        std::vector<std::string> arguments;
        std::string id;
    } cases[] = {
        {"a session manager's id",
         {"game", "-session", "10a0b0c0d000171800000000000420000"},
         "10a0b0c0d000171800000000000420000"},
        {"with the toolkit's key", {"game", "-session", "2f3e-41_1718000000_42"}, "2f3e-41"},
        {"two dashes, after other options", {"game", "-no3d", "--session", "1a2b"}, "1a2b"},
        {"200 bytes", {"game", "-session", longest}, longest},
        {"201 bytes", {"game", "-session", longest + "a"}, ""},
        {"1,100 bytes", {"game", "-session", std::string(1100, '1')}, ""},
        {"a space", {"game", "-session", "1a 2b"}, ""},
        {"a slash", {"game", "-session", "x/y"}, ""},
        {"a hidden file's name", {"game", "-session", ".1a2b"}, ""},
        {"bytes beyond ASCII", {"game", "-session", "1a\xe3\x81\x82"}, ""},
        {"a control byte", {"game", "-session", "1a\n2b"}, ""},
        {"no value", {"game", "-session"}, ""},
        {"no session", {"game", "-no3d"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.id, platform_session_end::RestoredClientId(c.arguments));
    }
}

TEST_F(SessionEnd, StartOptionsLeaveOutOnlyTheSessionPair)
{
    using Arguments = std::vector<std::string>;
    const struct {
        const char* label;
        Arguments arguments;
        Arguments options;
    } cases[] = {
        {"none", {"/games/game"}, {}},
        {"an option", {"/games/game", "-no3d"}, {"-no3d"}},
        {"a restored start's", {"/games/game", "-no3d", "-session", "1a2b"}, {"-no3d"}},
        {"the session first", {"/games/game", "-session", "1a2b_key", "-no3d", "x y"}, {"-no3d", "x y"}},
        {"two dashes", {"/games/game", "--session", "1a2b", "-w"}, {"-w"}},
        {"a value only", {"/games/game", "1a2b"}, {"1a2b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.options, platform_session_end::StartOptions(c.arguments));
    }
}

// What a shell line of the value gives back as one word: the value run
// through "printf '%s\n' VALUE" by /bin/sh, the way xsm runs a discard
// command joined into one line.
std::string ThroughShell(const std::string& value)
{
    const std::string line = "printf '%s\\n' " + value;
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char bytes[256];
    ssize_t count;
    while ((count = read(fds[0], bytes, sizeof bytes)) > 0)
        output.append(bytes, size_t(count));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return output;
}

TEST_F(SessionEnd, DiscardCommandValueIsTakenOnlyWhereAShellLineLeavesItAlone)
{
    if (access("/bin/sh", X_OK) != 0)
        GTEST_SKIP() << "no /bin/sh";
    // A folder's name is any bytes: what a shell would split, expand or run
    // keeps the value out of the discard command; the rest is one word the
    // shell gives back unchanged.
    const struct {
        const char* label;
        const char* value;
        bool taken;
    } cases[] = {
        {"a program's path", "/usr/games/vesk-game", true},
        {"a session manager's id", "2f3e41a0-4f52-4ca4-b393-bb971cb07f8a", true},
        {"a game's folder", "/home/ゲーム/体験版/vesk-game", true},
        {"bytes that are not UTF-8", "/home/\xff\xfe\x81/game", true},
        {"other plain signs", "/a/b+c,d:e@f%g.h_i", true},
        {"a space", "/home/My Games/game", false},
        {"a tab", "/home/a\tb", false},
        {"a line end", "/home/a\nb", false},
        {"a command", "/home/$(touch x)/game", false},
        {"a variable", "/home/$HOME/game", false},
        {"back quotes", "/home/`id`/game", false},
        {"a semicolon", "/home/a;id", false},
        {"an ampersand", "/home/a&id", false},
        {"a pipe", "/home/a|id", false},
        {"a redirection", "/home/a>b", false},
        {"quotes", "/home/'a'\"b\"", false},
        {"a backslash", "/home/a\\b", false},
        {"a pattern", "/home/*", false},
        {"a question mark", "/home/a?", false},
        {"brackets", "/home/[ab]", false},
        {"braces", "/home/{a,b}", false},
        {"a tilde", "~/game", false},
        {"a comment", "#game", false},
        {"an assignment", "A=b", false},
        {"parentheses", "/home/(a)", false},
        {"an exclamation mark", "/home/a!", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.taken, platform_session_end::IsShellWord(c.value));
        if (platform_session_end::IsShellWord(c.value)) {
            EXPECT_EQ(std::string(c.value) + "\n", ThroughShell(c.value));
        }
    }
}

// The folder the case keeps its records in (CP932 path).
std::string g_recordFolder;

std::string CaseRecordFolder()
{
    return g_recordFolder;
}

std::string ReadWholeFile(const std::string& path)
{
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        bytes.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    return bytes;
}

// The first line of a record the program writes, before the folder
// (characterization of its own output).
const std::string kRecordMark = "vesk session start folder\n";

// Writes a file of these bytes, last written minutesAgo minutes ago.
void WriteFileAged(const std::string& path, const std::string& bytes, int minutesAgo)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::_Exit(2);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() -
                                               std::chrono::minutes(minutesAgo));
}

// What lies at a path, as a text to compare before and after: nothing, a
// link and where it leads, a folder, a named pipe, or a regular file with
// its owner, its count of names, its size and its first 64 KiB (a large
// sparse file is not read whole).
std::string WhatLiesAt(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "nothing";
    if (S_ISLNK(st.st_mode)) {
        std::string target(4096, '\0');
        target.resize(size_t(std::max<ssize_t>(0, readlink(path.c_str(), target.data(), target.size()))));
        return "a link to " + target;
    }
    if (S_ISDIR(st.st_mode))
        return "a folder";
    if (S_ISFIFO(st.st_mode))
        return "a named pipe";
    std::string bytes(size_t(std::min<off_t>(st.st_size, 65536)), '\0');
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const ssize_t count = fd >= 0 ? pread(fd, bytes.data(), bytes.size(), 0) : -1;
    if (fd >= 0)
        close(fd);
    bytes.resize(size_t(std::max<ssize_t>(0, count)));
    return "a file of account " + std::to_string(st.st_uid) + ", " + std::to_string(st.st_nlink) + " names, " +
           std::to_string(st.st_size) + " bytes: " + bytes;
}

// Files of a record's name that are not the program's records, made in
// the record folder beside them, each last written long ago (so that a
// sweep that took one for a record would remove it first) but for the
// temporary, the newest (so that one taken for a record would push a
// record out). The record's bytes name the folder start; *restored says,
// for each name, whether a start that restores its id enters start, and
// what lies at each name before the start is *before.
void MakeFilesBesideRecords(const std::string& start, std::map<std::string, bool>* restored,
                            std::map<std::string, std::string>* before)
{
    const std::string folder = g_recordFolder + "/";
    const std::string record = kRecordMark + start;
    // The player's own.
    WriteFileAged(folder + "session-notes.txt", "Chapter 3: ask about the lighthouse\n", 1000);
    (*restored)["session-notes.txt"] = false;
    // A record written before records had their mark: the folder alone.
    // Still entered by a restore, never taken by the sweep.
    WriteFileAged(folder + "session-oldform", start, 1000);
    (*restored)["session-oldform"] = true;
    // A link to a record elsewhere.
    WriteFileAged(folder + "kept-record", record, 1000);
    if (symlink("kept-record", (folder + "session-link").c_str()) != 0)
        std::_Exit(2);
    (*restored)["session-link"] = false;
    (*restored)["kept-record"] = false;
    std::filesystem::create_directory(folder + "session-folder");
    (*restored)["session-folder"] = false;
    if (!MakeNamedPipe(folder + "session-pipe"))
        std::_Exit(2);
    (*restored)["session-pipe"] = false;
    // A record of another account's (made by root, given to that account).
    if (geteuid() == 0) {
        WriteFileAged(folder + "session-other", record, 1000);
        if (chown((folder + "session-other").c_str(), kAccountA, kAccountA) != 0)
            std::_Exit(2);
        (*restored)["session-other"] = false;
    }
    // A record with a second name.
    WriteFileAged(folder + "session-twonames", record, 1000);
    if (link((folder + "session-twonames").c_str(), (folder + "twonames-copy").c_str()) != 0)
        std::_Exit(2);
    (*restored)["session-twonames"] = false;
    (*restored)["twonames-copy"] = false;
    // A record's bytes at the start of a file far larger than a record:
    // 1 GiB, sparse.
    WriteFileAged(folder + "session-large", record, 1000);
    if (truncate((folder + "session-large").c_str(), off_t(1) << 30) != 0)
        std::_Exit(2);
    (*restored)["session-large"] = false;
    // The temporary the file layer writes beside a record, left over (by
    // a program killed before its rename): its name as the layer makes
    // it, and the record's bytes.
    const std::string scratch = g_recordFolder + "-scratch";
    std::filesystem::create_directory(scratch);
    std::string temporary;
    FileSetTemporaryWrittenHookForTesting([&](const std::string& path) {
        temporary = std::filesystem::path(path).filename().string();
        std::filesystem::copy_file(path, folder + temporary);
    });
    FileReplaceOnDisk(scratch + "/session-written", record.data(), record.size());
    FileSetTemporaryWrittenHookForTesting(nullptr);
    if (temporary.empty())
        std::_Exit(2);
    std::filesystem::last_write_time(folder + temporary,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
    (*restored)[temporary] = false;
    for (const auto& [name, entered] : *restored)
        (*before)[name] = WhatLiesAt(folder + name);
}

// Ends a case's child process: removes the case's folder and says what
// went wrong.
[[noreturn]] void RemoveCaseFolderAndReport(const std::string& base, const std::string& faults)
{
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    std::fprintf(stderr, "faults: %s.\n", faults.empty() ? "none" : faults.c_str());
    std::fflush(stderr);
    std::_Exit(0);
}

std::string Joined(const std::vector<std::string>& values)
{
    std::string text;
    for (const std::string& value : values)
        text += "[" + value + "]";
    return text;
}

// The case of the restart properties, in its child process: the program
// started in the folder named, two save requests, and what the session
// manager was told each time; then a start that restores the session,
// from another folder. Says what differs from what it should be.
[[noreturn]] void RegisterFromFolderAndReport(const std::string& name)
{
    char base[] = "/tmp/vesk-restart-XXXXXX";
    if (mkdtemp(base) == nullptr)
        std::_Exit(2);
    const std::string start = std::string(base) + "/" + name;
    g_recordFolder = std::string(base) + "/state";
    if (!std::filesystem::create_directories(start) || mkdir(g_recordFolder.c_str(), 0700) != 0 ||
        chdir(start.c_str()) != 0)
        std::_Exit(2);
    KeepStartFolderForSession(&CaseRecordFolder);
    StandInManager manager;
    StartUnderSessionManager(manager);

    // The program itself, as the system names the file it runs, and the
    // options this process was started with (the test framework's).
    std::string program(4096, '\0');
    program.resize(size_t(std::max<ssize_t>(0, readlink("/proc/self/exe", program.data(), program.size()))));
    std::vector<std::string> clone{program};
    {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string argument;
        std::getline(in, argument, '\0');
        while (std::getline(in, argument, '\0'))
            clone.push_back(argument);
    }
    std::string faults;
    if (clone.size() < 2)
        faults += "no options to carry; ";
    std::vector<std::string> restartBefore;
    for (const char* save : {"the first save", "a checkpoint"}) {
        if (std::string(save) == "a checkpoint" && manager.Ask("checkpoint") != "saved\t1")
            faults += "no answer; ";
        auto properties = manager.Properties();
        const std::vector<std::string>& restart = properties["RestartCommand"];
        if (properties["Program"] != std::vector<std::string>{program})
            faults += std::string(save) + ": Program " + Joined(properties["Program"]) + "; ";
        // The program with its options, then the session's own pair.
        if (restart.size() != clone.size() + 2 || !std::equal(clone.begin(), clone.end(), restart.begin()) ||
            restart[clone.size()] != "-session" || restart.back().empty())
            faults += std::string(save) + ": RestartCommand " + Joined(restart) + "; ";
        if (properties["CloneCommand"] != clone)
            faults += std::string(save) + ": CloneCommand " + Joined(properties["CloneCommand"]) + "; ";
        if (!restart.empty() &&
            properties["DiscardCommand"] !=
                std::vector<std::string>{"/usr/bin/nice", program, "-discard-session", restart.back()})
            faults += std::string(save) + ": DiscardCommand " + Joined(properties["DiscardCommand"]) + "; ";
        if (properties["CurrentDirectory"] != std::vector<std::string>{start})
            faults += std::string(save) + ": CurrentDirectory " + Joined(properties["CurrentDirectory"]) + "; ";
        if (!restartBefore.empty() && restart != restartBefore)
            faults += std::string(save) + ": another RestartCommand than before; ";
        restartBefore = restart;
    }
    if (!restartBefore.empty()) {
        // Restored: started by that command from the session manager's
        // folder, the program finds the folder it was started in.
        const std::string record = g_recordFolder + "/session-" + restartBefore.back();
        if (ReadWholeFile(record) != kRecordMark + start)
            faults += "record " + ReadWholeFile(record) + "; ";
        if (chdir("/") != 0 || !platform_session_end::EnterRecordedStartFolder(restartBefore))
            faults += "the recorded folder not entered; ";
        std::string now(4096, '\0');
        if (getcwd(now.data(), now.size()) == nullptr || now.c_str() != start)
            faults += "restored in " + std::string(now.c_str()) + "; ";
        // Ended by the player's own quit, the program is not restored.
        ForgetStartFolderForSession();
        if (access(record.c_str(), F_OK) == 0)
            faults += "the record stays after the program's own quit; ";
    }
    RemoveCaseFolderAndReport(base, faults);
}

TEST_F(SessionEnd, SaveRequestRegistersTheProgramItselfAndItsStartFolderByteForByte)
{
    if (!CanStartUnderSessionManager())
        GTEST_SKIP() << "no Xvfb for the session manager's client";
    const NoStrictStringChecks asan;
    // Folders whose names hold more than ASCII (which a length counted in
    // UTF-16 units cuts), bytes that are not UTF-8, and what a shell would
    // take apart.
    const struct {
        const char* label;
        const char* name;
    } cases[] = {
        {"a game's folder", "ゲーム/体験版"},
        {"kanji", "予定表"},
        {"an accent", "Jeux vidéo"},
        {"bytes that are not UTF-8", "saves \xff\xfe\x81"},
        {"a shell's characters", "a \"b\" $HOME `true` 'c';d\ne\\f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(RegisterFromFolderAndReport(c.name), ::testing::ExitedWithCode(0), "faults: none\\.");
    }
}

// The case of a restored start, in its child process: records written by
// hand, then starts with the arguments of each row from another folder.
// Says which rows went wrong.
[[noreturn]] void EnterRecordedFoldersAndReport()
{
    // The session manager's command names the client id; the record of
    // that id, exactly, names the folder, whatever it is called, as long as
    // it is a whole absolute path that is there, and the record is the
    // program's own regular file.
    alarm(60);
    char base[] = "/tmp/vesk-restore-XXXXXX";
    if (mkdtemp(base) == nullptr)
        std::_Exit(2);
    g_recordFolder = std::string(base) + "/state";
    const std::string game = std::string(base) + "/ゲーム \xff";
    const std::string elsewhere = std::string(base) + "/manager";
    const auto record = [](const std::string& id, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(g_recordFolder + "/session-" + id).parent_path());
        WriteFileAged(g_recordFolder + "/session-" + id, bytes, 1);
    };
    std::filesystem::create_directories(game);
    std::filesystem::create_directories(elsewhere);
    // Written before records had their mark: the folder alone.
    record("1a2b", game);
    record("5e6f", kRecordMark + game);
    record("relative", "ゲーム \xff");
    record("marked-relative", kRecordMark + "ゲーム \xff");
    record("gone", game + "/gone");
    record("nul", game + std::string(1, '\0') + "x");
    // Reached through a '/' in the id: a record of another id's
    // folder.
    record("x/y", game);
    std::map<std::string, bool> beside;
    std::map<std::string, std::string> before;
    MakeFilesBesideRecords(game, &beside, &before);
    if (chdir(elsewhere.c_str()) != 0)
        std::_Exit(2);
    KeepStartFolderForSession(&CaseRecordFolder);
    struct Row {
        std::string label;
        std::vector<std::string> arguments;
        bool enters;
    };
    std::vector<Row> cases = {
        {"the id with its key", {"game", "-session", "1a2b_1718000000_42"}, true},
        {"the id alone, two dashes", {"game", "--session", "1a2b"}, true},
        {"a record with the mark", {"game", "-session", "5e6f"}, true},
        {"no record of the id", {"game", "-session", "3c4d"}, false},
        // session-1a2b and session-5e6f are other clients'.
        {"the id in capitals", {"game", "-session", "1A2B"}, false},
        {"the id in other letters", {"game", "-session", "5E6f"}, false},
        {"no session", {"game", "1a2b"}, false},
        {"a relative folder", {"game", "-session", "relative"}, false},
        {"a relative folder with the mark", {"game", "-session", "marked-relative"}, false},
        {"a folder that is gone", {"game", "-session", "gone"}, false},
        {"a NUL in the folder", {"game", "-session", "nul"}, false},
        {"an id that leaves the folder", {"game", "-session", "x/y"}, false},
    };
    for (const auto& [name, enters] : beside) {
        if (name.rfind("session-", 0) == 0)
            cases.push_back({name, {"game", "-session", name.substr(8)}, enters});
    }
    std::string faults;
    for (const auto& c : cases) {
        if (chdir(elsewhere.c_str()) != 0)
            std::_Exit(2);
        const bool entered = platform_session_end::EnterRecordedStartFolder(c.arguments);
        std::string now(4096, '\0');
        const bool inGame = getcwd(now.data(), now.size()) != nullptr && now.c_str() == game;
        if (entered != c.enters || inGame != c.enters || platform_session_end::StartFolder() != now.c_str())
            faults += c.label + "; ";
    }
    // A record entered is written anew, with the mark; nothing else changed.
    for (const char* id : {"1a2b", "5e6f"}) {
        const std::string now = ReadWholeFile(g_recordFolder + "/session-" + id);
        if (now != kRecordMark + game)
            faults += std::string("session-") + id + " holds " + now + "; ";
    }
    for (const auto& [name, was] : before) {
        const std::string now = WhatLiesAt(g_recordFolder + "/" + name);
        if (now != (beside[name] ? WhatLiesAt(g_recordFolder + "/session-5e6f") : was))
            faults += name + " is now " + now + "; ";
    }
    if (WhatLiesAt(g_recordFolder + "/session-1A2B") != "nothing")
        faults += "a record written for another client's id; ";
    RemoveCaseFolderAndReport(base, faults);
}

TEST_F(SessionEnd, RestoredStartEntersOnlyTheFolderRecordedForItsClient)
{
    EXPECT_EXIT(EnterRecordedFoldersAndReport(), ::testing::ExitedWithCode(0), "faults: none\\.");
    if (geteuid() != 0)
        GTEST_SKIP() << "another account's record beside the records needs the superuser";
}

// The case of the records' prune, in its child process: records and other
// files made by hand, then starts. Says what differs from what it should
// be.
[[noreturn]] void KeepNewestRecordsAndReport()
{
    // A named pipe taken for a record would hold the start for good.
    alarm(60);
    char base[] = "/tmp/vesk-records-XXXXXX";
    if (mkdtemp(base) == nullptr)
        std::_Exit(2);
    g_recordFolder = std::string(base) + "/state";
    const std::string start = std::string(base) + "/game";
    std::filesystem::create_directories(start);
    std::filesystem::create_directories(g_recordFolder);
    const auto make = [&](const std::string& name, int minutesAgo) {
        WriteFileAged(g_recordFolder + "/" + name, kRecordMark + start, minutesAgo);
    };
    // Twelve records, "session-id1" the newest and "session-id12" the
    // oldest; then, older still, files of other names, with a record's
    // bytes.
    for (int i = 1; i <= 12; ++i)
        make("session-id" + std::to_string(i), 10 * i);
    const std::vector<std::string> others{"session-", "session-a b", "session-.hidden", "Session-old",
                                          "sessions-old", "session-old~", "notes.txt", "gsave.dat"};
    for (const std::string& name : others)
        make(name, 1000);
    // And beside them, files of a record's name that are not records.
    std::map<std::string, bool> beside;
    std::map<std::string, std::string> before;
    MakeFilesBesideRecords(start, &beside, &before);

    std::string faults;
    const auto expect = [&](const char* when, int newest, int oldest) {
        for (int i = 1; i <= 13; ++i) {
            const bool kept =
                access((g_recordFolder + "/session-id" + std::to_string(i)).c_str(), F_OK) == 0;
            if (kept != (i >= newest && i <= oldest))
                faults += std::string(when) + ": session-id" + std::to_string(i) + (kept ? " kept" : " gone") + "; ";
        }
        for (const std::string& name : others) {
            if (access((g_recordFolder + "/" + name).c_str(), F_OK) != 0)
                faults += std::string(when) + ": " + name + " gone; ";
        }
        for (const auto& [name, was] : before) {
            const std::string now = WhatLiesAt(g_recordFolder + "/" + name);
            if (now != was)
                faults += std::string(when) + ": " + name + " is now " + now + "; ";
        }
    };
    KeepStartFolderForSession(&CaseRecordFolder);
    expect("the first start", 1, 10);
    // The oldest kept restored: written anew, it counts as the newest; a
    // record made since pushes the next oldest out.
    if (!platform_session_end::EnterRecordedStartFolder({"game", "-session", "id10"}))
        faults += "the restored record not entered; ";
    make("session-id0", 1);
    KeepStartFolderForSession(&CaseRecordFolder);
    for (int i = 0; i <= 12; ++i) {
        const bool kept = access((g_recordFolder + "/session-id" + std::to_string(i)).c_str(), F_OK) == 0;
        if (kept != (i <= 8 || i == 10))
            faults += "the next start: session-id" + std::to_string(i) + (kept ? " kept" : " gone") + "; ";
    }
    RemoveCaseFolderAndReport(base, faults);
}

TEST_F(SessionEnd, StartKeepsOnlyTheTenNewestRecordsAndNothingElseGoes)
{
    EXPECT_EXIT(KeepNewestRecordsAndReport(), ::testing::ExitedWithCode(0), "faults: none\\.");
    if (geteuid() != 0)
        GTEST_SKIP() << "another account's record beside the records needs the superuser";
}

// The case of the uses of a record's name, in its child process: for each
// row, a folder of records whose names differ from one another only in
// case, then one use of a name. Says what differs from what it should be.
[[noreturn]] void UseRecordNamesAndReport()
{
    char base[] = "/tmp/vesk-record-names-XXXXXX";
    if (mkdtemp(base) == nullptr)
        std::_Exit(2);
    const std::string start = std::string(base) + "/game";
    const std::string another = std::string(base) + "/another";
    for (const std::string& folder : {start, another + "/abc", another + "/Old"})
        std::filesystem::create_directories(folder);
    if (chdir(start.c_str()) != 0)
        std::_Exit(2);
    g_recordFolder = std::string(base) + "/none";
    KeepStartFolderForSession(&CaseRecordFolder);
    // Records of other clients, each naming its own folder: "abc" and "Old"
    // of the kind, and "XYZ", the one a row asks for exactly.
    const std::map<std::string, std::string> records{
        {"session-abc", kRecordMark + another + "/abc"},
        {"Session-Old", another + "/Old"},
        {"session-XYZ", kRecordMark + another},
    };
    using Use = std::function<bool()>;
    const auto discard = [](const char* id) -> Use {
        return [id] {
            return platform_session_end::DiscardRecordIfAsked({"vesk-game", "-discard-session", id},
                                                               &CaseRecordFolder);
        };
    };
    const auto dropPrevious = [](const char* previous) -> Use {
        return [previous] {
            platform_session_end::SetClientId("2f3e41", previous);
            return true;
        };
    };
    const auto forget = [](const char* id) -> Use {
        return [id] {
            platform_session_end::SetClientId(id, "");
            ForgetStartFolderForSession();
            return true;
        };
    };
    const auto write = [](const char* id) -> Use {
        return [id] {
            platform_session_end::SetClientId(id, "");
            platform_session_end::RecordStartFolder();
            return true;
        };
    };
    const auto restore = [](const char* id, bool enters) -> Use {
        return [id, enters] {
            return platform_session_end::EnterRecordedStartFolder({"vesk-game", "-session", id}) == enters;
        };
    };
    const struct {
        const char* label;
        Use use;
        // The record that goes, or the one written (with the start folder).
        const char* gone;
        const char* written;
    } cases[] = {
        {"discard ABC", discard("ABC"), nullptr, nullptr},
        {"discard OLD", discard("OLD"), nullptr, nullptr},
        {"discard old", discard("old"), nullptr, nullptr},
        {"discard xyz", discard("xyz"), nullptr, nullptr},
        {"discard XYZ", discard("XYZ"), "session-XYZ", nullptr},
        {"the previous id ABC dropped", dropPrevious("ABC"), nullptr, nullptr},
        {"the previous id XYZ dropped", dropPrevious("XYZ"), "session-XYZ", nullptr},
        {"the quit of ABC", forget("ABC"), nullptr, nullptr},
        {"the quit of OLD", forget("OLD"), nullptr, nullptr},
        {"the quit of XYZ", forget("XYZ"), "session-XYZ", nullptr},
        {"the record of ABC written", write("ABC"), nullptr, "session-ABC"},
        {"the record of old written", write("old"), nullptr, "session-old"},
        {"the record of XYZ written", write("XYZ"), nullptr, "session-XYZ"},
        {"ABC restored", restore("ABC", false), nullptr, nullptr},
        {"OLD restored", restore("OLD", false), nullptr, nullptr},
        {"xyz restored", restore("xyz", false), nullptr, nullptr},
    };
    std::string faults;
    int row = 0;
    for (const auto& c : cases) {
        g_recordFolder = std::string(base) + "/state" + std::to_string(++row);
        std::filesystem::create_directories(g_recordFolder);
        for (const auto& [name, bytes] : records)
            WriteFileAged(g_recordFolder + "/" + name, bytes, 10);
        if (chdir(start.c_str()) != 0)
            std::_Exit(2);
        if (!c.use())
            faults += std::string(c.label) + ": not as asked; ";
        std::map<std::string, std::string> expected;
        for (const auto& [name, bytes] : records)
            expected[name] = bytes;
        if (c.gone != nullptr)
            expected.erase(c.gone);
        if (c.written != nullptr)
            expected[c.written] = kRecordMark + start;
        std::map<std::string, std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(g_recordFolder))
            found[entry.path().filename().string()] = ReadWholeFile(entry.path().string());
        if (found != expected) {
            faults += std::string(c.label) + ":";
            for (const auto& [name, bytes] : found)
                faults += " [" + name + ": " + bytes + "]";
            faults += "; ";
        }
    }
    RemoveCaseFolderAndReport(base, faults);
}

TEST_F(SessionEnd, EachUseOfARecordsNameActsOnThatNameExactly)
{
    EXPECT_EXIT(UseRecordNamesAndReport(), ::testing::ExitedWithCode(0), "faults: none\\.");
}

// The keeper of the lost display's cases, which also asks a question: with
// the display gone it is answered unshown, as if left unanswered.
void ReportKeeperAsking()
{
    ReportKeeper();
    const int answer = MessageBoxA(nullptr, "Keep?", "Game", MB_OKCANCEL);
    std::fprintf(stderr, "answer: %s; ", answer == IDCANCEL ? "cancel" : "other");
    std::fflush(stderr);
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
    const NoStrictStringChecks asan;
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
}

} // namespace
