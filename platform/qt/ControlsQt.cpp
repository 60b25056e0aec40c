// The dialog items over Qt widgets: each item is a child window whose
// procedure answers the item's messages from the Qt widget inside it. What
// the user does with the widget is queued to the parent as the item's
// notification; setting the widget from a message queues nothing.
#include "platform/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <map>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Dialog.h"
#include "platform/KernelSupport.h"
#include "platform/Window.h"
#include "platform/qt/DialogInternal.h"
#include "platform/qt/ImmInternal.h"
#include "platform/qt/WindowInternal.h"
#include "platform/qt/WindowWidget.h"

using platform_internal::IsLive;
using platform_internal::QueueFromQt;

namespace {

// Which widget an item wraps, chosen by KindOf from the class name and, for buttons, the button
// type bits.
enum class Kind
{
    PushButton,
    CheckBox,
    Radio,
    GroupBox,
    Static,
    ComboBox,
    Edit,
    TrackBar,
};

// A slider that draws the track bar's tick marks: below the groove, at
// both ends and at each position set with TBM_SETTIC.
class TickSlider final : public QSlider
{
public:
    explicit TickSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}
    // Cleared for TBS_NOTICKS items; while it is false, paintEvent draws only the plain slider.
    bool showTicks = false;
    // Extra positions from TBM_SETTIC, in the order given; a duplicate is drawn again on the same
    // spot.
    std::vector<int> tics;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QSlider::paintEvent(e);
        if (!showTicks)
            return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        // The handle's centre travels span pixels, starting half a handle in from the groove's
        // left, and sliderPositionFromValue maps a value into that span. Example: a groove 200
        // wide at x 0, a handle 20 wide and range 0..100 give span 180, and value 50 lands at x =
        // 10 + 90 = 100.
        const int span = groove.width() - handle.width();
        const int left = groove.left() + handle.width() / 2;
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // Marks sit 2 pixels below the handle but start no lower than 4 above the bottom, so the
        // 3-pixel line stays inside the widget.
        const int top = std::min(height() - 4, handle.bottom() + 2);
        auto mark = [&](int value) {
            const int x = left + QStyle::sliderPositionFromValue(minimum(), maximum(), value, span);
            painter.drawLine(x, top, x, top + 3);
        };
        mark(minimum());
        mark(maximum());
        for (int v : tics)
            mark(v);
    }
};

// The record for each item, kept in Controls() under its window. It holds the wrapped widget, the
// token that stands for the item in notifications' lParam, and whether a track bar still owes
// TB_ENDTRACK.
struct Control
{
    Kind kind = Kind::Static;
    QWidget* inner = nullptr;
    LPARAM token = 0;
    // Set by each track bar action; the next key release or left button release sends TB_ENDTRACK
    // and clears it.
    bool endTrackPending = false;
};

// A function-local static, so the map exists before the first item is created.
std::map<HWND, Control>& Controls()
{
    static std::map<HWND, Control> controls;
    return controls;
}

// Whether the last Tab an item saw went backward (Shift+Tab or Backtab); LastTabWentBack reads it
// for the dialog's tab walk.
bool g_lastTabBack = false;
// The button BM_CLICK is clicking: its notification is sent, not queued.
HWND g_clickedBySend = nullptr;

// Null for a window that is not an item, or whose record was erased at WM_NCDESTROY.
Control* Find(HWND hwnd)
{
    auto it = Controls().find(hwnd);
    return it == Controls().end() ? nullptr : &it->second;
}

// Win32 captions mark the mnemonic with '&' and write "&&" for a literal
// one; a QLabel shows the text as it is.
QString LabelText(const std::string& cp932)
{
    // A lone '&' is dropped and a pair leaves one. Example: "Save && &Quit" shows as "Save &
    // Quit", and a trailing '&' vanishes.
    const QString text = QString::fromStdString(Cp932ToShownUtf8(cp932));
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&')
                out += u'&', ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

QString ButtonText(const std::string& cp932)
{
    // Buttons keep the '&' marks, which QAbstractButton reads as mnemonics itself.
    return QString::fromStdString(Cp932ToShownUtf8(cp932));
}

void Notify(HWND hwnd, UINT code)
{
    // Nothing is sent for a dead or top-level window. Nothing is sent for the button BM_CLICK is
    // clicking either, since ControlProc sends its BN_CLICKED, so the parent gets one.
    if (!IsLive(hwnd) || !hwnd->parent || hwnd == g_clickedBySend)
        return;
    Control* c = Find(hwnd);
    // Queued, not sent: the parent's procedure runs later from the message loop. lParam is the
    // item's token, or 0 when it has no record.
    QueueFromQt(hwnd->parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), c ? c->token : 0, false);
}

