// A top-level window's place under a window manager that frames it and
// answers in its own time (openbox on an X server of the test's own, run by
// platform.WindowUnderWindowManager; the cases skip without one). The
// window goes into full screen and back as the display switches it, with
// the window manager answering at its own pace or held (stopped) while the
// program makes its requests, so that its answers come all at once, after
// the program has moved the window: back in a window, the frame is where it
// was before full screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/Gdi.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/tests/WaitForEvents.h"

namespace {

// The display's window styles: framed with a title bar, and the popup it
// covers the screen with.
constexpr DWORD kFramedStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPSIBLINGS |
                               WS_VISIBLE;
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
}

// Dispatches the program's messages while Qt delivers the window system's
// events, until the condition holds or the time is up.
template <class Condition>
::testing::AssertionResult PumpUntil(const std::string& what, std::chrono::milliseconds limit, Condition&& condition)
{
    return WaitForEvents(what, limit, [&] {
        Pump();
        return condition();
    });
}

std::string PlaceText(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// The window manager has drawn its frame around the client area.
bool Framed(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT client{0, 0};
    ClientToScreen(hwnd, &client);
    return client.x != r.left || client.y != r.top;
}

// The window manager stopped while it lives: what the program asks for
// meanwhile waits, and is answered all at once when it goes.
class HeldWindowManager
{
public:
    explicit HeldWindowManager(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
    ~HeldWindowManager() { ::kill(pid_, SIGCONT); }
    HeldWindowManager(const HeldWindowManager&) = delete;
    HeldWindowManager& operator=(const HeldWindowManager&) = delete;

private:
    pid_t pid_;
};

class WindowPlaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv("VESK_WINDOW_MANAGER") == nullptr || !PlatformHasDisplay())
            GTEST_SKIP() << "needs a window manager (platform.WindowUnderWindowManager runs this under openbox)";
        const char* pid = std::getenv("VESK_WINDOW_MANAGER_PID");
        if (pid == nullptr || std::atoi(pid) <= 0)
            GTEST_SKIP() << "the window manager's process is not known (VESK_WINDOW_MANAGER_PID)";
        windowManager_ = pid_t(std::atoi(pid));
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = PlainProc;
            wc.lpszClassName = "WindowPlaceTest";
            ASSERT_NE(RegisterClassExA(&wc), 0);
            registered = true;
        }
    }

    void TearDown() override
    {
        if (hwnd_ && IsWindow(hwnd_))
            DestroyWindow(hwnd_);
    }

    // The display's way into full screen with the mode's picture scaled into
    // the screen: the popup style, the window at the screen's corner, then
    // the full screen.
    void IntoFullScreen()
    {
        SetWindowLongA(hwnd_, GWL_EXSTYLE, LONG(WS_EX_TOPMOST));
        SetWindowLongA(hwnd_, GWL_STYLE, LONG(kFullScreenStyle));
        SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        Pump();
        SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, kWidth, kHeight, SWP_FRAMECHANGED);
        SetWindowFullScreen(hwnd_, TRUE, kWidth, kHeight);
    }

    // The display's way back into a window at the place it last heard of.
    void BackInAWindow(const RECT& place)
    {
        SetWindowFullScreen(hwnd_, FALSE, 0, 0);
        SetWindowLongA(hwnd_, GWL_EXSTYLE, 0);
        SetWindowLongA(hwnd_, GWL_STYLE, LONG(kFramedStyle));
        SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        Pump();
        for (int i = 0; i < 2; ++i) {
            SetWindowPos(hwnd_, HWND_NOTOPMOST, place.left, place.top, kWidth, kHeight, SWP_FRAMECHANGED);
            Pump();
        }
        SetWindowPos(hwnd_, nullptr, place.left, place.top, kWidth, kHeight, SWP_NOZORDER);
        Pump();
    }

    pid_t windowManager_ = 0;
    HWND hwnd_ = nullptr;
};

// Back from full screen the window manager gives the window its frame
// again, answers the program's moves, and reports the client area's place,
// each in its own time; while the frame is taken away and given back, the
// layer reads the frame's size as none, then as the title bar's. Answers
// to the program's own moves are no moves of the player's: taken as such,
// the place read through the frame's size of the moment (the title bar's
// height above the place asked for while the frame was away) became the
// place the layer keeps, and the window came back a title bar higher.
TEST_F(WindowPlaceTest, BackFromFullScreenTheFrameIsWhereItWasWhateverOrderTheWindowManagerAnswersIn)
{
    enum class Hold { None, WayBack, BothWays };
    struct Case {
        const char* name;
        Hold hold;
    };
    const Case cases[] = {
        {"answered at the window manager's own pace", Hold::None},
        {"the way back answered all at once, after the program moved the window", Hold::WayBack},
        {"the way into full screen and back answered all at once", Hold::BothWays},
    };
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const std::string screenText = "0,0 " + std::to_string(screen.right) + "x" + std::to_string(screen.bottom);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hwnd_ = CreateWindowExA(0, "WindowPlaceTest", "place", kFramedStyle, 20, 20, kWidth, kHeight, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        ShowWindow(hwnd_, SW_SHOW);
        ASSERT_TRUE(PumpUntil("the frame drawn", std::chrono::seconds(10), [&] { return Framed(hwnd_); }));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round + 1));
            // Moved from outside, as the player drags it, away from where
            // the program put it.
            RECT was{};
            GetWindowRect(hwnd_, &was);
            ASSERT_TRUE(ResizeFromOutsideForTesting(hwnd_, 150 + 40 * round, 90 + 30 * round, kWidth, kHeight));
            RECT before{};
            ASSERT_TRUE(PumpUntil("the window moved", std::chrono::seconds(10), [&] {
                GetWindowRect(hwnd_, &before);
                return before.left != was.left && Framed(hwnd_);
            }));
            const std::string beforeText = PlaceText(hwnd_);

            if (c.hold == Hold::BothWays) {
                HeldWindowManager held(windowManager_);
                IntoFullScreen();
                Pump();
                BackInAWindow(before);
            } else {
                IntoFullScreen();
                EXPECT_TRUE(PumpUntil("the screen covered", std::chrono::seconds(10),
                                      [&] { return PlaceText(hwnd_) == screenText; }));
                if (c.hold == Hold::WayBack) {
                    HeldWindowManager held(windowManager_);
                    BackInAWindow(before);
                } else {
                    BackInAWindow(before);
                }
            }
            // The place comes once the window manager has answered
            // everything; a step that would come after has a moment more.
            (void)PumpUntil("the window back at " + beforeText, std::chrono::seconds(10),
                            [&] { return Framed(hwnd_) && PlaceText(hwnd_) == beforeText; });
            (void)PumpUntil("a moment more", std::chrono::milliseconds(500), [] { return false; });
            EXPECT_TRUE(Framed(hwnd_));
            EXPECT_EQ(PlaceText(hwnd_), beforeText) << "back in a window";
        }
        DestroyWindow(hwnd_);
        hwnd_ = nullptr;
    }
}

} // namespace
