// Property sheets through real Qt widgets (the offscreen platform): pages
// made when first shown, apply order and refusal, the roads to cancel, the
// Apply button, Alt+Enter. Compiled with UTF-8 literals (Qt's headers need it).
#include "platform/PropertySheet.h"

#include <QApplication>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Cp932.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/qt/WindowInternal.h"
#include "platform/tests/WaitForEvents.h"

namespace {

// One entry of the log the page procedure keeps: the page's key (the lParam of its PROPSHEETPAGEA
// record, or -1 without one) and the message or notification code it saw.
struct Event
{
    int page;
    UINT what; // WM_INITDIALOG, PSN_APPLY or PSN_QUERYCANCEL
};

// Appended to by PageProc and emptied by Drain and SetUp; ExpectEvents compares it entry by entry,
// so the order of entries is part of what each test checks.
std::vector<Event> g_events;
// Filled at WM_INITDIALOG. The WM_NOTIFY branch reads it with operator[], which inserts key 0 for
// a window it has not seen.
std::map<HWND, int> g_keyOf;
int g_refusingPage = -1;  // answers PSN_APPLY with PSNRET_INVALID
bool g_keepOpen = false;  // answers PSN_QUERYCANCEL with TRUE

// Shared by all three pages. It logs each WM_INITDIALOG and WM_NOTIFY and answers notifications
// through DWLP_MSGRESULT. Returning TRUE tells the sheet the message was handled, so it reads that
// stored value.
INT_PTR PageProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // At WM_INITDIALOG the lParam carries the page's record, whose lParam field is the index
        // SetUp gave it, so the third page logs key 2.
        auto* record = static_cast<PROPSHEETPAGEA*>(PointerFromLParam(lParam));
        g_keyOf[hwnd] = record ? static_cast<int>(record->lParam) : -1;
        g_events.push_back({g_keyOf[hwnd], WM_INITDIALOG});
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        auto* header = static_cast<NMHDR*>(PointerFromLParam(lParam));
        const int key = g_keyOf[hwnd];
        g_events.push_back({key, header->code});
        // 0 lets an apply go through and a cancel close. Only the two globals change it, and only
        // for the matching code.
        LONG_PTR result = 0;
        if (header->code == PSN_APPLY && key == g_refusingPage)
            result = PSNRET_INVALID;
        if (header->code == PSN_QUERYCANCEL && g_keepOpen)
            result = TRUE;
        // A dialog procedure's return value only says whether it took the message, so the
        // notification's answer has to be stored in the window.
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    return FALSE;
}

// Id under which SetUp registers the page's dialog template; each page record names it through
// MAKEINTRESOURCEA.
constexpr WORD kPageTemplate = 4200;

class PropertySheetTest : public ::testing::Test
{
public:
    // Runs before each test. It registers the template again and resets every shared global, so a
    // refusing page or a kept-open cancel from one test does not carry into the next.
    void SetUp() override
    {
        if (!PlatformHasDisplay())
            GTEST_SKIP() << "no display and no offscreen Qt platform";
        DialogTemplate t;
        t.style = WS_CHILD;
        t.face = "MS Shell Dlg";
        t.points = 8;
        t.cx = 286;
        t.cy = 244;
        // The page's only item: an auto check box with id 1200. The Alt+Enter test reads its check
        // state, and the Esc road sends its key to this item's widget.
        t.items.push_back({WC_BUTTONA, "check", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 30, 18, 100, 10, 1200});
        RegisterDialogTemplate(kPageTemplate, t);
        g_events.clear();
        g_keyOf.clear();
        g_refusingPage = -1;
        g_keepOpen = false;
        // CP932 bytes for the tab titles and the caption. The page records and the header point
        // into these strings, so they are members that live as long as the sheet.
        titles_ = {Utf8ToCp932("表示"), Utf8ToCp932("操作"), Utf8ToCp932("システム")};
        caption_ = Utf8ToCp932("設定");
        for (int i = 0; i < 3; ++i)
            pages_[i] = {48, PSP_USETITLE, nullptr, MAKEINTRESOURCEA(kPageTemplate), titles_[i].c_str(), PageProc, i};
    }

    void TearDown() override
    {
        // Sheets ended by OK, by a cancel or by DestroyWindow leave sheet_ naming a window that is
        // gone, so it is checked before it is destroyed.
        if (sheet_ && IsWindow(sheet_))
            DestroyWindow(sheet_);
    }

    // Opens a modeless sheet of the three pages on page start. PropertySheetA returns the window
    // as an INT_PTR, or -1 when it refuses the header (as for size 40); -1 becomes nullptr here.
    HWND Open(UINT start = 0, DWORD size = PROPSHEETHEADERA_V2_SIZE, HWND owner = nullptr)
    {
        PROPSHEETHEADERA header{size, PSH_MODELESS, owner, nullptr, caption_.c_str(), 3, start, pages_};
        const INT_PTR r = PropertySheetA(&header);
        sheet_ = r == -1 ? nullptr : reinterpret_cast<HWND>(r);
        return sheet_;
    }

    // Takes in Qt's events and runs the queued messages as a sheet's loop does.
    void Pump()
    {
        // Qt's events go first, so the clicks and key presses QTest made become queued messages
        // before the loop below reads the queue.
        QApplication::processEvents();
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            const LPARAM token = PointerToLParam(&m);
            // Each message is offered to the sheet first, the MSG passed as a pointer token that
            // is released right after. Only what the sheet does not take is translated and
            // dispatched.
            const bool taken = sheet_ && IsWindow(sheet_) && SendMessageA(sheet_, PSM_ISDIALOGMESSAGE, 0, token);
            ReleasePointerLParam(token);
            if (!taken) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
    }

    // Matches the button's exact text, including the & before a mnemonic (as in "適用(&A)"); gives
    // nullptr when no button has that text.
    QPushButton* Button(const char* utf8)
    {
        for (QPushButton* b : platform_internal::WidgetOf(sheet_)->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(utf8))
                return b;
        return nullptr;
    }

    QTabWidget* Tabs() { return platform_internal::WidgetOf(sheet_)->findChild<QTabWidget*>(); }

    // Hands back only what happened since the last call and clears the log, so each check sees
    // only the step just taken.
    std::vector<Event> Drain()
    {
        std::vector<Event> e = g_events;
        g_events.clear();
        return e;
    }

    HWND sheet_ = nullptr;
    std::vector<std::string> titles_;
    std::string caption_;
    PROPSHEETPAGEA pages_[3];
};

void ExpectEvents(const std::vector<Event>& seen, const std::vector<Event>& expected)
{
    // Stops the comparison on a length mismatch, so the loop never indexes past the shorter list.
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].page, expected[i].page);
        EXPECT_EQ(seen[i].what, expected[i].what);
    }
}

// 40 matches neither header layout's size, so the sheet is refused.
TEST_F(PropertySheetTest, HeaderSizesOfBothLayoutsAreTakenAndOthersRefused)
{
    EXPECT_NE(Open(0, PROPSHEETHEADERA_V1_SIZE), nullptr);
    DestroyWindow(sheet_);
    EXPECT_NE(Open(0, PROPSHEETHEADERA_V2_SIZE), nullptr);
    DestroyWindow(sheet_);
    EXPECT_EQ(Open(0, 40), nullptr);
}

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(PropertySheetTest, AnOwnedSheetIsADialogOverItsOwnerCaptionedByTheHeader)
{
    // Static, so the owner's class is registered once per process, however often the test runs.
    static const bool registered = [] {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = OwnerProc;
        wc.lpszClassName = "PropertySheetTestOwner";
        return RegisterClassExA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    HWND owner = CreateWindowExA(0, "PropertySheetTestOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800,
                                 600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(Open(0, PROPSHEETHEADERA_V2_SIZE, owner), nullptr);
    // The header's caption is the window's title; the frame is a dialog's
    // (kept over its owner) with a close box and no minimise or maximise
    // box.
    QWidget* w = platform_internal::WidgetOf(sheet_);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("設定"));
    EXPECT_EQ(w->windowType(), Qt::Dialog);
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), platform_internal::WidgetOf(owner)->windowHandle());
    // No sizing border: fixed at the size that holds the largest page and
    // the buttons.
    WindowFrameInfo frame;
    ASSERT_TRUE(GetWindowFrameForTesting(sheet_, &frame));
    EXPECT_TRUE(frame.fixedSize);
    EXPECT_EQ(frame.keptOver, owner);
    // The sheet is sized to its size hint, grown to at least the minimum size hint.
    EXPECT_EQ(w->size(), w->sizeHint().expandedTo(w->minimumSizeHint()));
    DestroyWindow(sheet_);
    DestroyWindow(owner);
}

TEST_F(PropertySheetTest, PagesAreMadeWhenFirstShown)
{
    ASSERT_NE(Open(), nullptr);
    char caption[16] = {};
    GetWindowTextA(sheet_, caption, sizeof caption);
    EXPECT_EQ(std::string(caption), caption_);

    EXPECT_EQ(Tabs()->tabText(2), QStringLiteral("システム"));
    // Opening makes only the start page.
    ExpectEvents(Drain(), {{0, WM_INITDIALOG}});
    SendMessageA(sheet_, PSM_SETCURSEL, 2, 0);
    ExpectEvents(Drain(), {{2, WM_INITDIALOG}});
    HWND page = PropSheetCurrentPage(sheet_);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(g_keyOf[page], 2);
    // The user's tab choice makes the page on the next message; until then
    // the sheet is still open on the page it showed (a loop that asks in
    // between must not take the sheet for closed).
    QTest::mouseClick(Tabs()->tabBar(), Qt::LeftButton, {}, Tabs()->tabBar()->tabRect(1).center());
    // The click alone logs nothing; page 1 is made only once Pump dispatches the queued message.
    ExpectEvents(Drain(), {});
    EXPECT_EQ(PropSheetCurrentPage(sheet_), page);
    Pump();
    ExpectEvents(Drain(), {{1, WM_INITDIALOG}});
    ASSERT_NE(PropSheetCurrentPage(sheet_), nullptr);
    EXPECT_EQ(g_keyOf[PropSheetCurrentPage(sheet_)], 1);
    // Page 0 was made at the start, so going back to it logs no second WM_INITDIALOG.
    SendMessageA(sheet_, PSM_SETCURSEL, 0, 0);
    SCOPED_TRACE("made once");
    ExpectEvents(Drain(), {});
}

