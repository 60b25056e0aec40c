// The root job's frame: collection order, state and dirty areas, drawing per
// dirty rectangle, layers, and the input pass (mouse focus, keyboard
// navigation, delivery). Expected values follow from the frame's rules; the
// geometry of the navigation cases is worked out by hand in each comment.
#include <limits>

#include "kernel/IGInput.h"
#include "kernel/IGMouse.h"
#include "kernel/tests/app/AppShellFakes.h"

namespace {

// A mouse and an input whose frame values the test sets.
class StubMouse final : public VeskCounterMember<StubMouse, IGMouse> {
public:
    HRESULT SetWindow(IGWindow*) override { return S_OK; }
    bool SetOwnedGdiObject(HGDIOBJ) override { return true; }
    void SetUserFlag(bool) override {}
    bool GetSecondFlag() override { return false; }
    bool GetUserFlag() override { return true; }
    void MoveTo(int32_t, int32_t, bool) override {}
    void MarkButtonsTaken() override {}
    uint32_t GetButtonState(uint32_t button) override { return button < 3 ? buttons[button] : 0; }
    int32_t GetWheelDelta() override { return wheel; }
    const POINT* GetPosition() override { return &position; }
    bool HasMoved() override { return moved; }
    void ForceMoved() override {}
    void SetHideDelay(int32_t) override {}
    void WakeCursor() override { ++wakes; }
    void UpdateFrame(bool) override {}
    void DisableMapping() override {}
    void SetMapping(const RECT*, const RECT*) override {}
    POINT position{-100, -100};
    bool moved = false;
    uint32_t buttons[3] = {0, 0, 0};
    int32_t wheel = 0;
    int wakes = 0;
};

class StubInput final : public VeskCounterMember<StubInput, IGInput> {
public:
    HRESULT SetWindow(IGWindow*) override { return S_OK; }
    HRESULT ClearActions() override { return S_OK; }
    HRESULT RemoveAction(int32_t) override { return S_OK; }
    HRESULT ResetBindings() override { return S_OK; }
    HRESULT SetRepeat(int32_t, int32_t) override { return S_OK; }
    HRESULT AddKey(int32_t, int32_t) override { return S_OK; }
    HRESULT SetRepeatTiming(int32_t, int32_t) override { return S_OK; }
    int32_t GetState(int32_t code) override { return code == pressed || code == pressed2 ? 0x111 : 0; }
    bool IsRepeat(int32_t) override { return false; }
    int32_t GetHeldTime(int32_t) override { return 0; }
    bool AnyTriggered() override { return false; }
    bool AnyActive() override { return false; }
    HRESULT SetState(int32_t, int32_t) override { return S_OK; }
    const POINT* GetMousePosition() override { return &p; }
    bool HasMouseMoved() override { return false; }
    void MarkInputTaken() override {}
    bool IsInputTaken() override { return false; }
    void Poll(bool) override {}
    int32_t pressed = -1;
    int32_t pressed2 = -1;
    POINT p{0, 0};
};

ref_ptr<TestSprite> AddSprite(VeskJob* parent, const char* name, uint32_t flags, float x, float y, int32_t w,
                              int32_t h, int32_t priority)
{
    ref_ptr<TestSprite> s(new TestSprite(name, flags));
    s->Place(x, y, w, h);
    parent->AddChild(s.Get(), priority);
    return s;
}

std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

} // namespace

TEST_F(AppShellTest, RootJobRunsStatesInputAndDrawingInCollectionOrder)
{
    ref_ptr<VeskRootJob> root = MakeRoot();
    ref_ptr<StubMouse> mouse(new StubMouse);
    ref_ptr<StubInput> keys(new StubInput);
    root->SetInputDevices(mouse.Get(), keys.Get());
    auto top = AddSprite(root.Get(), "top", 0x1003, 100, 100, 20, 20, 10);
    auto low = AddSprite(root.Get(), "low", 0x1003, 0, 0, 20, 20, 5);
    root->UpdateFrame();
    // Lower priority first; input topmost first; the first frame clears
    // and draws the whole screen.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                             "attach top", "attach low", "run low", "run top", "state low", "state top",
                             "input top 0", "input low 0", "clear 0,0,800,600", "draw low 0,0,800,600",
                             "draw top 0,0,800,600"}));
}

