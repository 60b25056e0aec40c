// Window classes, windows and their default procedure, over Qt widgets.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Gdi.h"
#include "platform/Input.h"
#include "platform/KernelSupport.h"
#include "platform/Timer.h"
#include "platform/Window.h"
#include "platform/qt/GdiInternal.h"
#include "platform/qt/ImmInternal.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/WindowInternal.h"
#include "platform/qt/WindowWidget.h"

namespace {

// Class names match regardless of ASCII case.
struct ClassNameLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        return lstrcmpiA(a.c_str(), b.c_str()) < 0;
    }
};

// Registered classes by name (the name as first registered).
std::map<std::string, WNDCLASSEXA, ClassNameLess>& Classes()
{
    static std::map<std::string, WNDCLASSEXA, ClassNameLess> classes;
    return classes;
}

// Live windows in creation order; the objects are owned here.
std::vector<std::unique_ptr<HWND__>>& Windows()
{
    static std::vector<std::unique_ptr<HWND__>> windows;
    return windows;
}

ATOM g_nextAtom = 0xC000;
bool g_appSignalsConnected = false;

void ConnectApplicationSignals(QApplication* app)
{
    if (g_appSignalsConnected)
        return;
    g_appSignalsConnected = true;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState s) {
        const WPARAM active = s == Qt::ApplicationActive ? TRUE : FALSE;
        for (HWND w : platform_internal::LiveWindows())
            if (!w->parent)
                platform_internal::QueueFromQt(w, WM_ACTIVATEAPP, active, 0, false);
    });
}

// A popup style without a caption is drawn without the window manager's
// frame.
void ApplyFrameStyle(HWND hwnd)
{
    if (hwnd->parent)
        return;
    const bool frameless = (hwnd->style & WS_POPUP) && (hwnd->style & WS_CAPTION) != WS_CAPTION;
    SetTopLevelFlag(hwnd->widget, Qt::FramelessWindowHint, frameless);
}

// A top-level window shows its title, also one with an owner (a dialog).
void SetTitle(HWND hwnd, const char* text)
{
    hwnd->title = text ? text : "";
    if (hwnd->widget && hwnd->widget->isWindow())
        hwnd->widget->setWindowTitle(QString::fromStdString(Cp932ToShownUtf8(hwnd->title)));
}

// At most size - 1 bytes and whole characters: a double-byte character
// that does not fit is left out entirely.
int CopyTitle(HWND hwnd, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    const std::string& title = hwnd->title;
    const size_t limit = static_cast<size_t>(size - 1);
    size_t n = 0;
    while (n < title.size()) {
        const size_t length =
            IsDBCSLeadByte(static_cast<BYTE>(title[n])) && n + 1 < title.size() ? 2 : 1;
        if (n + length > limit)
            break;
        n += length;
    }
    std::memcpy(buffer, hwnd->title.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Sends a message whose lParam is a pointer on Windows.
LRESULT SendWithPointer(HWND hwnd, UINT message, WPARAM wParam, void* pointer)
{
    const LPARAM token = PointerToLParam(pointer);
    const LRESULT r = platform_internal::CallProc(hwnd, message, wParam, token);
    ReleasePointerLParam(token);
    return r;
}

bool IsTopLevel(HWND hwnd)
{
    return hwnd->widget && hwnd->widget->isWindow();
}

// Whether a value of type T at a byte offset lies inside the class's extra
// bytes; reads of other offsets give 0 and writes change nothing.
template <class T>
bool ExtraFits(HWND hwnd, int index)
{
    return index >= 0 && static_cast<size_t>(index) + sizeof(T) <= hwnd->extra.size();
}

template <class T>
T ReadExtra(HWND hwnd, int index)
{
    T v = 0;
    if (ExtraFits<T>(hwnd, index))
        std::memcpy(&v, hwnd->extra.data() + index, sizeof v);
    return v;
}

template <class T>
bool WriteExtra(HWND hwnd, int index, T value)
{
    if (!ExtraFits<T>(hwnd, index))
        return false;
    std::memcpy(hwnd->extra.data() + index, &value, sizeof value);
    return true;
}

// A new style word. WS_DISABLED is the window's enabled state itself, as
// EnableWindow keeps it: a style without it enables the window (the
// display's mode change gives the window a whole new style while a sheet
// has it disabled), and the widget follows, or the window would take no
// input ever again while the style said it was enabled.
void ReplaceStyle(HWND hwnd, DWORD style)
{
    const bool wasDisabled = (hwnd->style & WS_DISABLED) != 0;
    hwnd->style = style;
    const bool disabled = (style & WS_DISABLED) != 0;
    if (disabled != wasDisabled && hwnd->widget)
        hwnd->widget->setEnabled(!disabled);
}

} // namespace

namespace platform_internal {

bool IsLive(HWND hwnd)
{
    if (!hwnd)
        return false;
    for (const auto& w : Windows())
        if (w.get() == hwnd)
            return true;
    return false;
}

std::vector<HWND> LiveWindows()
{
    std::vector<HWND> list;
    for (const auto& w : Windows())
        list.push_back(w.get());
    return list;
}

LRESULT CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsLive(hwnd) || !hwnd->proc)
        return 0;
    return hwnd->proc(hwnd, message, wParam, lParam);
}

