/*
 * Wraps a Win32 window, either one it creates under its own window class or an existing one it
 * subclasses, and routes every message through a chain of callbacks. WindowProc and SubclassProc
 * find the object from the handle (window-extra bytes or user data) and call OnWindowMessage. That
 * method walks the chain front to back until a callback marks the message handled, otherwise
 * falling back to the previous or default procedure. Callbacks removed during a walk are only
 * marked, and the outermost walk sweeps them. Create installs OnSetCursor as the window's own
 * callback; Destroy disables it, empties the chain and destroys or unsubclasses the window.
 */
#include "kernel/VeskWindow.h"

#include <cstdio>

#include "kernel/VeskAppGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskMenubarMng.h"
#include "kernel/VeskRootJob.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Module.h"
#include "platform/Window.h"

namespace {

// The window being created, so that WM_CREATE can bind the new handle.
VeskWindow* g_creating = nullptr;

// The window-extra bytes hold the object's pointer.
constexpr int kObjectIndex = 0;

} // namespace

// Starts with the system arrow cursor; SetCursor and ShowCursor change what OnSetCursor shows.
VeskWindow::VeskWindow() : m_cursor(LoadCursorA(nullptr, IDC_ARROW)) {}

VeskWindow::~VeskWindow()
{
    // The messages that destroying the window sends hold the object for
    // their walk; that must not delete it a second time.
    m_refCount.value = 1 << 30;
    Destroy();
    m_menubar.Release();
    m_chain.clear();
    m_ownCallback.Release();
}

HRESULT VeskWindow::CreateBasic(const char* caption, DWORD style, int32_t x, int32_t y, int32_t width,
                                int32_t height, HWND parent, HMENU menu, HINSTANCE instance,
                                const char* className)
{
    return Create(0, caption, style, x, y, width, height, parent, menu, instance, className);
}

HRESULT VeskWindow::Create(DWORD exStyle, const char* caption, DWORD style, int32_t x, int32_t y,
                           int32_t width, int32_t height, HWND parent, HMENU menu, HINSTANCE instance,
                           const char* className)
{
    // A null instance falls back to the handle of the executable module.
    if (instance == nullptr)
        instance = GetModuleHandleA(nullptr);
    // The class is registered once per object: later Create calls reuse m_className and register
    // nothing.
    if (m_className.empty()) {
        if (className != nullptr && *className != '\0') {
            m_className = className;
        } else {
            char name[32];
            // Eight hex digits each of the low 32 bits of this and of the tick count: this
            // 0x00A01230 at tick 0x0000BEEF gives "GW00A012300000BEEF", 18 characters plus the
            // terminator, within the 32-byte buffer.
            std::snprintf(name, sizeof name, "GW%08X%08X", uint32_t(uintptr_t(this)), uint32_t(GetTickCount()));
            m_className = name;
        }
        WNDCLASSEXA wc{};
        wc.cbSize = 48;
        wc.style = 0;
        wc.lpfnWndProc = &VeskWindow::WindowProc;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = sizeof(void*);
        wc.hInstance = instance;
        wc.lpszClassName = m_className.c_str();
        PreRegisterClass(&wc);
        // Set again after the hook, so an override cannot take away the slot at kObjectIndex that
        // WindowProc reads the object from.
        wc.cbWndExtra = sizeof(void*);
        RegisterClassExA(&wc);
    }
    // WM_CREATE arrives before CreateWindowExA returns, and WindowProc binds the handle to
    // g_creating then; messages sent before WM_CREATE find no object and go to DefWindowProcA.
    g_creating = this;
    m_hwnd = CreateWindowExA(exStyle, m_className.c_str(), caption, style, x, y, width, height, parent, menu,
                             instance, nullptr);
    UpdateWindow(m_hwnd);
    g_creating = nullptr;

    // Pushed to the front of the chain, so callbacks added after Create run ahead of it and can
    // take WM_SETCURSOR first.
    m_ownCallback = MakeMemberCallback(&VeskWindow::OnSetCursor, this);
    AddMessageCallback(m_ownCallback.Get());
    return S_OK;
}

