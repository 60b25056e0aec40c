// Dialog templates, dialogs and their default procedure, the item calls
// and the dialog keyboard (Tab, Enter, Esc).
#include "platform/Dialog.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/Controls.h"
#include "platform/Cp932.h"
#include "platform/Window.h"
#include "platform/qt/DialogInternal.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/WindowInternal.h"
#include "platform/qt/WindowWidget.h"

using platform_internal::IsLive;

namespace {

// A function-local map keyed by template id. Registering an id again overwrites the entry in
// place, so a pointer that FindDialogTemplate returned earlier then sees the new template.
std::map<WORD, DialogTemplate>& Templates()
{
    static std::map<WORD, DialogTemplate> templates;
    return templates;
}

// The class's window procedure is DefDlgProcA. Its extra bytes run to DWLP_USER plus one LONG_PTR,
// so every slot up to DWLP_USER fits, including the DWLP_DLGPROC and DWLP_MSGRESULT slots that
// DefDlgProcA reads.
void EnsureDialogClass()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefDlgProcA;
    wc.cbWndExtra = DWLP_USER + static_cast<int>(sizeof(LONG_PTR));
    wc.lpszClassName = WC_DIALOG;
    RegisterClassExA(&wc);
}

// The template's point size becomes pixels at 96 per inch, rounded by MulDiv. For example, 9
// points gives 864/72 = 12 px and 8 points gives 11 px. A zero or negative size still yields 1 px.
QFont FontOf(const DialogTemplate& t)
{
    std::string face = Cp932ToUtf8(t.face);
    // The system's dialog faces have no counterpart here: the Gothic that
    // the Japanese desktop shows them in.
    if (face.empty() || face == "MS Shell Dlg" || face == "MS Shell Dlg 2" || face == "MS UI Gothic")
        face = "IPAPGothic";
    QFont font(QString::fromStdString(face));
    font.setPixelSize(std::max(1, MulDiv(t.points, 96, 72)));
    return font;
}

// Horizontal and vertical dialog base units in pixels. One dialog unit is cx/4 pixels across and
// cy/8 pixels down.
struct BaseUnits
{
    int cx;
    int cy;
};

// Without a Qt application the units are estimated from the pixel size: 9 points gives {6, 12}.
// Otherwise cx is the average advance of the 52 letters, rounded. For example, an advance of 364
// gives 364/26 = 14, then (14+1)/2 = 7, which is the same as 364/52.
BaseUnits BaseUnitsOf(const DialogTemplate& t)
{
    if (!EnsureQtApplication())
        return {MulDiv(t.points, 96, 72) / 2, MulDiv(t.points, 96, 72)};
    const QFontMetrics metrics(FontOf(t));
    const int advance = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(advance / 26 + 1) / 2, metrics.height()};
}

// The walk starts at hwnd itself, so a dialog counts as its own descendant. It stops at a null or
// dead window.
bool IsDescendant(HWND hwnd, HWND ancestor)
{
    for (HWND w = hwnd; w && IsLive(w); w = w->parent)
        if (w == ancestor)
            return true;
    return false;
}

// The dialog's items in creation order.
std::vector<HWND> ItemsOf(HWND dialog)
{
    // Only direct children with WS_CHILD count, so a child of an item is never an item.
    std::vector<HWND> items;
    for (HWND w : platform_internal::LiveWindows())
        if (w->parent == dialog && (w->style & WS_CHILD))
            items.push_back(w);
    return items;
}

// WS_TABSTOP is required. Visibility is judged relative to the dialog's widget, so items of a
// dialog that is not yet shown still qualify. w must have a parent.
bool CanTakeFocus(HWND w)
{
    return (w->style & WS_TABSTOP) && w->widget->isVisibleTo(w->parent->widget) && w->widget->isEnabled();
}

void FocusFirstItem(HWND dialog)
{
    // If no item qualifies, the focus is left where it was.
    for (HWND w : ItemsOf(dialog))
        if (CanTakeFocus(w)) {
            SetFocus(w);
            return;
        }
}

// The item holding the focus, or the dialog's items' first with it.
HWND FocusedItem(HWND dialog)
{
    // Climbs from the focused window to its ancestor whose parent is the dialog. The result is
    // nullptr when the focus lies outside the dialog or is on the dialog itself.
    HWND focus = GetFocus();
    while (focus && focus->parent && focus->parent != dialog)
        focus = focus->parent;
    return focus && focus->parent == dialog ? focus : nullptr;
}