QWidget* WidgetOf(HWND hwnd)
{
    return IsLive(hwnd) ? hwnd->widget : nullptr;
}

// A top-level window's position is its frame's top-left corner, as on
// the desktop the program was made for; its size is the client area's.
// The frame's size is the window system's of the moment: a shown window's
// client area is placed inside it (QWidget::move would use the widget's
// own copy of it, which can be out of date), a window not shown yet is
// placed by its frame when it appears.
QPoint FramePosition(const QWidget* w)
{
    const QWindow* window = w->windowHandle();
    if (!w->isVisible() || window == nullptr || window->handle() == nullptr)
        return w->pos();
    const QMargins frame = window->frameMargins();
    return w->geometry().topLeft() - QPoint(frame.left(), frame.top());
}

void MoveFrameTo(QWidget* w, int x, int y)
{
    const QWindow* window = w->windowHandle();
    if (!w->isVisible() || window == nullptr || window->handle() == nullptr) {
        w->move(x, y);
        return;
    }
    const QMargins frame = window->frameMargins();
    w->setGeometry(QRect(QPoint(x + frame.left(), y + frame.top()), w->size()));
}

void NoteGivenGeometry(HWND hwnd)
{
    if (!IsLive(hwnd) || !IsTopLevel(hwnd))
        return;
    QWidget* w = hwnd->widget;
    hwnd->givenWidth = w->width();
    hwnd->givenHeight = w->height();
    const QPoint frame = FramePosition(w);
    hwnd->givenX = frame.x();
    hwnd->givenY = frame.y();
    hwnd->sizingPending = false;
    hwnd->refusedWidth = -1;
    hwnd->refusedHeight = -1;
}

void SizeWindow(HWND hwnd, int width, int height)
{
    QWidget* w = hwnd->widget;
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (hwnd->fixedSize && IsTopLevel(hwnd))
        w->setFixedSize(width, height);
    else
        w->resize(width, height);
}

bool PlacedByWindowManager(HWND hwnd)
{
    const QWidget* w = hwnd->widget;
    return CoversScreen(hwnd) || w->isFullScreen() || w->isMaximized() || w->isMinimized();
}

