// The shake as frames: a white 100 x 100 picture on the "cg" layer placed at
// (350, 250) (the painter draws it where it is expected), the screen's
// source rectangle, the axis formula's worked values, and the "%d,%d,%d"
// reading.
#include <gtest/gtest.h>

#include "director/Effect_ShakeLayer.h"
#include "director/SceneEffectMakers.h"
#include "director/tests/DirectorFixture.h"
#include "director/tests/HarnessPainter.h"
#include "graphics/IGDisplay.h"
#include "scenario/ScenarioTree.h"
#include "sprite/VeskSpriteBox.h"

namespace {

class Shake : public DirectorTest {
protected:
    void SetUp() override
    {
        InstallSceneEffectMakers(GetDirectorSeams());
        DirectorTest::SetUp();
        InstallSceneEffectMakers(GetDirectorSeams());
        harness.PumpFrame();
        layer = director->GetLayer("cg");
        ASSERT_NE(layer, nullptr);
        box = CreateSpriteBox();
        box->SetSize(100, 100);
        box->SetColor(0xFFFFFFFFu);
        layer->SetContent(box.Get(), 0);
        layer->SetPosition(350, 250, 0);
        harness.PumpFrame();
    }
    // A shake job as the page effects make it (with an id: continual).
    ref_ptr<Effect_ShakeLayer> Start(std::vector<std::pair<const char*, const char*>> params)
    {
        ref_ptr<IGCDBNode> entry(new VeskCDBNode());
        SetTreeString(entry.Get(), "command", "shake");
        SetTreeString(entry.Get(), "param/id", "s");
        for (auto& [k, v] : params)
            SetTreeString(entry.Get(), (std::string("param/") + k).c_str(), v);
        ref_ptr<Effect_ShakeLayer> job(new Effect_ShakeLayer());
        job->Init("shake", director.Get());
        job->Setup(entry.Get(), player->Page());
        director->GetBaseJob()->AddChild(job.Get(), 0);
        harness.PumpFrame();  // the first frame only starts the clock
        return job;
    }
    static ExpectedFrame BoxAt(int32_t x, int32_t y)
    {
        ExpectedFrame frame;
        frame.Rect(x, y, x + 100, y + 100, 0xFFFFFF);
        return frame;
    }

    IGScLayer* layer = nullptr;
    ref_ptr<VeskSpriteBox> box;
};

TEST_F(Shake, SineMotionOfALayerAndItsEnd)
{
    ref_ptr<Effect_ShakeLayer> job = Start({{"target", "cg"}, {"x", "10,100,0"}, {"time", "100"}});
    const int32_t lefts[] = {360, 350, 340};
    for (int i = 0; i < 3; ++i) {
        harness.PumpFrame();
        SCOPED_TRACE(25 * (i + 1));
        EXPECT_TRUE(FrameMatches(harness, BoxAt(lefts[i], 0))) << "shaken around y 0";
    }
    harness.PumpFrames(3);
    EXPECT_FALSE(job->HasParent());
    EXPECT_TRUE(FrameMatches(harness, BoxAt(350, 0))) << "back at its base, y 0";
}

TEST_F(Shake, EdgedMotionIsNearlyATriangle)
{
    harness.SetStep(13);
    ref_ptr<Effect_ShakeLayer> job = Start({{"target", "cg"}, {"x", "10,100,0"}, {"edge", "1"}});
    harness.PumpFrame();
    EXPECT_TRUE(FrameMatches(harness, BoxAt(355, 0)));
    harness.SetStep(12);
    harness.PumpFrame();  // 25: the end of the first quarter
    EXPECT_TRUE(FrameMatches(harness, BoxAt(360, 0)));
    job->Setup(nullptr, nullptr);
    harness.PumpFrames(2);
}

TEST_F(Shake, DecayCutsTheTimeAndARequestHoldsStill)
{
    ref_ptr<Effect_ShakeLayer> job = Start({{"target", "cg"}, {"x", "10,100,0"}, {"time", "2000,1000,0"}});
    EXPECT_EQ(job->GetTotalTime(), 1000);
    EXPECT_EQ(TreeInt(player->Page(), "page_setting/scene_fade/dynamic"), 0) << "not attached at its setup";
    harness.PumpFrames(21);  // 525: 10 x (1 - 0.525) x sin(pi / 2)
    EXPECT_TRUE(FrameMatches(harness, BoxAt(354, 0)));
    player->requestRunning = true;
    harness.PumpFrame();
    EXPECT_TRUE(FrameMatches(harness, BoxAt(350, 0))) << "still while a request runs";
    player->requestRunning = false;
    harness.PumpFrames(20);
    EXPECT_FALSE(job->HasParent()) << "gone after 1000 ms";
    EXPECT_TRUE(FrameMatches(harness, BoxAt(350, 0)));
}

TEST_F(Shake, ScreenMovesTheSourceRectangle)
{
    ref_ptr<Effect_ShakeLayer> job = Start({{"target", "sc"}, {"x", "10,100,0"}});
    harness.PumpFrame();
    IGDisplay* display = VeskIfSingleton<IGDisplay>::Get(INSTID_Display);
    RECT r{};
    display->GetSourceRect(&r);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{10, 0, 810, 600}));
    job->Setup(nullptr, nullptr);
    harness.PumpFrames(2);
    display->GetSourceRect(&r);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{0, 0, 800, 600}));
}

TEST_F(Shake, StandsTargetMarksTheSceneMoving)
{
    ref_ptr<Effect_ShakeLayer> job = Start({{"target", "st"}, {"x", "10,100,0"}});
    job->Setup(player->Page()->GetOrCreateNode("effect/continual/s"), player->Page());
    EXPECT_EQ(TreeInt(player->Page(), "page_setting/scene_fade/dynamic"), 1);
    EXPECT_FALSE(fakes->stands->asked.empty()) << "st0 to st9 asked of the stand manager";
    job->Setup(nullptr, nullptr);
    harness.PumpFrames(2);
}

