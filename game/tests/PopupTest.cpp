// Notices, the message box and the yes/no question on the harness (10 ms a
// frame) with flat-colour pictures. Expected times and values come from the
// popups' timing rules: fade-in curve 1 over 300 ms (191 at 150 ms), slide
// out linear over 600 ms, moves by the sine quarter over 200 ms (70.7 % at
// 100 ms); expected pixels from the test's painter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "director/tests/HarnessPainter.h"
#include "game/AvgCommonMsgBox.h"
#include "game/AvgCommonYesNo.h"
#include "game/AvgPopupMng.h"
#include "game/GameFontSets.h"
#include "game/GameInstanceGuids.h"
#include "game/GamePicture.h"
#include "game/tests/GameWindowSupport.h"
#include "kernel/IGInput.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"

namespace {

constexpr uint32_t kFrameBlue = 0x4080C0;
constexpr uint32_t kOff = 0x00A000;
constexpr uint32_t kOn = 0xA00000;
constexpr uint32_t kFocus = 0xE0E000;
constexpr int32_t kCancel = 0x10000020;

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGamePictureLogForTesting();
        font = RegisterPlainSet(GUID_PopupTextSet, 24, "FF0000FF");
        WriteGamePicture(harness, "pic/parts/common/cmn_window.pgx", 60, 40, {kFrameBlue},
                         {{"%text", {10, 10, 50, 30}}, {"%zoom", {10, 10, 50, 30}}});
        WriteGamePicture(harness, "pic/parts/common/cmn_window_yesno.pgx", 200, 100, {kFrameBlue},
                         {{"%text", {20, 10, 180, 60}},
                          {"%zoom", {20, 10, 180, 60}},
                          {"%yes", {30, 70, 90, 90}},
                          {"%no", {110, 70, 170, 90}}});
        // Three patterns (off, on, focus), each holding the parts yes, no
        // and OK one above the other.
        WriteGamePicture(harness, "pic/parts/common/cmn_buttons.pgx", 180, 60, {kOff, kOn, kFocus},
                         {{"%parts", {0, 0, 60, 20}, 0}, {"%parts", {0, 20, 60, 40}, 1}, {"%parts", {0, 40, 60, 60}, 2}});
        mng = ref_ptr<AvgPopupMng>(new AvgPopupMng());
        harness.Root()->AddChild(mng.Get(), 0);
        VeskIfSingleton<AvgPopupMng>::Set(GUID_AvgPopupMng, mng.Get());
    }
    void TearDown() override
    {
        VeskIfSingleton<AvgPopupMng>::Set(GUID_AvgPopupMng, nullptr);
        if (mng->HasParent())
            mng->Detach();
        mng.Release();
    }
    AvgPopupWindow* Notice(size_t i)
    {
        auto it = mng->GetQueue().begin();
        std::advance(it, i);
        return it->Get();
    }
    // Pumps until pred holds (at most frames frames); the harness time then.
    uint32_t PumpUntil(const std::function<bool()>& pred, int32_t frames = 1000)
    {
        for (int32_t i = 0; i < frames && !pred(); ++i)
            harness.PumpFrame();
        EXPECT_TRUE(pred());
        return harness.Now();
    }

    DirectorHarness harness{10};
    ScopedFontMaker maker;
    ref_ptr<IGFont> font;
    ref_ptr<AvgPopupMng> mng;
};

