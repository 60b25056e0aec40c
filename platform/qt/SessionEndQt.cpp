// The window system's side of the session's end: the handlers' pipe wakes
// Qt's wait, and the session manager's request to save the program's data
// (commitDataRequest, sent when the desktop session ends) is taken as the
// session's end. Both only post WM_QUIT: the program ends from its own
// message pump.
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include "platform/SessionEnd.h"
#include "platform/Window.h"

void platform_session_end::WatchInWindowSystem()
{
    static bool watching = false;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (watching || app == nullptr || !Installed())
        return;
    watching = true;
    const auto postRequest = [] {
        if (TakeRequest())
            PostQuitMessage(0);
    };
    if (WakeDescriptor() >= 0) {
        auto* notifier = new QSocketNotifier(WakeDescriptor(), QSocketNotifier::Read, app);
        QObject::connect(notifier, &QSocketNotifier::activated, app, postRequest);
    }
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, [postRequest](QSessionManager&) {
        RequestFromSessionManager();
        postRequest();
    });
}
