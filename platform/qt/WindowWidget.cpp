#include "platform/qt/WindowWidget.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <string>

#include "platform/Cp932.h"
#include "platform/Input.h"
#include "platform/qt/GdiInternal.h"
#include "platform/qt/WindowInternal.h"

using platform_internal::QueueFromQt;

namespace {

WPARAM MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    WPARAM w = 0;
    if (buttons & Qt::LeftButton)
        w |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        w |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        w |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier)
        w |= MK_SHIFT;
    if (mods & Qt::ControlModifier)
        w |= MK_CONTROL;
    return w;
}

LPARAM PointParam(int x, int y)
{
    return MAKELPARAM(static_cast<short>(x), static_cast<short>(y));
}

// Repeat count 1, the scan code, the Alt bit, and the key's previous state.
LPARAM KeyParam(QKeyEvent* e, bool down)
{
    DWORD l = 1;
    l |= (e->nativeScanCode() & 0xFF) << 16;
    if (e->modifiers() & Qt::AltModifier)
        l |= 1u << 29;
    if (!down || e->isAutoRepeat())
        l |= 1u << 30;
    if (!down)
        l |= 1u << 31;
    return static_cast<LPARAM>(l);
}

bool IsSystemKey(QKeyEvent* e, UINT vk)
{
    return (e->modifiers() & Qt::AltModifier) || vk == VK_MENU || vk == VK_F10;
}

} // namespace

UINT VirtualKeyOf(int key, bool keypad)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : 0;
    case Qt::Key_Plus: return keypad ? VK_ADD : 0;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : 0;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : 0;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : 0;
    case Qt::Key_Henkan: return VK_CONVERT;
    case Qt::Key_Muhenkan: return VK_NONCONVERT;
    case Qt::Key_Kanji: return VK_KANJI;
    default: return 0;
    }
}