void NotifyScroll(HWND hwnd, int code, int pos)
{
    if (!IsLive(hwnd) || !hwnd->parent)
        return;
    Control* c = Find(hwnd);
    // The track bar code goes in the low word and the position in the high word of WM_HSCROLL's
    // wParam.
    QueueFromQt(hwnd->parent, WM_HSCROLL, MAKEWPARAM(code, pos), c ? c->token : 0, false);
}

// A click on an auto radio button checks it and clears the others of its
// run: the auto radio buttons from the nearest WS_GROUP item at or before
// it up to the next WS_GROUP item.
void CheckInRun(HWND hwnd)
{
    // Siblings in LiveWindows' order; the run is looked for within that order.
    std::vector<HWND> siblings;
    for (HWND w : platform_internal::LiveWindows())
        if (w->parent == hwnd->parent && (w->style & WS_CHILD))
            siblings.push_back(w);
    auto at = std::find(siblings.begin(), siblings.end(), hwnd);
    if (at == siblings.end())
        return;
    auto first = at;
    // Walks back to the nearest WS_GROUP item, or to the first sibling when no earlier one has
    // that style.
    while (first != siblings.begin() && !((*first)->style & WS_GROUP))
        --first;
    for (auto it = first; it != siblings.end(); ++it) {
        // The run ends before the next WS_GROUP item; the first item's own WS_GROUP does not end
        // it.
        if (it != first && ((*it)->style & WS_GROUP))
            break;
        Control* c = Find(*it);
        // Only auto radio buttons change: the clicked one is checked and the others are cleared,
        // while plain radio buttons and other items in the run stay as they are.
        if (c && c->kind == Kind::Radio && ((*it)->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            static_cast<QRadioButton*>(c->inner)->setChecked(*it == hwnd);
    }
}

// Tab, Enter and Esc belong to the dialog (IsDialogMessageA), not to the
// widget: they are queued as the item's key-downs. Enter with Alt held is
// a system key, as the main window's keys are: it is queued as such, and
// the dialog's keyboard takes it for no button. A track bar's key or
// button release ends its action.
class ItemKeys final : public QObject
{
public:
    ItemKeys(HWND hwnd, QObject* parent) : QObject(parent), hwnd_(hwnd) {}

protected:
    // Events for an item that has no record pass on untouched.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        Control* c = Find(hwnd_);
        if (!c)
            return false;
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            UINT vk = 0;
            switch (k->key()) {
            // Shift+Tab may arrive as Tab with Shift or as Backtab; either one records a backward
            // step.
            case Qt::Key_Tab: vk = VK_TAB; g_lastTabBack = (k->modifiers() & Qt::ShiftModifier) != 0; break;
            case Qt::Key_Backtab: vk = VK_TAB; g_lastTabBack = true; break;
            case Qt::Key_Return:
            case Qt::Key_Enter: vk = VK_RETURN; break;
            case Qt::Key_Escape: vk = VK_ESCAPE; break;
            default: break;
            }
            if (vk == VK_RETURN && (k->modifiers() & Qt::AltModifier)) {
                // lParam is a repeat count of 1 plus bit 29, the context bit that marks Alt as
                // held.
                QueueFromQt(hwnd_, WM_SYSKEYDOWN, vk, static_cast<LPARAM>(1u | (1u << 29)), true);
                return true;
            }
            if (vk) {
                QueueFromQt(hwnd_, WM_KEYDOWN, vk, 1, true);
                // Returning true keeps the key from the widget, so a button or line edit never
                // acts on Tab, Enter or Esc itself.
                return true;
            }
        }
        if (c->kind == Kind::TrackBar) {
            auto* slider = static_cast<QSlider*>(c->inner);
            // A real key release (not an auto-repeat) after keyboard actions ends them with
            // TB_ENDTRACK.
            if (e->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(e)->isAutoRepeat() &&
                c->endTrackPending) {
                c->endTrackPending = false;
                NotifyScroll(hwnd_, TB_ENDTRACK, 0);
            } else if (e->type() == QEvent::MouseButtonRelease &&
                       static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                // A drag that ends reports the final thumb position before TB_ENDTRACK; a click on
                // the groove only ends the page steps it triggered.
                if (slider->isSliderDown())
                    NotifyScroll(hwnd_, TB_THUMBPOSITION, slider->sliderPosition());
                if (slider->isSliderDown() || c->endTrackPending)
                    NotifyScroll(hwnd_, TB_ENDTRACK, 0);
                c->endTrackPending = false;
            }
        }
        (void)watched;
        // Apart from the keys taken above, every event still reaches the widget.
        return false;
    }

private:
    HWND hwnd_;
};

