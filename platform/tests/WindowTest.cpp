// Windows and the message queue through real Qt widgets (the offscreen
// platform when run by the test script). Window procedures must run only
// from the layer's calls, and messages must come in the system's order.
// Unlike the other tests here this file is compiled with UTF-8 literals
// (Qt's headers need it), so CP932 texts are made with Sjis().
#include "platform/Window.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <array>
#include <QMouseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Dialog.h"
#include "platform/Gdi.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/qt/WindowInternal.h"
#include "platform/tests/WaitForEvents.h"

namespace {

std::string Sjis(const char* utf8)
{
    return Utf8ToCp932(utf8);
}

struct Seen
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Seen> g_seen;
CREATESTRUCTA g_created{};
// Runs before the default handling, as an application's handler would.
std::function<void(HWND, UINT, WPARAM)> g_beforeDefault;
// WM_CLOSE is answered without the default handling (the window stays).
bool g_keepOpenOnClose = false;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_seen.push_back({hwnd, message, wParam, lParam});
    if (g_beforeDefault)
        g_beforeDefault(hwnd, message, wParam);
    if (message == WM_CREATE)
        g_created = *static_cast<CREATESTRUCTA*>(PointerFromLParam(lParam));
    if (message == WM_CLOSE && g_keepOpenOnClose)
        return 0;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The messages seen, without the ones Qt makes on its own schedule.
std::vector<UINT> Interesting()
{
    static const UINT noise[] = {WM_SIZE, WM_MOVE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_SETFOCUS,
                                 WM_KILLFOCUS, WM_PAINT, WM_SETCURSOR, WM_MOUSEMOVE};
    std::vector<UINT> out;
    for (const Seen& s : g_seen)
        if (std::find(std::begin(noise), std::end(noise), s.message) == std::end(noise))
            out.push_back(s.message);
    return out;
}

// Inserts a popup under the given caption at a position of a menu.
void AddPopup(HMENU into, UINT position, const char* text, HMENU popup)
{
    std::string caption = text;
    MENUITEMINFOA sub{};
    sub.cbSize = sizeof sub;
    sub.fMask = MIIM_SUBMENU | MIIM_STRING | MIIM_FTYPE;
    sub.dwTypeData = caption.data();
    sub.hSubMenu = popup;
    InsertMenuItemA(into, position, TRUE, &sub);
}

class WindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!PlatformHasDisplay())
            return;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = RecordingProc;
        wc.cbWndExtra = 16;
        wc.lpszClassName = "Zelvaran_APP_CLASS";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        EXPECT_EQ(RegisterClassExA(&wc), 0) << "a class registers once";
    }

    void SetUp() override
    {
        if (!PlatformHasDisplay())
            GTEST_SKIP() << "no display and no offscreen Qt platform";
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        g_seen.clear();
    }

    void TearDown() override
    {
        if (hwnd_ && IsWindow(hwnd_))
            DestroyWindow(hwnd_);
    }

    HWND Create(int width = 800, int height = 600, void* param = nullptr)
    {
        hwnd_ = CreateWindowExA(0, "zelvaran_app_class", Sjis("Zelvaran体験版").c_str(), WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, 0, width, height, nullptr, nullptr, nullptr, param);
        return hwnd_;
    }

    // Dispatches until the marker message has been dispatched.
    void PumpUntilMarker()
    {
        PostMessageA(hwnd_, WM_APP + 99, 0, 0);
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
            if (m.message == WM_APP + 99)
                return;
        }
        ADD_FAILURE() << "queue ended before the marker";
    }

    // Dispatches everything queued.
    void PumpAll()
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }

    HWND hwnd_ = nullptr;
};

TEST_F(WindowTest, CreationSendsNcCreateThenCreateWithTheClientSize)
{
    int param = 7;
    ASSERT_NE(Create(800, 600, &param), nullptr);
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, WM_NCCREATE);
    EXPECT_EQ(g_seen[1].message, WM_CREATE);
    EXPECT_EQ(g_created.lpCreateParams, &param);
    EXPECT_EQ(g_created.cx, 800);
    EXPECT_EQ(g_created.cy, 600);
    EXPECT_EQ(PointerFromLParam(g_seen[1].lParam), nullptr) << "token released after the call";

    RECT r;
    ASSERT_TRUE(GetClientRect(hwnd_, &r));
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    char title[64];
    EXPECT_EQ(GetWindowTextA(hwnd_, title, sizeof title), 14);
    EXPECT_EQ(title, Sjis("Zelvaran体験版"));
    EXPECT_EQ(platform_internal::WidgetOf(hwnd_)->windowTitle().toStdString(), "Zelvaran体験版");
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
}

TEST_F(WindowTest, SentMessagesRunAtOncePostedOnesInOrder)
{
    ASSERT_NE(Create(), nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    g_seen.clear();
    PostMessageA(hwnd_, WM_USER + 1, 11, 12);
    PostMessageA(hwnd_, WM_USER + 2, 0, 0);
    EXPECT_EQ(SendMessageA(hwnd_, WM_USER + 3, 0, 0), 0);
    ASSERT_EQ(Interesting(), std::vector<UINT>{WM_USER + 3});
    PumpUntilMarker();
    EXPECT_EQ(Interesting(), (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2, WM_APP + 99}));
    EXPECT_EQ(g_seen[std::find_if(g_seen.begin(), g_seen.end(),
                                  [](const Seen& s) { return s.message == WM_USER + 1; }) -
                     g_seen.begin()]
                  .wParam,
              11u);
}

TEST_F(WindowTest, PostedMessagesComeBeforeInputAndTypedTextFollowsItsKey)
{
    ASSERT_NE(Create(), nullptr);
    QWidget* widget = platform_internal::WidgetOf(hwnd_);
    g_seen.clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
    PostMessageA(hwnd_, WM_USER + 5, 0, 0);
    EXPECT_TRUE(Interesting().empty()) << "a Qt event never runs the window procedure";
    PumpAll();
    EXPECT_EQ(Interesting(), (std::vector<UINT>{WM_USER + 5, WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
}

TEST_F(WindowTest, KeyMessagesCarryVirtualKeysAndCp932Text)
{
    ASSERT_NE(Create(), nullptr);
    QWidget* widget = platform_internal::WidgetOf(hwnd_);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QKeyEvent kana(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier,
                   QString::fromUtf8("表"));
    QApplication::sendEvent(widget, &enter);
    QApplication::sendEvent(widget, &kana);
    PumpAll();
    std::vector<Seen> keys;
    for (const Seen& s : g_seen)
        if (s.message == WM_KEYDOWN || s.message == WM_CHAR)
            keys.push_back(s);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].message, WM_KEYDOWN);
    EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>(VK_RETURN));
    EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>('\r'));
    EXPECT_EQ(keys[2].wParam, 0x95u); // 表 as two CP932 bytes
    EXPECT_EQ(keys[3].wParam, 0x5Cu);
}

TEST_F(WindowTest, QuitEndsGetMessageAfterPostedMessages)
{
    ASSERT_NE(Create(), nullptr);
    PostQuitMessage(3);
    PostMessageA(hwnd_, WM_USER + 7, 0, 0);
    MSG m;
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 7));
    EXPECT_EQ(m.hwnd, hwnd_);
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
    // Taken once only.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        EXPECT_NE(m.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(WindowTest, CloseRequestFromQtArrivesAsWmClose)
{
    ASSERT_NE(Create(), nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    QWidget* widget = platform_internal::WidgetOf(hwnd_);
    g_seen.clear();
    widget->close();
    EXPECT_TRUE(widget->isVisible()) << "only the program closes its window";
    EXPECT_TRUE(Interesting().empty());
    MSG m;
    bool closed = false;
    while (!closed && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&m);
        closed = m.message == WM_CLOSE;
    }
    ASSERT_TRUE(closed);
    // DefWindowProcA destroyed the window on WM_CLOSE.
    EXPECT_EQ(Interesting(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(hwnd_));
    EXPECT_FALSE(PostMessageA(hwnd_, WM_USER, 0, 0));
}

TEST_F(WindowTest, DestroyDropsQueuedMessages)
{
    ASSERT_NE(Create(), nullptr);
    PostMessageA(hwnd_, WM_USER + 1, 0, 0);
    ASSERT_TRUE(DestroyWindow(hwnd_));
    EXPECT_FALSE(DestroyWindow(hwnd_));
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        EXPECT_NE(m.message, static_cast<UINT>(WM_USER + 1));
}

TEST_F(WindowTest, TitleChangesGoThroughWmSetText)
{
    ASSERT_NE(Create(), nullptr);
    g_seen.clear();
    ASSERT_TRUE(SetWindowTextA(hwnd_, Sjis("表示").c_str()));
    ASSERT_EQ(Interesting(), std::vector<UINT>{WM_SETTEXT});
    char title[16];
    EXPECT_EQ(GetWindowTextA(hwnd_, title, sizeof title), 4);
    EXPECT_EQ(title, Sjis("表示"));
    EXPECT_EQ(platform_internal::WidgetOf(hwnd_)->windowTitle().toStdString(), "表示");
    EXPECT_EQ(GetWindowTextA(hwnd_, title, 3), 2);
    EXPECT_STREQ(title, "\x95\x5C");
}

TEST_F(WindowTest, PaintComesWhenTheQueueIsOtherwiseEmpty)
{
    ASSERT_NE(Create(), nullptr);
    PumpUntilMarker();
    g_seen.clear();
    InvalidateRect(hwnd_, nullptr, FALSE);
    PostMessageA(hwnd_, WM_USER + 1, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
    bool painted = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        painted = painted || m.message == WM_PAINT;
    EXPECT_TRUE(painted);
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
    EXPECT_EQ(g_seen.back().message, static_cast<UINT>(WM_PAINT));
}

TEST_F(WindowTest, WindowLongsHoldUserDataExtraBytesAndTheProcedure)
{
    ASSERT_NE(Create(), nullptr);
    int object = 0;
    EXPECT_EQ(SetWindowLongPtrA(hwnd_, 0, reinterpret_cast<LONG_PTR>(&object)), 0);
    EXPECT_EQ(GetWindowLongPtrA(hwnd_, 0), reinterpret_cast<LONG_PTR>(&object));
    EXPECT_EQ(GetWindowLongPtrA(hwnd_, 9), 0) << "past the extra bytes";
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 42);
    EXPECT_EQ(GetWindowLongPtrA(hwnd_, GWLP_USERDATA), 42);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(hwnd_, GWL_STYLE)) & WS_CAPTION, WS_CAPTION);

    static WNDPROC previous;
    static int subclassed;
    subclassed = 0;
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        hwnd_, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(+[](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            ++subclassed;
            return CallWindowProcA(previous, h, msg, w, l);
        })));
    EXPECT_EQ(previous, &RecordingProc);
    g_seen.clear();
    SendMessageA(hwnd_, WM_USER + 4, 0, 0);
    EXPECT_EQ(subclassed, 1);
    EXPECT_EQ(Interesting(), std::vector<UINT>{WM_USER + 4});
}

TEST_F(WindowTest, SizeAndPositionFollowSetWindowPos)
{
    ASSERT_NE(Create(), nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    ASSERT_TRUE(SetWindowPos(hwnd_, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER));
    RECT r;
    GetClientRect(hwnd_, &r);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    MoveWindow(hwnd_, 30, 40, 320, 240, TRUE);
    GetWindowRect(hwnd_, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right - r.left, 320);
    PumpUntilMarker();
    const auto last = std::find_if(g_seen.rbegin(), g_seen.rend(),
                                   [](const Seen& s) { return s.message == WM_SIZE; });
    ASSERT_NE(last, g_seen.rend());
    EXPECT_EQ(LOWORD(last->lParam), 320);
    EXPECT_EQ(HIWORD(last->lParam), 240);
    EXPECT_TRUE(IsWindowVisible(hwnd_));
    EXPECT_TRUE(ShowWindow(hwnd_, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hwnd_));
}

TEST_F(WindowTest, AShownWindowStaysTheForegroundThroughStyleTopmostAndFullScreenChanges)
{
    // On the desktop the program was made for, a window whose frame style,
    // topmost state or screen mode changes stays active. Qt makes a shown
    // window anew for a change of its window flags, which left it without
    // the activation for good (it still got keys, but the program, asking
    // for the foreground window, ignored them all).
    ASSERT_NE(Create(), nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    QWidget* widget = platform_internal::WidgetOf(hwnd_);
    widget->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(GetForegroundWindow(), hwnd_);
    struct Step {
        const char* name;
        std::function<void()> change;
        bool frameless;
    };
    const Step steps[] = {
        {"popup style",
         [&] {
             SetWindowLongA(hwnd_, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE));
             SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
         },
         true},
        {"topmost", [&] { SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE); }, true},
        {"not topmost", [&] { SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE); }, true},
        {"framed again",
         [&] {
             SetWindowLongA(hwnd_, GWL_STYLE, LONG(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
             SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
         },
         false},
        {"full screen", [&] { SetWindowFullScreen(hwnd_, TRUE, 800, 600); }, true},
        {"windowed", [&] {
             SetWindowFullScreen(hwnd_, FALSE, 0, 0);
             SetWindowLongA(hwnd_, GWL_STYLE, LONG(WS_OVERLAPPEDWINDOW | WS_VISIBLE));
             SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED);
         },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_TRUE(IsWindowVisible(hwnd_));
        EXPECT_EQ(widget->windowFlags().testFlag(Qt::FramelessWindowHint), step.frameless);
        EXPECT_EQ(GetForegroundWindow(), hwnd_);
    }
}

TEST_F(WindowTest, MessageBoxKeepsDispatchingWhileOpen)
{
    ASSERT_NE(Create(), nullptr);
    const char* saved = std::getenv("VESK_HEADLESS_ANSWER");
    std::string savedValue = saved ? saved : "";
    unsetenv("VESK_HEADLESS_ANSWER");
    PostMessageA(hwnd_, WM_USER + 8, 0, 0);
    bool sawMessageBeforeClick = false;
    QTimer::singleShot(10, [&] {
        sawMessageBeforeClick = !Interesting().empty() && Interesting().back() == WM_USER + 8;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                    box = b;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle().toStdString(), "確認");
        box->button(QMessageBox::No)->click();
    });
    const int answer = MessageBoxA(hwnd_, Sjis("終了しますか？").c_str(), Sjis("確認").c_str(), MB_YESNO | MB_ICONQUESTION);
    if (saved)
        setenv("VESK_HEADLESS_ANSWER", savedValue.c_str(), 1);
    EXPECT_EQ(answer, IDNO);
    EXPECT_TRUE(sawMessageBeforeClick);
}

TEST_F(WindowTest, MenuRadioItemsShowABulletAndCheckedCommandsAMark)
{
    // A checked MFT_RADIOCHECK item shows a radio bullet instead of a check
    // mark; a plain checked item shows the mark; an unchecked item, radio
    // or not, shows no mark at all (QMenu draws an indicator, empty or not,
    // for every checkable action). QMenu draws the bullet for the actions
    // of an exclusive group. Two radio items checked in one popup (two
    // groups of the program's own) both stay checked.
    ASSERT_NE(Create(), nullptr);
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    struct Item {
        const char* name;
        UINT type;
        UINT state;
        bool bullet;
        bool mark; // any indicator drawn
    };
    const Item items[] = {{"radio a", MFT_RADIOCHECK, MFS_CHECKED, true, true},
                          {"radio b", MFT_RADIOCHECK, MFS_CHECKED, true, true},
                          {"radio c", MFT_RADIOCHECK, 0, false, false},
                          {"plain", MFT_STRING, MFS_CHECKED, false, true},
                          {"plain off", MFT_STRING, 0, false, false}};
    UINT position = 0;
    for (const Item& item : items) {
        std::string caption = item.name;
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE | MIIM_STATE;
        info.fType = item.type;
        info.fState = item.state;
        info.dwTypeData = caption.data();
        info.wID = position + 1;
        InsertMenuItemA(popup, position++, TRUE, &info);
    }
    AddPopup(bar, 0, "View", popup);
    ASSERT_TRUE(SetMenu(hwnd_, bar));
    auto* qbar = platform_internal::WidgetOf(hwnd_)->findChild<QMenuBar*>();
    ASSERT_NE(qbar, nullptr);
    ASSERT_EQ(qbar->actions().size(), 1);
    QMenu* qpopup = qbar->actions()[0]->menu();
    ASSERT_NE(qpopup, nullptr);
    const QList<QAction*> actions = qpopup->actions();
    ASSERT_EQ(actions.size(), 5);
    for (qsizetype i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(items[i].name);
        const QActionGroup* group = actions[i]->actionGroup();
        EXPECT_EQ(group != nullptr && group->isExclusive(), items[i].bullet);
        EXPECT_EQ(actions[i]->isCheckable(), items[i].mark);
        EXPECT_EQ(actions[i]->isChecked(), items[i].mark);
    }
    SetMenu(hwnd_, nullptr);
    DestroyMenu(bar);
}

TEST_F(WindowTest, AnOpenPopupStaysOpenAcrossDrawMenuBarAndShowsTheTabText)
{
    ASSERT_NE(Create(), nullptr);
    HMENU bar = CreateMenu();
    HMENU quick = CreatePopupMenu();
    auto add = [&](UINT position, const std::string& caption, UINT id) {
        std::string text = caption;
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
        info.dwTypeData = text.data();
        info.wID = id;
        InsertMenuItemA(quick, position, TRUE, &info);
    };
    add(0, Sjis("no. 1    [データなし]\tF1"), 1);
    AddPopup(bar, 0, "Quick", quick);
    ASSERT_TRUE(SetMenu(hwnd_, bar));
    ShowWindow(hwnd_, SW_SHOW);
    auto* qbar = platform_internal::WidgetOf(hwnd_)->findChild<QMenuBar*>();
    ASSERT_NE(qbar, nullptr);
    QMenu* qpopup = qbar->actions()[0]->menu();
    ASSERT_NE(qpopup, nullptr);
    // The text after the tab goes to the right-aligned shortcut column.
    EXPECT_EQ(qpopup->actions()[0]->text(), QString::fromUtf8("no. 1    [データなし]\tF1"));
    qpopup->popup(QPoint(0, 0));
    QApplication::processEvents();
    ASSERT_TRUE(qpopup->isVisible());
    add(1, "no. 2", 2);
    DrawMenuBar(hwnd_);
    SetMenu(hwnd_, bar);
    QApplication::processEvents();
    EXPECT_EQ(qbar, platform_internal::WidgetOf(hwnd_)->findChild<QMenuBar*>());
    EXPECT_EQ(qbar->actions()[0]->menu(), qpopup);
    EXPECT_TRUE(qpopup->isVisible());
    ASSERT_EQ(qpopup->actions().size(), 2);
    EXPECT_EQ(qpopup->actions()[1]->text(), QStringLiteral("no. 2"));
    // Choosing the new item still reaches the window.
    qpopup->actions()[1]->trigger();
    PumpUntilMarker();
    EXPECT_TRUE(std::any_of(g_seen.begin(), g_seen.end(), [](const Seen& s) {
        return s.message == WM_COMMAND && s.wParam == 2;
    }));
    qpopup->close();
    SetMenu(hwnd_, nullptr);
    DestroyMenu(bar);
}

TEST_F(WindowTest, AMenuRebuiltWhileAPopupIsOpenTakesOverTheShownBar)
{
    // The program builds its menu anew (a new HMENU, new command ids, other
    // items enabled) while the bar is up, puts it on the window and
    // destroys the old one. With the same top-level entries the shown bar
    // takes it over: the open popup stays open and keeps the keyboard's
    // place on the bar. With other entries the bar is made anew, and no
    // popup of the old one may stay on the screen without its bar.
    ASSERT_NE(Create(), nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    auto build = [](UINT firstId, bool gameEnabled, bool withHelp) {
        HMENU bar = CreateMenu();
        const char* captions[] = {"File", "Game", "View", "Help"};
        const UINT count = withHelp ? 4 : 3;
        for (UINT i = 0; i < count; ++i) {
            HMENU popup = CreatePopupMenu();
            std::string text = std::string("item ") + std::to_string(firstId + i);
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
            info.dwTypeData = text.data();
            info.wID = firstId + i;
            InsertMenuItemA(popup, 0, TRUE, &info);
            std::string caption = captions[i];
            MENUITEMINFOA sub{};
            sub.cbSize = sizeof sub;
            sub.fMask = MIIM_SUBMENU | MIIM_STRING | MIIM_FTYPE | (i == 1 && !gameEnabled ? MIIM_STATE : 0);
            sub.fState = MFS_DISABLED;
            sub.dwTypeData = caption.data();
            sub.hSubMenu = popup;
            InsertMenuItemA(bar, i, TRUE, &sub);
        }
        return bar;
    };
    auto visiblePopups = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w) != nullptr && w->isVisible())
                ++n;
        return n;
    };
    HMENU first = build(10, true, true);
    ASSERT_TRUE(SetMenu(hwnd_, first));
    QWidget* widget = platform_internal::WidgetOf(hwnd_);
    auto* qbar = widget->findChild<QMenuBar*>();
    ASSERT_NE(qbar, nullptr);
    QMenu* file = qbar->actions()[0]->menu();
    qbar->setActiveAction(qbar->actions()[0]);
    QApplication::processEvents();
    ASSERT_TRUE(file->isVisible());

    HMENU second = build(20, false, true);
    ASSERT_TRUE(SetMenu(hwnd_, second));
    DestroyMenu(first);
    QApplication::processEvents();
    EXPECT_EQ(widget->findChild<QMenuBar*>(), qbar);
    EXPECT_TRUE(file->isVisible());
    EXPECT_EQ(qbar->activeAction(), file->menuAction()); // the arrow keys go on from here
    EXPECT_FALSE(qbar->actions()[1]->isEnabled());
    ASSERT_EQ(file->actions().size(), 1);
    EXPECT_EQ(file->actions()[0]->text(), QStringLiteral("item 20"));
    RECT shown{};
    GetMenuItemRect(hwnd_, GetSubMenu(second, 0), 0, &shown);
    EXPECT_GT(shown.right - shown.left, 0) << "the new menu knows its popup is open";
    file->actions()[0]->trigger();
    PumpUntilMarker();
    EXPECT_TRUE(std::any_of(g_seen.begin(), g_seen.end(), [](const Seen& s) {
        return s.message == WM_COMMAND && s.wParam == 20;
    }));
    g_seen.clear();

    qbar->setActiveAction(qbar->actions()[0]);
    QApplication::processEvents();
    ASSERT_EQ(visiblePopups(), 1);
    HMENU third = build(30, true, false);
    ASSERT_TRUE(SetMenu(hwnd_, third));
    DestroyMenu(second);
    QApplication::processEvents();
    EXPECT_EQ(visiblePopups(), 0);
    const QList<QMenuBar*> bars = widget->findChildren<QMenuBar*>();
    ASSERT_EQ(bars.size(), 1); // the old bar is gone, not hidden
    EXPECT_EQ(bars[0]->actions().size(), 3);
    SetMenu(hwnd_, nullptr);
    DestroyMenu(third);
    EXPECT_TRUE(widget->findChildren<QMenuBar*>().isEmpty());
}

TEST_F(WindowTest, MenuLoopEndsOnlyWhenNoPopupOfTheBarIsOpen)
{
    // WM_EXITMENULOOP tells that the whole menu loop is over: a nested
    // popup that closes while its parent stays open, or a move from one
    // popup of the bar to the next, does not end it.
    ASSERT_NE(Create(), nullptr);
    HMENU bar = CreateMenu();
    HMENU view = CreatePopupMenu();
    HMENU mode = CreatePopupMenu();
    HMENU help = CreatePopupMenu();
    std::string item = "Window";
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
    info.dwTypeData = item.data();
    info.wID = 1;
    InsertMenuItemA(mode, 0, TRUE, &info);
    info.wID = 2;
    InsertMenuItemA(help, 0, TRUE, &info);
    AddPopup(view, 0, "Mode", mode);
    AddPopup(bar, 0, "View", view);
    AddPopup(bar, 1, "Help", help);
    ASSERT_TRUE(SetMenu(hwnd_, bar));
    auto* qbar = platform_internal::WidgetOf(hwnd_)->findChild<QMenuBar*>();
    ASSERT_NE(qbar, nullptr);
    ASSERT_EQ(qbar->actions().size(), 2);
    QMenu* qview = qbar->actions()[0]->menu();
    QMenu* qhelp = qbar->actions()[1]->menu();
    ASSERT_NE(qview, nullptr);
    ASSERT_NE(qhelp, nullptr);
    QMenu* qmode = qview->actions()[0]->menu();
    ASSERT_NE(qmode, nullptr);
    auto loopEnds = [] {
        return std::count_if(g_seen.begin(), g_seen.end(),
                             [](const Seen& s) { return s.message == WM_EXITMENULOOP; });
    };

    qview->popup(QPoint(0, 20));
    qmode->popup(QPoint(100, 20));
    PumpAll();
    g_seen.clear();
    qmode->hide(); // back to the parent popup
    PumpAll();
    EXPECT_EQ(loopEnds(), 0);
    qview->hide(); // on to the next popup of the bar
    qhelp->popup(QPoint(50, 20));
    PumpAll();
    EXPECT_EQ(loopEnds(), 0);
    qhelp->hide(); // the last one closes
    PumpAll();
    EXPECT_EQ(loopEnds(), 1);
    SetMenu(hwnd_, nullptr);
    DestroyMenu(bar);
}

TEST_F(WindowTest, KeyReleasedWithAnotherSymbolLetsTheSameKeyGo)
{
    // A key is up once it is let go, whatever Shift did meanwhile: with
    // Shift pressed during the hold, the release names another symbol (a
    // digit becomes its shifted sign, keypad 8 becomes Up), but it is the
    // same key (same scan code).
    ASSERT_NE(Create(), nullptr);
    QWidget* widget = platform_internal::WidgetOf(hwnd_);
    struct Case {
        const char* name;
        int pressKey;
        int releaseKey;
        Qt::KeyboardModifiers pressMods;
        Qt::KeyboardModifiers releaseMods;
        quint32 scanCode;
        UINT vk;
    };
    const Case cases[] = {
        {"digit", Qt::Key_1, Qt::Key_Exclam, Qt::NoModifier, Qt::ShiftModifier, 10, '1'},
        {"keypad 8", Qt::Key_8, Qt::Key_Up, Qt::KeypadModifier, Qt::KeypadModifier | Qt::ShiftModifier, 80,
         VK_NUMPAD8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform_input::ClearKeys();
        g_seen.clear();
        QKeyEvent press(QEvent::KeyPress, c.pressKey, c.pressMods, c.scanCode, 0, 0);
        QKeyEvent release(QEvent::KeyRelease, c.releaseKey, c.releaseMods, c.scanCode, 0, 0);
        QApplication::sendEvent(widget, &press);
        EXPECT_NE(GetAsyncKeyState(int(c.vk)) & 0x8000, 0);
        QApplication::sendEvent(widget, &release);
        EXPECT_EQ(GetAsyncKeyState(int(c.vk)) & 0x8000, 0);
        PumpAll();
        std::vector<WPARAM> ups;
        for (const Seen& s : g_seen)
            if (s.message == WM_KEYUP)
                ups.push_back(s.wParam);
        EXPECT_EQ(ups, std::vector<WPARAM>{c.vk});
    }
}

TEST_F(WindowTest, APrintScreenReleaseWhosePressTheDesktopKeptCountsAsAPress)
{
    // A desktop that binds PrintScreen to a screenshot tool keeps the press
    // and passes the window only the release; that release still reads as
    // a press since the last read, as a whole press does. Any other key's
    // lone release (its press went to another window) is no press.
    ASSERT_NE(Create(), nullptr);
    QWidget* widget = platform_internal::WidgetOf(hwnd_);
    struct Case {
        const char* name;
        int qtKey;
        quint32 scanCode;
        bool withPress;
        UINT vk;
        SHORT pressedSinceRead;
    };
    const Case cases[] = {
        {"PrintScreen, its release alone", Qt::Key_Print, 107, false, VK_SNAPSHOT, 1},
        {"PrintScreen, pressed and released", Qt::Key_Print, 107, true, VK_SNAPSHOT, 1},
        {"PrintScreen from a road without scan codes", Qt::Key_Print, 0, false, VK_SNAPSHOT, 1},
        {"Enter, its release alone", Qt::Key_Return, 36, false, VK_RETURN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform_input::ClearKeys();
        g_seen.clear();
        if (c.withPress) {
            QKeyEvent press(QEvent::KeyPress, c.qtKey, Qt::NoModifier, c.scanCode, 0, 0);
            QApplication::sendEvent(widget, &press);
        }
        QKeyEvent release(QEvent::KeyRelease, c.qtKey, Qt::NoModifier, c.scanCode, 0, 0);
        QApplication::sendEvent(widget, &release);
        const SHORT state = GetAsyncKeyState(int(c.vk));
        EXPECT_EQ(state & 0x8000, 0);
        EXPECT_EQ(state & 1, c.pressedSinceRead);
        EXPECT_EQ(GetAsyncKeyState(int(c.vk)), 0); // read once
        PumpAll();
        std::vector<WPARAM> ups;
        for (const Seen& s : g_seen)
            if (s.message == WM_KEYUP)
                ups.push_back(s.wParam);
        EXPECT_EQ(ups, std::vector<WPARAM>{c.vk});
    }
}

TEST_F(WindowTest, KeysWhoseReleaseWentElsewhereAreLetGo)
{
    // Alt+Enter makes the window anew for full screen; a quick hand lets
    // both keys go meanwhile, and the window system gives those releases
    // to no window of the program. The keyboard, read while keys are held,
    // says they are up: they are released as if their release had come (no
    // menu for the Alt), and a key still down stays down.
    ASSERT_NE(Create(), nullptr);
    QWidget* widget = platform_internal::WidgetOf(hwnd_);
    constexpr quint32 kAltCode = 64, kReturnCode = 36, kShiftCode = 50;
    std::array<uint8_t, 32> map{};
    map[kShiftCode / 8] = uint8_t(1u << (kShiftCode % 8));
    platform_input::SetKeyboardMapForTesting(&map);
    platform_input::ClearKeys();
    g_seen.clear();
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, kShiftCode, 0, 0);
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::ShiftModifier, kAltCode, 0, 0);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier, kReturnCode, 0, 0);
    QApplication::sendEvent(widget, &shift);
    QApplication::sendEvent(widget, &alt);
    QApplication::sendEvent(widget, &enter);
    ASSERT_NE(GetAsyncKeyState(VK_MENU) & 0x8000, 0);
    EXPECT_TRUE(WaitForEvents("the keyboard's check to let Alt go", std::chrono::seconds(2),
                              [] { return (GetAsyncKeyState(VK_MENU) & 0x8000) == 0; }));
    platform_input::SetKeyboardMapForTesting(nullptr);
    EXPECT_EQ(GetAsyncKeyState(VK_MENU) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_RETURN) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    PumpAll();
    std::vector<std::pair<UINT, WPARAM>> ups;
    for (const Seen& s : g_seen)
        if (s.message == WM_KEYUP || s.message == WM_SYSKEYUP)
            ups.emplace_back(s.message, s.wParam);
    std::sort(ups.begin(), ups.end());
    const std::vector<std::pair<UINT, WPARAM>> expected{{WM_KEYUP, VK_RETURN}, {WM_SYSKEYUP, VK_MENU}};
    EXPECT_EQ(ups, expected);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    platform_input::ClearKeys();
}

