// Choice and jump menus with the recording director: the menu tree of a
// block, hidden and disabled items, a block without items, the replay
// modes, jump menus with and without the debug menu, results passed back,
// a missing result, the page shown before the first menu only, and the
// check-only scans with their message order.
#include <gtest/gtest.h>

#include "ScenarioCommandFixture.h"

namespace {

const std::string d = kDown;

const std::vector<std::string> kMenus = {
    "%line%,%seq%,%text%",
    "1,@m,",
    "2,\"$menu_begin Q,keep\",",
    d + ",\"$menu_item 1,One,a\",",
    d + ",\"$menu_item 2,Two,b,0\",",
    d + ",\"$menu_disable 1\",",
    d + ",\"$menu_disable 9\",",
    d + ",\"$menu_item 3,Three,a,+3\",",
    d + ",$MENU_END,",
    "3,*a,",
    "4,,chose a",
    "5,$exit,",
    "6,*b,",
    "7,,chose b",
    "8,$exit,",
    ",,",
    // Two menus in a row.
    "10,@two,",
    "11,$menu_begin,",
    d + ",\"$menu_item 1,x,n1\",",
    d + ",$menu_end,",
    "12,*n1,",
    "13,$menu_begin,",
    d + ",\"$menu_item 1,y,n2\",",
    d + ",$menu_end,",
    "14,*n2,",
    "15,,done",
    ",,",
    // Without items, and with hidden items only.
    "20,@none,",
    "21,$menu_begin,",
    d + ",$menu_end,",
    "22,,never",
    ",,",
    "23,@hidden,",
    "24,$menu_begin,",
    d + ",\"$menu_item 1,x,none,0\",",
    d + ",$menu_end,",
    "25,,after hidden",
    ",,",
    // Replay modes.
    "30,@mo,",
    "31,\"$menu_begin T,MEM_ONLY\",",
    d + ",\"$menu_item 1,x,ta\",",
    d + ",\"$menu_item 2,y,tb\",",
    d + ",$menu_end,",
    "32,,after only",
    "33,$exit,",
    "34,*ta,",
    "35,,went a",
    "36,$exit,",
    "37,*tb,",
    "38,,went b",
    ",,",
    "39,@mn,",
    "40,\"$menu_begin T,mem_no\",",
    d + ",\"$menu_item 1,x,na\",",
    d + ",\"$menu_item 2,y,nb\",",
    d + ",$menu_end,",
    "41,,after no",
    "42,$exit,",
    "43,*na,",
    "44,,went na",
    "45,$exit,",
    "46,*nb,",
    "47,,went nb",
    ",,",
    "48,@m2,",
    "49,$menu_begin,",
    d + ",\"$menu_item 1,x,r1\",",
    d + ",\"$menu_item 2,y,r2\",",
    d + ",$menu_end,",
    "50,*r1,",
    "51,,went r1",
    "52,$exit,",
    "53,*r2,",
    "54,,went r2",
    ",,",
    // Jump menu.
    "60,@j,",
    "61,$jump_begin,",
    d + ",\"$jump_item 1,first,j1\",",
    d + ",\"$jump_item 2,second,j2\",",
    d + ",\"$jump_item 3\",",
    d + ",$jump_end,",
    "62,,fell through",
    "63,$exit,",
    "64,*j1,",
    "65,,at j1",
    "66,$exit,",
    "67,*j2,",
    "68,,at j2",
};

// A block read by the check and, in run mode, a jump block left open at
// the end of the file.
const std::vector<std::string> kCheck = {
    "%line%,%seq%,%text%",
    "1,@ck,",
    "2,,page",
    d + ",$menu_begin,",
    d + ",\"$menu_item 1,x,nolabel\",",
    d + ",\"$menu_disable 1\",",
    "3,\"$menu_item 2,y,ck\",",
    d + ",$menu_end,",
    "4,$jump_begin,",
    d + ",\"$jump_item 1,x,ck\",",
    d + ",,text row",
};

}  // namespace