// Builds the widget for a kind inside the item's host widget, with the title as its first text and
// its signals wired to notifications. It answers null only for a kind not listed.
QWidget* MakeWidget(HWND hwnd, Kind kind)
{
    QWidget* host = hwnd->widget;
    const std::string& text = hwnd->title;
    switch (kind) {
    case Kind::PushButton: {
        auto* b = new QPushButton(ButtonText(text), host);
        // Qt does not make the button a default one; Enter goes to the dialog through ItemKeys.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, [hwnd] { Notify(hwnd, BN_CLICKED); });
        return b;
    }
    case Kind::CheckBox: {
        auto* b = new QCheckBox(ButtonText(text), host);
        // BS_CHECKBOX and BS_AUTOCHECKBOX both come here; only the auto style lets a click change
        // the box.
        const bool automatic = (hwnd->style & BS_TYPEMASK) == BS_AUTOCHECKBOX;
        QObject::connect(b, &QCheckBox::clicked, [hwnd, b, automatic](bool checked) {
            // A plain check box changes only when the program says so.
            if (!automatic)
                b->setChecked(!checked);
            Notify(hwnd, BN_CLICKED);
        });
        return b;
    }
    case Kind::Radio: {
        auto* b = new QRadioButton(ButtonText(text), host);
        // Qt's own grouping is off. Which radio buttons clear each other is decided by WS_GROUP
        // runs in CheckInRun, and a click on a plain radio button is undone.
        b->setAutoExclusive(false);
        const bool automatic = (hwnd->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
        QObject::connect(b, &QRadioButton::clicked, [hwnd, b, automatic](bool checked) {
            if (automatic)
                CheckInRun(hwnd);
            else
                b->setChecked(!checked);
            Notify(hwnd, BN_CLICKED);
        });
        return b;
    }
    case Kind::GroupBox: {
        auto* g = new QGroupBox(ButtonText(text), host);
        // Mouse events pass through the frame to the items over it.
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        return g;
    }
    case Kind::Static: {
        auto* l = new QLabel(LabelText(text), host);
        // The low two style bits choose the alignment: SS_CENTER, SS_RIGHT, or else left. Text
        // starts at the top and wraps.
        const DWORD align = hwnd->style & 0x3u;
        l->setAlignment((align == SS_CENTER ? Qt::AlignHCenter : align == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                        Qt::AlignTop);
        l->setWordWrap(true);
        return l;
    }
    case Kind::ComboBox: {
        auto* box = new QComboBox(host);
        // activated fires only for the user's choice, so CB_SETCURSEL queues no CBN_SELCHANGE.
        QObject::connect(box, &QComboBox::activated, [hwnd](int) { Notify(hwnd, CBN_SELCHANGE); });
        return box;
    }
    case Kind::Edit: {
        auto* edit = new QLineEdit(QString::fromStdString(Cp932ToShownUtf8(text)), host);
        edit->setReadOnly((hwnd->style & ES_READONLY) != 0);
        // textEdited fires for the user's edits, not for setText, so the caption update from
        // WM_SETTEXT queues nothing here. The title is kept in CP932, converted through
        // SystemNameToCp932 for ES_OEMCONVERT items.
        QObject::connect(edit, &QLineEdit::textEdited, [hwnd](const QString& now) {
            if (!IsLive(hwnd))
                return;
            const std::string typed = now.toStdString();
            hwnd->title = (hwnd->style & ES_OEMCONVERT) != 0 ? SystemNameToCp932(typed) : Utf8ToCp932(typed);
            Notify(hwnd, EN_CHANGE);
        });
        return edit;
    }
    case Kind::TrackBar: {
        auto* slider = new TickSlider(host);
        slider->showTicks = (hwnd->style & TBS_NOTICKS) == 0;
        // The track bar starts at range 0..100, line size 1 and page size 20 until TBM_ messages
        // change them.
        slider->setRange(0, 100);
        slider->setSingleStep(1);
        slider->setPageStep(20);
        // Each user action maps to a track bar code. SliderMove, which is dragging, reports its
        // position as TB_THUMBTRACK, and the other actions report 0; every mapped action leaves
        // TB_ENDTRACK pending.
        QObject::connect(slider, &QSlider::actionTriggered, [hwnd, slider](int action) {
            Control* c = Find(hwnd);
            if (!c)
                return;
            int code = -1;
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: code = TB_LINEDOWN; break;
            case QAbstractSlider::SliderSingleStepSub: code = TB_LINEUP; break;
            case QAbstractSlider::SliderPageStepAdd: code = TB_PAGEDOWN; break;
            case QAbstractSlider::SliderPageStepSub: code = TB_PAGEUP; break;
            case QAbstractSlider::SliderToMinimum: code = TB_TOP; break;
            case QAbstractSlider::SliderToMaximum: code = TB_BOTTOM; break;
            case QAbstractSlider::SliderMove: code = TB_THUMBTRACK; break;
            default: break;
            }
            // Any action not mapped above sends nothing.
            if (code < 0)
                return;
            c->endTrackPending = true;
            NotifyScroll(hwnd, code, code == TB_THUMBTRACK ? slider->sliderPosition() : 0);
        });
        return slider;
    }
    }
    return nullptr;
}

// Class names are compared without case. Any class not matched is taken as a button and decided by
// its type bits, and every unknown type becomes a push button.
Kind KindOf(const std::string& className, DWORD style)
{
    if (lstrcmpiA(className.c_str(), WC_STATICA) == 0)
        return Kind::Static;
    if (lstrcmpiA(className.c_str(), WC_COMBOBOXA) == 0)
        return Kind::ComboBox;
    if (lstrcmpiA(className.c_str(), WC_EDITA) == 0)
        return Kind::Edit;
    if (lstrcmpiA(className.c_str(), TRACKBAR_CLASSA) == 0)
        return Kind::TrackBar;
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: return Kind::CheckBox;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return Kind::Radio;
    case BS_GROUPBOX: return Kind::GroupBox;
    default: return Kind::PushButton;
    }
}

