// The common menu on the harness: layout sizes from the frame picture's
// "%text", "%zoom" and pattern 0 (width W + T.left + (P.right - T.right) -
// P.left, at least fw + Z.left - Z.right, the difference kept as ex; the
// same for heights), cancel by Escape, right button, or left button outside,
// the chosen item, and the selection picture over the hovered item.
#include <gtest/gtest.h>

#include "game/AvgCommonMenu.h"
#include "game/GameFontSets.h"
#include "game/GamePicture.h"
#include "game/tests/GameWindowSupport.h"
#include "kernel/IGMouse.h"
#include "kernel/VeskEasing.h"

namespace {

// A mouse whose position and single pressed button the test sets directly; every other call does
// nothing or returns a constant, so only those two fields steer the menu.
class ScriptedMouse final : public VeskCountWord<ScriptedMouse, IGMouse> {
public:
    HRESULT SetWindow(IGWindow*) override { return S_OK; }
    bool SetOwnedGdiObject(HGDIOBJ) override { return false; }
    void SetUserFlag(bool) override {}
    bool GetSecondFlag() override { return false; }
    bool GetUserFlag() override { return false; }
    void MoveTo(int32_t x, int32_t y, bool) override { position = {x, y}; }
    void MarkButtonsTaken() override {}
    // Numbered as the engine's mouse numbers them: 0 left, 1 right, 2 middle.
    uint32_t GetButtonState(uint32_t button) override
    {
        // Only the button whose number equals pressed reads as pressed; kNoButton (-1) matches
        // none.
        return int32_t(button) == pressed ? uint32_t(MouseButtonPressed) : 0u;
    }
    int32_t GetWheelDelta() override { return 0; }
    const POINT* GetPosition() override { return &position; }
    bool HasMoved() override { return false; }
    void ForceMoved() override {}
    void SetHideDelay(int32_t) override {}
    void WakeCursor() override {}
    void UpdateFrame(bool) override {}
    void DisableMapping() override {}
    void SetMapping(const RECT*, const RECT*) override {}
    // Starts far outside the menu so a freshly installed mouse hovers nothing.
    POINT position{-1000, -1000};
    int32_t pressed = kNoButton;
    static constexpr int32_t kNoButton = -1;
    static constexpr int32_t kLeft = 0;
    static constexpr int32_t kRight = 1;
    static constexpr int32_t kMiddle = 2;
};

// Sets up the fonts and the selection picture every menu needs; each test writes its own frame
// picture, or none, before MakeMenu.
class CommonMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears the picture log left by earlier tests.
        ResetGamePictureLogForTesting();
        font = RegisterPlainSet(GUID_PopupTextSet, 24, "FFFFFFFF");
        RegisterPlainSet(GUID_DefaultRubyFontSet, 10, "FFFFFFFF");
        // A 30 x 12 selection picture whose "%text" leaves 4 pixels on each side;
        // ChosenItemLocksInputAndCarriesTheSelection relies on these numbers.
        WriteGamePicture(harness, "pic/parts/common/cmn_select.pgx", 30, 12, {0x808000},
                         {{"%text", {4, 0, 26, 12}}, {"%zoom", {4, 2, 26, 10}}});
    }
    void TearDown() override
    {
        // Puts the harness's own mouse back, since the cancel test installs a ScriptedMouse that
        // is released when that test ends.
        VeskIfSingleton<IGMouse>::Set(INSTID_Mouse, &harness.Mouse());
        // Only a menu still in the tree is detached; the size test detaches its own.
        if (menu.IsValid() && menu->HasParent())
            menu->Detach();
    }
    // Two items of different widths, ids 3 and 7, at (100, 100); one frame is pumped so the layout
    // exists before any check.
    void MakeMenu()
    {
        menu = ref_ptr<AvgCommonMenu>(new AvgCommonMenu());
        menu->AddItem(3, "はい");
        menu->AddItem(7, "いいえ、ちがいます");
        menu->SetPosition(100, 100, 0);
        harness.Root()->AddChild(menu.Get(), 100);
        harness.PumpFrame();
    }
    SIZE Size(VeskSprite* sprite)
    {
        SIZE s{0, 0};
        sprite->GetSize(&s.cx, &s.cy);
        return s;
    }

    DirectorHarness harness{10};
    ScopedFontMaker maker;
    ref_ptr<IGFont> font;
    ref_ptr<AvgCommonMenu> menu;
};

// One frame picture to lay the menu out in: its size, its "%text" and "%zoom" rectangles, and
// whether the frame's minimum is expected to widen the menu.
struct SizeCase {
    const char* name;
    int32_t fw, fh;
    RECT text, zoom;
    bool extra;
};

