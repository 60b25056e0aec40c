// A top-level window's place under a window manager that frames it and
// answers in its own time (openbox on an X server of the test's own, run by
// platform.WindowUnderWindowManager; the cases skip without one). The
// window goes into full screen and back as the display switches it, with
// the window manager answering at its own pace, or held (stopped) at chosen
// moments so that its answers come in a chosen order: back in a window,
// the frame is where it was before full screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <xcb/xcb.h>

#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/Gdi.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/qt/WindowInternal.h"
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

// Takes in Qt's events and dispatches the program's messages.
void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&m);
}

// Pumps while Qt delivers the window system's events, until the condition
// holds or the time is up.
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

// The layer has heard of the frame the window manager draws around the
// client area.
bool Framed(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT client{0, 0};
    ClientToScreen(hwnd, &client);
    return client.x != r.left || client.y != r.top;
}

// The window manager stopped while this lives: what the program asks for
// meanwhile waits, and is answered all at once when it goes.
class HeldWindowManager
{
public:
    explicit HeldWindowManager(pid_t pid) : pid_(pid)
    {
        ::kill(pid_, SIGSTOP);
        // Stopped once the system says so, before anything is asked.
        EXPECT_TRUE(WaitFor("the window manager stopped", std::chrono::seconds(5), [this] { return Stopped(); }));
    }
    ~HeldWindowManager() { ::kill(pid_, SIGCONT); }
    HeldWindowManager(const HeldWindowManager&) = delete;
    HeldWindowManager& operator=(const HeldWindowManager&) = delete;

private:
    // The state letter after the name in parentheses: T when stopped.
    bool Stopped() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t name = line.rfind(')');
        return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'T';
    }

    pid_t pid_;
};

// What the X server holds now, read on a connection of the test's own: the
// program's own connection would take in its events meanwhile.
class ServerLook
{
public:
    ServerLook() : connection_(xcb_connect(nullptr, nullptr))
    {
        const char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        if (reply != nullptr)
            frameExtents_ = reply->atom;
        std::free(reply);
    }
    ~ServerLook() { xcb_disconnect(connection_); }
    ServerLook(const ServerLook&) = delete;
    ServerLook& operator=(const ServerLook&) = delete;

    // The height of the frame's top the window manager says it draws.
    int FrameTop(xcb_window_t window) const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, frameExtents_, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        int top = 0;
        if (reply != nullptr && xcb_get_property_value_length(reply) == 16)
            top = int(static_cast<const uint32_t*>(xcb_get_property_value(reply))[2]);
        std::free(reply);
        return top;
    }

    // Where the client area lies on the screen.
    POINT ClientPlace(xcb_window_t window) const
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, screen->root, 0, 0), nullptr);
        POINT p{-1, -1};
        if (reply != nullptr)
            p = {reply->dst_x, reply->dst_y};
        std::free(reply);
        return p;
    }

private:
    xcb_connection_t* connection_;
    xcb_atom_t frameExtents_ = XCB_ATOM_NONE;
};

// The display's two roads into full screen.
enum class Road { ScaledPicture, DesktopSize };
// When the window manager is held on the way back.
enum class Hold {
    None,
    // Through the whole way back: it answers everything at once, after the
    // program has moved the window.
    WayBack,
    // Once it has drawn the frame again, before the program, which has not
    // heard of that frame yet, moves the window; it answers that move after
    // the layer has heard of the frame.
    MoveAfterFrame,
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

