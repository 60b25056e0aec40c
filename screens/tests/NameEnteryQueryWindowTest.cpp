// The hero-name question on the director's harness (10 ms a frame) with
// flat-colour pictures: the window's size by the text, the text area, where
// the three buttons stand, the fades and the result of each button.
// Expected sizes follow the window's rule (width grows with a text wider
// than "%text", height is the text's plus the frame's border plus 40);
// expected pixels come from the test's painter, the text area from a text
// sprite the test renders itself; alphas from the fade curve (quadratic
// ease-out: 191 at half time).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "director/tests/HarnessPainter.h"
#include "game/GameFontSets.h"
#include "game/GamePicture.h"
#include "game/tests/GameWindowSupport.h"
#include "kernel/VeskEasing.h"
#include "screens/NameEnteryQueryWindow.h"
#include "sprite/TextStyleDesc.h"
#include "sprite/VeskTextSprite.h"

namespace {

constexpr uint32_t kFrameBlue = 0x4080C0;
// The six button patterns: off, on, off focused, on focused, disabled,
// disabled on.
constexpr uint32_t kPatterns[6] = {0x00A000, 0xA00000, 0xE0E000, 0xE000E0, 0x808080, 0x404040};
const char kQuestion[] = "主人公の名前を決定してください。\n現在の名前は「山田　太郎」です。";

// The text as the window renders it, made here with its own sprite.
ref_ptr<IGBg> RenderedText(const char* text)
{
    ref_ptr<VeskTextSprite> sprite(new VeskTextSprite());
    TextStyleDesc style;
    style.bodySet = GUID_PopupTextSet;
    style.rubySet = GUID_DefaultRubyFontSet;
    style.fixedPitch = 0;
    style.lineGap = 10;
    sprite->SetTextStyle(style);
    sprite->SetMargins(5, 5, 5, 5);
    sprite->SetAutoSize(true, true);
    sprite->SetText(text);
    sprite->Layout();
    IGBg* image = nullptr;
    EXPECT_EQ(sprite->RenderToImage(&image), S_OK);
    ref_ptr<IGBg> held(image);
    if (image != nullptr)
        image->Release();
    return held;
}

uint32_t Over(uint32_t dst, uint32_t srcArgb)
{
    const uint32_t a = srcArgb >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (srcArgb >> shift) & 0xFF;
        const uint32_t d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a)) / 255) << shift;
    }
    return out;
}

class NameEntryQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGamePictureLogForTesting();
        font = RegisterPlainSet(GUID_PopupTextSet, 24, "FF0000FF");
        WriteGamePicture(harness, "pic/parts/common/cmn_window_yesno.pgx", 200, 100, {kFrameBlue},
                         {{"%text", {20, 10, 180, 60}},
                          {"%zoom", {20, 10, 180, 60}},
                          {"%yes", {30, 70, 90, 90}},
                          {"%no", {110, 70, 170, 90}}});
        // Six patterns side by side, each holding parts 0 to 8 (20 x 10)
        // one above the other.
        std::vector<PictureLayer> parts;
        for (int i = 0; i < 9; ++i)
            parts.push_back({"%parts", {0, 10 * i, 20, 10 * i + 10}, i});
        WriteGamePicture(harness, "pic/parts/common/cmn_buttons.pgx", 120, 90,
                         {kPatterns[0], kPatterns[1], kPatterns[2], kPatterns[3], kPatterns[4], kPatterns[5]}, parts);
    }

    // Runs the question; each frame (the window built) hands it to visit.
    int Run(const char* text, const POINT* position,
            const std::function<void(NameEnteryQueryWindow&)>& visit)
    {
        harness.onFrame = [&](int32_t) {
            NameEnteryQueryWindow* window = FindOnRoot<NameEnteryQueryWindow>(harness);
            if (window != nullptr && window->IsBuilt())
                visit(*window);
        };
        const int result = RunNameEntryQuery(text, 100000, position);
        harness.onFrame = nullptr;
        return result;
    }

    DirectorHarness harness{10};
    ScopedFontMaker maker;
    ref_ptr<IGFont> font;
};