TEST_F(WindowTest, TheStyleWordCarriesTheEnabledState)
{
    // WS_DISABLED is the window's enabled state: a style word without it
    // enables the window as EnableWindow(TRUE) would, and the window takes
    // clicks again; with it the window takes none. EnableWindow after a
    // style change finds the state the style left.
    ASSERT_NE(Create(), nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    QWidget* widget = platform_internal::WidgetOf(hwnd_);
    auto clicksSeen = [&] {
        g_seen.clear();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), widget->mapToGlobal(QPointF(10, 10)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
        PumpAll();
        return std::count_if(g_seen.begin(), g_seen.end(),
                             [](const Seen& s) { return s.message == WM_LBUTTONDOWN; });
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool enabled;
    };
    const LONG style = GetWindowLongA(hwnd_, GWL_STYLE);
    const Case cases[] = {
        {"disabled by EnableWindow", [&] { EnableWindow(hwnd_, FALSE); }, false},
        {"a whole new style without the bit", [&] { SetWindowLongA(hwnd_, GWL_STYLE, style & ~LONG(WS_DISABLED)); },
         true},
        {"the bit in a new style", [&] { SetWindowLongPtrA(hwnd_, GWL_STYLE, style | LONG(WS_DISABLED)); }, false},
        {"another style that keeps the bit",
         [&] { SetWindowLongA(hwnd_, GWL_STYLE, (style | LONG(WS_DISABLED)) ^ LONG(WS_CLIPSIBLINGS)); }, false},
        {"enabled by EnableWindow", [&] { EnableWindow(hwnd_, TRUE); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_EQ(IsWindowEnabled(hwnd_) != FALSE, c.enabled);
        EXPECT_EQ(widget->isEnabled(), c.enabled);
        EXPECT_EQ(clicksSeen(), c.enabled ? 1 : 0);
    }
}

TEST_F(WindowTest, AReleaseAfterTheCheckLetTheKeyGoIsNotPostedAgain)
{
    // The keyboard already reads a key up while its release still waits in
    // Qt's queue: the check releases it first, and the release that follows
    // posts nothing more. A tap of Alt alone that spans the check opens the
    // menu bar all the same, and a key pressed again after that goes down
    // and up as usual.
    ASSERT_NE(Create(), nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    std::string caption = "item";
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
    info.dwTypeData = caption.data();
    info.wID = 100;
    InsertMenuItemA(file, 0, TRUE, &info);
    AddPopup(bar, 0, Sjis("ファイル(&F)").c_str(), file);
    g_beforeDefault = [bar](HWND hwnd, UINT message, WPARAM wParam) {
        if (message == WM_SYSCOMMAND && wParam == SC_KEYMENU)
            SetMenu(hwnd, bar);
    };
    QWidget* widget = platform_internal::WidgetOf(hwnd_);
    const std::array<uint8_t, 32> allUp{};
    platform_input::SetKeyboardMapForTesting(&allUp);
    auto upsOf = [](WPARAM vk) {
        return std::count_if(g_seen.begin(), g_seen.end(), [vk](const Seen& s) {
            return (s.message == WM_KEYUP || s.message == WM_SYSKEYUP) && s.wParam == vk;
        });
    };
    auto keyMenus = [] {
        return std::count_if(g_seen.begin(), g_seen.end(),
                             [](const Seen& s) { return s.message == WM_SYSCOMMAND && s.wParam == SC_KEYMENU; });
    };
    auto checkReleases = [](int vk) {
        return WaitForEvents("the keyboard's check to let the key go", std::chrono::seconds(2),
                             [vk] { return (GetAsyncKeyState(vk) & 0x8000) == 0; });
    };
    struct Case {
        const char* name;
        int qtKey;
        Qt::KeyboardModifiers pressMods;
        quint32 scanCode;
        UINT vk;
        long keyMenus;
    };
    const Case cases[] = {
        {"Alt alone", Qt::Key_Alt, Qt::AltModifier, 64, VK_MENU, 1},
        {"a letter", Qt::Key_A, Qt::NoModifier, 38, 'A', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMenu(hwnd_, nullptr);
        platform_input::ClearKeys();
        PumpAll();
        g_seen.clear();
        QKeyEvent press(QEvent::KeyPress, c.qtKey, c.pressMods, c.scanCode, 0, 0);
        QKeyEvent release(QEvent::KeyRelease, c.qtKey, Qt::NoModifier, c.scanCode, 0, 0);
        QApplication::sendEvent(widget, &press);
        ASSERT_TRUE(checkReleases(int(c.vk))) << "the check let the key go";
        QApplication::sendEvent(widget, &release);
        PumpAll();
        EXPECT_EQ(upsOf(c.vk), 1);
        EXPECT_EQ(keyMenus(), c.keyMenus);
        if (c.keyMenus != 0) {
            QMenuBar* qbar = nullptr;
            for (QMenuBar* b : widget->findChildren<QMenuBar*>())
                if (b->isVisible())
                    qbar = b;
            ASSERT_NE(qbar, nullptr);
            QMenu* opened = qbar->actions()[0]->menu();
            EXPECT_TRUE(opened->isVisible());
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(opened, &esc);
            QApplication::processEvents();
        }
        // The same key again: one press, one release.
        g_seen.clear();
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
        PumpAll();
        EXPECT_EQ(upsOf(c.vk), 1);
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QApplication::processEvents();
    }
    platform_input::SetKeyboardMapForTesting(nullptr);
    platform_input::ClearKeys();
    g_beforeDefault = nullptr;
    SetMenu(hwnd_, nullptr);
    DestroyMenu(bar);
}

} // namespace

TEST_F(WindowTest, MessageBoxOpensCentredOnItsOwner)
{
    ASSERT_NE(Create(400, 300), nullptr);
    SetWindowPos(hwnd_, nullptr, 50, 60, 400, 300, SWP_NOZORDER);
    ShowWindow(hwnd_, SW_SHOW);
    const char* saved = std::getenv("VESK_HEADLESS_ANSWER");
    std::string savedValue = saved ? saved : "";
    unsetenv("VESK_HEADLESS_ANSWER");
    // A short text, and one long enough that the box wraps it as it is
    // shown (a box naming folders), which makes the box narrower than its
    // size before it was shown.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a short text", Sjis("中央")},
        {"a text the box wraps",
         Sjis("保存先のフォルダにあったゲームの記録（既読のテキスト、主人公の名前など）を読み込みました。"
              "これからはこのフォルダに記録します。\n\t/home/player/.local/share/Ondrel Soft/ゲーム/"
              "\nこれまでの記録は元のフォルダに残っています。\n\t/home/player/saves/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QRect boxRect;
        QTimer::singleShot(10, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                    boxRect = b->frameGeometry();
                    b->button(QMessageBox::Ok)->click();
                }
        });
        MessageBoxA(hwnd_, c.text.c_str(), "box", MB_OK);
        ASSERT_TRUE(boxRect.isValid());
        // The owner's frame is 400 x 300 at (50, 60) (no frame of its own
        // here): its centre is (250, 210); the box's own frame margins and
        // the rounding of odd sizes aside. It opened at the owner's
        // bottom-right corner before, and a wrapped text's box left of it.
        const QPoint centre = boxRect.center();
        EXPECT_NEAR(centre.x(), 250, 4);
        EXPECT_NEAR(centre.y(), 210, 4);
    }
    if (saved)
        setenv("VESK_HEADLESS_ANSWER", savedValue.c_str(), 1);
}

TEST_F(WindowTest, ADoubleClickOnTheEdgeOfAResizableWindowIsOneOnItsSizingBorder)
{
    // The window manager keeps double clicks on its frame to itself: a
    // resizable window takes one on the outermost pixels of its client
    // area as WM_NCLBUTTONDBLCLK with the border's hit-test code.
    struct Case {
        const char* name;
        DWORD style;
        QPoint at;
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {
        {"top-left corner", WS_OVERLAPPEDWINDOW, {1, 1}, WM_NCLBUTTONDBLCLK, HTTOPLEFT},
        {"right edge", WS_OVERLAPPEDWINDOW, {318, 100}, WM_NCLBUTTONDBLCLK, HTRIGHT},
        {"bottom edge", WS_OVERLAPPEDWINDOW, {100, 239}, WM_NCLBUTTONDBLCLK, HTBOTTOM},
        {"bottom-right corner", WS_OVERLAPPEDWINDOW, {319, 238}, WM_NCLBUTTONDBLCLK, HTBOTTOMRIGHT},
        {"inside", WS_OVERLAPPEDWINDOW, {100, 100}, WM_LBUTTONDBLCLK, MK_LBUTTON},
        {"edge without a sizing border", WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME, {1, 1}, WM_LBUTTONDBLCLK,
         MK_LBUTTON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hwnd_ = CreateWindowExA(0, "Zelvaran_APP_CLASS", "edge", c.style, 0, 0, 320, 240, nullptr, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        PumpAll();
        g_seen.clear();
        QWidget* widget = platform_internal::WidgetOf(hwnd_);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(c.at), widget->mapToGlobal(QPointF(c.at)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &dbl);
        PumpAll();
        const auto found = std::find_if(g_seen.begin(), g_seen.end(), [](const Seen& s) {
            return s.message == WM_NCLBUTTONDBLCLK || s.message == WM_LBUTTONDBLCLK;
        });
        ASSERT_NE(found, g_seen.end());
        EXPECT_EQ(found->message, c.message);
        EXPECT_EQ(found->wParam & 0xFFFF, c.wParam);
        DestroyWindow(hwnd_);
        hwnd_ = nullptr;
    }
}

TEST_F(WindowTest, PunctuationKeysGiveTheirCodesByPlaceOnTheUsAndJapaneseLayouts)
{
    // Qt names these keys by the symbol they type; the program wants the
    // code of the physical key on the keyboard's layout. X11 key codes are
    // the evdev codes plus 8. Expected codes: the layouts' published key
    // tables (US 101/102 and Japanese 106/109 keyboards).
    using platform_input::KeyLayout;
    struct Case {
        const char* name;
        KeyLayout layout;
        quint32 scanCode;
        int qtKey;
        const char* text;
        UINT vk;
    };
    const Case cases[] = {
        {"US ;", KeyLayout::US, 47, Qt::Key_Semicolon, ";", VK_OEM_1},
        {"US =", KeyLayout::US, 21, Qt::Key_Equal, "=", VK_OEM_PLUS},
        {"US ,", KeyLayout::US, 59, Qt::Key_Comma, ",", VK_OEM_COMMA},
        {"US -", KeyLayout::US, 20, Qt::Key_Minus, "-", VK_OEM_MINUS},
        {"US .", KeyLayout::US, 60, Qt::Key_Period, ".", VK_OEM_PERIOD},
        {"US /", KeyLayout::US, 61, Qt::Key_Slash, "/", VK_OEM_2},
        {"US `", KeyLayout::US, 49, Qt::Key_QuoteLeft, "`", VK_OEM_3},
        {"US [", KeyLayout::US, 34, Qt::Key_BracketLeft, "[", VK_OEM_4},
        {"US \\", KeyLayout::US, 51, Qt::Key_Backslash, "\\", VK_OEM_5},
        {"US ]", KeyLayout::US, 35, Qt::Key_BracketRight, "]", VK_OEM_6},
        {"US '", KeyLayout::US, 48, Qt::Key_Apostrophe, "'", VK_OEM_7},
        {"US 102nd", KeyLayout::US, 94, Qt::Key_Less, "<", VK_OEM_102},
        {"JP :", KeyLayout::Japanese, 48, Qt::Key_Colon, ":", VK_OEM_1},
        {"JP ;", KeyLayout::Japanese, 47, Qt::Key_Semicolon, ";", VK_OEM_PLUS},
        {"JP ^", KeyLayout::Japanese, 21, Qt::Key_AsciiCircum, "^", VK_OEM_7},
        {"JP @", KeyLayout::Japanese, 34, Qt::Key_At, "@", VK_OEM_3},
        {"JP [", KeyLayout::Japanese, 35, Qt::Key_BracketLeft, "[", VK_OEM_4},
        {"JP ]", KeyLayout::Japanese, 51, Qt::Key_BracketRight, "]", VK_OEM_6},
        {"JP yen", KeyLayout::Japanese, 132, Qt::Key_yen, "\xC2\xA5", VK_OEM_5},
        {"JP ro", KeyLayout::Japanese, 97, Qt::Key_Backslash, "\\", VK_OEM_102},
        {"JP -", KeyLayout::Japanese, 20, Qt::Key_Minus, "-", VK_OEM_MINUS},
        {"JP /", KeyLayout::Japanese, 61, Qt::Key_Slash, "/", VK_OEM_2},
    };
    ASSERT_NE(Create(), nullptr);
    QWidget* widget = platform_internal::WidgetOf(hwnd_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform_input::SetKeyLayoutForTesting(c.layout);
        g_seen.clear();
        GetAsyncKeyState(int(c.vk)); // takes an old "pressed" bit
        QKeyEvent press(QEvent::KeyPress, c.qtKey, Qt::NoModifier, c.scanCode, 0, 0, QString::fromUtf8(c.text));
        QApplication::sendEvent(widget, &press);
        EXPECT_NE(GetAsyncKeyState(int(c.vk)) & 0x8000, 0);
        QKeyEvent release(QEvent::KeyRelease, c.qtKey, Qt::NoModifier, c.scanCode, 0, 0, QString::fromUtf8(c.text));
        QApplication::sendEvent(widget, &release);
        EXPECT_EQ(GetAsyncKeyState(int(c.vk)) & 0x8000, 0);
        PumpAll();
        std::vector<std::pair<UINT, WPARAM>> keys;
        for (const Seen& s : g_seen)
            if (s.message == WM_KEYDOWN || s.message == WM_KEYUP)
                keys.emplace_back(s.message, s.wParam);
        EXPECT_EQ(keys, (std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, c.vk}, {WM_KEYUP, c.vk}}));
    }
    platform_input::SetKeyLayoutForTesting(KeyLayout::Unknown);
}

TEST_F(WindowTest, TheMenuBarOpensFromTheKeyboard)
{
    // Alt pressed and released alone, and F10, give WM_SYSCOMMAND with
    // SC_KEYMENU; Alt with a mnemonic gives it with the letter. As in the
    // program, the bar is hidden until the handler of SC_KEYMENU shows it;
    // the default handling then opens the first menu (or the mnemonic's)
    // with its first item selected; Escape closes it.
    ASSERT_NE(Create(), nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU view = CreatePopupMenu();
    for (HMENU popup : {file, view}) {
        for (UINT i = 0; i < 2; ++i) {
            std::string caption = "item " + std::to_string(i);
            MENUITEMINFOA info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
            info.fType = MFT_STRING;
            info.dwTypeData = caption.data();
            info.wID = 100 + i;
            InsertMenuItemA(popup, i, TRUE, &info);
        }
    }
    AddPopup(bar, 0, Sjis("ファイル(&F)").c_str(), file);
    AddPopup(bar, 1, Sjis("表示(&V)").c_str(), view);
    g_beforeDefault = [bar](HWND hwnd, UINT message, WPARAM wParam) {
        if (message == WM_SYSCOMMAND && wParam == SC_KEYMENU)
            SetMenu(hwnd, bar);
    };
    QWidget* widget = platform_internal::WidgetOf(hwnd_);

    auto key = [&](QEvent::Type type, int qtKey, Qt::KeyboardModifiers mods, const char* text = "") {
        QKeyEvent e(type, qtKey, mods, QString::fromUtf8(text));
        QApplication::sendEvent(widget, &e);
    };
    auto keyMenus = [&] {
        std::vector<LPARAM> seen;
        for (const Seen& s : g_seen)
            if (s.message == WM_SYSCOMMAND && s.wParam == SC_KEYMENU)
                seen.push_back(s.lParam);
        return seen;
    };

    struct Case {
        const char* name;
        std::function<void()> press;
        LPARAM keyMenu;
        int opens; // position on the bar
    };
    const Case cases[] = {
        {"Alt alone",
         [&] {
             key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
             key(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
         },
         0, 0},
        {"F10",
         [&] {
             key(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
             key(QEvent::KeyRelease, Qt::Key_F10, Qt::NoModifier);
         },
         0, 0},
        {"Alt+V",
         [&] {
             key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
             key(QEvent::KeyPress, Qt::Key_V, Qt::AltModifier, "v");
             key(QEvent::KeyRelease, Qt::Key_V, Qt::AltModifier, "v");
             key(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
         },
         'v', 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetMenu(hwnd_, nullptr); // hidden, as the program keeps it
        PumpAll();
        g_seen.clear();
        c.press();
        PumpAll();
        EXPECT_EQ(keyMenus(), std::vector<LPARAM>{c.keyMenu}); // the Alt after V opens nothing more
        QMenuBar* qbar = nullptr; // the one shown (a hidden one may await deletion)
        for (QMenuBar* b : widget->findChildren<QMenuBar*>())
            if (b->isVisible())
                qbar = b;
        ASSERT_NE(qbar, nullptr);
        QMenu* opened = qbar->actions()[c.opens]->menu();
        ASSERT_TRUE(opened->isVisible());
        EXPECT_EQ(qbar->activeAction(), opened->menuAction());
        EXPECT_EQ(opened->activeAction(), opened->actions()[0]);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(opened, &esc);
        QApplication::processEvents();
        EXPECT_FALSE(opened->isVisible());
    }
    // Alt with something else in between opens nothing: a click, or the
    // close request of a window manager that keeps Alt+F4 to itself (the
    // window never sees the F4).
    g_keepOpenOnClose = true;
    struct Between {
        const char* name;
        std::function<void()> happen;
    };
    const Between betweens[] = {
        {"a click",
         [&] {
             QMouseEvent click(QEvent::MouseButtonPress, QPointF(100, 100), widget->mapToGlobal(QPointF(100, 100)),
                               Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
             QApplication::sendEvent(widget, &click);
         }},
        {"a close request",
         [&] {
             QCloseEvent close;
             QApplication::sendEvent(widget, &close);
         }},
    };
    for (const Between& b : betweens) {
        SCOPED_TRACE(b.name);
        SetMenu(hwnd_, nullptr);
        g_seen.clear();
        key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        b.happen();
        key(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
        PumpAll();
        EXPECT_TRUE(keyMenus().empty());
    }
    g_keepOpenOnClose = false;
    g_beforeDefault = nullptr;
    SetMenu(hwnd_, nullptr);
    DestroyMenu(bar);
}

TEST_F(WindowTest, PositionsAreTheFramesTopLeftAndSizesTheClientAreas)
{
    // The place given to and read from the window calls is that of the
    // outer frame (where the window manager draws one, the client area
    // lies inside it); the size is the client area's.
    ASSERT_NE(Create(320, 240), nullptr);
    ShowWindow(hwnd_, SW_SHOW);
    SetWindowPos(hwnd_, nullptr, 50, 60, 320, 240, SWP_NOZORDER);
    PumpAll();
    RECT r{};
    GetWindowRect(hwnd_, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 60);
    EXPECT_EQ(r.right - r.left, 320);
    EXPECT_EQ(r.bottom - r.top, 240);
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    const QRect frame = platform_internal::WidgetOf(hwnd_)->frameGeometry();
    EXPECT_EQ(origin.x - 50, platform_internal::WidgetOf(hwnd_)->geometry().left() - frame.left());
    EXPECT_EQ(origin.y - 60, platform_internal::WidgetOf(hwnd_)->geometry().top() - frame.top());
    MoveWindow(hwnd_, 70, 80, 300, 200, TRUE);
    GetWindowRect(hwnd_, &r);
    EXPECT_EQ(r.left, 70);
    EXPECT_EQ(r.top, 80);
}

TEST_F(WindowTest, WindowIdsNameOnlyLiveWindows)
{
    HWND first = Create();
    ASSERT_NE(first, nullptr);
    const uint32_t firstId = GetWindowId(first);
    EXPECT_NE(firstId, 0u);
    EXPECT_EQ(WindowFromId(firstId), first);
    DestroyWindow(first);
    // A destroyed window's id names nothing, also once a new window exists
    // (ids are not reused).
    EXPECT_EQ(WindowFromId(firstId), nullptr);
    EXPECT_EQ(GetWindowId(first), 0u);
    HWND second = Create();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(GetWindowId(second), firstId);
    EXPECT_EQ(WindowFromId(firstId), nullptr);
    EXPECT_EQ(WindowFromId(GetWindowId(second)), second);
    EXPECT_EQ(WindowFromId(0), nullptr);
    EXPECT_EQ(WindowFromId(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(GetWindowId(nullptr), 0u);
}

TEST_F(WindowTest, IconsComeFromRegisteredPicturesAndSwapThroughMessages)
{
    HWND hwnd = Create();
    ASSERT_NE(hwnd, nullptr);
    const uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00000000u};
    RegisterIconResource(7101, 2, 2, pixels);
    RegisterIconResource(7102, 1, 1, pixels);
    HICON big = LoadIconA(nullptr, MAKEINTRESOURCEA(7101));
    HICON small = LoadIconA(nullptr, MAKEINTRESOURCEA(7102));
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(big, small);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(7199)), nullptr) << "never registered";
    EXPECT_EQ(LoadIconA(nullptr, "by name"), nullptr);

    const auto token = [](HICON icon) { return static_cast<LPARAM>(reinterpret_cast<uintptr_t>(icon)); };
    const auto result = [](HICON icon) { return static_cast<LRESULT>(reinterpret_cast<uintptr_t>(icon)); };
    EXPECT_EQ(SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_EQ(SendMessageA(hwnd, WM_SETICON, ICON_BIG, token(big)), 0) << "no icon before";
    EXPECT_EQ(SendMessageA(hwnd, WM_SETICON, ICON_SMALL, token(small)), 0);
    EXPECT_EQ(SendMessageA(hwnd, WM_GETICON, ICON_BIG, 0), result(big));
    EXPECT_EQ(SendMessageA(hwnd, WM_GETICON, ICON_SMALL, 0), result(small));
    // Setting again answers the one replaced.
    EXPECT_EQ(SendMessageA(hwnd, WM_SETICON, ICON_BIG, token(small)), result(big));
    EXPECT_FALSE(platform_internal::WidgetOf(hwnd)->windowIcon().isNull());
}
