// The engine's history screen on the harness (25 ms a frame) with the fake
// player: loading 12 lines then 3 a frame, the column geometry, the eased
// scroll (p = 1 - ((400 - t) / 400)^2, so 0.75 at 200 ms) measured from the
// line height the job measured, the keys, closing, and the director's run.
// Lines use a real font registered for the default sets.
#include "director/tests/DirectorFixture.h"

#include <functional>

#include "director/HisotryTextJob.h"
#include "director/tests/HarnessPainter.h"
#include "director/tests/VoiceFakes.h"
#include "graphics/VeskPGXSaver.h"
#include "kernel/IGInput.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/IGFont.h"
#include "sprite/VeskFontMaker.h"
#include "sprite/tests/SpriteTestSupport.h"
#include "storage/StorageCreators.h"

namespace {

constexpr RECT kText{100, 100, 700, 500};

constexpr uint32_t kBaseColour = 0x304050;
constexpr uint32_t kSelectColour = 0xC08040;

void WriteLayered(DirectorHarness& harness, const char* path, int32_t w, int32_t h, int32_t patterns,
                  const std::vector<std::pair<const char*, RECT>>& layers, uint32_t colour = kBaseColour)
{
    ref_ptr<IGBg> image = MakeImage(w, h, false, 0xFF000000u | colour);
    ref_ptr<IGCDBNode> info = NewNode();
    SetPatterns(info.Get(), w / patterns, h, patterns);
    for (const auto& [name, r] : layers)
        SetLayerEntry(info.Get(), name, 0, r);
    AttachInfo(image.Get(), info.Get());
    ref_ptr<VeskPGXSaver> saver(new VeskPGXSaver());
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    ASSERT_TRUE(SUCCEEDED(saver->Save(out.Get(), image.Get())));
    std::vector<uint8_t> bytes(out->GetSize());
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(harness.WriteDataFile(path, bytes.data(), bytes.size()));
}

ref_ptr<IGCDBNode> History(int count, int voiceFrom = 1)
{
    ref_ptr<IGCDBNode> tree = CreateCDBNode();
    tree->GetOrCreateLong("info/max")->Set(count);
    tree->GetOrCreateLong("info/num")->Set(count);
    for (int i = 0; i < count; ++i) {
        const std::string base = "history/" + std::to_string(i) + "/";
        tree->GetOrCreateString((base + "text/text").c_str())->Set("行");
        if (i >= voiceFrom)
            tree->GetOrCreateString((base + "text/voice").c_str())->Set("v.wav");
    }
    return tree;
}

class HistoryTextJobTest : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        maker = ref_ptr<VeskFontMaker>(new VeskFontMaker());
        VeskIfSingleton<IGFontMaker>::Set(INSTID_FontMakerFirst, maker.Get());
        ASSERT_EQ(CreateInstance(CLSID_VeskFont, &font), S_OK);
        ASSERT_EQ(font->CreateFromFace(20, "ＭＳ ゴシック", 4), S_OK);
        ParseFontStyle(GUID_DefaultTextFontSet, font.Get(), "<font color=FFFFFFFF>");
        ParseFontStyle(GUID_DefaultRubyFontSet, font.Get(), "<font color=FFFFFFFF>");
        WriteLayered(harness, "pic/parts/history/history_base.pgx", 800, 600, 1,
                     {{"%text", kText},
                      {"%up", {720, 100, 760, 130}},
                      {"%down", {720, 470, 760, 500}},
                      {"%exit", {720, 540, 760, 570}},
                      {"%play", {660, 540, 700, 570}},
                      {"%pick_up", {730, 140, 750, 160}},
                      {"%pick_down", {730, 440, 750, 460}}});
        WriteLayered(harness, "pic/parts/history/history_select.pgx", 30, 30, 1, {}, kSelectColour);
    }
    void TearDown() override
    {
        harness.Root()->DetachAll();
        harness.PumpFrame();
        VeskIfSingleton<IGFontMaker>::Set(INSTID_FontMakerFirst, nullptr);
        DirectorTest::TearDown();
    }
    ref_ptr<HisotryTextJob> Open(IGCDBNode* tree)
    {
        ref_ptr<HisotryTextJob> job(new HisotryTextJob(player.Get(), tree));
        harness.Root()->AddChild(job.Get(), 900);
        return job;
    }
    void Tap(int32_t action)
    {
        harness.Input().Tap(action);
        harness.PumpFrames(2);
    }
    HisotryTextJob* FindJob()
    {
        HisotryTextJob* found = nullptr;
        JobEnum it = harness.Root()->BeginChildren();
        while (VeskJob* job = harness.Root()->NextChild(it))
            if (found == nullptr)
                found = dynamic_cast<HisotryTextJob*>(job);
        harness.Root()->EndChildren(it);
        return found;
    }
    ref_ptr<VeskFontMaker> maker;
    ref_ptr<IGFont> font;
};