WindowWidget::WindowWidget(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void WindowWidget::Post(UINT message, WPARAM wParam, LPARAM lParam, bool input)
{
    if (hwnd_)
        QueueFromQt(hwnd_, message, wParam, lParam, input);
}

bool WindowWidget::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::WindowActivate:
        Post(WM_ACTIVATE, WA_ACTIVE, 0);
        if (isWindow())
            Post(platform_internal::kScreenSaverStepMessage, TRUE, 0);
        break;
    case QEvent::WindowDeactivate:
        platform_input::OnWindowFocusLost();
        Post(WM_ACTIVATE, WA_INACTIVE, 0);
        if (isWindow())
            Post(platform_internal::kScreenSaverStepMessage, FALSE, 0);
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void WindowWidget::closeEvent(QCloseEvent* e)
{
    // The window closes only if the program destroys it; a disabled window
    // is not even asked.
    e->ignore();
    if (isEnabled())
        Post(WM_CLOSE, 0, 0);
}

void WindowWidget::resizeEvent(QResizeEvent* e)
{
    // A size the program did not give (the user dragged the frame, or the
    // window manager chose one) is answered by the queued sizing step.
    if (hwnd_ && isWindow() && e->spontaneous() && !isFullScreen() && !isMaximized() && !isMinimized())
        platform_internal::NoteOutsideResize(hwnd_, pos().x(), pos().y(), width(), height());
    else if (hwnd_ && isWindow() && !e->spontaneous() && !isFullScreen())
        platform_internal::NoteGivenGeometry(hwnd_); // the program's own change, however made
    WPARAM kind = SIZE_RESTORED;
    if (isMinimized())
        kind = SIZE_MINIMIZED;
    else if (isMaximized())
        kind = SIZE_MAXIMIZED;
    Post(WM_SIZE, kind, MAKELPARAM(width(), height()));
}

void WindowWidget::moveEvent(QMoveEvent* e)
{
    // The user moved the window without resizing it: the frame's new place
    // is where a later sizing starts from.
    if (hwnd_ && isWindow() && e->spontaneous() && width() == hwnd_->givenWidth &&
        height() == hwnd_->givenHeight && !isFullScreen() && !isMaximized() && !isMinimized()) {
        hwnd_->givenX = pos().x();
        hwnd_->givenY = pos().y();
    }
    QPoint origin = isWindow() ? geometry().topLeft() : pos();
    Post(WM_MOVE, 0, PointParam(origin.x(), origin.y()));
}

void WindowWidget::paintEvent(QPaintEvent* e)
{
    // The program paints on WM_PAINT; until it does, the area stays black.
    if (hwnd_ && hwnd_->drawnByQt) {
        if (isWindow())
            QPainter(this).fillRect(rect(), palette().window());
        return;
    }
    QPainter painter(this);
    if (hwnd_ && platform_internal::PaintWindowPicture(hwnd_, painter, e->rect()))
        return;
    painter.fillRect(rect(), Qt::black);
    if (hwnd_)
        hwnd_->needsPaint = true;
}

void WindowWidget::keyPressEvent(QKeyEvent* e)
{
    if (!hwnd_)
        return;
    const bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
    UINT vk = VirtualKeyOf(e->key(), keypad);
    // Punctuation keys are known by their place on the keyboard, as the
    // desktop the program was made for names them.
    if (vk == 0 && !keypad)
        vk = platform_input::OemVirtualKeyOf(e->nativeScanCode(), platform_input::CurrentKeyLayout());
    std::string text;
    const QString typed = e->text();
    if (!typed.isEmpty() && typed.at(0).unicode() >= 0x20 && typed.at(0).unicode() != 0x7F)
        text = Utf8ToCp932(typed.toStdString());
    else if (vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE)
        text = std::string(1, static_cast<char>(vk));
    if (!e->isAutoRepeat())
        hwnd_->altAlone = vk == VK_MENU;
    if (vk != 0) {
        platform_input::OnWindowKey(static_cast<int>(vk), true);
        if (e->nativeScanCode() != 0)
            heldKeys_[e->nativeScanCode()] = vk;
    }
    if (vk == 0) {
        // A key with no virtual-key code still types its text.
        for (unsigned char c : text)
            Post(WM_CHAR, c, 1, true);
        return;
    }
    const UINT message = IsSystemKey(e, vk) ? WM_SYSKEYDOWN : WM_KEYDOWN;
    platform_internal::QueueKeyDown(hwnd_, message, vk, KeyParam(e, true), std::move(text));
}

void WindowWidget::keyReleaseEvent(QKeyEvent* e)
{
    if (e->isAutoRepeat())
        return;
    UINT vk = VirtualKeyOf(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
    if (vk == 0 && !(e->modifiers() & Qt::KeypadModifier))
        vk = platform_input::OemVirtualKeyOf(e->nativeScanCode(), platform_input::CurrentKeyLayout());
    if (auto held = heldKeys_.find(e->nativeScanCode()); e->nativeScanCode() != 0 && held != heldKeys_.end()) {
        vk = held->second;
        heldKeys_.erase(held);
    }
    if (vk == 0)
        return;
    platform_input::OnWindowKey(static_cast<int>(vk), false);
    if (vk == VK_MENU && hwnd_) {
        hwnd_->keyMenuOnAltUp = hwnd_->altAlone;
        hwnd_->altAlone = false;
    }
    Post(IsSystemKey(e, vk) ? WM_SYSKEYUP : WM_KEYUP, vk, KeyParam(e, false), true);
}

void WindowWidget::PostMouse(UINT message, QMouseEvent* e)
{
    QPoint p = e->position().toPoint();
    if (hwnd_)
        platform_internal::MapWidgetPointToClient(hwnd_, &p.rx(), &p.ry());
    const QPoint g = e->globalPosition().toPoint();
    platform_internal::NoteCursorPosition(g.x(), g.y());
    Post(WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, message), true);
    Post(message, MouseKeyState(e->buttons(), e->modifiers()), PointParam(p.x(), p.y()), true);
}

void WindowWidget::mouseMoveEvent(QMouseEvent* e)
{
    PostMouse(WM_MOUSEMOVE, e);
}

namespace {

int ButtonKey(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return VK_LBUTTON;
    case Qt::RightButton: return VK_RBUTTON;
    case Qt::MiddleButton: return VK_MBUTTON;
    default: return 0;
    }
}

} // namespace

