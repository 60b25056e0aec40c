// The slider: snapping, placement, mouse and key drags. Expected values are
// the worked examples given for the slider or stated beside each case.
#include "sprite/tests/SceneFixture.h"

#include "sprite/VeskBasicSlider.h"

namespace {

// Records each drag and value callback in call order, so a test can compare the exact sequence of
// notifications with one string.
class LoggingSlider : public VeskBasicSlider {
public:
    LoggingSlider(VeskSpriteParts* bar, VeskSpriteParts* thumb, bool page) : VeskBasicSlider(bar, thumb, page) {}
    void OnValueChanged() override { log += "value "; }
    void OnDragStart() override { log += "start "; }
    void OnDragEnd() override { log += "end "; }
    void OnDragCancel() override { log += "cancel "; }
    // Each callback appends a word followed by a space; tests clear it to watch only the events
    // that come after.
    std::string log;
};

// Makes a parts object of the given size, held by the returned ref_ptr.
ref_ptr<VeskSpriteParts> Parts(int w, int h)
{
    ref_ptr<VeskSpriteParts> p(new VeskSpriteParts);
    p->SetSize(w, h);
    return p;
}

// Values round to the nearest step (44 goes to 40, 45 goes up to 50) and are clamped to the range.
// The reversed range 100..0 gives the same results as 0..100, and step 0 leaves 44.25 as it is.
TEST(VeskBasicSlider, SnapsAndLimitsValues)
{
    const struct {
        float min, max, step, value, expected;
    } cases[] = {
        {0, 100, 10, 44, 40}, {0, 100, 10, 45, 50}, {0, 100, 10, -5, 0},  {0, 100, 10, 130, 100},
        {100, 0, 10, 44, 40}, {100, 0, 10, 45, 50}, {100, 0, 10, 130, 100}, {0, 100, 0, 44.25f, 44.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " step " << c.step << ": " << c.value);
        // Each case uses a new slider with no bar or thumb, so no value carries over from the case
        // before.
        ref_ptr<VeskBasicSlider> s(new VeskBasicSlider(nullptr, nullptr, false));
        s->SetSize(20, 200);
        s->SetRangeY(c.min, c.max, c.step);
        s->SetValueY(c.value);
        EXPECT_FLOAT_EQ(s->GetValueY(), c.expected);
    }
}

// A 20-pixel thumb on a 200-pixel track can move 180 pixels, so value 0.5 of the range 0..1 puts
// its top at 90.
TEST(VeskBasicSlider, PlacesTheThumbOverTheTrack)
{
    auto thumb = Parts(20, 20);
    ref_ptr<VeskBasicSlider> s(new VeskBasicSlider(nullptr, thumb.Get(), false));
    s->SetSize(20, 200);
    s->SetRangeY(0, 1, 0);
    s->SetValueY(0.5f);
    EXPECT_EQ(s->GetThumbPosition().y, 90); // 0.5 x (200 - 20)
    // Run is called before the thumb parts' own position is read, and the thumb is left in the
    // state named "off".
    s->Run();
    EXPECT_FLOAT_EQ(thumb->GetPosition()->y, 90);
    EXPECT_STREQ(thumb->GetStateName(0), "off");
}

// The bar's 30 x 150 becomes the slider's size. A later SetSize(10, 10) leaves the width at 30,
// and with no thumb given the slider supplies its own.
TEST(VeskBasicSlider, ABarGivesAndKeepsTheSize)
{
    auto bar = Parts(30, 150);
    ref_ptr<VeskBasicSlider> s(new VeskBasicSlider(bar.Get(), nullptr, false));
    EXPECT_EQ(s->GetSize()->cy, 150);
    s->SetSize(10, 10);
    EXPECT_EQ(s->GetSize()->cx, 30);
    EXPECT_EQ(s->GetThumb()->GetSize()->cx, 1); // an empty 1 x 1 thumb
}

// The fixture places a 20 x 100 slider at (40, 10) with range 0..100 and step 10, puts it in the
// root, and moves the mouse over it. One frame gives it focus, so every test starts focused.
class SliderTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        slider = ref_ptr<LoggingSlider>(new LoggingSlider(nullptr, Parts(20, 20).Get(), false));
        slider->SetSize(20, 100);
        slider->SetPosition(40, 10, 0);
        slider->SetRangeY(0, 100, 10);
        const UINavigation nav{0, 0, 0, 0, 0};
        slider->SetNavigation(&nav);
        root->AddChild(slider.Get(), 0);
        // Scene point (50, 20) is local (10, 10) inside the slider placed at (40, 10).
        mouse->Move(50, 20);
        Frame();
        ASSERT_TRUE(slider->HasFocus());
    }
    ref_ptr<LoggingSlider> slider;
};