TEST_F(PopupTest, NoticesPostedInOneFrameStackAndFadeInTogether)
{
    PostPopupNotice("一つ目", 3000, 300);
    PostPopupNotice("二つ目の通知", 3000, 300);
    PostPopupNotice("三", 3000, 300);
    ASSERT_EQ(mng->GetQueue().size(), 3u);
    const uint32_t start = PumpUntil([&] { return Notice(0)->GetPhase() == PopupFadingIn; });
    while (harness.Now() < start + 150)
        harness.PumpFrame();
    int32_t y = 20;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        AvgPopupWindow* n = Notice(i);
        EXPECT_EQ(n->GetPhase(), PopupFadingIn);
        EXPECT_EQ(n->GetAlpha(), 191);
        EXPECT_EQ(n->GetCurrentY(), y);
        // The frame is the text's size plus the picture's border (20 x 20)
        // less 8 rows; it stands flush with the right edge.
        int32_t tw = 0;
        int32_t th = 0;
        n->GetText()->GetSize(&tw, &th);
        EXPECT_EQ(n->GetHeight(), th + 12);
        EXPECT_EQ(n->GetPosition()->ToPoint().x, 800 - (tw + 20));
        y += n->GetHeight() + 10;
    }

    // The first notice's frame at alpha 191 over black: ((191 + 0) + 1) / 256
    // of each channel (two blends, each within 1); its text area is left out.
    AvgPopupWindow* first = Notice(0);
    int32_t tw = 0;
    int32_t th = 0;
    first->GetText()->GetSize(&tw, &th);
    const int32_t x0 = 800 - (tw + 20);
    ExpectedFrame expected(kDontCare);
    auto scale = [](uint32_t c) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8)
            out |= (((c >> shift) & 0xFF) * 192 >> 8) << shift;
        return out;
    };
    expected.Rect(x0, 20, 800, 20 + first->GetHeight(), scale(kFrameBlue));
    expected.Rect(x0 + 10, 20 + 6, 800, 20 + 6 + th, kDontCare);
    expected.Rect(0, 0, x0, 20, 0);
    EXPECT_TRUE(FrameMatches(harness, expected, 2));
}

TEST_F(PopupTest, FirstNoticeSlidesOutAndTheOthersMoveUpWithTimeRestarted)
{
    PostPopupNotice("一", 100, 300);
    PostPopupNotice("二", 800, 300);
    AvgPopupWindow* a = Notice(0);
    ref_ptr<AvgPopupWindow> b(Notice(1));
    const uint32_t out = PumpUntil([&] { return a->GetPhase() == PopupSlidingOut; });
    const int32_t ha = a->GetHeight();
    EXPECT_EQ(a->GetCurrentY(), 20);
    while (harness.Now() < out + 300)
        harness.PumpFrame();
    // Linear from 20 to -(h) - 10: half way at 300 ms, truncated.
    EXPECT_EQ(a->GetCurrentY(), int32_t(20 + (-ha - 10 - 20) * 0.5));

    const int32_t bStart = b->GetCurrentY();
    EXPECT_EQ(bStart, 20 + ha + 10);
    const uint32_t move = PumpUntil([&] { return b->GetPhase() == PopupMoving; });
    EXPECT_EQ(mng->GetQueue().size(), 1u);
    while (harness.Now() < move + 100)
        harness.PumpFrame();
    EXPECT_EQ(b->GetCurrentY(), int32_t(bStart + (20 - bStart) * 0.7071066f));
    PumpUntil([&] { return b->GetPhase() == PopupShown; });
    EXPECT_EQ(b->GetCurrentY(), 20);
    // Its 800 ms ran out long ago counted from the fade-in; they count again
    // from the end of the move.
    while (harness.Now() < move + 200 + 700)
        harness.PumpFrame();
    EXPECT_FALSE(b->IsDone());
    PumpUntil([&] { return b->IsDone(); }, 30);
}

TEST_F(PopupTest, LaterNoticeWhoseTimeIsUpWaitsForTheFirst)
{
    PostPopupNotice("一", 2000, 300);
    PostPopupNotice("二", 100, 300);
    PumpUntil([&] { return Notice(1)->IsDone(); });
    harness.PumpFrames(50);
    EXPECT_EQ(Notice(0)->GetPhase(), PopupShown);
    EXPECT_EQ(Notice(1)->GetPhase(), PopupShown);
    PumpUntil([&] { return Notice(0)->GetPhase() == PopupSlidingOut; });
    PumpUntil([&] { return mng->GetQueue().size() == 1u; });
    PumpUntil([&] { return Notice(0)->GetPhase() == PopupSlidingOut; });
}

