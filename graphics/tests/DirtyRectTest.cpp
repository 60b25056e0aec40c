// The dirty-cell grid: cutting areas into cells, merging the cells of a row
// and the sprite areas it reads from sprite states. Expected rectangles are
// worked by hand from the cell rules (16 x 32 cells over 800 x 600).
#include <gtest/gtest.h>

#include <limits>

#include <random>
#include <string>
#include <vector>

#include "graphics/VeskMultiRects.h"
#include "kernel/ref_ptr.h"

namespace {

// Lets the tests compare RECT values field by field.
bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& r)
{
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom) + "}";
}

// Reads GetCount() rectangles from GetRects() as {left,top,right,bottom} strings, keeping the
// list's order.
std::vector<std::string> Output(IGMultiRects* list)
{
    std::vector<std::string> out;
    const int n = list->GetCount();
    const RECT* rects = list->GetRects();
    for (int i = 0; i < n; ++i)
        out.push_back(Text(rects[i]));
    return out;
}

// Cells 16 wide and 32 high over 800 x 600 make 50 columns and 19 rows. The last row is 24 high,
// since 18 x 32 = 576.
ref_ptr<VeskMultiRects> MakeScreenGrid()
{
    ref_ptr<VeskMultiRects> list(new VeskMultiRects());
    const RECT bounds = {0, 0, 800, 600};
    const SIZE cells = {16, 32};
    list->Init(&bounds, &cells);
    return list;
}

// An empty list still gives a readable rectangle, all zero, but has no bounding rectangle.
TEST(VeskMultiRects, EmptyListHasZeroRectAndNoBounds)
{
    auto list = MakeScreenGrid();
    EXPECT_EQ(list->GetCount(), 0);
    ASSERT_NE(list->GetRects(), nullptr);
    EXPECT_TRUE((*list->GetRects() == RECT{0, 0, 0, 0}));
    EXPECT_EQ(list->GetBoundingRect(), nullptr);
}

// Each cell keeps the union of the pieces falling in it. Neighbouring cells in one cell row join
// only when their tops and bottoms match, and a piece crossing y = 32 splits at the row edge.
TEST(VeskMultiRects, CasesOfAddedRectangles)
{
    struct Case {
        const char* name;
        std::vector<RECT> added;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one thin row spanning 50 cells merges into one", {{0, 0, 800, 1}}, {"{0,0,800,1}"}},
        {"two rectangles in neighbouring cells merge across the gap",
         {{10, 10, 20, 20}, {30, 10, 40, 20}},
         {"{10,10,40,20}"}},
        {"different heights in one cell row stay apart",
         {{0, 0, 16, 10}, {16, 0, 32, 20}},
         {"{0,0,16,10}", "{16,0,32,20}"}},
        {"runs never join across rows", {{0, 30, 16, 40}}, {"{0,30,16,32}", "{0,32,16,40}"}},
        {"a clean cell breaks a run", {{0, 0, 16, 32}, {32, 0, 48, 32}}, {"{0,0,16,32}", "{32,0,48,32}"}},
        {"areas are cut to the bounds", {{-50, -50, 5, 5}, {795, 595, 900, 900}}, {"{0,0,5,5}", "{795,595,800,600}"}},
        {"empty and outside areas are ignored", {{10, 10, 10, 20}, {900, 0, 950, 10}, {5, 5, 4, 6}}, {}},
        {"the last row is short (600 = 18 x 32 + 24)", {{0, 590, 16, 600}}, {"{0,590,16,600}"}},
        {"the whole bounds make all dirty", {{3, 3, 4, 4}, {0, 0, 800, 600}}, {"{0,0,800,600}"}},
        {"an area containing the bounds makes all dirty", {{-1, -1, 801, 601}}, {"{0,0,800,600}"}},
    };
    // A fresh grid for each case, so no case inherits another's dirty cells.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = MakeScreenGrid();
        for (const RECT& r : c.added)
            list->AddRect(&r);
        EXPECT_EQ(Output(list.Get()), c.expected);
    }
}