void NoteOutsideResize(HWND hwnd, int x, int y, int width, int height)
{
    if (!IsLive(hwnd) || !IsTopLevel(hwnd))
        return;
    if (width == hwnd->givenWidth && height == hwnd->givenHeight)
        return;
    // The edge the user dragged: the side whose position moved.
    int edge = 0;
    const bool wider = width != hwnd->givenWidth;
    const bool taller = height != hwnd->givenHeight;
    const bool left = wider && x != hwnd->givenX;
    const bool top = taller && y != hwnd->givenY;
    if (wider && taller)
        edge = top ? (left ? WMSZ_TOPLEFT : WMSZ_TOPRIGHT) : (left ? WMSZ_BOTTOMLEFT : WMSZ_BOTTOMRIGHT);
    else if (wider)
        edge = left ? WMSZ_LEFT : WMSZ_RIGHT;
    else
        edge = top ? WMSZ_TOP : WMSZ_BOTTOM;
    const bool queued = hwnd->sizingPending;
    hwnd->sizingPending = true;
    hwnd->sizingEdge = edge;
    hwnd->sizingRect = {x, y, x + width, y + height};
    if (!queued)
        QueueFromQt(hwnd, kSizingStepMessage, 0, 0, false);
}

void RunSizingStep(HWND hwnd)
{
    if (!IsLive(hwnd) || !hwnd->sizingPending)
        return;
    hwnd->sizingPending = false;
    QWidget* w = hwnd->widget;
    if (PlacedByWindowManager(hwnd))
        return;
    if (!(hwnd->style & WS_THICKFRAME)) {
        // Without a sizing border the client size stays what the program
        // gave, and so does the place.
        const int width = hwnd->sizingRect.right - hwnd->sizingRect.left;
        const int height = hwnd->sizingRect.bottom - hwnd->sizingRect.top;
        if (width == hwnd->refusedWidth && height == hwnd->refusedHeight) {
            // The same size again right after it was put back: the window
            // manager insists (a screen too small, say) and is not fought.
            NoteGivenGeometry(hwnd);
            return;
        }
        SizeWindow(hwnd, hwnd->givenWidth, hwnd->givenHeight);
        if (FramePosition(w) != QPoint(hwnd->givenX, hwnd->givenY))
            MoveFrameTo(w, hwnd->givenX, hwnd->givenY);
        hwnd->refusedWidth = width;
        hwnd->refusedHeight = height;
        return;
    }
    // The handler may change the proposed rectangle; the window takes what
    // it leaves.
    RECT r = hwnd->sizingRect;
    SendWithPointer(hwnd, WM_SIZING, static_cast<WPARAM>(hwnd->sizingEdge), &r);
    if (!IsLive(hwnd))
        return;
    w->resize(std::max<int>(r.right - r.left, 0), std::max<int>(r.bottom - r.top, 0));
    if (FramePosition(w) != QPoint(r.left, r.top))
        MoveFrameTo(w, r.left, r.top);
    NoteGivenGeometry(hwnd);
}

void RunFrameStep(HWND hwnd)
{
    if (!IsLive(hwnd) || !IsTopLevel(hwnd))
        return;
    QWidget* w = hwnd->widget;
    // Full screen, maximised and minimised windows are placed by the
    // window manager; they come back to the program's place when shown
    // normally again. A window without a frame has no frame to keep in
    // place: the step comes when the window manager takes the frame away
    // (on the way into full screen), and moving the window then would
    // move the full-screen window by the frame's size.
    if (!w->isVisible() || PlacedByWindowManager(hwnd) || w->windowFlags().testFlag(Qt::FramelessWindowHint))
        return;
    if (FramePosition(w) != QPoint(hwnd->givenX, hwnd->givenY))
        MoveFrameTo(w, hwnd->givenX, hwnd->givenY);
    // The client area may not have moved (the frame was already where the
    // program put it, or the window manager keeps it elsewhere): the
    // program hears of the frame's place all the same, when it is not the
    // one it last heard of.
    if (FramePosition(w) != hwnd->widget->AnnouncedFrame())
        hwnd->widget->AnnouncePlace();
}

} // namespace platform_internal

using platform_internal::CallProc;
using platform_internal::IsLive;

ATOM RegisterClassExA(const WNDCLASSEXA* wc)
{
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc ||
        wc->cbWndExtra < 0)
        return 0;
    if (Classes().count(wc->lpszClassName))
        return 0;
    WNDCLASSEXA info = *wc;
    info.lpszClassName = nullptr;
    info.lpszMenuName = nullptr;
    Classes().emplace(wc->lpszClassName, info);
    return g_nextAtom++;
}

