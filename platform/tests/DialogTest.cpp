// Dialogs from templates and their items through real Qt widgets (the
// offscreen platform): item messages and their results, and which user
// actions give which notifications. Compiled with UTF-8 literals (Qt's
// headers need it); CP932 texts are made with Sjis().
#include "platform/Dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Cp932.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/qt/WindowInternal.h"

namespace {

// The dialog API takes CP932 bytes, while this file's literals are UTF-8.
std::string Sjis(const char* utf8)
{
    return Utf8ToCp932(utf8);
}

// One notification as RecordingDlgProc saw it.
struct Seen
{
    UINT message;
    WPARAM wParam;
    HWND from; // the item named by lParam
};

// Filled by RecordingDlgProc and read by the tests; SetUp clears it after the dialog is made, so a
// test sees only what it causes.
std::vector<Seen> g_seen;

// Records WM_COMMAND and WM_HSCROLL with the item that sent them, and WM_INITDIALOG with no item;
// answers TRUE only to WM_INITDIALOG and FALSE to every other message.
INT_PTR RecordingDlgProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND || message == WM_HSCROLL)
        g_seen.push_back({message, wParam, static_cast<HWND>(PointerFromLParam(lParam))});
    if (message == WM_INITDIALOG)
        g_seen.push_back({message, wParam, nullptr});
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Item ids. kRadio1 to kRadio3 form one run, begun by WS_GROUP on kRadio1; kOther's own WS_GROUP
// begins the next. kTemplateId is the id the template is registered under.
enum : WORD
{
    kGroup = 100,
    kCheck = 101,
    kRadio1 = 102,
    kRadio2 = 103,
    kRadio3 = 104,
    kOther = 105, // a radio button of the next run
    kCombo = 106,
    kEdit = 107,
    kTrack = 108,
    kButton = 109,
    kLabel = 110,
    kTemplateId = 4100,
};