TEST_F(HistoryTextJobTest, LoadsTwelveLinesThenThreeAFrameStackingUpwards)
{
    auto job = Open(History(20).Get());
    const int32_t h = job->GetLineHeight();
    ASSERT_GT(h, 15); // margins alone are 15
    const int expected[] = {12, 15, 18, 20, 20};
    for (int loaded : expected) {
        harness.PumpFrame();
        EXPECT_EQ(job->GetLoadedCount(), loaded);
    }
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(job->GetLines()[size_t(i)].y, -(i + 1) * h);
        EXPECT_EQ(job->GetLines()[size_t(i)].index, i);
    }
}

TEST_F(HistoryTextJobTest, OpensCentredOnTheNewestLineAndEasesToTheNext)
{
    auto job = Open(History(5).Get());
    harness.PumpFrames(20); // past the 400 ms scroll
    const int32_t h = job->GetLineHeight();
    const int32_t c = (kText.top + kText.bottom) / 2;
    EXPECT_EQ(job->GetSelected(), 0);
    EXPECT_EQ(job->GetCurrentScroll(), -h + h / 2);
    // The slider's knob stands at the bottom (value 0 of n - 1 .. 0).
    EXPECT_EQ(job->GetSlider()->GetValueY(), 0.0f);
    // The newest line's slot is centred: its sprite's centre at c.
    VeskTextSprite* line0 = job->GetLines()[0].sprite.Get();
    ASSERT_NE(line0, nullptr);
    int32_t w = 0, sh = 0;
    line0->GetSize(&w, &sh);
    EXPECT_EQ(line0->GetPosition()->y, c - sh / 2);
    EXPECT_EQ(line0->GetPosition()->x, kText.left);

    // Up: one line older; 200 ms into the scroll p = 0.75.
    const int32_t start = job->GetCurrentScroll();
    harness.Input().Tap(0x1000);
    harness.PumpFrame(); // the key is read
    EXPECT_EQ(job->GetSelected(), 1);
    harness.PumpFrame(); // the scroll starts (0 ms)
    harness.PumpFrames(8); // 200 ms
    const int32_t target = -2 * h + h / 2;
    EXPECT_EQ(job->GetScrollTarget(), target);
    EXPECT_EQ(job->GetCurrentScroll(), int32_t(0.25f * float(start) + 0.75f * float(target)));
    // The highlight follows: at c + y - current, the text area's width.
    EXPECT_EQ(job->GetButton(0)->GetPosition()->y, c + job->GetLines()[1].y - job->GetCurrentScroll());
    int32_t hw = 0, hh = 0;
    job->GetHighlight()->GetSize(&hw, &hh);
    EXPECT_EQ(hw, kText.right - kText.left);
    EXPECT_EQ(hh, h);
    harness.PumpFrames(10);
    EXPECT_EQ(job->GetCurrentScroll(), target);
}

