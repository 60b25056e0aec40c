// UI sprites and buttons driven through a real root job with fake devices.
// Expected event words are the worked examples given for the buttons, or
// the bits named beside each case.
#include "sprite/tests/SceneFixture.h"

#include "platform/null/ScriptedMessageBoxes.h"
#include "sprite/VeskBasicButton.h"
#include "sprite/VeskSpritePattern.h"

namespace {

class LoggingButton : public VeskBasicButton {
public:
    LoggingButton(int type, bool fireOnRelease) : VeskBasicButton(nullptr, type, fireOnRelease) {}
    void OnClick() override { log += "click "; }
    void OnPress() override { log += "press "; }
    void OnRelease(bool cancelled) override { log += cancelled ? "cancel " : "release "; }
    void OnFocusIn() override { log += "in "; }
    void OnFocusOut() override { log += "out "; }
    std::string Take()
    {
        std::string s = log;
        log.clear();
        return s;
    }
    std::string log;
};

class ButtonTest : public SceneTest {
protected:
    ref_ptr<LoggingButton> Add(int type, bool fireOnRelease)
    {
        ref_ptr<LoggingButton> b(new LoggingButton(type, fireOnRelease));
        b->SetPosition(20, 20, 0);
        b->SetSize(40, 20);
        root->AddChild(b.Get(), 0);
        return b;
    }
    // Hover over the button so that it takes the focus.
    void Hover(int x = 30, int y = 30)
    {
        mouse->Move(x, y);
        Frame();
    }
    void Press() { mouse->left = MouseButtonPressed | MouseButtonHeld; }
    void Release() { mouse->left = MouseButtonReleased; }
};

TEST_F(ButtonTest, PushFiringOnPressLatchesOn)
{
    auto b = Add(ButtonPush, false);
    Hover();
    ASSERT_TRUE(b->HasFocus());
    EXPECT_EQ(b->GetEvents(), 0x1010); // focused, focus gained
    b->Take();
    Press();
    Frame();
    EXPECT_EQ(b->GetEvents(), 0x4113);
    EXPECT_EQ(b->Take(), "press click ");
    EXPECT_EQ(root->GetCapture(), b.Get());
    Release();
    Frame();
    EXPECT_EQ(b->GetEvents() & 0x201, 0x201); // press ended, still on
    EXPECT_EQ(b->Take(), "release ");
    EXPECT_EQ(root->GetCapture(), nullptr);
    Frame();
    EXPECT_TRUE(b->IsOn());
    b->SetOn(false);
    EXPECT_TRUE(b->IsOff());
    EXPECT_EQ(b->Take(), ""); // resetting the latch is no click
}

TEST_F(ButtonTest, ReleaseOutsideCancelsAButtonFiringOnRelease)
{
    auto b = Add(ButtonPush, true);
    Hover();
    Press();
    Frame();
    b->Take();
    mouse->Move(150, 110); // off the button: the capture keeps the focus
    Frame();
    EXPECT_TRUE(b->HasFocus());
    mouse->position = {150, 110};
    Release();
    Frame();
    EXPECT_EQ(b->GetEvents() & 0x600, 0x600);
    EXPECT_EQ(b->Take(), "cancel ");
    EXPECT_FALSE(b->IsOn());
}

TEST_F(ButtonTest, OneShotEndsOnTheNextStepAndIsOnForOneStep)
{
    auto b = Add(ButtonOneShot, true);
    Hover();
    b->Take();
    Press();
    Frame();
    EXPECT_EQ(b->Take(), "press ");
    mouse->left = MouseButtonHeld;
    Frame(); // ends inside at once: a click
    EXPECT_EQ(b->Take(), "release click ");
    EXPECT_EQ(b->GetEvents() & 0x4201, 0x4201);
    Frame();
    EXPECT_FALSE(b->IsOn());
    EXPECT_EQ(b->GetEvents() & 0x1, 0);
}

// Within one step the button's state may also show a press the window
// cancelled (it lost the mouse capture) before any release, or a release
// followed by a new press: the first ends the press in that step, the
// second is a press that goes on.
TEST_F(ButtonTest, OneStepsCancelledPressEndsAndAPressAgainGoesOn)
{
    auto cancelled = Add(ButtonPush, true);
    Hover();
    cancelled->Take();
    mouse->left = MouseButtonPressed | MouseButtonCancelled;
    Frame();
    EXPECT_EQ(cancelled->Take(), "press cancel ");
    EXPECT_FALSE(cancelled->IsPressed());
    EXPECT_FALSE(cancelled->IsOn());
    EXPECT_EQ(root->GetCapture(), nullptr);
    cancelled->Detach();
    Frame();

    auto again = Add(ButtonPush, true);
    Hover();
    again->Take();
    mouse->left = MouseButtonPressed | MouseButtonReleased | MouseButtonHeld;
    Frame();
    EXPECT_TRUE(again->IsPressed());
    EXPECT_EQ(again->Take(), "press ");
    Release();
    Frame();
    EXPECT_EQ(again->Take(), "release click ");
}

TEST_F(ButtonTest, ToggleFlipsAndReportsEachChange)
{
    auto b = Add(ButtonToggle, false);
    Hover();
    for (bool expected : {true, false, true}) {
        Press();
        Frame();
        EXPECT_EQ(b->IsOn(), expected);
        EXPECT_TRUE(b->GetEvents() & 0x4000);
        Release();
        Frame();
        EXPECT_FALSE(b->GetEvents() & 0x4000);
    }
}

// A press and its release that reach the button in the same step (a quick
// click between two frames) make one whole click: the press ends in that
// step and the capture is given back, so the next click goes where it points.
TEST_F(ButtonTest, PressAndReleaseInOneStepAreOneClick)
{
    struct Case {
        const char* name;
        int type;
        bool fireOnRelease;
        const char* log;
    };
    const Case cases[] = {
        {"push firing on release", ButtonPush, true, "press release click "},
        {"push firing on press", ButtonPush, false, "press click release "},
        {"toggle firing on release", ButtonToggle, true, "press release click "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = Add(c.type, c.fireOnRelease);
        Hover();
        b->Take();
        mouse->left = MouseButtonPressed | MouseButtonReleased;
        Frame();
        EXPECT_EQ(b->Take(), c.log);
        EXPECT_TRUE(b->IsOn());
        EXPECT_EQ(b->GetEvents() & 0x302, 0x300); // press started and ended, not pressed
        EXPECT_EQ(root->GetCapture(), nullptr);
        mouse->left = 0;
        Frame();
        EXPECT_TRUE(b->IsOn());
        b->Detach();
    }
}

// A button that comes under a pointer that no longer moves (a choice shown
// where the pointer rests) has no focus, yet takes the first click: the
// press gives it the focus in the root's input pass, and the button takes
// that press in the same step.
TEST_F(ButtonTest, AButtonThatAppearsUnderAStillPointerTakesTheFirstClick)
{
    struct Case {
        const char* name;
        uint32_t left;
        bool fireOnRelease;
        const char* log;
        bool pressed; // still pressed after the step (the button holds the capture)
    };
    const Case cases[] = {
        {"a quick click, firing on release", MouseButtonPressed | MouseButtonReleased, true,
         "press release click in ", false},
        {"a press held, firing on press", MouseButtonPressed | MouseButtonHeld, false, "press click in ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hover(); // nothing there yet
        auto b = Add(ButtonPush, c.fireOnRelease);
        Frame();
        ASSERT_FALSE(b->HasFocus());
        mouse->left = c.left;
        Frame();
        EXPECT_EQ(b->Take(), c.log);
        EXPECT_TRUE(b->IsOn());
        EXPECT_EQ(b->IsPressed(), c.pressed);
        EXPECT_EQ(root->GetCapture(), c.pressed ? b.Get() : nullptr);
        root->SetCapture(nullptr);
        b->Detach();
        Frame();
    }
}

TEST_F(ButtonTest, DecideActionNeedsANavigationRecord)
{
    auto b = Add(ButtonPush, false);
    Hover();
    input->Down(ActionDecide);
    Frame();
    EXPECT_FALSE(b->IsOn()); // the input object is not passed to it
    const UINavigation nav{0, 0, 0, 0, 0};
    b->SetNavigation(&nav);
    input->Down(ActionDecide);
    Frame();
    EXPECT_TRUE(b->IsOn());
    input->Down(ActionCancel);
    Frame();
    EXPECT_EQ(b->GetEvents() & 0x600, 0x600);
}

TEST_F(ButtonTest, ADecidePressWithoutAMouseFollowsTheKeys)
{
    auto b = Add(ButtonPush, true);
    const UINavigation nav{0, 0, 0, 0, 0};
    b->SetNavigation(&nav);
    Hover();
    ASSERT_TRUE(b->HasFocus());
    b->Take();
    root->SetInputDevices(nullptr, input.Get());
    input->Down(ActionDecide);
    Frame();
    EXPECT_TRUE(b->IsPressed());
    input->Up(ActionDecide);
    Frame();
    EXPECT_EQ(b->Take(), "press release click ");
}

TEST_F(ButtonTest, MouseCancelDuringAPressCancelsIt)
{
    auto b = Add(ButtonPush, true);
    Hover();
    Press();
    Frame();
    mouse->left = MouseButtonCancelled;
    Frame();
    EXPECT_EQ(b->GetEvents() & 0x600, 0x600);
    EXPECT_EQ(root->GetCapture(), nullptr);
}

TEST_F(ButtonTest, APressWhoseNextStepHasNoMouseIsCancelled)
{
    auto b = Add(ButtonPush, true);
    Hover();
    Press();
    Frame();
    root->SetInputDevices(nullptr, input.Get());
    Frame();
    EXPECT_EQ(b->GetEvents() & 0x600, 0x600);
    EXPECT_FALSE(b->IsPressed());
    EXPECT_EQ(root->GetCapture(), nullptr);
}

TEST_F(ButtonTest, DisabledOrLockedFocusedButtonsStartNoPress)
{
    for (bool lock : {false, true}) {
        SCOPED_TRACE(lock ? "locked" : "disabled");
        // With a navigation record the focus stays on the button once its
        // flags are set; only new focus is refused.
        auto b = Add(ButtonPush, false);
        const UINavigation nav{0, 0, 0, 0, 0};
        b->SetNavigation(&nav);
        Hover();
        ASSERT_TRUE(b->HasFocus());
        if (lock)
            b->SetInputLock(true);
        else
            b->SetEnabled(false);
        Frame();
        EXPECT_TRUE(b->HasFocus()); // the root refuses only new focus
        Press();
        input->Down(ActionDecide);
        Frame();
        EXPECT_FALSE(b->IsPressed());
        EXPECT_FALSE(b->IsOn());
        EXPECT_EQ(b->GetEvents() & (lock ? 0x8 : 0x4), lock ? 0x8 : 0x4);
        b->Detach();
        Frame();
    }
    // A press in progress still ends when the button is disabled.
    auto b = Add(ButtonPush, true);
    Hover();
    Press();
    Frame();
    b->SetEnabled(false);
    Frame();
    Release();
    Frame();
    EXPECT_FALSE(b->IsPressed());
    EXPECT_EQ(b->Take(), "in press release click ");
}

TEST_F(ButtonTest, LookNamesFollowTheEvents)
{
    ref_ptr<VeskSpriteParts> look(new VeskSpriteParts);
    look->SetSize(40, 20);
    ref_ptr<VeskBasicButton> b(new VeskBasicButton(look.Get(), ButtonPush, true));
    EXPECT_EQ(b->GetSize()->cx, 40);
    EXPECT_STREQ(look->GetStateName(0), "off");
    b->SetPosition(20, 20, 0);
    root->AddChild(b.Get(), 0);
    auto names = [&] {
        std::string s;
        for (int i = 0; look->GetStateName(i) != nullptr; ++i)
            s += std::string(look->GetStateName(i)) + " ";
        return s;
    };
    Frame();
    EXPECT_EQ(names(), "off ");
    mouse->Move(30, 30);
    Frame();
    EXPECT_EQ(names(), "focus off ");
    Press();
    Frame();
    EXPECT_EQ(names(), "focus on "); // pressed shows "on"
    b->SetEnabled(false);
    Frame();
    EXPECT_EQ(names(), "disable on "); // disable wins over focus
}

TEST_F(ButtonTest, SettingTheHeldLookKeepsIt)
{
    ref_ptr<VeskBasicButton> b(new VeskBasicButton(nullptr, ButtonPush, false));
    VeskSpriteParts* look = new VeskSpriteParts;
    look->SetSize(7, 8);
    b->SetLook(look); // the button holds the only reference
    EXPECT_EQ(b->SetLook(b->GetLook()), S_OK);
    ASSERT_EQ(b->GetLook(), look);
    EXPECT_EQ(look->GetParent(), b.Get());
    EXPECT_EQ(b->GetSize()->cy, 8);
    b->SetLook(nullptr);
    EXPECT_EQ(b->GetLook(), nullptr);
}

TEST_F(ButtonTest, ABadTypeIsReportedAtEveryStep)
{
    ScriptedMessageBoxes boxes;
    GlobalErrorReporter.enabled = true;
    auto b = Add(3, false);
    Frame();
    Frame();
    GlobalErrorReporter.enabled = false;
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text, "ボタンタイプが異常");
    EXPECT_EQ(boxes.shown()[0].caption, "エラー");
}

TEST_F(ButtonTest, RemovingTheFocusGivesItUp)
{
    auto b = Add(ButtonPush, false);
    Hover();
    ASSERT_EQ(root->GetFocus(), b.Get());
    b->Detach();
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr);
}

TEST(VeskUISprite, SettersAndInformation)
{
    ref_ptr<VeskUISprite> s(new VeskUISprite);
    EXPECT_EQ(s->GetFlags(), 0x1001u);
    EXPECT_EQ(s->GetNavigation(), nullptr);
    const UINavigation nav{1, 2, 3, 4, 5};
    s->SetNavigation(&nav);
    ASSERT_NE(s->GetNavigation(), nullptr);
    EXPECT_EQ(s->GetNavigation()->down, 4);
    s->SetNavigation(nullptr);
    EXPECT_EQ(s->GetNavigation(), nullptr);
    s->SetEnabled(false);
    s->SetInputLock(true);
    EXPECT_EQ(s->GetLocalState()->uiFlags, 3);
    EXPECT_FALSE(s->IsEnabled());
    s->SetEnabled(true);
    EXPECT_TRUE(s->IsInputLocked());
    EXPECT_EQ(s->GetLocalState()->uiFlags, 1);
    EXPECT_EQ(s->GetTipText(0), nullptr);
    s->SetTipText("tip");
    s->SetLevel(2);
    ASSERT_NE(s->GetTipText(2), nullptr);
    EXPECT_EQ(*s->GetTipText(1), "tip");
    EXPECT_EQ(s->GetTipText(3), nullptr);
    ref_ptr<VeskUISprite> user(new VeskUISprite);
    s->SetUserObject(user.Get());
    EXPECT_EQ(s->GetUserObject(2), user.Get());
    EXPECT_EQ(s->GetUserObject(3), nullptr);
    EXPECT_FALSE(s->OnInput(0, nullptr, nullptr));
}

} // namespace
