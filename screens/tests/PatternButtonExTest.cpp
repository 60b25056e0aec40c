// The screens' pattern button on the director harness: its look follows the
// button's states through the pattern table, it keeps the focus the keys
// gave it, and its tip text answers at every level.
#include <gtest/gtest.h>

#include "director/harness/DirectorHarness.h"
#include "game/tests/GameWindowSupport.h"
#include "graphics/IGBgMng.h"
#include "screens/PatternButtonEx.h"

namespace {

constexpr uint32_t kOff = 0x102030, kOn = 0x405060, kFocus = 0x708090;

class PatternButtonExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteGamePicture(harness, "pic/parts/btn.pgx", 120, 20, {kOff, kOn, kFocus}, {});
        picture = LoadImageByName("pic/parts/btn.pgx", 5);
        ASSERT_TRUE(picture.IsValid());
    }
    void TearDown() override { harness.Root()->DetachAll(); }

    ref_ptr<PatternButtonEx> Add(int type)
    {
        const PatternStateTable states{0, 1, 2, 2, -1, -1};
        ref_ptr<PatternButtonEx> b(new PatternButtonEx(picture.Get(), 0, &states, true, type, true));
        b->SetPosition(100, 100, 0);
        harness.Root()->AddChild(b.Get(), 0);
        return b;
    }

    DirectorHarness harness;
    ref_ptr<IGBg> picture;
};

TEST_F(PatternButtonExTest, LookFollowsStatesAndTheDecideKeyFiresOnRelease)
{
    auto b = Add(ButtonOneShot);
    EXPECT_EQ(b->GetSize()->cx, 40); // one pattern of the three
    harness.PumpFrame();
    EXPECT_EQ(harness.PixelAt(110, 110), kOff);
    // The navigation record lets the key focus stay on it.
    ASSERT_NE(b->GetNavigation(), nullptr);
    EXPECT_EQ(b->GetNavigation()->left, -1);
    EXPECT_EQ(b->GetNavigation()->down, -1);
    b->SetFocus();
    harness.PumpFrames(2);
    EXPECT_TRUE(b->HasFocus());
    EXPECT_EQ(harness.PixelAt(110, 110), kFocus);
    harness.Input().Hold(ActionDecide);
    harness.PumpFrame();
    EXPECT_FALSE(b->IsOn()); // fires on release
    EXPECT_EQ(harness.PixelAt(110, 110), kFocus); // on-focus is pattern 2 too
    harness.Input().ReleaseHold(ActionDecide);
    harness.PumpFrame();
    EXPECT_TRUE(b->IsOn());
}

TEST_F(PatternButtonExTest, TipTextAnswersAtEveryLevelUntilCleared)
{
    auto b = Add(ButtonPush);
    EXPECT_EQ(b->GetTipText(0), nullptr);
    b->SetTipText("ヒント");
    for (int level : {-5, 0, 7, 1000}) {
        SCOPED_TRACE(level);
        ASSERT_NE(b->GetTipText(level), nullptr);
        EXPECT_EQ(*b->GetTipText(level), "ヒント");
    }
    b->SetTipText(nullptr);
    EXPECT_EQ(b->GetTipText(0), nullptr);
    b->SetTipText("x");
    b->SetTipText("");
    EXPECT_EQ(b->GetTipText(0), nullptr);
}

TEST_F(PatternButtonExTest, AMissingPictureGivesAButtonThatShowsNothing)
{
    const PatternStateTable states{0, 1, 2, 2, -1, -1};
    ref_ptr<PatternButtonEx> b(new PatternButtonEx(nullptr, 0, &states, true, ButtonPush, true));
    harness.Root()->AddChild(b.Get(), 0);
    harness.PumpFrame();
    EXPECT_EQ(b->GetSize()->cx, 0);
}

} // namespace
