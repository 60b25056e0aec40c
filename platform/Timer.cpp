// Events and timers as deadlines on the layer's clock, served on the main
// thread by the waits (see Timer.h).
#include "platform/Timer.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/Clock.h"
#include "platform/CopyData.h"
#include "platform/HandleObject.h"
#include "platform/Window.h"

namespace {

int64_t NowMs()
{
    return GetPlatformClock().NowNanoseconds() / 1'000'000;
}

// How often the message wait looks at other programs' endpoints.
constexpr int64_t kEndpointPollMs = 5;

// Sleeps for less than a millisecond on the system clock.
void PreciseSleep(int64_t ns)
{
    timespec ts{0, static_cast<long>(std::min<int64_t>(ns, 999'999'999))};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

struct EventHandle;

// Live events by handle, each with a serial number, so that a timer never
// touches an event that was closed (even when a new event later gets the
// same address).
std::map<const EventHandle*, uint64_t>& LiveEvents()
{
    static std::map<const EventHandle*, uint64_t> events;
    return events;
}
uint64_t g_nextEventSerial = 1;

struct EventHandle final : HANDLE__
{
    EventHandle(bool manual, bool initial) : manualReset(manual), signalled(initial)
    {
        serial = g_nextEventSerial++;
        LiveEvents()[this] = serial;
    }
    ~EventHandle() override { LiveEvents().erase(this); }

    // Takes the signal when set (auto-reset events reset).
    bool TryTake()
    {
        if (!signalled)
            return false;
        if (!manualReset)
            signalled = false;
        return true;
    }

    DWORD Wait(DWORD ms) override;

    bool manualReset;
    bool signalled;
    uint64_t serial = 0;
};

struct WindowTimer
{
    HWND hwnd;
    UINT_PTR id;
    UINT period;
    int64_t due;
};

struct MediaTimer
{
    MMRESULT id;
    int64_t due;
    const EventHandle* event;
    uint64_t serial;
    bool periodic;
    UINT delay;
};

std::vector<WindowTimer> g_windowTimers;
std::vector<MediaTimer> g_mediaTimers;
UINT_PTR g_nextThreadTimerId = 1;
MMRESULT g_nextMediaTimerId = 1;

// The layer's time (ms) at which the next timer falls due; INT64_MAX when
// none is pending.
int64_t NextTimerDue()
{
    int64_t next = INT64_MAX;
    for (const WindowTimer& t : g_windowTimers)
        next = std::min(next, t.due);
    for (const MediaTimer& t : g_mediaTimers)
        next = std::min(next, t.due);
    return next;
}

bool EventIsLive(const EventHandle* event, uint64_t serial)
{
    auto it = LiveEvents().find(event);
    return it != LiveEvents().end() && it->second == serial;
}

EventHandle* AsEvent(HANDLE handle)
{
    if (!handle)
        return nullptr;
    auto* e = static_cast<EventHandle*>(handle);
    return LiveEvents().count(e) ? e : nullptr;
}

DWORD EventHandle::Wait(DWORD ms)
{
    const int64_t end = ms == INFINITE ? INT64_MAX : NowMs() + ms;
    for (;;) {
        platform_timers::ServeDueTimers();
        if (TryTake())
            return WAIT_OBJECT_0;
        const int64_t now = NowMs();
        if (now >= end)
            return WAIT_TIMEOUT;
        int64_t step = end - now;
        const int64_t next = platform_timers::MillisecondsToNextTimer();
        if (next >= 0)
            step = std::min(step, std::max<int64_t>(next, 1));
        if (step == INT64_MAX)
            return WAIT_FAILED; // nothing could ever set it
        Sleep(static_cast<DWORD>(std::min<int64_t>(step, 1)));
    }
}

} // namespace

namespace platform_timers {

void ServeDueTimers()
{
    const int64_t now = NowMs();
    // Window timers: one WM_TIMER per due timer, however late.
    for (WindowTimer& t : g_windowTimers) {
        if (t.due > now)
            continue;
        t.due = now + std::max<UINT>(t.period, 1);
        PostMessageA(t.hwnd, WM_TIMER, static_cast<WPARAM>(t.id), 0);
    }
    for (size_t i = 0; i < g_mediaTimers.size();) {
        MediaTimer& t = g_mediaTimers[i];
        if (t.due > now) {
            ++i;
            continue;
        }
        if (EventIsLive(t.event, t.serial))
            const_cast<EventHandle*>(t.event)->signalled = true;
        if (t.periodic && EventIsLive(t.event, t.serial)) {
            t.due = now + t.delay;
            ++i;
        } else {
            g_mediaTimers.erase(g_mediaTimers.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

int64_t MillisecondsToNextTimer()
{
    const int64_t next = NextTimerDue();
    if (next == INT64_MAX)
        return -1;
    return std::max<int64_t>(next - NowMs(), 0);
}

void DropTimersOf(HWND hwnd)
{
    std::erase_if(g_windowTimers, [hwnd](const WindowTimer& t) { return t.hwnd == hwnd; });
}

} // namespace platform_timers

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char*)
{
    return new EventHandle(manualReset != FALSE, initialState != FALSE);
}

BOOL SetEvent(HANDLE event)
{
    EventHandle* e = AsEvent(event);
    if (!e)
        return FALSE;
    e->signalled = true;
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    EventHandle* e = AsEvent(event);
    if (!e)
        return FALSE;
    e->signalled = false;
    return TRUE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc)
{
    if (proc)
        return 0;
    if (hwnd && !IsWindow(hwnd))
        return 0;
    if (!hwnd)
        id = g_nextThreadTimerId++;
    const int64_t due = NowMs() + std::max<UINT>(ms, 1);
    for (WindowTimer& t : g_windowTimers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.period = ms;
            t.due = due;
            return hwnd ? 1 : id;
        }
    }
    g_windowTimers.push_back({hwnd, id, ms, due});
    return hwnd ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    const size_t before = g_windowTimers.size();
    std::erase_if(g_windowTimers,
                  [hwnd, id](const WindowTimer& t) { return t.hwnd == hwnd && t.id == id; });
    return g_windowTimers.size() != before ? TRUE : FALSE;
}

MMRESULT timeBeginPeriod(UINT period)
{
    return period >= 1 && period <= 9 ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

MMRESULT timeEndPeriod(UINT period)
{
    return timeBeginPeriod(period);
}

MMRESULT timeSetEvent(UINT delay, UINT, HANDLE event, DWORD_PTR, UINT flags)
{
    EventHandle* e = AsEvent(event);
    if (!e || !(flags & TIME_CALLBACK_EVENT_SET) || delay < 1)
        return 0;
    MMRESULT id = g_nextMediaTimerId++;
    if (g_nextMediaTimerId == 0)
        g_nextMediaTimerId = 1;
    g_mediaTimers.push_back(
        {id, NowMs() + delay, e, e->serial, (flags & TIME_PERIODIC) != 0, delay});
    return id;
}

MMRESULT timeKillEvent(MMRESULT id)
{
    const size_t before = g_mediaTimers.size();
    std::erase_if(g_mediaTimers, [id](const MediaTimer& t) { return t.id == id; });
    return g_mediaTimers.size() != before ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL, DWORD ms,
                                DWORD wakeMask)
{
    const int64_t end = ms == INFINITE ? INT64_MAX : NowMs() + ms;
    const bool realTime = GetPlatformClock().RunsByItself();
    bool first = true;
    for (;;) {
        platform_timers::ServeDueTimers();
        for (DWORD i = 0; i < count; ++i) {
            EventHandle* e = handles ? AsEvent(handles[i]) : nullptr;
            if (e && e->TryTake())
                return WAIT_OBJECT_0 + i;
        }
        // On a clock that runs by itself the window system's events are
        // taken in first and then by the wait below, which returns as soon
        // as one comes.
        MSG m;
        if (wakeMask != 0 && (realTime ? platform_timers::MessageWaiting(first)
                                       : PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) != FALSE))
            return WAIT_OBJECT_0 + count;
        first = false;
        const int64_t now = NowMs();
        if (now >= end)
            return WAIT_TIMEOUT;
        if (!realTime) {
            // A clock that moves only when slept on: short steps, so that
            // the order of timers and messages does not depend on the load.
            Sleep(1);
            continue;
        }
        // Asleep until the next deadline (the end of the wait or the next
        // timer) unless the window system brings something first. The
        // window system's wait counts whole milliseconds; the last part of
        // a millisecond is slept here, so that a timer is served on time.
        int64_t deadlineNs = std::min(end, NextTimerDue());
        deadlineNs = deadlineNs > INT64_MAX / 1'000'000 ? INT64_MAX : deadlineNs * 1'000'000;
        const int64_t leftNs = deadlineNs - GetPlatformClock().NowNanoseconds();
        if (leftNs <= 0)
            continue;
        int64_t wholeMs = leftNs / 1'000'000;
        // Endpoints of other programs are read between waits.
        if (platform_internal::HasCopyDataEndpoints())
            wholeMs = std::min<int64_t>(wholeMs, kEndpointPollMs);
        if (wholeMs > 0)
            platform_timers::WaitForWindowEvents(wholeMs);
        else
            PreciseSleep(leftNs);
    }
}
