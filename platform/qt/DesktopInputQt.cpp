// Input for tests, delivered as a desktop delivers it: through Qt's window
// system road (the road of a platform plug-in's events) into the windows'
// own event handlers, so that focus, activation, popups and the order of
// presses and releases within a frame are what a real session gives.
#include <QCursor>
#include <QGuiApplication>
#include <QWindow>

#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/qt/WindowWidget.h"

// Qt's entries for window-system events made by hand (exported by QtGui for
// its test library): they deliver at once, as a platform plug-in does.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace {

Qt::MouseButtons g_buttons;
Qt::KeyboardModifiers g_modifiers;

Qt::MouseButton ButtonOf(int vk)
{
    switch (vk) {
    case VK_LBUTTON: return Qt::LeftButton;
    case VK_RBUTTON: return Qt::RightButton;
    case VK_MBUTTON: return Qt::MiddleButton;
    default: return Qt::NoButton;
    }
}

Qt::KeyboardModifier ModifierOf(int vk)
{
    switch (vk) {
    case VK_SHIFT: return Qt::ShiftModifier;
    case VK_CONTROL: return Qt::ControlModifier;
    case VK_MENU: return Qt::AltModifier;
    default: return Qt::NoModifier;
    }
}

int Timestamp()
{
    return int(GetPlatformClock().NowNanoseconds() / 1'000'000);
}

// The window under the cursor takes the mouse (Qt hands it on to an open
// popup, which holds the mouse while it is open).
QWindow* MouseWindow(QPoint global)
{
    if (QWindow* w = QGuiApplication::topLevelAt(global))
        return w;
    return QGuiApplication::focusWindow();
}

QString TextOf(int qtKey, bool keypad)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return QString(QChar((g_modifiers & Qt::ShiftModifier) ? qtKey : qtKey - Qt::Key_A + 'a'));
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || qtKey == Qt::Key_Space ||
        (keypad && qtKey >= Qt::Key_Asterisk && qtKey <= Qt::Key_Slash))
        return QString(QChar(qtKey));
    return QString();
}

} // namespace

namespace platform_input {

void DesktopMoveCursor(int x, int y)
{
    if (!QGuiApplication::instance())
        return;
    QCursor::setPos(x, y);
    // A platform whose cursor does not report its moves (the offscreen one
    // does) still sees the mouse move over the window.
    const QPoint global(x, y);
    if (QWindow* w = MouseWindow(global))
        qt_handleMouseEvent(w, w->mapFromGlobal(global), global, g_buttons, Qt::NoButton, QEvent::MouseMove,
                            g_modifiers, Timestamp());
}

void DesktopKey(int vk, bool down)
{
    if (!QGuiApplication::instance())
        return;
    if (const Qt::MouseButton button = ButtonOf(vk); button != Qt::NoButton) {
        const QPoint global = QCursor::pos();
        QWindow* w = MouseWindow(global);
        g_buttons.setFlag(button, down);
        if (w != nullptr)
            qt_handleMouseEvent(w, w->mapFromGlobal(global), global, g_buttons, button,
                                down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, g_modifiers,
                                Timestamp());
        return;
    }
    bool keypad = false;
    const int qtKey = QtKeyOf(UINT(vk), &keypad);
    if (qtKey == 0)
        return;
    // As on the desktop, a modifier's press already carries it and its
    // release no longer does.
    g_modifiers.setFlag(ModifierOf(vk), down);
    Qt::KeyboardModifiers mods = g_modifiers;
    if (keypad)
        mods |= Qt::KeypadModifier;
    // Keys go to the focused window; without one the desktop gives them to
    // nobody.
    if (QWindow* w = QGuiApplication::focusWindow())
        qt_handleKeyEvent(w, down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, mods, TextOf(qtKey, keypad));
}

void DesktopReset()
{
    g_buttons = Qt::NoButton;
    g_modifiers = Qt::NoModifier;
}

} // namespace platform_input
