// The mouse's frame states from window messages, its mapping onto the
// logical screen, and the input actions' states and repeat pulses. The
// repeat times are those the input's rules give for a 400 ms delay and a
// 150 ms interval with polls every 16 ms.
#include "kernel/IGInput.h"
#include "kernel/VeskMouse.h"
#include "kernel/tests/app/AppShellFakes.h"
#include "platform/Window.h"

namespace {

// The root job is made before the mouse; the cursor-manager test later expects the mouse's manager
// to have this root as its parent.
class MouseInputTest : public AppShellTest {
protected:
    void SetUp() override
    {
        AppShellTest::SetUp();
        // Frames tick this counter, and the input test reads its GetTime() to time the repeat
        // pulses.
        counter = PublishCounter();
        root = MakeRoot(false);
        CreateInstance(CLSID_VeskWindow, &window);
        window->CreateBasic("test", 0, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
        GetInterfaceMng()->SetInstance(INSTID_MainWindow, window.Get());
        CreateInstance(CLSID_VeskMouse, &mouse);
        mouse->SetWindow(window.Get());
        GetInterfaceMng()->SetInstance(INSTID_Mouse, mouse.Get());
        CreateInstance(CLSID_VeskInput, &keys);
        hwnd = window->GetHandle();
    }
    void TearDown() override
    {
        mouse->SetWindow(nullptr);
        AppShellTest::TearDown();
    }

    // SendMessageA runs the window procedure before it returns, so each message is handled before
    // the next frame; lParam is 0, so any position carried in the message is (0, 0).
    void Send(UINT message, WPARAM wParam = 0) { SendMessageA(hwnd, message, wParam, 0); }

    // One frame: the clock moves, the counter ticks, mouse then input.
    void Frame(int ms = 16)
    {
        // The clock moves before the tick so the counter sees the new time; the mouse updates
        // before the input poll in the same frame.
        clock.clock().AdvanceMilliseconds(ms);
        counter->Tick();
        mouse->UpdateFrame(true);
        keys->Poll(true);
    }

    IGCounter* counter = nullptr;
    ref_ptr<VeskRootJob> root;
    ref_ptr<IGWindow> window;
    ref_ptr<IGMouse> mouse;
    ref_ptr<IGInput> keys;
    HWND hwnd = nullptr;
};

} // namespace

TEST_F(MouseInputTest, MouseButtonStatesFollowTheMessagesBetweenFrames)
{
    Frame();
    Send(WM_LBUTTONDOWN);
    Send(WM_LBUTTONUP);
    Frame();
    // A press and a release sent between two frames both show in the next frame, and are gone in
    // the frame after.
    EXPECT_EQ(mouse->GetButtonState(0), 0x03u);
    Frame();
    EXPECT_EQ(mouse->GetButtonState(0), 0u);

    Send(WM_LBUTTONDOWN);
    Frame();
    // A held button reads 0x09 in the frame of its press and 0x08 after it, so 0x01 appears only
    // in that first frame.
    EXPECT_EQ(mouse->GetButtonState(0), 0x09u);
    Frame();
    EXPECT_EQ(mouse->GetButtonState(0), 0x08u);
    // The right button released while the left is held cancels the left.
    Send(WM_RBUTTONDOWN);
    Frame();
    Send(WM_RBUTTONUP);
    Frame();
    EXPECT_EQ(mouse->GetButtonState(1), 0x02u);
    EXPECT_EQ(mouse->GetButtonState(0), 0x10u);
    Send(WM_LBUTTONUP); // no release for a cancelled press
    Frame();
    EXPECT_EQ(mouse->GetButtonState(0), 0u);

    // Two presses without a release: every held button is cancelled.
    Send(WM_MBUTTONDOWN);
    Send(WM_MBUTTONDOWN);
    Frame();
    EXPECT_EQ(mouse->GetButtonState(2), 0x11u);

    // Two notches of 120 add up to 240 in one frame; the next frame resets the delta to 0.
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
    Frame();
    EXPECT_EQ(mouse->GetWheelDelta(), 240);
    Frame();
    EXPECT_EQ(mouse->GetWheelDelta(), 0);

    Send(WM_LBUTTONDOWN);
    Frame();
    // Taking the buttons zeroes their states within this same frame, with no new frame needed;
    // index 3 is checked as well as button 0.
    mouse->MarkButtonsTaken();
    EXPECT_EQ(mouse->GetButtonState(0), 0u);
    EXPECT_EQ(mouse->GetButtonState(3), 0u);
}

TEST_F(MouseInputTest, MouseMapsTheLetterboxOntoTheLogicalScreen)
{
    const RECT shown{100, 0, 700, 600};
    const RECT logical{0, 0, 800, 600};
    // The 600-wide shown area at x 100..700 is stretched onto the 800-wide logical screen: x 400
    // maps to (400 - 100) * 800 / 600 = 400, and x 100 maps to 0; heights match, so y stays 300.
    mouse->SetMapping(&shown, &logical);
    POINT p{400, 300};
    // MoveCursor takes screen coordinates, so the client point is converted first.
    ClientToScreen(hwnd, &p);
    input.MoveCursor(p.x, p.y);
    Frame();
    EXPECT_TRUE(mouse->HasMoved());
    EXPECT_EQ(mouse->GetPosition()->x, 400);
    EXPECT_EQ(mouse->GetPosition()->y, 300);
    p = {100, 300};
    ClientToScreen(hwnd, &p);
    input.MoveCursor(p.x, p.y);
    Frame();
    EXPECT_EQ(mouse->GetPosition()->x, 0);
    Frame();
    EXPECT_FALSE(mouse->HasMoved());
    // With no real move, ForceMoved makes the next frame report a move.
    mouse->ForceMoved();
    Frame();
    EXPECT_TRUE(mouse->HasMoved());
}

TEST_F(MouseInputTest, InputHeldKeyRepeatsAtTheGivenTimes)
{
    // Thirteen frames of 16 ms make 208 ms, which passes the 200 ms after which reading starts.
    for (int i = 0; i < 13; ++i)
        Frame(); // reading starts 200 ms after the last inactive poll
    input.Press(VK_RETURN);
    std::vector<int> pulses;
    int first = -1;
    std::vector<int32_t> states;
    // Sixty-four polls run from t = 0 to 1008; Enter is released before the last one, so the last
    // state is that of the release.
    for (int t = 0; t <= 1008; t += 16) {
        if (t == 1008)
            input.Release(VK_RETURN);
        Frame();
        const int32_t s = keys->GetState(ActionDecide);
        // Pulse times are measured from the first poll after the press, so the press frame gives
        // the pulse at 0.
        if (first < 0)
            first = int(counter->GetTime());
        if (s & ActionRepeat)
            pulses.push_back(int(counter->GetTime()) - first);
        states.push_back(s);
    }
    EXPECT_EQ(pulses, (std::vector<int>{0, 416, 560, 704, 864}));
    EXPECT_EQ(states.front(), 0x111);
    EXPECT_EQ(states[1], 0x100);
    EXPECT_EQ(states.back(), 0x002);
    Frame();
    EXPECT_EQ(keys->GetState(ActionDecide), 0);
}

TEST_F(MouseInputTest, InputStatesForShortPressesWheelAndTakenInput)
{
    for (int i = 0; i < 13; ++i)
        Frame();
    struct Case {
        const char* name;
        std::function<void()> act;
        int32_t code;
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"pressed and released between polls", [&] { input.Press('A'); input.Release('A'); }, 'A', {0x111, 0x002, 0}},
        {"two wheel notches", [&] { Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120)); Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120)); },
         0x88, {0x111, 0x002, 0}},
        {"click between frames reads as released", [&] { Send(WM_LBUTTONDOWN); Send(WM_LBUTTONUP); }, 1,
         {0x111, 0x002, 0}},
        {"key that is not pollable", [&] { input.Press(0x5B); }, 0x5B, {0, 0, 0}},
        {"unbound action 0x1004", [&] { input.Press(VK_RETURN); }, 0x1004, {0, 0, 0}},
    };
    // Each case gets three frames; then both keys a case may press are released and one more frame
    // clears the state before the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        std::vector<int32_t> got;
        for (int i = 0; i < 3; ++i) {
            Frame();
            got.push_back(keys->GetState(c.code));
        }
        EXPECT_EQ(got, c.expected);
        input.Release(0x5B);
        input.Release(VK_RETURN);
        Frame();
    }
    // Once 0x1004 is bound to Enter, it reads like a key; the last case showed it reads 0 while
    // unbound.
    keys->AddKey(0x1004, VK_RETURN);
    input.Press(VK_RETURN);
    Frame();
    EXPECT_EQ(keys->GetState(0x1004), 0x111);
    // Taking the input zeroes states at once, inside this frame; in the next frame the still-held
    // Enter reads 0x100.
    keys->MarkInputTaken();
    EXPECT_EQ(keys->GetState(0x1004), 0);
    EXPECT_FALSE(keys->AnyActive());
    Frame();
    EXPECT_EQ(keys->GetState(0x1004), 0x100);
}

