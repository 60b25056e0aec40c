// The stand manager on real scene layers under the harness's clock and
// scene fader. Expected places come from the arrangement rule and the
// B-spline weights worked by hand (1/6, 4/6, 1/6 at a knot).
#include <gtest/gtest.h>

#include "director/ScreenFade.h"
#include "director/VeskScLayer.h"
#include "director/VeskStandMng.h"
#include "director/harness/DirectorHarness.h"
#include "storage/StorageCreators.h"
#include "tests/support/AllocationWatch.h"

namespace {

class StandMngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GetDirectorSeams();
        GetDirectorSeams().makeLayer = []() { return ref_ptr<IGScLayer>(new VeskScLayer()); };
        parent = ref_ptr<VeskSprite>(new VeskSprite());
        harness.Root()->AddChild(parent.Get(), 0);
        mng = ref_ptr<VeskStandMng>(new VeskStandMng(nullptr));
        parent->AddChild(mng.Get(), 0);
        mng->Reset();
        page = CreateCDBNode();
    }
    void TearDown() override
    {
        mng->Clear();
        mng->Detach();
        parent->Detach();
        harness.PumpFrame();
        GetDirectorSeams() = saved;
    }
    IGCDBNode* Node(int32_t slot, const char* name, int32_t face = 1)
    {
        IGCDBNode* n = page->GetOrCreateNode(("plane/stand/" + std::to_string(slot)).c_str());
        n->GetOrCreateString("name")->Set(name);
        n->GetOrCreateString("cloth")->Set("uniform");
        n->GetOrCreateLong("face")->Set(face);
        return n;
    }
    void Put(int32_t slot, const char* name)
    {
        mng->SetStand(new VeskSprite(), slot, 0, Node(slot, name));
    }
    // Shows a page of the named stands as the director does: compare, set,
    // mark, leave, arrange.
    void Page(std::vector<std::pair<int32_t, const char*>> stands)
    {
        mng->ClearUsed();
        for (auto [slot, name] : stands) {
            Put(slot, name);
            mng->MarkUsed(name);
        }
        mng->MarkLeaving();
        mng->ApplyMoves();
    }
    IGScLayer* Layer(const char* name) { return mng->GetStandLayer(mng->GetStandSlot(name)); }
    int32_t X(const char* name) { return int32_t(Layer(name)->GetPosition()->x); }
    int32_t Y(const char* name) { return int32_t(Layer(name)->GetPosition()->y); }
    // Pumps until the manager's clocks have run ms after the move started.
    void Run(int32_t ms)
    {
        harness.PumpFrames(ms / harness.Step());
    }

    DirectorSeams saved;
    DirectorHarness harness;
    ref_ptr<VeskSprite> parent;
    ref_ptr<VeskStandMng> mng;
    ref_ptr<IGCDBNode> page;
};

TEST(MvBspline, EndsAndKnots)
{
    const std::vector<float> values{0.0f, 1.0f, 1.0f};
    mv_bspline curve(values);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 1.0f);
    EXPECT_NEAR(curve.Evaluate(0.5f), 5.0f / 6.0f, 1e-6);
}

TEST_F(StandMngTest, WorkedPathsOfThreeAndTwoPoints)
{
    struct Case {
        const char* name;
        const char* path;
        const char* time;
        std::vector<std::tuple<int32_t, int32_t, int32_t>> at;  // ms, x, y
        int32_t endX, endY, total;
    } cases[] = {
        {"three points, 500 per segment", "0,0|100,0|100,100", "500", {{500, 83, 16}}, 100, 100, 1000},
        // Two points take the B-spline too.
        {"two points over 700", "500,0|200,0", "700", {{175, 478, 0}, {350, 350, 0}, {525, 221, 0}}, 200, 0, 700},
    };
    harness.SetStep(25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(0, "a");
        mng->SetMove("a", c.path, c.time, 2, 0);
        EXPECT_TRUE(mng->HasMoves());
        harness.PumpFrame();  // starts the clock
        int32_t now = 0;
        for (auto [ms, x, y] : c.at) {
            harness.SetStep(ms - now);
            harness.PumpFrame();
            now = ms;
            EXPECT_EQ(X("a"), x) << ms;
            EXPECT_EQ(Y("a"), y) << ms;
        }
        harness.SetStep(c.total - now);
        harness.PumpFrame();
        harness.SetStep(25);
        harness.PumpFrames(2);
        EXPECT_EQ(X("a"), c.endX);
        EXPECT_EQ(Y("a"), c.endY);
        EXPECT_FALSE(mng->HasMoves());
    }
}