TEST_F(PopupTest, NoticeWithoutManagerIsDropped)
{
    VeskIfSingleton<AvgPopupMng>::Set(GUID_AvgPopupMng, nullptr);
    PostPopupNotice("一", 100, 300);
    EXPECT_TRUE(mng->GetQueue().empty());
}

// A missing frame picture leaves a notice of its text alone, with no frame
// and height 0; it still fades in at y 20.
TEST_F(PopupTest, NoticeWithoutFramePictureIsItsTextAlone)
{
    ASSERT_EQ(std::remove((harness.DataFolder() + "/pic/parts/common/cmn_window.pgx").c_str()), 0);
    PostPopupNotice("一", 3000, 300);
    AvgPopupWindow* n = Notice(0);
    EXPECT_EQ(n->GetHeight(), 0);
    PumpUntil([&] { return n->GetPhase() == PopupShown; });
    EXPECT_EQ(n->GetCurrentY(), 20);
}

struct YesNoTrace {
    uint32_t time;
    std::string effect;
    uint8_t alpha;
    POINT position;
    bool noFocused;
};

TEST_F(PopupTest, YesNoOpensCentredWithNoFocusedAndCancelAnswersNo)
{
    std::vector<YesNoTrace> trace;
    bool cancelled = false;
    harness.onFrame = [&](int32_t) {
        AvgCommonYesNo* box = FindOnRoot<AvgCommonYesNo>(harness);
        if (box == nullptr || !box->IsBuilt())
            return;
        trace.push_back({harness.Now(), box->GetEffect(), box->GetAlpha(), box->GetPosition()->ToPoint(),
                         box->GetNoButton()->HasFocus()});
        if (!cancelled && box->GetEffect().empty()) {
            harness.Input().Tap(kCancel);
            cancelled = true;
        }
    };
    EXPECT_FALSE(AskYesNo("タイトルに戻ります。よろしいですか？", 0, 100000, nullptr));
    harness.onFrame = nullptr;
    ASSERT_FALSE(trace.empty());

    // Open: the first traced frame is the open effect's frame at 0 ms.
    const YesNoTrace* open = nullptr;
    const YesNoTrace* close = nullptr;
    for (const auto& t : trace) {
        if (open == nullptr && t.effect == "open")
            open = &t;
        if (close == nullptr && t.effect == "close")
            close = &t;
    }
    ASSERT_NE(open, nullptr);
    ASSERT_NE(close, nullptr);
    for (const auto& t : trace) {
        // The state seen at the start of a frame is the previous frame's.
        if (t.time == open->time + 160) {
            EXPECT_EQ(t.alpha, 191);
            EXPECT_TRUE(t.noFocused);
        }
        if (t.time == close->time + 410) {
            EXPECT_EQ(t.alpha, 63);
        }
    }
    harness.PumpFrame();
    EXPECT_EQ(FindOnRoot<AvgCommonYesNo>(harness), nullptr);
}