TEST_F(AppShellTest, RootJobRedrawsAndPresentsBothAreasOfAMovedSprite)
{
    ref_ptr<VeskRootJob> root = MakeRoot();
    auto box = AddSprite(root.Get(), "box", 3, 10, 10, 20, 20, 0);
    root->UpdateFrame();
    root->UpdateFrame();
    root->UpdateFrame(); // nothing changed for two frames: nothing presented
    TakeLog();
    EXPECT_EQ(static_cast<FakeMultiRects*>(root->GetPresentRects())->Texts(), (std::vector<std::string>{}));
    box->local.position.x = 100;
    root->UpdateFrame();
    EXPECT_EQ(Only(TakeLog(), "draw"),
              (std::vector<std::string>{"draw box 100,10,120,30", "draw box 10,10,30,30"}));
    EXPECT_EQ(static_cast<FakeMultiRects*>(root->GetPresentRects())->Texts(),
              (std::vector<std::string>{"100,10,120,30", "10,10,30,30"}));
    root->UpdateFrame(); // presented again in the next frame
    EXPECT_EQ(static_cast<FakeMultiRects*>(root->GetPresentRects())->Texts(),
              (std::vector<std::string>{"100,10,120,30", "10,10,30,30"}));
    root->UpdateFrame();
    EXPECT_EQ(static_cast<FakeMultiRects*>(root->GetPresentRects())->Texts(), (std::vector<std::string>{}));
}

TEST_F(AppShellTest, RootJobDrawsASpriteAddedDuringRunInTheSameFrame)
{
    ref_ptr<VeskRootJob> root = MakeRoot();
    ref_ptr<LogJob> owner(new LogJob("owner"));
    root->AddChild(owner.Get(), 0);
    root->UpdateFrame();
    TakeLog();
    ref_ptr<TestSprite> late(new TestSprite("late", 3));
    late->Place(0, 0, 16, 16);
    owner->onRun = [&] {
        owner->AddChild(late.Get(), 0);
        owner->onRun = nullptr;
    };
    root->UpdateFrame();
    EXPECT_EQ(Only(TakeLog(), "draw"), (std::vector<std::string>{"draw late 0,0,16,16"}));
}

namespace {

// A sprite with its own layer and target.
class LayerSprite final : public TestSprite {
public:
    LayerSprite(const char* name, uint32_t flags) : TestSprite(name, flags), target(new FakeDrawTarget)
    {
        const SIZE size{800, 600};
        target->Init(&size);
        target->GetMultiRects()->AddRect(nullptr);
    }
    IGDrawTarget* GetOwnTarget() override { return target.Get(); }
    void SetParentTarget(IGDrawTarget*) override { EventLog().push_back("parent target"); }
    void Invalidate(IGMultiRects*) override { EventLog().push_back("invalidate"); }
    void EndLayer() override { EventLog().push_back("end layer"); }
    ref_ptr<FakeDrawTarget> target;
};

} // namespace

TEST_F(AppShellTest, RootJobCoveringLayerStopsUpdatesBeneathIt)
{
    ref_ptr<VeskRootJob> root = MakeRoot();
    // Many drawables before the layer: the layer records stay valid.
    std::vector<ref_ptr<TestSprite>> below;
    for (int i = 0; i < 3; ++i)
        below.push_back(AddSprite(root.Get(), ("b" + std::to_string(i)).c_str(), 3, 0, 0, 10, 10, 0));
    ref_ptr<LayerSprite> fade(new LayerSprite("fade", 0x100000 | 0x8 | 0x4 | 0x3));
    fade->Place(0, 0, 800, 600);
    root->AddChild(fade.Get(), 1);
    auto above = AddSprite(fade.Get(), "above", 3, 5, 5, 10, 10, 0);
    root->UpdateFrame();
    EXPECT_EQ(root->LayerCountForTesting(), 2u);
    const auto log = TakeLog();
    EXPECT_EQ(Only(log, "state"), (std::vector<std::string>{"state fade", "state above"}));
    EXPECT_EQ(Only(log, "draw"), (std::vector<std::string>{"draw fade 0,0,800,600", "draw above 0,0,800,600"}));
    EXPECT_EQ(Only(log, "end"), (std::vector<std::string>{"end layer"}));
}

