// A modeless dialog owned by a plain top-level window, through real Qt
// widgets (the offscreen platform): its frame and owner, Enter and the
// default button, Alt+Enter, BM_CLICK, Alt+F4, a dialog destroyed by its own
// procedure, item texts read back as CP932, and the input-method contexts
// with compositions played in through the test hook. Compiled with UTF-8
// literals (Qt's headers need it); CP932 texts are made with Sjis().
#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Cp932.h"
#include "platform/Dialog.h"
#include "platform/Imm.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/qt/WindowInternal.h"
#include "platform/tests/WaitForEvents.h"

namespace {

std::string Sjis(const char* utf8)
{
    return Utf8ToCp932(utf8);
}

enum : WORD
{
    kFirst = 1001,
    kSecond = 1002,
    kTemplateId = 4200,
};

std::vector<std::pair<UINT, WPARAM>> g_seen;
// When set, the procedure destroys the dialog on this command.
WORD g_destroyOn = 0;

INT_PTR RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND || message == WM_CLOSE)
        g_seen.push_back({message, wParam});
    if (message == WM_COMMAND && g_destroyOn != 0 && LOWORD(wParam) == g_destroyOn) {
        DestroyWindow(hwnd);
        return TRUE;
    }
    if (message == WM_CLOSE)
        return TRUE;
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

DialogTemplate NameTemplate()
{
    DialogTemplate t;
    t.caption = "Dialog";
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
    t.face = Sjis("MS UI Gothic");
    t.points = 9;
    t.cx = 160;
    t.cy = 69;
    auto item = [&](const char* cls, const char* text, DWORD style, short x, short y, short cx, short cy, WORD id) {
        t.items.push_back({cls, Sjis(text), style | WS_VISIBLE, 0, x, y, cx, cy, id});
    };
    item(WC_EDITA, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 18, 60, 15, kFirst);
    item(WC_EDITA, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 78, 18, 60, 15, kSecond);
    item(WC_BUTTONA, "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 47, 48, 50, 14, IDOK);
    item(WC_BUTTONA, "キャンセル", WS_TABSTOP | BS_PUSHBUTTON, 103, 48, 50, 14, IDCANCEL);
    return t;
}

class ModelessDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PlatformHasDisplay())
            GTEST_SKIP() << "no display and no offscreen Qt platform";
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = PlainProc;
            wc.lpszClassName = "ModelessDialogTestOwner";
            RegisterClassExA(&wc);
            registered = true;
        }
        g_seen.clear();
        g_destroyOn = 0;
        owner_ = CreateWindowExA(0, "ModelessDialogTestOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 80,
                                 800, 600, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        RegisterDialogTemplate(kTemplateId, NameTemplate());
        dialog_ = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kTemplateId), owner_, RecordingProc, 0);
        ASSERT_NE(dialog_, nullptr);
        ShowWindow(dialog_, SW_SHOW);
        SetForegroundWindow(dialog_);
        Pump();
        g_seen.clear();
    }

    void TearDown() override
    {
        if (dialog_ && IsWindow(dialog_))
            DestroyWindow(dialog_);
        if (owner_ && IsWindow(owner_))
            DestroyWindow(owner_);
    }

    void Pump()
    {
        QApplication::processEvents();
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageA(dialog_, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
    }

    QLineEdit* Edit(int id)
    {
        QWidget* host = platform_internal::WidgetOf(GetDlgItem(dialog_, id));
        return host ? host->findChild<QLineEdit*>() : nullptr;
    }

    std::string Text(int id, int size = 64)
    {
        std::vector<char> buffer(size_t(size) + 1, '#');
        const UINT n = GetDlgItemTextA(dialog_, id, buffer.data(), size);
        EXPECT_EQ(n, std::strlen(buffer.data()));
        return std::string(buffer.data(), n);
    }

    std::vector<WPARAM> Commands()
    {
        std::vector<WPARAM> out;
        for (const auto& [message, wParam] : g_seen)
            if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
                out.push_back(wParam);
        return out;
    }

    HWND owner_ = nullptr;
    HWND dialog_ = nullptr;
};

TEST_F(ModelessDialogTest, TopLevelOverItsOwnerWithoutACloseBox)
{
    QWidget* w = platform_internal::WidgetOf(dialog_);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isWindow());
    // A dialog frame (the window manager keeps it over its owner) with a
    // title bar and no box in it: no system menu, so no close box, and no
    // minimise or maximise box.
    EXPECT_EQ(w->windowType(), Qt::Dialog);
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The caption of the template, then the one the program sets.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Dialog"));
    SetWindowTextA(dialog_, Sjis("名前を入力してください").c_str());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("名前を入力してください"));
    ASSERT_NE(w->windowHandle(), nullptr);
    EXPECT_EQ(w->windowHandle()->transientParent(), platform_internal::WidgetOf(owner_)->windowHandle());
    EXPECT_EQ(GetParent(dialog_), owner_);
    // No sizing border: the window system is told that its size is fixed
    // (a window manager then offers no maximise), at the template's size.
    WindowFrameInfo frame;
    ASSERT_TRUE(GetWindowFrameForTesting(dialog_, &frame));
    EXPECT_TRUE(frame.titleBar);
    EXPECT_FALSE(frame.closeBox);
    EXPECT_FALSE(frame.minimizeBox);
    EXPECT_FALSE(frame.maximizeBox);
    EXPECT_TRUE(frame.fixedSize);
    EXPECT_EQ(frame.keptOver, owner_);
    RECT client{};
    GetClientRect(dialog_, &client);
    EXPECT_EQ(w->minimumSize(), QSize(client.right, client.bottom));

    // Moved without a change of size.
    RECT before{};
    GetWindowRect(dialog_, &before);
    EXPECT_TRUE(SetWindowPos(dialog_, nullptr, 321, 234, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    RECT after{};
    GetWindowRect(dialog_, &after);
    EXPECT_EQ(after.left, 321);
    EXPECT_EQ(after.top, 234);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);

    // Sized by the program: the new size is the fixed one.
    EXPECT_TRUE(SetWindowPos(dialog_, nullptr, 0, 0, 300, 140, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(w->size(), QSize(300, 140));
    EXPECT_EQ(w->minimumSize(), QSize(300, 140));
    EXPECT_EQ(w->maximumSize(), QSize(300, 140));
}

// The frame of a top-level dialog from its template's style, once shown.
TEST_F(ModelessDialogTest, TheFrameFollowsTheTemplatesStyle)
{
    struct Case
    {
        const char* name;
        DWORD style;
        bool titleBar;
        bool closeBox;
        bool minimizeBox;
        bool maximizeBox;
        bool fixedSize;
    };
    const Case cases[] = {
        {"modal frame, no system menu", WS_POPUP | WS_CAPTION | DS_MODALFRAME, true, false, false, false, true},
        {"modal frame with a system menu", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, true, true, false,
         false, true},
        {"system menu and minimise box", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, true, true, true,
         false, true},
        {"sizing border and both boxes",
         WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, true, true, true,
         true, false},
        {"sizing border alone", WS_POPUP | WS_CAPTION | WS_THICKFRAME, true, false, false, false, false},
        {"pop-up without a caption", WS_POPUP, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogTemplate t = NameTemplate();
        t.style = c.style | DS_SETFONT;
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, owner_, RecordingProc, 0);
        ASSERT_NE(dialog, nullptr);
        ShowWindow(dialog, SW_SHOW);
        WindowFrameInfo frame;
        ASSERT_TRUE(GetWindowFrameForTesting(dialog, &frame));
        EXPECT_EQ(frame.titleBar, c.titleBar);
        EXPECT_EQ(frame.closeBox, c.closeBox);
        EXPECT_EQ(frame.minimizeBox, c.minimizeBox);
        EXPECT_EQ(frame.maximizeBox, c.maximizeBox);
        EXPECT_EQ(frame.fixedSize, c.fixedSize);
        EXPECT_EQ(frame.keptOver, owner_);
        DestroyWindow(dialog);
    }
    // Items and windows that are no top-level window have no frame.
    WindowFrameInfo frame;
    EXPECT_FALSE(GetWindowFrameForTesting(GetDlgItem(dialog_, kFirst), &frame));
    EXPECT_FALSE(GetWindowFrameForTesting(nullptr, &frame));
}

// A message box the dialog owns, shown by Qt (no headless answer): kept over
// the dialog, and wide enough for its caption in a title bar beside the
// frame's icon and three buttons (each a square about as wide as the
// caption's line is high).
TEST_F(ModelessDialogTest, AnOwnedMessageBoxIsKeptOverItsOwnerAndShowsItsWholeCaption)
{
    const char* answer = std::getenv("VESK_HEADLESS_ANSWER");
    const std::string saved = answer ? answer : "";
    unsetenv("VESK_HEADLESS_ANSWER");
    struct Case
    {
        const char* name;
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {"a reserved name", "この名前は使用できません", "使用できない名前です"},
        {"a caption longer than the text", "3", "制限文字数を超えています"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMessageBox* seen = nullptr;
        int width = 0;
        QWindow* keptOver = nullptr;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (box == nullptr || !box->isVisible() || seen != nullptr)
                    continue;
                seen = box;
                width = box->width();
                keptOver = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
                box->button(QMessageBox::Ok)->click();
            }
        });
        poll.start(10);
        EXPECT_EQ(MessageBoxA(dialog_, Sjis(c.text).c_str(), Sjis(c.caption).c_str(), MB_OK | MB_ICONEXCLAMATION),
                  IDOK);
        poll.stop();
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(keptOver, platform_internal::WidgetOf(dialog_)->windowHandle());
        QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
        title.setBold(true);
        const QFontMetrics metrics(title);
        EXPECT_GE(width, metrics.horizontalAdvance(QString::fromUtf8(c.caption)) + 4 * metrics.height());
    }
    if (answer)
        setenv("VESK_HEADLESS_ANSWER", saved.c_str(), 1);
}

