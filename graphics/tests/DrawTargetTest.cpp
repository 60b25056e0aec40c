// The 2-D draw target: its image, its grid and the back colour it clears
// with. Expected pixels follow from the colour layout 0xOOBBGGRR (red in
// the low byte) turned into the pixel word 0x00RRGGBB.
#include <gtest/gtest.h>

#include "graphics/IGBg.h"
#include "graphics/VeskDrawTarget2D.h"
#include "kernel/IGInterfaceMng.h"

namespace {

class DrawTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!GetInterfaceMng())
            GTEST_SKIP() << "no interface manager";
        target = ref_ptr<VeskDrawTarget2D>(new VeskDrawTarget2D());
        const SIZE size = {64, 48};
        ASSERT_EQ(target->Init(&size), S_OK);
    }
    ref_ptr<VeskDrawTarget2D> target;
};

TEST_F(DrawTargetTest, InitMakesAnImageWithoutAlphaAndAGrid)
{
    EXPECT_TRUE(target->IsReady());
    IGBg* image = target->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->HasAlpha());
    EXPECT_EQ(target->GetSize()->cx, 64);
    EXPECT_EQ(target->GetSize()->cy, 48);
    EXPECT_EQ(target->GetBackColorForTesting(), 0xFF000000u);
    // The grid covers the image with 16 x 32 cells: an area across the
    // first cell row boundary gives two rectangles.
    const RECT r = {20, 30, 40, 40};
    target->GetMultiRects()->AddRect(&r);
    EXPECT_EQ(target->GetMultiRects()->GetCount(), 2);
    // Init again: a new image, a clean grid.
    const SIZE size = {32, 32};
    ASSERT_EQ(target->Init(&size), S_OK);
    EXPECT_NE(target->GetImage(), nullptr);
    EXPECT_EQ(target->GetMultiRects()->GetCount(), 0);
    const RECT whole = {0, 0, 32, 32};
    target->GetMultiRects()->AddRect(&whole);
    EXPECT_EQ(target->GetMultiRects()->GetCount(), 1);
}

TEST_F(DrawTargetTest, ClearRectUsesTheBackColour)
{
    IGBg* image = target->GetImage();
    image->Fill(0x00123456u, nullptr);
    const RECT r = {2, 3, 10, 8};
    struct Case {
        const char* name;
        uint32_t back;
        uint32_t inside;
    };
    const Case cases[] = {
        {"opacity 0 draws nothing", 0x00FFFFFFu, 0x00123456u},
        // red 0x11, green 0x22, blue 0x33, opaque
        {"opaque colour is written as 0xRRGGBB", 0xFF332211u, 0x00112233u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image->Fill(0x00123456u, nullptr);
        target->SetBackColor(c.back);
        EXPECT_EQ(target->ClearRect(&r), S_OK);
        const uint32_t* bits = image->GetBits();
        EXPECT_EQ(bits[5 * 64 + 4] & 0x00FFFFFFu, c.inside);
        EXPECT_EQ(bits[0] & 0x00FFFFFFu, 0x00123456u); // outside the rectangle
        EXPECT_EQ(bits[8 * 64 + 4] & 0x00FFFFFFu, 0x00123456u);
    }
}

} // namespace