HRESULT VeskWindow::SetStyle(DWORD style)
{
    SetWindowLongA(m_hwnd, GWL_STYLE, LONG(style));
    // SWP_FRAMECHANGED makes the frame recomputed for the new style; size, position and owner
    // order stay as they are.
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    return S_OK;
}

HRESULT VeskWindow::SetStyles(DWORD exStyle, DWORD style)
{
    SetWindowLongA(m_hwnd, GWL_EXSTYLE, LONG(exStyle));
    SetWindowLongA(m_hwnd, GWL_STYLE, LONG(style));
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    return S_OK;
}

// Subclasses a window this object did not create: the previous procedure is kept for the fallback
// in OnWindowMessage and for Destroy to restore. The object goes into GWLP_USERDATA because the
// window-extra bytes belong to a foreign class.
HRESULT VeskWindow::AttachHandle(HWND hwnd)
{
    m_hwnd = hwnd;
    m_previousProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&VeskWindow::SubclassProc));
    m_subclassed = true;
    return S_OK;
}

HRESULT VeskWindow::Destroy()
{
    if (m_ownCallback.IsValid()) {
        // Put the cursor handler out of use for every holder of it.
        ref_object_base* holder = const_cast<ref_object_base*>(m_ownCallback.GetHolder());
        if (holder != nullptr) {
            if (holder->owns)
                holder->DestroyObject();
            holder->strong = 0;
        }
        m_ownCallback.Release();
    }
    // The next iterator is taken first because Unlink may erase the current entry; inside a
    // dispatch it only marks and releases it.
    for (auto it = m_chain.begin(); it != m_chain.end();) {
        auto next = std::next(it);
        Unlink(it);
        it = next;
    }
    // A subclassed window is handed back to its previous procedure, not destroyed.
    if (m_subclassed) {
        SetWindowLongPtrA(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
    } else if (m_hwnd != nullptr) {
        // Copied first because DestroyWindow sends WM_DESTROY through WindowProc, which sets
        // m_hwnd to null during the call.
        HWND hwnd = m_hwnd;
        DestroyWindow(hwnd);
    }
    // With both cleared, a second Destroy (as from the destructor after an explicit one) leaves
    // any window alone.
    m_subclassed = false;
    m_hwnd = nullptr;
    return S_OK;
}

BOOL VeskWindow::SetPosition(int32_t x, int32_t y)
{
    return SetWindowPos(m_hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOOWNERZORDER);
}

BOOL VeskWindow::SetSize(int32_t width, int32_t height)
{
    return SetWindowPos(m_hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOOWNERZORDER);
}

BOOL VeskWindow::SetClientSize(int32_t width, int32_t height)
{
    RECT window{0, 0, 0, 0};
    RECT client{0, 0, 0, 0};
    GetWindowRect(m_hwnd, &window);
    GetClientRect(m_hwnd, &client);
    // The frame is the window size minus the client size: window 816x639 with client 800x600 gives
    // 16x39, so SetClientSize(640, 480) asks SetSize for 656x519.
    const int32_t frameX = (window.right - window.left) - (client.right - client.left);
    const int32_t frameY = (window.bottom - window.top) - (client.bottom - client.top);
    return SetSize(width + frameX, height + frameY);
}

BOOL VeskWindow::SetTopMost(bool topMost)
{
    return SetWindowPos(m_hwnd, topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
}

void VeskWindow::GetPosition(int* x, int* y)
{
    RECT r{0, 0, 0, 0};
    GetWindowRect(m_hwnd, &r);
    if (x != nullptr)
        *x = r.left;
    if (y != nullptr)
        *y = r.top;
}

void VeskWindow::GetSize(int* width, int* height)
{
    RECT r{0, 0, 0, 0};
    GetWindowRect(m_hwnd, &r);
    if (width != nullptr)
        *width = r.right - r.left;
    if (height != nullptr)
        *height = r.bottom - r.top;
}

void VeskWindow::GetClientSize(int* width, int* height)
{
    RECT r{0, 0, 0, 0};
    GetClientRect(m_hwnd, &r);
    if (width != nullptr)
        *width = r.right - r.left;
    if (height != nullptr)
        *height = r.bottom - r.top;
}

void VeskWindow::SetCaption(const char* text)
{
    SetWindowTextA(m_hwnd, text);
}

void VeskWindow::SetIcon(HICON)
{
    // Icons are the desktop's business: the window keeps the program's own.
}

BOOL VeskWindow::Show(bool show)
{
    const bool visible = IsVisible();
    // When nothing changes, returns the current visibility; otherwise ShowWindow's result, the
    // visibility before the call.
    if (show == visible)
        return visible ? TRUE : FALSE;
    return ShowWindow(m_hwnd, show ? SW_SHOW : SW_HIDE);
}

bool VeskWindow::IsVisible()
{
    return IsWindowVisible(m_hwnd) != FALSE;
}

void VeskWindow::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags)
{
    const DWORD old = DWORD(GetWindowLongA(m_hwnd, GWL_STYLE));
    // Example: old 0b1010, remove 0b0010, add 0b0100 gives 0b1100; when the result equals old,
    // nothing is written.
    const DWORD updated = (old & ~remove) | add;
    if (updated == old)
        return;
    SetWindowLongA(m_hwnd, GWL_STYLE, LONG(updated));
    // With swpFlags 0 only the style word changes; otherwise the added flags keep size, position,
    // Z order and activation, so only the caller's flags (such as a frame change) act.
    if (swpFlags != 0)
        SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HRESULT VeskWindow::SetMenubar(VeskMenubar* menubar, VeskMenubarMng* manager)
{
    // The manager is published even when null; a manager without a parent is put under the root
    // job so it takes part in its work.
    VeskIfSingleton<VeskMenubarMng>::Set(INSTID_MenubarMng, manager);
    if (manager != nullptr && !manager->HasParent()) {
        if (VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob))
            root->AddChild(manager, 0);
    }
    // The window keeps one reference to the new menubar and drops its reference to the previous
    // one.
    m_menubar.Release();
    if (menubar != nullptr)
        m_menubar = ref_ptr<VeskMenubar>(menubar);
    return S_OK;
}

VeskMenubar* VeskWindow::GetMenubar()
{
    return m_menubar.Get();
}

HRESULT VeskWindow::AddMessageCallback(WindowMessageCallback* callback)
{
    // Removing first keeps each callback in the chain at most once: adding it again moves it to
    // the front. A null callback yields an entry with an empty pointer, which the next dispatch
    // unlinks.
    RemoveMessageCallback(callback);
    ChainEntry entry;
    if (callback != nullptr)
        entry.callback = ref_ptr<WindowMessageCallback>(callback);
    m_chain.push_front(std::move(entry));
    return S_OK;
}

HRESULT VeskWindow::RemoveMessageCallback(WindowMessageCallback* callback)
{
    for (auto it = m_chain.begin(); it != m_chain.end();) {
        auto next = std::next(it);
        // A null callback matches nothing, and entries already marked are skipped.
        if (!it->removed && it->callback.Get() == callback && callback != nullptr)
            Unlink(it);
        it = next;
    }
    return S_OK;
}

void VeskWindow::Unlink(std::list<ChainEntry>::iterator it)
{
    // Erasing during a walk would invalidate the iterator the walk holds on this entry.
    if (m_dispatchDepth > 0) {
        // A walk may stand on this entry: mark it, sweep it afterwards.
        it->removed = true;
        it->callback.Release();
        return;
    }
    m_chain.erase(it);
}

void VeskWindow::SweepRemoved()
{
    // Only reached at depth 0, when no walk holds an iterator.
    m_chain.remove_if([](const ChainEntry& e) { return e.removed; });
}

size_t VeskWindow::CallbackCountForTesting() const
{
    size_t n = 0;
    for (const ChainEntry& e : m_chain)
        n += e.removed ? 0 : 1;
    return n;
}

LRESULT VeskWindow::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Held for the walk: a callback may drop the last reference. A quit
    // raised by a frame pumped inside a callback passes through here: the
    // guard lowers the depth, sweeps and lets go on that way too.
    struct WalkGuard {
        VeskWindow* window;
        explicit WalkGuard(VeskWindow* w) : window(w)
        {
            window->AddRef();
            ++window->m_dispatchDepth;
        }
        ~WalkGuard()
        {
            if (--window->m_dispatchDepth == 0)
                window->SweepRemoved();
            window->Release();
        }
        WalkGuard(const WalkGuard&) = delete;
        WalkGuard& operator=(const WalkGuard&) = delete;
    };
    WalkGuard guard(this);
    LRESULT result = 0;
    bool handled = false;
    // Only a handled message stops the walk; the return values of callbacks that leave it
    // unhandled are overwritten by the fallback below.
    for (auto it = m_chain.begin(); it != m_chain.end();) {
        if (it->removed) {
            ++it;
            continue;
        }
        // A copy keeps the callback alive while it runs, even if it is
        // removed from the chain meanwhile.
        ref_ptr<WindowMessageCallback> callback = it->callback;
        WindowMessageCallback* target = callback.Get();
        // An entry whose callback resolves to null (released, or destroyed through its holder) is
        // unlinked in passing.
        if (target == nullptr) {
            auto next = std::next(it);
            Unlink(it);
            it = next;
            continue;
        }
        // Each callback gets fresh info, so one callback's handled flag never carries to the next.
        VeskWindowCallbackInfo info;
        info.handled = false;
        info.window = this;
        result = target->Invoke(m_hwnd, message, wParam, lParam, info);
        if (info.handled) {
            handled = true;
            break;
        }
        ++it;
    }
    if (!handled) {
        if (m_subclassed)
            result = CallWindowProcA(m_previousProc, m_hwnd, message, wParam, lParam);
        else
            result = DefWindowProcA(m_hwnd, message, wParam, lParam);
    }
    return result;
}

