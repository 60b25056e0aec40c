// The frame pump with its pacing, the activity test, and the main window's
// message handler.
#include "graphics/IGDisplay.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskMenubar.h"
#include "kernel/VeskRootJob.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/PropertySheet.h"
#include "platform/SessionEnd.h"
#include "platform/Timer.h"
#include "platform/Window.h"
#include "sound/IGMusicMng.h"
#include "sound/IGSeMng.h"

namespace {

constexpr DWORD kWakeMask = 0xBF;
constexpr DWORD kWaitLimit = 20000;

bool DisplayIsFullScreen(IGDisplay* display)
{
    bool full = false;
    if (display != nullptr)
        display->GetMode(nullptr, nullptr, nullptr, &full);
    return full;
}

// Whether the open sheet took the message as its own (its keys: Tab,
// Enter, Esc; everything of its windows it dispatches itself).
bool TakenBySheet(HWND sheet, MSG* msg)
{
    if (sheet == nullptr || !IsWindow(sheet))
        return false;
    const LPARAM token = PointerToLParam(msg);
    const bool taken = SendMessageA(sheet, PSM_ISDIALOGMESSAGE, 0, token) != 0;
    ReleasePointerLParam(token);
    return taken;
}

} // namespace

bool VeskApp::IsActive()
{
    if (!m_window.IsValid() || m_window->GetHandle() != GetForegroundWindow())
        return false;
    return m_activityClock.IsValid() && m_activityClock->Get() > 200;
}

void VeskApp::PumpFrame()
{
    if (m_counter.IsValid())
        m_counter->Tick();

    // Activity is settled before the input is read. The window's key events
    // come in while the pass waits, so the pass in which Alt is first seen
    // must already read nothing: otherwise Alt's press, and a key pressed
    // with it (Alt+Enter), would reach the game before the application turns
    // inactive for it. A press of Alt let go before this pass (a quick chord
    // whose events came in together) counts as Alt down.
    if (m_window.IsValid() && m_activityClock.IsValid()) {
        if (m_window->GetHandle() != GetForegroundWindow() || (GetAsyncKeyState(VK_MENU) & 0x8001) != 0)
            m_activityClock->Set(0, 0);
    }

    if (m_window.IsValid()) {
        const bool active = IsActive();
        if (m_mouse.IsValid())
            m_mouse->UpdateFrame(active);
        if (m_input.IsValid())
            m_input->Poll(active);
        // The sound managers' steps, also when they have no device.
        if (m_seMng.IsValid())
            m_seMng->Update();
        if (m_musicMng.IsValid())
            m_musicMng->Update();
    }

    if (m_display.IsValid())
        m_display->Frame(true);
    else if (m_rootJob.IsValid())
        m_rootJob->UpdateFrame();

    const bool active = IsActive();
    // A pool with work left gets 4 ms more of the processor.
    const bool poolIdle = !m_threadPool.IsValid() || m_threadPool->Wait(-1);
    Sleep((active ? 0 : 4) + (poolIdle ? 0 : 4));

    if (m_window.IsValid() && m_pacingEvent != nullptr) {
        const int32_t period = active ? m_activePeriod : m_inactivePeriod;
        auto drain = [this] {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                if (GetMessageA(&msg, nullptr, 0, 0) < 0)
                    break;
                if (!TakenBySheet(m_modelessSheet, &msg))
                    PreTranslateMessage(&msg);
            }
        };
        // Messages are taken once every pass, even when the pacing event is
        // already set (a period of 0): otherwise clicks and close requests
        // would never be dispatched.
        drain();
        while (MsgWaitForMultipleObjects(1, &m_pacingEvent, FALSE, kWaitLimit, kWakeMask) != WAIT_OBJECT_0)
            drain();
        ResetEvent(m_pacingEvent);
        m_pacingTimer = timeSetEvent(UINT(period), UINT(m_timerResolution), m_pacingEvent, 0,
                                     TIME_ONESHOT | TIME_CALLBACK_EVENT_SET);
        if (m_pacingTimer == 0)
            SetEvent(m_pacingEvent);
        Sleep(0);
        if (m_counter.IsValid())
            m_counter->SetPause(false);
    }
    CheckQuit();
}

LRESULT VeskApp::OnWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                 VeskWindowCallbackInfo& info)
{
    IGDisplay* display = m_display.Get();
    const int32_t W = m_identity.width;
    const int32_t H = m_identity.height;
    switch (message) {
    case WM_DESTROY:
        Quit(0);
        info.handled = true;
        return 0;
    case WM_MOVE:
        if (!DisplayIsFullScreen(display) && !IsIconic(hwnd) && !IsZoomed(hwnd)) {
            RECT r{0, 0, 0, 0};
            GetWindowRect(hwnd, &r);
            m_placement.x = r.left;
            m_placement.y = r.top;
        }
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MAXIMIZED) {
            if (!DisplayIsFullScreen(display))
                PostMessageA(hwnd, WM_COMMAND, 10002, 0);
        } else if (wParam != SIZE_MINIMIZED) {
            const bool full = display != nullptr && DisplayIsFullScreen(display);
            if (!full && !IsIconic(hwnd) && !IsZoomed(hwnd)) {
                m_placement.width = LOWORD(lParam);
                m_placement.height = HIWORD(lParam);
            }
        }
        return 0;
    case WM_CLOSE:
        info.handled = true;
        // When the desktop session ends the program quits unasked, as
        // after an OK (a desktop that closes the windows as the session
        // ends sends WM_CLOSE too).
        if (m_identity.confirmClose && !SessionEnding() &&
            MessageBoxA(hwnd, "終了してもよろしいですか？", m_identity.caption.c_str(), MB_OKCANCEL) == IDCANCEL)
            return 0;
        Quit(0);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (wParam == VK_F10)
            info.handled = true;
        return 0;
    case WM_COMMAND:
        if (IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input))
            input->MarkInputTaken();
        if (display != nullptr) {
            switch (wParam & 0xFFFF) {
            case 10000: display->SetMode(W, H, 16, true); break;
            case 10002: display->SetMode(W, H, 32, true); break;
            case 10003: display->SetMode(W, H, 32, false); break;
            case 10004:
                if (DisplayIsFullScreen(display))
                    display->SetMode(W, H, 32, false);
                else
                    display->SetMode(W, H, 32, true);
                break;
            default: break;
            }
        }
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_MAXIMIZE) {
            if (!DisplayIsFullScreen(display)) {
                PostMessageA(hwnd, WM_COMMAND, 10002, 0);
                info.handled = true;
            }
        } else if (wParam == SC_KEYMENU) {
            if (m_window.IsValid()) {
                if (VeskMenubar* menubar = m_window->GetMenubar())
                    menubar->ShowOnMainWindow(true);
            }
        } else if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) {
            if (m_identity.blockScreenSaver) {
                info.handled = true;
                return 1;
            }
        }
        return 0;
    default:
        return 0;
    }
}
