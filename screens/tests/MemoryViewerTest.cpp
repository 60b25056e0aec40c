// The picture viewer on the harness: a 1600 x 600 picture in two coloured
// halves scrolled by the arrow keys along the ease-out curve (80 pixels a
// key, stopped at the edges), then a 400-pixel picture centred and pushed
// against either edge, Escape back to the list, which fades in again.
// Positions are read from the frame (the boundary of the two halves) and
// from the viewer sprite; expected values are worked out by hand.
#include "screens/tests/MemoryScreenFixture.h"

#include <set>

#include "director/ScreenFade.h"
#include "graphics/IGSceneFader.h"

namespace {

constexpr uint32_t kLeftHalf = 0xD02020;
constexpr uint32_t kRightHalf = 0x2020D0;
constexpr uint32_t kNarrow = 0x20D020;

class MemoryViewer : public MemoryScreenTest {
protected:
    void SetUp() override
    {
        MemoryScreenTest::SetUp();
        const RECT right{800, 0, 1600, 600};
        ASSERT_TRUE(WriteFlatPicture(harness, "pic/ev/wide.pgx", 1600, 600, kLeftHalf, &right, kRightHalf));
        ASSERT_TRUE(WriteFlatPicture(harness, "pic/ev/narrow.pgx", 400, 600, kNarrow));
        Picture(10, "T", true);
        Picture(11, "T", false);
        Picture(12, "T", true);
        Tables()->GetOrCreateString("cg/10/filename")->Set("ev/wide.pgx");
        Tables()->GetOrCreateString("cg/11/filename")->Set("ev/missing.pgx");
        Tables()->GetOrCreateString("cg/12/filename")->Set("ev/narrow.pgx");
    }

