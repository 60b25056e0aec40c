// The distortion as frames: with both rates 0 every inner grid point sits a
// quarter cell (50 pixels) below its rest place, so on 200-pixel cells the
// picture's rows 0-199 fill rows 0-249 and rows 200-399 fill 250-449; the
// painter draws the bands where that puts them. The fade lays the plain
// picture over with the inverse opacity.
#include <gtest/gtest.h>

#include <random>

#include "director/Effect_Yugami.h"
#include "director/tests/DirectorFixture.h"
#include "director/tests/HarnessPainter.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskRootJob.h"
#include "platform/CrtRand.h"
#include "scenario/ScenarioTree.h"
#include "sprite/VeskSpriteBox.h"

namespace {

// The C run time's generator rule, written here to count draws.
struct ReferenceRand {
    uint32_t x;
    int Next()
    {
        x = x * 214013u + 2531011u;
        return int((x >> 16) & 0x7FFF);
    }
};

// An 800 x 600 picture of opaque noise.
ref_ptr<IGBg> NoiseImage(uint32_t seed)
{
    ref_ptr<IGBg> made;
    EXPECT_TRUE(SUCCEEDED(CreateInstance(CLSID_VeskBg, &made)));
    made->Create(800, 600, false, false);
    std::mt19937 random(seed);
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
            made->GetRowTable()[y][x] = random() | 0xFF000000u;
    return made;
}

class Distortion : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        const struct {
            int32_t top, bottom;
            uint32_t abgr;
        } bands[] = {{0, 100, 0xFF0000FF}, {100, 200, 0xFF00FF00}, {200, 400, 0xFFFF0000}, {400, 600, 0xFFFFFFFF}};
        for (auto& b : bands) {
            ref_ptr<VeskSpriteBox> box = CreateSpriteBox();
            box->SetSize(800, b.bottom - b.top);
            box->SetPosition(0, b.top, 0);
            box->SetColor(b.abgr);
            harness.Root()->AddChild(box.Get(), 0);
            boxes.push_back(box);
        }
        harness.PumpFrame();
    }
    void Yugami(const char* fadeIn, const char* fadeOut)
    {
        IGCDBNode* command = player->Page()->GetOrCreateNode("effect/line/1");
        SetTreeString(command, "command", "yugami");
        for (auto [k, v] : {std::pair{"id", "y"}, {"lx", "200"}, {"ly", "200"}, {"rad_rate", "0"}, {"spd_rate", "0"},
                            {"fadein_time", fadeIn}, {"fadeout_time", fadeOut}})
            SetTreeString(command, (std::string("param/") + k).c_str(), v);
        director->RunPageEffects(player->Page());
    }
    void Stop()
    {
        player->NextPage();
        IGCDBNode* command = player->Page()->GetOrCreateNode("effect/line/1");
        SetTreeString(command, "command", "stop");
        SetTreeString(command, "param/id", "y");
        director->RunPageEffects(player->Page());
    }
    int32_t EffectorsOnRoot()
    {
        int32_t n = 0;
        JobEnum e = harness.Root()->BeginChildren();
        while (VeskJob* job = harness.Root()->NextChild(e))
            if (dynamic_cast<VeskEffectDistortion*>(job) != nullptr)
                ++n;
        harness.Root()->EndChildren(e);
        return n;
    }
    static ExpectedFrame Bands(int32_t redEnd, int32_t greenEnd, int32_t blueEnd)
    {
        ExpectedFrame f(0xFFFFFF);
        f.Rect(0, 0, 800, redEnd, 0xFF0000);
        f.Rect(0, redEnd, 800, greenEnd, 0x00FF00);
        f.Rect(0, greenEnd, 800, blueEnd, 0x0000FF);
        return f;
    }
    // Every row away from the band edges (one row either side may differ).
    ::testing::AssertionResult RowsMatch(const ExpectedFrame& want, std::vector<int32_t> edges, int32_t tolerance = 0)
    {
        for (int32_t y = 0; y < 600; ++y) {
            bool nearEdge = false;
            for (int32_t e : edges)
                nearEdge = nearEdge || (y >= e - 1 && y <= e);
            if (nearEdge)
                continue;
            for (int32_t x : {0, 1, 399, 400, 799}) {
                const uint32_t got = harness.PixelAt(x, y), w = want.At(x, y);
                for (int s = 0; s < 24; s += 8)
                    if (std::abs(int32_t((got >> s) & 0xFF) - int32_t((w >> s) & 0xFF)) > tolerance)
                        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") " << std::hex << got
                                                             << " want " << w;
            }
        }
        return ::testing::AssertionSuccess();
    }
    std::vector<ref_ptr<VeskSpriteBox>> boxes;
};