// a covers x 10..20 and b covers 30..40. Cell 1 (x 16..32) takes a's 16..20 and b's 30..32, and
// its union 16..32 closes the gap, so all three pieces share top 10 and bottom 20.
TEST(VeskMultiRects, CellsKeepTheUnionOfTheirPieces)
{
    auto list = MakeScreenGrid();
    const RECT a = {10, 10, 20, 20};
    const RECT b = {30, 10, 40, 20};
    list->AddRect(&a);
    list->AddRect(&b);
    ASSERT_NE(list->GetCellRectForTesting(0, 0), nullptr);
    EXPECT_EQ(Text(*list->GetCellRectForTesting(0, 0)), "{10,10,16,20}");
    EXPECT_EQ(Text(*list->GetCellRectForTesting(0, 1)), "{16,10,32,20}");
    EXPECT_EQ(Text(*list->GetCellRectForTesting(0, 2)), "{32,10,40,20}");
    // Column 3 (x 48..64) was never touched and has no rectangle.
    EXPECT_EQ(list->GetCellRectForTesting(0, 3), nullptr);
    EXPECT_EQ(Text(*list->GetBoundingRect()), "{10,10,40,20}");
}

TEST(VeskMultiRects, NullAndClearAndRebuild)
{
    auto list = MakeScreenGrid();
    const RECT a = {100, 100, 120, 110};
    list->AddRect(&a);
    // A null area marks all the bounds dirty, leaving one rectangle and the full bounds.
    list->AddRect(nullptr);
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(Text(*list->GetBoundingRect()), "{0,0,800,600}");

    list->Clear();
    EXPECT_EQ(list->GetCount(), 0);
    // After a clear the cells are clean: an area added now stands alone
    // (its two cells' pieces touch with equal tops and bottoms: one run).
    list->AddRect(&a);
    // a falls in columns 6 (96..112) and 7 (112..128) of row 3. Both pieces span 100..110 and
    // touch at 112, so they form one run.
    EXPECT_EQ(Output(list.Get()), (std::vector<std::string>{"{100,100,120,110}"}));
}

TEST(VeskMultiRects, AddRectsCopiesAnotherListInOrder)
{
    auto from = MakeScreenGrid();
    auto to = MakeScreenGrid();
    const RECT a = {0, 0, 10, 10};
    const RECT b = {200, 300, 210, 310};
    from->AddRect(&a);
    from->AddRect(&b);
    to->AddRects(from.Get());
    EXPECT_EQ(Output(to.Get()), Output(from.Get()));
    // A list added to itself keeps what it had.
    to->AddRects(to.Get());
    EXPECT_EQ(Output(to.Get()), Output(from.Get()));
}

TEST(VeskMultiRects, OutputCoversExactlyTheCellBoundsOfRandomAreas)
{
    // Independent check: every pixel of an added area is covered by the
    // output, and the output never reaches outside the union of the cells'
    // bounding boxes computed directly here.
    std::mt19937 rng(1234);
    for (int round = 0; round < 50; ++round) {
        auto list = MakeScreenGrid();
        std::vector<uint8_t> added(800 * 600, 0);
        // One box per cell: 50 columns times 19 rows.
        std::vector<RECT> cellBox(50 * 19, RECT{0, 0, 0, 0});
        std::vector<bool> cellUsed(50 * 19, false);
        const int n = 1 + int(rng() % 6);
        for (int k = 0; k < n; ++k) {
            const int x = int(rng() % 800), y = int(rng() % 600);
            // Width is 1..200 and height 1..150, capped at the bounds, so no area is empty.
            const RECT r = {x, y, std::min(800, x + 1 + int(rng() % 200)), std::min(600, y + 1 + int(rng() % 150))};
            list->AddRect(&r);
            for (int yy = r.top; yy < r.bottom; ++yy)
                for (int xx = r.left; xx < r.right; ++xx) {
                    added[size_t(yy) * 800 + size_t(xx)] = 1;
                    // Same cell index as the grid's: row (y / 32) times 50 plus column (x / 16).
                    const size_t c = size_t(yy / 32) * 50 + size_t(xx / 16);
                    RECT& b = cellBox[c];
                    if (!cellUsed[c]) {
                        b = {xx, yy, xx + 1, yy + 1};
                        cellUsed[c] = true;
                    } else {
                        b = {std::min(b.left, LONG(xx)), std::min(b.top, LONG(yy)), std::max(b.right, LONG(xx + 1)),
                             std::max(b.bottom, LONG(yy + 1))};
                    }
                }
        }
        // The expected cover is the union of each used cell's bounding box.
        std::vector<uint8_t> expected(800 * 600, 0);
        for (size_t c = 0; c < cellBox.size(); ++c)
            if (cellUsed[c])
                for (int yy = cellBox[c].top; yy < cellBox[c].bottom; ++yy)
                    for (int xx = cellBox[c].left; xx < cellBox[c].right; ++xx)
                        expected[size_t(yy) * 800 + size_t(xx)] = 1;
        std::vector<uint8_t> covered(800 * 600, 0);
        const RECT* rects = list->GetRects();
        for (int i = 0; i < list->GetCount(); ++i)
            for (int yy = rects[i].top; yy < rects[i].bottom; ++yy)
                for (int xx = rects[i].left; xx < rects[i].right; ++xx) {
                    // A pixel reached twice means two output rectangles overlap.
                    ASSERT_EQ(covered[size_t(yy) * 800 + size_t(xx)], 0) << "rectangles overlap";
                    covered[size_t(yy) * 800 + size_t(xx)] = 1;
                }
        // An all-dirty result is exactly the whole bounds and would not equal the per-cell union.
        if (list->GetCount() == 1 && (*rects == RECT{0, 0, 800, 600}))
            continue; // a random area happened to cover everything
        // Equality with the union of cell boxes already implies the loop below. The loop names the
        // first added pixel left uncovered.
        EXPECT_EQ(covered, expected) << "round " << round;
        for (size_t p = 0; p < added.size(); ++p)
            if (added[p]) {
                ASSERT_TRUE(covered[p]);
            }
    }
}

