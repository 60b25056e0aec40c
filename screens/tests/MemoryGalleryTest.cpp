// The memory screen's picture and scene lists on the harness: the grid, the
// full and plain frames, first-seen thumbnails, locked entries, the focus
// highlight, thumbnails loaded six a frame (never while fading or hidden),
// the window fades, choices that cannot open, and the tab switch at the
// press. Expected frames come from the tests' painter (flat rectangles,
// the highlight blended by hand).
#include "screens/tests/MemoryScreenFixture.h"

#include "director/ScreenFade.h"
#include "director/SfCrossFade.h"
#include "graphics/IGSceneFader.h"

namespace {

constexpr uint32_t kThumb10 = 0xC0C000;
constexpr uint32_t kThumb21 = 0x00C0C0;

// Source over destination with alpha a, per channel, each product
// truncated on its own (the pixel pipeline's blend).
uint32_t Blend(uint32_t src, uint32_t dst, uint32_t a)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (src >> shift) & 0xFF;
        const uint32_t d = (dst >> shift) & 0xFF;
        out |= (s * a / 255 + d * (255 - a) / 255) << shift;
    }
    return out;
}

// The picture tab "T" with three entries: 10 and 11 both seen (full
// frame), 21 seen after 20 (the thumbnail of 21), 30 unseen.
class MemoryGallery : public MemoryScreenTest {
protected:
    void SetUp() override
    {
        MemoryScreenTest::SetUp();
        WriteGamePicture(harness, "pic/th/10.pgx", 80, 60, {kThumb10}, {});
        WriteGamePicture(harness, "pic/th/21.pgx", 80, 60, {kThumb21}, {});
        Picture(10, "T", true, "th/10.pgx");
        Picture(11, "T", true, "th/11.pgx");
        Picture(20, "T", false, "th/20.pgx");
        Picture(21, "T", true, "th/21.pgx");
        Picture(30, "T", false, "th/30.pgx");
    }

    ExpectedFrame Painted(int32_t focusedEntry)
    {
        ExpectedFrame f(kLayoutGrey);
        for (int32_t t = 0; t < 8; ++t) {
            const POINT p = TabPlace(t);
            f.Rect(p.x, p.y, p.x + 40, p.y + 20, t == 0 ? kTabOn : kTabOff);
        }
        const uint32_t frames[3][2] = {{kFullNormal, kFullFocused}, {kThumbNormal, kThumbFocused},
                                       {kThumbNormal, kThumbFocused}};
        const uint32_t thumbs[3] = {kThumb10, kThumb21, kThumbNormal};
        for (int32_t i = 0; i < 3; ++i) {
            const POINT p = EntryPlace(i);
            const bool focused = i == focusedEntry;
            f.Rect(p.x, p.y, p.x + 100, p.y + 80, frames[i][focused ? 1 : 0]);
            uint32_t inner = i == 2 ? frames[i][focused ? 1 : 0] : thumbs[i];
            if (focused)
                inner = Blend(0xFFE571, inner, 80);
            f.Rect(p.x + 10, p.y + 10, p.x + 90, p.y + 70, inner);
        }
        return f;
    }
};

TEST_F(MemoryGallery, ShowsFramesFirstSeenThumbnailsAndTheFocusHighlight)
{
    Build();
    harness.PumpFrame();
    EXPECT_TRUE(FrameMatches(harness, Painted(-1)));

    MemoryListWin* window = screen->GetListWindow(0);
    ASSERT_EQ(window->GetEntries().size(), 3u);
    harness.Root()->SetFocus(window->GetEntries()[1].Get());
    harness.PumpFrame();
    EXPECT_TRUE(FrameMatches(harness, Painted(1), 1));
}

TEST_F(MemoryGallery, AClickOnAnUnseenEntryDoesNothingAndASeenOneIsChosen)
{
    Build();
    harness.PumpFrame();
    MemoryCgWin* window = screen->GetCgWindow(0);
    CgGroupRecord chosen;
    const POINT unseen = EntryPlace(2);
    Click(unseen.x + 50, unseen.y + 40);
    EXPECT_FALSE(window->GetEntries()[2]->IsOn());
    EXPECT_FALSE(window->GetChosen(&chosen));

    const POINT seen = EntryPlace(0);
    Click(seen.x + 50, seen.y + 40);
    ASSERT_TRUE(window->GetChosen(&chosen));
    EXPECT_EQ(chosen.numbers[0], 10);
    EXPECT_EQ(chosen.numbers[1], 11);
    EXPECT_EQ(chosen.seen, 3u);
    // On: the frame shows pattern 2.
    harness.PumpFrame();
    EXPECT_EQ(harness.PixelAt(seen.x + 2, seen.y + 2), kFullOn);
}

