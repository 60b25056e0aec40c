/*
 * Collects mouse messages from the window into per-button pending bits and a wheel sum, and turns
 * them into frame states once per frame in UpdateFrame. UpdateFrame also samples the cursor or
 * advances a smooth move started by MoveTo. Positions are mapped between the shown rectangle and
 * the logical screen when mapping is on. MouseMng, attached to the root job, counts still time
 * since the last move and hides the system cursor after the hide delay.
 */
#include "kernel/VeskMouse.h"

#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "platform/Gdi.h"
#include "platform/Input.h"
#include "platform/Window.h"

namespace {

bool SamePoint(const POINT& a, const POINT& b)
{
    return a.x == b.x && a.y == b.y;
}

// One coordinate of the eased move from a to b after t ms.
int32_t Ease(int32_t a, int32_t b, int32_t t)
{
    // The eased factor is f = 1 - 0.000025*(t-200)^2, which is 0 at t=0, 0.75 at t=100 and 1 at
    // t=200. A move from 0 to 100 is at 75 after 100 ms.
    if (a == b)
        return a;
    if (t >= 200)
        return b;
    if (t < 0)
        return a;
    const float d = float(t - 200);
    const float f = 1.0f - 0.000025f * d * d;
    return int32_t(float(a) * (1.0f - f) + float(b) * f);
}

} // namespace

void VeskMouse::MouseMng::Run()
{
    if (m_owner == nullptr)
        return;
    // Any movement seen this frame restarts the still clock.
    if (m_owner->HasMoved())
        m_idle.Set(0, 0);
    if (m_hideDelay <= 0) {
        ShowSystemCursor(true);
        return;
    }
    const int32_t t = m_idle.Get();
    if (t <= m_hideDelay) {
        ShowSystemCursor(true);
        return;
    }
    // Past the delay, the cursor is shown for d in 0..149, hidden for 150..299, shown again for
    // 300..449, then hidden from 450 on.
    const int32_t d = t - m_hideDelay;
    if (d >= 600)
        ShowSystemCursor(false);
    else
        ShowSystemCursor((d / 150) % 2 == 0);
}

void VeskMouse::MouseMng::ShowSystemCursor(bool show)
{
    // ShowCursor keeps a display counter, so it is stepped until it crosses zero. m_cursorShown
    // keeps the loop from running every frame.
    if (show && !m_cursorShown) {
        while (::ShowCursor(TRUE) < 0) {
        }
        m_cursorShown = true;
    } else if (!show && m_cursorShown) {
        while (::ShowCursor(FALSE) >= 0) {
        }
        m_cursorShown = false;
    }
}

VeskMouse::VeskMouse()
{
    // No callback exists yet, so this only leaves the window empty.
    SetWindow(nullptr);
    GetCursorPos(&m_position);
    // All four points start at the real cursor, so HasMoved is false and no smooth move is
    // pending.
    m_previous = m_moveStart = m_lastSet = m_position;
    m_manager = ref_ptr<MouseMng>(new MouseMng(this));
    if (VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob))
        root->AddChild(m_manager.Get(), 0);
}

VeskMouse::~VeskMouse()
{
    if (m_ownedObject != nullptr)
        DeleteObject(m_ownedObject);
    SetWindow(nullptr);
    m_callback.Release();
    m_window.Release();
    if (m_manager.IsValid()) {
        // The job must not reach back into a mouse that is gone.
        m_manager->m_owner = nullptr;
        m_manager->Detach();
    }
    m_manager.Release();
}

HRESULT VeskMouse::SetWindow(IGWindow* window)
{
    if (m_callback.IsValid()) {
        if (m_window.IsValid())
            m_window->RemoveMessageCallback(m_callback.Get());
        m_callback.Release();
    }
    m_window = ref_ptr<IGWindow>(window);
    if (window != nullptr) {
        m_callback = MakeMemberCallback(&VeskMouse::OnMouseMessage, this);
        window->AddMessageCallback(m_callback.Get());
    }
    return S_OK;
}

bool VeskMouse::SetOwnedGdiObject(HGDIOBJ object)
{
    if (m_ownedObject != nullptr)
        DeleteObject(m_ownedObject);
    m_ownedObject = object;
    return true;
}

