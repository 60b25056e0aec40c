// Events, the one-shot multimedia timer, window timers and the message wait
// under the manual clock and on the system clock; key state, capture and
// accelerators with injected input.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/MessageBox.h"
#include "platform/Win32.h"
#include "platform/null/InjectedInput.h"
#include "platform/null/ManualClock.h"

namespace {

LRESULT Logged(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
std::vector<std::pair<UINT, WPARAM>> g_seen;

LRESULT Logged(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER || message == WM_COMMAND || message == WM_CAPTURECHANGED)
        g_seen.emplace_back(message, wParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeWindow()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Logged;
        wc.lpszClassName = "TimerInputTestClass";
        RegisterClassExA(&wc);
        registered = true;
    }
    return CreateWindowExA(0, "TimerInputTestClass", "t", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

int64_t QueryMs()
{
    int64_t count = 0;
    QueryPerformanceCounter(&count);
    return count / 10'000;
}

} // namespace

TEST(PlatformTimers, OneShotTimerSetsItsEventAfterTheDelay)
{
    ScopedManualClock clock;
    HANDLE event = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, 0xBF), WAIT_OBJECT_0); // starts set
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, 0xBF), WAIT_TIMEOUT);  // auto-reset
    EXPECT_EQ(timeSetEvent(0, 1, event, 0, TIME_CALLBACK_EVENT_SET), 0u);         // a period of 0 starts nothing
    const int64_t start = GetTickCount();
    ASSERT_NE(timeSetEvent(5, 1, event, 0, TIME_CALLBACK_EVENT_SET), 0u);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 1000, 0xBF), WAIT_OBJECT_0);
    EXPECT_EQ(int64_t(GetTickCount()) - start, 5);
    CloseHandle(event);
}

TEST(PlatformTimers, TimerOfAClosedEventDoesNothing)
{
    ScopedManualClock clock;
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(timeSetEvent(5, 1, event, 0, TIME_CALLBACK_EVENT_SET), 0u);
    CloseHandle(event);
    // A new event may take the old one's place in memory; it stays unset.
    HANDLE other = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    clock.clock().AdvanceMilliseconds(10);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &other, FALSE, 0, 0), WAIT_TIMEOUT);
    CloseHandle(other);
    EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

TEST(PlatformTimers, WindowTimerPostsWmTimerAndTheWaitSeesIt)
{
    ScopedManualClock clock;
    HWND hwnd = MakeWindow();
    ASSERT_NE(hwnd, nullptr);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    g_seen.clear();
    SetTimer(hwnd, 7, 50, nullptr);
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 1000, 0xBF), WAIT_OBJECT_0 + 1);
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0], (std::pair<UINT, WPARAM>{WM_TIMER, 7}));
    KillTimer(hwnd, 7);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &never, FALSE, 200, 0xBF), WAIT_TIMEOUT);
    CloseHandle(never);
    DestroyWindow(hwnd);
}

// On the system clock the wait sleeps until its next deadline instead of
// stepping; it must still end for the timer (never before it is due), for
// a window timer, and at once for a message another thread posts.
TEST(PlatformTimers, OnTheSystemClockTheWaitEndsForTimersAndMessagesFromOtherThreads)
{
    HWND hwnd = MakeWindow();
    ASSERT_NE(hwnd, nullptr);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);

    SCOPED_TRACE("a one-shot timer");
    const int64_t start = QueryMs();
    ASSERT_NE(timeSetEvent(30, 1, event, 0, TIME_CALLBACK_EVENT_SET), 0u);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, 0xBF), WAIT_OBJECT_0);
    EXPECT_GE(QueryMs() - start, 29); // the due time counts whole milliseconds

    SCOPED_TRACE("a window timer");
    g_seen.clear();
    SetTimer(hwnd, 9, 20, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, 0xBF), WAIT_OBJECT_0 + 1);
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    KillTimer(hwnd, 9);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0], (std::pair<UINT, WPARAM>{WM_TIMER, 9}));

    SCOPED_TRACE("a message posted from another thread");
    std::thread poster([hwnd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PostMessageA(hwnd, WM_COMMAND, 42, 0);
    });
    // Without the wake-up the wait would run into its time-out.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 30000, 0xBF), WAIT_OBJECT_0 + 1);
    poster.join();
    g_seen.clear();
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
    EXPECT_EQ(g_seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, 42}}));

    SCOPED_TRACE("nothing comes");
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, 0xBF), WAIT_TIMEOUT);
    CloseHandle(event);
    DestroyWindow(hwnd);
}