BOOL UnregisterClassA(const char* className, HINSTANCE)
{
    for (const auto& w : Windows())
        if (lstrcmpiA(w->className.c_str(), className) == 0)
            return FALSE;
    return Classes().erase(className ? className : "") ? TRUE : FALSE;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                     int x, int y, int width, int height, HWND parent, HMENU menu,
                     HINSTANCE instance, void* param)
{
    auto found = Classes().find(className ? className : "");
    if (found == Classes().end())
        return nullptr;
    if (parent && !IsLive(parent))
        return nullptr;
    QApplication* app = EnsureQtApplication();
    if (!app)
        return nullptr;
    ConnectApplicationSignals(app);
    platform_internal::WatchFrames();
    const WNDCLASSEXA& wc = found->second;

    auto owned = std::make_unique<HWND__>();
    HWND hwnd = owned.get();
    static uint32_t lastId = 0;
    hwnd->id = ++lastId;
    hwnd->className = found->first;
    hwnd->proc = wc.lpfnWndProc;
    hwnd->style = style;
    hwnd->exStyle = exStyle;
    hwnd->classStyle = wc.style;
    hwnd->instance = instance;
    hwnd->parent = parent;
    hwnd->menu = menu;
    hwnd->extra.assign(static_cast<size_t>(wc.cbWndExtra), 0);
    const bool child = parent && (style & WS_CHILD);
    hwnd->widget = new WindowWidget(hwnd, child ? parent->widget : nullptr);
    Windows().push_back(std::move(owned));
    SetTitle(hwnd, windowName);
    ApplyFrameStyle(hwnd);
    if (exStyle & WS_EX_TOPMOST)
        hwnd->widget->setWindowFlag(Qt::WindowStaysOnTopHint, true);

    if (width == CW_USEDEFAULT || height == CW_USEDEFAULT) {
        width = 640;
        height = 480;
    }
    hwnd->widget->resize(std::max(width, 0), std::max(height, 0));
    if (x != CW_USEDEFAULT)
        platform_internal::MoveFrameTo(hwnd->widget, x, y);
    platform_internal::NoteGivenGeometry(hwnd);

    CREATESTRUCTA cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    if (!SendWithPointer(hwnd, WM_NCCREATE, 0, &cs)) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (IsLive(hwnd) && SendWithPointer(hwnd, WM_CREATE, 0, &cs) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsLive(hwnd))
        return nullptr;
    if (style & WS_VISIBLE) {
        hwnd->style &= ~WS_VISIBLE;
        ShowWindow(hwnd, SW_SHOW);
    }
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd)
{
    if (!IsLive(hwnd) || hwnd->destroying)
        return FALSE;
    hwnd->destroying = true;
    // A window that goes no longer keeps the screen saver away.
    if (IsTopLevel(hwnd) && hwnd->widget->isActiveWindow())
        platform_internal::RunScreenSaverStep(hwnd, false);
    if (hwnd->widget->isVisible())
        hwnd->widget->hide();
    CallProc(hwnd, WM_DESTROY, 0, 0);
    for (HWND w : platform_internal::LiveWindows())
        if (IsLive(w) && w->parent == hwnd)
            DestroyWindow(w);
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    platform_internal::DropMessagesOf(hwnd);
    platform_timers::DropTimersOf(hwnd);
    platform_internal::DropInputContextOf(hwnd);
    hwnd->widget->Detach();
    delete hwnd->widget;
    hwnd->widget = nullptr;
    auto& windows = Windows();
    windows.erase(std::find_if(windows.begin(), windows.end(),
                               [hwnd](const auto& w) { return w.get() == hwnd; }));
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    return IsLive(hwnd) ? TRUE : FALSE;
}

uint32_t GetWindowId(HWND hwnd)
{
    return IsLive(hwnd) ? hwnd->id : 0;
}

