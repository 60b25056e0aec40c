// MessageBoxA: a QMessageBox shown modeless with the layer's own modal loop,
// or the headless answer (environment, test hook, no display).
#include "platform/MessageBox.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Input.h"
#include "platform/SessionEnd.h"
#include "platform/qt/ModalLoop.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/WindowInternal.h"

namespace {

std::mutex g_hookLock;
MessageBoxHook g_hook;

std::vector<int> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int HeadlessAnswer(const char* setting, UINT type)
{
    struct Name
    {
        const char* name;
        int id;
    };
    static const Name names[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"yes", IDYES},
                                 {"no", IDNO},       {"abort", IDABORT},   {"retry", IDRETRY},
                                 {"ignore", IDIGNORE}};
    std::string wanted(setting ? setting : "default");
    for (const Name& n : names) {
        if (wanted == n.name) {
            for (int id : ButtonsOf(type))
                if (id == n.id)
                    return id;
        }
    }
    return DefaultMessageBoxAnswer(type);
}

void LogBox(const std::string& text, const std::string& caption)
{
    std::string line = Cp932ToShownUtf8(caption) + ": " + Cp932ToShownUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

QMessageBox::StandardButton StandardButtonOf(int id)
{
    switch (id) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

// The width a box needs for its caption in a window manager's title bar:
// the caption in the title font, bold as most managers draw it, beside room
// for the frame's icon and buttons and the bar's ends (a square about as
// wide as the bar is high for each).
int CaptionWidth(const QString& caption)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int square = metrics.height() + 6;
    return metrics.horizontalAdvance(caption) + 6 * square;
}

// Widens a box to its caption's width: its own sizing gives a caption
// little room beyond the text, and a title bar then cuts it short.
void FitCaption(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    const int width = CaptionWidth(box.windowTitle());
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// An owned box is kept over its owner's window by the window manager, as
// a dialog of it.
void KeepOverOwner(QMessageBox& box, HWND owner)
{
    QWidget* ownerWidget = platform_internal::WidgetOf(owner);
    if (ownerWidget == nullptr)
        return;
    QWidget* top = ownerWidget->window();
    box.winId();
    top->winId();
    if (QWindow* window = box.windowHandle())
        window->setTransientParent(top->windowHandle());
}

// A box with an owner opens centred on the owner's window, as the desktop
// the program was made for places it; without one Qt centres it on the
// screen. The box takes its size only as it is shown (a long text is
// wrapped then, and the box narrows), so it is placed then, before the
// window system maps it.
class OwnedBox : public QMessageBox
{
public:
    explicit OwnedBox(HWND owner) : m_owner(owner) {}

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        QWidget* ownerWidget = platform_internal::WidgetOf(m_owner);
        if (ownerWidget == nullptr)
            return;
        const QRect frame = ownerWidget->window()->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }

private:
    HWND m_owner;
};

// A box closed without a button (Escape or the window's close box): the
// cancelling button where there is one, else the only one, else the
// default.
int UnansweredAnswer(UINT type)
{
    const std::vector<int> ids = ButtonsOf(type);
    for (int id : ids)
        if (id == IDCANCEL)
            return id;
    return ids.size() == 1 ? ids[0] : DefaultMessageBoxAnswer(type);
}

int ShowQtBox(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    OwnedBox box(owner);
    box.setWindowTitle(QString::fromStdString(Cp932ToShownUtf8(caption)));
    box.setText(QString::fromStdString(Cp932ToShownUtf8(text)));
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    const std::vector<int> ids = ButtonsOf(type);
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (int id : ids)
        buttons.emplace_back(box.addButton(StandardButtonOf(id)), id);
    const int defaultId = DefaultMessageBoxAnswer(type);
    for (auto& [button, id] : buttons)
        if (id == defaultId)
            box.setDefaultButton(static_cast<QPushButton*>(button));
    FitCaption(box);
    platform_internal::PressNoButtonOnAltEnter(box);
    box.setWindowModality(Qt::ApplicationModal);
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);

    bool done = false;
    QObject::connect(&box, &QMessageBox::finished, [&done](int) { done = true; });
    KeepOverOwner(box, owner);
    box.show();
    RunModalLoop([&done] { return done; });

    QAbstractButton* clicked = box.clickedButton();
    for (auto& [button, id] : buttons)
        if (button == clicked)
            return id;
    return UnansweredAnswer(type);
}

// Watches every key pressed in the box, whichever of its widgets has the
// focus (a key goes to that one first), also in widgets made after it.
class AltEnterInBox : public QObject
{
public:
    explicit AltEnterInBox(QWidget& box) : QObject(&box), box_(box)
    {
        QApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != &box_ && !box_.isAncestorOf(widget))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
               (key->modifiers() & Qt::AltModifier);
    }

private:
    QWidget& box_;
};

} // namespace

void platform_internal::PressNoButtonOnAltEnter(QWidget& box)
{
    new AltEnterInBox(box);
}

int DefaultMessageBoxAnswer(UINT type)
{
    const std::vector<int> ids = ButtonsOf(type);
    size_t index = (type & MB_DEFMASK) >> 8;
    return index < ids.size() ? ids[index] : ids[0];
}

void SetMessageBoxHookForTesting(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_hook = std::move(hook);
}

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type)
{
    // A box that opens takes the mouse from the window holding it, as on
    // the desktop the program was made for: that window hears
    // WM_CAPTURECHANGED and drops a button held as the box came (the press
    // that chose the command now asking), whose release the box keeps from
    // it. Held on, the button would read as pressed anew once the box is
    // gone.
    ReleaseCapture();
    const std::string textBytes(text ? text : "");
    // A null caption is shown as "Error", as the system does.
    const std::string captionBytes(caption ? caption : "Error");
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_hook;
    }
    if (hook)
        return hook(owner, textBytes, captionBytes, type);

    const char* setting = std::getenv("VESK_HEADLESS_ANSWER");
    if (setting || !EnsureQtApplication()) {
        LogBox(textBytes, captionBytes);
        return HeadlessAnswer(setting, type);
    }
    // The display is gone: nothing can be shown, and the box goes
    // unanswered, as when the session ends.
    if (DisplayLost()) {
        LogBox(textBytes, captionBytes);
        return UnansweredAnswer(type);
    }
    return ShowQtBox(owner, textBytes, captionBytes, type);
}