TEST_F(AppShellTest, RootJobFocusFollowsTheMouseUnlessTheTargetNavigates)
{
    ref_ptr<VeskRootJob> root = MakeRoot();
    ref_ptr<StubMouse> mouse(new StubMouse);
    ref_ptr<StubInput> keys(new StubInput);
    root->SetInputDevices(mouse.Get(), keys.Get());
    auto hover = AddSprite(root.Get(), "hover", 0x1003, 0, 0, 100, 100, 0);
    auto nav = AddSprite(root.Get(), "nav", 0x1003, 200, 0, 100, 100, 1);
    nav->hasNavigation = true;
    root->UpdateFrame();
    mouse->position = {50, 50};
    mouse->moved = true;
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), hover.Get());
    EXPECT_GT(mouse->wakes, 0); // a focus without navigation keeps the cursor awake
    mouse->position = {500, 500};
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), nullptr); // off every target: the hover focus goes
    mouse->position = {250, 50};
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), nav.Get());
    mouse->position = {500, 500};
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), nav.Get()); // a navigating focus stays
}

// The keys the scene reads for itself see a focus only where it takes keys:
// a hover focus (no navigation record, passed no input) holds none, so the
// page's Enter is not lost on a button the pointer rests on. A mouse button
// or the wheel in the frame is the pointer's own input: the hovered button
// keeps it, as the page did before.
TEST_F(AppShellTest, RootJobKeyFocusIsNoHoverFocusUnlessThePointerActs)
{
    struct Case {
        const char* name;
        const char* focus; // "hover", "nav" or "" for none
        uint32_t button;   // which button ...
        uint32_t bits;     // ... and its bits in the frame
        int32_t wheel;
        bool kept;         // the key focus is the focus
    };
    const Case cases[] = {
        {"no focus", "", 0, 0, 0, false},
        {"a hover focus, the pointer at rest", "hover", 0, 0, 0, false},
        {"a hover focus under a click", "hover", 0, MouseButtonPressed | MouseButtonReleased, 0, true},
        {"a hover focus, the left button held", "hover", 0, MouseButtonHeld, 0, true},
        {"a hover focus, the left button let go", "hover", 0, MouseButtonReleased, 0, true},
        {"a hover focus, the right button pressed", "hover", 1, MouseButtonPressed, 0, true},
        {"a hover focus, the middle button pressed", "hover", 2, MouseButtonPressed, 0, true},
        {"a hover focus, the wheel turned", "hover", 0, 0, -120, true},
        {"a navigating focus, the pointer at rest", "nav", 0, 0, 0, true},
        {"a navigating focus under a click", "nav", 0, MouseButtonPressed, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<VeskRootJob> root = MakeRoot();
        ref_ptr<StubMouse> mouse(new StubMouse);
        ref_ptr<StubInput> keys(new StubInput);
        root->SetInputDevices(mouse.Get(), keys.Get());
        auto hover = AddSprite(root.Get(), "hover", 0x1003, 0, 0, 100, 100, 0);
        auto nav = AddSprite(root.Get(), "nav", 0x1003, 200, 0, 100, 100, 1);
        nav->hasNavigation = true;
        const std::string which = c.focus;
        mouse->position = which == "nav" ? POINT{250, 50} : which == "hover" ? POINT{50, 50} : POINT{500, 500};
        mouse->moved = true;
        root->UpdateFrame();
        mouse->moved = false;
        mouse->buttons[c.button] = c.bits;
        mouse->wheel = c.wheel;
        root->UpdateFrame();
        VeskJob* focus = which == "nav" ? static_cast<VeskJob*>(nav.Get())
                         : which == "hover" ? static_cast<VeskJob*>(hover.Get())
                                            : nullptr;
        ASSERT_EQ(root->GetFocus(), focus);
        EXPECT_EQ(root->GetKeyFocus(), c.kept ? focus : nullptr);
    }
}

TEST_F(AppShellTest, RootJobGivesAHoverRefusedByACaptureOnceTheCaptureIsLetGo)
{
    // A press held on one button (the capture) keeps the focus while the
    // pointer moves onto another, whose hover is refused. Once the press is
    // let go with the pointer resting there, that target takes the focus:
    // without it the old focus stayed (the pointer is over a target, so it
    // is not dropped) and kept the page's Enter and clicks away until the
    // mouse moved again.
    ref_ptr<VeskRootJob> root = MakeRoot();
    ref_ptr<StubMouse> mouse(new StubMouse);
    root->SetInputDevices(mouse.Get(), nullptr);
    auto qsave = AddSprite(root.Get(), "qsave", 0x1003, 0, 0, 50, 20, 0);
    auto qload = AddSprite(root.Get(), "qload", 0x1003, 60, 0, 50, 20, 0);
    mouse->position = {10, 10};
    mouse->moved = true;
    root->UpdateFrame();
    ASSERT_EQ(root->GetFocus(), qsave.Get());
    ASSERT_EQ(root->SetCapture(qsave.Get()), S_OK);
    mouse->position = {70, 10};
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), qsave.Get()); // the capture keeps it
    mouse->moved = false;
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), qsave.Get());
    root->SetCapture(nullptr);
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), qload.Get());

    // Only a hover the capture refused is given without a move: a target
    // that comes under a resting pointer, or one the pointer left
    // meanwhile, is not.
    struct Case {
        const char* name;
        POINT after; // where the pointer rests when the capture goes
    };
    const Case cases[] = {{"left for no target", {300, 300}}, {"left for the first button", {10, 10}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->SetFocus(qsave.Get());
        ASSERT_EQ(root->SetCapture(qsave.Get()), S_OK);
        mouse->position = {70, 10};
        mouse->moved = true;
        root->UpdateFrame();
        mouse->position = c.after;
        root->UpdateFrame();
        mouse->moved = false;
        root->SetCapture(nullptr);
        mouse->position = {70, 10};
        root->UpdateFrame();
        EXPECT_NE(root->GetFocus(), qload.Get());
    }
    root->SetFocus(nullptr);
    auto late = AddSprite(root.Get(), "late", 0x1003, 200, 200, 50, 20, 1);
    mouse->position = {210, 210};
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), nullptr);
}

