// The choice menu: its column and slides (worked examples of the layout
// rules: three 60-high items under a 200-high text window), the items it
// builds from a menu node, and the decision.
#include <gtest/gtest.h>

#include "director/tests/FakeScPlayer.h"
#include "game/AVG_MenuWindow.h"
#include "game/AvgDirector.h"
#include "game/MenuLayout.h"
#include "game/tests/GameWindowSupport.h"
#include "sprite/VeskTextSprite.h"
#include "storage/IGCDBNode.h"

TEST(MenuLayout, ColumnAboveTheTextWindow)
{
    // space = 400 * 0.8 - 60 = 260; 260 / 3 = 86 is below 96.
    MenuColumn column = MenuColumnLayout(3, 60, 200);
    EXPECT_EQ(column.step, 86);
    EXPECT_EQ(column.top, 171);
    EXPECT_EQ(column.top + column.step, 257);
    EXPECT_EQ(column.top + 2 * column.step, 343);
    // A roomy column steps 1.6 x H.
    column = MenuColumnLayout(2, 60, 0);
    EXPECT_EQ(column.step, 96);
    EXPECT_EQ(column.top, 204);
    // (600 - T) x 0.8 below H: space negative, step 1.6 x H.
    column = MenuColumnLayout(1, 60, 540);
    EXPECT_EQ(column.step, 96);
    // No item built: H 0, no division by zero.
    column = MenuColumnLayout(0, 0, 200);
    EXPECT_EQ(column.step, 0);
    EXPECT_EQ(column.top, 300);
}

TEST(MenuLayout, OpenAndCloseSlides)
{
    // "open" at 250 ms: e = 1 - 0.5^2 = 0.75.
    EXPECT_EQ(MenuOpenY(200, 250), 150);
    EXPECT_EQ(MenuOpenAlpha(250), 191);
    EXPECT_EQ(MenuOpenY(200, -1), 0);
    EXPECT_EQ(MenuOpenY(200, 500), 200);
    EXPECT_EQ(MenuOpenAlpha(500), 255);
    // "close" at 600 ms: c = 0.75, y = 0.25 x target - 75.
    EXPECT_EQ(MenuCloseY(171, 600), -32);
    EXPECT_EQ(MenuCloseY(257, 600), -10);
    EXPECT_EQ(MenuCloseAlpha(600), 63);
    EXPECT_EQ(MenuCloseY(171, 1200), -100);
    EXPECT_EQ(MenuCloseAlpha(1200), 0);
    EXPECT_EQ(MenuCloseAlpha(-5), 255);
    EXPECT_EQ(MenuCloseY(171, -5), 171);
}

TEST(MenuLayout, MissingStatePicturesFallBack)
{
    struct Case {
        int32_t state, count, picture;
    };
    const Case cases[] = {
        {0, 5, 0}, {4, 5, 4}, {2, 2, 0}, {3, 2, 1}, {4, 4, 0}, {3, 1, -1}, {0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " of " << c.count);
        EXPECT_EQ(MenuStatePicture(c.state, c.count), c.picture);
    }
}

namespace {

void AddItem(IGCDBNode* menu, int32_t id, const char* text, int32_t show, int32_t isDefault = 0)
{
    const std::string path = "menu_item/" + std::to_string(id);
    IGCDBNode* item = menu->GetOrCreateNode(path.c_str());
    item->GetOrCreateString("text")->Set(text);
    item->GetOrCreateLong("show")->Set(show);
    item->GetOrCreateLong("default")->Set(isDefault);
}

} // namespace