LRESULT VeskWindow::OnSetCursor(HWND, UINT message, WPARAM, LPARAM lParam, VeskWindowCallbackInfo& info)
{
    // Only for the client area; frame areas keep the default handling. A hidden cursor is shown by
    // setting no cursor at all.
    if (message == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(m_cursorShown ? m_cursor : nullptr);
        // Marked handled so neither later callbacks nor the default procedure set a different
        // cursor; TRUE tells Windows the cursor is set.
        info.handled = true;
        return TRUE;
    }
    return 0;
}

LRESULT VeskWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE && g_creating != nullptr) {
        SetWindowLongPtrA(hwnd, kObjectIndex, reinterpret_cast<LONG_PTR>(g_creating));
        g_creating->m_hwnd = hwnd;
    }
    // Windows of this class not made through Create (no g_creating at WM_CREATE) have a null slot
    // and get the default procedure.
    auto* object = reinterpret_cast<VeskWindow*>(GetWindowLongPtrA(hwnd, kObjectIndex));
    if (object == nullptr)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // Callbacks see WM_DESTROY first; then the binding is dropped, so messages that follow, such
    // as WM_NCDESTROY, reach only DefWindowProcA.
    if (message == WM_DESTROY) {
        const LRESULT result = object->OnWindowMessage(message, wParam, lParam);
        object->m_hwnd = nullptr;
        // The object may go before the window does: forget it here.
        SetWindowLongPtrA(hwnd, kObjectIndex, 0);
        return result;
    }
    return object->OnWindowMessage(message, wParam, lParam);
}

LRESULT VeskWindow::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* object = reinterpret_cast<VeskWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (object == nullptr)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // After callbacks see WM_DESTROY, Destroy restores the previous procedure and empties the
    // chain; the window's own destruction goes on without this object.
    if (message == WM_DESTROY) {
        const LRESULT result = object->OnWindowMessage(message, wParam, lParam);
        object->Destroy();
        return result;
    }
    return object->OnWindowMessage(message, wParam, lParam);
}