HWND VeskMouse::WindowHandle()
{
    return m_window.IsValid() ? m_window->GetHandle() : nullptr;
}

void VeskMouse::MoveTo(int32_t x, int32_t y, bool smooth)
{
    POINT p{x, y};
    if (m_mappingOn) {
        const int32_t lw = m_logical.right - m_logical.left;
        const int32_t lh = m_logical.bottom - m_logical.top;
        // A logical rectangle without area maps nothing.
        if (lw == 0 || lh == 0)
            return;
        // Logical to shown: with logical 0..640 and shown 0..1280, x=320 becomes 640.
        p.x = m_shown.left + (x - m_logical.left) * (m_shown.right - m_shown.left) / lw;
        p.y = m_shown.top + (y - m_logical.top) * (m_shown.bottom - m_shown.top) / lh;
    }
    HWND hwnd = WindowHandle();
    // A cursor the user moved this frame is not overridden.
    if (hwnd == nullptr || HasMoved())
        return;
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    if (p.x < 0 || p.x >= client.right - client.left || p.y < 0 || p.y >= client.bottom - client.top)
        return;
    ClientToScreen(hwnd, &p);
    const int32_t vx = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int32_t vy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int32_t vw = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    // A zero virtual-screen size falls back to the primary screen's size.
    if (vw == 0)
        vw = GetSystemMetrics(SM_CXSCREEN);
    int32_t vh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (vh == 0)
        vh = GetSystemMetrics(SM_CYSCREEN);
    if (p.x < vx || p.x >= vx + vw || p.y < vy || p.y >= vy + vh)
        return;
    if (SamePoint(p, m_position))
        return;
    m_moveStart = m_position;
    // m_previous takes the target too, so the program's own move does not count as HasMoved.
    m_position = m_previous = p;
    m_lastSet = m_moveStart;
    m_smoothActive = smooth;
    // A smooth move records the real cursor so UpdateFrame can tell whether the user moved it. A
    // plain move sets the cursor at once.
    if (smooth)
        GetCursorPos(&m_lastSet);
    else
        SetCursorPos(p.x, p.y);
    m_moveClock.Set(0, 0);
}

uint32_t VeskMouse::GetButtonState(uint32_t button)
{
    // Buttons 0..2 only. After MarkButtonsTaken every button reads 0 until the next UpdateFrame.
    if (button > 2 || m_buttonsTaken)
        return 0;
    return m_frameButtons[button];
}

const POINT* VeskMouse::GetPosition()
{
    // The result lives in a member, so the pointer is overwritten by the next call.
    m_result = m_position;
    HWND hwnd = WindowHandle();
    if (hwnd == nullptr) {
        m_result = {0, 0};
        return &m_result;
    }
    ScreenToClient(hwnd, &m_result);
    if (m_mappingOn) {
        if (m_shown.right != m_shown.left) {
            // The inverse of MoveTo's mapping: with shown 0..1280 and logical 0..640, client x=640
            // gives 320.
            const float q = float(m_result.x - m_shown.left) / float(m_shown.right - m_shown.left);
            m_result.x = m_logical.left + int32_t(q * float(m_logical.right - m_logical.left));
        }
        if (m_shown.bottom != m_shown.top) {
            const float q = float(m_result.y - m_shown.top) / float(m_shown.bottom - m_shown.top);
            m_result.y = m_logical.top + int32_t(q * float(m_logical.bottom - m_logical.top));
        }
    }
    return &m_result;
}

bool VeskMouse::HasMoved()
{
    return !SamePoint(m_position, m_previous);
}

void VeskMouse::SetHideDelay(int32_t ms)
{
    if (!m_manager.IsValid() || m_manager->m_hideDelay == ms)
        return;
    m_manager->m_hideDelay = ms;
    m_manager->m_idle.Set(0, 0);
}

void VeskMouse::WakeCursor()
{
    if (m_manager.IsValid())
        m_manager->m_idle.Set(0, 0);
}