// A fresh press of the left button over a target that lacks the focus gives
// it the focus, as a move onto it would: a target that came under a resting
// pointer takes the click. The focus comes before the delivery, so the
// target sees the press in the same frame. Every other still pointer changes
// nothing: the scene's focus ("keys", a navigating target given the focus
// as the keyboard would) stays.
TEST_F(AppShellTest, RootJobGivesTheFocusToTheTargetUnderAFreshPress)
{
    struct Case {
        const char* name;
        POINT at;          // where the pointer rests
        uint32_t button;   // which button ...
        uint32_t bits;     // ... and its bits in the frame
        bool modal;        // a barrier on top of everything
        bool captured;     // "keys" holds the capture
        std::vector<std::string> log;
        const char* focus; // after the frame; "" for none
    };
    const Case cases[] = {
        {"a quick click on the target that came", {50, 50}, 0, MouseButtonPressed | MouseButtonReleased, false,
         false, {"unfocus keys", "focus late", "input late 0"}, "late"},
        {"a press held there", {50, 50}, 0, MouseButtonPressed | MouseButtonHeld, false, false,
         {"unfocus keys", "focus late", "input late 0"}, "late"},
        {"no press", {50, 50}, 0, 0, false, false, {"input late 0"}, "keys"},
        {"a press held from before", {50, 50}, 0, MouseButtonHeld, false, false, {"input late 0"}, "keys"},
        {"a press let go", {50, 50}, 0, MouseButtonReleased, false, false, {"input late 0"}, "keys"},
        {"the right button", {50, 50}, 1, MouseButtonPressed, false, false, {"input late 0"}, "keys"},
        {"a press over nothing", {700, 500}, 0, MouseButtonPressed, false, false, {"input late 0"}, "keys"},
        {"a press on a mouse shield", {10, 210}, 0, MouseButtonPressed, false, false, {"input late 0"}, "keys"},
        {"a press on the focus itself", {350, 50}, 0, MouseButtonPressed, false, false, {"input late 0"}, "keys"},
        {"a press beneath a barrier", {50, 50}, 0, MouseButtonPressed, true, false,
         {"unfocus keys", "input late 0"}, ""},
        {"a press while the capture is held", {50, 50}, 0, MouseButtonPressed, false, true, {"input late 0"},
         "keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<VeskRootJob> root = MakeRoot();
        ref_ptr<StubMouse> mouse(new StubMouse);
        ref_ptr<StubInput> keys(new StubInput);
        root->SetInputDevices(mouse.Get(), keys.Get());
        auto focus = AddSprite(root.Get(), "keys", 0x1003, 300, 0, 100, 100, 0);
        focus->hasNavigation = true;
        auto beneath = AddSprite(root.Get(), "beneath", 0x1003, 0, 200, 50, 50, 0);
        auto shield = AddSprite(root.Get(), "shield", 0x5003, 0, 200, 100, 100, 1);
        mouse->position = c.at;
        root->UpdateFrame();
        ASSERT_EQ(root->SetFocus(focus.Get()), S_OK);
        if (c.captured) {
            ASSERT_EQ(root->SetCapture(focus.Get()), S_OK);
        }
        auto late = AddSprite(root.Get(), "late", 0x1003, 0, 0, 100, 100, 2);
        ref_ptr<TestSprite> modal;
        if (c.modal)
            modal = AddSprite(root.Get(), "modal", 0x7003, 600, 400, 100, 100, 3);
        root->UpdateFrame(); // the new targets are there, the pointer has not moved
        ASSERT_EQ(root->GetFocus(), c.modal ? nullptr : focus.Get());
        if (c.modal) {
            ASSERT_EQ(root->SetFocus(focus.Get()), S_OK);
        }
        TakeLog();
        mouse->buttons[c.button] = c.bits;
        root->UpdateFrame();
        std::vector<std::string> log;
        for (const std::string& line : TakeLog()) {
            if (line.rfind("focus", 0) == 0 || line.rfind("unfocus", 0) == 0 || line.rfind("input late", 0) == 0)
                log.push_back(line);
        }
        EXPECT_EQ(log, c.log);
        VeskJob* const expected = std::string(c.focus) == "late"   ? static_cast<VeskJob*>(late.Get())
                                  : std::string(c.focus) == "keys" ? static_cast<VeskJob*>(focus.Get())
                                                                   : nullptr;
        EXPECT_EQ(root->GetFocus(), expected);
        root->SetCapture(nullptr);
        root->DetachAll();
    }
}

TEST_F(AppShellTest, RootJobBarrierHidesTargetsBeneathAndClearsTheirFocus)
{
    ref_ptr<VeskRootJob> root = MakeRoot();
    ref_ptr<StubMouse> mouse(new StubMouse);
    root->SetInputDevices(mouse.Get(), nullptr);
    auto under = AddSprite(root.Get(), "under", 0x1003, 0, 0, 100, 100, 0);
    root->UpdateFrame();
    ASSERT_EQ(root->SetFocus(under.Get()), S_OK);
    auto modal = AddSprite(root.Get(), "modal", 0x7003, 300, 300, 100, 100, 1);
    mouse->position = {50, 50};
    mouse->moved = true;
    TakeLog();
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), nullptr);
    EXPECT_EQ(Only(TakeLog(), "input"), (std::vector<std::string>{"input modal 0", "input under 0"}));
}

