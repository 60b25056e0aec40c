// Mode choice for full screen, the letterbox rectangle and window fitting.
// Expected values are the worked examples of the display's design, checked
// by hand against the scoring table and the integer rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/DisplayMode.h"

namespace {

// Formats a RECT as {left,top,right,bottom}.
std::string Text(const RECT& r)
{
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom) + "}";
}

// The result is the index of the chosen entry, or −1 when no entry is large enough at a usable
// depth.
TEST(ChooseScreenMode, Cases)
{
    struct Case {
        const char* name;
        std::vector<ScreenModeEntry> modes;
        int width, height, depth;
        int expected;
    };
    const Case cases[] = {
        {"exact 16-bit mode wins over 32 and a larger 16",
         {{800, 600, 32}, {800, 600, 16}, {1024, 768, 16}}, 800, 600, 16, 1},
        {"32 asked, only 16-bit modes: the first large enough stays",
         {{640, 480, 16}, {1024, 768, 16}, {800, 600, 16}}, 800, 600, 32, 1},
        {"depth 8 asked: the first mode above 8 bits that is large enough",
         {{800, 600, 8}, {1280, 1024, 16}, {800, 600, 32}}, 800, 600, 8, 1},
        {"a larger surplus never replaces the choice", {{800, 600, 16}, {1024, 768, 32}}, 800, 600, 32, 0},
        {"a mode of a depth outside 16/24/32 is no candidate", {{800, 600, 15}, {800, 600, 24}}, 800, 600, 32, 1},
        {"nothing large enough", {{640, 480, 32}}, 800, 600, 32, -1},
        {"an empty list", {}, 800, 600, 32, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseScreenMode(c.modes, c.width, c.height, c.depth), c.expected);
    }
}

// The arguments are picture width and height, client width and height, and menu bar rows. In the
// full HD case the height limits the picture: 1080 / 600 = 1.8, so 800 x 1.8 = 1440, and (1920 −
// 1440) / 2 = 240 on each side.
TEST(LetterboxRect, Cases)
{
    struct Case {
        const char* name;
        int w, h, cw, ch, m;
        const char* expected;
    };
    const Case cases[] = {
        {"wider client: bars left and right", 800, 600, 1000, 600, 0, "{100,0,900,600}"},
        {"taller client: bars top and bottom", 800, 600, 800, 700, 0, "{0,50,800,650}"},
        {"exact fit", 800, 600, 1600, 1200, 0, "{0,0,1600,1200}"},
        {"menu bar of 20 rows: the picture is lifted", 800, 600, 800, 580, 20, "{0,0,800,580}"},
        {"full HD screen", 800, 600, 1920, 1080, 0, "{240,0,1680,1080}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(LetterboxRect(c.w, c.h, c.cw, c.ch, c.m)), c.expected);
    }
}

// The window frame adds 10 to the width and 30 to the height of the client. Dragging the
// bottom-right corner must leave a client width that is a multiple of 4 and a height of exactly
// three quarters of it, with the top-left corner unmoved.
TEST(FitSizingRect, BottomRightCornerKeepsFourByThree)
{
    const RECT screen = {0, 0, 1920, 1080};
    for (int width = 500; width < 1300; width += 7) {
        SCOPED_TRACE(width);
        RECT r = {100, 100, 100 + width + 10, 100 + 333 + 30};
        FitSizingRect(&r, 8, 10, 30, 800, 600, screen);
        const int cw = r.right - r.left - 10;
        const int ch = r.bottom - r.top - 30;
        EXPECT_EQ(cw % 4, 0);
        EXPECT_EQ(ch, cw * 3 / 4);
        EXPECT_EQ(r.left, 100);
        EXPECT_EQ(r.top, 100);
    }
}

// A window partly off the top-left of the screen comes back fully onto it.
TEST(FitSizingRect, MovedBackOntoTheScreen)
{
    const RECT screen = {0, 0, 1920, 1080};
    RECT r = {-300, -50, -300 + 800, -50 + 600};
    FitSizingRect(&r, 4, 0, 0, 800, 600, screen);
    EXPECT_EQ(Text(r), "{0,5,800,605}");
}

// A width of 700 gives 700 x 600 / 800 = 525. A height of 500 gives 500 x 800 / 600 = 666.67, cut
// down to 666.
TEST(ShrinkToProportions, KeepsTheModeShape)
{
    EXPECT_EQ(ShrinkToProportions(800, 600, 700, 600).cx, 700);
    EXPECT_EQ(ShrinkToProportions(800, 600, 700, 600).cy, 525);
    EXPECT_EQ(ShrinkToProportions(800, 600, 800, 500).cx, 666);
    EXPECT_EQ(ShrinkToProportions(800, 600, 800, 500).cy, 500);
}

} // namespace