DialogTemplate TestTemplate()
{
    DialogTemplate t;
    t.caption = Sjis("設定");
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.face = "MS Shell Dlg";
    t.points = 8;
    t.cx = 286;
    t.cy = 244;
    // Each item gets WS_VISIBLE added to its style and its text converted to CP932.
    auto item = [&](const char* cls, const char* text, DWORD style, short x, short y, short cx, short cy, WORD id) {
        t.items.push_back({cls, Sjis(text), style | WS_VISIBLE, 0, x, y, cx, cy, id});
    };
    item(WC_BUTTONA, "セーブ", BS_GROUPBOX, 12, 6, 264, 120, kGroup);
    item(WC_BUTTONA, "画像も再現する", BS_AUTOCHECKBOX | WS_TABSTOP, 30, 18, 200, 10, kCheck);
    item(WC_BUTTONA, "マイドキュメント", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 42, 32, 200, 10, kRadio1);
    item(WC_BUTTONA, "二", BS_AUTORADIOBUTTON, 42, 44, 200, 10, kRadio2);
    item(WC_BUTTONA, "三", BS_AUTORADIOBUTTON, 42, 56, 90, 10, kRadio3);
    item(WC_BUTTONA, "別", BS_AUTORADIOBUTTON | WS_GROUP, 144, 56, 90, 10, kOther);
    // The height of 100 covers the dropped list as well as the closed box;
    // AListsDroppedHeightTakesNoClicks relies on it.
    item(WC_COMBOBOXA, "", CBS_DROPDOWNLIST | WS_TABSTOP, 144, 70, 114, 100, kCombo);
    item(WC_EDITA, "", ES_AUTOHSCROLL | WS_TABSTOP, 30, 88, 228, 12, kEdit);
    item(TRACKBAR_CLASSA, "", TBS_NOTICKS | TBS_BOTH | WS_TABSTOP, 158, 104, 90, 14, kTrack);
    item(WC_BUTTONA, "参照...", BS_PUSHBUTTON | WS_TABSTOP, 144, 130, 60, 14, kButton);
    item(WC_STATICA, "CPU使用率:", SS_LEFT, 30, 150, 100, 8, kLabel);
    return t;
}

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PlatformHasDisplay())
            GTEST_SKIP() << "no display and no offscreen Qt platform";
        // The template is registered before CreateDialogParamA looks it up by id; 7 is the
        // parameter passed on to WM_INITDIALOG.
        RegisterDialogTemplate(kTemplateId, TestTemplate());
        dialog_ = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplateId), nullptr, RecordingDlgProc, 7);
        ASSERT_NE(dialog_, nullptr);
        ShowWindow(dialog_, SW_SHOW);
        // Qt's events and the queued messages from creation are taken in first, so that clearing
        // g_seen drops them.
        QApplication::processEvents();
        Pump();
        g_seen.clear();
    }

    void TearDown() override
    {
        // Some tests destroy dialog_ themselves, so it is checked with IsWindow first.
        if (dialog_ && IsWindow(dialog_))
            DestroyWindow(dialog_);
    }

    // Takes in Qt's events and dispatches every queued message.
    void Pump()
    {
        QApplication::processEvents();
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // IsDialogMessageA sees each message first, so Enter, Escape and Tab are handled by
            // the dialog; only what it declines is translated and dispatched.
            if (!IsDialogMessageA(dialog_, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
    }

    QWidget* Inner(int id)
    {
        // GetDlgItem's handle maps to a host widget; the real Qt control is its first child. A
        // missing item or a host without children gives nullptr.
        QWidget* host = platform_internal::WidgetOf(GetDlgItem(dialog_, id));
        return host ? host->findChildren<QWidget*>().value(0) : nullptr;
    }

    // A click where a check box or radio button takes it: on its mark.
    void Click(int id)
    {
        QWidget* w = Inner(id);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
    }

    // Only the notifications, without the WM_INITDIALOG entries.
    std::vector<Seen> Commands()
    {
        std::vector<Seen> out;
        for (const Seen& s : g_seen)
            if (s.message == WM_COMMAND || s.message == WM_HSCROLL)
                out.push_back(s);
        return out;
    }

    HWND dialog_ = nullptr;
};

TEST(MulDivTest, RoundsHalfAwayFromZero)
{
    struct Case
    {
        int number, numerator, denominator, expected;
    };
    // Worked by hand: 15/2 = 7.5 -> 8; -7.5 -> -8; 7/3 = 2.33 -> 2.
    const Case cases[] = {{5, 3, 2, 8}, {-5, 3, 2, -8}, {5, -3, 2, -8}, {7, 1, 3, 2},
                          {8, 96, 72, 11}, {9, 96, 72, 12}, {1, 1, 0, -1}, {0x40000000, 4, 1, -1}};
    // Beyond the cases worked above: 8*96/72 = 10.67 rounds to 11 and 9*96/72 = 12 exactly; a zero
    // denominator and 0x40000000*4, a result past 32 bits, both give -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << "*" << c.numerator << "/" << c.denominator);
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected);
    }
}