    VeskSpriteBg* Viewer() { return FindOnRoot<VeskSpriteBg>(harness); }
    int32_t ViewerX() { return int32_t(Viewer()->GetPosition()->x); }
    int32_t ViewerWidth()
    {
        int32_t w = 0, h = 0;
        Viewer()->GetSize(&w, &h);
        return w;
    }
    // The viewer's loop waits for keys: the lists are gone, the picture is
    // up and no fade runs.
    bool Settled()
    {
        return FindOnRoot<MemoryListWin>(harness) == nullptr && Viewer() != nullptr && Viewer()->IsVisible() &&
               !harness.Fader()->IsFading();
    }
};

TEST_F(MemoryViewer, ScrollsWidePicturesAndPushesNarrowOnesToTheEdges)
{
    Build();
    harness.PumpFrame();
    CgGroupRecord record = screen->GetCgWindow(0)->GetRecords().at(0);
    ASSERT_EQ(record.seen, 0x5u);

    int32_t phase = 0;
    int32_t wait = 0;
    int32_t taps = 0;
    int32_t frames = 0;
    std::vector<int32_t> positions;
    std::vector<std::string> notes;
    auto note = [&](const std::string& what, int32_t got, int32_t want) {
        if (got != want)
            notes.push_back(what + ": " + std::to_string(got) + " not " + std::to_string(want));
    };
    auto tap = [&](int32_t code) { harness.Input().Tap(code); };
    script = [&](int32_t) {
        if (++frames > 3000) {
            tap(ActionCancel);
            return;
        }
        switch (phase) {
        case 0:  // the wide picture, centred: its halves meet at 400
            if (!Settled() || ViewerWidth() != 1600)
                return;
            note("start", ViewerX(), -400);
            note("left of 400", int32_t(harness.PixelAt(399, 300)), int32_t(kLeftHalf));
            note("at 400", int32_t(harness.PixelAt(400, 300)), int32_t(kRightHalf));
            tap(0x27);
            phase = 1;
            return;
        case 1:  // one right key: it shows in the next frame, whose pass
                 // starts the scroll; then 25 ms a frame
            positions.push_back(ViewerX());
            if (positions.size() == 15) {
                note("before", positions[0], -400);
                note("100 ms", positions[5] + 800, 356);
                note("300 ms", positions[13] + 800, 320);
                note("after", positions[14], -480);
                note("boundary at 300 ms", int32_t(harness.PixelAt(320, 300)), int32_t(kRightHalf));
                note("left of it", int32_t(harness.PixelAt(319, 300)), int32_t(kLeftHalf));
                phase = 2;
            }
            return;
        case 2:  // four more keys reach -800; a sixth keeps it
            if (++wait % 15 != 0)
                return;
            if (taps < 5) {
                tap(0x27);
                ++taps;
                return;
            }
            note("five keys", ViewerX(), -800);
            tap(0x1005);  // any other key: the next seen picture
            phase = 3;
            return;
        case 3:  // the narrow picture, centred
            if (!Settled() || ViewerWidth() != 400)
                return;
            note("narrow start", ViewerX(), 200);
            tap(0x28);
            wait = 0;
            phase = 4;
            return;
        case 4:
            if (++wait < 15)
                return;
            note("pushed right", ViewerX(), 400);
            tap(0x26);
            wait = 0;
            phase = 5;
            return;
        case 5:
            if (++wait < 15)
                return;
            note("pushed left", ViewerX(), 0);
            tap(0x1006);
            phase = 6;
            return;
        default:
            return;
        }
    };
    screen->ViewCg(record);
    script = nullptr;
    EXPECT_EQ(phase, 6);
    EXPECT_TRUE(notes.empty()) << ::testing::PrintToString(notes);
    // Back on the list, which has faded in again.
    MemoryListWin* window = screen->GetListWindow(0);
    EXPECT_FALSE(window->IsEffectRunning());
    EXPECT_EQ(window->GetAlpha(), 255);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(FindOnRoot<MemoryCgWin>(harness), screen->GetCgWindow(0));
    for (auto& e : window->GetEntries())
        EXPECT_FALSE(e->IsOn());
}

TEST_F(MemoryViewer, EscapeEndsFromTheFirstPicture)
{
    Build();
    harness.PumpFrame();
    std::set<int32_t> widths;
    bool tapped = false;
    script = [&](int32_t) {
        if (!Settled())
            return;
        widths.insert(ViewerWidth());
        if (!tapped) {
            harness.Input().Tap(ActionCancel);
            tapped = true;
        }
    };
    screen->ViewCg(screen->GetCgWindow(0)->GetRecords().at(0));
    script = nullptr;
    EXPECT_EQ(widths, std::set<int32_t>{1600});
    EXPECT_TRUE(screen->GetListWindow(0)->IsVisible());
}

// A seen picture whose file is missing: the viewer is 0 pixels wide,
// centred at 400, and still waits for a key.
TEST_F(MemoryViewer, AMissingPictureIsEmptyAndStillWaits)
{
    Picture(20, "T", true);
    Tables()->GetOrCreateString("cg/20/filename")->Set("ev/none.pgx");
    Build();
    harness.PumpFrame();
    const CgGroupRecord record = screen->GetCgWindow(0)->GetRecords().at(1);
    ASSERT_EQ(record.numbers[0], 20);
    int32_t settledFrames = 0;
    int32_t x = -1;
    int32_t width = -1;
    script = [&](int32_t) {
        if (!Settled())
            return;
        x = ViewerX();
        width = ViewerWidth();
        if (++settledFrames == 10)
            harness.Input().Tap(0x1005);
    };
    screen->ViewCg(record);
    script = nullptr;
    EXPECT_GE(settledFrames, 10);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(x, 400);
}

// The percentage sprites: three, two, two, one and one digits before the
// sign for 100, 99, 10, 9 and 0; the count shows 52 at 212 ms of 400 for
// 100 (0.53 in single precision is just below, times 100 truncates to 52).
class MemoryPercent : public MemoryScreenTest {
protected:
    void SetUp() override
    {
        MemoryScreenTest::SetUp();
        std::vector<uint32_t> digits;
        for (uint32_t k = 0; k < 10; ++k)
            digits.push_back(DigitColour(int32_t(k)));
        WriteGamePicture(harness, "pic/parts/memory/digit.pgx", 70, 10, digits, {});
        WriteGamePicture(harness, "pic/parts/memory/win_comp.pgx", 7, 10, {kSign}, {});
    }
    static uint32_t DigitColour(int32_t k) { return 0x100000u * uint32_t(k * 20 + 10) + 0x40u + uint32_t(k); }
    static constexpr uint32_t kSign = 0xFF00FF;
};

TEST_F(MemoryPercent, DigitsAndSignForEachValue)
{
    const int32_t values[] = {100, 99, 10, 9, 0};
    std::vector<ref_ptr<PercSprite>> sprites;
    ExpectedFrame expected(0);
    for (int32_t i = 0; i < 5; ++i) {
        sprites.emplace_back(new PercSprite(values[i]));
        sprites.back()->SetPosition(100, 100 + i * 20, 0);
        harness.Root()->AddChild(sprites.back().Get(), 0);
        sprites.back()->StartCount(400);
        const int32_t v = values[i];
        const int32_t y = 100 + i * 20;
        expected.Rect(114, y, 121, y + 10, DigitColour(v % 10));
        if (v > 9)
            expected.Rect(107, y, 114, y + 10, DigitColour((v / 10) % 10));
        if (v > 99)
            expected.Rect(100, y, 107, y + 10, DigitColour(v / 100));
        expected.Rect(121, y, 128, y + 10, kSign);
    }
    harness.PumpFrames(20);
    EXPECT_TRUE(FrameMatches(harness, expected));
    // Only the digits and the sign take visibility.
    sprites[0]->SetVisible(false);
    EXPECT_TRUE(sprites[0]->IsVisible());
    harness.PumpFrame();
    expected.Rect(100, 100, 128, 110, 0);
    EXPECT_TRUE(FrameMatches(harness, expected));
    for (auto& s : sprites)
        s->Detach();
    harness.PumpFrame();
}

TEST_F(MemoryPercent, CountsLinearlyAndStopsAtTheValue)
{
    struct Case {
        int32_t value, duration, elapsed, shown;
    } cases[] = {{100, 400, 212, 52}, {100, 400, 200, 50}, {40, 400, 200, 40}, {100, 1380, 1379, 99},
                 {100, 1380, 1381, 100}, {7, 400, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.elapsed));
        ref_ptr<PercSprite> sprite(new PercSprite(c.value));
        harness.Root()->AddChild(sprite.Get(), 0);
        harness.SetStep(0);
        harness.PumpFrame();
        sprite->StartCount(c.duration);
        harness.SetStep(c.elapsed);
        harness.PumpFrame();
        RECT ones{}, tens{};
        ASSERT_EQ(sprite->GetDigit(0)->GetSourceRect(&ones), S_OK);
        EXPECT_EQ(ones.left / 7, c.shown % 10);
        if (c.shown > 9) {
            ASSERT_EQ(sprite->GetDigit(1)->GetSourceRect(&tens), S_OK);
            EXPECT_EQ(tens.left / 7, (c.shown / 10) % 10);
        }
        sprite->Detach();
        harness.SetStep(25);
        harness.PumpFrame();
    }
}

}  // namespace