// A frame moves a stand on by one segment of its path at most: a frame
// longer than its segment moves on to the next one and drops the rest of
// its time. So 0 ms segments take a frame a point, and 5 ms segments at 60
// frames a second (17 ms frames here) advance one a frame, not three. A
// segment time is brought within what the clock can reach: one frame a
// quarter of that range long passes a segment of INT32_MAX ms.
TEST_F(StandMngTest, AFrameMovesOnOneSegment)
{
    const struct {
        const char* name;
        const char* path;
        const char* time;
        int32_t step;    // ms a frame
        int32_t frames;  // after the start, until the move has ended
        int32_t endX, endY;
    } cases[] = {
        {"0 ms segments", "0,0|10,0|20,0|30,0|40,50", "0", 25, 4, 40, 50},
        {"5 ms segments at 60 frames a second", "0,0|10,0|20,0|30,0|40,0|50,0|60,70", "5", 17, 6, 60, 70},
        {"a segment of INT32_MAX ms", "0,0|100,0", "2147483647", 1 << 30, 1, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(0, "a");
        // The frame that starts the clock is a short one: two frames a
        // quarter of the clock's range long would overflow the stage's
        // clocks.
        harness.SetStep(25);
        mng->SetMove("a", c.path, c.time, 2, 0);
        harness.PumpFrame();  // starts the clock
        ASSERT_EQ(mng->GetMoveSegment("a"), 0);
        harness.SetStep(c.step);
        for (int32_t frame = 1; frame < c.frames; ++frame) {
            harness.PumpFrame();
            EXPECT_EQ(mng->GetMoveSegment("a"), frame);
        }
        harness.PumpFrame();
        EXPECT_FALSE(mng->HasMoves());
        EXPECT_EQ(X("a"), c.endX);
        EXPECT_EQ(Y("a"), c.endY);
    }
    harness.SetStep(25);
}

// A frame's work does not grow with the path: the path is read once, when
// the move is set, and a frame visits one point of it at most. On a path
// of 100,000 points a frame requests no more memory than on one of thirty
// (before, every frame read the whole path again: 66 ms a frame), and each
// frame moves on by one point (a long frame once walked every 0 ms segment
// it covered).
TEST_F(StandMngTest, AFramesWorkDoesNotGrowWithThePath)
{
    auto points = [](int32_t count) {
        std::string path;
        for (int32_t i = 0; i < count; ++i)
            path += (i ? "|" : "") + std::to_string(i % 800 - 400) + "," + std::to_string(i % 600 - 300);
        return path;
    };
    const int32_t kFrames = 20;
    uint64_t shortPathBytes = 0;
    for (int32_t count : {kFrames + 10, 100000}) {
        SCOPED_TRACE(count);
        Put(0, "a");
        mng->SetMove("a", points(count).c_str(), "0", 2, 0);
        harness.PumpFrame();  // starts the clock
        uint64_t bytes = 0;
        for (int32_t frame = 1; frame <= kFrames; ++frame) {
            AllocationWatch watch;
            harness.PumpFrame();
            bytes = std::max(bytes, watch.Total());
            EXPECT_EQ(mng->GetMoveSegment("a"), frame);
        }
        if (count != 100000)
            shortPathBytes = bytes;
        else
            EXPECT_LE(bytes, shortPathBytes) << "the most a frame requested";
        mng->FinishMoves(2);
        harness.PumpFrame();
    }
}

TEST_F(StandMngTest, ArrangementOfOneToFiveStands)
{
    const char* names[5] = {"a", "b", "c", "d", "e"};
    const std::vector<std::vector<int32_t>> places = {
        {0}, {-200, 200}, {-200, 0, 200}, {-200, -67, 66, 199}, {-200, -100, 0, 100, 200}};
    for (size_t count = 1; count <= 5; ++count) {
        SCOPED_TRACE(count);
        mng->Reset();
        std::vector<std::pair<int32_t, const char*>> stands;
        for (size_t i = 0; i < count; ++i)
            stands.push_back({int32_t(i), names[i]});
        Page(stands);
        Run(800);
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(X(names[i]), places[count - 1][i]) << names[i];
            EXPECT_EQ(Layer(names[i])->GetAlpha(), 255);
        }
        EXPECT_FALSE(mng->HasMoves());
    }
}

