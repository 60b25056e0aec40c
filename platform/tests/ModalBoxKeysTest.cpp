// The keyboard of the boxes Qt draws for the layer's modal calls (message
// boxes, the folder browser), each run in the layer's modal loop: Enter
// with Alt held presses none of their buttons, Enter alone presses the
// focused one, and Alt with a button's mnemonic that one. The keys are
// played in through Qt's test input while the call runs. Compiled with
// UTF-8 literals (Qt's headers need it).
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Shell.h"
#include "platform/qt/QtApplication.h"
#include "platform/tests/TempFolder.h"

namespace {

// A key pressed on a widget of the box, which takes the focus first: the
// one with the focus already when no widget is named. Qt::Key_unknown
// stands for Alt and the letter that '&' marks in the widget's text.
struct Press
{
    std::function<QWidget*(QWidget* box)> on;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

QWidget* WithTheFocus(QWidget* box)
{
    return box->focusWidget();
}

// Makes the presses one at a time, each once the box of type Box is shown
// and while it is still there; a box still there 10 s after it came is
// closed with a failure. made() counts the presses that found the box.
template <class Box>
class Presser
{
public:
    explicit Presser(std::vector<Press> presses) : presses_(std::move(presses))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Step(); });
        poll_.start(10);
    }

    size_t made() const { return made_; }

private:
    void Step()
    {
        if (box_ == nullptr) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<Box*>(top); shown != nullptr && shown->isVisible())
                    box_ = shown;
            if (box_ != nullptr)
                clock_.start();
        }
        if (box_ == nullptr || !box_->isVisible())
            return;
        if (clock_.elapsed() > 10000) {
            ADD_FAILURE() << "the box is still there after " << made_ << " presses";
            static_cast<QDialog*>(box_)->done(QDialog::Rejected);
            return;
        }
        // A mnemonic clicks its button a moment after the press.
        if (made_ >= presses_.size())
            return;
        const Press& press = presses_[made_++];
        QWidget* target = press.on ? press.on(box_) : WithTheFocus(box_);
        if (target == nullptr) {
            ADD_FAILURE() << "press " << made_ << " finds nothing to press on";
            return;
        }
        target->setFocus(Qt::OtherFocusReason);
        if (press.key != Qt::Key_unknown) {
            QTest::keyClick(target, press.key, press.modifiers);
            return;
        }
        const QString text = static_cast<QAbstractButton*>(target)->text();
        const qsizetype mark = text.indexOf(u'&');
        if (mark < 0 || mark + 1 >= text.size()) {
            ADD_FAILURE() << "no mnemonic in " << text.toStdString();
            return;
        }
        QTest::keyClick(target, text.at(mark + 1).toLatin1(), Qt::AltModifier);
    }

    std::vector<Press> presses_;
    QTimer poll_;
    Box* box_ = nullptr;
    QElapsedTimer clock_;
    size_t made_ = 0;
};

class ModalBoxKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PlatformHasDisplay() || EnsureQtApplication() == nullptr)
            GTEST_SKIP() << "no display and no offscreen Qt platform";
        // Shown by Qt, not answered from the environment.
        const char* answer = std::getenv("VESK_HEADLESS_ANSWER");
        hadAnswer_ = answer != nullptr;
        answer_ = answer ? answer : "";
        unsetenv("VESK_HEADLESS_ANSWER");
    }

    void TearDown() override
    {
        if (hadAnswer_)
            setenv("VESK_HEADLESS_ANSWER", answer_.c_str(), 1);
    }

    bool hadAnswer_ = false;
    std::string answer_;
};

std::function<QWidget*(QWidget*)> BoxButton(QMessageBox::StandardButton which)
{
    return [which](QWidget* box) { return static_cast<QMessageBox*>(box)->button(which); };
}

const Qt::KeyboardModifiers kAlt = Qt::AltModifier;
const Qt::KeyboardModifiers kAltKeypad = Qt::AltModifier | Qt::KeypadModifier;

TEST_F(ModalBoxKeys, AltEnterPressesNoButtonOfAMessageBox)
{
    struct Case
    {
        const char* name;
        UINT type;
        std::vector<Press> presses;
        int expected;
    };
    const Case cases[] = {
        {"on the default button, then Enter",
         MB_OKCANCEL,
         {{nullptr, Qt::Key_Return, kAlt}, {nullptr, Qt::Key_Enter, kAltKeypad}, {nullptr, Qt::Key_Return, {}}},
         IDOK},
        {"on another button, then Enter",
         MB_OKCANCEL,
         {{BoxButton(QMessageBox::Cancel), Qt::Key_Return, kAlt},
          {nullptr, Qt::Key_Enter, kAltKeypad},
          {nullptr, Qt::Key_Return, kAlt | Qt::ShiftModifier},
          {nullptr, Qt::Key_Return, {}}},
         IDCANCEL},
        {"then a mnemonic",
         MB_YESNO,
         {{nullptr, Qt::Key_Return, kAlt}, {BoxButton(QMessageBox::No), Qt::Key_unknown, {}}},
         IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Presser<QMessageBox> presser(c.presses);
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.expected);
        EXPECT_EQ(presser.made(), c.presses.size()) << "the box went before the last press";
    }
}

std::function<QWidget*(QWidget*)> BrowserButton(QDialogButtonBox::StandardButton which)
{
    return [which](QWidget* box) -> QWidget* {
        auto* buttons = box->findChild<QDialogButtonBox*>();
        return buttons ? buttons->button(which) : nullptr;
    };
}

TEST_F(ModalBoxKeys, AltEnterPressesNoButtonOfTheFolderBrowser)
{
    TempFolder folder;
    const std::string chosen = folder.File("chosen");
    std::filesystem::create_directory(chosen);
    SetFolderBrowserHookForTesting([&](FolderBrowserScript& script) { script.select(chosen); });
    // Whatever has the focus as the browser opens, then each button.
    Presser<QFileDialog> presser({{nullptr, Qt::Key_Return, kAlt},
                                  {BrowserButton(QDialogButtonBox::Open), Qt::Key_Return, kAlt},
                                  {nullptr, Qt::Key_Enter, kAltKeypad},
                                  {BrowserButton(QDialogButtonBox::Cancel), Qt::Key_Return, kAlt},
                                  {BrowserButton(QDialogButtonBox::Open), Qt::Key_Return, {}}});
    char name[MAX_PATH] = {};
    BROWSEINFOA info{nullptr, nullptr, name, "title", BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, nullptr, 0, 0};
    LPITEMIDLIST list = SHBrowseForFolderA(&info);
    SetFolderBrowserHookForTesting({});
    EXPECT_EQ(presser.made(), 5u) << "the browser went before the last press";
    ASSERT_NE(list, nullptr) << "Enter on its OK chose no folder";
    char path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListA(list, path));
    EXPECT_EQ(std::string(path), chosen);
    CoTaskMemFree(list);
}

} // namespace