class ScenarioMenus : public ScenarioCommandTest {
protected:
    void SetUp() override
    {
        ScenarioCommandTest::SetUp();
        ASSERT_EQ(Append("menu", Csv(kMenus)), S_OK);
    }

    std::vector<std::string> MenuEvents() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : director->events) {
            if (line.rfind("label", 0) != 0)
                lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(ScenarioMenus, BuildsTheMenuTreeOfABlock)
{
    SetTreeInt(player->GetGlobalNode(), "labels/m.a", 1);
    ref_ptr<IGCDBNode> seen = CreateCDBNode();
    director->onMenu = [&](IGCDBNode* menu) {
        seen->CopyFrom(menu);
        SetTreeInt(menu, "result/id", 2);
        return 1;
    };
    RunFrom("m");
    EXPECT_EQ(TreeString(seen.Get(), "menu_info/title"), "Q");
    EXPECT_EQ(TreeString(seen.Get(), "menu_info/param"), "keep");
    auto* order = static_cast<IGCDBDataLongArray*>(seen->GetData("menu_info/order"));
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->GetCount(), 3);
    EXPECT_EQ(order->Get(0), 1);
    EXPECT_EQ(order->Get(1), 2);
    EXPECT_EQ(order->Get(2), 3);
    const struct {
        int32_t id;
        const char* text;
        const char* jump;
        int32_t jumpflag;
        int32_t show;
    } items[] = {
        {1, "One", "a", 1, 2},    // disabled after its row
        {2, "Two", "b", 0, 0},    // hidden by its fourth parameter
        {3, "Three", "a", 1, 1},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.id);
        const std::string node = "menu_item/" + std::to_string(item.id) + "/";
        EXPECT_EQ(TreeString(seen.Get(), (node + "text").c_str()), item.text);
        EXPECT_EQ(TreeString(seen.Get(), (node + "jump").c_str()), item.jump);
        EXPECT_EQ(TreeInt(seen.Get(), (node + "jumpflag").c_str()), item.jumpflag);
        EXPECT_EQ(TreeInt(seen.Get(), (node + "show").c_str()), item.show);
    }
    // "$menu_disable" of an id without an item: a show item, no order entry.
    EXPECT_EQ(TreeInt(seen.Get(), "menu_item/9/show"), 2);
    EXPECT_EQ(seen->GetData("menu_item/9/text"), nullptr);
    EXPECT_EQ(MenuEvents(), (std::vector<std::string>{"page\tm\t2\t0\t\t", "menu\tQ", "item\t1\t2\t1\tOne",
                                                      "item\t2\t0\t0\tTwo", "item\t3\t1\t1\tThree",
                                                      "page\tm.b\t7\t0\t\tchose b"}));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ScenarioMenus, ShowsThePageOnlyBeforeTheFirstMenu)
{
    RunFrom("two");
    EXPECT_EQ(MenuEvents(), (std::vector<std::string>{"page\ttwo\t11\t0\t\t", "menu\t", "item\t1\t1\t0\tx",
                                                      "choose\t1", "menu\t", "item\t1\t1\t0\ty", "choose\t1",
                                                      "page\ttwo.n2\t15\t0\t\tdone"}));
}

TEST_F(ScenarioMenus, ABlockWithoutItemsEndsTheScriptButHiddenItemsCount)
{
    SetTreeString(root.Get(), "exit/code", "old");
    RunFrom("none");
    EXPECT_TRUE(MenuEvents().empty());
    EXPECT_EQ(TreeString(root.Get(), "exit/code"), "");

    // Hidden items still make a menu; the recording director, finding
    // nothing to choose, leaves the run. (The label "none" was read above.)
    RunFrom("hidden");
    EXPECT_EQ(MenuEvents(), (std::vector<std::string>{"page\thidden\t24\t0\t\t", "menu\t", "item\t1\t0\t1\tx"}));
}