TEST_F(ModelessDialogTest, SetFocusPutsTheKeyboardOnAnItem)
{
    for (int id : {kSecond, kFirst}) {
        SCOPED_TRACE(id);
        SetFocus(GetDlgItem(dialog_, id));
        Pump();
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog_, id));
        EXPECT_TRUE(Edit(id)->hasFocus());
    }
}

TEST_F(ModelessDialogTest, EnterPressesTheDefaultButtonOnlyWhileItIsEnabled)
{
    SetFocus(GetDlgItem(dialog_, kFirst));
    EnableWindow(GetDlgItem(dialog_, IDOK), FALSE);
    QTest::keyClick(Edit(kFirst), Qt::Key_Return);
    Pump();
    EXPECT_TRUE(Commands().empty());
    EnableWindow(GetDlgItem(dialog_, IDOK), TRUE);
    QTest::keyClick(Edit(kFirst), Qt::Key_Return);
    Pump();
    QTest::keyClick(Edit(kFirst), Qt::Key_Escape);
    Pump();
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{MAKEWPARAM(IDOK, BN_CLICKED), MAKEWPARAM(IDCANCEL, BN_CLICKED)}));
}

// Enter with Alt held is a system key: in a field or on a button it
// presses no button of the dialog (the default one nor the focused one) and
// asks the dialog nothing. Enter alone still presses the default button,
// and Alt with a button's mnemonic that button.
TEST_F(ModelessDialogTest, AltEnterPressesNoButton)
{
    SetDlgItemTextA(dialog_, IDCANCEL, Sjis("キャンセル(&C)").c_str());
    struct Case
    {
        const char* name;
        int focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"Alt+Return in a field", kFirst, Qt::Key_Return, Qt::AltModifier},
        {"Alt+keypad Enter in a field", kFirst, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier},
        {"Shift+Alt+Return in the other field", kSecond, Qt::Key_Return, Qt::AltModifier | Qt::ShiftModifier},
        {"Alt+Return on the default button", IDOK, Qt::Key_Return, Qt::AltModifier},
        {"Alt+Return on another button", IDCANCEL, Qt::Key_Return, Qt::AltModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFocus(GetDlgItem(dialog_, c.focus));
        Pump();
        g_seen.clear();
        QWidget* focused = platform_internal::WidgetOf(GetDlgItem(dialog_, c.focus))->focusProxy();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, c.key, c.modifiers);
        Pump();
        EXPECT_TRUE(g_seen.empty()) << g_seen.size() << " commands or close requests, the first " << std::hex
                                    << (g_seen.empty() ? 0 : g_seen[0].second);
        EXPECT_EQ(Text(kFirst), "") << "no key typed into a field";
    }
    SetFocus(GetDlgItem(dialog_, kFirst));
    Pump();
    g_seen.clear();
    QTest::keyClick(Edit(kFirst), Qt::Key_Return);
    Pump();
    // A mnemonic clicks its button a moment after the press.
    QTest::keyClick(Edit(kFirst), Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(WaitForEvents("the mnemonic's button", std::chrono::seconds(10), [&] {
        Pump();
        return Commands().size() >= 2;
    }));
    EXPECT_EQ(Commands(), (std::vector<WPARAM>{MAKEWPARAM(IDOK, BN_CLICKED), MAKEWPARAM(IDCANCEL, BN_CLICKED)}));
}

TEST_F(ModelessDialogTest, ButtonClickMessageSendsTheNotificationAtOnce)
{
    SendDlgItemMessageA(dialog_, IDCANCEL, BM_CLICK, 0, 0);
    EXPECT_EQ(Commands(), std::vector<WPARAM>{MAKEWPARAM(IDCANCEL, BN_CLICKED)}) << "before any pump";
    Pump();
    EXPECT_EQ(Commands().size(), 1u) << "and nothing queued besides";

    g_seen.clear();
    EnableWindow(GetDlgItem(dialog_, IDOK), FALSE);
    SendDlgItemMessageA(dialog_, IDOK, BM_CLICK, 0, 0);
    Pump();
    EXPECT_TRUE(Commands().empty()) << "a disabled button takes no click";

    // The procedure destroys the dialog while the button's message runs.
    EnableWindow(GetDlgItem(dialog_, IDOK), TRUE);
    g_destroyOn = IDOK;
    SendDlgItemMessageA(dialog_, IDOK, BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindow(dialog_));
    Pump();
}