// Runs at WM_CREATE, when the host widget, class, style and title are set. The record is stored
// only at the end, so a Find made during setup fails.
void Create(HWND hwnd)
{
    Control c;
    c.kind = KindOf(hwnd->className, hwnd->style);
    // The host leaves painting to the inner widget and stops tracking mouse moves made without a
    // button held.
    hwnd->drawnByQt = true;
    hwnd->widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
    hwnd->widget->setMouseTracking(false);
    c.inner = MakeWidget(hwnd, c.kind);
    // A zero-margin layout keeps the inner widget at the host's full size as the item is moved or
    // resized.
    auto* layout = new QVBoxLayout(hwnd->widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(c.inner);
    if (c.kind == Kind::ComboBox) {
        layout->setAlignment(c.inner, Qt::AlignTop);
        // The template's height includes the dropped list: the closed box
        // takes input only where it is drawn.
        hwnd->widget->setMask(QRegion(0, 0, std::max(hwnd->widget->width(), 1), c.inner->sizeHint().height()));
    }
    // Static text and group frames never take focus; every other item passes the host's focus on
    // to its widget, which takes Tab and clicks.
    if (c.kind == Kind::Static || c.kind == Kind::GroupBox) {
        hwnd->widget->setFocusPolicy(Qt::NoFocus);
        c.inner->setFocusPolicy(Qt::NoFocus);
    } else {
        hwnd->widget->setFocusProxy(c.inner);
        c.inner->setFocusPolicy(Qt::StrongFocus);
    }
    // The filter is parented to the inner widget and goes away with it.
    c.inner->installEventFilter(new ItemKeys(hwnd, c.inner));
    if (c.kind == Kind::Edit)
        platform_internal::ApplyInputMethodTo(hwnd, static_cast<QLineEdit*>(c.inner));
    // The token is made once here and released at WM_NCDESTROY; notifications carry it so the
    // parent's lParam turns back into this window.
    c.token = PointerToLParam(hwnd);
    Controls()[hwnd] = c;
}

// Shows the title after WM_SETTEXT; combo boxes and track bars have no caption and ignore it.
void SetCaption(HWND hwnd, Control& c)
{
    switch (c.kind) {
    case Kind::PushButton:
    case Kind::CheckBox:
    case Kind::Radio: static_cast<QAbstractButton*>(c.inner)->setText(ButtonText(hwnd->title)); break;
    case Kind::GroupBox: static_cast<QGroupBox*>(c.inner)->setTitle(ButtonText(hwnd->title)); break;
    case Kind::Static: static_cast<QLabel*>(c.inner)->setText(LabelText(hwnd->title)); break;
    case Kind::Edit: static_cast<QLineEdit*>(c.inner)->setText(QString::fromStdString(Cp932ToShownUtf8(hwnd->title))); break;
    default: break;
    }
}

// Only check boxes and radio buttons keep a check state; other items answer 0 and ignore
// BM_SETCHECK.
LRESULT ButtonMessage(Control& c, UINT message, WPARAM wParam)
{
    if (c.kind != Kind::CheckBox && c.kind != Kind::Radio)
        return 0;
    auto* b = static_cast<QAbstractButton*>(c.inner);
    if (message == BM_GETCHECK)
        return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    // Any state other than BST_CHECKED clears the box. setChecked emits no clicked signal, so
    // nothing is queued.
    b->setChecked(wParam == BST_CHECKED);
    return 0;
}

LRESULT ComboMessage(Control& c, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* box = static_cast<QComboBox*>(c.inner);
    const int index = static_cast<int>(wParam);
    switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        const char* text = static_cast<const char*>(PointerFromLParam(lParam));
        // CB_ADDSTRING, and CB_INSERTSTRING with index -1, append; any other index outside
        // 0..count gives CB_ERR. Example: with count 3, index 3 appends at 3 and index 4 fails.
        const int at = message == CB_ADDSTRING || index == -1 ? box->count() : index;
        if (at < 0 || at > box->count())
            return CB_ERR;
        // A list selects nothing by itself; QComboBox selects the first
        // entry put into an empty box.
        const int selected = box->currentIndex();
        box->insertItem(at, QString::fromStdString(Cp932ToShownUtf8(text ? text : "")));
        // The selection stays on the same entry. Example: with 2 selected, inserting at 1 selects
        // 3, inserting at 3 leaves 2, and a box with nothing selected stays at -1.
        box->setCurrentIndex(selected < 0 ? -1 : (at <= selected ? selected + 1 : selected));
        return at;
    }
    case CB_GETCOUNT: return box->count();
    case CB_GETCURSEL: return box->currentIndex() < 0 ? CB_ERR : box->currentIndex();
    case CB_SETCURSEL:
        if (index < 0 || index >= box->count()) {
            // An index out of range clears the selection and answers CB_ERR, so CB_SETCURSEL with
            // -1 deselects.
            box->setCurrentIndex(-1);
            return CB_ERR;
        }
        box->setCurrentIndex(index);
        return index;
    case CB_RESETCONTENT: box->clear(); return 0;
    default: return 0;
    }
}