TEST_F(ScenarioMenus, ReplayModes)
{
    // "mem_only" in normal play: no menu, no jump.
    RunFrom("mo");
    EXPECT_EQ(PageTexts(), std::vector<std::string>{"after only"});
    EXPECT_TRUE(Events("menu").empty());

    // In a replay the choice is stored for a later "mem_no" menu.
    director->events.clear();
    director->choices = {2};
    ASSERT_EQ(player->RunMemory(director.Get(), "mo", true), S_OK);
    EXPECT_EQ(Events("menu").size(), 1u);
    EXPECT_EQ(PageTexts(), (std::vector<std::string>{"", "after only"}));
    EXPECT_EQ(TreeInt(player->GetGameNode(), "system/menu/memory/pre_select"), 2);

    // "mem_no": a menu in normal play; in a replay the stored choice.
    director->events.clear();
    director->choices = {1};
    RunFrom("mn");
    EXPECT_EQ(PageTexts(), (std::vector<std::string>{"", "went na"}));
    director->events.clear();
    SetTreeInt(player->GetGameNode(), "system/menu/memory/pre_select", 2);
    ASSERT_EQ(player->RunMemory(director.Get(), "mn", true), S_OK);
    EXPECT_TRUE(Events("menu").empty());
    EXPECT_EQ(PageTexts(), std::vector<std::string>{"went nb"});

    director->events.clear();
    TakeMessages();
    SetTreeInt(player->GetGameNode(), "system/menu/memory/pre_select", 5);
    ASSERT_EQ(player->RunMemory(director.Get(), "mn", true), S_OK);
    EXPECT_EQ(PageTexts(), std::vector<std::string>{"after no"});
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{"file[menu(55):40] $menu_end(MEM_NO):選択IDに対応するラベルが異常です(ID=5)"});
}

TEST_F(ScenarioMenus, ReplayOfEverythingLeavesOutUnreadLabels)
{
    SetTreeInt(player->GetGlobalNode(), "labels/m2.r2", 1);
    ASSERT_EQ(player->RunMemory(director.Get(), "m2", false), S_OK);
    EXPECT_EQ(Events("item"), std::vector<std::string>{"item\t2\t1\t1\ty"});
    EXPECT_EQ(PageTexts(), (std::vector<std::string>{"", "went r2"}));
}