// The painter's frame: the base picture, the text area left out (the
// lines' glyphs) except the highlight, which covers its part of the area.
ExpectedFrame HighlightFrame(int32_t top, int32_t height)
{
    ExpectedFrame expected(kBaseColour);
    expected.Rect(kText.left, kText.top, kText.right, kText.bottom, kDontCare);
    expected.Rect(kText.left, std::max(top, int32_t(kText.top)), kText.right,
                  std::min(top + height, int32_t(kText.bottom)), kSelectColour);
    return expected;
}

TEST_F(HistoryTextJobTest, GoldenFramesOfTheHighlightMidScrollAndSettled)
{
    auto job = Open(History(5).Get());
    harness.PumpFrames(20);
    const int32_t h = job->GetLineHeight();
    const int32_t c = (kText.top + kText.bottom) / 2;
    // Settled on line 0: the highlight centred.
    EXPECT_TRUE(FrameMatches(harness, HighlightFrame(c + (-h) - (-h + h / 2), h)));
    const int32_t start = job->GetCurrentScroll();
    harness.Input().Tap(0x1000);
    harness.PumpFrames(2);
    harness.PumpFrames(8); // 200 ms into the scroll: p = 0.75
    const int32_t y1 = -2 * h;
    const int32_t target = y1 + h / 2;
    const int32_t current = int32_t(0.25f * float(start) + 0.75f * float(target));
    EXPECT_TRUE(FrameMatches(harness, HighlightFrame(c + y1 - current, h)));
    harness.PumpFrames(10);
    EXPECT_TRUE(FrameMatches(harness, HighlightFrame(c + y1 - target, h)));
}

// A line's sprite grows with its text (20,000 characters here, thousands
// of lines of it centred on the line's slot), but is clipped to the text
// area: only glyphs whose cells reach into the area have glyph sprites,
// before and after a scroll to the next line (plain white style: the
// glyph images are their cells).
TEST_F(HistoryTextJobTest, AHugePageHasGlyphSpritesOnlyInsideTheTextArea)
{
    ref_ptr<IGCDBNode> tree = History(3);
    std::string page;
    for (int i = 0; i < 20000; ++i)
        page += "文";
    tree->GetOrCreateString("history/0/text/text")->Set(page.c_str());
    auto job = Open(tree.Get());
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        harness.PumpFrames(20);
        VeskTextSprite* text = job->GetLines()[0].sprite.Get();
        ASSERT_NE(text, nullptr);
        ASSERT_GE(text->GetGlyphCount(), 20000u);
        const VeskVector3* at = text->GetPosition();
        size_t sprites = 0, reaching = 0, wrong = 0, firstWrong = 0;
        for (size_t i = 0; i < text->GetGlyphCount(); ++i) {
            const GlyphRecord* g = text->GetGlyph(i);
            if (g->flags & GlyphLineBreak)
                continue;
            const RECT cell{int32_t(at->x) + g->rect.left, int32_t(at->y) + g->rect.top,
                            int32_t(at->x) + g->rect.right, int32_t(at->y) + g->rect.bottom};
            const bool reaches = cell.left < kText.right && kText.left < cell.right && cell.top < kText.bottom &&
                                 kText.top < cell.bottom;
            sprites += g->sprite.IsValid() ? 1 : 0;
            reaching += reaches ? 1 : 0;
            if (g->sprite.IsValid() != reaches && wrong++ == 0)
                firstWrong = i;
        }
        EXPECT_GT(reaching, 100u);
        EXPECT_EQ(sprites, reaching);
        EXPECT_EQ(wrong, 0u) << "first at glyph " << firstWrong;
        Tap(0x1000);
    }
}