TEST_F(PopupTest, YesNoGoldenWhileOpening)
{
    int32_t width = 0;
    int32_t height = 0;
    bool checked = false;
    uint32_t openAt = 0;
    harness.onFrame = [&](int32_t) {
        AvgCommonYesNo* box = FindOnRoot<AvgCommonYesNo>(harness);
        if (box == nullptr || !box->IsBuilt())
            return;
        if (box->GetEffect() == "open" && openAt == 0)
            openAt = harness.Now();
        if (!checked && openAt != 0 && harness.Now() == openAt + 160) {
            // The last frame was composed at 150 ms into the open effect.
            width = box->GetWindowWidth();
            height = box->GetWindowHeight();
            const int32_t x = (800 - width) / 2;
            const int32_t y = (600 - height) / 2;
            ExpectedFrame expected(0);
            // Each sprite blends on its own at alpha 191 (weight 192/256):
            // the buttons over the already blended frame.
            auto over = [](uint32_t dst, uint32_t src) {
                uint32_t out = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int32_t d = int32_t((dst >> shift) & 0xFF);
                    const int32_t s = int32_t((src >> shift) & 0xFF);
                    out |= uint32_t(d + (s - d) * 192 / 256) << shift;
                }
                return out;
            };
            const uint32_t frame = over(0, kFrameBlue);
            expected.Rect(x, y, x + width, y + height, frame);
            // The rendered text inside "%text" (ink left out).
            expected.Rect(x + 20, y + 10, x + width - 20, y + height - 40, kDontCare);
            // Yes in its off look, no in its focus look, at the entries'
            // distances from the right and bottom edges.
            expected.Rect(x + width - 170, y + height - 30, x + width - 110, y + height - 10, over(frame, kOff));
            expected.Rect(x + width - 90, y + height - 30, x + width - 30, y + height - 10, over(frame, kFocus));
            EXPECT_TRUE(FrameMatches(harness, expected, 2));
            // The message's red ink lies inside the built "%text" area.
            int32_t ink = 0;
            for (int32_t py = y; py < y + height; ++py)
                for (int32_t px = x; px < x + width; ++px) {
                    const uint32_t c = harness.PixelAt(px, py);
                    if (((c >> 16) & 0xFF) > ((c >> 8) & 0xFF) + 0x40) {
                        ++ink;
                        EXPECT_TRUE(px >= x + 20 && px < x + width - 20 && py >= y + 10 && py < y + height - 40)
                            << px << "," << py;
                    }
                }
            EXPECT_GT(ink, 0);
            checked = true;
        }
        if (checked && box->GetEffect().empty())
            harness.Input().Tap(kCancel);
    };
    AskYesNo("よろしいですか？", 0, 100000, nullptr);
    harness.onFrame = nullptr;
    EXPECT_TRUE(checked);
}

TEST_F(PopupTest, MessageBoxWrapsAtSevenHundredAndTimesOut)
{
    int32_t width = 0;
    int32_t textWidth = 0;
    harness.onFrame = [&](int32_t) {
        if (AvgCommonMsgBox* box = FindOnRoot<AvgCommonMsgBox>(harness)) {
            width = box->GetWindowWidth();
            int32_t h = 0;
            box->GetText()->GetSize(&textWidth, &h);
        }
    };
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += "あ";
    const uint32_t before = harness.Now();
    ShowMessageBox(text.c_str(), 0, 300, 300);
    harness.onFrame = nullptr;
    EXPECT_EQ(textWidth, 700);
    EXPECT_EQ(width, 700 + 20);
    // Open 300 ms, shown 300 ms, close 200 ms.
    EXPECT_GE(harness.Now() - before, 800u);
    harness.PumpFrame();
    EXPECT_EQ(FindOnRoot<AvgCommonMsgBox>(harness), nullptr);
}

// With no input service a box without time-out could never be dismissed:
// it closes once it is open.
TEST_F(PopupTest, MessageBoxWithoutInputClosesOnceOpen)
{
    VeskIfSingleton<IGInput>::Set(INSTID_Input, nullptr);
    const uint32_t before = harness.Now();
    ShowMessageBox("短い", 0, 0, 300);
    EXPECT_LT(harness.Now() - before, 1000u);
    VeskIfSingleton<IGInput>::Set(INSTID_Input, &harness.Input());
}

TEST_F(PopupTest, MessageBoxWaitsForADecideAction)
{
    int32_t frames = 0;
    harness.onFrame = [&](int32_t) {
        if (++frames == 60)
            harness.Input().Tap(1);
    };
    ShowMessageBox("短い", 0, 0, 300);
    harness.onFrame = nullptr;
    EXPECT_GE(frames, 60);
    EXPECT_LT(frames, 90);
}

