// The desktop's screen saver kept away while the active window refuses it:
// the freedesktop service's Inhibit and UnInhibit calls (against a stand-in
// service on the session bus, run by platform.ScreenSaverOnSessionBus under
// a private bus), and the quiet fallback where no bus is there.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Debug.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/qt/WindowInternal.h"
#include "platform/tests/WaitForEvents.h"

namespace {

// The screen-saver service as the desktop offers it: Inhibit answers a
// cookie, UnInhibit takes it back.
class FakeScreenSaver final : public QDBusVirtualObject
{
public:
    // Describes the service's interface: Inhibit takes two strings and answers an unsigned cookie;
    // UnInhibit takes a cookie.
    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.ScreenSaver\">"
            "<method name=\"Inhibit\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"u\" direction=\"out\"/></method>"
            "<method name=\"UnInhibit\"><arg type=\"u\" direction=\"in\"/></method>"
            "</interface>");
    }
    // Records each call in order. Inhibit always answers 4711, so the test can check that
    // UnInhibit gives back exactly that cookie. Other members return false and are left unhandled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("Inhibit")) {
            calls.push_back("Inhibit");
            connection.send(message.createReply(QVariant::fromValue(uint(4711))));
            return true;
        }
        if (message.member() == QLatin1String("UnInhibit")) {
            const uint cookie = message.arguments().value(0).toUInt();
            calls.push_back("UnInhibit " + std::to_string(cookie));
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    std::vector<std::string> calls;
};

// Read by SaverProc; each test sets it before activating the window.
bool g_refuse = false;

// Refuses the screen saver and monitor power-off (by returning 1) only while g_refuse is set;
// everything else goes to the default procedure.
LRESULT SaverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SYSCOMMAND && (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) && g_refuse)
        return 1;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

std::vector<std::string> g_notices;

class ScreenSaverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PlatformHasDisplay())
            GTEST_SKIP() << "no display and no offscreen Qt platform";
        // Static flag, so the window class is registered once per process, not once per test.
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = SaverProc;
            wc.lpszClassName = "ScreenSaverTestWindow";
            RegisterClassExA(&wc);
            registered = true;
        }
        hwnd_ = CreateWindowExA(0, "ScreenSaverTestWindow", "saver", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        // Reset before and after each test, so a hold left by one test does not carry into the
        // next.
        platform_internal::ResetScreenSaverForTesting();
        g_notices.clear();
        SetPlatformNoticeHandler([](const char* text) { g_notices.emplace_back(text); });
        // Counts every message box and answers IDOK for it, so a box never waits for a person; the
        // tests expect the count to stay 0.
        SetMessageBoxHookForTesting([this](HWND, const std::string&, const std::string&, UINT) {
            ++boxes_;
            return IDOK;
        });
    }
    void TearDown() override
    {
        if (hwnd_)
            DestroyWindow(hwnd_);
        platform_internal::ResetScreenSaverForTesting();
        SetPlatformNoticeHandler(nullptr);
        SetMessageBoxHookForTesting(nullptr);
    }

    // The window becomes active (or not), as its activation tells the layer.
    void Activate(bool active)
    {
        // Posts the layer's step message (TRUE for active, FALSE for not), then dispatches
        // everything queued, so the step has run by the time this returns.
        PostMessageA(hwnd_, platform_internal::kScreenSaverStepMessage, active ? TRUE : FALSE, 0);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }

    HWND hwnd_ = nullptr;
    int boxes_ = 0;
};

} // namespace

TEST_F(ScreenSaverTest, AnActiveWindowThatRefusesTheScreenSaverHoldsItOff)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus (platform.ScreenSaverOnSessionBus runs this on a private one)";
    // A second, named connection owns the service name, apart from the session-bus connection the
    // layer uses.
    QDBusConnection fakeBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-screensaver");
    FakeScreenSaver fake;
    // Registration fails when the name is already owned on this bus.
    if (!fakeBus.registerService("org.freedesktop.ScreenSaver"))
        GTEST_SKIP() << "a screen-saver service already runs on this bus";
    ASSERT_TRUE(fakeBus.registerVirtualObject("/org/freedesktop/ScreenSaver", &fake));

    // Not refused: nothing is asked of the desktop.
    g_refuse = false;
    Activate(true);
    (void)WaitForEvents("a call nobody asked for", std::chrono::milliseconds(200), [&] { return !fake.calls.empty(); });
    EXPECT_TRUE(fake.calls.empty());

    // Refused while active: held off until the window is no longer active.
    g_refuse = true;
    Activate(true);
    EXPECT_TRUE(WaitForEvents("the hold on the screen saver", std::chrono::seconds(2),
                              [] { return platform_internal::ScreenSaverInhibitedForTesting(); }));
    // A second activation while the hold is on adds no second Inhibit, as the exact list of calls
    // below shows.
    Activate(true); // asked again: still one hold
    Activate(false);
    EXPECT_TRUE(WaitForEvents("the hold let go", std::chrono::seconds(2), [&] { return fake.calls.size() >= 2; }));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"Inhibit", "UnInhibit 4711"}));
    EXPECT_FALSE(platform_internal::ScreenSaverInhibitedForTesting());
    EXPECT_TRUE(g_notices.empty());
    EXPECT_EQ(boxes_, 0);

    // Removes the object and the name, so later tests on this bus find no service.
    fakeBus.unregisterObject("/org/freedesktop/ScreenSaver");
    fakeBus.unregisterService("org.freedesktop.ScreenSaver");
    QDBusConnection::disconnectFromBus("fake-screensaver");
}

TEST_F(ScreenSaverTest, WithoutABusTheRefusalCostsOneLogLineAndNoBox)
{
    if (QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "a session bus is there";
    g_refuse = true;
    // Three activation steps, yet only one notice is expected.
    Activate(true);
    Activate(false);
    Activate(true);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(Cp932ToUtf8(g_notices[0]), "・スクリーンセーバーの抑止...利用できません(no session bus)");
    EXPECT_EQ(boxes_, 0);
    EXPECT_FALSE(platform_internal::ScreenSaverInhibitedForTesting());
}

TEST_F(ScreenSaverTest, WithoutTheServiceTheRefusalCostsOneLogLineAndNoBox)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.ScreenSaver"))
        GTEST_SKIP() << "a screen-saver service runs on this bus";
    g_refuse = true;
    Activate(true);
    // Each round dispatches the queue and flushes pending platform notices, until one reaches the
    // handler.
    EXPECT_TRUE(WaitForEvents("the log line of the missing service", std::chrono::seconds(2), [] {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
        platform_internal::FlushPlatformNotices();
        return !g_notices.empty();
    }));
    ASSERT_EQ(g_notices.size(), 1u);
    // Only the notice's mention of the screen saver is checked, not its whole text.
    EXPECT_NE(Cp932ToUtf8(g_notices[0]).find("スクリーンセーバー"), std::string::npos);
    EXPECT_EQ(boxes_, 0);
    EXPECT_FALSE(platform_internal::ScreenSaverInhibitedForTesting());
}
