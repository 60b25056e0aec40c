// The scene layer's cross-fade and placement, the music level ramp and the
// sepia sprite as frames on the harness; expected pixels come from the
// painter (flat colours) or from the values worked out by hand below.
#include <gtest/gtest.h>

#include "director/VeskScLayer.h"
#include "director/VeskScMusicMng.h"
#include "director/VeskScSepiaSprite.h"
#include "director/tests/HarnessPainter.h"
#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/null/ManualClock.h"
#include "sound/VeskMusicMng.h"
#include "sprite/VeskSpriteBox.h"

namespace {

// A flat opaque box; colour 0xRRGGBB as the frame stores it.
ref_ptr<VeskSpriteBox> Box(uint32_t rgb, int32_t width = 800, int32_t height = 600)
{
    // SetColor takes its bytes in the opposite order from the frame. Red and blue are swapped and
    // alpha is set opaque, so 0xFF0000 becomes 0xFF0000FF.
    ref_ptr<VeskSpriteBox> box = CreateSpriteBox();
    box->SetSize(width, height);
    box->SetColor(0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    return box;
}

// The clock member is declared first, so it is built before the harness and destroyed after it.
// Frames then advance a clock that starts at a fixed value.
class SceneLayer : public ::testing::Test {
protected:
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness;
};

TEST_F(SceneLayer, CrossFadeFrames)
{
    // A time of 0 shows the content at once.
    ref_ptr<VeskScLayer> layer(new VeskScLayer());
    harness.Root()->AddChild(layer.Get(), 0);
    ref_ptr<VeskSpriteBox> red = Box(0xFF0000);
    ref_ptr<VeskSpriteBox> blue = Box(0x0000FF);
    layer->SetContent(red.Get(), 0);
    harness.PumpFrame();
    EXPECT_TRUE(FrameMatches(harness, ExpectedFrame(0xFF0000)));

    // 1000 ms starts a cross fade, so both boxes are drawn until it ends.
    layer->SetContent(blue.Get(), 1000);
    EXPECT_TRUE(layer->IsFading());
    // Values of the worked example: new alpha min(255, 1.2 x ease-out),
    // old alpha falling between 300 and 800 ms. Within 2: the box blends
    // with its alpha scaled to 256ths (63 draws as 62).
    struct Step {
        int32_t ms;
        uint32_t colour;
    } steps[] = {{100, 0xC0003F}, {450, 0x1700E5}, {800, 0x0000FF}, {975, 0x0000FF}};
    int32_t now = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ms);
        // Frames are 25 ms apart, so the gap to each step's time is pumped as whole frames.
        harness.PumpFrames((step.ms - now) / 25);
        now = step.ms;
        EXPECT_TRUE(FrameMatches(harness, ExpectedFrame(step.colour), 2));
    }
    // At 975 ms the old content is still attached. It is removed only on the second frame after
    // the fade's end.
    EXPECT_TRUE(red->HasParent());
    harness.PumpFrame();  // 1000: the change ends
    harness.PumpFrame();
    EXPECT_FALSE(red->HasParent()) << "the old content leaves at the end";
    EXPECT_EQ(layer->GetContent(), blue.Get());
    EXPECT_FALSE(layer->IsFading());
    EXPECT_TRUE(FrameMatches(harness, ExpectedFrame(0x0000FF)));
}

TEST_F(SceneLayer, AlphasAlongTheChange)
{
    // Frames of 5 ms let the table hit times such as 295 and 535 exactly.
    harness.SetStep(5);
    ref_ptr<VeskScLayer> layer(new VeskScLayer());
    harness.Root()->AddChild(layer.Get(), 0);
    ref_ptr<VeskSpriteBox> oldBox = Box(0xFF0000);
    ref_ptr<VeskSpriteBox> newBox = Box(0x0000FF);
    layer->SetContent(oldBox.Get(), 0);
    harness.PumpFrame();
    layer->SetContent(newBox.Get(), 1000);
    struct Expect {
        int32_t ms;
        int32_t incoming;  // -1: not checked
        int32_t old;
    } table[] = {{295, -1, 255}, {300, -1, 255}, {450, 229, -1}, {530, 253, -1}, {535, 255, -1},
                 {550, 255, 180}, {795, -1, 4}, {800, 255, 0}};
    int32_t now = 0;
    for (const Expect& e : table) {
        SCOPED_TRACE(e.ms);
        harness.PumpFrames((e.ms - now) / 5);
        now = e.ms;
        if (e.incoming >= 0) {
            EXPECT_EQ(newBox->GetAlpha(), e.incoming);
        }
        if (e.old >= 0) {
            EXPECT_EQ(oldBox->GetAlpha(), e.old);
        }
    }
}

