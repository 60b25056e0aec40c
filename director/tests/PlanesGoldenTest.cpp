// Golden frames of the page planes, composed by the harness on the real
// root job and scene fader. Expected pictures come from the test's own
// painter: flat colours and rectangles; pixels along a scaled picture's
// edges are left out of the comparison (the smooth scaling blends them).
#include <gtest/gtest.h>

#include "director/ScreenFade.h"
#include "director/tests/DirectorFixture.h"
#include "director/tests/HarnessPainter.h"
#include "graphics/VeskPGXSaver.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskRootJob.h"
#include "sprite/VeskSpriteBox.h"
#include "storage/VeskMemStream.h"

#include <algorithm>

namespace {

constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kRed = 0xC00000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGreen = 0x00A000;

class PlanesGoldenTest : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        // The text window stays out of these pictures.
        director->text->SetVisible(false);
    }

    void WritePicture(const std::string& path, int32_t w, int32_t h, uint32_t colour, const RECT* inner = nullptr,
                      uint32_t innerColour = 0)
    {
        ASSERT_TRUE(WriteFlatPicture(harness, path, w, h, colour, inner, innerColour));
    }

    void TableEntry(const char* table, int32_t n, const char* file, const char* defzoom = "1")
    {
        const std::string base = std::string(table) + "/" + std::to_string(n);
        player->Tables()->GetOrCreateString((base + "/filename").c_str())->Set(file);
        player->Tables()->GetOrCreateString((base + "/defzoom").c_str())->Set(defzoom);
    }

    static void Pos(IGCDBNode* page, const char* plane, int32_t x, int32_t y)
    {
        auto* pos = page->GetOrCreateLongArray((std::string("plane/") + plane + "/plane_info/pos").c_str());
        pos->Set(x, 0);
        pos->Set(y, 1);
    }

    // The white 20 x 20 square in the middle of an 800 x 600 background.
    static constexpr RECT kMiddle{390, 290, 410, 310};
};

TEST_F(PlanesGoldenTest, EventPictureMovesByItsPosition)
{
    WritePicture("pic/cg1.pgx", 800, 600, kBlue);
    TableEntry("cg", 1, "cg1.pgx");
    IGCDBNode* page = player->Page();
    page->GetOrCreateLong("plane/cg/no")->Set(1);
    Pos(page, "cg", 100, 0);
    director->ShowPlanes(page);
    harness.PumpFrame();
    ExpectedFrame expected(0);
    expected.Rect(100, 0, 800, 600, kBlue);
    EXPECT_TRUE(FrameMatches(harness, expected));
    EXPECT_EQ(player->GetGlobalNode()->GetOrCreateLong("/cg/1")->Get(), 1) << "shown cg is marked seen";
}

TEST_F(PlanesGoldenTest, BackgroundPositionCountsOnlyWithAScale)
{
    WritePicture("pic/bg1.pgx", 800, 600, kRed, &kMiddle, kWhite);
    TableEntry("bg", 1, "bg1.pgx");
    IGCDBNode* page = player->Page();
    page->GetOrCreateLong("plane/bg/no")->Set(1);
    Pos(page, "bg", 100, 0);
    director->ShowPlanes(page);
    harness.PumpFrame();
    ExpectedFrame unmoved(kRed);
    unmoved.Rect(390, 290, 410, 310, kWhite);
    EXPECT_TRUE(FrameMatches(harness, unmoved));
}

TEST_F(PlanesGoldenTest, BackgroundDefZoomScalesAroundTheOffsetCentre)
{
    WritePicture("pic/bg2.pgx", 800, 600, kRed, &kMiddle, kWhite);
    TableEntry("bg", 2, "bg2.pgx", "1.5");
    IGCDBNode* page = player->Page();
    page->GetOrCreateLong("plane/bg/no")->Set(2);
    Pos(page, "bg", 100, 0);
    director->ShowPlanes(page);
    harness.PumpFrame();
    // 1200 x 900 placed at (100 - 600 + 400, 0 - 450 + 300): the square
    // lands at (485..515, 285..315); its border pixels are blended.
    ExpectedFrame expected(kRed);
    expected.Rect(485, 285, 515, 315, kWhite);
    expected.Rect(482, 282, 518, 288, kDontCare);
    expected.Rect(482, 312, 518, 318, kDontCare);
    expected.Rect(482, 282, 488, 318, kDontCare);
    expected.Rect(512, 282, 518, 318, kDontCare);
    EXPECT_TRUE(FrameMatches(harness, expected, 1));
}

TEST_F(PlanesGoldenTest, OverlayFileIsCentredAtItsOffset)
{
    WritePicture("pic/ov.pgx", 100, 100, kGreen);
    IGCDBNode* page = player->Page();
    page->GetOrCreateString("plane/overlap/name")->Set("ov.pgx,10,-20");
    director->ShowPlanes(page);
    harness.PumpFrame();
    ExpectedFrame expected(0);
    expected.Rect(360, 230, 460, 330, kGreen);
    EXPECT_TRUE(FrameMatches(harness, expected));
}

TEST_F(PlanesGoldenTest, BandOverlayCoversTopAndBottom)
{
    WritePicture("pic/bg1.pgx", 800, 600, kRed);
    TableEntry("bg", 1, "bg1.pgx");
    IGCDBNode* page = player->Page();
    page->GetOrCreateLong("plane/bg/no")->Set(1);
    page->GetOrCreateString("plane/overlap/name")->Set("#obi");
    director->ShowPlanes(page);
    harness.PumpFrame();
    ExpectedFrame expected(kRed);
    expected.Rect(0, 0, 800, 75, 0);
    expected.Rect(0, 525, 800, 600, 0);
    EXPECT_TRUE(FrameMatches(harness, expected));
}