TEST_F(DialogTest, ItemsSitAtTheirTemplateRectanglesInPixels)
{
    const DialogTemplate t = TestTemplate();
    // Base units from the dialog font as the conversion defines them,
    // measured here with Qt directly: IPAPGothic at MulDiv(8, 96, 72) = 11 px.
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    // The 52 letters' advance over 26 is twice the average letter width; adding 1 and halving
    // rounds it, so 27 gives (27+1)/2 = 14.
    const int cx = (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    const int cy = metrics.height();
    // MAKELONG puts the width in the low word and the height in the high word.
    EXPECT_EQ(DialogBaseUnitsOf(t), MAKELONG(cx, cy));
    RECT client{};
    GetClientRect(dialog_, &client);
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height, so 286 units wide is MulDiv(286, cx, 4) pixels.
    EXPECT_EQ(client.right, MulDiv(286, cx, 4));
    EXPECT_EQ(client.bottom, MulDiv(244, cy, 8));
    for (const DialogItemTemplate& item : t.items) {
        SCOPED_TRACE(item.id);
        HWND hwnd = GetDlgItem(dialog_, item.id);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(GetDlgCtrlID(hwnd), item.id);
        EXPECT_EQ(GetParent(hwnd), dialog_);
        QWidget* w = platform_internal::WidgetOf(hwnd);
        EXPECT_EQ(w->x(), MulDiv(item.x, cx, 4));
        EXPECT_EQ(w->y(), MulDiv(item.y, cy, 8));
        // The width is the difference of the two converted edges, not the converted cx, so items
        // that share an edge meet there after rounding.
        EXPECT_EQ(w->width(), MulDiv(item.x + item.cx, cx, 4) - MulDiv(item.x, cx, 4));
    }
    char caption[32] = {};
    GetWindowTextA(dialog_, caption, sizeof caption);
    // The caption reads back as the CP932 bytes it was given.
    EXPECT_EQ(std::string(caption), Sjis("設定"));
}

TEST_F(DialogTest, InitDialogCarriesTheParameterAndMissingTemplatesGiveNoDialog)
{
    g_seen.clear();
    HWND second = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplateId), nullptr, RecordingDlgProc, 7);
    ASSERT_NE(second, nullptr);
    // WM_INITDIALOG is recorded before CreateDialogParamA returns, since g_seen was cleared just
    // before the call.
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front().message, static_cast<UINT>(WM_INITDIALOG));
    DestroyWindow(second);
    // No template was registered under 4999 or under a name, so neither call makes a dialog.
    EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(4999), nullptr, RecordingDlgProc, 0), nullptr);
    EXPECT_EQ(CreateDialogParamA(nullptr, "named", nullptr, RecordingDlgProc, 0), nullptr);
}

TEST_F(DialogTest, ItemMessagesAndTheirResults)
{
    const std::string first = Sjis("高");
    const std::string second = Sjis("低");
    // An empty list has no selection.
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCombo, CB_GETCURSEL, 0, 0), CB_ERR);
    LPARAM t1 = PointerToLParam(const_cast<char*>(first.c_str()));
    LPARAM t2 = PointerToLParam(const_cast<char*>(second.c_str()));
    // An index of -1 appends and returns the new entry's index: 0, then 1. Index 5 is past the two
    // entries and fails.
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCombo, CB_INSERTSTRING, static_cast<WPARAM>(-1), t1), 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCombo, CB_INSERTSTRING, static_cast<WPARAM>(-1), t2), 1);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCombo, CB_INSERTSTRING, 5, t2), CB_ERR);
    // Filling a list selects nothing.
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCombo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCombo, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCombo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCombo, CB_GETCURSEL, 0, 0), 1);
    // An entry put before the selection moves it along.
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCombo, CB_INSERTSTRING, 0, t1), 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCombo, CB_GETCURSEL, 0, 0), 2);
    // The tokens are released only after the last send that uses them.
    ReleasePointerLParam(t1);
    ReleasePointerLParam(t2);
    // The list is now 高, 高, 低, and selection 2 is 低 in Qt's own text.
    EXPECT_EQ(static_cast<QComboBox*>(Inner(kCombo))->currentText(), QStringLiteral("低"));
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCombo, CB_SETCURSEL, 9, 0), CB_ERR);

    // The range's ends are signed 16-bit halves of lParam.
    SendDlgItemMessageA(dialog_, kTrack, TBM_SETRANGE, TRUE, MAKELONG(-10, 10));
    // MAKELONG(-10, 10) is read back with its low half signed.
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kTrack, TBM_GETRANGEMIN, 0, 0), -10);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kTrack, TBM_GETRANGEMAX, 0, 0), 10);
    SendDlgItemMessageA(dialog_, kTrack, TBM_SETPOS, TRUE, 25);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kTrack, TBM_GETPOS, 0, 0), 10) << "clamped to the range";
    SendDlgItemMessageA(dialog_, kTrack, TBM_SETPOS, TRUE, -4);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kTrack, TBM_GETPOS, 0, 0), -4);
    SendDlgItemMessageA(dialog_, kTrack, TBM_SETLINESIZE, 0, 2);
    // TBM_SETLINESIZE answers the size it replaces: 2, then 3 takes over.
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kTrack, TBM_SETLINESIZE, 0, 3), 2);
    SendDlgItemMessageA(dialog_, kTrack, TBM_SETPAGESIZE, 0, 5);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kTrack, TBM_SETPAGESIZE, 0, 5), 5);
    // A tick at 0 lies inside -10..10 and is taken; 11 lies past the end and is refused.
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kTrack, TBM_SETTIC, 0, 0), TRUE);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kTrack, TBM_SETTIC, 0, 11), FALSE);

    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCheck, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendDlgItemMessageA(dialog_, kCheck, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCheck, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Setting a radio button by message leaves the others of its run alone.
    SendDlgItemMessageA(dialog_, kRadio1, BM_SETCHECK, BST_CHECKED, 0);
    SendDlgItemMessageA(dialog_, kRadio2, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kRadio1, BM_GETCHECK, 0, 0), BST_CHECKED);

    // A missing item answers 0.
    EXPECT_EQ(GetDlgItem(dialog_, 999), nullptr);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, 999, CB_GETCOUNT, 0, 0), 0);
    // The buffer starts as "x" to show that a missing item still empties it.
    char text[8] = {'x'};
    EXPECT_EQ(GetDlgItemTextA(dialog_, 999, text, sizeof text), 0u);
    EXPECT_EQ(text[0], '\0');

    // Any notification queued by the messages above would show up after this pump.
    Pump();
    EXPECT_TRUE(Commands().empty()) << "setting items by message notifies nobody";
}