void WindowWidget::mousePressEvent(QMouseEvent* e)
{
    if (hwnd_)
        hwnd_->altAlone = false;
    if (int key = ButtonKey(e->button()))
        platform_input::OnWindowKey(key, true);
    switch (e->button()) {
    case Qt::LeftButton: PostMouse(WM_LBUTTONDOWN, e); break;
    case Qt::RightButton: PostMouse(WM_RBUTTONDOWN, e); break;
    case Qt::MiddleButton: PostMouse(WM_MBUTTONDOWN, e); break;
    default: break;
    }
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (int key = ButtonKey(e->button()))
        platform_input::OnWindowKey(key, false);
    switch (e->button()) {
    case Qt::LeftButton: PostMouse(WM_LBUTTONUP, e); break;
    case Qt::RightButton: PostMouse(WM_RBUTTONUP, e); break;
    case Qt::MiddleButton: PostMouse(WM_MBUTTONUP, e); break;
    default: break;
    }
}

namespace {

// The frame's sizing edges are the window manager's and it tells nobody
// about double clicks on them: a resizable window takes a left double
// click within this many pixels of its client area's edge as one.
constexpr int kSizingEdgeBand = 4;

// The WM_NCHITTEST sizing code of a point in the edge band, 0 elsewhere.
int SizingEdgeAt(const QWidget* w, QPoint p)
{
    const bool left = p.x() < kSizingEdgeBand;
    const bool right = p.x() >= w->width() - kSizingEdgeBand;
    const bool top = p.y() < kSizingEdgeBand;
    const bool bottom = p.y() >= w->height() - kSizingEdgeBand;
    if (top)
        return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom)
        return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    return left ? HTLEFT : right ? HTRIGHT : 0;
}

} // namespace

void WindowWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (hwnd_ && isWindow() && (hwnd_->style & WS_THICKFRAME) && e->button() == Qt::LeftButton &&
        !isFullScreen()) {
        if (const int edge = SizingEdgeAt(this, e->position().toPoint())) {
            const QPoint g = e->globalPosition().toPoint();
            Post(WM_NCLBUTTONDBLCLK, static_cast<WPARAM>(edge), PointParam(g.x(), g.y()), true);
            return;
        }
    }
    // Without CS_DBLCLKS the second click is a plain button-down.
    const bool dbl = hwnd_ && (hwnd_->classStyle & CS_DBLCLKS);
    switch (e->button()) {
    case Qt::LeftButton: PostMouse(dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, e); break;
    case Qt::RightButton: PostMouse(dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN, e); break;
    case Qt::MiddleButton: PostMouse(dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN, e); break;
    default: break;
    }
}

void WindowWidget::wheelEvent(QWheelEvent* e)
{
    const int delta = e->angleDelta().y();
    if (delta == 0)
        return;
    const QPoint g = e->globalPosition().toPoint();
    const WPARAM keys = MouseKeyState(e->buttons(), e->modifiers());
    Post(WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<short>(delta)), PointParam(g.x(), g.y()),
         true);
}

void WindowWidget::focusInEvent(QFocusEvent*)
{
    Post(WM_SETFOCUS, 0, 0);
}

void WindowWidget::focusOutEvent(QFocusEvent*)
{
    heldKeys_.clear();
    platform_input::OnWindowFocusLost();
    Post(WM_KILLFOCUS, 0, 0);
}