TEST_F(Distortion, InnerPointsPulledDownAQuarterCell)
{
    CrtSrand(77);
    Yugami("0", "0");
    harness.PumpFrames(3);
    EXPECT_TRUE(RowsMatch(Bands(125, 250, 450), {125, 250, 450}));
    ReferenceRand reference{77};
    for (int i = 0; i < 60; ++i)
        reference.Next();
    EXPECT_EQ(CrtRand(), reference.Next()) << "a 5 x 4 grid draws 60 numbers";

    Stop();
    harness.PumpFrames(4);
    EXPECT_TRUE(FrameMatches(harness, Bands(100, 200, 400))) << "the plain picture after the fade-out";
    EXPECT_EQ(EffectorsOnRoot(), 0);
}

TEST_F(Distortion, FadeInBlendsThePlainPictureOver)
{
    Yugami("1000", "0");
    harness.PumpFrames(20);  // 500 ms after the setup: alpha 127
    ExpectedFrame want = Bands(125, 250, 450);
    // Where the two pictures differ, the distorted one at 127 under the
    // plain one at 128: rows 100-124 red under green, 200-249 green under
    // blue, 400-449 blue under white.
    want.Rect(0, 100, 800, 125, 0x7F8000);
    want.Rect(0, 200, 800, 250, 0x007F80);
    want.Rect(0, 400, 800, 450, 0x8080FF);
    // Within 2: the opacity blend rounds in 256ths.
    EXPECT_TRUE(RowsMatch(want, {100, 125, 200, 250, 400, 450}, 2));
    Stop();
    harness.PumpFrames(6);  // fade-out 0, state 4, the job's and the effector's detaches
    EXPECT_EQ(EffectorsOnRoot(), 0);
}

TEST_F(Distortion, EffectorLeavesWithItsJobInAnyState)
{
    Yugami("0", "5000");
    harness.PumpFrames(3);
    EXPECT_EQ(EffectorsOnRoot(), 1);
    // The director ends: its base job and the jobs under it go.
    director->End();
    harness.PumpFrames(3);
    EXPECT_EQ(EffectorsOnRoot(), 0) << "no distortion over every later screen";
    EXPECT_TRUE(FrameMatches(harness, Bands(100, 200, 400)));
    director->Begin();
}

// A fade time beyond what the job's clock can reach (it counts 32-bit
// milliseconds) is brought within it: one frame a quarter of that range long
// ends the fade-in, where a fade of INT32_MAX ms waited for ever. (Every
// clock of the stage counts that frame: a second one would overflow them.)
TEST_F(Distortion, FadeTimesEndWithinTheClocksReach)
{
    Yugami("2147483647", "0");
    harness.SetStep(1 << 30);
    harness.PumpFrame();
    harness.SetStep(25);
    auto* job = static_cast<Effect_Yugami*>(director->GetRunningEffect("y"));
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->GetState(), 2) << "faded in";
}