class CommonMenuSizeTest : public CommonMenuTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(CommonMenuSizeTest, SizesFollowTheFramePicture)
{
    {
        const SizeCase& c = GetParam();
        WriteGamePicture(harness, "pic/parts/common/cmn_window.pgx", c.fw, c.fh, {0x204060},
                         {{"%text", c.text}, {"%zoom", c.zoom}});
        MakeMenu();
        const SIZE a = Size(menu->GetItemButton(3));
        const SIZE b = Size(menu->GetItemButton(7));
        // Every item is widened to the widest (and to the selection picture).
        EXPECT_EQ(a.cx, b.cx);
        EXPECT_GE(a.cx, 30);
        // Item width plus the frame's borders left and right of "%text".
        const int32_t width = a.cx + c.text.left + (c.fw - c.text.right);
        // Each item is followed by a 10-pixel gap, the last one included, then the borders above
        // and below "%text".
        const int32_t height = a.cy + 10 + b.cy + 10 + c.text.top + (c.fh - c.text.bottom);
        // For "frame minimum decides" this is 400 + 100 - 110 = 390, far above a.cx + 10 + 10, so
        // ex is 390 minus that width; for "text decides" it is 60 + 10 - 50 = 20, below any width
        // from items at least 30 wide, so ex is 0.
        const int32_t minW = c.fw + c.zoom.left - c.zoom.right;
        const int32_t minH = c.fh + c.zoom.top - c.zoom.bottom;
        EXPECT_EQ(menu->GetExtraWidth(), std::max(0, minW - width));
        EXPECT_EQ(menu->GetExtraHeight(), std::max(0, minH - height));
        EXPECT_EQ(menu->GetExtraWidth() > 0, c.extra);
        EXPECT_EQ(Size(menu.Get()).cx, std::max(width, minW));
        EXPECT_EQ(Size(menu.Get()).cy, std::max(height, minH));
        const POINT first = menu->GetItemButton(3)->GetPosition()->ToPoint();
        const POINT second = menu->GetItemButton(7)->GetPosition()->ToPoint();
        // Half the extra size goes before the text area, centring it in the widened frame.
        EXPECT_EQ(first.x, menu->GetExtraWidth() / 2 + c.text.left);
        EXPECT_EQ(first.y, menu->GetExtraHeight() / 2 + c.text.top);
        EXPECT_EQ(second.y, first.y + a.cy + 10);

        // A second build gives the same layout and leaves nothing behind.
        int32_t children = 0;
        JobEnum it = menu->BeginChildren();
        while (menu->NextChild(it) != nullptr)
            ++children;
        menu->EndChildren(it);
        // After rebuilding, the child count and width must match the first build, so Build
        // replaces its children rather than adding more.
        menu->Build();
        int32_t again = 0;
        it = menu->BeginChildren();
        while (menu->NextChild(it) != nullptr)
            ++again;
        menu->EndChildren(it);
        EXPECT_EQ(again, children);
        EXPECT_EQ(Size(menu.Get()).cx, std::max(width, minW));
        // Detached here, so TearDown finds no parent.
        menu->Detach();
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, CommonMenuSizeTest,
                         ::testing::Values(SizeCase{"text decides", 60, 40, {10, 10, 50, 30}, {10, 10, 50, 30}, false},
                                           SizeCase{"frame minimum decides", 400, 300, {10, 10, 390, 290},
                                                    {100, 100, 110, 110}, true}),
                         [](const auto& info) { return std::string(info.param.extra ? "FrameMinimum" : "TextDecides"); });

TEST_F(CommonMenuTest, CancelByEscapeRightButtonOrLeftButtonOutside)
{
    WriteGamePicture(harness, "pic/parts/common/cmn_window.pgx", 60, 40, {0x204060},
                     {{"%text", {10, 10, 50, 30}}, {"%zoom", {10, 10, 50, 30}}});
    MakeMenu();
    // Installed as the engine's mouse for this test only; TearDown restores the harness's.
    ref_ptr<ScriptedMouse> mouse(new ScriptedMouse());
    VeskIfSingleton<IGMouse>::Set(INSTID_Mouse, mouse.Get());
    // Each case presses for one frame at a point: (110, 110) lies inside the menu placed at (100,
    // 100), (10, 10) outside; right cancels anywhere, left only outside, middle never.
    struct Case {
        const char* name;
        bool escape;
        int32_t button;
        POINT at;
        bool cancelled;
    };
    const Case cases[] = {
        {"nothing", false, ScriptedMouse::kNoButton, {0, 0}, false},
        {"escape", true, ScriptedMouse::kNoButton, {0, 0}, true},
        {"right button inside", false, ScriptedMouse::kRight, {110, 110}, true},
        {"right button outside", false, ScriptedMouse::kRight, {10, 10}, true},
        {"left button inside", false, ScriptedMouse::kLeft, {110, 110}, false},
        {"left button outside", false, ScriptedMouse::kLeft, {10, 10}, true},
        {"middle button inside", false, ScriptedMouse::kMiddle, {110, 110}, false},
        {"middle button outside", false, ScriptedMouse::kMiddle, {10, 10}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The escape case taps the key through the harness's input.
        if (c.escape)
            harness.Input().Tap(4102);
        mouse->pressed = c.button;
        mouse->position = c.at;
        harness.PumpFrame();
        EXPECT_EQ(menu->IsCancelled(), c.cancelled);
        // Released for a frame: cancellation must hold for that one frame only and not carry into
        // the next case.
        mouse->pressed = ScriptedMouse::kNoButton;
        harness.PumpFrame();
        EXPECT_FALSE(menu->IsCancelled());
    }
}

TEST_F(CommonMenuTest, ChosenItemLocksInputAndCarriesTheSelection)
{
    WriteGamePicture(harness, "pic/parts/common/cmn_window.pgx", 60, 40, {0x204060},
                     {{"%text", {10, 10, 50, 30}}, {"%zoom", {10, 10, 50, 30}}});
    MakeMenu();
    // -1 means nothing chosen yet; the selection picture starts hidden.
    EXPECT_EQ(menu->GetChosenItem(), -1);
    EXPECT_FALSE(menu->GetSelection()->IsVisible());
    // Turning button 7 on acts as a click on it.
    menu->GetItemButton(7)->SetOn(true);
    harness.PumpFrame();
    EXPECT_EQ(menu->GetChosenItem(), 7);
    EXPECT_EQ(menu->GetHoveredItem(), 7);
    EXPECT_TRUE(menu->IsInputLocked());
    // The selection's "%text" left edge (4 pixels in) on the item's left,
    // its top on the item's top; as wide as the item plus the borders (4 + 4).
    VeskSpriteBg* selection = menu->GetSelection();
    EXPECT_TRUE(selection->IsVisible());
    const POINT item = menu->GetItemButton(7)->GetPosition()->ToPoint();
    const POINT at = selection->GetPosition()->ToPoint();
    EXPECT_EQ(at.x, item.x - 4);
    EXPECT_EQ(at.y, item.y);
    EXPECT_EQ(Size(selection).cx, Size(menu->GetItemButton(7)).cx + 8);
    // 12 is the selection picture's height from SetUp, the floor when the item is shorter.
    EXPECT_EQ(Size(selection).cy, std::max<int32_t>(Size(menu->GetItemButton(7)).cy, 12));
}

TEST_F(CommonMenuTest, OpenAndCloseEffects)
{
    WriteGamePicture(harness, "pic/parts/common/cmn_window.pgx", 60, 40, {0x204060},
                     {{"%text", {10, 10, 50, 30}}, {"%zoom", {10, 10, 50, 30}}});
    MakeMenu();
    menu->SetEffect("open");
    // This frame starts the effect; the five after it bring it to the 50 ms of the check below.
    harness.PumpFrame();
    harness.PumpFrames(5);
    // Curve 1 over 100 ms: 1 - 0.5^2 = 0.75 at 50 ms.
    EXPECT_EQ(menu->GetAlpha(), 191);
    EXPECT_TRUE(menu->IsInputLocked());
    // Five more frames reach 100 ms, ending the effect at full alpha.
    harness.PumpFrames(5);
    EXPECT_FALSE(menu->IsEffectRunning());
    EXPECT_EQ(menu->GetAlpha(), 255);
    menu->SetEffect("close");
    harness.PumpFrame();
    harness.PumpFrames(12);
    // The expected value comes from EaseByte rather than a written number.
    EXPECT_EQ(menu->GetAlpha(), EaseByte(1, 50, 20, 255, 0));
    harness.PumpFrames(3);
    // Three more frames end the close effect at alpha 0.
    EXPECT_FALSE(menu->IsEffectRunning());
    EXPECT_EQ(menu->GetAlpha(), 0);
}

// Without an item picture, text or frame picture nothing is left unset: the
// menu is empty and reads no rectangle it does not have.
TEST_F(CommonMenuTest, MissingFramePictureGivesAnEmptyFrame)
{
    // No cmn_window.pgx is written, so the frame has nothing to size from.
    MakeMenu();
    EXPECT_EQ(menu->GetExtraWidth(), 0);
    EXPECT_EQ(Size(menu->GetFrame()).cx, 0);
    ASSERT_NE(menu->GetItemButton(3), nullptr);
    EXPECT_EQ(menu->GetItemButton(3)->GetPosition()->ToPoint().x, 0);
}

} // namespace