TEST_F(MouseInputTest, InputReadsNothingWhileInactiveAndForTheNext200ms)
{
    for (int i = 0; i < 13; ++i)
        Frame();
    // This is a frame done by hand with an inactive poll and no mouse update; the press and
    // release that follow fall within the 200 ms after it.
    clock.clock().AdvanceMilliseconds(16);
    counter->Tick();
    keys->Poll(false);
    input.Press('B');
    input.Release('B');
    std::vector<int32_t> got;
    // Fourteen frames of 16 ms (224 ms) run past those 200 ms, showing the press is not read later
    // either.
    for (int i = 0; i < 14; ++i) {
        Frame();
        got.push_back(keys->GetState('B'));
    }
    EXPECT_EQ(got, std::vector<int32_t>(14, 0));
}

TEST_F(MouseInputTest, MouseManagerBlinksThenHidesTheStillCursor)
{
    ASSERT_TRUE(platform_input::IsCursorVisible());
    auto* manager = static_cast<VeskMouse*>(mouse.Get())->GetManagerForTesting();
    ASSERT_EQ(manager->GetParent(), root.Get());
    root->SetDrawEnabled(false);
    // Frames of 10 ms; the cursor does not move.
    std::vector<std::pair<int, bool>> changes;
    bool last = true;
    // Six hundred frames of 10 ms cover 6 s; each change of visibility is recorded with the
    // manager's idle count, not with the loop's time.
    for (int t = 10; t <= 6000; t += 10) {
        Frame(10);
        root->UpdateFrame();
        const bool visible = platform_input::IsCursorVisible();
        if (visible != last)
            changes.emplace_back(manager->m_idle.Get(), visible);
        last = visible;
    }
    // Hidden past 5150 ms, shown at 5300, hidden for good at 5450.
    EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{5150, false}, {5300, true}, {5450, false}}));
    mouse->WakeCursor();
    Frame(10);
    root->UpdateFrame();
    EXPECT_TRUE(platform_input::IsCursorVisible());
    // With a hide delay of 0, ten frames of 1000 ms each still leave the cursor shown.
    mouse->SetHideDelay(0);
    for (int i = 0; i < 10; ++i) {
        Frame(1000);
        root->UpdateFrame();
    }
    EXPECT_TRUE(platform_input::IsCursorVisible());
}

