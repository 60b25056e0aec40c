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
#include <QWindow>
#include <algorithm>
#include <string>

#include "platform/Cp932.h"
#include "platform/Input.h"
#include "platform/qt/GdiInternal.h"
#include "platform/qt/WindowInternal.h"

using platform_internal::QueueFromQt;

namespace {

// How often the keyboard is read while keys are held.
constexpr int kHeldCheckMs = 100;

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

namespace {

// Qt keys with a virtual-key code of their own (the keypad's operators only
// with the keypad modifier).
struct KeyName
{
    int qtKey;
    UINT vk;
    bool keypad;
};
constexpr KeyName kNamedKeys[] = {
    {Qt::Key_Backspace, VK_BACK, false},  {Qt::Key_Tab, VK_TAB, false},
    {Qt::Key_Backtab, VK_TAB, false},     {Qt::Key_Return, VK_RETURN, false},
    {Qt::Key_Enter, VK_RETURN, false},    {Qt::Key_Shift, VK_SHIFT, false},
    {Qt::Key_Control, VK_CONTROL, false}, {Qt::Key_Alt, VK_MENU, false},
    {Qt::Key_Pause, VK_PAUSE, false},     {Qt::Key_CapsLock, VK_CAPITAL, false},
    {Qt::Key_Escape, VK_ESCAPE, false},   {Qt::Key_Space, VK_SPACE, false},
    {Qt::Key_PageUp, VK_PRIOR, false},    {Qt::Key_PageDown, VK_NEXT, false},
    {Qt::Key_End, VK_END, false},         {Qt::Key_Home, VK_HOME, false},
    {Qt::Key_Left, VK_LEFT, false},       {Qt::Key_Up, VK_UP, false},
    {Qt::Key_Right, VK_RIGHT, false},     {Qt::Key_Down, VK_DOWN, false},
    {Qt::Key_Print, VK_SNAPSHOT, false},  {Qt::Key_Insert, VK_INSERT, false},
    {Qt::Key_Delete, VK_DELETE, false},   {Qt::Key_Help, VK_HELP, false},
    {Qt::Key_Meta, VK_LWIN, false},       {Qt::Key_Menu, VK_APPS, false},
    {Qt::Key_NumLock, VK_NUMLOCK, false}, {Qt::Key_ScrollLock, VK_SCROLL, false},
    {Qt::Key_Asterisk, VK_MULTIPLY, true}, {Qt::Key_Plus, VK_ADD, true},
    {Qt::Key_Minus, VK_SUBTRACT, true},   {Qt::Key_Period, VK_DECIMAL, true},
    {Qt::Key_Slash, VK_DIVIDE, true},     {Qt::Key_Henkan, VK_CONVERT, false},
    {Qt::Key_Muhenkan, VK_NONCONVERT, false}, {Qt::Key_Kanji, VK_KANJI, false},
};

} // namespace

UINT VirtualKeyOf(int key, bool keypad)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return VK_F1 + (key - Qt::Key_F1);
    for (const KeyName& k : kNamedKeys)
        if (k.qtKey == key && (!k.keypad || keypad))
            return k.vk;
    return 0;
}

int QtKeyOf(UINT vk, bool* keypad)
{
    *keypad = false;
    if (vk >= '0' && vk <= '9')
        return Qt::Key_0 + int(vk - '0');
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key_A + int(vk - 'A');
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) {
        *keypad = true;
        return Qt::Key_0 + int(vk - VK_NUMPAD0);
    }
    if (vk >= VK_F1 && vk < VK_F1 + 12)
        return Qt::Key_F1 + int(vk - VK_F1);
    for (const KeyName& k : kNamedKeys) {
        if (k.vk == vk) {
            *keypad = k.keypad;
            return k.qtKey;
        }
    }
    return 0;
}

void SetTopLevelFlag(QWidget* w, Qt::WindowType flag, bool on)
{
    Qt::WindowFlags flags = w->windowFlags();
    if (flags.testFlag(flag) == on)
        return;
    flags.setFlag(flag, on);
    QWindow* handle = w->windowHandle();
    if (w->isVisible() && handle != nullptr) {
        w->overrideWindowFlags(flags);
        handle->setFlags(flags);
        return;
    }
    const bool visible = w->isVisible();
    w->setWindowFlags(flags);
    if (visible)
        w->show();
}

WindowWidget::WindowWidget(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    heldCheck_.setInterval(kHeldCheckMs);
    connect(&heldCheck_, &QTimer::timeout, this, [this] { ReleaseKeysLetGo(); });
}

void WindowWidget::ReleaseKeysLetGo()
{
    std::array<uint8_t, 32> map{};
    if (heldKeys_.empty() || !platform_input::ReadKeyboardMap(&map)) {
        heldCheck_.stop();
        return;
    }
    for (auto it = heldKeys_.begin(); it != heldKeys_.end();) {
        const quint32 code = it->first;
        if (code < 256 && (map[code / 8] & (1u << (code % 8))) != 0) {
            ++it;
            continue;
        }
        const UINT vk = it->second;
        it = heldKeys_.erase(it);
        // The key's own release may still wait in Qt's queue: when it comes
        // it is not posted a second time.
        letGo_.insert(code);
        platform_input::OnWindowKey(static_cast<int>(vk), false);
        if (!hwnd_)
            continue;
        // An Alt let go is a release like any other: alone since its press
        // (Alt+Enter pressed Enter meanwhile), its tap opens the menu bar.
        if (vk == VK_MENU) {
            hwnd_->keyMenuOnAltUp = hwnd_->altAlone;
            hwnd_->altAlone = false;
        }
        const DWORD param = 1u | ((code & 0xFF) << 16) | (1u << 30) | (1u << 31);
        Post(vk == VK_MENU || vk == VK_F10 ? WM_SYSKEYUP : WM_KEYUP, vk, static_cast<LPARAM>(param), true);
    }
    if (heldKeys_.empty())
        heldCheck_.stop();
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
    // A window manager that keeps Alt+F4 for itself closes the window in
    // place of the F4 this window never sees: the Alt held meanwhile is no
    // tap of Alt alone, and its release opens no menu.
    if (hwnd_)
        hwnd_->altAlone = false;
    if (isEnabled())
        Post(WM_CLOSE, 0, 0);
}