TEST_F(AppShellTest, RootJobKeyboardFindsTheFirstTargetAndMovesByCone)
{
    ref_ptr<VeskRootJob> root = MakeRoot();
    ref_ptr<StubInput> keys(new StubInput);
    root->SetInputDevices(nullptr, keys.Get());
    // a at (100, 100): score 100^2 + 10 * 100^2; b at (300, 50): 300^2 + 10 * 50^2
    // = 115000 < 110000? No: a scores 110000, b 115000, so a comes first.
    auto a = AddSprite(root.Get(), "a", 0x1003, 100, 100, 50, 50, 0);
    auto b = AddSprite(root.Get(), "b", 0x1003, 300, 50, 50, 50, 1);
    auto c = AddSprite(root.Get(), "c", 0x1003, 220, 110, 50, 50, 2);
    for (TestSprite* s : {a.Get(), b.Get(), c.Get()}) {
        s->hasNavigation = true;
        s->navigation.right = -1;
        s->navigation.left = -5;
    }
    root->UpdateFrame();
    keys->pressed = ActionNavRight;
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), a.Get());
    // From a (centre 125, 125) to the right: c (centre 245, 135) lies in the
    // narrowest cone (its corner (220, 110) is within 100..150 at slope
    // 0.0005), b (centre 325, 75) only in wider ones.
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), c.Get());
    // Left with an entry of -5 searches downwards: nothing lies below c.
    keys->pressed = ActionNavLeft;
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), c.Get());
    // Left and up in one frame: only the left entry counts.
    keys->pressed = ActionNavLeft;
    keys->pressed2 = ActionNavUp;
    c->navigation.left = reinterpret_cast<intptr_t>(static_cast<VeskJob*>(b.Get()));
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), b.Get());
}

