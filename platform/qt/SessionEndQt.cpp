// The window system's side of the session's end: the handlers' pipe wakes
// Qt's wait; the layer is the program's client of the desktop's session
// manager (XSMP): its die message is the session's end and posts WM_QUIT,
// so the program ends from its own message pump; its save request runs the
// keeper, and the program plays on; and a lost connection to the X server
// runs the keeper before the process ends. At each save request the
// session manager is also told how to start the program again, how to
// start a copy of it and how to discard what it keeps for the client,
// every value byte for byte as the system spells it. A session manager
// that does not answer the start's registration within a few seconds is
// given up on, and the program goes on without one.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#include "platform/Cp932.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/SessionEnd.h"
#include "platform/Window.h"

namespace {

void PostRequest()
{
    if (platform_session_end::TakeRequest())
        PostQuitMessage(0);
}

// Qt's X11 back end ends the process with exit(1) when its connection to
// the X server breaks: from inside its event processing, or from inside an
// Xlib call of the OpenGL display, both on the main thread. exit() first
// destroys the calling thread's thread_local objects, before any static
// object is destroyed and any exit handler runs: the destructor of this
// one, made on the main thread, sees the program whole, and the keeper
// writes there; then the process ends at once. It looks at the connection
// only, never at the window.
struct DisplayLossWatch
{
    xcb_connection_t* connection = nullptr;