TEST_F(HistoryTextJobTest, KeysStopAtBothEndsAndThePlayButtonFollowsTheSettledLine)
{
    auto job = Open(History(3).Get());
    harness.PumpFrames(20);
    // Line 0 has no voice.
    EXPECT_FALSE(job->GetButton(4)->IsEnabled());
    Tap(0x1001); // newer at the newest
    EXPECT_EQ(job->GetSelected(), 0);
    Tap(0x10000015);
    EXPECT_EQ(job->GetSelected(), 1);
    // Not yet settled: the button keeps the state of the line before.
    EXPECT_FALSE(job->GetButton(4)->IsEnabled());
    harness.PumpFrames(20);
    EXPECT_TRUE(job->GetButton(4)->IsEnabled());
    EXPECT_GT(job->GetSettleTime(), 0);
    Tap(0x1000);
    Tap(0x1000); // past the oldest
    EXPECT_EQ(job->GetSelected(), 2);
    Tap(0x10000016);
    EXPECT_EQ(job->GetSelected(), 1);
    EXPECT_FALSE(job->IsClosing());
}

// With automatic replay on, a line's voice plays once the scroll to it has
// settled, not while it moves; the play button replays it.
TEST_F(HistoryTextJobTest, VoicePlaysOnlyOnceSettled)
{
    auto log = std::make_shared<VoiceLog>();
    log->files = {"voice/v.wav"};
    ref_ptr<RecordingDevice> device(new RecordingDevice(log));
    VeskIfSingleton<IGPcmDevice>::Set(INSTID_PcmDevice, device.Get());
    player->GetConfigNode()->GetOrCreateString("control/voice_auto_replay")->Set("enable");
    auto job = Open(History(3).Get());
    harness.PumpFrames(20);
    EXPECT_TRUE(device->streams.empty()); // line 0 has no voice
    harness.Input().Tap(0x1000);
    harness.PumpFrames(10); // 200 ms: still moving
    EXPECT_TRUE(device->streams.empty());
    harness.PumpFrames(10);
    ASSERT_EQ(device->streams.size(), 1u);
    EXPECT_EQ(device->streams[0]->name, "voice/v.wav");
    EXPECT_TRUE(device->streams[0]->playing);
    job->GetButton(4)->SetOn(true);
    harness.PumpFrame();
    EXPECT_EQ(device->streams.size(), 2u);
    job->Detach();
    harness.PumpFrame();
    EXPECT_FALSE(device->streams[1]->playing); // leaving stops it
    VeskIfSingleton<IGPcmDevice>::Set(INSTID_PcmDevice, nullptr);
}

// A left click inside the text area selects the line under the mouse.
TEST_F(HistoryTextJobTest, ClickSelectsTheLineUnderTheMouse)
{
    auto job = Open(History(5).Get());
    harness.PumpFrames(20);
    const int32_t h = job->GetLineHeight();
    const int32_t c = (kText.top + kText.bottom) / 2;
    // Line 1 is drawn right above line 0, whose slot is centred at c.
    harness.Mouse().position = POINT{kText.left + 50, c - h / 2 - h / 2};
    harness.Input().Tap(1);
    harness.PumpFrames(2);
    EXPECT_EQ(job->GetSelected(), 1);
    // Outside the text area nothing is selected.
    harness.Mouse().position = POINT{kText.left - 5, c};
    harness.Input().Tap(1);
    harness.PumpFrames(2);
    EXPECT_EQ(job->GetSelected(), 1);
}

TEST_F(HistoryTextJobTest, CloseKeysAndAnEmptyHistory)
{
    for (int32_t action : {0x1002, 0x1003, 0x10000020}) {
        SCOPED_TRACE(action);
        auto job = Open(History(3).Get());
        harness.PumpFrames(3);
        EXPECT_FALSE(job->IsClosing());
        Tap(action);
        EXPECT_TRUE(job->IsClosing());
        job->Detach();
        harness.PumpFrame();
    }
    auto empty = Open(History(0).Get());
    harness.PumpFrame();
    EXPECT_TRUE(empty->IsClosing());
    EXPECT_EQ(empty->GetLoadedCount(), 0);
    // A count past the table (num above max) stops at the table's end.
    ref_ptr<IGCDBNode> tree = History(4);
    tree->GetOrCreateLong("info/num")->Set(40);
    auto bounded = Open(tree.Get());
    harness.PumpFrames(3);
    EXPECT_EQ(bounded->GetLoadedCount(), 4);
}

