// Keeping the desktop's screen saver and monitor power-off away while the
// program's window is active and its window procedure refuses them (the
// answer to WM_SYSCOMMAND with SC_SCREENSAVE or SC_MONITORPOWER), through
// the freedesktop screen-saver service on the session bus. Calls are made
// without waiting; a bus or service that is not there costs one notice.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QString>
#include <deque>
#include <string>

#include "platform/Cp932.h"
#include "platform/Debug.h"
#include "platform/Gdi.h"
#include "platform/Window.h"
#include "platform/qt/WindowInternal.h"

namespace {

const char kService[] = "org.freedesktop.ScreenSaver";
const char kPath[] = "/org/freedesktop/ScreenSaver";

struct Inhibitor
{
    bool wanted = false;   // what the program asked for last
    bool pending = false;  // an Inhibit call is on its way
    bool held = false;     // a cookie is held
    uint cookie = 0;
    bool noticeGiven = false;
    std::deque<std::string> notices; // from Qt's callbacks, told at dispatch
};

Inhibitor& State()
{
    static Inhibitor state;
    return state;
}

void Notice(const std::string& utf8Reason)
{
    Inhibitor& s = State();
    if (s.noticeGiven)
        return;
    s.noticeGiven = true;
    s.notices.push_back(Utf8ToCp932("・スクリーンセーバーの抑止...利用できません(" + utf8Reason + ")"));
}

void ReleaseCookie()
{
    Inhibitor& s = State();
    if (!s.held)
        return;
    s.held = false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "UnInhibit");
    call << s.cookie;
    QDBusConnection::sessionBus().asyncCall(call);
}

void Want(bool inhibit)
{
    Inhibitor& s = State();
    s.wanted = inhibit;
    if (!inhibit) {
        ReleaseCookie();
        return;
    }
    if (s.held || s.pending)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Notice("no session bus");
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Inhibit");
    const QString application =
        QCoreApplication::applicationName().isEmpty() ? QStringLiteral("vesk") : QCoreApplication::applicationName();
    call << application << QStringLiteral("game window active");
    s.pending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* w) {
        Inhibitor& st = State();
        st.pending = false;
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            Notice(reply.error().name().toStdString());
        } else {
            st.cookie = reply.value();
            st.held = true;
            // Let go at once when the window stopped wanting it meanwhile.
            if (!st.wanted)
                ReleaseCookie();
        }
        w->deleteLater();
    });
}

} // namespace

namespace platform_internal {

void RunScreenSaverStep(HWND hwnd, bool active)
{
    bool refuse = false;
    if (active && IsLive(hwnd)) {
        refuse = SendMessageA(hwnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0) == 1;
        if (!refuse && IsLive(hwnd))
            refuse = SendMessageA(hwnd, WM_SYSCOMMAND, SC_MONITORPOWER, 2) == 1;
    }
    Want(refuse);
    FlushPlatformNotices();
}

void FlushPlatformNotices()
{
    Inhibitor& s = State();
    while (!s.notices.empty()) {
        const std::string text = s.notices.front();
        s.notices.pop_front();
        PlatformNotice(text.c_str());
    }
}

bool ScreenSaverInhibitedForTesting()
{
    return State().held;
}

void ResetScreenSaverForTesting()
{
    Inhibitor& s = State();
    Want(false);
    s.noticeGiven = false;
    s.notices.clear();
}

} // namespace platform_internal