TEST(AVG_MenuWindow, BuildsShownItemsAndReportsTheChosenId)
{
    ref_ptr<FakeScPlayer> player(new FakeScPlayer);
    ref_ptr<AvgDirector> director(new AvgDirector(0));
    director->Attach(player.Get());
    ref_ptr<AVG_MenuWindow> window(new AVG_MenuWindow(director.Get()));

    ref_ptr<IGCDBNode> menu(new VeskCDBNode());
    IGCDBDataLongArray* order = menu->GetOrCreateLongArray("menu_info/order");
    const int32_t ids[] = {3, 1, 2};
    for (int32_t i = 0; i < 3; ++i)
        order->Set(ids[i], i);
    AddItem(menu.Get(), 3, "三つ目", 1);
    AddItem(menu.Get(), 1, "一つ目", 0); // not built
    AddItem(menu.Get(), 2, "二つ目", 2); // built, disabled
    window->SetupItems(menu.Get());

    ASSERT_EQ(window->GetItems().size(), 2u);
    EXPECT_EQ(window->GetItems()[0].id, 3);
    EXPECT_EQ(window->GetItems()[1].id, 2);
    EXPECT_FALSE(window->GetItems()[1].button->IsEnabled());
    EXPECT_FALSE(window->IsDecided());
    // Without a frame picture every look still has a size to click.
    int32_t w = 0, h = 0;
    window->GetItems()[0].button->GetSize(&w, &h);
    EXPECT_GE(w, 1);
    EXPECT_GE(h, 1);

    // A click latches the first item; the next frame without an effect
    // decides, writing the number from the order, not the position.
    window->GetItems()[0].button->SetOn(true);
    window->UpdateEffect(0);
    EXPECT_TRUE(window->IsDecided());
    EXPECT_EQ(menu->GetOrCreateLong("result/id")->Get(), 3);

    // A menu in which nothing can be chosen is decided at once and leaves
    // "result/id" as it was.
    ref_ptr<IGCDBNode> locked(new VeskCDBNode());
    locked->GetOrCreateLongArray("menu_info/order")->Set(5, 0);
    AddItem(locked.Get(), 5, "選べない", 2);
    locked->GetOrCreateLong("result/id")->Set(-7);
    window->SetupItems(locked.Get());
    EXPECT_TRUE(window->IsDecided());
    window->UpdateEffect(0);
    EXPECT_EQ(locked->GetOrCreateLong("result/id")->Get(), -7);
    ref_ptr<IGCDBNode> empty(new VeskCDBNode());
    window->SetupItems(empty.Get());
    EXPECT_TRUE(window->IsDecided());

    window.Release();
    director->Detach();
}

namespace {

// A choice item drawn on the harness: the frame picture's "%text" area is
// 30 pixels high, so the second line of a choice's text lies past the
// text's box; nothing clips it, and it is drawn below the first.
class MenuItemTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fonts = RegisterAllTextSets("FFFFFFFF");
        WriteGamePicture(harness, "pic/parts/frame/win_menu_base.pgx", 500, 40,
                         {0x101010, 0x202020, 0x303030, 0x404040, 0x505050}, {{"%text", {10, 5, 90, 35}}});
    }
    DirectorHarness harness{10};
    std::vector<ref_ptr<IGFont>> fonts;
};

} // namespace

TEST_F(MenuItemTextTest, ASecondLinePastTheTextAreaIsDrawn)
{
    ref_ptr<AVGMenuParts> look(new AVGMenuParts(0, "一行目\n二行目", 400, false));
    look->SetPosition(100, 200, 0);
    harness.Root()->AddChild(look.Get(), 0);
    harness.PumpFrames(3);
    VeskTextSprite* text = look->GetText();
    ASSERT_EQ(text->GetLines().size(), 2u);
    int32_t w = 0, h = 0;
    text->GetSize(&w, &h);
    EXPECT_EQ(h, 30);
    // The line break record opens the second line; its three characters
    // follow it, past the box.
    for (size_t i = text->GetLines()[1].first + 1; i < text->GetGlyphCount(); ++i) {
        SCOPED_TRACE(i);
        const GlyphRecord* g = text->GetGlyph(i);
        EXPECT_GE(g->rect.top, h);
        ASSERT_TRUE(g->sprite.IsValid());
        EXPECT_TRUE(g->sprite->IsRealized());
        EXPECT_TRUE(g->sprite->IsVisible());
    }
    harness.Root()->DetachAll();
    harness.PumpFrame();
}
