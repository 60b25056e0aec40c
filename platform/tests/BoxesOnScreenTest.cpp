// The layer's boxes and dialogs as a person sees them under a window
// manager that frames them: the X server's own picture of the screen (the
// root window's, what the display shows) holds each box's own background
// over its owner's window, which is painted black beneath it. A message box
// is drawn from the layer's modal loop, a dialog from the program's own
// message loop. Run under UnderWindowManager.sh (openbox on Xvfb); skipped
// elsewhere. Compiled with UTF-8 literals (Qt's headers need it).
#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "platform/Controls.h"
#include "platform/Cp932.h"
#include "platform/Dialog.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/WindowInternal.h"
#include "tests/support/WaitFor.h"

namespace {

LRESULT BlackOwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

INT_PTR PlainDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The share of a rectangle of the screen (screen pixels) whose pixels are
// the colour, read from the root window's picture, and the colour most of
// them are, for a failure's message.
struct Look
{
    double share = 0;
    std::string seen;
};

Look LookAt(const QRect& rect, const QColor& colour)
{
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    Look look;
    if (image.isNull() || image.width() * image.height() == 0)
        return look;
    int same = 0;
    int black = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
            same += pixel == (colour.rgb() & 0xFFFFFF);
            black += pixel == 0;
        }
    const double all = image.width() * image.height();
    look.share = same / all;
    std::ostringstream seen;
    seen << int(look.share * 100) << "% " << colour.name().toStdString() << ", " << int(black / all * 100)
         << "% black";
    look.seen = seen.str();
    return look;
}

// A window's client area on the screen.
QRect ClientOnScreen(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT corner{0, 0};
    ClientToScreen(hwnd, &corner);
    return QRect(corner.x, corner.y, client.right, client.bottom);
}

// Most of a box is its background; its text and buttons take the rest.
constexpr double kBackground = 0.5;
constexpr auto kLimit = std::chrono::seconds(10);

class BoxesOnScreen : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = BlackOwnerProc;
        wc.lpszClassName = "BoxesOnScreenOwner";
        RegisterClassExA(&wc);
    }

    void SetUp() override
    {
        if (std::getenv("VESK_WINDOW_MANAGER") == nullptr || EnsureQtApplication() == nullptr ||
            QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server with a window manager (UnderWindowManager.sh)";
        owner_ = CreateWindowExA(0, "BoxesOnScreenOwner", "owner", WS_OVERLAPPEDWINDOW, 40, 40, 640, 480, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        ShowWindow(owner_, SW_SHOW);
        UpdateWindow(owner_);
        ASSERT_TRUE(PumpUntil("the owner's window painted black on the screen", [this] {
            return LookAt(ClientOnScreen(owner_), Qt::black).share > 0.99;
        }));
    }

    void TearDown() override
    {
        if (owner_ != nullptr && IsWindow(owner_))
            DestroyWindow(owner_);
    }

    // The program's own message loop, until the condition holds.
    template <class Condition>
    ::testing::AssertionResult PumpUntil(const std::string& what, Condition&& condition)
    {
        return WaitFor(what, kLimit, condition, [] {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
    }

    HWND owner_ = nullptr;
};

TEST_F(BoxesOnScreen, AMessageBoxShowsItsBackgroundOverItsOwner)
{
    // Shown by Qt: no headless answer.
    const char* answer = std::getenv("VESK_HEADLESS_ANSWER");
    const std::string saved = answer ? answer : "";
    unsetenv("VESK_HEADLESS_ANSWER");
    // Looks at the box from its modal loop until it shows its background
    // or the limit has passed, then closes it.
    Look last;
    bool shown = false;
    QElapsedTimer clock;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMessageBox* box = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QMessageBox*>(top); found != nullptr && found->isVisible())
                box = found;
        if (box == nullptr)
            return;
        if (!clock.isValid())
            clock.start();
        last = LookAt(QRect(box->mapToGlobal(QPoint(0, 0)), box->size()), box->palette().color(QPalette::Window));
        shown = last.share >= kBackground;
        if (shown || clock.elapsed() > std::chrono::milliseconds(kLimit).count())
            box->reject();
    });
    poll.start(20);
    MessageBoxA(owner_, Utf8ToCp932("終了してもよろしいですか？").c_str(), "Zelvaran", MB_OKCANCEL | MB_ICONQUESTION);
    poll.stop();
    if (answer)
        setenv("VESK_HEADLESS_ANSWER", saved.c_str(), 1);
    EXPECT_TRUE(clock.isValid()) << "no box came";
    EXPECT_TRUE(shown) << "the box's client area on the screen: " << last.seen;
}

TEST_F(BoxesOnScreen, ADialogShowsItsBackgroundOverItsOwner)
{
    const DialogTemplate t{
        .caption = Utf8ToCp932("名前を入力してください"),
        .style = WS_POPUP | WS_CAPTION | DS_MODALFRAME,
        .face = "MS Shell Dlg",
        .cx = 160,
        .cy = 69,
        .items = {{WC_STATICA, Utf8ToCp932("姓"), SS_LEFT | WS_VISIBLE, 0, 7, 7, 40, 9, 100},
                  {WC_BUTTONA, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0, 52, 50, 40, 14, IDOK}},
    };
    HWND dialog = CreateDialogIndirectParamA(nullptr, &t, owner_, PlainDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    const QColor background = platform_internal::WidgetOf(dialog)->palette().color(QPalette::Window);
    Look last;
    EXPECT_TRUE(PumpUntil("the dialog's background on the screen", [&] {
        last = LookAt(ClientOnScreen(dialog), background);
        return last.share >= kBackground;
    })) << "the dialog's client area on the screen: " << last.seen;
    DestroyWindow(dialog);
}

} // namespace