LRESULT TrackMessage(Control& c, UINT message, LPARAM lParam)
{
    auto* slider = static_cast<TickSlider*>(c.inner);
    switch (message) {
    case TBM_GETPOS: return slider->value();
    case TBM_GETRANGEMIN: return slider->minimum();
    case TBM_GETRANGEMAX: return slider->maximum();
    case TBM_SETRANGE: {
        // Both words are read as signed 16-bit, and a high below low shrinks the range to
        // low..low. Example: lParam 0x0064FFF6 gives -10..100.
        const int low = static_cast<SHORT>(LOWORD(lParam));
        const int high = static_cast<SHORT>(HIWORD(lParam));
        slider->setRange(low, std::max(low, high));
        slider->update();
        return 0;
    }
    // QSlider clamps the position into its range.
    case TBM_SETPOS: slider->setValue(static_cast<int>(lParam)); return 0;
    case TBM_SETLINESIZE: {
        const int old = slider->singleStep();
        slider->setSingleStep(static_cast<int>(lParam));
        return old;
    }
    case TBM_GETLINESIZE: return slider->singleStep();
    case TBM_SETPAGESIZE: {
        const int old = slider->pageStep();
        slider->setPageStep(static_cast<int>(lParam));
        return old;
    }
    case TBM_GETPAGESIZE: return slider->pageStep();
    case TBM_SETTIC: {
        const int pos = static_cast<int>(lParam);
        // A tick outside the current range is refused; one inside stays even if the range changes
        // later.
        if (pos < slider->minimum() || pos > slider->maximum())
            return FALSE;
        slider->tics.push_back(pos);
        slider->update();
        return TRUE;
    }
    default: return 0;
    }
}