TEST(DistortionGrid, PointsAndCellSizes)
{
    // The grid is one point more than there are cells each way, the last
    // column and row held to the picture's edge: 800 / 8 + 1 = 101 columns
    // and 600 / 8 + 1 = 76 rows for 8-pixel cells. Cells wider or taller
    // than the picture give its two edges; cells below 1 give no grid, and
    // so do cells narrower than 4 pixels, whose points cannot move (the
    // radius, a quarter of the width, is 0). Flat cells that would give
    // more cells than the 200 x 150 of 4 x 4 pixels are made the least
    // height that gives no more: 800 / 8 = 100 cells across leave 299 rows
    // of them (101 x 300 points would be more than 201 x 151), and
    // 600 / 299 rounded up is 3.
    struct Case {
        const char* name;
        int32_t cw, ch;
        int64_t columns, rows;
        int32_t lastX, lastY;
        int32_t usedWidth;
    } cases[] = {
        {"200 on 800 x 600", 200, 200, 5, 4, 800, 600, 200},
        {"300 wide", 300, 200, 4, 4, 800, 600, 300},
        {"8 x 8", 8, 8, 101, 76, 800, 600, 8},
        {"4 x 4, the finest grid whose points move", 4, 4, 201, 151, 800, 600, 4},
        {"cells 100 x 1, fewer than the 4 x 4 grid's", 100, 1, 9, 601, 800, 600, 100},
        {"4 x 1 made 4 x 4", 4, 1, 201, 151, 800, 600, 4},
        {"4 x 3 made 4 x 4", 4, 3, 201, 151, 800, 600, 4},
        {"8 x 1 made 8 x 3", 8, 1, 101, 201, 800, 600, 8},
        {"cell 0: no grid", 0, 200, 0, 0, 0, 0, 0},
        {"negative cell: no grid", 200, -5, 0, 0, 0, 0, 0},
        {"1 x 1: no grid", 1, 1, 0, 0, 0, 0, 0},
        {"3 wide: no grid", 3, 100, 0, 0, 0, 0, 0},
        {"wider than the picture", INT32_MAX, 200, 2, 4, 800, 600, 800},
        {"taller than the picture", 100, INT32_MAX, 9, 2, 800, 600, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<VeskEffectDistortion::DistortionPulugin> plugin(
            new VeskEffectDistortion::DistortionPulugin(c.cw, c.ch, 1.0f, 1.0f));
        plugin->BuildGrid(800, 600);
        EXPECT_EQ(plugin->GetColumns(), c.columns);
        EXPECT_EQ(plugin->GetRows(), c.rows);
        if (c.columns == 0) {
            EXPECT_TRUE(plugin->GetPoints().empty());
            continue;
        }
        EXPECT_EQ(plugin->GetPoints().size(), size_t(c.columns * c.rows));
        const auto& last = plugin->GetPoints().back();
        EXPECT_EQ(last.restX, c.lastX);
        EXPECT_EQ(last.restY, c.lastY);
        plugin->MovePoints(0);
        const auto& inner = plugin->GetPoints()[size_t(c.columns) + 1];
        EXPECT_FLOAT_EQ(inner.radius, float(c.usedWidth / 4)) << "a quarter cell at t = 0";
        EXPECT_EQ(plugin->GetPoints().front().x, 0) << "edge points stay";
    }
}

// Cells narrower than 4 pixels: no point can move (the radius is a quarter
// of the width, 0), so the mesh stays at rest and the frame is the plain
// picture at any time and strength. It is drawn without a grid (cells of 1
// pixel were half a million quads a frame), and the generator gives the
// three numbers a point for the points of the grid all the same: 801 x 601
// of them for cells of 1 pixel.
TEST(DistortionGrid, CellsTooNarrowToMoveDrawThePlainPicture)
{
    const struct {
        const char* name;
        int32_t cw, ch;
        int64_t points;
    } cases[] = {
        {"1 x 1", 1, 1, 801 * 601},
        {"3 x 2", 3, 2, 268 * 301},
    };
    ref_ptr<IGBg> picture = NoiseImage(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CrtSrand(9);
        ref_ptr<VeskEffectDistortion> effector(new VeskEffectDistortion(c.cw, c.ch, 1.0f, 1.0f));
        VeskEffectDistortion::DistortionPulugin* mesh = effector->GetDistortion();
        mesh->Attach(effector.Get());
        mesh->BuildGrid(800, 600);
        ReferenceRand reference{9};
        for (int64_t i = 0; i < 3 * c.points; ++i)
            reference.Next();
        EXPECT_EQ(CrtRand(), reference.Next());
        for (auto [t, alpha] : {std::pair{0, 255}, {1234, 255}, {98765, 100}}) {
            SCOPED_TRACE(t);
            effector->SetAlpha(uint8_t(alpha));
            mesh->MovePoints(t);
            ref_ptr<IGBg> frame = NoiseImage(2);
            const RECT all{0, 0, 800, 600};
            mesh->Draw(frame.Get(), &all, picture.Get());
            int32_t differing = 0;
            for (int32_t y = 0; y < 600; ++y)
                for (int32_t x = 0; x < 800; ++x)
                    differing += frame->GetRowTable()[y][x] != picture->GetRowTable()[y][x] ? 1 : 0;
            EXPECT_EQ(differing, 0);
        }
    }
}

// Each cell is a quad drawn every frame and each point moved every frame:
// no grid holds more of either than the grid of 4 x 4 pixel cells on the
// same picture, so that the distortions a page may hold cost a frame no
// more than as many of those; and every grid of cells at least 4 x 4
// pixels is the grid of its own cell size.
TEST(DistortionGrid, NoGridCostsMoreThanCellsOfFourByFour)
{
    const auto across = [](int64_t size, int64_t cell) { return (cell + size - 1) / cell; };
    for (auto [w, h] : {std::pair{800, 600}, {801, 601}, {37, 5}, {3, 2}}) {
        const int64_t maxCells = across(w, 4) * across(h, 4);
        const int64_t maxPoints = (across(w, 4) + 1) * (across(h, 4) + 1);
        for (int32_t cw : {4, 5, 7, 8, 13, 100, 799, INT32_MAX})
            for (int32_t ch : {1, 2, 3, 4, 5, 9, 600, INT32_MAX}) {
                SCOPED_TRACE(testing::Message() << w << " x " << h << ", cells " << cw << " x " << ch);
                ref_ptr<VeskEffectDistortion::DistortionPulugin> plugin(
                    new VeskEffectDistortion::DistortionPulugin(cw, ch, 1.0f, 1.0f));
                plugin->BuildGrid(w, h);
                const int64_t columns = plugin->GetColumns(), rows = plugin->GetRows();
                ASSERT_GE(columns, 2);
                ASSERT_GE(rows, 2);
                EXPECT_LE((columns - 1) * (rows - 1), maxCells);
                EXPECT_LE(columns * rows, maxPoints);
                EXPECT_EQ(columns, across(w, std::min(cw, w)) + 1);
                if (ch >= 4) {
                    EXPECT_EQ(rows, across(h, std::min(ch, h)) + 1);
                }
                EXPECT_EQ(plugin->GetPoints().back().restY, h) << "the last row is held to the edge";
            }
    }
}

// Cells 4 x 1 are made 4 x 4: the points are those a grid of 4 x 4 pixel
// cells takes from the same generator, and the generator then gives the
// numbers of the 201 x 601 points asked for, so that its later numbers are
// the same as without the bound.
TEST(DistortionGrid, FlatCellsTakeTheGeneratorsNumbersOfTheGridAsked)
{
    CrtSrand(9);
    ref_ptr<VeskEffectDistortion::DistortionPulugin> square(
        new VeskEffectDistortion::DistortionPulugin(4, 4, 1.0f, 1.0f));
    square->BuildGrid(800, 600);
    CrtSrand(9);
    ref_ptr<VeskEffectDistortion::DistortionPulugin> flat(
        new VeskEffectDistortion::DistortionPulugin(4, 1, 1.0f, 1.0f));
    flat->BuildGrid(800, 600);
    ReferenceRand reference{9};
    for (int64_t i = 0; i < 3 * 201 * 601; ++i)
        reference.Next();
    EXPECT_EQ(CrtRand(), reference.Next());
    ASSERT_EQ(flat->GetPoints().size(), square->GetPoints().size());
    for (int32_t t : {0, 1234, 98765}) {
        SCOPED_TRACE(t);
        square->MovePoints(t);
        flat->MovePoints(t);
        for (size_t i = 0; i < square->GetPoints().size(); ++i) {
            const auto& a = square->GetPoints()[i];
            const auto& b = flat->GetPoints()[i];
            ASSERT_TRUE(a.restX == b.restX && a.restY == b.restY && a.x == b.x && a.y == b.y) << "point " << i;
        }
    }
}

// The root job draws the mesh once per dirty rectangle (a band of rows of
// the screen each), and cells wholly outside a band are passed over there:
// drawn band by band, the finest grid whose points move (cells of 4 pixels)
// gives exactly the picture drawn in one piece.
TEST(DistortionGrid, DrawnBandByBandAsInOnePiece)
{
    ref_ptr<IGBg> picture = NoiseImage(1), whole = NoiseImage(2), banded = NoiseImage(2);
    CrtSrand(5);
    ref_ptr<VeskEffectDistortion::DistortionPulugin> plugin(
        new VeskEffectDistortion::DistortionPulugin(4, 4, 1.0f, 1.0f));
    plugin->BuildGrid(800, 600);
    for (int32_t t : {0, 1234, 98765}) {
        SCOPED_TRACE(t);
        plugin->MovePoints(t);
        const RECT all{0, 0, 800, 600};
        plugin->Draw(whole.Get(), &all, picture.Get());
        for (int32_t top = 0; top < 600; top += 32) {
            const RECT band{0, top, 800, std::min(top + 32, 600)};
            plugin->Draw(banded.Get(), &band, picture.Get());
        }
        int32_t differing = 0;
        for (int32_t y = 0; y < 600; ++y)
            for (int32_t x = 0; x < 800; ++x)
                differing += whole->GetRowTable()[y][x] != banded->GetRowTable()[y][x] ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace
