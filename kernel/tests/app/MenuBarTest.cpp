// The menu bar described as a configuration-database tree: adding and
// finding items by caption path, command ids, radio groups, building the
// Win32 menu, showing and hiding, and the automatic manager's band. The
// expected trees follow the menu bar's rules for numbering and ids.
#include <string>

#include "kernel/VeskApp.h"
#include "kernel/VeskAppGuids.h"
#include "kernel/VeskMenubar.h"
#include "kernel/VeskMenubarMng.h"
#include "kernel/VeskWindow.h"
#include "kernel/tests/app/AppShellFakes.h"
#include "platform/Menu.h"
#include "platform/Window.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskCDBNode.h"

namespace {

class MenuBarTest : public AppShellTest {
protected:
    void SetUp() override
    {
        AppShellTest::SetUp();
        GetInterfaceMng()->RegisterFactory(CLSID_VeskCDBNode,
                                           ref_ptr<IGFactory>(new VeskFactory<VeskCDBNode>).Get());
        counter = PublishCounter();
        root = MakeRoot(false);
        CreateInstance(CLSID_VeskWindow, &window);
        window->CreateBasic("menu", 0, 100, 100, 800, 600, nullptr, nullptr, nullptr, nullptr);
        GetInterfaceMng()->SetInstance(INSTID_MainWindow, window.Get());
        bar = new VeskMenubar;
        bar->Attach(window.Get());
    }
    void TearDown() override
    {
        window->SetMenubar(nullptr, manager.IsValid() ? manager.Get() : nullptr);
        if (!ownedByWindow)
            delete bar;
        AppShellTest::TearDown();
    }

    struct Recorder {
        std::vector<std::pair<uint32_t, IGCDBNode*>> calls;
        void On(uint32_t parameter, IGCDBNode* item) { calls.emplace_back(parameter, item); }
    };

    std::string Caption(HMENU menu, int position)
    {
        char text[64] = {};
        MENUITEMINFOA info{};
        info.dwTypeData = text;
        info.cch = sizeof text;
        GetMenuItemInfoA(menu, UINT(position), TRUE, &info);
        return text;
    }

    IGCounter* counter = nullptr;
    ref_ptr<VeskRootJob> root;
    ref_ptr<IGWindow> window;
    VeskMenubar* bar = nullptr;
    bool ownedByWindow = false;
    ref_ptr<VeskMenubarMng> manager;
};

} // namespace

TEST_F(MenuBarTest, AddsPopupsAndCommandsAndFindsThemByPath)
{
    Recorder rec;
    auto cb = MakeMemberCallback(&Recorder::On, &rec);
    EXPECT_EQ(bar->AddItem(nullptr, "ファイル(&F)\\セーブ(&S)...", 1, 0x0A, cb.Get(), 5), 0);
    EXPECT_EQ(bar->AddItem(nullptr, "ファイル(&F)\\ロード(&L)...", 1, 0x0A, cb.Get(), 6), 1);
    IGCDBNode* rootmenu = bar->GetDescriptionForTesting()->GetNode("rootmenu");
    IGCDBNode* popup = rootmenu->GetNode("0");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetOrCreateLong("type")->Get(), 16);
    IGCDBNode* save = bar->FindItem(nullptr, "ファイル(&F)\\セーブ(&S)...");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->GetOrCreateLong("callback_handle")->Get(), 1);
    EXPECT_EQ(save->GetOrCreateLong("callback_param")->Get(), 5);
    EXPECT_EQ(bar->FindSubmenu(nullptr, "ファイル(&F)"), popup->GetNode("submenu"));
    EXPECT_EQ(bar->FindSubmenu(nullptr, ""), nullptr);
    EXPECT_EQ(bar->GetSubmenu(rootmenu, ""), rootmenu);
    EXPECT_EQ(bar->FindItemByHandle(2, nullptr), bar->FindItem(nullptr, "ファイル(&F)\\ロード(&L)..."));

    // A missing caption in the middle of a path finds nothing, even when a
    // top-level item has the last caption.
    bar->AddItem(nullptr, "終了", 1, 0x0A, cb.Get(), 9);
    EXPECT_NE(bar->FindItem(nullptr, "終了"), nullptr);
    EXPECT_EQ(bar->FindItem(nullptr, "ない\\終了"), nullptr);
    EXPECT_EQ(bar->FindSubmenu(nullptr, "ない\\ファイル(&F)"), nullptr);

    // Choosing the first item runs its callback with (5, the item) and
    // hides the bar; an accelerator's WM_COMMAND does neither.
    ASSERT_TRUE(bar->Show(true, window->GetHandle()));
    SendMessageA(window->GetHandle(), WM_COMMAND, MAKEWPARAM(1, 1), 0);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_TRUE(bar->IsShown());
    SendMessageA(window->GetHandle(), WM_COMMAND, MAKEWPARAM(1, 0), 0);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].first, 5u);
    EXPECT_EQ(rec.calls[0].second, save);
    EXPECT_FALSE(bar->IsShown());
}

TEST_F(MenuBarTest, KeepsDoubleByteCaptionsWholeAtTheirTrailBackslash)
{
    // "表" is 95 5C in Shift-JIS: its second byte must not split the path.
    const std::string view = "表示(&V)";
    ASSERT_EQ(uint8_t(view[1]), 0x5C);
    bar->AddItem(nullptr, view + "\\画面モード(&M)\\ウィンドウ(&W)", 7, 0x0A, nullptr, 0);
    IGCDBNode* top = bar->GetDescriptionForTesting()->GetNode("rootmenu")->GetNode("0");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(std::string(top->GetOrCreateString("string")->Get()), view);
    EXPECT_NE(bar->FindItem(nullptr, view + "\\画面モード(&M)\\ウィンドウ(&W)"), nullptr);
}

TEST_F(MenuBarTest, RadioGroupsCheckOneItemAndPlainItemsStayChecked)
{
    bar->AddItem(nullptr, "A", 7, 0x0A, nullptr, 0);
    bar->AddItem(nullptr, "B", 0x0B, 0x0A, nullptr, 0);
    bar->AddItem(nullptr, "C", 1, 0x09, nullptr, 0);
    IGCDBNode* a = bar->FindItem(nullptr, "A");
    IGCDBNode* b = bar->FindItem(nullptr, "B");
    IGCDBNode* c = bar->FindItem(nullptr, "C");
    bar->SetItemState(b, 0x09);
    EXPECT_EQ(bar->GetItemStatus(b) & 3, 1);
    EXPECT_EQ(bar->GetItemStatus(a) & 3, 2);
    bar->SetItemState(a, 0x09);
    EXPECT_EQ(bar->GetItemStatus(a) & 3, 1);
    EXPECT_EQ(bar->GetItemStatus(b) & 3, 2);
    bar->SetItemState(a, 0x08);
    EXPECT_EQ(bar->GetItemStatus(a) & 3, 2); // a checked radio without 0x01 unchecks
    bar->SetItemState(c, 0x08);
    EXPECT_EQ(bar->GetItemStatus(c) & 3, 1); // a plain item keeps its check
    EXPECT_EQ(bar->GetItemStatus(nullptr), 10);

    // Checked and disabled: built greyed without a check mark.
    bar->AddItem(nullptr, "D", 1, 0x05, nullptr, 0);
    HMENU menu = bar->BuildWin32Menu();
    MENUITEMINFOA info{};
    GetMenuItemInfoA(menu, 3, TRUE, &info);
    EXPECT_EQ(info.fState, MFS_DISABLED);
    GetMenuItemInfoA(menu, 0, TRUE, &info);
    EXPECT_EQ(info.fType & MFT_RADIOCHECK, MFT_RADIOCHECK);
    DestroyMenu(menu);
}

TEST_F(MenuBarTest, ClearedLevelsRenumberItemsAndGiveTheirIdsBack)
{
    Recorder rec;
    auto cb = MakeMemberCallback(&Recorder::On, &rec);
    bar->AddItem(nullptr, "ファイル(&F)\\終了(&X)", 1, 0x0A, cb.Get(), 9);
    IGCDBNode* quick = bar->GetSubmenu(nullptr, "クイックロード");
    bar->AddItem(quick, "1", 1, 0x0A, cb.Get(), 1);
    bar->AddItem(quick, "sub\\2", 1, 0x0A, cb.Get(), 2);
    bar->ClearItems(quick);
    // The cleared commands (also the one in the nested sub-menu) are gone;
    // the lowest free ids come back, the kept item keeps its own.
    bar->OnMenuCommand(3);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(bar->AddItem(quick, "3", 1, 0x0A, cb.Get(), 3), 0);
    EXPECT_EQ(bar->FindItem(quick, "3")->GetOrCreateLong("callback_handle")->Get(), 2);
    EXPECT_EQ(bar->FindItem(nullptr, "ファイル(&F)\\終了(&X)")->GetOrCreateLong("callback_handle")->Get(), 1);
    bar->OnMenuCommand(2);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0].first, 3u);
    // A level rebuilt many times keeps reachable ids.
    for (int round = 0; round < 5000; ++round) {
        bar->ClearItems(quick);
        for (uint32_t slot = 1; slot <= 10; ++slot)
            bar->AddItem(quick, std::to_string(slot), 1, 0x0A, cb.Get(), slot);
    }
    EXPECT_EQ(bar->FindItem(quick, "10")->GetOrCreateLong("callback_handle")->Get(), 11);
    bar->ClearItems(quick);
    // Ids a WM_COMMAND cannot carry are never handed out.
    for (int i = 0; i < 0x10000; ++i)
        bar->RegisterCallback(cb.Get());
    EXPECT_EQ(bar->RegisterCallback(cb.Get()), 0);
    EXPECT_EQ(bar->RegisterCallback(nullptr), 0);
}

TEST_F(MenuBarTest, ShowsBuildsOnceAndRebuildsInPlace)
{
    HWND hwnd = window->GetHandle();
    bar->AddItem(nullptr, "ファイル(&F)\\終了(&X)", 1, 0x0A, nullptr, 0);
    EXPECT_FALSE(bar->Show(false, hwnd));
    EXPECT_TRUE(bar->Show(true, hwnd));
    HMENU first = GetMenu(hwnd);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Caption(first, 0), "ファイル(&F)");
    EXPECT_FALSE(bar->Show(true, hwnd)); // unchanged: nothing to do
    EXPECT_EQ(GetMenu(hwnd), first);
    bar->AddItem(nullptr, "表示(&V)\\全画面", 1, 0x0A, nullptr, 0);
    EXPECT_TRUE(bar->Show(true, hwnd)); // changed: rebuilt in place
    HMENU second = GetMenu(hwnd);
    EXPECT_EQ(GetMenuItemCount(second), 2);
    EXPECT_TRUE(bar->Show(false, hwnd));
    EXPECT_EQ(GetMenu(hwnd), nullptr);
}

TEST_F(MenuBarTest, ManagerShowsTheBarAfterTheCursorRestsInTheBand)
{
    manager = ref_ptr<VeskMenubarMng>(new VeskMenubarMng);
    window->SetMenubar(bar, manager.Get());
    ownedByWindow = true;
    EXPECT_EQ(manager->GetParent(), root.Get());
    bar->AddItem(nullptr, "ファイル(&F)\\終了(&X)", 1, 0x0A, nullptr, 0);
    POINT top{400, 5};
    ClientToScreen(window->GetHandle(), &top);
    POINT away{400, 300};
    ClientToScreen(window->GetHandle(), &away);
    auto frame = [&](int ms) {
        clock.clock().AdvanceMilliseconds(ms);
        counter->Tick();
        root->UpdateFrame();
    };
    frame(10);
    input.MoveCursor(top.x, top.y);
    frame(10); // enters the band: timer restarts
    int shownAfter = -1;
    for (int t = 10; t <= 300; t += 10) {
        frame(10);
        if (bar->IsShown()) {
            shownAfter = t;
            break;
        }
    }
    EXPECT_EQ(shownAfter, 160); // the first frame past 150 ms
    // Out of the band for 100 ms and back: the bar stays.
    input.MoveCursor(away.x, away.y);
    for (int i = 0; i < 10; ++i)
        frame(10);
    EXPECT_TRUE(bar->IsShown());
    input.MoveCursor(top.x, top.y);
    frame(10);
    input.MoveCursor(away.x, away.y);
    int hiddenAfter = -1;
    for (int t = 10; t <= 400; t += 10) {
        frame(10);
        if (!bar->IsShown()) {
            hiddenAfter = t;
            break;
        }
    }
    EXPECT_EQ(hiddenAfter, 220); // the first frame past 200 ms after the exit frame
}