LRESULT ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_CREATE builds the record before any other message can look it up; the answer 0 lets
    // creation go on.
    if (message == WM_CREATE) {
        Create(hwnd);
        return 0;
    }
    Control* c = Find(hwnd);
    // The token is released and the record dropped only here, after WM_DESTROY; any later message
    // finds no record and goes to DefWindowProcA.
    if (message == WM_NCDESTROY) {
        if (c) {
            ReleasePointerLParam(c->token);
            Controls().erase(hwnd);
        }
        return 0;
    }
    if (!c)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_SIZE:
        if (c->kind == Kind::ComboBox)
            hwnd->widget->setMask(QRegion(0, 0, std::max<int>(LOWORD(lParam), 1), c->inner->sizeHint().height()));
        return 0;
    case WM_SETTEXT: {
        // DefWindowProcA stores the new title first, so SetCaption shows it.
        const LRESULT r = DefWindowProcA(hwnd, message, wParam, lParam);
        SetCaption(hwnd, *c);
        // An edit box tells its parent of every change of its text, also
        // one the program makes.
        if (c->kind == Kind::Edit && hwnd->parent)
            SendMessageA(hwnd->parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), EN_CHANGE), c->token);
        return r;
    }
    case BM_GETCHECK:
    case BM_SETCHECK: return ButtonMessage(*c, message, wParam);
    case BM_CLICK: {
        // As a click of the user's: nothing on a disabled button; else the
        // button changes as clicked and its parent is sent BN_CLICKED at
        // once (the parent may destroy the button: nothing of it is used
        // after the send).
        auto* b = qobject_cast<QAbstractButton*>(c->inner);
        if (!b || !b->isEnabled())
            return 0;
        // Marks the button so the clicked signal's Notify queues nothing; the single BN_CLICKED is
        // sent below.
        g_clickedBySend = hwnd;
        b->click();
        g_clickedBySend = nullptr;
        if (IsLive(hwnd) && hwnd->parent)
            SendMessageA(hwnd->parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED), c->token);
        return 0;
    }
    case EM_SETREADONLY:
        if (c->kind == Kind::Edit) {
            static_cast<QLineEdit*>(c->inner)->setReadOnly(wParam != 0);
            if (wParam)
                hwnd->style |= ES_READONLY;
            else
                hwnd->style &= ~ES_READONLY;
            platform_internal::ApplyInputMethodTo(hwnd, static_cast<QLineEdit*>(c->inner));
        }
        // Answers TRUE for every item, including items that are not edit boxes.
        return TRUE;
    default: break;
    }
    // Ranges of messages are routed by kind: CB_ADDSTRING..CB_SETCURSEL for combo boxes,
    // WM_USER..WM_USER+30 for track bars. Anything else falls to DefWindowProcA.
    if (c->kind == Kind::ComboBox && message >= CB_ADDSTRING && message <= CB_SETCURSEL)
        return ComboMessage(*c, message, wParam, lParam);
    if (c->kind == Kind::TrackBar && message >= WM_USER && message <= WM_USER + 30)
        return TrackMessage(*c, message, lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

namespace platform_internal {

// Registers the five item classes with ControlProc once per process; later calls return at once.
void EnsureControlClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    for (const char* name : {WC_BUTTONA, WC_STATICA, WC_COMBOBOXA, WC_EDITA, TRACKBAR_CLASSA}) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ControlProc;
        wc.lpszClassName = name;
        RegisterClassExA(&wc);
    }
}