TEST_F(MouseInputTest, MouseSmoothMoveEasesAndStopsWhenTheUserMoves)
{
    POINT start{100, 300};
    ClientToScreen(hwnd, &start);
    input.MoveCursor(start.x, start.y);
    Frame();
    Frame();
    mouse->MoveTo(300, 300, true);
    POINT cursor{0, 0};
    for (int i = 0; i < 10; ++i)
        Frame(10); // 100 ms
    // GetCursorPos gives screen coordinates, so they are turned back into client ones to compare
    // with the move's target.
    GetCursorPos(&cursor);
    ScreenToClient(hwnd, &cursor);
    EXPECT_EQ(cursor.x, 250); // f = 1 - ((200 - 100) / 200)^2 = 0.75
    // Another 100 ms makes 200 ms in all, where f = 1 - 0 = 1 and the cursor sits on x 300.
    for (int i = 0; i < 10; ++i)
        Frame(10);
    GetCursorPos(&cursor);
    ScreenToClient(hwnd, &cursor);
    EXPECT_EQ(cursor.x, 300);
    // A new smooth move, nudged by the user half-way: it stops there.
    mouse->MoveTo(100, 300, true);
    for (int i = 0; i < 5; ++i)
        Frame(10);
    POINT nudged{0, 0};
    GetCursorPos(&nudged);
    // The user's 3-pixel move down, made half-way through the ease, stops it: after 20 more frames
    // the cursor is still at the nudged point.
    input.MoveCursor(nudged.x, nudged.y + 3);
    for (int i = 0; i < 20; ++i)
        Frame(10);
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, nudged.x);
    EXPECT_EQ(cursor.y, nudged.y + 3);
}

TEST_F(MouseInputTest, MouseUnhookedFromItsWindowHearsNothing)
{
    // Once unhooked, the mouse gets none of the window's messages, so the press sent next is never
    // seen.
    mouse->SetWindow(nullptr);
    Send(WM_LBUTTONDOWN);
    Frame();
    EXPECT_EQ(mouse->GetButtonState(0), 0u);
    EXPECT_EQ(mouse->GetPosition()->x, 0); // no window: no position either
}