    // The display's way into full screen: the popup style, then with the
    // mode's picture scaled into the screen the window at the screen's
    // corner, or at the desktop's own size the window maximised.
    void IntoFullScreen(Road road)
    {
        SetWindowLongA(hwnd_, GWL_EXSTYLE, LONG(WS_EX_TOPMOST));
        SetWindowLongA(hwnd_, GWL_STYLE, LONG(kFullScreenStyle));
        SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        Pump();
        if (road == Road::ScaledPicture) {
            SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, kWidth, kHeight, SWP_FRAMECHANGED);
            SetWindowFullScreen(hwnd_, TRUE, kWidth, kHeight);
        } else {
            ShowWindow(hwnd_, SW_MAXIMIZE);
            SetWindowFullScreen(hwnd_, TRUE, 0, 0);
            Pump();
        }
    }

    // The display's way back into a window: out of full screen, the framed
    // style, then the place it last heard of.
    void LeaveFullScreen()
    {
        SetWindowFullScreen(hwnd_, FALSE, 0, 0);
        SetWindowLongA(hwnd_, GWL_EXSTYLE, 0);
        SetWindowLongA(hwnd_, GWL_STYLE, LONG(kFramedStyle));
        SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    }
    void PlaceAgain(const RECT& place)
    {
        for (int i = 0; i < 2; ++i) {
            SetWindowPos(hwnd_, HWND_NOTOPMOST, place.left, place.top, kWidth, kHeight, SWP_FRAMECHANGED);
            Pump();
        }
        SetWindowPos(hwnd_, nullptr, place.left, place.top, kWidth, kHeight, SWP_NOZORDER);
        Pump();
    }

    void BackInAWindow(Hold hold, const RECT& place)
    {
        if (hold != Hold::MoveAfterFrame) {
            std::optional<HeldWindowManager> held;
            if (hold == Hold::WayBack)
                held.emplace(windowManager_);
            LeaveFullScreen();
            Pump();
            PlaceAgain(place);
        } else {
            // The program takes in no event until it has asked for the
            // place: it reads the frame as none, as in full screen.
            LeaveFullScreen();
            const xcb_window_t window = xcb_window_t(platform_internal::WidgetOf(hwnd_)->winId());
            POINT normal{0, 0};
            ClientToScreen(hwnd_, &normal);
            ServerLook server;
            ASSERT_TRUE(WaitFor("the window manager back at the window's place with its frame",
                                std::chrono::seconds(10), [&] {
                                    const POINT p = server.ClientPlace(window);
                                    return server.FrameTop(window) > 0 && p.x == normal.x && p.y == normal.y;
                                }));
            HeldWindowManager held(windowManager_);
            SetWindowPos(hwnd_, HWND_NOTOPMOST, place.left, place.top, kWidth, kHeight, SWP_FRAMECHANGED);
            EXPECT_TRUE(PumpUntil("the frame heard of", std::chrono::seconds(10), [&] { return Framed(hwnd_); }));
        }
    }

    pid_t windowManager_ = 0;
    HWND hwnd_ = nullptr;
};

// Back from full screen the window manager gives the window its frame
// again, answers the program's moves, and reports the client area's place,
// each in its own time; while the frame is taken away and given back, the
// layer reads the frame's size as none, then as the title bar's. An answer
// to the program's own move is no move of the player's: taken as one, the
// place read through the frame of the moment became the place the layer
// keeps, and the window came back a title bar higher. A move the program
// asked for while it read no frame, answered once the frame is back, leaves
// the frame a title bar higher too: the frame is put back where the
// program placed it.
TEST_F(WindowPlaceTest, BackFromFullScreenTheFrameIsWhereItWasWhateverOrderTheWindowManagerAnswersIn)
{
    struct Case {
        const char* name;
        Road road;
        Hold hold;
    };
    const Case cases[] = {
        {"the mode's picture scaled into the screen, answered at the window manager's own pace", Road::ScaledPicture,
         Hold::None},
        {"at the desktop's own size, answered at the window manager's own pace", Road::DesktopSize, Hold::None},
        {"the mode's picture scaled into the screen, the way back answered all at once", Road::ScaledPicture,
         Hold::WayBack},
        {"at the desktop's own size, the way back answered all at once", Road::DesktopSize, Hold::WayBack},
        {"at the desktop's own size, the move answered after the frame is back", Road::DesktopSize,
         Hold::MoveAfterFrame},
    };
    const std::string screenText =
        "0,0 " + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" + std::to_string(GetSystemMetrics(SM_CYSCREEN));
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

            IntoFullScreen(c.road);
            ASSERT_TRUE(PumpUntil("the screen covered", std::chrono::seconds(10),
                                  [&] { return PlaceText(hwnd_) == screenText; }));
            BackInAWindow(c.hold, before);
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