TEST_F(DialogTest, SettingAnEditBoxTextSendsEnChangeAndTypingToo)
{
    const std::string path = Sjis("C:\\セーブ");
    // EN_CHANGE is sent here too, before any pump, so g_seen already holds it when the call
    // returns.
    SetDlgItemTextA(dialog_, kEdit, path.c_str());
    ASSERT_EQ(g_seen.size(), 1u) << "sent, not queued";
    EXPECT_EQ(g_seen[0].wParam, MAKEWPARAM(kEdit, EN_CHANGE));
    EXPECT_EQ(g_seen[0].from, GetDlgItem(dialog_, kEdit));
    char text[64] = {};
    GetDlgItemTextA(dialog_, kEdit, text, sizeof text);
    EXPECT_EQ(std::string(text), path);
    g_seen.clear();

    auto* edit = static_cast<QLineEdit*>(Inner(kEdit));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("ab"));
    Pump();
    ASSERT_EQ(Commands().size(), 2u) << "one EN_CHANGE per typed character";
    EXPECT_EQ(Commands()[1].wParam, MAKEWPARAM(kEdit, EN_CHANGE));
    GetDlgItemTextA(dialog_, kEdit, text, sizeof text);
    EXPECT_EQ(std::string(text), path + "ab");

    // From here typing changes nothing in the box, so no EN_CHANGE follows.
    SendDlgItemMessageA(dialog_, kEdit, EM_SETREADONLY, TRUE, 0);
    g_seen.clear();
    QTest::keyClicks(edit, QStringLiteral("c"));
    Pump();
    EXPECT_TRUE(Commands().empty()) << "a read-only box takes no typing";
}

TEST_F(DialogTest, ClicksNotifyAndARadioClickClearsItsRunOnly)
{
    // kRadio2 in the first run and kOther in the next are checked first, so the click shows which
    // of them it clears.
    SendDlgItemMessageA(dialog_, kRadio2, BM_SETCHECK, BST_CHECKED, 0);
    SendDlgItemMessageA(dialog_, kOther, BM_SETCHECK, BST_CHECKED, 0);
    Click(kRadio3);
    Pump();
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kRadio1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kRadio2, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kRadio3, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kOther, BM_GETCHECK, 0, 0), BST_CHECKED) << "another run";
    // Clicking the checked one keeps it checked.
    Click(kRadio3);
    Click(kCheck);
    QTest::mouseClick(Inner(kButton), Qt::LeftButton);
    Pump();
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kRadio3, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCheck, BM_GETCHECK, 0, 0), BST_CHECKED);
    const std::vector<Seen> seen = Commands();
    // One BN_CLICKED per click in click order, including the second click on the already checked
    // kRadio3.
    const std::vector<WPARAM> expected = {MAKEWPARAM(kRadio3, BN_CLICKED), MAKEWPARAM(kRadio3, BN_CLICKED),
                                          MAKEWPARAM(kCheck, BN_CLICKED), MAKEWPARAM(kButton, BN_CLICKED)};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].message, static_cast<UINT>(WM_COMMAND));
        EXPECT_EQ(seen[i].wParam, expected[i]);
        // Each notification comes from the item whose id is the low word of wParam.
        EXPECT_EQ(seen[i].from, GetDlgItem(dialog_, LOWORD(expected[i])));
    }
}

