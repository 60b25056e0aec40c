// A resize that comes from outside the program, for tests: the X server is
// asked directly, past Qt, so that the window hears of it as of a drag on
// its frame.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include "platform/Window.h"
#include "platform/qt/WindowInternal.h"

bool ResizeFromOutsideForTesting(HWND hwnd, int x, int y, int width, int height)
{
    QWidget* w = platform_internal::WidgetOf(hwnd);
    if (w == nullptr || !w->isWindow() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return false;
    xcb_connection_t* connection = x11->connection();
    const double ratio = w->devicePixelRatioF();
    const uint32_t values[] = {uint32_t(x * ratio), uint32_t(y * ratio), uint32_t(width * ratio),
                               uint32_t(height * ratio)};
    xcb_configure_window(connection, xcb_window_t(w->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(connection);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000 && (w->width() != width || w->height() != height))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return w->width() == width && w->height() == height;
}