TEST_F(SceneLayer, SameContentChangesNothingAndEmptyingWorks)
{
    ref_ptr<VeskScLayer> layer(new VeskScLayer());
    harness.Root()->AddChild(layer.Get(), 0);
    ref_ptr<VeskSpriteBox> red = Box(0xFF0000);
    layer->SetContent(red.Get(), 0);
    harness.PumpFrame();
    // Setting the content already shown starts no fade and leaves no incoming content, even with a
    // nonzero time.
    layer->SetContent(red.Get(), 1000);
    EXPECT_FALSE(layer->IsFading());
    EXPECT_EQ(layer->GetIncoming(), nullptr);

    // Emptying fades out over 100 ms. Six frames (150 ms) later the layer holds nothing and the
    // frame is black.
    layer->SetContent(nullptr, 100);
    harness.PumpFrames(6);
    EXPECT_EQ(layer->GetContent(), nullptr);
    EXPECT_TRUE(FrameMatches(harness, ExpectedFrame(0)));
}

TEST_F(SceneLayer, PlacementPutsTheBottomOnTheScreensBottomAndScales)
{
    ref_ptr<VeskScLayer> layer(new VeskScLayer());
    harness.Root()->AddChild(layer.Get(), 0);
    ref_ptr<VeskSpriteBox> low = Box(0xFF0000, 800, 400);
    layer->SetContent(low.Get(), 0);
    // A default PlaneInfo puts the 400-pixel-high box on the screen's bottom, rows 200 to 600.
    layer->SetPlaneInfo(PlaneInfo{});
    harness.PumpFrame();
    ExpectedFrame expected;
    expected.Rect(0, 200, 800, 600, 0xFF0000);
    EXPECT_TRUE(FrameMatches(harness, expected));
    EXPECT_FALSE(low->GetLocalState()->matrixFlag) << "4096 in both directions applies no matrix";

    ref_ptr<VeskSpriteBox> full = Box(0x00FF00);
    layer->SetContent(full.Get(), 0);
    PlaneInfo half;
    // 2048 is half of 4096, so the 800-pixel box draws 400 pixels wide, from 200 to 600, centred.
    half.zoomX = 2048;
    layer->SetPlaneInfo(half);
    harness.PumpFrames(2);
    ExpectedFrame halved;
    halved.Rect(200, 0, 600, 600, 0x00FF00);
    EXPECT_TRUE(FrameMatches(harness, halved));

    PlaneInfo extreme;
    extreme.y = INT32_MAX;
    layer->SetPlaneInfo(extreme);
    // The position is read without pumping a frame, so SetPlaneInfo places the content at once.
    EXPECT_EQ(full->GetPosition()->y, float(INT32_MAX)) << "the sum saturates";
}

TEST(ScMusicLevel, RampEndsExactlyAtItsTarget)
{
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness;
    ref_ptr<VeskMusicMng> music(new VeskMusicMng());
    // The ramp drives whatever music manager is registered under this instance id. The
    // registration is cleared at the end so later tests do not see it.
    VeskIfSingleton<IGMusicMng>::Set(INSTID_MusicMng, music.Get());
    ref_ptr<VeskScMusicMng> ramp(new VeskScMusicMng());
    harness.Root()->AddChild(ramp.Get(), 0);
    harness.PumpFrame();
    ramp->StartRamp(-3000, 0, 700);
    // Fourteen 25 ms frames are 350 ms, half of 700, and the linear ramp from -3000 to 0 gives
    // -1500.
    harness.PumpFrames(14);  // 350 ms: linear, half way
    EXPECT_EQ(music->GetSubVolume(), -1500);
    harness.PumpFrames(14);  // 700
    EXPECT_EQ(music->GetSubVolume(), 0);
    // At 700 ms the level is already the target, yet the ramp ends only on the next frame.
    EXPECT_TRUE(ramp->IsRamping());
    harness.PumpFrame();
    EXPECT_FALSE(ramp->IsRamping());

    ramp->StartRamp(0, -2000, 1000);
    harness.PumpFrame();
    // FinishRamp jumps straight to the target, here after only one frame of the 1000 ms ramp.
    ramp->FinishRamp();
    EXPECT_EQ(music->GetSubVolume(), -2000);
    EXPECT_FALSE(ramp->IsRamping());
    VeskIfSingleton<IGMusicMng>::Set(INSTID_MusicMng, nullptr);
}