TEST_F(DialogTest, AListsDroppedHeightTakesNoClicks)
{
    // The list's template rectangle includes its dropped height; below the
    // closed box a click reaches whatever lies under it, not the list.
    QWidget* host = platform_internal::WidgetOf(GetDlgItem(dialog_, kCombo));
    QWidget* dialog = platform_internal::WidgetOf(dialog_);
    const QPoint onBox(host->x() + 4, host->y() + 4);
    // Two pixels above the bottom of the template rectangle lies inside the dropped height but
    // below the closed box.
    const QPoint belowBox(host->x() + 4, host->geometry().bottom() - 2);
    QWidget* hit = dialog->childAt(onBox);
    EXPECT_TRUE(hit && (hit == host || host->isAncestorOf(hit)));
    hit = dialog->childAt(belowBox);
    EXPECT_FALSE(hit && (hit == host || host->isAncestorOf(hit)));
}

TEST_F(DialogTest, ChoosingAListEntryNotifiesSelChange)
{
    for (const char* s : {"a", "b", "c"}) {
        LPARAM t = PointerToLParam(const_cast<char*>(s));
        SendDlgItemMessageA(dialog_, kCombo, CB_INSERTSTRING, static_cast<WPARAM>(-1), t);
        ReleasePointerLParam(t);
    }
    // CB_SETCURSEL sends nothing; only the key press below notifies.
    SendDlgItemMessageA(dialog_, kCombo, CB_SETCURSEL, 0, 0);
    auto* box = static_cast<QComboBox*>(Inner(kCombo));
    box->setFocus();
    // The Down key moves the selection from 0 to 1 with a single CBN_SELCHANGE.
    QTest::keyClick(box, Qt::Key_Down);
    Pump();
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].wParam, MAKEWPARAM(kCombo, CBN_SELCHANGE));
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kCombo, CB_GETCURSEL, 0, 0), 1);
}

TEST_F(DialogTest, TrackBarSendsEachStepThenEndTrack)
{
    SendDlgItemMessageA(dialog_, kTrack, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
    SendDlgItemMessageA(dialog_, kTrack, TBM_SETLINESIZE, 0, 10);
    SendDlgItemMessageA(dialog_, kTrack, TBM_SETPOS, TRUE, 50);
    auto* slider = static_cast<QSlider*>(Inner(kTrack));
    slider->setFocus();
    // One line step of 10 from 50 gives 60, reported as TB_LINEDOWN followed by TB_ENDTRACK.
    QTest::keyClick(slider, Qt::Key_Right);
    Pump();
    std::vector<Seen> seen = Commands();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_HSCROLL));
    EXPECT_EQ(LOWORD(seen[0].wParam), TB_LINEDOWN);
    EXPECT_EQ(seen[0].from, GetDlgItem(dialog_, kTrack));
    EXPECT_EQ(LOWORD(seen[1].wParam), TB_ENDTRACK);
    EXPECT_EQ(SendDlgItemMessageA(dialog_, kTrack, TBM_GETPOS, 0, 0), 60);

    // A drag of the thumb: each move, the thumb's last place, the end.
    g_seen.clear();
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = slider->value();
    // The thumb's rectangle comes from the slider's style with the slider's own range and value,
    // so the press lands on the thumb.
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
    QTest::mouseMove(slider, handle.center() + QPoint(8, 0));
    QTest::mouseMove(slider, handle.center() + QPoint(16, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle.center() + QPoint(16, 0));
    Pump();
    seen = Commands();
    // At least one TB_THUMBTRACK, then TB_THUMBPOSITION, then TB_ENDTRACK.
    ASSERT_GE(seen.size(), 3u);
    const int end = SendDlgItemMessageA(dialog_, kTrack, TBM_GETPOS, 0, 0);
    EXPECT_GT(end, 60);
    for (size_t i = 0; i + 2 < seen.size(); ++i)
        EXPECT_EQ(LOWORD(seen[i].wParam), TB_THUMBTRACK);
    EXPECT_EQ(LOWORD(seen[seen.size() - 2].wParam), TB_THUMBPOSITION);
    // TB_THUMBPOSITION carries the final position in the high word of wParam.
    EXPECT_EQ(static_cast<int>(HIWORD(seen[seen.size() - 2].wParam)), end);
    EXPECT_EQ(LOWORD(seen.back().wParam), TB_ENDTRACK);
}

