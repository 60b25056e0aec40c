// The system's own boxes and dialogs in the desktop's language: a message
// box's buttons and the folder browser's words follow LANG, as the
// desktop's own programs do, while the program's own texts stay as given.
// The language is read when the application is made, once in a process, so
// each case runs in a child process of its own and reports what it saw on
// standard error.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "platform/Cp932.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Shell.h"
#include "platform/qt/QtApplication.h"

namespace {

std::string Text(const QString& text)
{
    return text.toStdString();
}

// The quit box's buttons and text, as shown; the box is then cancelled.
std::string ShowQuitBox()
{
    std::string seen = "no box";
    QTimer::singleShot(10, [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                seen = Text(box->button(QMessageBox::Ok)->text()) + " / " +
                       Text(box->button(QMessageBox::Cancel)->text()) + " / " + Text(box->text());
                box->button(QMessageBox::Cancel)->click();
            }
    });
    const std::string text = Utf8ToCp932("終了してもよろしいですか？");
    const std::string caption = Utf8ToCp932("Zelvaran体験版");
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OKCANCEL);
    return seen;
}

// The folder browser's "look in" and folder labels and its two buttons, as
// shown; the browser is then cancelled.
std::string ShowFolderBrowser()
{
    std::string seen = "no browser";
    SetFolderBrowserHookForTesting([&seen](FolderBrowserScript& script) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog != nullptr && dialog->isVisible()) {
                auto* lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
                auto* folder = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
                auto* buttons = dialog->findChild<QDialogButtonBox*>();
                if (lookIn == nullptr || folder == nullptr || buttons == nullptr)
                    continue;
                seen = Text(lookIn->text()) + " / " + Text(folder->text()) + " / " +
                       Text(buttons->button(QDialogButtonBox::Open)->text()) + " / " +
                       Text(buttons->button(QDialogButtonBox::Cancel)->text());
            }
        script.reject();
    });
    const std::string title = Utf8ToCp932("セーブデータを保存するフォルダを指定してください。");
    char name[MAX_PATH] = {};
    BROWSEINFOA info{nullptr, nullptr, name, title.c_str(), BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, nullptr, 0, 0};
    SHBrowseForFolderA(&info);
    SetFolderBrowserHookForTesting({});
    return seen;
}

TEST(DesktopLanguage, TheSystemsBoxAndFolderBrowserSpeakTheLanguageOfLang)
{
    if (!PlatformHasDisplay())
        GTEST_SKIP() << "no display and no offscreen Qt platform";
    const QString japanese = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm";
    ASSERT_TRUE(QFileInfo::exists(japanese))
        << japanese.toStdString() << " is missing (scripts/install-deps.sh installs qt6-translations-l10n)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected words are those of the toolkit's own catalogue for each
    // language; the box's text is the program's own in every language. The
    // machine need not have the language's C library locale: the toolkit
    // reads the variable itself.
    const struct {
        const char* name;
        const char* lang;
        const char* seen;
    } cases[] = {
        {"Japanese desktop", "ja_JP.UTF-8",
         "box: OK / キャンセル / 終了してもよろしいですか？; "
         "browser: アドレス: / ディレクトリ: / 選択\\(&C\\) / キャンセル\n"},
        {"English desktop", "en_US.UTF-8",
         "box: OK / Cancel / 終了してもよろしいですか？; browser: Look in: / Directory: / &Choose / Cancel\n"},
        {"no language chosen", "C",
         "box: OK / Cancel / 終了してもよろしいですか？; browser: Look in: / Directory: / &Choose / Cancel\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                // The variables that outrank LANG are left out.
                setenv("LANG", c.lang, 1);
                unsetenv("LANGUAGE");
                unsetenv("LC_ALL");
                unsetenv("LC_MESSAGES");
                // The boxes are shown, not answered headless.
                unsetenv("VESK_HEADLESS_ANSWER");
                if (EnsureQtApplication() == nullptr)
                    std::_Exit(2);
                const std::string box = ShowQuitBox();
                const std::string browser = ShowFolderBrowser();
                std::fprintf(stderr, "box: %s; browser: %s\n", box.c_str(), browser.c_str());
                std::fflush(stderr);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), c.seen);
    }
}

} // namespace