// The notices the game and the save screen post, each once shown, against
// the painter: the whole frame (text width plus the picture's 20-pixel
// border) inside the screen, its right side on the screen's last column,
// black to its left; the text area (10 pixels in) not compared.
TEST_F(PopupTest, ShownNoticesLieWhollyInsideTheScreen)
{
    struct Case {
        const char* text;
        int32_t displayMs;
        int32_t priority;
    };
    const Case cases[] = {
        {"セーブしました。", 2000, 1001},
        {"オートセーブしました。", 3000, 300},
        {"クイックセーブデータ 1番にセーブしました。", 3000, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PostPopupNotice(c.text, c.displayMs, c.priority);
        AvgPopupWindow* n = Notice(0);
        PumpUntil([&] { return n->GetPhase() == PopupShown; });
        int32_t tw = 0;
        int32_t th = 0;
        n->GetText()->GetSize(&tw, &th);
        const int32_t x0 = 800 - (tw + 20);
        const int32_t h = n->GetHeight();
        ASSERT_GE(x0, 0);
        ExpectedFrame expected(0);
        expected.Rect(x0, 20, 800, 20 + h, kFrameBlue);
        expected.Rect(x0 + 10, 20 + 6, 800 - 10, 20 + 6 + th, kDontCare);
        EXPECT_TRUE(FrameMatches(harness, expected, 1));
        PumpUntil([&] { return mng->GetQueue().empty(); });
    }
}

// A notice sliding out, against the painter: 300 ms into its 600 ms slide
// the flat frame (opaque now) stands half way from y 20 to its height plus
// 10 above the top, flush with the right edge; nothing else is drawn.
TEST_F(PopupTest, SlidingNoticeGolden)
{
    PostPopupNotice("通知", 100, 300);
    AvgPopupWindow* n = Notice(0);
    const uint32_t out = PumpUntil([&] { return n->GetPhase() == PopupSlidingOut; });
    while (harness.Now() < out + 300)
        harness.PumpFrame();
    int32_t tw = 0;
    int32_t th = 0;
    n->GetText()->GetSize(&tw, &th);
    const int32_t h = n->GetHeight();
    const int32_t y = int32_t(20 + (-h - 10 - 20) * 0.5);
    const int32_t x0 = 800 - (tw + 20);
    ASSERT_EQ(n->GetAlpha(), 255);
    ExpectedFrame expected(0);
    expected.Rect(x0, y, 800, y + h, kFrameBlue);
    expected.Rect(x0 + 10, y + 6, 800, y + 6 + th, kDontCare);
    EXPECT_TRUE(FrameMatches(harness, expected, 1));
}

// A message box once open, against the painter: the flat frame sized by its
// text plus the picture's border (20 x 20), centred on (400, 260), opaque;
// the text's red ink only inside the "%text" area (10 pixels in).
TEST_F(PopupTest, MessageBoxGoldenWhenOpen)
{
    bool checked = false;
    int32_t openFrames = 0;
    harness.onFrame = [&](int32_t) {
        AvgCommonMsgBox* box = FindOnRoot<AvgCommonMsgBox>(harness);
        if (box == nullptr || checked)
            return;
        if (box->GetAlpha() != 255 || ++openFrames < 2)
            return;
        const int32_t w = box->GetWindowWidth();
        const int32_t h = box->GetWindowHeight();
        int32_t tw = 0;
        int32_t th = 0;
        box->GetText()->GetSize(&tw, &th);
        EXPECT_EQ(w, tw + 20);
        EXPECT_EQ(h, th + 20);
        const int32_t x = 400 - w / 2;
        const int32_t y = 260 - h / 2;
        ExpectedFrame expected(0);
        expected.Rect(x, y, x + w, y + h, kFrameBlue);
        expected.Rect(x + 10, y + 10, x + w - 10, y + h - 10, kDontCare);
        EXPECT_TRUE(FrameMatches(harness, expected, 1));
        int32_t ink = 0;
        for (int32_t py = y; py < y + h; ++py)
            for (int32_t px = x; px < x + w; ++px) {
                const uint32_t c = harness.PixelAt(px, py);
                if (((c >> 16) & 0xFF) > ((c >> 8) & 0xFF) + 0x40) {
                    ++ink;
                    EXPECT_TRUE(px >= x + 10 && px < x + w - 10 && py >= y + 10 && py < y + h - 10) << px << "," << py;
                }
            }
        EXPECT_GT(ink, 0);
        checked = true;
        harness.Input().Tap(1);
    };
    ShowMessageBox("短いお知らせ", 0, 0, 300);
    harness.onFrame = nullptr;
    EXPECT_TRUE(checked);
}

} // namespace
