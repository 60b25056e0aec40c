// The message queue: posted messages, input messages, the quit flag and
// paint requests, and the calls that take messages off it and hand them to
// window procedures.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "platform/Clock.h"
#include "platform/CopyData.h"
#include "platform/SessionEnd.h"
#include "platform/Timer.h"
#include "platform/Window.h"
#include "platform/qt/ModalLoop.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/WindowInternal.h"

namespace {

struct PendingText
{
    HWND hwnd;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    std::string text;
};

struct Queue
{
    std::mutex lock;
    std::deque<MSG> posted;
    std::deque<MSG> input;
    std::deque<PendingText> typed;
    bool quit = false;
    int quitCode = 0;
    POINT cursor{0, 0};
};

Queue& TheQueue()
{
    static Queue* queue = new Queue; // outlives every static that may post
    return *queue;
}

std::chrono::steady_clock::time_point g_lastQtPass;

MSG Make(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT cursor)
{
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    m.pt = cursor;
    return m;
}

void WakeQt()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        if (QAbstractEventDispatcher* d = app->thread()->eventDispatcher())
            d->wakeUp();
}

bool Matches(const MSG& m, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (hwnd && m.hwnd != hwnd)
        return false;
    if (filterMin == 0 && filterMax == 0)
        return true;
    return m.message >= filterMin && m.message <= filterMax;
}

bool TakeFrom(std::deque<MSG>& queue, MSG* out, HWND hwnd, UINT filterMin, UINT filterMax,
              bool remove)
{
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!Matches(*it, hwnd, filterMin, filterMax))
            continue;
        *out = *it;
        if (remove)
            queue.erase(it);
        return true;
    }
    return false;
}

// Takes the next message in the system's order. WM_QUIT only when asked.
bool TakeNext(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove, bool quitToo)
{
    // The session's end, asked for from outside, is the program's quit.
    if (platform_session_end::TakeRequest())
        PostQuitMessage(0);
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> lock(q.lock);
        if (TakeFrom(q.posted, out, hwnd, filterMin, filterMax, remove))
            return true;
        if (TakeFrom(q.input, out, hwnd, filterMin, filterMax, remove))
            return true;
        if (quitToo && q.quit) {
            *out = Make(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, q.cursor);
            if (remove)
                q.quit = false;
            return true;
        }
    }
    const bool paintWanted = (filterMin == 0 && filterMax == 0) ||
                             (WM_PAINT >= filterMin && WM_PAINT <= filterMax);
    if (!paintWanted)
        return false;
    for (HWND w : platform_internal::LiveWindows()) {
        if (!w->needsPaint || (hwnd && w != hwnd))
            continue;
        *out = Make(w, WM_PAINT, 0, 0, q.cursor);
        if (remove)
            w->needsPaint = false;
        return true;
    }
    return false;
}

void ProcessQtEvents(QEventLoop::ProcessEventsFlags flags)
{
    // The process ends for a lost display; what still runs before that
    // (the session's keeper) must not find the window system again.
    if (DisplayLost())
        return;
    g_lastQtPass = std::chrono::steady_clock::now();
    QCoreApplication::processEvents(flags);
}

// Pointer tokens for messages whose lParam is a pointer on Windows.
std::mutex g_tokenLock;
std::map<LPARAM, void*> g_tokens;
LPARAM g_nextToken = 1;

} // namespace

namespace platform_internal {

void QueueFromQt(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool input)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    (input ? q.input : q.posted).push_back(Make(hwnd, message, wParam, lParam, q.cursor));
}

void QueueKeyDown(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, std::string text)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    MSG m = Make(hwnd, message, wParam, lParam, q.cursor);
    q.input.push_back(m);
    if (!text.empty()) {
        q.typed.push_back({hwnd, wParam, lParam, m.time, std::move(text)});
        // Key-downs the program never translates must not pile up.
        while (q.typed.size() > 64)
            q.typed.pop_front();
    }
}

void DropMessagesOf(HWND hwnd)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    auto drop = [hwnd](auto& queue) {
        for (auto it = queue.begin(); it != queue.end();)
            it = it->hwnd == hwnd ? queue.erase(it) : std::next(it);
    };
    drop(q.posted);
    drop(q.input);
    drop(q.typed);
}

void NoteCursorPosition(int x, int y)
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    q.cursor = {x, y};
}

