// Golden frames of the page planes with the real scene-effect classes: the
// tone overlays "#sep" and "#mono" (the real sepia sprite over the real
// background) and a page change caught in the middle of its cross fade.
// Expected pictures come from the test's own painter and its own formulas.
#include <gtest/gtest.h>

#include <vector>

#include "director/ScreenFade.h"
#include "director/VeskScSepiaSprite.h"
#include "director/tests/DirectorFixture.h"
#include "director/tests/HarnessPainter.h"
#include "kernel/VeskEasing.h"

namespace {

// Background: mean grey (189 + 0 + 0) / 3 = 63, with a square of mean
// (192 + 0 + 0) / 3 = 64 and one of (255 + 255 + 255) / 3 = 255.
constexpr uint32_t kMean63 = 0xBD0000;
constexpr uint32_t kMean64 = 0xC00000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr RECT kSquare64{100, 100, 300, 300};
constexpr RECT kSquareWhite{500, 200, 700, 500};

// The old scene's background against the new one's, as in the cross-fade
// tests of the transition itself.
constexpr uint32_t kOld = 0xC82878;
constexpr uint32_t kNew = 0x1EDC5A;

// The plain cross fade's pixel: new + 2 x floor((old - new) x level x 128
// / 65536) per byte, clamped.
uint32_t Blend(uint32_t oldRgb, uint32_t newRgb, int32_t level)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t o = int32_t((oldRgb >> shift) & 0xFF), n = int32_t((newRgb >> shift) & 0xFF);
        const int64_t product = int64_t(o - n) * level * 128;
        const int64_t floored = product >= 0 ? product / 65536 : -((-product + 65535) / 65536);
        int64_t v = n + 2 * floored;
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        out |= uint32_t(v) << shift;
    }
    return out;
}

class PlanesToneAndFadeGolden : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        director->text->SetVisible(false);
    }

    void Background(const char* file, int32_t n, uint32_t colour)
    {
        ASSERT_TRUE(WriteFlatPicture(harness, std::string("pic/") + file, 800, 600, colour));
        const std::string base = "bg/" + std::to_string(n);
        player->Tables()->GetOrCreateString((base + "/filename").c_str())->Set(file);
        player->Tables()->GetOrCreateString((base + "/defzoom").c_str())->Set("1");
    }
};

// The tone picture is read as 256 entries in row order: a 16 x 16 picture
// whose first four rows are one colour gives that colour to the greys
// 0-63 and the other colour to 64-255. Without a tone picture the table is
// the grey ramp.
TEST_F(PlanesToneAndFadeGolden, ToneOverlaysRecolourTheSceneByMeanGrey)
{
    GetDirectorSeams().makeSepiaSprite = [](IGBg* tone) {
        return ref_ptr<VeskSprite>(new VeskScSepiaSprite(tone));
    };
    Background("bg1.pgx", 1, kMean63);
    {
        // The background's squares, drawn into its picture.
        ref_ptr<IGBg> image;
        ASSERT_TRUE(SUCCEEDED(CreateInstance(CLSID_VeskBg, &image)));
        ASSERT_TRUE(SUCCEEDED(image->Create(800, 600, false, false)));
        image->Fill(0xFF000000u | kMean63, nullptr);
        image->Fill(0xFF000000u | kMean64, &kSquare64);
        image->Fill(0xFF000000u | kWhite, &kSquareWhite);
        ref_ptr<VeskPGXSaver> saver(new VeskPGXSaver());
        ref_ptr<VeskMemStream> out(new VeskMemStream());
        ASSERT_TRUE(SUCCEEDED(saver->Save(out.Get(), image.Get())));
        std::vector<uint8_t> bytes(out->GetSize());
        out->Seek(0);
        out->Read(bytes.data(), uint32_t(bytes.size()));
        ASSERT_TRUE(harness.WriteDataFile("pic/bg1.pgx", bytes.data(), bytes.size()));
    }
    // No tone picture yet: the grey ramp, each pixel its mean grey.
    {
        IGCDBNode* page = player->NextPage();
        page->GetOrCreateLong("plane/bg/no")->Set(1);
        page->GetOrCreateString("plane/overlap/name")->Set("#sep");
        director->ShowPlanes(page);
        harness.PumpFrame();
        ExpectedFrame ramp(0x3F3F3F);
        ramp.Rect(kSquare64.left, kSquare64.top, kSquare64.right, kSquare64.bottom, 0x404040);
        ramp.Rect(kSquareWhite.left, kSquareWhite.top, kSquareWhite.right, kSquareWhite.bottom, kWhite);
        EXPECT_TRUE(FrameMatches(harness, ramp));
    }

    constexpr RECT kFirstFourRows{0, 0, 16, 4};
    ASSERT_TRUE(WriteFlatPicture(harness, "pic/sys/sep.pgx", 16, 16, 0x70583C, &kFirstFourRows, 0x2A1E14));
    ASSERT_TRUE(WriteFlatPicture(harness, "pic/sys/mono.pgx", 16, 16, 0x808080, &kFirstFourRows, 0x101010));
    struct Case {
        const char* overlay;
        uint32_t low;   // greys 0-63
        uint32_t mean64;
        uint32_t white;
    } cases[] = {
        {"#sep", 0x2A1E14, 0x70583C, 0x70583C},
        {"#mono", 0x101010, 0x808080, 0x808080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overlay);
        IGCDBNode* page = player->NextPage();
        page->GetOrCreateLong("plane/bg/no")->Set(1);
        page->GetOrCreateString("plane/overlap/name")->Set(c.overlay);
        director->ShowPlanes(page);
        harness.PumpFrame();
        ExpectedFrame expected(c.low);
        expected.Rect(kSquare64.left, kSquare64.top, kSquare64.right, kSquare64.bottom, c.mean64);
        expected.Rect(kSquareWhite.left, kSquareWhite.top, kSquareWhite.right, kSquareWhite.bottom, c.white);
        EXPECT_TRUE(FrameMatches(harness, expected));
    }

    // Without the overlay the scene is as painted.
    IGCDBNode* page = player->NextPage();
    page->GetOrCreateLong("plane/bg/no")->Set(1);
    director->ShowPlanes(page);
    harness.PumpFrame();
    ExpectedFrame plain(kMean63);
    plain.Rect(kSquare64.left, kSquare64.top, kSquare64.right, kSquare64.bottom, kMean64);
    plain.Rect(kSquareWhite.left, kSquareWhite.top, kSquareWhite.right, kSquareWhite.bottom, kWhite);
    EXPECT_TRUE(FrameMatches(harness, plain));
}