// 0 for a null item or for a window that is not an item.
LPARAM ItemToken(HWND item)
{
    Control* c = item ? Find(item) : nullptr;
    return c ? c->token : 0;
}

bool LastTabWentBack()
{
    return g_lastTabBack;
}

bool IsPushButton(HWND hwnd)
{
    Control* c = Find(hwnd);
    return c && c->kind == Kind::PushButton;
}

} // namespace platform_internal

void InitCommonControls()
{
    platform_internal::EnsureControlClasses();
}

// Replaces the whole text of an enabled, writable edit item as typing would, so textEdited updates
// the title and queues EN_CHANGE. It answers FALSE for anything else.
BOOL TypeIntoItemForTesting(HWND item, const char* utf8)
{
    Control* c = IsLive(item) ? Find(item) : nullptr;
    if (!c || c->kind != Kind::Edit || !utf8)
        return FALSE;
    auto* edit = static_cast<QLineEdit*>(c->inner);
    if (!IsWindowEnabled(item) || edit->isReadOnly())
        return FALSE;
    // insert() is an edit of the reader's: it reports textEdited, as keys do.
    edit->selectAll();
    edit->insert(QString::fromStdString(utf8));
    return TRUE;
}

// The text the widget shows, in UTF-8, with the '&' handling already applied to labels. It is
// empty for combo boxes, track bars and dead items.
std::string ShownItemTextForTesting(HWND item)
{
    Control* c = IsLive(item) ? Find(item) : nullptr;
    if (!c)
        return std::string();
    switch (c->kind) {
    case Kind::Edit: return static_cast<QLineEdit*>(c->inner)->text().toStdString();
    case Kind::Static: return static_cast<QLabel*>(c->inner)->text().toStdString();
    case Kind::PushButton:
    case Kind::CheckBox:
    case Kind::Radio: return static_cast<QAbstractButton*>(c->inner)->text().toStdString();
    case Kind::GroupBox: return static_cast<QGroupBox*>(c->inner)->title().toStdString();
    default: return std::string();
    }
}

// Measures what the caption needs against the widget's current width: the text's advance in the
// widget's font plus the style's room for the indicator or the button margins.
BOOL MeasureItemCaptionForTesting(HWND item, int* needed, int* width)
{
    Control* c = IsLive(item) ? Find(item) : nullptr;
    if (!c || !needed || !width)
        return FALSE;
    QWidget* w = c->inner;
    QStyle* style = w->style();
    QString text;
    int extra = 0;
    switch (c->kind) {
    case Kind::PushButton:
        text = static_cast<QPushButton*>(w)->text();
        extra = 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        break;
    case Kind::CheckBox:
        text = static_cast<QCheckBox*>(w)->text();
        extra = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
        break;
    case Kind::Radio:
        text = static_cast<QRadioButton*>(w)->text();
        extra = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
        break;
    case Kind::GroupBox: text = static_cast<QGroupBox*>(w)->title(); break;
    case Kind::Static: text = static_cast<QLabel*>(w)->text(); break;
    default: return FALSE;
    }
    // Button captions are measured without their '&' marks, as LabelText leaves them; label text
    // has already been through LabelText.
    if (c->kind != Kind::Static)
        text = LabelText(Utf8ToCp932(text.toStdString()));
    *needed = w->fontMetrics().horizontalAdvance(text) + extra;
    *width = w->width();
    return TRUE;
}