TEST(VeskMultiRects, SpriteAreas)
{
    struct Case {
        const char* name;
        SpriteState state;
        const char* expected; // nullptr: nothing added
    };
    auto plain = [](float x, float y, float ox, float oy, int w, int h) {
        SpriteState s;
        s.position = {x, y, 0};
        s.origin = {ox, oy, 0};
        s.width = w;
        s.height = h;
        return s;
    };
    // Matrix and clip flags are left as plain() leaves them.
    SpriteState hidden = plain(10, 10, 0, 0, 5, 5);
    hidden.visible = 0;
    // The sprite covers 10..60 on both axes. The clip {20,0,30,25} meets it in {20,10,30,25}.
    SpriteState clipped = plain(10, 10, 0, 0, 50, 50);
    clipped.clipFlag = 1;
    clipped.clip = {20, 0, 30, 25};
    SpriteState clippedAway = clipped;
    clippedAway.clip = {100, 100, 200, 200};
    // Left is 4.1 → 4, top is −2.5 → −2, right is 30.9 → 30 + 1 = 31 and bottom is 20.0 → 20 + 1 =
    // 21.
    SpriteState turned = plain(0, 0, 0, 0, 0, 0);
    turned.matrixFlag = 1;
    turned.corners[0] = {10.7f, 5.2f, 0};
    turned.corners[1] = {30.9f, -2.5f, 0};
    turned.corners[2] = {4.1f, 20.0f, 0};
    turned.corners[3] = {25.0f, 12.0f, 0};
    // Corners of a transform with w = 0 or a singular inverse: infinities
    // saturate and NaN reads 0, so the area is defined.
    SpriteState degenerate = plain(0, 0, 0, 0, 0, 0);
    degenerate.matrixFlag = 1;
    degenerate.corners[0] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(), 0};
    degenerate.corners[1] = {std::numeric_limits<float>::infinity(), 3.0f, 0};
    degenerate.corners[2] = {5.0f, 1e30f, 0};
    degenerate.corners[3] = {5.0f, 5.0f, 0};
    // y follows the same rule: 20.2 → 20, minus 0.5 is 19.5 → 19, plus height 40 gives 59.
    const Case cases[] = {
        {"non-finite corners saturate", degenerate, "{0,-2147483648,2147483647,2147483647}"},
        // position truncated before the origin is taken off: 10.9 -> 10, 10 - 2.5 = 7.5 -> 7
        {"position truncated, then origin", plain(10.9f, 20.2f, 2.5f, 0.5f, 30, 40), "{7,19,37,59}"},
        {"invisible adds nothing", hidden, nullptr},
        {"clip cuts the area", clipped, "{20,10,30,25}"},
        {"clipped away adds nothing", clippedAway, nullptr},
        // truncation toward zero: -2.5 -> -2; max + 1
        {"matrix: bounding box of the corners", turned, "{4,-2,31,21}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT area;
        // The result says whether any area exists. area is read only when it does.
        const bool has = VeskMultiRects::SpriteArea(&c.state, &area);
        EXPECT_EQ(has, c.expected != nullptr);
        if (has && c.expected) {
            EXPECT_EQ(Text(area), c.expected);
        }
    }
    // The list adds the same area SpriteArea computes and nothing for an invisible sprite.
    auto list = MakeScreenGrid();
    list->AddSpriteBounds(&hidden);
    EXPECT_EQ(list->GetCount(), 0);
    list->AddSpriteBounds(&clipped);
    EXPECT_EQ(Text(*list->GetBoundingRect()), "{20,10,30,25}");
}

} // namespace