TEST_F(SliderTest, MouseDragFollowsTheCursorAndEnds)
{
    // A press held in the same frame starts the drag. The slider is expected to take capture from
    // the root and to have both bits of 0x11 in its event flags.
    mouse->left = MouseButtonPressed | MouseButtonHeld;
    Frame();
    EXPECT_TRUE(slider->IsDragging());
    EXPECT_EQ(slider->GetEventFlags() & 0x11, 0x11);
    EXPECT_EQ(root->GetCapture(), slider.Get());
    // Local y 10 + 80 = 90: (90 - 10) / (100 - 20) = 1.
    mouse->Move(50, 100);
    mouse->left = MouseButtonHeld;
    Frame();
    EXPECT_FLOAT_EQ(slider->GetValueY(), 100);
    // The flag bit 0x10000 is expected while a held move changes the value.
    EXPECT_TRUE(slider->GetEventFlags() & 0x10000);
    // The release ends the drag. Of the bits 0xC0 only 0x40 is expected, capture goes back to
    // none, and the log holds start, one value change, then end.
    mouse->left = MouseButtonReleased;
    Frame();
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_EQ(slider->GetEventFlags() & 0xC0, 0x40);
    EXPECT_EQ(root->GetCapture(), nullptr);
    EXPECT_EQ(slider->log, "start value end ");
}

// A press and release between two frames shows 0x03 once: the drag it
// starts ends in the same step, at the place clicked.
TEST_F(SliderTest, AQuickClickMovesTheThumbAndEndsTheDrag)
{
    // Moving first makes the press land at local y 90, which maps to the top of the range, 100.
    mouse->Move(50, 100);
    mouse->left = MouseButtonPressed | MouseButtonReleased;
    Frame();
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_FLOAT_EQ(slider->GetValueY(), 100);
    EXPECT_EQ(root->GetCapture(), nullptr);
    // Here the value change is logged before start, unlike a held drag, where start comes first.
    EXPECT_EQ(slider->log, "value start end ");
    // The mouse goes on without a button: the thumb stays.
    mouse->Move(50, 20);
    Frame();
    EXPECT_FLOAT_EQ(slider->GetValueY(), 100);
}

TEST_F(SliderTest, EscapeDuringAKeyDragRestoresThePosition)
{
    slider->SetValueY(50);
    // Decide starts a keyboard drag from 50, and 50 is the value that cancel restores below.
    input->Down(ActionDecide);
    Frame();
    ASSERT_TRUE(slider->IsDragging());
    // One NavDown adds one step: 50 + 10 = 60.
    input->Down(ActionNavDown);
    Frame();
    EXPECT_FLOAT_EQ(slider->GetValueY(), 60);
    input->states[16] = ActionHeld; // Shift without the page flag: five steps
    input->Down(ActionNavDown);
    Frame();
    // Five steps of 10 from 60 would give 110, and the range clamps it to 100.
    EXPECT_FLOAT_EQ(slider->GetValueY(), 100);
    slider->log.clear();
    // Cancel returns the value to 50 and sets both bits of 0xC0, where a normal end sets only
    // 0x40. It logs the value change before the cancel.
    input->Down(ActionCancel);
    Frame();
    EXPECT_FLOAT_EQ(slider->GetValueY(), 50);
    EXPECT_EQ(slider->GetEventFlags() & 0xC0, 0xC0);
    EXPECT_EQ(slider->log, "value cancel ");
}

TEST_F(SliderTest, UpKeyAddsWhenTheRangeRunsBackwards)
{
    // With the range running 100..0, NavUp still adds one step: 50 becomes 60.
    slider->SetRangeY(100, 0, 10);
    slider->SetValueY(50);
    input->Down(ActionDecide);
    Frame();
    input->Down(ActionNavUp);
    Frame();
    EXPECT_FLOAT_EQ(slider->GetValueY(), 60);
}

TEST_F(SliderTest, ADisabledSliderStartsNoDragButEndsOne)
{
    // While disabled, neither a mouse press nor Decide in the same frame starts a drag.
    slider->SetEnabled(false);
    Frame();
    mouse->left = MouseButtonPressed | MouseButtonHeld;
    input->Down(ActionDecide);
    Frame();
    EXPECT_FALSE(slider->IsDragging());
    slider->SetEnabled(true);
    Frame();
    mouse->left = MouseButtonPressed | MouseButtonHeld;
    Frame();
    ASSERT_TRUE(slider->IsDragging());
    // Disabling during a drag does not block its end: the release still stops the dragging.
    slider->SetEnabled(false);
    mouse->left = MouseButtonReleased;
    Frame();
    EXPECT_FALSE(slider->IsDragging());
}

TEST_F(SliderTest, LeavingTheTreeDuringADragRestoresAndReleases)
{
    slider->SetValueY(30);
    mouse->left = MouseButtonPressed | MouseButtonHeld;
    Frame();
    mouse->Move(50, 100);
    mouse->left = MouseButtonHeld;
    Frame();
    ASSERT_FLOAT_EQ(slider->GetValueY(), 100);
    // After Detach and one frame, capture is released, dragging stops, and the value goes back to
    // the 30 it had when the drag began, not the 100 it was dragged to.
    slider->Detach();
    Frame();
    EXPECT_EQ(root->GetCapture(), nullptr);
    EXPECT_FALSE(slider->IsDragging());
    EXPECT_FLOAT_EQ(slider->GetValueY(), 30);
}

} // namespace