TEST_F(StandMngTest, EntriesAndExits)
{
    // A single new stand fades in where it stands.
    Page({{0, "a"}});
    harness.PumpFrame();
    Run(350);
    EXPECT_EQ(X("a"), 0);
    EXPECT_GT(Layer("a")->GetAlpha(), 100);
    EXPECT_LT(Layer("a")->GetAlpha(), 160);
    Run(400);
    // A second joins from x = 500 (target 200) fading in; the first slides
    // to -200.
    Page({{0, "a"}, {1, "b"}});
    harness.PumpFrame();
    Run(200);
    EXPECT_GT(X("b"), 200);
    EXPECT_LT(X("b"), 500);
    EXPECT_LT(X("a"), 0);
    EXPECT_GT(X("a"), -200);
    Run(800);
    EXPECT_EQ(X("a"), -200);
    EXPECT_EQ(X("b"), 200);
    // One of two leaves: to +500 by the sign of its place, then removed.
    Page({{0, "a"}});
    EXPECT_EQ(mng->GetLeaving().size(), 1u);
    Run(800);
    EXPECT_EQ(mng->GetStandSlot("b"), -1);
    EXPECT_EQ(X("a"), 0);
    // The only stand leaving fades out on its way to (0, 0).
    Page({});
    harness.PumpFrame();
    Run(350);
    EXPECT_EQ(X("a"), 0);
    EXPECT_LT(Layer("a")->GetAlpha(), 160);
    Run(400);
    EXPECT_TRUE(mng->GetStands().empty());
}

TEST_F(StandMngTest, SceneModePlacesAtOnceAndDropsLeaversNextFrame)
{
    Page({{0, "a"}, {1, "b"}});
    Run(800);
    mng->SetMoveMode("Scene");
    EXPECT_EQ(mng->GetMoveMode(), 0) << "names are case-sensitive";
    mng->SetMoveMode("scene");
    Page({{0, "a"}});
    EXPECT_FALSE(Layer("b")->IsVisible()) << "hidden at once";
    EXPECT_EQ(X("a"), 0) << "placed at once";
    harness.PumpFrame();
    harness.PumpFrame();
    EXPECT_EQ(mng->GetStandSlot("b"), -1);
}

TEST_F(StandMngTest, MovesWaitForTheSceneFade)
{
    struct Hold final : VeskCountWord<Hold, IGFaderPlugin> {
        int32_t GetCaps() override { return 0x1001; }
        HRESULT Begin(int32_t, IGBg*) override { return S_OK; }
        HRESULT BeginEx(int32_t, IGBg*, IGBg*) override { return S_OK; }
        HRESULT Update(int32_t, int32_t, IGBg*) override { return S_OK; }
        HRESULT End() override { return S_OK; }
        HRESULT Draw(IGBg*, const RECT*, IGBg*) override { return S_OK; }
    };
    Put(0, "a");
    CaptureScreenForFade();
    StartScreenFade(new Hold(), 500);
    mng->SetMove("a", "0,0|100,0", "100", 2, 0);
    Run(300);
    EXPECT_EQ(X("a"), 0) << "not started while the fade runs";
    Run(600);
    EXPECT_EQ(X("a"), 100);
}