    ~DisplayLossWatch()
    {
        if (connection == nullptr || xcb_connection_has_error(connection) == 0)
            return;
        platform_session_end::MarkDisplayLost();
        platform_session_end::KeepSession();
        // The rest of the exit would destroy static objects that the
        // program's other threads (the sound device's mixing above all) may
        // still be using, for nothing: the window system is gone and the
        // session is written. The process ends here, with the status the
        // window system's library ends it with.
        std::fflush(nullptr);
        _exit(1);
    }
};

// The program as the system spells it, to be run again: the file this
// process runs. One replaced while the program runs (an update) reads
// "PATH (deleted)", and the program to start again is the one now at PATH.
std::string ProgramPath()
{
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || size_t(length) >= path.size())
        return std::string();
    path.resize(size_t(length));
    const std::string deleted = " (deleted)";
    struct stat info;
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0 &&
        stat(path.c_str(), &info) != 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string UserName()
{
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : std::string();
}

SmPropValue Value(const std::string& bytes)
{
    return SmPropValue{int(bytes.size()), const_cast<char*>(bytes.data())};
}

std::vector<SmPropValue> Values(const std::vector<std::string>& list)
{
    std::vector<SmPropValue> values;
    for (const std::string& bytes : list)
        values.push_back(Value(bytes));
    return values;
}

SmProp ListProperty(const char* name, std::vector<SmPropValue>& values)
{
    return SmProp{const_cast<char*>(name), const_cast<char*>(SmLISTofARRAY8), int(values.size()), values.data()};
}

// How the session starts the program again: the program itself with the
// options it was started with, then "-session" and its client id, run as
// it stands, or run as the program with that argument vector in the
// session's CurrentDirectory. Either way it finds the folder it was started
// in from the record of its client id (KeepStartFolderForSession), so the
// command is the same at every save. A copy (the clone) is the program with
// the same options, a new client. What the session manager runs to discard
// the client's saved state is the program again, which removes the record
// of the client's start folder (DiscardSessionRecordIfAsked), behind nice:
// xsm deleting a saved session runs a discard command's first value alone,
// and nice alone only prints a number where the program alone would start
// the game. xsm joins the command into a line for the shell otherwise, so
// it is told only when each of its values stands for itself there,
// whatever the folders are called: without it, the record goes among the
// old ones a start removes. Each value goes as its bytes with their own
// length: the toolkit's wrapper would count a value's length in UTF-16
// units and cut it.
void TellHowToRestart(SmcConn connection)
{
    const std::string program = ProgramPath();
    const std::string user = UserName();
    const std::string& folder = platform_session_end::StartFolder();
    const std::string& id = platform_session_end::ClientId();
    char restartIfRunning = SmRestartIfRunning;

    std::vector<std::string> clone{program};
    const std::vector<std::string> options =
        platform_session_end::StartOptions(platform_session_end::StartArguments());
    clone.insert(clone.end(), options.begin(), options.end());
    std::vector<std::string> restart = clone;
    restart.insert(restart.end(), {"-session", id});
    const std::vector<std::string> discard{"/usr/bin/nice", program, "-discard-session", id};

    SmPropValue programValue = Value(program);
    SmPropValue userValue = Value(user);
    SmPropValue folderValue = Value(folder);
    std::vector<SmPropValue> cloneValues = Values(clone);
    std::vector<SmPropValue> restartValues = Values(restart);
    std::vector<SmPropValue> discardValues = Values(discard);
    SmPropValue hint{1, &restartIfRunning};
    SmProp programProperty{const_cast<char*>(SmProgram), const_cast<char*>(SmARRAY8), 1, &programValue};
    SmProp userProperty{const_cast<char*>(SmUserID), const_cast<char*>(SmARRAY8), 1, &userValue};
    SmProp folderProperty{const_cast<char*>(SmCurrentDirectory), const_cast<char*>(SmARRAY8), 1, &folderValue};
    SmProp cloneProperty = ListProperty(SmCloneCommand, cloneValues);
    SmProp restartProperty = ListProperty(SmRestartCommand, restartValues);
    SmProp discardProperty = ListProperty(SmDiscardCommand, discardValues);
    SmProp hintProperty{const_cast<char*>(SmRestartStyleHint), const_cast<char*>(SmCARD8), 1, &hint};
    std::vector<SmProp*> properties{&userProperty, &hintProperty};
    if (!program.empty()) {
        properties.push_back(&programProperty);
        properties.push_back(&cloneProperty);
    }
    if (!program.empty() && !id.empty()) {
        properties.push_back(&restartProperty);
        if (std::all_of(discard.begin(), discard.end(), &platform_session_end::IsShellWord))
            properties.push_back(&discardProperty);
    }
    if (!folder.empty())
        properties.push_back(&folderProperty);
    SmcSetProperties(connection, int(properties.size()), properties.data());
}

SmcConn g_connection = nullptr;
QSocketNotifier* g_connectionNotifier = nullptr;

// A checkpoint, or a logout that another program may still cancel: the
// session is written (a save of the session's data: global, or both) before
// the answer goes back, and the program plays on; the die message, a signal
// or the display's end ends it. The save of a new client's own state, which
// the protocol asks for at once, writes nothing but the record.
void OnSaveYourself(SmcConn connection, SmPointer, int saveType, Bool, int, Bool)
{
    TellHowToRestart(connection);
    platform_session_end::RecordStartFolder();
    if (saveType != SmSaveLocal)
        platform_session_end::KeepSession();
    SmcSaveYourselfDone(connection, True);
}

void OnDie(SmcConn, SmPointer)
{
    platform_session_end::RequestFromSessionManager();
    PostRequest();
}

void OnSaveComplete(SmcConn, SmPointer) {}

void OnShutdownCancelled(SmcConn, SmPointer) {}

// The library's own handler ends the process when the session manager's
// connection breaks (the session manager ended before the program): the
// program plays on without it.
void OnIceIOError(IceConn) {}

// How long the start waits for the session manager's answer. One answers
// a new client at once; the library itself would wait for ever on one that
// is stopped, busy, or not a session manager at all.
constexpr int kAnswerSeconds = 5;

// The registration with the session manager, made on a thread of its own
// while the main thread waits for it (the library has no time limit), and
// shared by the two. The main thread waits up to the limit, or until a
// signal asks the program to end; then it either takes the connection, the
// opening thread having ended, or gives up on it for good. Once given up,
// the opening thread alone touches the library (the main thread never does
// again in the process, and the toolkit's own client is kept away): should
// the answer ever come, it closes the connection itself. It touches nothing
// but this object and its own copies (and the environment, which the
// library reads and the layer has set by then).
struct Opening
{
    std::mutex mutex;
    bool answered = false;
    bool givenUp = false;
    SmcConn connection = nullptr;
    std::string clientId;
    std::string error;
    // The opening thread's word to the main thread, written once answered
    // unless given up (the main thread closes it once it no longer waits).
    int done[2] = {-1, -1};
};

void Open(const std::shared_ptr<Opening>& opening, std::string address, const std::string& previousId)
{
    SmcCallbacks callbacks{};
    callbacks.save_yourself.callback = &OnSaveYourself;
    callbacks.die.callback = &OnDie;
    callbacks.save_complete.callback = &OnSaveComplete;
    callbacks.shutdown_cancelled.callback = &OnShutdownCancelled;
    char* id = nullptr;
    char error[256] = "";
    char* previous = previousId.empty() ? nullptr : const_cast<char*>(previousId.c_str());
    SmcConn connection = SmcOpenConnection(address.data(), nullptr, SmProtoMajor, SmProtoMinor,
                                           SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask |
                                               SmcShutdownCancelledProcMask,
                                           &callbacks, previous, &id, sizeof error, error);
    const std::lock_guard<std::mutex> lock(opening->mutex);
    if (opening->givenUp) {
        if (connection != nullptr)
            SmcCloseConnection(connection, 0, nullptr);
    } else {
        opening->answered = true;
        opening->connection = connection;
        opening->clientId = id != nullptr ? id : "";
        opening->error = error;
        const char byte = 1;
        const ssize_t written = write(opening->done[1], &byte, 1);
        (void)written;
    }
    std::free(id);
}

// Waits until the opening thread has its answer, the limit passes or a
// signal asks the program to end (its wake-up is left for the message
// queue to take).
void WaitForAnswer(int done)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(kAnswerSeconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
        if (left <= 0)
            return;
        pollfd fds[] = {{done, POLLIN, 0}, {platform_session_end::WakeDescriptor(), POLLIN, 0}};
        const int ready = poll(fds, fds[1].fd >= 0 ? 2 : 1, int(left));
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return;
    }
}