// A background change whose transition type is not known falls back to
// the S-curve (curve 4) cross fade over the page's time. Every frame of the
// fade is the whole-screen blend of one level; the levels follow the curve
// frame by frame (25 ms apart), the middle one (500 of 1000 ms) among them.
TEST_F(PlanesToneAndFadeGolden, UnknownTransitionCrossFadesAlongTheSCurve)
{
    Background("old.pgx", 1, kOld);
    Background("new.pgx", 2, kNew);
    IGCDBNode* previous = player->Page();
    previous->GetOrCreateLong("plane/bg/no")->Set(1);
    director->ShowPlanes(previous);
    harness.PumpFrame();
    ASSERT_TRUE(FrameMatches(harness, ExpectedFrame(kOld)));

    IGCDBNode* page = player->NextPage();
    page->GetOrCreateLong("plane/bg/no")->Set(2);
    page->GetOrCreateString("page_setting/scene_fade/type")->Set("no such fade");
    page->GetOrCreateLong("page_setting/scene_fade/time")->Set(1000);
    page->GetOrCreateLong("page_setting/scene_fade/nonwait")->Set(1);
    CaptureScreenForFade();
    director->ShowPlanes(page);
    director->SelectSceneFade(page, 1);

    // The elapsed time of each fading frame, found from its colour.
    std::vector<int32_t> elapsedSeen;
    for (int32_t frame = 0; frame < 100 && harness.Fader()->IsFading(); ++frame) {
        harness.PumpFrame();
        const uint32_t centre = harness.PixelAt(400, 300);
        int32_t found = -1;
        for (int32_t elapsed = 0; elapsed <= 1000 && found < 0; elapsed += 25)
            if (Blend(kOld, kNew, EaseValue(4, 1000, elapsed, 255, 0)) == centre)
                found = elapsed;
        if (centre == kOld && elapsedSeen.empty())
            continue;  // the frames before the transition draws
        SCOPED_TRACE(frame);
        ASSERT_GE(found, 0) << std::hex << centre;
        EXPECT_TRUE(FrameMatches(harness, ExpectedFrame(centre)));
        elapsedSeen.push_back(found);
    }
    EXPECT_FALSE(harness.Fader()->IsFading());
    ASSERT_GE(elapsedSeen.size(), 3u);
    // Blends of neighbouring levels can coincide: the found times never go
    // back, and the middle frame is there with its level 127.
    for (size_t i = 1; i < elapsedSeen.size(); ++i)
        EXPECT_GE(elapsedSeen[i], elapsedSeen[i - 1]);
    EXPECT_EQ(Blend(kOld, kNew, EaseValue(4, 1000, 500, 255, 0)), 0x728268u) << "worked out by hand";
    bool middle = false;
    for (int32_t e : elapsedSeen)
        middle = middle || Blend(kOld, kNew, EaseValue(4, 1000, e, 255, 0)) == 0x728268u;
    EXPECT_TRUE(middle);
    harness.PumpFrame();
    EXPECT_TRUE(FrameMatches(harness, ExpectedFrame(kNew)));
}

} // namespace