TEST_F(StandMngTest, FinishMovesByLevel)
{
    Put(0, "a");
    Put(1, "b");
    mng->SetMove("a", "0,0|50,0", "1000", 1, 0);
    mng->SetMove("b", "0,0|70,0", "1000", 2, 0);
    harness.PumpFrame();
    mng->FinishMoves(1);
    harness.PumpFrame();
    EXPECT_EQ(X("a"), 50);
    EXPECT_EQ(mng->GetMoveCount(), 1u) << "the scripted move runs on";
    mng->SetWaitLevel(3);
    mng->FinishMoves(2);
    harness.PumpFrame();
    EXPECT_EQ(X("b"), 70);
    EXPECT_EQ(mng->GetMoveCount(), 0u);
    EXPECT_EQ(mng->GetWaitLevel(), 0);
}

TEST_F(StandMngTest, ComparisonByMode)
{
    Page({{0, "a"}});
    Run(800);
    struct Case {
        const char* name;
        const char* mode;
        std::function<void()> page;
        bool changed;
    } cases[] = {
        {"stmove: only a new stand", "stmove", [&] { mng->CompareStand(0, Node(0, "a")); mng->CompareStand(1, Node(1, "b")); }, false},
        {"history: a new stand", "history", [&] { mng->CompareStand(0, Node(0, "a")); mng->CompareStand(1, Node(1, "b")); }, true},
        {"history: a stand gone", "history", [&] {}, true},
        {"stmove: another face", "stmove", [&] { mng->CompareStand(0, Node(0, "a", 2)); }, true},
        {"scene: always", "scene", [&] { mng->CompareStand(0, Node(0, "a")); }, true},
        {"stmove: a null node does nothing", "stmove", [&] { mng->CompareStand(0, nullptr); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page = CreateCDBNode();
        mng->SetMoveMode(c.mode);
        mng->ResetCompare();
        c.page();
        EXPECT_EQ(mng->IsChanged(), c.changed);
    }
    mng->ResetMoveMode();
    ref_ptr<IGCDBNode> empty = CreateCDBNode();
    page = CreateCDBNode();
    Node(3, "a");
    mng->CheckSceneMode(empty.Get(), page.Get());
    EXPECT_EQ(mng->GetMoveMode(), 1) << "stands on an empty stage";
}

TEST_F(StandMngTest, SameNameWithNewSlotKeepsOneEntry)
{
    Put(3, "a");
    Put(5, "b");
    Put(7, "a");
    ASSERT_EQ(mng->GetStands().size(), 2u);
    EXPECT_EQ(mng->GetStands().front().name, "b");
    EXPECT_EQ(mng->GetStandSlot("a"), 7);
}

// The mends: moves that cannot run do not hold a wait; a stand named again
// while leaving stays; "history" paths end at their last point.
TEST_F(StandMngTest, Mends)
{
    mng->SetMove("ghost", "0,0|10,0", "100", 2, 0);
    EXPECT_FALSE(mng->HasMoves()) << "no such stand yet";
    EXPECT_EQ(mng->GetMoveCount(), 1u);
    Put(0, "ghost");
    EXPECT_TRUE(mng->HasMoves()) << "the stand came";
    mng->SetMove("ghost", "", "100", 2, 0);
    EXPECT_FALSE(mng->HasMoves()) << "a path without points";

    mng->Reset();
    Page({{0, "a"}, {1, "b"}});
    Run(800);
    Page({{0, "a"}});
    ASSERT_EQ(mng->GetLeaving().size(), 1u);
    mng->MarkUsed("b");
    EXPECT_TRUE(mng->GetLeaving().empty());
    Run(800);
    EXPECT_EQ(mng->GetStandSlot("b"), 1) << "still on the stage";

    mng->SetMoveMode("history");
    mng->SetMove("a", "0,0|10,0|30,40", "500", 2, 0);
    harness.PumpFrame();
    harness.PumpFrame();
    EXPECT_EQ(X("a"), 30);
    EXPECT_EQ(Y("a"), 40);
    EXPECT_FALSE(mng->HasMoves());

    // Script numbers beyond 32 bits saturate instead of wrapping.
    mng->ResetMoveMode();
    mng->SetMove("a", "99999999999,0|0,0", "3000000000", 2, 0);
    Run(100);
    EXPECT_GT(Layer("a")->GetPosition()->x, 2.0e9f);
}

} // namespace