// The sliding boxes of a zoom-mode change during a 2000 ms fade that does
// not wait: at 900 of 1800 ms, s = sin(0.5 * pi / 2) = 0.7071; bands in:
// top box at -75 (1 - s) = -21 (rows 0-53), bottom box at 525 s + 600
// (1 - s) = 546; bands out: top at -75 s = -53 (rows 0-21), bottom at
// 600 s + 525 (1 - s) = 578. The boxes sit above the scene fader; their
// places are read from the root job's children at that frame.
TEST_F(PlanesGoldenTest, BandBoxesSlideWithTheTransition)
{
    WritePicture("pic/bg1.pgx", 800, 600, kWhite);
    TableEntry("bg", 1, "bg1.pgx");
    struct Case {
        const char* name;
        int32_t from, to;
        int32_t time;  // "plane/zoom/time": 0 and below mean 1800
        int32_t topY, bottomY;
    } cases[] = {
        {"bands slide in", 0, 1, 0, -21, 546},
        {"bands slide out", 1, 0, 0, -53, 578},
        {"a negative time is 1800 too", 0, 2, -100, -21, 546},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IGCDBNode* previous = player->Page();
        previous->GetOrCreateLong("plane/bg/no")->Set(1);
        previous->GetOrCreateLong("plane/zoom/mode")->Set(c.from);
        director->ShowPlanes(previous);
        IGCDBNode* page = player->NextPage();
        page->GetOrCreateLong("plane/bg/no")->Set(1);
        page->GetOrCreateLong("plane/zoom/mode")->Set(c.to);
        page->GetOrCreateLong("plane/zoom/time")->Set(c.time);
        CaptureScreenForFade();
        StartScreenFade(new FakeCrossFade(), 2000);
        std::vector<int32_t> boxY;
        int32_t calls = 0;
        harness.onFrame = [&](int32_t) {
            // The pass that read 900 ms set the places drawn by the 37th
            // frame of the layout.
            if (++calls != 37)
                return;
            VeskRootJob* root = harness.Root();
            JobEnum it = root->BeginChildren();
            for (VeskJob* job = root->NextChild(it); job != nullptr; job = root->NextChild(it))
                if (job->GetPriority() == 10001)
                    if (auto* box = dynamic_cast<VeskSpriteBox*>(job))
                        boxY.push_back(int32_t(box->GetPosition()->y));
            root->EndChildren(it);
        };
        director->ApplyPlaneLayout(page, previous);
        harness.onFrame = nullptr;
        ASSERT_EQ(boxY.size(), 2u);
        std::sort(boxY.begin(), boxY.end());
        EXPECT_EQ(boxY[0], c.topY);
        EXPECT_EQ(boxY[1], c.bottomY);
        EXPECT_FALSE(harness.Fader()->IsFading());
        harness.PumpFrame();
        // Afterwards: the bands are the overlay of a zoom page, gone after.
        ExpectedFrame expected(kWhite);
        if (c.to != 0) {
            expected.Rect(0, 0, 800, 75, 0);
            expected.Rect(0, 525, 800, 600, 0);
        }
        EXPECT_TRUE(FrameMatches(harness, expected));
    }
}

// Damaged or tiny pictures: a background under 2 pixels either way has no
// half-size copy to blur and is shown as it is; a "defzoom" that is not a
// number or far too large gives no picture instead of a crash.
TEST_F(PlanesGoldenTest, TinyBackgroundsAndDamagedZoomsAreHandled)
{
    int filtered = 0;
    GetDirectorSeams().focusOutFilter = [&](IGBg* image, int32_t) {
        ++filtered;
        return ref_ptr<IGBg>(image);
    };
    WritePicture("pic/tiny.pgx", 1, 40, kRed);
    TableEntry("bg", 5, "tiny.pgx");
    ref_ptr<VeskSprite> sprite = director->LoadBgSprite(5, 3);
    ASSERT_TRUE(sprite.IsValid());
    int32_t w = 0, h = 0;
    sprite->GetSize(&w, &h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 40);
    EXPECT_EQ(filtered, 0);
    // A picture large enough is blurred once and then taken from the cache.
    WritePicture("pic/bg1.pgx", 800, 600, kRed);
    TableEntry("bg", 1, "bg1.pgx");
    director->LoadBgSprite(1, 3);
    director->LoadBgSprite(1, 3);
    EXPECT_EQ(filtered, 1);

    for (const char* zoom : {"nan", "1e30", "-1e30"}) {
        SCOPED_TRACE(zoom);
        WritePicture("pic/cg3.pgx", 800, 600, kBlue);
        TableEntry("cg", 3, "cg3.pgx", zoom);
        IGCDBNode* page = player->NextPage();
        page->GetOrCreateLong("plane/cg/no")->Set(3);
        director->ShowPlanes(page);
        harness.PumpFrame();
        // Not a number: size 0, nothing drawn on the black canvas. The huge
        // ones saturate; what the scaler makes of them is its own affair.
        if (std::string(zoom) == "nan") {
            EXPECT_EQ(harness.PixelAt(400, 300), 0u);
        }
    }
}

} // namespace