TEST_F(ScenarioMenus, JumpMenus)
{
    const std::string original = "＃本来の分岐先へ(%jump%=2)＃";
    const struct {
        const char* name;
        int32_t jump;
        bool debug;
        std::deque<int32_t> choices;
        std::vector<std::string> pages;
        size_t menus;
    } cases[] = {
        {"follows the variable", 2, false, {}, {"at j2"}, 0},
        {"no item: goes on after the block", 7, false, {}, {"fell through"}, 0},
        {"debug: the original branch", 2, true, {99999}, {"at j2"}, 1},
        {"debug: another item", 2, true, {1}, {"at j1"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        director->events.clear();
        director->choices = c.choices;
        ASSERT_EQ(player->Start("j"), S_OK);
        ASSERT_EQ(player->SetFlag("%jump%", c.jump), S_OK);
        player->DefineFlag("%debug%", true, c.debug ? 1 : 0, true);
        ASSERT_EQ(player->Run(director.Get()), S_OK);
        EXPECT_EQ(PageTexts(), c.pages);
        EXPECT_EQ(Events("menu").size(), c.menus);
        if (c.debug) {
            EXPECT_EQ(Events("item"), (std::vector<std::string>{"item\t99999\t1\t0\t" + original,
                                                                "item\t1\t1\t0\tfirst(1)", "item\t2\t1\t0\tsecond(2)"}));
        }
        // The item row with too few parameters is reported and passed.
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[menu(79):61] $jump_item:パラメータが異常です"});
    }
}

TEST_F(ScenarioMenus, MenuResultsOtherThanAChoice)
{
    // 2 from the menu leaves the run.
    director->onMenu = [](IGCDBNode*) { return 2; };
    RunFrom("m");
    EXPECT_TRUE(Events("page\tm.").empty());
    EXPECT_TRUE(player->IsCallStackEmpty());

    // 1 without "result/id": reported, the run goes on after the block.
    director->events.clear();
    director->onMenu = [](IGCDBNode*) { return 1; };
    RunFrom("mo");
    TakeMessages();
    RunFrom("mn");
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[menu(55):40] $menu_end:メニューからの戻り値が異常です(1)"});
    EXPECT_EQ(PageTexts().back(), "after no");

    // A chosen id without an item.
    director->onMenu = [](IGCDBNode* menu) {
        SetTreeInt(menu, "result/id", 42);
        return 1;
    };
    RunFrom("mn");
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[menu(55):40] $menu_end:メニューからの戻り値が異常です(0)"});
}

TEST_F(ScenarioMenus, CheckOnlyScansTheBlockWithoutMoving)
{
    ASSERT_EQ(Append("c", Csv(kCheck)), S_OK);
    AttachDirector();
    ASSERT_EQ(player->Start("ck"), S_OK);
    player->GetCurrentFrame()->row = 3;
    ASSERT_EQ(player->ClassifyRow(), SC_ROW_SEQUENCE);
    TakeMessages();
    EXPECT_EQ(player->ExecSequence(true), 1);
    EXPECT_EQ(CurrentRow(), 3);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "file[c(3):1] $menu_begin:このコマンドはライントップである必要があります",
                                  "file[c(3):1] go:指定ラベルが見つからない:(nolabel);",
                                  "file[c(3):1] $menu_item:飛び先ラベルに問題あり",
                                  "file[c(3):1] $menu_begin...$menu_end 使用できないコマンドが存在します($menu_disable)",
                                  "file[c(3):1] $menu_begin:同一の行番号である必要があります",
                              }));
    EXPECT_TRUE(Events("menu").empty());

    // A jump block open at the end of the file: the scan stops there.
    player->GetCurrentFrame()->row = 8;
    ASSERT_EQ(player->ClassifyRow(), SC_ROW_SEQUENCE);
    EXPECT_EQ(player->ExecSequence(true), 1);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "file[c(8):4] $jump_begin...$jump_end 使用できないコマンドが存在します()",
                                  "file[c(8):4] $jump_begin:同一の行番号である必要があります",
                              }));
    // In run mode the read stops at the end of the label section.
    EXPECT_EQ(player->ExecSequence(false), 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[c(10):4] $jump_begin:同一の行番号である必要があります"});
    EXPECT_TRUE(player->IsCallStackEmpty());

    // In run mode a numbered row inside the block ends it there; the run
    // goes on with that row.
    ASSERT_EQ(player->Start("ck"), S_OK);
    player->GetCurrentFrame()->row = 3;
    ASSERT_EQ(player->ClassifyRow(), SC_ROW_SEQUENCE);
    EXPECT_EQ(player->ExecSequence(false), 0);
    EXPECT_EQ(CurrentRow(), 6);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "file[c(3):1] $menu_begin:このコマンドはライントップである必要があります",
                                  "file[c(6):1] $menu_begin:同一の行番号である必要があります",
                              }));
    EXPECT_TRUE(Events("menu").empty());

    // Item and end commands met alone check their counts and labels.
    ASSERT_EQ(player->Start("ck"), S_OK);
    EXPECT_EQ(Command("$jump_item", {"1", "x", "nolabel"}, true), 1);
    EXPECT_EQ(Command("$menu_end", {"x"}, true), 0);
    EXPECT_EQ(Command("$menu_item", {"1", "x", "nolabel"}), 1);  // run mode: nothing
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"file[c(1):1] go:指定ラベルが見つからない:(nolabel);",
                                                        "file[c(1):1] $menu_end:パラメータの数が多すぎます(1/0)"}));
}