// An entry that is on but cannot open (its first seen number is not above
// 0, or a locked scene clicked before its thumbnail step) is set off, so
// that it does not stay chosen and hide the entries after it.
TEST_F(MemoryGallery, ChoicesThatCannotOpenAreSetOff)
{
    Picture(-3, "K", true);
    Picture(5, "K", true);
    Tables()->GetOrCreateString("event/1/label")->Set("unread");
    Tables()->GetOrCreateString("event/1/type")->Set("K");
    Tables()->GetOrCreateString("event/2/label")->Set("read");
    Tables()->GetOrCreateString("event/2/type")->Set("K");
    Global()->GetOrCreateLong("labels/read")->Set(9);
    Build();
    harness.PumpFrame();

    // The group {-3, 5} opens until its thumbnail step finds the first seen
    // number -3 and drops the record.
    MemoryCgWin* pictures = screen->GetCgWindow(1);
    ASSERT_EQ(pictures->GetEntries().size(), 1u);
    MemoryEntry* group = pictures->GetEntries()[0].Get();
    EXPECT_TRUE(group->HasRecord());
    pictures->SetVisible(true);
    harness.PumpFrame();
    EXPECT_FALSE(group->HasRecord());
    group->SetOn(true);
    EXPECT_FALSE(pictures->GetChosen(nullptr));
    EXPECT_FALSE(group->IsOn());

    MemoryEventWin* scenes = screen->GetEventWindow(1);
    ASSERT_EQ(scenes->GetEntries().size(), 2u);
    // Hidden so far: no thumbnail step ran, the locked scene still has its
    // record.
    EXPECT_FALSE(scenes->GetEntries()[0]->IsThumbnailLoaded());
    scenes->GetEntries()[0]->SetOn(true);
    scenes->GetEntries()[1]->SetOn(true);
    SceneRecord scene;
    ASSERT_TRUE(scenes->GetChosen(&scene));
    EXPECT_EQ(scene.number, 2);
    EXPECT_FALSE(scenes->GetEntries()[0]->IsOn());
}

TEST_F(MemoryGallery, LoadsSixThumbnailsAFrameOnlyWhileShownAndNotFading)
{
    for (int32_t n = 100; n < 240; n += 10)
        Picture(n, "H", true, "th/10.pgx");  // 14 entries with thumbnails
    for (int32_t n = 1; n <= 8; ++n) {
        const std::string row = "event/" + std::to_string(n);
        Tables()->GetOrCreateString((row + "/type").c_str())->Set("H");
        Tables()->GetOrCreateString((row + "/label").c_str())->Set(("s" + std::to_string(n)).c_str());
        Tables()->GetOrCreateLong((row + "/cg").c_str())->Set(n % 2 == 0 ? 100 : 999);  // half without a row
        Global()->GetOrCreateLong(("labels/s" + std::to_string(n)).c_str())->Set(1);
    }
    Build();
    auto loaded = [](MemoryListWin* w) {
        int32_t n = 0;
        for (auto& e : w->GetEntries())
            n += e->IsThumbnailLoaded() ? 1 : 0;
        return n;
    };
    MemoryListWin* pictures = screen->GetListWindow(2);
    MemoryListWin* scenes = screen->GetListWindow(6);
    // Hidden windows load nothing.
    harness.PumpFrames(3);
    EXPECT_EQ(loaded(pictures), 0);
    EXPECT_EQ(loaded(scenes), 0);

    // Nothing while a screen fade runs, then six a frame.
    CaptureScreenForFade();
    pictures->SetVisible(true);
    scenes->SetVisible(true);
    StartScreenFade(ref_ptr<IGFaderPlugin>(new SfCrossFade(4)).Get(), 200);
    EXPECT_EQ(loaded(pictures), 0);
    while (GetScreenFader()->IsFading())
        harness.PumpFrame();
    EXPECT_EQ(loaded(pictures), 6);
    // Scenes count every load, found or not.
    EXPECT_EQ(loaded(scenes), 6);
    harness.PumpFrame();
    EXPECT_EQ(loaded(pictures), 12);
    EXPECT_EQ(loaded(scenes), 8);
    EXPECT_TRUE(scenes->IsAllLoaded() == false);
    harness.PumpFrame();
    EXPECT_EQ(loaded(pictures), 14);
    EXPECT_TRUE(scenes->IsAllLoaded());
    harness.PumpFrame();
    EXPECT_TRUE(pictures->IsAllLoaded());
}

TEST_F(MemoryGallery, WindowFadesFollowTheEaseOutCurve)
{
    Build();
    MemoryListWin* window = screen->GetListWindow(0);
    struct Step {
        const char* effect;
        int32_t ms;
        uint8_t alpha;
    } steps[] = {{"open", 75, 111}, {"open", 150, 191}, {"open", 225, 239}, {"open", 300, 255},
                 {"close", 100, 255}, {"close", 300, 143}, {"close", 400, 63}, {"close", 500, 15}, {"close", 600, 0}};
    const char* running = "";
    uint32_t start = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.effect) + " " + std::to_string(s.ms));
        if (std::string(running) != s.effect) {
            window->SetEffect(s.effect);
            harness.PumpFrame();  // the effect's first frame starts its clock
            start = harness.Now();
            running = s.effect;
        }
        harness.SetStep(int32_t(start + uint32_t(s.ms) - harness.Now()));
        harness.PumpFrame();
        EXPECT_EQ(window->GetAlpha(), s.alpha);
    }
    EXPECT_FALSE(window->IsEffectRunning());
    for (auto& e : window->GetEntries())
        EXPECT_TRUE(e->IsInputLocked());
}