TEST_F(NameEntryQueryTest, SizeTextAndButtonsFollowTheText)
{
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {{"the question, wider than the text area", kQuestion}, {"a short text", "名"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IGBg> text = RenderedText(c.text);
        const SIZE t = GamePictureSize(text.Get());
        ASSERT_GT(t.cx, 0);
        const int32_t width = t.cx < 160 ? 200 : 200 - 160 + t.cx;
        const int32_t height = 100 - 50 + t.cy + 40;
        bool checked = false;
        Run(c.text, nullptr, [&](NameEnteryQueryWindow& window) {
            if (checked || window.GetEffect() != "" || window.GetAlpha() != 255)
                return;
            checked = true;
            EXPECT_EQ(window.GetFlags(), 0x7001u);
            EXPECT_EQ(window.GetWindowWidth(), width);
            EXPECT_EQ(window.GetWindowHeight(), height);
            const int32_t x = (800 - width) / 2;
            const int32_t y = (600 - height) / 2;
            EXPECT_EQ(window.GetPosition()->ToPoint().x, x);
            EXPECT_EQ(window.GetPosition()->ToPoint().y, y);
            // The frame stretched to the window, the text over it at
            // "%text"'s corner, button 0 in the added band under button 2,
            // buttons 1 and 2 where the frame's yes and no stand.
            ExpectedFrame expected(0);
            expected.Rect(x, y, x + width, y + height, kFrameBlue);
            for (int32_t py = 0; py < t.cy; ++py)
                for (int32_t px = 0; px < t.cx; ++px)
                    expected.Rect(x + 20 + px, y + 10 + py, x + 21 + px, y + 11 + py,
                                  Over(kFrameBlue, PixelAt(text.Get(), px, py)));
            const int32_t dW = width - 200;
            const int32_t dH = height - 100;
            const POINT buttons[3] = {{110 + dW, 70 + dH}, {30 + dW, 70 + dH - 40}, {110 + dW, 70 + dH - 40}};
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(window.GetButton(k)->GetPosition()->ToPoint().x, buttons[k].x);
                EXPECT_EQ(window.GetButton(k)->GetPosition()->ToPoint().y, buttons[k].y);
                expected.Rect(x + buttons[k].x, y + buttons[k].y, x + buttons[k].x + 20, y + buttons[k].y + 10,
                              kPatterns[0]);
            }
            EXPECT_TRUE(FrameMatches(harness, expected, 1));
            window.GetButton(0)->SetOn(true);
        });
        EXPECT_TRUE(checked);
    }
}

TEST_F(NameEntryQueryTest, EachButtonIsItsResultAndADecisionLocksTheWindow)
{
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        bool pressed = false;
        bool lockChecked = false;
        bool lockedAfter = false;
        const POINT at{12, 34};
        const int result = Run(kQuestion, &at, [&](NameEnteryQueryWindow& window) {
            EXPECT_EQ(window.GetPosition()->ToPoint().x, 12);
            EXPECT_EQ(window.GetPosition()->ToPoint().y, 34);
            if (!pressed && window.GetEffect().empty()) {
                EXPECT_EQ(window.GetResult(), 3);
                EXPECT_FALSE(window.IsInputLocked());
                window.GetButton(k)->SetOn(true);
                pressed = true;
            } else if (pressed && !lockChecked) {
                // The frame after the press: "close" is set but has not run
                // yet, so the lock is the decision's own.
                lockedAfter = window.IsInputLocked();
                lockChecked = true;
            }
        });
        EXPECT_EQ(result, k);
        EXPECT_TRUE(lockedAfter);
        harness.PumpFrame();
        EXPECT_EQ(FindOnRoot<NameEnteryQueryWindow>(harness), nullptr) << "released when done";
    }
}

TEST_F(NameEntryQueryTest, OpensOverThreeHundredAndClosesAfterTwoHundredMore)
{
    struct Seen {
        uint32_t time;
        std::string effect;
        uint8_t alpha;
    };
    std::vector<Seen> seen;
    bool pressed = false;
    Run(kQuestion, nullptr, [&](NameEnteryQueryWindow& window) {
        seen.push_back({harness.Now(), window.GetEffect(), window.GetAlpha()});
        if (!pressed && window.GetEffect().empty()) {
            window.GetButton(1)->SetOn(true);
            pressed = true;
        }
    });
    uint32_t open = 0;
    uint32_t close = 0;
    for (const Seen& s : seen) {
        if (open == 0 && s.effect == "open")
            open = s.time;
        if (close == 0 && s.effect == "close")
            close = s.time;
    }
    ASSERT_NE(open, 0u);
    ASSERT_NE(close, 0u);
    // The state seen at a frame's start is the one the last frame left: the
    // effect's time then is 10 ms less.
    struct Expect {
        uint32_t at;
        uint8_t alpha;
    };
    const Expect expects[] = {
        {open + 160, 191},
        {open + 310, 255},
        {close + 110, 255},
        {close + 200, 255},
        {close + 410, EaseByte(1, 400, 200, 255, 0)},
        {close + 560, EaseByte(1, 400, 350, 255, 0)},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.at);
        bool found = false;
        for (const Seen& s : seen)
            if (s.time == e.at) {
                EXPECT_EQ(s.alpha, e.alpha);
                found = true;
            }
        EXPECT_TRUE(found);
    }
}

} // namespace