TEST(PlatformInput, KeyStateRecordsPressesSinceTheLastRead)
{
    InjectedInput input;
    input.Press('A');
    EXPECT_EQ(GetAsyncKeyState('A') & 0xFFFF, 0x8001);
    EXPECT_EQ(GetAsyncKeyState('A') & 0xFFFF, 0x8000);
    input.Release('A');
    EXPECT_EQ(GetAsyncKeyState('A'), 0);
    input.Press('B');
    input.Release('B');
    EXPECT_EQ(GetAsyncKeyState('B'), 1);
    EXPECT_EQ(GetAsyncKeyState('B'), 0);
    input.Press('C');
    platform_input::ClearKeys(); // the window lost the focus
    EXPECT_EQ(GetAsyncKeyState('C'), 0);
}

TEST(PlatformInput, CaptureChangesAndAcceleratorsSendMessages)
{
    InjectedInput input;
    HWND hwnd = MakeWindow();
    ASSERT_NE(hwnd, nullptr);
    g_seen.clear();
    SetCapture(hwnd);
    EXPECT_EQ(GetCapture(), hwnd);
    ReleaseCapture();
    EXPECT_EQ(g_seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_CAPTURECHANGED, 0}}));
    g_seen.clear();
    ACCEL entries[] = {{FVIRTKEY | FALT, VK_RETURN, 10004}};
    HACCEL table = CreateAcceleratorTableA(entries, 1);
    EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 1);
    MSG plain{hwnd, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_EQ(TranslateAcceleratorA(hwnd, table, &plain), 0);
    MSG alt{hwnd, WM_SYSKEYDOWN, VK_RETURN, LPARAM(1u << 29), 0, {0, 0}};
    EXPECT_EQ(TranslateAcceleratorA(hwnd, table, &alt), 1);
    EXPECT_EQ(g_seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, MAKEWPARAM(10004, 1)}}));
    DestroyAcceleratorTable(table);
    DestroyWindow(hwnd);
}

// A button held on a window when a box opens (the press that chose the
// command now asking) is that window's no longer: it hears of the lost
// capture before the box is answered, so the release, which goes to the
// box, leaves no button held behind it.
TEST(PlatformInput, AMessageBoxTakesTheCaptureFromTheWindowHoldingIt)
{
    HWND hwnd = MakeWindow();
    ASSERT_NE(hwnd, nullptr);
    struct Case
    {
        const char* name;
        bool held;
        bool ownedBox;
    };
    const Case cases[] = {
        {"the box's owner holds the capture", true, true},
        {"a box without an owner", true, false},
        {"nothing held", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseCapture();
        if (c.held)
            SetCapture(hwnd);
        g_seen.clear();
        HWND captureWhileAsked = hwnd;
        std::vector<std::pair<UINT, WPARAM>> heardBeforeAnswer;
        SetMessageBoxHookForTesting([&](HWND, const std::string&, const std::string&, UINT) {
            captureWhileAsked = GetCapture();
            heardBeforeAnswer = g_seen;
            return IDCANCEL;
        });
        EXPECT_EQ(MessageBoxA(c.ownedBox ? hwnd : nullptr, "終了してもよろしいですか？", "t", MB_OKCANCEL), IDCANCEL);
        SetMessageBoxHookForTesting({});
        EXPECT_EQ(captureWhileAsked, nullptr);
        const std::vector<std::pair<UINT, WPARAM>> expected =
            c.held ? std::vector<std::pair<UINT, WPARAM>>{{WM_CAPTURECHANGED, 0}} : std::vector<std::pair<UINT, WPARAM>>{};
        EXPECT_EQ(heardBeforeAnswer, expected);
    }
    DestroyWindow(hwnd);
}

TEST(PlatformInput, CheckingAcceleratorsLeavesKeyPressesForTheEngine)
{
    // The accelerator check looks at Ctrl and Shift; the engine's next read of
    // those keys must still see that they were pressed.
    InjectedInput input;
    HWND hwnd = MakeWindow();
    ASSERT_NE(hwnd, nullptr);
    ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'S', 10005}};
    HACCEL table = CreateAcceleratorTableA(entries, 1);
    input.Press(VK_CONTROL);
    input.Press(VK_SHIFT);
    MSG key{hwnd, WM_KEYDOWN, 'Q', 0, 0, {0, 0}};
    EXPECT_EQ(TranslateAcceleratorA(hwnd, table, &key), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL) & 1, 1);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 1, 1);
    DestroyAcceleratorTable(table);
    DestroyWindow(hwnd);
}