TEST_F(PropertySheetTest, OkAppliesTheMadePagesInOrderAndEnds)
{
    ASSERT_NE(Open(), nullptr);
    SendMessageA(sheet_, PSM_SETCURSEL, 2, 0);
    Drain();
    QTest::mouseClick(Button("OK"), Qt::LeftButton);
    Pump();
    // Page 1 was never shown, so it was never made and gets no PSN_APPLY.
    ExpectEvents(Drain(), {{0, PSN_APPLY}, {2, PSN_APPLY}});
    // 0 from PSM_GETCURRENTPAGEHWND is how these tests tell that the sheet has ended.
    EXPECT_EQ(SendMessageA(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
}

TEST_F(PropertySheetTest, ARefusedApplyStopsThereAndShowsThatPage)
{
    ASSERT_NE(Open(), nullptr);
    SendMessageA(sheet_, PSM_SETCURSEL, 1, 0);
    SendMessageA(sheet_, PSM_SETCURSEL, 2, 0);
    Drain();
    g_refusingPage = 1;
    // OK is sent directly as a command, so the applies run inside this call and no Pump is needed.
    SendMessageA(sheet_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    // Page 2 is never asked: the apply stops at page 1, which refused.
    ExpectEvents(Drain(), {{0, PSN_APPLY}, {1, PSN_APPLY}});
    HWND page = PropSheetCurrentPage(sheet_);
    ASSERT_NE(page, nullptr) << "still open";
    EXPECT_EQ(g_keyOf[page], 1);
    EXPECT_EQ(Tabs()->currentIndex(), 1);
}

TEST_F(PropertySheetTest, ApplyIsEnabledByAChangeAndDisablesItself)
{
    ASSERT_NE(Open(), nullptr);
    Drain();
    QPushButton* apply = Button("適用(&A)");
    ASSERT_NE(apply, nullptr);
    ASSERT_NE(Button("キャンセル"), nullptr);
    EXPECT_FALSE(apply->isEnabled());
    // A change reported by a page enables Apply.
    SendMessageA(sheet_, PSM_CHANGED, 0, 0);
    EXPECT_TRUE(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    Pump();
    ExpectEvents(Drain(), {{0, PSN_APPLY}});
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_NE(PropSheetCurrentPage(sheet_), nullptr) << "Apply does not end the sheet";
}

// Enter with Alt held anywhere in the sheet (an item of its page, its own
// buttons, its tabs) is no Enter: it neither applies nor cancels, and
// leaves the item as it was. Alt with Apply's mnemonic applies, and Enter
// alone is OK.
TEST_F(PropertySheetTest, AltEnterIsNeitherOkNorAnyOtherButton)
{
    ASSERT_NE(Open(), nullptr);
    SendMessageA(sheet_, PSM_CHANGED, 0, 0);
    Drain();
    HWND check = GetDlgItem(PropSheetCurrentPage(sheet_), 1200);
    QWidget* checkBox = platform_internal::WidgetOf(check)->focusProxy();
    ASSERT_NE(checkBox, nullptr);
    const std::vector<std::pair<const char*, QWidget*>> places = {
        {"the page's check box", checkBox},     {"OK", Button("OK")},
        {"Cancel", Button("キャンセル")},        {"Apply", Button("適用(&A)")},
        {"the tabs", Tabs()->tabBar()},
    };
    for (const auto& [name, widget] : places) {
        SCOPED_TRACE(name);
        ASSERT_NE(widget, nullptr);
        widget->setFocus();
        // Both Enter keys are tried, main and keypad, each with Alt held.
        QTest::keyClick(widget, Qt::Key_Return, Qt::AltModifier);
        QTest::keyClick(widget, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
        Pump();
        ExpectEvents(Drain(), {});
        EXPECT_NE(PropSheetCurrentPage(sheet_), nullptr) << "still open";
        // The check box keeps its state: Alt+Enter did not toggle it.
        EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        EXPECT_TRUE(Button("適用(&A)")->isEnabled());
    }
    // A mnemonic clicks its button a moment after the press.
    QTest::keyClick(checkBox, Qt::Key_A, Qt::AltModifier);
    // Pumps each round for up to ten seconds until the page logs something.
    EXPECT_TRUE(WaitForEvents("Apply's mnemonic", std::chrono::seconds(10), [&] {
        Pump();
        return !g_events.empty();
    }));
    ExpectEvents(Drain(), {{0, PSN_APPLY}});
    EXPECT_NE(PropSheetCurrentPage(sheet_), nullptr) << "Apply does not end the sheet";
    // Plain Return on the check box acts as OK: it applies page 0, the only page made, and ends
    // the sheet.
    QTest::keyClick(checkBox, Qt::Key_Return);
    Pump();
    ExpectEvents(Drain(), {{0, PSN_APPLY}});
    EXPECT_EQ(SendMessageA(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
}

TEST_F(PropertySheetTest, CancelButtonEscAndCloseBoxAskTheCurrentPage)
{
    // Each road is tried twice on one sheet: first against a page that keeps the sheet open, then
    // against one that lets it close.
    const std::vector<std::pair<const char*, std::function<void(PropertySheetTest&)>>> roads = {
        {"Cancel", [](PropertySheetTest& t) { QTest::mouseClick(t.Button("キャンセル"), Qt::LeftButton); }},
        {"Esc", [](PropertySheetTest& t) {
             QWidget* check = platform_internal::WidgetOf(GetDlgItem(PropSheetCurrentPage(t.sheet_), 1200));
             // The key goes to the first child widget of the check box item's widget.
             QTest::keyClick(check->findChildren<QWidget*>().value(0), Qt::Key_Escape);
         }},
        {"close box", [](PropertySheetTest& t) { platform_internal::WidgetOf(t.sheet_)->close(); }},
    };
    for (const auto& [name, press] : roads) {
        SCOPED_TRACE(name);
        // Each road opens a new sheet, because its second press ends the one before.
        ASSERT_NE(Open(), nullptr);
        SendMessageA(sheet_, PSM_SETCURSEL, 1, 0);
        Drain();
        g_keepOpen = true;
        press(*this);
        Pump();
        // Only the current page, page 1, is asked; page 0 is not, though it was made.
        ExpectEvents(Drain(), {{1, PSN_QUERYCANCEL}});
        EXPECT_NE(PropSheetCurrentPage(sheet_), nullptr) << "the page kept it open";
        g_keepOpen = false;
        press(*this);
        Pump();
        ExpectEvents(Drain(), {{1, PSN_QUERYCANCEL}});
        EXPECT_EQ(SendMessageA(sheet_, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
        DestroyWindow(sheet_);
    }
}

} // namespace