// Focus cycles through the focusable items and wraps at both ends. With three items, going back
// from the first gives (0+3-1)%3 = 2. Adding size before subtracting keeps the size_t from going
// below zero.
void MoveFocus(HWND dialog, bool back)
{
    std::vector<HWND> items = ItemsOf(dialog);
    items.erase(std::remove_if(items.begin(), items.end(), [](HWND w) { return !CanTakeFocus(w); }),
                items.end());
    if (items.empty())
        return;
    HWND current = FocusedItem(dialog);
    auto it = std::find(items.begin(), items.end(), current);
    size_t index = 0;
    if (it != items.end()) {
        const size_t at = static_cast<size_t>(it - items.begin());
        index = back ? (at + items.size() - 1) % items.size() : (at + 1) % items.size();
    } else if (back) {
        index = items.size() - 1;
    }
    SetFocus(items[index]);
}

// A top-level dialog's frame as its template gives it: a dialog window
// with a title bar when it has a caption, a close box only with a system
// menu (without one the window manager's close, such as Alt+F4, still asks
// with WM_CLOSE), minimise and maximise boxes only when asked for, and no
// frame at all for a pop-up without a caption.
Qt::WindowFlags DialogFrameFlags(DWORD style)
{
    // CustomizeWindowHint turns off Qt's default decorations, so only the hints added below
    // appear.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    // WS_CAPTION is two style bits, so both must be set for a title bar.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
        if (style & WS_SYSMENU)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX)
            flags |= Qt::WindowMinimizeButtonHint;
        if (style & WS_MAXIMIZEBOX)
            flags |= Qt::WindowMaximizeButtonHint;
    } else if (style & WS_POPUP) {
        flags |= Qt::FramelessWindowHint;
    }
    return flags;
}

} // namespace

// The 64-bit product cannot overflow for any pair of ints. For example, MulDiv(5,1,2) gives
// (5+1)/2 = 3 and MulDiv(-5,1,2) gives -3. A zero denominator or a result beyond 32 bits gives -1,
// which is indistinguishable from a true result of -1.
int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const int64_t product = static_cast<int64_t>(number) * numerator;
    // Rounded half away from zero.
    int64_t half = std::abs(static_cast<int64_t>(denominator)) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    int64_t q = (std::abs(product) + half) / std::abs(static_cast<int64_t>(denominator));
    if (negative)
        q = -q;
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return static_cast<int>(q);
}

void RegisterDialogTemplate(WORD id, const DialogTemplate& dialogTemplate)
{
    Templates()[id] = dialogTemplate;
}