HWND WindowFromId(uint32_t id)
{
    if (id == 0)
        return nullptr;
    for (HWND w : platform_internal::LiveWindows())
        if (w->id == id && !w->destroying)
            return w;
    return nullptr;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsLive(hwnd))
        return 0;
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETTEXT:
        SetTitle(hwnd, static_cast<const char*>(PointerFromLParam(lParam)));
        return TRUE;
    case WM_GETTEXT:
        return CopyTitle(hwnd, static_cast<char*>(PointerFromLParam(lParam)),
                         static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(hwnd->title.size());
    case WM_SETICON: {
        HICON& slot = wParam == ICON_BIG ? hwnd->bigIcon : hwnd->smallIcon;
        if (wParam != ICON_BIG && wParam != ICON_SMALL)
            return 0;
        HICON previous = slot;
        slot = reinterpret_cast<HICON>(lParam);
        platform_internal::ApplyWindowIcon(hwnd);
        return static_cast<LRESULT>(reinterpret_cast<uintptr_t>(previous));
    }
    case WM_GETICON:
        if (wParam == ICON_BIG)
            return static_cast<LRESULT>(reinterpret_cast<uintptr_t>(hwnd->bigIcon));
        if (wParam == ICON_SMALL)
            return static_cast<LRESULT>(reinterpret_cast<uintptr_t>(hwnd->smallIcon));
        return 0;
    case WM_PAINT:
        hwnd->needsPaint = false;
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_MOUSEACTIVATE:
        return MA_ACTIVATE;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the top-level window, also when a child has the
        // keyboard.
        if (wParam == VK_F4 && (static_cast<DWORD>(lParam) & (1u << 29))) {
            HWND top = hwnd;
            while ((top->style & WS_CHILD) && top->parent && IsLive(top->parent))
                top = top->parent;
            PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        // Alt with a letter or digit: the menu with that mnemonic.
        else if ((static_cast<DWORD>(lParam) & (1u << 29)) &&
                 ((wParam >= 'A' && wParam <= 'Z') || (wParam >= '0' && wParam <= '9')))
            SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(std::tolower(int(wParam))));
        return 0;
    case WM_SYSKEYUP:
        // Alt pressed and released alone, or F10: the menu bar.
        if ((wParam == VK_MENU && hwnd->keyMenuOnAltUp) || wParam == VK_F10) {
            hwnd->keyMenuOnAltUp = false;
            SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU) {
            platform_internal::OpenMenuFromKeyboard(hwnd, static_cast<char>(lParam & 0xFF));
            return 0;
        }
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    default:
        return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    if (!IsLive(hwnd) || !rect)
        return FALSE;
    if (platform_internal::FullScreenClientSize(hwnd, rect))
        return TRUE;
    *rect = {0, 0, hwnd->widget->width(), hwnd->widget->height()};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    if (!IsLive(hwnd) || !rect)
        return FALSE;
    QWidget* w = hwnd->widget;
    if (IsTopLevel(hwnd)) {
        const QPoint frame = platform_internal::FramePosition(w);
        *rect = {frame.x(), frame.y(), frame.x() + w->width(), frame.y() + w->height()};
    } else {
        const QPoint o = w->mapToGlobal(QPoint(0, 0));
        *rect = {o.x(), o.y(), o.x() + w->width(), o.y() + w->height()};
    }
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    if (!IsLive(hwnd) || !point)
        return FALSE;
    // Full screen, client points are the scaled picture's.
    int x = point->x, y = point->y;
    platform_internal::MapClientPointToWidget(hwnd, &x, &y);
    const QPoint p = hwnd->widget->mapToGlobal(QPoint(x, y));
    *point = {p.x(), p.y()};
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    if (!IsLive(hwnd) || !point)
        return FALSE;
    QPoint p = hwnd->widget->mapFromGlobal(QPoint(point->x, point->y));
    platform_internal::MapWidgetPointToClient(hwnd, &p.rx(), &p.ry());
    *point = {p.x(), p.y()};
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD)
{
    return rect ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    if (!IsLive(hwnd))
        return FALSE;
    QWidget* w = hwnd->widget;
    if (flags & SWP_FRAMECHANGED)
        ApplyFrameStyle(hwnd);
    if (!(flags & SWP_NOZORDER) && IsTopLevel(hwnd) &&
        (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
        const bool top = insertAfter == HWND_TOPMOST;
        if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != top) {
            SetTopLevelFlag(w, Qt::WindowStaysOnTopHint, top);
            if (top)
                hwnd->exStyle |= WS_EX_TOPMOST;
            else
                hwnd->exStyle &= ~WS_EX_TOPMOST;
        }
    }
    if (!(flags & SWP_NOSIZE))
        platform_internal::SizeWindow(hwnd, cx, cy);
    if (!(flags & SWP_NOMOVE))
        platform_internal::MoveFrameTo(w, x, y);
    if ((flags & (SWP_NOSIZE | SWP_NOMOVE)) != (SWP_NOSIZE | SWP_NOMOVE))
        platform_internal::NoteGivenGeometry(hwnd);
    // To the top of the Z order: raised, and made active unless told not to.
    if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOP && IsTopLevel(hwnd) && w->isVisible()) {
        w->raise();
        if (!(flags & SWP_NOACTIVATE))
            w->activateWindow();
    }
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL ShowWindow(HWND hwnd, int command)
{
    if (!IsLive(hwnd))
        return FALSE;
    QWidget* w = hwnd->widget;
    const bool wasVisible = w->isVisible();
    const bool show = command != SW_HIDE;
    if (show != wasVisible) {
        CallProc(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (!IsLive(hwnd))
            return wasVisible ? TRUE : FALSE;
    }
    // A window of fixed size goes to the window system with the size it
    // has now as its least and greatest (the layer may have fitted it to
    // its contents since it was made).
    if (show && !wasVisible && hwnd->fixedSize && IsTopLevel(hwnd))
        w->setFixedSize(w->size());
    switch (command) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: w->showMinimized(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL: w->showNormal(); break;
    default:
        if (!wasVisible)
            w->show();
        break;
    }
    // A top-level window shown with a command that activates it (not
    // SW_SHOWNA or SW_SHOWNOACTIVATE) becomes the active one, as on
    // Windows: a window manager does not always give the focus to a new
    // dialog of its own accord.
    const bool activates = command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_SHOWMAXIMIZED ||
                           command == SW_RESTORE || command == SW_SHOWDEFAULT;
    if (activates && !wasVisible && IsTopLevel(hwnd))
        w->activateWindow();
    if (show)
        hwnd->style |= WS_VISIBLE;
    else
        hwnd->style &= ~WS_VISIBLE;
    return wasVisible ? TRUE : FALSE;
}

bool GetWindowFrameForTesting(HWND hwnd, WindowFrameInfo* frame)
{
    if (!IsLive(hwnd) || !IsTopLevel(hwnd) || !frame)
        return false;
    QWidget* w = hwnd->widget;
    const Qt::WindowFlags flags = w->windowFlags();
    *frame = {};
    if (!flags.testFlag(Qt::FramelessWindowHint)) {
        frame->titleBar = flags.testFlag(Qt::WindowTitleHint);
        frame->closeBox = flags.testFlag(Qt::WindowCloseButtonHint);
        frame->minimizeBox = flags.testFlag(Qt::WindowMinimizeButtonHint);
        frame->maximizeBox = flags.testFlag(Qt::WindowMaximizeButtonHint);
    }
    frame->fixedSize = w->minimumSize() == w->maximumSize();
    const QWindow* window = w->windowHandle();
    const QWindow* over = window ? window->transientParent() : nullptr;
    if (over)
        for (HWND other : platform_internal::LiveWindows())
            if (IsTopLevel(other) && other->widget->windowHandle() == over)
                frame->keptOver = other;
    return true;
}

BOOL IsWindowVisible(HWND hwnd)
{
    return IsLive(hwnd) && hwnd->widget->isVisible() ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    return IsLive(hwnd) && hwnd->widget->isMinimized() ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
    return IsLive(hwnd) && hwnd->widget->isMaximized() ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND hwnd, const char* text)
{
    if (!IsLive(hwnd))
        return FALSE;
    SendWithPointer(hwnd, WM_SETTEXT, 0, const_cast<char*>(text ? text : ""));
    return TRUE;
}

int GetWindowTextA(HWND hwnd, char* buffer, int size)
{
    if (!IsLive(hwnd)) {
        if (buffer && size > 0)
            buffer[0] = '\0';
        return 0;
    }
    return CopyTitle(hwnd, buffer, size);
}

int GetWindowTextLengthA(HWND hwnd)
{
    return IsLive(hwnd) ? static_cast<int>(hwnd->title.size()) : 0;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL)
{
    if (!hwnd) {
        for (HWND w : platform_internal::LiveWindows())
            w->needsPaint = true;
        return TRUE;
    }
    if (!IsLive(hwnd))
        return FALSE;
    hwnd->needsPaint = true;
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*)
{
    if (!IsLive(hwnd))
        return FALSE;
    hwnd->needsPaint = false;
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd)
{
    if (!IsLive(hwnd))
        return FALSE;
    if (hwnd->needsPaint) {
        hwnd->needsPaint = false;
        CallProc(hwnd, WM_PAINT, 0, 0);
    }
    return TRUE;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    if (!IsLive(hwnd))
        return 0;
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(hwnd->proc);
    case GWLP_USERDATA: return hwnd->userData;
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(hwnd->instance);
    case GWL_STYLE: return static_cast<LONG_PTR>(hwnd->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(hwnd->exStyle);
    default: break;
    }
    return ReadExtra<LONG_PTR>(hwnd, index);
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    if (!IsLive(hwnd))
        return 0;
    const LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    switch (index) {
    case GWLP_WNDPROC: hwnd->proc = reinterpret_cast<WNDPROC>(value); return old;
    case GWLP_USERDATA: hwnd->userData = value; return old;
    case GWLP_HINSTANCE: hwnd->instance = reinterpret_cast<HINSTANCE>(value); return old;
    case GWL_STYLE: ReplaceStyle(hwnd, static_cast<DWORD>(value)); return old;
    case GWL_EXSTYLE: hwnd->exStyle = static_cast<DWORD>(value); return old;
    default: break;
    }
    return WriteExtra(hwnd, index, value) ? old : 0;
}

LONG GetWindowLongA(HWND hwnd, int index)
{
    if (!IsLive(hwnd))
        return 0;
    if (index == GWL_STYLE)
        return static_cast<LONG>(hwnd->style);
    if (index == GWL_EXSTYLE)
        return static_cast<LONG>(hwnd->exStyle);
    return ReadExtra<LONG>(hwnd, index);
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value)
{
    if (!IsLive(hwnd))
        return 0;
    const LONG old = GetWindowLongA(hwnd, index);
    if (index == GWL_STYLE) {
        ReplaceStyle(hwnd, static_cast<DWORD>(value));
        return old;
    }
    if (index == GWL_EXSTYLE) {
        hwnd->exStyle = static_cast<DWORD>(value);
        return old;
    }
    return WriteExtra(hwnd, index, value) ? old : 0;
}

HWND GetForegroundWindow()
{
    if (platform_input::IsTestMode())
        return platform_input::ForegroundForTesting();
    for (HWND w : platform_internal::LiveWindows())
        if (IsTopLevel(w) && w->widget->isActiveWindow())
            return w;
    return nullptr;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    if (!IsLive(hwnd))
        return FALSE;
    hwnd->widget->window()->raise();
    hwnd->widget->window()->activateWindow();
    return TRUE;
}

HWND SetFocus(HWND hwnd)
{
    HWND previous = GetFocus();
    if (IsLive(hwnd))
        hwnd->widget->setFocus(Qt::OtherFocusReason);
    return previous;
}

HWND GetFocus()
{
    for (HWND w : platform_internal::LiveWindows())
        if (w->widget->hasFocus())
            return w;
    return nullptr;
}