TEST_F(ModelessDialogTest, AProcedureMayDestroyItsDialogOnAKey)
{
    g_destroyOn = IDCANCEL;
    HWND dialog = dialog_;
    SetFocus(GetDlgItem(dialog_, kSecond));
    QTest::keyClick(Edit(kSecond), Qt::Key_Escape);
    Pump();
    EXPECT_FALSE(IsWindow(dialog));
    // A message for a dead dialog is not the dialog's.
    MSG m{};
    m.hwnd = dialog;
    m.message = WM_KEYDOWN;
    m.wParam = VK_RETURN;
    EXPECT_FALSE(IsDialogMessageA(dialog, &m));
}

TEST_F(ModelessDialogTest, AltF4InAFieldAsksTheDialogToClose)
{
    SetFocus(GetDlgItem(dialog_, kFirst));
    Pump();
    QTest::keyClick(Edit(kFirst), Qt::Key_F4, Qt::AltModifier);
    Pump();
    Pump();
    int closes = 0;
    for (const auto& [message, wParam] : g_seen)
        closes += message == WM_CLOSE;
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(IsWindow(GetDlgItem(dialog_, kFirst))) << "the field itself is not closed";
}

TEST_F(ModelessDialogTest, ItemTextsReadAsWholeCp932Characters)
{
    struct Case {
        const char* set;  // UTF-8, set as CP932
        int size;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"山田", 9, {0x8E, 0x52, 0x93, 0x63}},
        {"山田", 4, {0x8E, 0x52}},
        {"aあいう", 7, {0x61, 0x82, 0xA0, 0x82, 0xA2}},
        {"aあいう", 5, {0x61, 0x82, 0xA0}},
        {"aあいう", 2, {0x61}},
        {"あ", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " in " + std::to_string(c.size));
        SetDlgItemTextA(dialog_, kFirst, Sjis(c.set).c_str());
        const std::string got = Text(kFirst, c.size);
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), c.bytes);
    }
}

TEST_F(ModelessDialogTest, CompositionsReachOnlyFieldsWhoseMethodIsOpen)
{
    HIMC context = ImmGetContext(dialog_);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(ImmGetContext(GetDlgItem(dialog_, kFirst)), context) << "one context per top-level window";
    HIMC ownerContext = ImmGetContext(owner_);
    EXPECT_NE(ownerContext, context);
    EXPECT_TRUE(ImmGetOpenStatus(context)) << "fields take the input method as Qt's do";

    SetFocus(GetDlgItem(dialog_, kFirst));
    Pump();
    g_seen.clear();
    // The pre-edit shows in the field but is not its text yet.
    ASSERT_TRUE(InjectComposition("やまだ", ""));
    Pump();
    EXPECT_EQ(Text(kFirst), "");
    EXPECT_TRUE(g_seen.empty());
    ASSERT_TRUE(InjectComposition("", "山田"));
    Pump();
    EXPECT_EQ(Text(kFirst), Sjis("山田"));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].second, MAKEWPARAM(kFirst, EN_CHANGE));
    // A character CP932 lacks reads as '?'.
    SetDlgItemTextA(dialog_, kFirst, "");
    ASSERT_TRUE(InjectComposition("", "𠮷"));
    Pump();
    EXPECT_EQ(Text(kFirst), "?");

    // Closed: the fields take plain keys only.
    EXPECT_TRUE(ImmSetOpenStatus(context, FALSE));
    EXPECT_FALSE(ImmGetOpenStatus(context));
    EXPECT_FALSE(Edit(kFirst)->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(InjectComposition("", "田"));
    EXPECT_TRUE(ImmGetOpenStatus(ownerContext)) << "other windows keep theirs";
    EXPECT_TRUE(ImmSetOpenStatus(context, TRUE));
    EXPECT_TRUE(Edit(kSecond)->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(ImmReleaseContext(dialog_, context));

    // The context goes with its window.
    DestroyWindow(dialog_);
    EXPECT_EQ(ImmGetContext(dialog_), nullptr);
    EXPECT_FALSE(ImmSetOpenStatus(context, TRUE));
    EXPECT_FALSE(ImmGetOpenStatus(context));
}

TEST_F(ModelessDialogTest, TheOwnerWindowNeverTakesTheMethod)
{
    HIMC ownerContext = ImmGetContext(owner_);
    EXPECT_TRUE(ImmSetOpenStatus(ownerContext, TRUE));
    SetForegroundWindow(owner_);
    SetFocus(owner_);
    Pump();
    EXPECT_FALSE(platform_internal::WidgetOf(owner_)->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(InjectComposition("", "山"));
    EXPECT_TRUE(ImmSetOpenStatus(ownerContext, FALSE));
    EXPECT_FALSE(ImmGetOpenStatus(ownerContext));
}

} // namespace