const DialogTemplate* FindDialogTemplate(const char* name)
{
    // Only integer resource names are looked up; a string name finds nothing.
    if (!IS_INTRESOURCE(name))
        return nullptr;
    auto it = Templates().find(static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
    return it == Templates().end() ? nullptr : &it->second;
}

LONG DialogBaseUnitsOf(const DialogTemplate& dialogTemplate)
{
    const BaseUnits units = BaseUnitsOf(dialogTemplate);
    // cx goes in the low word and cy in the high word.
    return MAKELONG(units.cx, units.cy);
}

// Each edge is converted separately. With cx = 7, a left edge of 100 units becomes MulDiv(100,7,4)
// = 175 px.
RECT DialogUnitsToPixels(const DialogTemplate& dialogTemplate, RECT units)
{
    const BaseUnits b = BaseUnitsOf(dialogTemplate);
    return {MulDiv(units.left, b.cx, 4), MulDiv(units.top, b.cy, 8), MulDiv(units.right, b.cx, 4),
            MulDiv(units.bottom, b.cy, 8)};
}

HWND CreateDialogParamA(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc,
                        LPARAM initParam)
{
    // An unknown name gives a null template, which makes the creation below fail with nullptr.
    return CreateDialogIndirectParamA(instance, FindDialogTemplate(templateName), parent, proc, initParam);
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, const DialogTemplate* t, HWND parent, DLGPROC proc,
                                LPARAM initParam)
{
    // Creation fails with a null template, a dead parent, or when no Qt application can be had.
    if (!t || (parent && !IsLive(parent)) || !EnsureQtApplication())
        return nullptr;
    EnsureDialogClass();
    platform_internal::EnsureControlClasses();
    const BaseUnits b = BaseUnitsOf(*t);
    const int width = MulDiv(t->cx, b.cx, 4);
    const int height = MulDiv(t->cy, b.cy, 8);
    // WS_CHILD without a parent is treated as a top-level dialog.
    const bool child = (t->style & WS_CHILD) && parent;
    int x = MulDiv(t->x, b.cx, 4);
    int y = MulDiv(t->y, b.cy, 8);
    if (!child) {
        // A top-level dialog sits at its place in its owner's client area,
        // or centred on the owner (DS_CENTER).
        if (parent) {
            RECT owner{};
            GetWindowRect(parent, &owner);
            if (t->style & DS_CENTER) {
                // The dialog is centred on the owner's window rectangle. For example, an owner
                // from 100 to 500 and a width of 200 gives x = 100 + (400-200)/2 = 200.
                x = owner.left + (owner.right - owner.left - width) / 2;
                y = owner.top + (owner.bottom - owner.top - height) / 2;
            } else {
                POINT p{x, y};
                ClientToScreen(parent, &p);
                x = p.x;
                y = p.y;
            }
        } else if (t->style & DS_CENTER) {
            // With no owner to centre on, CW_USEDEFAULT leaves the placement to the window layer.
            x = CW_USEDEFAULT;
        }
    }
    // The dialog is created without WS_VISIBLE, so its items and WM_INITDIALOG are done before it
    // can appear.
    HWND dialog = CreateWindowExA(t->exStyle, WC_DIALOG, t->caption.c_str(), t->style & ~WS_VISIBLE, x, y,
                                  width, height, parent, nullptr, instance, nullptr);
    if (!dialog)
        return nullptr;
    dialog->drawnByQt = true;
    // The opaque-paint attribute is cleared so that Qt fills the dialog's background itself.
    dialog->widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (!child) {
        // The frame its template asks for; an owned one stays above its
        // owner. Without a sizing border its size is fixed (from when it is
        // shown, once the layer has fitted it), so that a window manager
        // offers neither a sizing border nor maximise.
        dialog->widget->setWindowFlags(DialogFrameFlags(t->style));
        dialog->fixedSize = !(t->style & WS_THICKFRAME);
        if (parent) {
            // winId forces native windows on both sides. Without them windowHandle can be null and
            // the transient parent would not be set.
            dialog->widget->winId();
            parent->widget->window()->winId();
            if (QWindow* window = dialog->widget->windowHandle())
                window->setTransientParent(parent->widget->window()->windowHandle());
        }
    }
    dialog->widget->setFont(FontOf(*t));
    // The procedure is stored before WM_INITDIALOG is sent, because DefDlgProcA reads it from this
    // slot.
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    for (const DialogItemTemplate& item : t->items) {
        const RECT r = DialogUnitsToPixels(*t, {item.x, item.y, item.x + item.cx, item.y + item.cy});
        // The item id travels in the HMENU argument, which is where GetDlgCtrlID reads it back.
        // Items are created hidden and then shown with SW_SHOWNA, which does not activate them.
        HWND hwnd = CreateWindowExA(item.exStyle, item.className.c_str(), item.text.c_str(),
                                    (item.style | WS_CHILD) & ~WS_VISIBLE, r.left, r.top, r.right - r.left,
                                    r.bottom - r.top, dialog,
                                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance,
                                    nullptr);
        // An item that fails to be created is skipped, and the dialog is kept.
        if (!hwnd)
            continue;
        if (item.style & WS_VISIBLE)
            ShowWindow(hwnd, SW_SHOWNA);
        else
            hwnd->widget->hide();
    }
    // Creating or showing items may run code that destroys the dialog, so liveness is checked
    // again.
    if (!IsLive(dialog))
        return nullptr;
    // initParam reaches the procedure as lParam. A zero return means the procedure placed the
    // focus itself, so the first item is focused only on a non-zero return.
    if (DefDlgProcA(dialog, WM_INITDIALOG, 0, initParam) && IsLive(dialog))
        FocusFirstItem(dialog);
    if (!IsLive(dialog))
        return nullptr;
    if (t->style & WS_VISIBLE)
        ShowWindow(dialog, SW_SHOW);
    return dialog;
}

// A procedure's return is final for WM_INITDIALOG. For other messages a non-zero return means
// handled, and the answer is read from DWLP_MSGRESULT; zero falls through to the defaults below.
// If the procedure destroyed the window, its raw return is passed back.
LRESULT DefDlgProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsLive(hwnd))
        return 0;
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hwnd, DWLP_DLGPROC));
    if (proc) {
        const INT_PTR handled = proc(hwnd, message, wParam, lParam);
        if (!IsLive(hwnd))
            return static_cast<LRESULT>(handled);
        if (message == WM_INITDIALOG)
            return static_cast<LRESULT>(handled);
        if (handled)
            return static_cast<LRESULT>(GetWindowLongPtrA(hwnd, DWLP_MSGRESULT));
    }
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_CLOSE:
        // Posted rather than sent, so the close becomes an IDCANCEL command handled later from the
        // queue.
        PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    case WM_PAINT:
        // The dialog is drawn by Qt, so only the pending-paint mark is cleared.
        hwnd->needsPaint = false;
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