namespace {

class CountingApp final : public VeskAppBase {
public:
    void PumpFrame() override { ++frames; }
    int frames = 0;
};

} // namespace

TEST_F(MenuBarTest, MenuLoopPumpsFramesAndItsEndHidesTheBar)
{
    ref_ptr<CountingApp> app(new CountingApp);
    SetCurrentApp(app.Get());
    HWND hwnd = window->GetHandle();
    bar->AddItem(nullptr, "ファイル(&F)\\終了(&X)", 1, 0x0A, nullptr, 0);
    bar->Show(true, hwnd);
    SendMessageA(hwnd, WM_MENUSELECT, 0, 0);
    SendMessageA(hwnd, WM_MENUSELECT, 0, 0);
    EXPECT_EQ(app->frames, 2);
    MenubarInfo info;
    bar->GetBarInfo(&info);
    EXPECT_FALSE(info.popupOpen);
    EXPECT_TRUE(bar->IsShown());
    SendMessageA(hwnd, WM_EXITMENULOOP, 0, 0);
    EXPECT_FALSE(bar->IsShown());
    SetCurrentApp(nullptr);
}

namespace {

// An application whose quit is already pending: its next frame throws.
class QuittingApp final : public VeskAppBase {
public:
    void PumpFrame() override
    {
        ++frames;
        CheckQuit();
    }
    int frames = 0;
};

} // namespace

// A quit pending while the menu loop pumps a frame leaves the window's
// dispatch through the exception: the window is let go as after any other
// message, and a callback removed during that dispatch is swept.
TEST_F(MenuBarTest, AQuitRaisedInsideTheMenuLoopLeavesTheWindowsDispatchClean)
{
    ref_ptr<QuittingApp> app(new QuittingApp);
    app->Quit(0);
    SetCurrentApp(app.Get());
    HWND hwnd = window->GetHandle();
    auto* engineWindow = static_cast<VeskWindow*>(window.Get());

    // A callback asked before the menu bar's removes itself first.
    struct SelfRemover {
        IGWindow* window = nullptr;
        ref_ptr<WindowMessageCallback> callback;
        LRESULT On(HWND, UINT message, WPARAM, LPARAM, VeskWindowCallbackInfo&)
        {
            if (message == WM_MENUSELECT)
                window->RemoveMessageCallback(callback.Get());
            return 0;
        }
    } remover;
    remover.window = window.Get();
    remover.callback = MakeMemberCallback(&SelfRemover::On, &remover);
    window->AddMessageCallback(remover.callback.Get());
    const size_t chainBefore = engineWindow->ChainSizeForTesting();
    window->AddRef();
    const uint32_t countBefore = window->Release();

    bool quit = false;
    try {
        SendMessageA(hwnd, WM_MENUSELECT, 0, 0);
    } catch (VeskAppQuitException&) {
        quit = true;
    }
    EXPECT_TRUE(quit);
    EXPECT_EQ(app->frames, 1);
    window->AddRef();
    EXPECT_EQ(window->Release(), countBefore);
    EXPECT_EQ(engineWindow->ChainSizeForTesting(), chainBefore - 1);
    // The chain works as before: a later removal takes effect at once.
    window->AddMessageCallback(remover.callback.Get());
    window->RemoveMessageCallback(remover.callback.Get());
    EXPECT_EQ(engineWindow->ChainSizeForTesting(), chainBefore - 1);
    SetCurrentApp(nullptr);
}