TEST_F(AppShellTest, RootJobFollowsANavigationAddressOnlyToATargetOfThisFrame)
{
    ref_ptr<VeskRootJob> root = MakeRoot();
    ref_ptr<StubInput> keys(new StubInput);
    root->SetInputDevices(nullptr, keys.Get());
    auto a = AddSprite(root.Get(), "a", 0x1003, 0, 0, 10, 10, 0);
    auto b = AddSprite(root.Get(), "b", 0x1003, 100, 0, 10, 10, 1);
    auto c = AddSprite(root.Get(), "c", 0x1003, 0, 100, 10, 10, 2);
    a->hasNavigation = true;
    c->hasNavigation = true;
    root->UpdateFrame();
    ASSERT_EQ(root->SetFocus(a.Get()), S_OK);
    // b leaves the tree and is destroyed; a still names its address.
    a->navigation.right = reinterpret_cast<intptr_t>(static_cast<VeskJob*>(b.Get()));
    b->Detach();
    root->UpdateFrame();
    b.Release();
    keys->pressed = ActionNavRight;
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), a.Get());
    // An address of a target of this frame is followed.
    a->navigation.down = reinterpret_cast<intptr_t>(static_cast<VeskJob*>(c.Get()));
    keys->pressed = ActionNavDown;
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), c.Get());
}

TEST_F(AppShellTest, RootJobSearchesPastDegenerateTransforms)
{
    // A target whose corners came out of a zero w: infinities and NaN. Its
    // box saturates; the focus searches must not overflow on it.
    ref_ptr<VeskRootJob> root = MakeRoot();
    ref_ptr<StubInput> keys(new StubInput);
    root->SetInputDevices(nullptr, keys.Get());
    const RECT logical{0, 0, 800, 600};
    root->SetRects(&logical, &logical);
    auto a = AddSprite(root.Get(), "a", 0x1003, 10, 10, 10, 10, 0);
    auto wild = AddSprite(root.Get(), "wild", 0x1003, 0, 0, 10, 10, 1);
    const float inf = std::numeric_limits<float>::infinity();
    wild->local.matrixFlag = 1;
    wild->local.corners[0] = {-inf, -inf, 0};
    wild->local.corners[1] = {inf, std::numeric_limits<float>::quiet_NaN(), 0};
    wild->local.corners[2] = {-inf, inf, 0};
    wild->local.corners[3] = {inf, inf, 0};
    for (TestSprite* s : {a.Get(), wild.Get()}) {
        s->hasNavigation = true;
        s->navigation.right = -1;
        s->navigation.down = -1;
    }
    root->UpdateFrame();
    keys->pressed = ActionNavRight;
    root->UpdateFrame();
    EXPECT_EQ(root->GetFocus(), a.Get());
    keys->pressed = ActionNavDown;
    root->UpdateFrame();
    keys->pressed = ActionNavRight;
    root->UpdateFrame(); // the sanitizer build reports any overflow
}

TEST_F(AppShellTest, RootJobFocusAndCaptureRules)
{
    ref_ptr<VeskRootJob> root = MakeRoot();
    ref_ptr<VeskRootJob> other = MakeRoot();
    auto a = AddSprite(root.Get(), "a", 0x1003, 0, 0, 10, 10, 0);
    auto b = AddSprite(root.Get(), "b", 0x1003, 20, 0, 10, 10, 0);
    auto stranger = AddSprite(other.Get(), "x", 0x1003, 0, 0, 10, 10, 0);
    root->UpdateFrame();
    other->UpdateFrame();
    TakeLog();
    EXPECT_EQ(root->SetFocus(stranger.Get()), VESK_E_FAIL);
    EXPECT_EQ(root->SetFocus(a.Get()), S_OK);
    EXPECT_EQ(root->SetFocus(a.Get()), S_OK);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"focus a", "unfocus a", "focus a"}));
    EXPECT_EQ(root->SetCapture(a.Get()), S_OK);
    EXPECT_EQ(root->SetFocus(b.Get()), S_OK);
    EXPECT_EQ(root->GetFocus(), a.Get());
    EXPECT_EQ(root->SetCapture(b.Get()), VESK_E_FAIL);
    EXPECT_EQ(root->SetCapture(nullptr), S_OK);
    b->local.uiFlags = 2;
    root->UpdateFrame();
    EXPECT_EQ(root->SetFocus(b.Get()), VESK_E_FAIL);
    root->SetFocusScope(b.Get());
    EXPECT_EQ(root->GetFocus(), nullptr); // a lies outside the new scope
    TakeLog();
    root->UpdateFrame();
    EXPECT_EQ(Only(TakeLog(), "input"), (std::vector<std::string>{"input b 2", "input a 1"}));
}