TEST_F(DialogTest, EnterEscAndTabBelongToTheDialog)
{
    auto* edit = static_cast<QLineEdit*>(Inner(kEdit));
    edit->setFocus();
    // Pump passes these keys to IsDialogMessageA, which makes them IDOK and IDCANCEL clicks rather
    // than keys for the edit box.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    Pump();
    std::vector<Seen> seen = Commands();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].wParam, MAKEWPARAM(IDOK, BN_CLICKED));
    EXPECT_EQ(seen[1].wParam, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    // Tab goes on to the next item with WS_TABSTOP: the track bar.
    QTest::keyClick(edit, Qt::Key_Tab);
    Pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kTrack));
    QTest::keyClick(Inner(kTrack), Qt::Key_Backtab, Qt::ShiftModifier);
    Pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, kEdit));
}

TEST_F(DialogTest, ADisabledWindowTakesNoInputAndNoCloseRequest)
{
    EXPECT_TRUE(IsWindowEnabled(dialog_));
    // EnableWindow answers whether the window was disabled before: FALSE here, TRUE when it is
    // enabled again below.
    EXPECT_FALSE(EnableWindow(dialog_, FALSE));
    EXPECT_FALSE(IsWindowEnabled(dialog_));
    QTest::mouseClick(Inner(kButton), Qt::LeftButton);
    // A close request to a disabled dialog neither notifies nor destroys it.
    platform_internal::WidgetOf(dialog_)->close();
    Pump();
    EXPECT_TRUE(Commands().empty());
    EXPECT_TRUE(IsWindow(dialog_));
    EXPECT_TRUE(EnableWindow(dialog_, TRUE)) << "it was disabled";
    QTest::mouseClick(Inner(kButton), Qt::LeftButton);
    Pump();
    EXPECT_EQ(Commands().size(), 1u);
    // The close box of an enabled dialog asks for IDCANCEL.
    g_seen.clear();
    platform_internal::WidgetOf(dialog_)->close();
    Pump();
    ASSERT_EQ(Commands().size(), 1u);
    EXPECT_EQ(Commands()[0].wParam, MAKEWPARAM(IDCANCEL, BN_CLICKED));
}

} // namespace

// The driver's way to the open dialog: the newest visible top-level one;
// hidden, child and destroyed dialogs and plain windows do not count.
TEST_F(DialogTest, TopDialogForTestingIsTheNewestVisibleTopLevelDialog)
{
    EXPECT_EQ(TopDialogForTesting(), dialog_);
    // The template has no WS_VISIBLE and the dialog is not shown, so it does not count.
    HWND hidden = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplateId), nullptr, RecordingDlgProc, 0);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(TopDialogForTesting(), dialog_);
    DialogTemplate page = TestTemplate();
    // A visible child page made with DS_CONTROL is not a top-level dialog, so it does not count
    // either.
    page.style = WS_CHILD | WS_VISIBLE | DS_CONTROL;
    HWND child = CreateDialogIndirectParamA(nullptr, &page, dialog_, RecordingDlgProc, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(TopDialogForTesting(), dialog_);
    ShowWindow(hidden, SW_SHOW);
    // Once shown, the newer dialog is the top one.
    EXPECT_EQ(TopDialogForTesting(), hidden);
    DestroyWindow(hidden);
    EXPECT_EQ(TopDialogForTesting(), dialog_);
    DestroyWindow(child);
    // With every dialog destroyed there is none; TearDown then finds dialog_ no longer a window
    // and leaves it alone.
    DestroyWindow(dialog_);
    EXPECT_EQ(TopDialogForTesting(), nullptr);
}