void WindowWidget::resizeEvent(QResizeEvent* e)
{
    // A size the program did not give (the user dragged the frame, or the
    // window manager chose one) is answered by the queued sizing step.
    if (hwnd_ && isWindow() && e->spontaneous() && !platform_internal::PlacedByWindowManager(hwnd_)) {
        const QPoint frame = platform_internal::FramePosition(this);
        platform_internal::NoteOutsideResize(hwnd_, frame.x(), frame.y(), width(), height());
    } else if (hwnd_ && isWindow() && !e->spontaneous() && !isFullScreen() && !platform_internal::CoversScreen(hwnd_)) {
        platform_internal::NoteGivenGeometry(hwnd_); // the program's own change, however made
    }
    WPARAM kind = SIZE_RESTORED;
    if (isMinimized())
        kind = SIZE_MINIMIZED;
    else if (isMaximized())
        kind = SIZE_MAXIMIZED;
    Post(WM_SIZE, kind, MAKELPARAM(width(), height()));
}

void WindowWidget::moveEvent(QMoveEvent* e)
{
    if (hwnd_ && isWindow()) {
        if (!e->spontaneous()) {
            NoteAskedPlace();
        } else if (TakeAnswer(geometry().topLeft())) {
            // The window manager's answer to a place the program asked for
            // is no move of the user's: the program's place was taken when
            // it asked, with the frame of that moment. The frame may have
            // been taken away or drawn again since (a window back from full
            // screen), leaving the frame elsewhere: the frame step puts it
            // back where the program placed it.
            Post(platform_internal::kFrameStepMessage, 0, 0);
        } else if (width() == hwnd_->givenWidth && height() == hwnd_->givenHeight &&
                   !platform_internal::PlacedByWindowManager(hwnd_)) {
            // The user moved the window without resizing it: the frame's
            // new place is where a later sizing starts from, and where the
            // frame is kept when drawn anew.
            const QPoint frame = platform_internal::FramePosition(this);
            hwnd_->givenX = frame.x();
            hwnd_->givenY = frame.y();
        }
    }
    AnnouncePlace();
}

void WindowWidget::NoteAskedPlace()
{
    // A shown window's move goes to the window system as it is made. Only a
    // place asked while the window system tells of no frame around the
    // window (in full screen, on the way back from it, just shown) can be
    // answered with another frame around it than it was asked with: an
    // answer read through the frame it was asked with gives the program's
    // place again, whoever it is taken for.
    const QWindow* window = windowHandle();
    if (!isVisible() || window == nullptr || window->handle() == nullptr || !window->frameMargins().isNull())
        return;
    const QPoint place = geometry().topLeft();
    if (!placesAsked_.empty() && placesAsked_.back() == place)
        return;
    constexpr size_t kPlacesAskedKept = 8;
    if (placesAsked_.size() == kPlacesAskedKept)
        placesAsked_.erase(placesAsked_.begin());
    placesAsked_.push_back(place);
}

bool WindowWidget::TakeAnswer(QPoint place)
{
    // The window system answers in the order it was asked.
    const auto asked = std::find(placesAsked_.begin(), placesAsked_.end(), place);
    if (asked == placesAsked_.end())
        return false;
    placesAsked_.erase(placesAsked_.begin(), asked + 1);
    return true;
}

void WindowWidget::AnnouncePlace()
{
    if (isWindow())
        announcedFrame_ = platform_internal::FramePosition(this);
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
        if (e->nativeScanCode() != 0) {
            letGo_.erase(e->nativeScanCode());
            heldKeys_[e->nativeScanCode()] = vk;
            if (!heldCheck_.isActive())
                heldCheck_.start();
        }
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
    // The check for keys let go released this key already.
    if (e->nativeScanCode() != 0 && letGo_.erase(e->nativeScanCode()) != 0)
        return;
    UINT vk = VirtualKeyOf(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
    if (vk == 0 && !(e->modifiers() & Qt::KeypadModifier))
        vk = platform_input::OemVirtualKeyOf(e->nativeScanCode(), platform_input::CurrentKeyLayout());
    if (auto held = heldKeys_.find(e->nativeScanCode()); e->nativeScanCode() != 0 && held != heldKeys_.end()) {
        vk = held->second;
        heldKeys_.erase(held);
        if (heldKeys_.empty())
            heldCheck_.stop();
    }
    if (vk == 0)
        return;
    // A desktop that gives PrintScreen to a screenshot tool of its own keeps
    // the key's press, even where no such tool is there to run, and passes
    // the program only its release: a release of that key whose press never
    // came counts as a press as well, so that the game's own capture comes.
    if (vk == VK_SNAPSHOT && !platform_input::IsKeyNotedDown(VK_SNAPSHOT))
        platform_input::OnWindowKey(VK_SNAPSHOT, true);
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
    letGo_.clear();
    heldCheck_.stop();
    platform_input::OnWindowFocusLost();
    Post(WM_KILLFOCUS, 0, 0);
}
