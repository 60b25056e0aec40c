// Events, window timers, the multimedia one-shot timer and the message wait.
//
// Everything here lives on the main thread as deadlines on the layer's clock
// (platform/Clock.h): a due window timer posts WM_TIMER, a due multimedia
// timer sets its event. Deadlines are honoured by MsgWaitForMultipleObjects,
// WaitForSingleObject on an event, GetMessageA and PeekMessageA, so under the
// tests' manual clock every wait runs at once and in a fixed order.
#pragma once

#include "platform/Win32Types.h"

typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;
typedef UINT MMRESULT;
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

#define TIMERR_NOERROR 0u
#define TIMERR_NOCANDO 97u
#define TIME_ONESHOT 0x0000u
#define TIME_PERIODIC 0x0001u
#define TIME_CALLBACK_EVENT_SET 0x0010u

#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLINPUT 0x04FFu

// Events. An auto-reset event is reset by the wait that it ends.
HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Window timers: WM_TIMER (wParam the id) is posted to hwnd every ms
// milliseconds. With hwnd null a new id is made and returned. A timer
// procedure is not supported (pass null).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// The multimedia timer. Periods 1 to 9 ms are accepted.
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
// Only the form that sets an event is supported: flags must hold
// TIME_CALLBACK_EVENT_SET and callback is the event handle. A delay below
// 1 ms starts nothing (result 0). When the event has been closed by the
// time the timer falls due, the timer does nothing.
MMRESULT timeSetEvent(UINT delay, UINT resolution, HANDLE event, DWORD_PTR user, UINT flags);
MMRESULT timeKillEvent(MMRESULT id);

// Waits until one of the handles is set (WAIT_OBJECT_0 + index), a message
// of the wake mask is queued (WAIT_OBJECT_0 + count), or ms pass
// (WAIT_TIMEOUT). Due timers are served while waiting. waitAll is not
// supported (pass FALSE).
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms,
                                DWORD wakeMask);

namespace platform_timers {
// Serves every due timer now (called by the waits of the layer).
void ServeDueTimers();
// Milliseconds until the next timer falls due; -1 when none is pending.
int64_t MillisecondsToNextTimer();
// Drops the window timers of a window that goes away.
void DropTimersOf(HWND hwnd);
// Blocks until the window system may have brought something (an event for
// the program's windows, a message posted from another thread) or ms pass,
// whichever comes first; it may return early. Implemented by the message
// queue; without a window system it only sleeps.
void WaitForWindowEvents(int64_t ms);
// Whether a message waits in the queue. With takeIn the window system's
// events are taken in first, unless that was done less than a millisecond
// ago; without, only WaitForWindowEvents takes them in.
bool MessageWaiting(bool takeIn);
} // namespace platform_timers