TEST_F(HistoryTextJobTest, DirectorRunHidesTheWindowsAndClosesOnEscape)
{
    bool sawJob = false;
    bool textHidden = false;
    harness.onFrame = [&](int32_t) {
        if (FindJob() != nullptr && !harness.Fader()->IsFading() && !sawJob) {
            sawJob = true;
            textHidden = !director->text->IsVisible();
            harness.Input().Tap(0x10000020);
        }
    };
    director->text->SetVisible(true);
    harness.quitAtFrame = harness.FrameCount() + 2000;
    EXPECT_EQ(director->OpenHistory(History(3).Get(), 0), S_OK);
    harness.quitAtFrame = 0;
    harness.onFrame = nullptr;
    EXPECT_TRUE(sawJob);
    EXPECT_TRUE(textHidden);
    EXPECT_TRUE(director->text->IsVisible());
    harness.PumpFrame();
    EXPECT_EQ(FindJob(), nullptr);
}

} // namespace

namespace {

// The slider dragged with the mouse: focused, pressed at from, moved to to
// and released; then a frame for the selection to take effect.
void DragSlider(DirectorHarness& harness, HisotryTextJob* job, POINT from, POINT to)
{
    job->GetSlider()->SetFocus();
    harness.Mouse().position = from;
    harness.Mouse().buttons[0] = MouseButtonPressed | MouseButtonHeld;
    harness.PumpFrame();
    harness.Mouse().buttons[0] = MouseButtonHeld;
    harness.Mouse().position = to;
    harness.PumpFrame();
    harness.Mouse().buttons[0] = MouseButtonReleased;
    harness.PumpFrame();
    harness.Mouse().buttons[0] = 0;
    harness.PumpFrame();
}

} // namespace

// A move of more than five line heights (the slider dragged from one end to
// the other, either way) starts its scroll 30 pixels short of the target, so
// only that last stretch is animated; a short move starts where the column
// stands. The slider's box is (730, 140)-(750, 460).
TEST_F(HistoryTextJobTest, SliderLongJumpAnimatesOnlyTheLastThirtyPixels)
{
    auto job = Open(History(20).Get());
    harness.PumpFrames(20);
    ASSERT_EQ(job->GetLoadedCount(), 20);
    const int32_t h = job->GetLineHeight();
    const auto slot = [h](int32_t line) { return -(line + 1) * h + h / 2; };

    // To the top: the oldest line, far above.
    DragSlider(harness, job.Get(), POINT{740, 455}, POINT{740, 100});
    EXPECT_EQ(job->GetSelected(), 19);
    EXPECT_EQ(job->GetScrollTarget(), slot(19));
    EXPECT_EQ(job->GetScrollStart(), slot(19) + 30);
    harness.PumpFrames(20);
    EXPECT_EQ(job->GetCurrentScroll(), slot(19));

    // A little way down: a short move from where the column stands.
    DragSlider(harness, job.Get(), POINT{740, 145}, POINT{740, 175});
    const int32_t selected = job->GetSelected();
    EXPECT_GE(selected, 14);
    EXPECT_LT(selected, 19);
    EXPECT_EQ(job->GetScrollStart(), slot(19));
    harness.PumpFrames(20);
    EXPECT_EQ(job->GetCurrentScroll(), slot(selected));

    // Back to the bottom: the newest line, far below.
    DragSlider(harness, job.Get(), POINT{740, 175}, POINT{740, 500});
    EXPECT_EQ(job->GetSelected(), 0);
    EXPECT_EQ(job->GetScrollStart(), slot(0) - 30);
    harness.PumpFrames(20);
    EXPECT_EQ(job->GetCurrentScroll(), slot(0));
}