// Tone image pixel i = (i, 255 - i, i / 2), w x h.
ref_ptr<IGBg> ToneImage(int32_t w, int32_t h)
{
    // Pixels are numbered in row order, and the row table is indexed as row, then column. Entry 85
    // is (85, 170, 42), which is 0x55AA2A.
    ref_ptr<IGBg> image;
    EXPECT_TRUE(SUCCEEDED(CreateInstance(CLSID_VeskBg, &image)));
    image->Create(w, h, false, false);
    for (int32_t i = 0; i < w * h; ++i)
        image->GetRowTable()[i / w][i % w] = 0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2);
    return image;
}

TEST_F(SceneLayer, SepiaRecoloursWhatLiesBelow)
{
    // The blueish box averages (30 + 60 + 90) / 3 = 60, giving (60, 195, 30). Grey 200 gives (200,
    // 55, 100). A 10 x 10 tone holds only 100 entries, so 200 falls back to the grey ramp while
    // 85, 60 and 0 still come from the image. With the half scale applied, the boxes and the
    // background show as painted.
    struct Case {
        const char* name;
        int32_t toneW, toneH;  // 0: no tone image
        bool scaled;
        uint32_t red, blueish, grey, black;
    } cases[] = {
        // Tone entry (r + g + b) / 3 of each colour: 85, 60, 200, and 0
        // for the black background under the sprite.
        {"tone 16x16", 16, 16, false, 0x55AA2A, 0x3CC31E, 0xC83764, 0x00FF00},
        {"no tone", 0, 0, false, 0x555555, 0x3C3C3C, 0xC8C8C8, 0},
        {"tone 10x10", 10, 10, false, 0x55AA2A, 0x3CC31E, 0xC8C8C8, 0x00FF00},
        {"scaled", 16, 16, true, 0xFF0000, 0x1E3C5A, 0xC8C8C8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<VeskSprite> scene(new VeskSprite());
        scene->SetFlags(1);
        ref_ptr<VeskSpriteBox> a = Box(0xFF0000, 100, 100);
        ref_ptr<VeskSpriteBox> b = Box(0x1E3C5A, 100, 100);
        ref_ptr<VeskSpriteBox> g = Box(0xC8C8C8, 100, 100);
        b->SetPosition(100, 0, 0);
        g->SetPosition(200, 0, 0);
        scene->AddChild(a.Get(), 0);
        scene->AddChild(b.Get(), 0);
        scene->AddChild(g.Get(), 0);
        ref_ptr<IGBg> tone = c.toneW ? ToneImage(c.toneW, c.toneH) : ref_ptr<IGBg>();
        ref_ptr<VeskScSepiaSprite> sepia(new VeskScSepiaSprite(tone.Get()));
        sepia->SetSize(800, 600);
        if (c.scaled) {
            VeskSpriteMatrix m;
            m.SetScale(0.5f, 0.5f);
            m.Apply(sepia.Get());
        }
        // Depth 10 puts the sepia sprite above the three boxes, so it recolours what they drew.
        scene->AddChild(sepia.Get(), 10);
        harness.Root()->AddChild(scene.Get(), 0);
        harness.PumpFrames(2);
        ExpectedFrame expected(c.black);
        expected.Rect(0, 0, 100, 100, c.red);
        expected.Rect(100, 0, 200, 100, c.blueish);
        expected.Rect(200, 0, 300, 100, c.grey);
        EXPECT_TRUE(FrameMatches(harness, expected));
        // Detaching and pumping two frames leaves the root empty for the next case.
        scene->Detach();
        harness.PumpFrames(2);
    }
}

TEST(ScSepiaSprite, ToneTableFromImageRows)
{
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness;
    ref_ptr<VeskScSepiaSprite> sepia(new VeskScSepiaSprite(nullptr));
    // Without a tone image, entry 7 is the grey 0x070707.
    EXPECT_EQ(sepia->ToneAt(7), 0x070707u);
    ref_ptr<IGBg> tone = ToneImage(3, 2);  // six entries, row by row
    sepia->SetToneImage(tone.Get());
    // A 3 x 2 image gives six entries. Entry 4 is (4, 251, 2), and entry 6 lies beyond the image
    // and is grey.
    EXPECT_EQ(sepia->ToneAt(4), 0x04FB02u);
    EXPECT_EQ(sepia->ToneAt(6), 0x060606u);
    EXPECT_EQ(sepia->GetFlags(), 3u);
}

}  // namespace