HWND GetDlgItem(HWND dialog, int id)
{
    if (!IsLive(dialog))
        return nullptr;
    // With duplicate ids the first item in ItemsOf order wins.
    for (HWND w : ItemsOf(dialog))
        if (GetDlgCtrlID(w) == id)
            return w;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    if (!IsLive(hwnd) || !(hwnd->style & WS_CHILD))
        return 0;
    // The id is stored in the menu field, and a top-level window reports 0.
    return static_cast<int>(reinterpret_cast<uintptr_t>(hwnd->menu));
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size)
{
    HWND item = GetDlgItem(dialog, id);
    // When the item is missing, the buffer is still emptied if it has room, and 0 is returned.
    if (!item) {
        if (buffer && size > 0)
            buffer[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(item, buffer, size));
}

HWND GetParent(HWND hwnd)
{
    return IsLive(hwnd) ? hwnd->parent : nullptr;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    if (!IsLive(hwnd))
        return FALSE;
    const bool wasDisabled = (hwnd->style & WS_DISABLED) != 0;
    // When the state is unchanged, nothing is touched and no WM_ENABLE is sent. The return value
    // is always the previous disabled state.
    if (wasDisabled == !enable)
        return wasDisabled ? TRUE : FALSE;
    // The style bit changes before WM_ENABLE is sent, so a handler calling IsWindowEnabled sees
    // the new state.
    if (enable)
        hwnd->style &= ~WS_DISABLED;
    else
        hwnd->style |= WS_DISABLED;
    hwnd->widget->setEnabled(enable != FALSE);
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    return IsLive(hwnd) && !(hwnd->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsDialogMessageA(HWND dialog, MSG* msg)
{
    // Only messages for the dialog or its descendants are taken. Every message taken returns TRUE,
    // and those not handled here are dispatched below.
    if (!msg || !IsLive(dialog) || !IsDescendant(msg->hwnd, dialog))
        return FALSE;
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
        case VK_TAB:
            // The direction comes from the Shift state recorded with the last Tab, not from the
            // message.
            MoveFocus(dialog, platform_internal::LastTabWentBack());
            return TRUE;
        case VK_RETURN: {
            // The focused push button, else the default one; while that
            // button is disabled Enter does nothing. A dialog without
            // either is sent IDOK.
            HWND focus = FocusedItem(dialog);
            HWND button = focus && platform_internal::IsPushButton(focus) ? focus : nullptr;
            if (!button)
                for (HWND w : ItemsOf(dialog))
                    if ((w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && platform_internal::IsPushButton(w))
                        button = w;
            if (!button)
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            else if (IsWindowEnabled(button))
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                             platform_internal::ItemToken(button));
            return TRUE;
        }
        case VK_ESCAPE: {
            // IDCANCEL is sent whether or not a cancel item exists.
            HWND cancel = GetDlgItem(dialog, IDCANCEL);
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         platform_internal::ItemToken(cancel));
            return TRUE;
        }
        default:
            break;
        }
    }
    // Only WM_KEYDOWN is intercepted, so key-up and character messages for Tab, Enter and Esc are
    // still dispatched.
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

void platform_internal::ClickForTesting(QWidget* widget, int x, int y)
{
    QWidget* window = widget->window();
    // Activation events are processed first, so the window is active before the press arrives.
    if (!window->isActiveWindow()) {
        window->activateWindow();
        QApplication::processEvents();
    }
    const QPoint point(x, y);
    // childAt finds the deepest child under the point; a point on no child targets the widget
    // itself.
    QWidget* target = widget->childAt(point);
    if (target == nullptr)
        target = widget;
    // A click the system delivers gives the focus to the first widget from
    // there up that takes it by click; a sent event does not, so it is
    // given here.
    for (QWidget* w = target; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus)) {
            w->setFocus(Qt::MouseFocusReason);
            break;
        }
    }
    // The local position is mapped into the target's coordinates, while the global position is
    // taken from the original widget.
    const QPointF at = target->mapFrom(widget, point);
    const QPointF global = widget->mapToGlobal(QPointF(point));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers both events synchronously, so press and release have both been handled
    // when this returns.
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

BOOL ClickItemForTesting(HWND item)
{
    if (!IsLive(item) || !(item->style & WS_CHILD))
        return FALSE;
    // The click lands at the centre of the item's own rectangle.
    const QPoint centre = item->widget->rect().center();
    platform_internal::ClickForTesting(item->widget, centre.x(), centre.y());
    return TRUE;
}

HWND TopDialogForTesting()
{
    const std::vector<HWND> windows = platform_internal::LiveWindows();
    // Scanning from the end returns the last qualifying dialog in LiveWindows order. Dialogs that
    // are hidden or being destroyed are passed over.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        HWND w = *it;
        if (IsLive(w) && !(w->style & WS_CHILD) && w->className == WC_DIALOG && !w->destroying &&
            IsWindowVisible(w))
            return w;
    }
    return nullptr;
}