TEST(PlatformInput, AKeyThatChoseAnAcceleratorIsNoPressForTheEngine)
{
    // The engine reads the key state at its next frame, after the command
    // has been carried out: the key that chose it must not act again there,
    // nor its repeats while held. Its modifier stays the engine's (Alt held
    // keeps the application inactive), and the key's next press after it is
    // let go is a press. Reads are of GetAsyncKeyState & 0xFFFF.
    struct Case {
        const char* name;
        bool alt;           // the key-down carries Alt, as the table's entry asks
        bool letGoAtOnce;   // the key's release came in before its message was taken
        int read;           // Enter's first read after the message
        int downAgainRead;  // after its next key-down: a repeat while held, or a press
                            // once let go
    };
    const Case cases[] = {
        {"Alt+Enter held", true, false, 0, 0},
        {"Alt+Enter let go before its message was taken", true, true, 0, 0x8001},
        {"Enter alone: no entry of the table", false, false, 0x8001, 0x8001},
    };
    ACCEL entries[] = {{FVIRTKEY | FALT, VK_RETURN, 10004}};
    HACCEL table = CreateAcceleratorTableA(entries, 1);
    HWND hwnd = MakeWindow();
    ASSERT_NE(hwnd, nullptr);
    auto read = [](int key) { return GetAsyncKeyState(key) & 0xFFFF; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InjectedInput input;
        g_seen.clear();
        if (c.alt)
            input.Press(VK_MENU);
        input.Press(VK_RETURN);
        if (c.letGoAtOnce)
            input.Release(VK_RETURN);
        MSG key{hwnd, c.alt ? UINT(WM_SYSKEYDOWN) : UINT(WM_KEYDOWN), VK_RETURN, LPARAM(c.alt ? 1u << 29 : 0u), 0, {0, 0}};
        EXPECT_EQ(TranslateAcceleratorA(hwnd, table, &key), c.alt ? 1 : 0);
        EXPECT_EQ(g_seen.size(), c.alt ? 1u : 0u);
        EXPECT_EQ(read(VK_RETURN), c.read);
        input.Press(VK_RETURN);
        EXPECT_EQ(read(VK_RETURN), c.downAgainRead);
        EXPECT_EQ(read(VK_MENU), c.alt ? 0x8001 : 0);
        input.Release(VK_RETURN);
        EXPECT_EQ(read(VK_RETURN), 0);
        input.Press(VK_RETURN);
        EXPECT_EQ(read(VK_RETURN), 0x8001);
    }
    DestroyAcceleratorTable(table);
    DestroyWindow(hwnd);
}

TEST(PlatformMenus, ItemsAreInsertedByPositionAndTheMenuIsSetOnTheWindow)
{
    HWND hwnd = MakeWindow();
    ASSERT_NE(hwnd, nullptr);
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    char second[] = "second";
    char first[] = "first";
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
    info.dwTypeData = second;
    info.wID = 2;
    InsertMenuItemA(popup, 5, TRUE, &info); // past the end: appended
    info.dwTypeData = first;
    info.wID = 1;
    InsertMenuItemA(popup, 0, TRUE, &info);
    MENUITEMINFOA sub{};
    sub.fMask = MIIM_SUBMENU | MIIM_STRING;
    char caption[] = "File";
    sub.dwTypeData = caption;
    sub.hSubMenu = popup;
    InsertMenuItemA(bar, 0, TRUE, &sub);
    EXPECT_EQ(GetMenuItemCount(popup), 2);
    MENUITEMINFOA read{};
    GetMenuItemInfoA(popup, 0, TRUE, &read);
    EXPECT_EQ(read.wID, 1u);
    EXPECT_EQ(GetSubMenu(bar, 0), popup);
    EXPECT_TRUE(SetMenu(hwnd, bar));
    EXPECT_EQ(GetMenu(hwnd), bar);
    RECT r{1, 1, 1, 1};
    GetMenuItemRect(hwnd, popup, 0, &r);
    EXPECT_EQ(r.right - r.left, 0); // not open
    SetMenu(hwnd, nullptr);
    EXPECT_EQ(GetMenu(hwnd), nullptr);
    EXPECT_TRUE(DestroyMenu(bar));
    EXPECT_EQ(GetMenuItemCount(popup), -1); // destroyed with its bar
    DestroyWindow(hwnd);
}