void DispatchQueuedMessages()
{
    MSG m;
    while (TakeNext(&m, nullptr, 0, 0, true, false)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

} // namespace platform_internal

bool platform_timers::MessageWaiting(bool takeIn)
{
    if (takeIn && QCoreApplication::instance() &&
        std::chrono::steady_clock::now() - g_lastQtPass >= std::chrono::milliseconds(1))
        ProcessQtEvents(QEventLoop::AllEvents);
    platform_internal::PollCopyDataEndpoints();
    MSG m;
    return TakeNext(&m, nullptr, 0, 0, false, true);
}

void platform_timers::WaitForWindowEvents(int64_t ms)
{
    if (ms <= 0)
        return;
    if (!QCoreApplication::instance()) {
        Sleep(static_cast<DWORD>(std::min<int64_t>(ms, INFINITE - 1)));
        return;
    }
    // A timer of our own ends Qt's wait at the deadline; events of the
    // windows, and PostMessageA from other threads (WakeQt), end it sooner.
    static QTimer* deadline = [] {
        auto* timer = new QTimer();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        return timer;
    }();
    deadline->start(static_cast<int>(std::min<int64_t>(ms, 1 << 30)));
    ProcessQtEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    deadline->stop();
}

void RunModalLoop(const std::function<bool()>& finished)
{
    platform_internal::DispatchQueuedMessages();
    // When the session ends, the box goes unanswered: nothing may hold up
    // the program's quit.
    while (!finished() && !SessionEnding()) {
        ProcessQtEvents(QEventLoop::WaitForMoreEvents);
        platform_internal::DispatchQueuedMessages();
    }
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg)
        return -1;
    for (;;) {
        platform_timers::ServeDueTimers();
        platform_internal::PollCopyDataEndpoints();
        if (TakeNext(msg, hwnd, filterMin, filterMax, true, true))
            return msg->message == WM_QUIT ? 0 : 1;
        if (!EnsureQtApplication()) {
            // Without a display only timers can still bring a message.
            if (platform_timers::MillisecondsToNextTimer() < 0)
                return -1;
            Sleep(1);
            continue;
        }
        ProcessQtEvents(QEventLoop::AllEvents);
        if (TakeNext(msg, hwnd, filterMin, filterMax, true, true))
            return msg->message == WM_QUIT ? 0 : 1;
        // A timer falls due soon, or an endpoint may receive: do not block
        // in Qt.
        if (platform_timers::MillisecondsToNextTimer() >= 0 || platform_internal::HasCopyDataEndpoints())
            Sleep(1);
        else
            ProcessQtEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    platform_timers::ServeDueTimers();
    platform_internal::PollCopyDataEndpoints();
    // Qt's events are taken in when the queue runs dry, and at least every
    // few milliseconds, so a program that keeps posting to itself still
    // sees input and window events.
    const bool due = std::chrono::steady_clock::now() - g_lastQtPass > std::chrono::milliseconds(5);
    if (due && QCoreApplication::instance())
        ProcessQtEvents(QEventLoop::AllEvents);
    if (TakeNext(msg, hwnd, filterMin, filterMax, remove, true))
        return TRUE;
    if (!due && QCoreApplication::instance()) {
        ProcessQtEvents(QEventLoop::AllEvents);
        return TakeNext(msg, hwnd, filterMin, filterMax, remove, true) ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.lock);
    for (auto it = q.typed.begin(); it != q.typed.end(); ++it) {
        if (it->hwnd != msg->hwnd || it->wParam != msg->wParam || it->lParam != msg->lParam ||
            it->time != msg->time)
            continue;
        const UINT charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        for (unsigned char c : it->text)
            q.posted.push_back(Make(msg->hwnd, charMessage, c, msg->lParam, q.cursor));
        q.typed.erase(q.typed.begin(), std::next(it));
        break;
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    platform_internal::FlushPlatformNotices();
    if (msg->message == platform_internal::kSizingStepMessage) {
        platform_internal::RunSizingStep(msg->hwnd);
        return 0;
    }
    if (msg->message == platform_internal::kFrameStepMessage) {
        platform_internal::RunFrameStep(msg->hwnd);
        return 0;
    }
    if (msg->message == platform_internal::kScreenSaverStepMessage) {
        platform_internal::RunScreenSaverStep(msg->hwnd, msg->wParam != 0);
        return 0;
    }
    const LRESULT result = platform_internal::CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    // A message from a copy-data endpoint holds its bytes until here.
    if (msg->message == WM_COPYDATA)
        platform_internal::ReleaseCopyData(msg->lParam);
    return result;
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && !platform_internal::IsLive(hwnd))
        return FALSE;
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> lock(q.lock);
        q.posted.push_back(Make(hwnd, message, wParam, lParam, q.cursor));
    }
    WakeQt();
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform_internal::CallProc(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode)
{
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> lock(q.lock);
        q.quit = true;
        q.quitCode = exitCode;
    }
    WakeQt();
}

void* PointerFromLParam(LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(g_tokenLock);
    auto it = g_tokens.find(lParam);
    return it == g_tokens.end() ? nullptr : it->second;
}

LPARAM PointerToLParam(void* pointer)
{
    std::lock_guard<std::mutex> lock(g_tokenLock);
    // Tokens are positive and never 0, so a token is never taken for a
    // null pointer.
    while (g_tokens.count(g_nextToken))
        g_nextToken = g_nextToken == 0x7FFFFFFF ? 1 : g_nextToken + 1;
    LPARAM token = g_nextToken;
    g_nextToken = g_nextToken == 0x7FFFFFFF ? 1 : g_nextToken + 1;
    g_tokens[token] = pointer;
    return token;
}

void ReleasePointerLParam(LPARAM token)
{
    std::lock_guard<std::mutex> lock(g_tokenLock);
    g_tokens.erase(token);
}
