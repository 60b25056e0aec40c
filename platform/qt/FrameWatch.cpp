// The window manager's frames around the program's top-level windows, on
// X11: it announces each frame it draws anew (_NET_FRAME_EXTENTS, as when
// it gives back the title bar of a window back from full screen, around a
// client area that stays where it is), and the window's frame step is
// queued, which keeps the frame where the program put it. Qt tells the
// widget nothing of it: the client area did not move.
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <xcb/xcb.h>

#include "platform/qt/WindowInternal.h"

namespace {

class FrameWatch : public QAbstractNativeEventFilter
{
public:
    explicit FrameWatch(xcb_atom_t frameExtents) : frameExtents_(frameExtents) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
        if (property->atom != frameExtents_)
            return false;
        // Queued, not run: Qt learns the frame's new size from this same
        // event after it has passed here.
        for (HWND hwnd : platform_internal::LiveWindows()) {
            QWidget* w = platform_internal::WidgetOf(hwnd);
            if (w != nullptr && w->isWindow() && w->internalWinId() == property->window)
                platform_internal::QueueFromQt(hwnd, platform_internal::kFrameStepMessage, 0, 0, false);
        }
        return false;
    }

private:
    xcb_atom_t frameExtents_;
};

} // namespace

void platform_internal::WatchFrames()
{
    static bool watching = false;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (watching || app == nullptr)
        return;
    watching = true;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    const char name[] = "_NET_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (reply == nullptr)
        return;
    // Kept for the life of the process, as the application is.
    app->installNativeEventFilter(new FrameWatch(reply->atom));
    std::free(reply);
}