TEST_F(MemoryGallery, AnotherTabSwitchesAtThePressAndTheCurrentTabStays)
{
    Picture(40, "K", true, "th/21.pgx");
    Build();
    const POINT tab0 = TabPlace(0);
    const POINT tab1 = TabPlace(1);
    int32_t step = 0;
    int32_t pressStep = 0;
    int32_t switchedStep = 0;
    int32_t releaseStep = 0;
    bool currentStayed = false;
    // The loop's frames: a click on the current tab, then a press on tab 1
    // held past the switch, then the cancel action.
    script = [&](int32_t) {
        ++step;
        if (step == 2)
            mouse->Point(tab0.x + 5, tab0.y + 5);
        if (step == 3)
            mouse->PressButton();
        if (step == 4)
            mouse->ReleaseButton();
        if (step == 7)
            currentStayed = screen->GetCurrentTab() == 0 && screen->GetTabButton(0)->IsOn();
        if (step == 8)
            mouse->Point(tab1.x + 5, tab1.y + 5);
        if (step == 9) {
            mouse->PressButton();
            pressStep = step;
        }
        if (switchedStep == 0 && screen->GetCurrentTab() == 1)
            switchedStep = step;
        if (switchedStep != 0 && releaseStep == 0 && step > switchedStep + 2) {
            EXPECT_TRUE(screen->GetListWindow(1)->IsVisible());
            EXPECT_FALSE(screen->GetListWindow(0)->IsVisible());
            EXPECT_FALSE(screen->GetTabButton(0)->IsOn());
            mouse->ReleaseButton();
            releaseStep = step;
        }
        // A loop that never switches still ends.
        if (step == 400)
            harness.Input().Tap(0x10000020);
        if (releaseStep != 0 && step == releaseStep + 3) {
            EXPECT_TRUE(screen->GetTabButton(1)->IsOn());
            harness.Input().Tap(0x10000020);
        }
    };
    ref_ptr<AVGMemoryScreen> running = screen;
    running->Run();
    script = nullptr;
    EXPECT_TRUE(currentStayed);
    ASSERT_NE(switchedStep, 0);
    EXPECT_GT(switchedStep, pressStep);
    EXPECT_LT(switchedStep, releaseStep);
    EXPECT_EQ(running->GetTabButton(0), nullptr);
    screen.Release();
}

TEST_F(MemoryGallery, TheReturnButtonLeavesAndTheScreenGoes)
{
    WriteGamePicture(harness, "pic/parts/memory/btn_memory_return.pgx", 120, 20, {0x111111, 0x222222, 0x333333},
                     {});
    Build();
    int32_t step = 0;
    script = [&](int32_t) {
        ++step;
        if (step == 2)
            mouse->Point(705, 565);
        if (step == 3)
            mouse->PressButton();
        if (step == 4)
            mouse->ReleaseButton();
        if (step == 400)
            harness.Input().Tap(0x10000020);
    };
    screen->Run();
    script = nullptr;
    EXPECT_LT(step, 100);
    EXPECT_EQ(screen->GetReturnButton(), nullptr);
    harness.PumpFrame();
    EXPECT_EQ(FindOnRoot<MemoryListWin>(harness), nullptr);
    EXPECT_EQ(FindOnRoot<PercSprite>(harness), nullptr);
    EXPECT_EQ(FindOnRoot<VeskSpriteBg>(harness), nullptr);
}

// A tab press released off its button leaves no tab button on; the list
// shown when the screen comes back (after the viewer or a replay) is still
// the current tab's.
TEST_F(MemoryGallery, ComingBackWithNoTabOnShowsTheCurrentList)
{
    Build();
    screen->GetTabButton(0)->SetOn(false);
    screen->Show(false);
    harness.PumpFrame();
    EXPECT_EQ(FindOnRoot<MemoryListWin>(harness), nullptr);
    // The percentages go with the rest (they would show over the viewer and
    // the replayed scene).
    EXPECT_EQ(FindOnRoot<PercSprite>(harness), nullptr);
    screen->Show(true);
    harness.PumpFrame();
    for (int32_t tab = 0; tab < 8; ++tab) {
        SCOPED_TRACE(tab);
        EXPECT_EQ(screen->GetListWindow(tab)->IsVisible(), tab == 0);
    }
    EXPECT_EQ(harness.PixelAt(EntryPlace(0).x + 2, EntryPlace(0).y + 2), kFullNormal);
}

}  // namespace