void VeskMouse::UpdateFrame(bool)
{
    m_buttonsTaken = false;
    for (int b = 0; b < 3; ++b) {
        // The frame state is every bit gathered since the last frame plus Held while still down.
        // The bits are cleared but down is kept.
        m_frameButtons[b] = m_pending[b].bits | (m_pending[b].down ? uint32_t(MouseButtonHeld) : 0u);
        m_pending[b].bits = 0;
    }
    m_frameWheel = m_pendingWheel;
    m_pendingWheel = 0;
    m_previous = m_position;
    // ForceMoved shifts previous by one pixel so HasMoved reports a move this frame.
    if (m_forceMoved)
        m_previous.x = m_position.x + 1;
    if (m_smoothActive) {
        POINT cursor{0, 0};
        GetCursorPos(&cursor);
        // A cursor that is no longer where this code last put it means the user took over, so the
        // smooth move is dropped.
        if (!SamePoint(cursor, m_lastSet)) {
            m_smoothActive = false;
            m_forceMoved = false;
            return;
        }
        const int32_t x = Ease(m_moveStart.x, m_position.x, m_moveClock.Get());
        const int32_t y = Ease(m_moveStart.y, m_position.y, m_moveClock.Get());
        m_lastSet = {x, y};
        SetCursorPos(x, y);
        m_forceMoved = false;
        // The ease reaches its end at 200 ms, which ends the move.
        if (m_moveClock.Get() >= 200)
            m_smoothActive = false;
        return;
    }
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    if (!SamePoint(cursor, m_position))
        m_position = m_moveStart = cursor;
    m_forceMoved = false;
}

void VeskMouse::SetMapping(const RECT* shown, const RECT* logical)
{
    // A null pointer keeps the current rectangle, but mapping is turned on either way.
    if (shown != nullptr)
        m_shown = *shown;
    if (logical != nullptr)
        m_logical = *logical;
    m_mappingOn = true;
}

void VeskMouse::CancelAll()
{
    for (Pending& p : m_pending) {
        if (p.down) {
            // A held button ends as Cancelled and gets no Released bit.
            p.bits |= MouseButtonCancelled;
            p.down = false;
        }
    }
}

void VeskMouse::Press(HWND hwnd, int button, uint32_t bit)
{
    // A press on a button still marked down cancels every held button instead of recording the
    // press.
    if (m_pending[button].down) {
        ReleaseCapture();
        CancelAll();
        return;
    }
    ::SetCapture(hwnd);
    m_pending[button].bits |= bit;
    m_pending[button].down = true;
}

void VeskMouse::ReleaseButton(HWND hwnd, int button)
{
    if (hwnd == nullptr || !m_pending[button].down)
        return;
    // down is cleared before ReleaseCapture, so the WM_CAPTURECHANGED that the release sends does
    // not mark this button as cancelled.
    m_pending[button].down = false;
    ReleaseCapture();
    m_pending[button].bits |= MouseButtonReleased;
}

LRESULT VeskMouse::OnMouseMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM, VeskWindowCallbackInfo&)
{
    switch (message) {
    case WM_LBUTTONDOWN: Press(hwnd, 0, MouseButtonPressed); break;
    case WM_LBUTTONUP: ReleaseButton(hwnd, 0); break;
    case WM_LBUTTONDBLCLK: Press(hwnd, 0, MouseButtonDoubleClicked); break;
    case WM_RBUTTONDOWN: Press(hwnd, 1, MouseButtonPressed); break;
    case WM_RBUTTONUP: ReleaseButton(hwnd, 1); break;
    case WM_RBUTTONDBLCLK: Press(hwnd, 1, MouseButtonDoubleClicked); break;
    case WM_MBUTTONDOWN: Press(hwnd, 2, MouseButtonPressed); break;
    case WM_MBUTTONUP: ReleaseButton(hwnd, 2); break;
    case WM_MBUTTONDBLCLK: Press(hwnd, 2, MouseButtonDoubleClicked); break;
    // Signed wheel steps add up until the next UpdateFrame takes them.
    case WM_MOUSEWHEEL: m_pendingWheel += int16_t(HIWORD(wParam)); break;
    case WM_CAPTURECHANGED: CancelAll(); break;
    default: break;
    }
    return 0;
}