// A stand that enters while the stands shake has no base recorded by the
// shake: it stays where it was put, during the shake and after it.
TEST_F(Shake, StandEnteringDuringTheShakeKeepsItsPlace)
{
    ref_ptr<Effect_ShakeLayer> job = Start({{"target", "st"}, {"x", "10,100,0"}, {"time", "100"}});
    IGScLayer* stand = director->CreateLayer("entering", 10);
    ASSERT_NE(stand, nullptr);
    ref_ptr<VeskSpriteBox> green = CreateSpriteBox();
    green->SetSize(50, 50);
    green->SetColor(0xFF00FF00u);
    stand->SetContent(green.Get(), 0);
    stand->SetPosition(100, 400, 0);
    fakes->stands->standLayer = stand;  // st3 from now on
    ExpectedFrame expected;
    expected.Rect(350, 250, 450, 350, 0xFFFFFF);
    expected.Rect(100, 400, 150, 450, 0x00FF00);
    for (int i = 0; i < 3; ++i) {
        harness.PumpFrame();
        SCOPED_TRACE(25 * (i + 1));
        EXPECT_TRUE(FrameMatches(harness, expected));
    }
    harness.PumpFrames(3);
    EXPECT_FALSE(job->HasParent());
    EXPECT_TRUE(FrameMatches(harness, expected)) << "still in its place after the shake";
    fakes->stands->standLayer = nullptr;
}

TEST_F(Shake, OneShotCommandWaitsForItsEnd)
{
    IGCDBNode* command = player->Page()->GetOrCreateNode("effect/line/1");
    SetTreeString(command, "command", "shake");
    SetTreeString(command, "param/x", "10,100,0");
    const uint32_t start = harness.Now();
    EXPECT_EQ(director->ExecEffectCommand(command, player->Page(), false), S_OK);
    EXPECT_GE(harness.Now() - start, 1000u) << "1000 ms without time";
    EXPECT_LT(harness.Now() - start, 1100u);

    // Under a base job outside the live tree the shake would never end.
    ref_ptr<VeskSprite> base(director->GetBaseJob());
    base->Detach();
    harness.PumpFrames(2);
    const uint32_t before = harness.Now();
    EXPECT_EQ(director->ExecEffectCommand(command, player->Page(), false), S_OK);
    EXPECT_EQ(harness.Now(), before);
}

TEST(ShakeAxis, WorkedValues)
{
    struct Case {
        const char* name;
        int32_t a, p, f, edge, t;
        float want;
    } cases[] = {
        {"sine quarter", 10, 100, 0, 0, 25, 10},
        {"sine half", 10, 100, 0, 0, 50, 0},
        {"sine three quarters", 10, 100, 0, 0, 75, -10},
        {"edge quarter", 10, 100, 0, 1, 25, 10},
        {"edge at 13 ms", 10, 100, 0, 1, 13, 5.2f},
        {"edge third quarter", 10, 100, 0, 1, 60, -4},
        {"zero period", 10, 0, 0, 0, 25, 0},
        {"period 2 with edge", 10, 2, 0, 1, 25, 0},
        {"negative time: quarter -1 gives no offset", 10, 100, -30, 1, 0, 0},
        {"negative time within the first quarter", 10, 100, -10, 1, 0, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Effect_ShakeLayer::AxisOffset(c.a, c.p, c.f, c.edge, c.t, 1.0f), c.want, 0.3f);
    }
}

TEST(ShakeAxis, ReadsThreeNumbersAsTheCFormat)
{
    struct Case {
        const char* text;
        int32_t a, b, c;
    } cases[] = {
        {"10,100,0", 10, 100, 0}, {"", 0, 0, 0},    {"5", 5, 0, 0},          {" 5, 6", 5, 6, 0},
        {"5 ,6", 5, 0, 0},        {"x,1", 0, 0, 0}, {"-3,+4,7,9", -3, 4, 7}, {"99999999999,1", INT32_MAX, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t v[3] = {7, 7, 7};
        ScanThreeInts(c.text, v);
        EXPECT_EQ(v[0], c.a);
        EXPECT_EQ(v[1], c.b);
        EXPECT_EQ(v[2], c.c);
    }
}

}  // namespace

// A one-shot shake holds the page until it ends. Its time is brought within
// what its clock (32-bit milliseconds) can pass, so that the longest time a
// cell can write ends after one frame a quarter of that range long instead
// of holding the page for ever. (One such frame only: a second would
// overflow every clock of the stage.)
TEST_F(Shake, OneShotTimeEndsWithinTheClocksReach)
{
    IGCDBNode* command = player->Page()->GetOrCreateNode("effect/line/1");
    SetTreeString(command, "command", "shake");
    SetTreeString(command, "param/x", "10,100,0");
    SetTreeString(command, "param/time", "2147483647");
    int32_t frames = 0;
    harness.onFrame = [&](int32_t) { harness.SetStep(++frames == 1 ? 1 << 30 : 25); };
    harness.quitAtFrame = harness.FrameCount() + 5;
    bool quit = false;
    try {
        EXPECT_EQ(director->ExecEffectCommand(command, player->Page(), false), S_OK);
    } catch (const VeskAppQuitException&) {
        quit = true;
    }
    harness.onFrame = nullptr;
    harness.quitAtFrame = 0;
    EXPECT_FALSE(quit) << "still shaking after " << frames << " frames";
    EXPECT_LE(frames, 3) << "the clock started, one long frame, the shake gone";
}