// The connection, once the session manager has answered within the limit;
// null otherwise (the log says why).
SmcConn OpenConnection(const std::string& address, const std::string& previousId, std::string* clientId)
{
    auto opening = std::make_shared<Opening>();
    if (pipe2(opening->done, O_CLOEXEC) != 0)
        return nullptr;
    std::thread opener([opening, address, previousId] { Open(opening, address, previousId); });
    WaitForAnswer(opening->done[0]);
    bool answered = false;
    {
        const std::lock_guard<std::mutex> lock(opening->mutex);
        answered = opening->answered;
        opening->givenUp = !answered;
    }
    close(opening->done[0]);
    close(opening->done[1]);
    if (!answered) {
        opener.detach();
        if (!SessionEnding()) {
            const std::string text = "session manager: no answer within " + std::to_string(kAnswerSeconds) +
                                     " s; the program goes on without one";
            PlatformNotice(text.c_str());
        }
        return nullptr;
    }
    opener.join();
    if (opening->connection == nullptr) {
        const std::string text = "session manager: " + SystemNameToCp932(opening->error);
        PlatformNotice(text.c_str());
        return nullptr;
    }
    *clientId = opening->clientId;
    return opening->connection;
}

void TalkToSessionManager(QGuiApplication* app)
{
    const std::string& address = platform_session_end::SessionManagerAddress();
    if (address.empty() || QGuiApplication::platformName() != QStringLiteral("xcb"))
        return;
    IceSetIOErrorHandler(&OnIceIOError);
    // An id the library cannot take is not passed to it: the program
    // registers as a new client.
    const std::string previousId = platform_session_end::RestoredClientId(platform_session_end::StartArguments());
    std::string id;
    g_connection = OpenConnection(address, previousId, &id);
    if (g_connection == nullptr)
        return;
    platform_session_end::SetClientId(id, previousId);
    g_connectionNotifier =
        new QSocketNotifier(IceConnectionNumber(SmcGetIceConnection(g_connection)), QSocketNotifier::Read, app);
    QObject::connect(g_connectionNotifier, &QSocketNotifier::activated, app, [] {
        const IceProcessMessagesStatus status = IceProcessMessages(SmcGetIceConnection(g_connection), nullptr, nullptr);
        if (status != IceProcessMessagesSuccess)
            platform_session_end::StopTalkingToSessionManager();
    });
}

} // namespace

void platform_session_end::StopTalkingToSessionManager()
{
    if (g_connection == nullptr)
        return;
    g_connectionNotifier->setEnabled(false);
    g_connectionNotifier->deleteLater();
    g_connectionNotifier = nullptr;
    SmcCloseConnection(g_connection, 0, nullptr);
    g_connection = nullptr;
}

void platform_session_end::WatchInWindowSystem()
{
    static bool watching = false;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (watching || app == nullptr || !Installed())
        return;
    watching = true;
    if (WakeDescriptor() >= 0) {
        auto* notifier = new QSocketNotifier(WakeDescriptor(), QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, app, &PostRequest);
    }
    // The folder the program is in now is the one it was started in, unless
    // it said so earlier (KeepStartFolderForSession).
    (void)StartFolder();
    // The programs this one starts find the session manager, as they would
    // have without the layer's own client.
    if (!SessionManagerAddress().empty() && !qEnvironmentVariableIsSet("SESSION_MANAGER"))
        qputenv("SESSION_MANAGER", QByteArray::fromStdString(SessionManagerAddress()));
    TalkToSessionManager(app);
    WatchDisplay();
}

bool platform_session_end::WindowSystemMade()
{
    return QCoreApplication::instance() != nullptr;
}

void platform_session_end::WatchDisplay()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!HasKeeper() || x11 == nullptr || x11->connection() == nullptr)
        return;
    // Made as late as it can be: thread_local objects are destroyed in the
    // reverse order of their making, and those the keeper's writing uses
    // must still be there. The layer's own are made now, before the watch.
    (void)FileLastFault();
    (void)Cp932ToUtf8("");
    (void)Utf8ToCp932("");
    thread_local DisplayLossWatch watch;
    watch.connection = x11->connection();
}
