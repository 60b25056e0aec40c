// The window system's side of the session's end: the handlers' pipe wakes
// Qt's wait; the session manager's die message (which Qt hands the
// application as a Quit event) is the session's end and posts WM_QUIT, so
// the program ends from its own message pump; its save request runs the
// keeper, and the program plays on; and a lost connection to the X server
// runs the keeper before the process ends. The session manager is also told
// how to start the program again where it was started.
#include <QDir>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStringList>
#include <QtGui/qguiapplication_platform.h>
#include <cstdio>
#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/SessionEnd.h"
#include "platform/Window.h"

namespace {

void PostRequest()
{
    if (platform_session_end::TakeRequest())
        PostQuitMessage(0);
}

// The session manager's die message reaches the application as a Quit
// event. Qt's own handling would close the windows, which the program takes
// as the close box (with its question); it is the session's end instead.
class SessionManagerQuit : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
            return false;
        platform_session_end::RequestFromSessionManager();
        PostRequest();
        return true;
    }
};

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

// A restored session starts its programs again with the commands they
// registered, from a folder of the session manager's own, while this
// program finds its title's files from the folder it was started in. The
// command registered enters that folder first: a fixed script for the
// shell, to which the folder and the program's own command are arguments,
// never part of the script's text, whatever characters they hold. The
// session's CurrentDirectory names the folder too, for the managers that
// start a program there.
const char kShell[] = "/bin/sh";
const char kEnterFolderScript[] = "cd \"$1\" && shift && exec \"$@\"";

QString g_startFolder;
// The command last registered: a save request may ask for both the
// session's state and its data, and the command is wrapped only once.
QStringList g_registeredRestart;

void TellHowToRestart(QSessionManager& manager)
{
    if (g_startFolder.isEmpty())
        return;
    manager.setManagerProperty(QStringLiteral("CurrentDirectory"), g_startFolder);
    const QStringList command = manager.restartCommand();
    if (command.isEmpty() || command == g_registeredRestart)
        return;
    g_registeredRestart = QStringList{kShell, "-c", kEnterFolderScript, kShell, g_startFolder} + command;
    manager.setRestartCommand(g_registeredRestart);
}

} // namespace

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
    app->installEventFilter(new SessionManagerQuit(app));
    // The program never changes its working folder: it is the one it was
    // started in.
    g_startFolder = QDir::currentPath();
    // A checkpoint, or a logout that another program may still cancel: the
    // session is written before the answer goes back, and the program plays
    // on. The die message, a signal or the display's end ends it. Each save
    // request says again how to restart the program (the toolkit puts its
    // own command back before it asks).
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager& manager) {
        TellHowToRestart(manager);
        KeepSession();
    });
    QObject::connect(app, &QGuiApplication::saveStateRequest, app, &TellHowToRestart);
    WatchDisplay();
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
