// Golden frames: scenes composed by a real root job into its frame target,
// compared pixel for pixel with what a separate reference painter computes
// from the same flat-coloured rectangles (so sampling cannot matter).
#include "sprite/tests/SceneFixture.h"

#include "sprite/VeskBasicButton.h"
#include "sprite/VeskSpriteBox.h"
#include "sprite/VeskSpritePattern.h"

namespace {

// Box colours are the bytes red, green, blue, alpha: the value 0xAABBGGRR.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;
// The same colours as frame pixels.
constexpr uint32_t kRedPixel = 0xFF0000u, kGreenPixel = 0x00FF00u, kBluePixel = 0x0000FFu;

ref_ptr<VeskSpriteBox> Box(VeskJob* parent, uint32_t colour, int x, int y, int w, int h, int priority = 0)
{
    ref_ptr<VeskSpriteBox> box = CreateSpriteBox();
    box->SetColor(colour);
    box->SetPosition(x, y, 0);
    box->SetSize(w, h);
    parent->AddChild(box.Get(), priority);
    return box;
}

class GoldenFrameTest : public SceneTest {
protected:
    ReferenceCanvas Black() { return ReferenceCanvas(kWidth, kHeight, 0); }
};

TEST_F(GoldenFrameTest, NestingAndClip)
{
    auto parent = Box(root.Get(), kBlue, 10, 10, 100, 60);
    const RECT clip{0, 0, 80, 50};
    parent->SetClipRect(&clip);
    auto child = Box(parent.Get(), kGreen, 50, 30, 40, 40);
    Frame();
    ReferenceCanvas ref = Black();
    ref.Fill(10, 10, 80, 50, kBluePixel);  // the parent, cut by its clip
    ref.Fill(60, 40, 80, 50, kGreenPixel); // the child at (10 + 50, 10 + 30), cut by the inherited clip
    EXPECT_TRUE(FrameEquals(FrameImage(), ref));
}

TEST_F(GoldenFrameTest, HigherPriorityPaintsOver)
{
    auto top = Box(root.Get(), kRed, 20, 20, 40, 40, 5);
    auto below = Box(root.Get(), kGreen, 40, 40, 40, 40, 1);
    Frame();
    ReferenceCanvas ref = Black();
    ref.Fill(40, 40, 80, 80, kGreenPixel);
    ref.Fill(20, 20, 60, 60, kRedPixel);
    EXPECT_TRUE(FrameEquals(FrameImage(), ref));
}

TEST_F(GoldenFrameTest, AlphaIsInherited)
{
    ref_ptr<VeskSprite> clear(new VeskSprite);
    clear->SetAlpha(0);
    root->AddChild(clear.Get(), 0);
    auto hidden = Box(clear.Get(), kWhite, 10, 10, 20, 20);
    ref_ptr<VeskSprite> half(new VeskSprite);
    half->SetAlpha(128);
    root->AddChild(half.Get(), 1);
    auto grey = Box(half.Get(), kWhite, 50, 10, 20, 20);
    Frame();
    ReferenceCanvas ref = Black();
    // White at weight 128 (255 x (128 + 0) ... BlendOpacity(255, 128) = 128)
    // over black is 128 in every channel.
    ref.Fill(50, 10, 70, 30, 0x808080);
    EXPECT_TRUE(FrameEquals(FrameImage(), ref));
}

TEST_F(GoldenFrameTest, ChangesLeaveNoTrail)
{
    auto moved = Box(root.Get(), kRed, 10, 10, 20, 20);
    auto hidden = Box(root.Get(), kGreen, 60, 10, 20, 20);
    auto removed = Box(root.Get(), kBlue, 110, 10, 20, 20);
    auto stays = Box(root.Get(), kWhite, 10, 60, 140, 10);
    Frame();
    moved->SetPosition(30, 80, 0);
    hidden->SetVisible(false);
    removed->Detach();
    Frame();
    Frame();
    ReferenceCanvas ref = Black();
    ref.Fill(10, 60, 150, 70, 0xFFFFFF);
    ref.Fill(30, 80, 50, 100, kRedPixel);
    EXPECT_TRUE(FrameEquals(FrameImage(), ref));

    // The same final scene composed afresh.
    ref_ptr<VeskRootJob> fresh(new VeskRootJob);
    const SIZE size{kWidth, kHeight};
    fresh->Init(&size);
    auto white = Box(fresh.Get(), kWhite, 10, 60, 140, 10);
    auto red = Box(fresh.Get(), kRed, 30, 80, 20, 20);
    fresh->UpdateFrame();
    fresh->UpdateFrame();
    EXPECT_TRUE(FrameEquals(fresh->GetDrawTarget()->GetImage(), ref));
    fresh->DetachAll();
}

TEST_F(GoldenFrameTest, ScaledParentScalesItsChildren)
{
    ref_ptr<VeskSprite> layer(new VeskSprite);
    layer->SetPosition(10, 10, 0);
    layer->SetPivotMode(PivotLeft | PivotTop);
    layer->SetScale(2, 2);
    layer->GetTransform()->Apply(layer.Get());
    root->AddChild(layer.Get(), 0);
    // (5, 5)..(15, 15) in the layer: x 2, then + (10, 10).
    auto box = Box(layer.Get(), kGreen, 5, 5, 10, 10);
    ref_ptr<VeskSpriteBg> picture = CreateSpriteBg();
    auto image = MakeImage(4, 3, false, 0x123456);
    picture->SetBg(image.Get());
    picture->SetPosition(30, 20, 0);
    layer->AddChild(picture.Get(), 1);
    Frame();
    ReferenceCanvas ref = Black();
    ref.Fill(20, 20, 40, 40, kGreenPixel);
    ref.Fill(70, 50, 78, 56, 0x123456); // (30, 20)..(34, 23) scaled
    EXPECT_TRUE(FrameEquals(FrameImage(), ref));
}

TEST_F(GoldenFrameTest, NineSliceFrameLook)
{
    // A 30 x 30 frame: border colour outside, centre colour inside a
    // 10-pixel border, both stretched.
    auto image = MakeImage(30, 30, false, 0x404040);
    const RECT centre{10, 10, 20, 20};
    image->Fill(0xC0C0C0, &centre);
    auto node = NewNode();
    SetPatterns(node.Get(), 30, 30, 1);
    SetLayerEntry(node.Get(), "%zoom", 0, {10, 10, 20, 20}, "true;true");
    AttachInfo(image.Get(), node.Get());
    ref_ptr<VeskSpritePatternEx> look(new VeskSpritePatternEx(image.Get(), 0, nullptr, false));
    look->SetStates("off");
    look->SetPosition(20, 20, 0);
    look->SetSize(100, 60);
    root->AddChild(look.Get(), 0);
    Frame(); // the look builds its frame in its per-frame step...
    Frame(); // ...and the image sprite shows it from this frame on
    ReferenceCanvas ref = Black();
    ref.Fill(20, 20, 120, 80, 0x404040);
    ref.Fill(30, 30, 110, 70, 0xC0C0C0);
    EXPECT_TRUE(FrameEquals(FrameImage(), ref));
    // Resized, the frame is rebuilt and the old area repainted.
    look->SetSize(60, 40);
    Frame();
    Frame();
    ref = Black();
    ref.Fill(20, 20, 80, 60, 0x404040);
    ref.Fill(30, 30, 70, 50, 0xC0C0C0);
    EXPECT_TRUE(FrameEquals(FrameImage(), ref));
}

TEST_F(GoldenFrameTest, ALookShowsTheButtonsNewStateOneFrameLater)
{
    // Two patterns: off dark, on light; focus falls back to them.
    auto sheet = MakeImage(40, 20, false, 0x202020);
    const RECT on{20, 0, 40, 20};
    sheet->Fill(0xE0E0E0, &on);
    auto node = NewNode();
    SetPatterns(node.Get(), 20, 20, 2);
    AttachInfo(sheet.Get(), node.Get());
    const PatternStateTable table{0, 1, -1, -1, -1, -1};
    ref_ptr<VeskSpritePattern> look(new VeskSpritePattern(sheet.Get(), 0, &table));
    ref_ptr<VeskBasicButton> button(new VeskBasicButton(look.Get(), ButtonToggle, false));
    button->SetPosition(50, 50, 0);
    root->AddChild(button.Get(), 0);
    mouse->Move(55, 55);
    Frame();
    ReferenceCanvas off = Black();
    off.Fill(50, 50, 70, 70, 0x202020);
    ReferenceCanvas lit = Black();
    lit.Fill(50, 50, 70, 70, 0xE0E0E0);
    EXPECT_TRUE(FrameEquals(FrameImage(), off));
    mouse->left = MouseButtonPressed | MouseButtonHeld;
    Frame();
    EXPECT_TRUE(button->IsOn());
    EXPECT_TRUE(FrameEquals(FrameImage(), off)); // the look reads the names next frame
    Frame();
    EXPECT_TRUE(FrameEquals(FrameImage(), lit));
}

TEST_F(GoldenFrameTest, HoverFocusFollowsTheTransformedArea)
{
    ref_ptr<VeskSprite> layer(new VeskSprite);
    layer->SetPivotMode(PivotLeft | PivotTop);
    layer->SetScale(3, 3);
    layer->GetTransform()->Apply(layer.Get());
    root->AddChild(layer.Get(), 0);
    ref_ptr<VeskUISprite> target(new VeskUISprite);
    target->SetPosition(10, 10, 0);
    target->SetSize(10, 10);
    layer->AddChild(target.Get(), 0);
    Frame();
    // Unscaled the sprite covers 10..20; scaled it covers 30..60.
    mouse->Move(15, 15);
    Frame();
    EXPECT_EQ(root->GetFocus(), nullptr);
    mouse->Move(55, 55);
    Frame();
    EXPECT_EQ(root->GetFocus(), target.Get());
}

TEST_F(GoldenFrameTest, NavigationAndCapture)
{
    ref_ptr<VeskBasicButton> a(new VeskBasicButton(nullptr, ButtonPush, true));
    ref_ptr<VeskBasicButton> b(new VeskBasicButton(nullptr, ButtonPush, true));
    for (auto [button, x] : {std::pair{a.Get(), 10}, std::pair{b.Get(), 80}}) {
        button->SetPosition(x, 10, 0);
        button->SetSize(30, 30);
        const UINavigation nav{-1, -1, -1, -1, 0};
        button->SetNavigation(&nav);
        root->AddChild(button, 0);
    }
    Frame();
    input->Down(ActionNavRight);
    Frame();
    EXPECT_EQ(root->GetFocus(), a.Get()); // no focus: the first focusable
    input->Down(ActionNavRight);
    Frame();
    EXPECT_EQ(root->GetFocus(), b.Get());
    // Pressed with the mouse, b keeps the focus while the cursor crosses a.
    mouse->Move(90, 20);
    Frame();
    mouse->left = MouseButtonPressed | MouseButtonHeld;
    Frame();
    ASSERT_EQ(root->GetCapture(), b.Get());
    mouse->Move(20, 20);
    mouse->left = MouseButtonHeld;
    Frame();
    EXPECT_EQ(root->GetFocus(), b.Get());
    mouse->left = MouseButtonReleased;
    Frame();
    EXPECT_EQ(root->GetCapture(), nullptr);
    EXPECT_FALSE(b->IsOn()); // released outside: cancelled
}

} // namespace
