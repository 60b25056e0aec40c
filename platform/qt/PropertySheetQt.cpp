// Property sheets over a QTabWidget with the three buttons. The sheet is a
// dialog window of the layer whose procedure runs the buttons, the tabs and
// the PSM_* messages; the Qt signals only queue messages to it.
#include "platform/PropertySheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <map>
#include <memory>
#include <vector>

#include "platform/Controls.h"
#include "platform/Cp932.h"
#include "platform/Window.h"
#include "platform/qt/DialogInternal.h"
#include "platform/qt/ModalLoop.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/WindowInternal.h"
#include "platform/qt/WindowWidget.h"

using platform_internal::IsLive;
using platform_internal::QueueFromQt;

namespace {

// A private message: the user chose the tab in wParam.
constexpr UINT kTabChosenMessage = WM_APP + 0x3F00;

// One entry per page record in the header. The vector is filled before any page is made, so the
// addresses taken from an entry (its record) stay put for the sheet's life.
struct Page
{
    // A copy of the caller's page record; the page procedure gets a pointer to this copy, not to
    // the caller's array.
    PROPSHEETPAGEA record{};
    // The page dialog's creation lParam, made from the record's address when the page is made and
    // released at WM_NCDESTROY.
    LPARAM recordToken = 0;
    // Null until the page's dialog is made, which happens only when its tab is first shown.
    HWND hwnd = nullptr;
    // What PSM_GETCURRENTPAGEHWND answers with; PropSheetCurrentPage turns it back into the page's
    // HWND.
    LPARAM hwndToken = 0;
    // The tab's content widget, into which the page dialog is moved once made.
    QWidget* holder = nullptr;
};

// Lives in Sheets() under the sheet's HWND and is erased at WM_NCDESTROY, so code that has just
// run a page procedure looks it up again before touching it.
struct Sheet
{
    std::vector<Page> pages;
    QTabWidget* tabs = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* apply = nullptr;
    // The page the sheet shows: the last one made and shown. A tab the
    // user chose becomes current only when its page is made (on the
    // queued message), so that in between the sheet still answers with a
    // page, as a sheet that makes its page at the click would.
    size_t current = 0;
    // Set by OK once every made page accepts PSN_APPLY, or by Cancel unless the current page
    // refuses; it ends the modal loop and makes later tab choices do nothing.
    bool ended = false;
    // Makes PropertySheetA return 1 instead of 0.
    bool okPressed = false;
};

std::map<HWND, std::unique_ptr<Sheet>>& Sheets()
{
    static std::map<HWND, std::unique_ptr<Sheet>> sheets;
    return sheets;
}

// Null once the sheet is erased; callers compare the result with their own pointer to notice that
// a procedure destroyed the sheet.
Sheet* SheetOf(HWND hwnd)
{
    auto it = Sheets().find(hwnd);
    return it == Sheets().end() ? nullptr : it->second.get();
}

// A null text is taken as empty.
QString Text(const char* cp932)
{
    return QString::fromStdString(Cp932ToShownUtf8(cp932 ? cp932 : ""));
}

// Makes the page's dialog if it does not exist yet (it gets WM_INITDIALOG).
void MakePage(HWND sheetHwnd, Sheet& sheet, size_t index)
{
    Page& page = sheet.pages[index];
    // A made page is never made again, so each page gets WM_INITDIALOG at most once.
    if (page.hwnd)
        return;
    // Without a registered template the page stays unmade and ShowPage keeps the previous page.
    const DialogTemplate* found = FindDialogTemplate(page.record.pszTemplate);
    if (!found)
        return;
    // A copy, so the registered template keeps its popup style for other users.
    DialogTemplate t = *found;
    // The page becomes a caption-less child control inside the tab, placed at its corner.
    t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU)) | WS_CHILD | DS_CONTROL;
    t.x = 0;
    t.y = 0;
    page.recordToken = PointerToLParam(&page.record);
    HWND hwnd = CreateDialogIndirectParamA(page.record.hInstance, &t, sheetHwnd, page.record.pfnDlgProc,
                                           page.recordToken);
    // The page procedure may have ended or destroyed the sheet meanwhile.
    if (!hwnd || !IsLive(sheetHwnd) || SheetOf(sheetHwnd) != &sheet)
        return;
    // Stored only after the sheet is known to survive the page's WM_INITDIALOG.
    page.hwnd = hwnd;
    page.hwndToken = PointerToLParam(hwnd);
    hwnd->widget->setParent(page.holder);
    hwnd->widget->move(0, 0);
    hwnd->widget->show();
}

void ShowTab(Sheet& sheet, size_t index)
{
    // Signals are blocked so that a tab change made here does not queue kTabChosenMessage and come
    // back into ShowPage.
    if (sheet.tabs->currentIndex() != static_cast<int>(index)) {
        const QSignalBlocker quiet(sheet.tabs);
        sheet.tabs->setCurrentIndex(static_cast<int>(index));
    }
}

void ShowPage(HWND sheetHwnd, Sheet& sheet, size_t index)
{
    // An index past the pages, as a PSM_SETCURSEL wParam may be, is ignored.
    if (index >= sheet.pages.size())
        return;
    ShowTab(sheet, index);
    MakePage(sheetHwnd, sheet, index);
    // The procedure may have destroyed the sheet meanwhile.
    if (SheetOf(sheetHwnd) != &sheet)
        return;
    // Example: page 0 is made and current; the user picks tab 2, whose template is missing, so the
    // tab goes back to 0 and current stays 0. If the current page is not made either, the chosen
    // tab stays shown.
    if (sheet.pages[index].hwnd) {
        sheet.current = index;
    } else if (sheet.pages[sheet.current].hwnd) {
        // A page that cannot be made is not shown.
        ShowTab(sheet, sheet.current);
    }
}

HWND CurrentPage(const Sheet& sheet)
{
    // Null before any page is made.
    return sheet.current < sheet.pages.size() ? sheet.pages[sheet.current].hwnd : nullptr;
}

LRESULT Notify(HWND sheetHwnd, HWND page, UINT code)
{
    // The page sees the sheet as hwndFrom and 0 as idFrom; the header lives on the stack, so its
    // token is released right after the call.
    NMHDR header{sheetHwnd, 0, code};
    const LPARAM token = PointerToLParam(&header);
    const LRESULT r = SendMessageA(page, WM_NOTIFY, 0, token);
    ReleasePointerLParam(token);
    return r;
}

void Apply(HWND sheetHwnd, bool ok)
{
    Sheet* sheet = SheetOf(sheetHwnd);
    if (!sheet || sheet->ended)
        return;
    // Pages are asked in order; pages never made or already gone are skipped.
    for (size_t i = 0; i < sheet->pages.size(); ++i) {
        HWND page = sheet->pages[i].hwnd;
        if (!page || !IsLive(page))
            continue;
        const LRESULT r = Notify(sheetHwnd, page, PSN_APPLY);
        sheet = SheetOf(sheetHwnd);
        if (!sheet)
            return;
        // The first page that refuses is shown and the rest are not asked; the sheet stays open.
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
            ShowPage(sheetHwnd, *sheet, i);
            return;
        }
    }
    // OK ends the sheet; Apply Now only greys its button until the next PSM_CHANGED.
    if (ok) {
        sheet->ended = true;
        sheet->okPressed = true;
    } else {
        sheet->apply->setEnabled(false);
    }
}

void QueryCancel(HWND sheetHwnd)
{
    Sheet* sheet = SheetOf(sheetHwnd);
    if (!sheet || sheet->ended)
        return;
    HWND page = CurrentPage(*sheet);
    // Only the current page is asked; a nonzero answer keeps the sheet open.
    if (page && IsLive(page) && Notify(sheetHwnd, page, PSN_QUERYCANCEL) != 0)
        return;
    if ((sheet = SheetOf(sheetHwnd)))
        sheet->ended = true;
}

// The sheet's keyboard: Enter and Esc anywhere in it are OK and Cancel;
// Tab moves among the current page's items.
BOOL SheetDialogMessage(HWND sheetHwnd, Sheet& sheet, MSG* msg)
{
    HWND owner = msg->hwnd;
    // Walks up the parents so that messages for windows outside this sheet are left to their own
    // handling.
    while (owner && IsLive(owner) && owner != sheetHwnd)
        owner = owner->parent;
    if (owner != sheetHwnd)
        return FALSE;
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        // Sent at once, so keys take the same path as the buttons.
        SendMessageA(sheetHwnd, WM_COMMAND, MAKEWPARAM(msg->wParam == VK_RETURN ? IDOK : IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    HWND page = CurrentPage(sheet);
    if (page && IsLive(page))
        return IsDialogMessageA(page, msg);
    // Before any page is made, navigation runs over the sheet itself.
    return IsDialogMessageA(sheetHwnd, msg);
}

INT_PTR SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Sheet* sheet = SheetOf(hwnd);
    // Messages that arrive while the window is being created, before its Sheet is registered, get
    // FALSE.
    if (!sheet)
        return FALSE;
    LRESULT result = 0;
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: Apply(hwnd, true); break;
        case ID_APPLY_NOW: Apply(hwnd, false); break;
        case IDCANCEL: QueryCancel(hwnd); break;
        default: break;
        }
        // Commands and tab choices return without setting a message result.
        return TRUE;
    case kTabChosenMessage:
        if (!sheet->ended)
            ShowPage(hwnd, *sheet, wParam);
        return TRUE;
    case PSM_SETCURSEL:
        if (!sheet->ended)
            ShowPage(hwnd, *sheet, wParam);
        // TRUE even when the index was ignored.
        result = TRUE;
        break;
    case PSM_CHANGED:
        sheet->apply->setEnabled(true);
        break;
    case PSM_UNCHANGED:
        sheet->apply->setEnabled(false);
        break;
    case PSM_GETCURRENTPAGEHWND:
        // Answers 0 once the sheet has ended.
        if (!sheet->ended && sheet->current < sheet->pages.size())
            result = sheet->pages[sheet->current].hwndToken;
        break;
    case PSM_ISDIALOGMESSAGE: {
        // lParam is a pointer token for the MSG, not the pointer itself.
        MSG* msg = static_cast<MSG*>(PointerFromLParam(lParam));
        result = msg ? SheetDialogMessage(hwnd, *sheet, msg) : FALSE;
        break;
    }
    case WM_NCDESTROY: {
        for (Page& page : sheet->pages) {
            ReleasePointerLParam(page.recordToken);
            ReleasePointerLParam(page.hwndToken);
        }
        // From here on SheetOf returns null for this window, which ends the modal loop.
        Sheets().erase(hwnd);
        return FALSE;
    }
    default:
        return FALSE;
    }
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

} // namespace

BOOL PropSheetClickTabForTesting(HWND sheetHwnd, int index)
{
    Sheet* sheet = IsLive(sheetHwnd) ? SheetOf(sheetHwnd) : nullptr;
    if (!sheet || index < 0 || index >= sheet->tabs->count())
        return FALSE;
    QTabBar* bar = sheet->tabs->tabBar();
    const QPoint at = bar->tabRect(index).center();
    // A real click on the tab's centre, so the change passes through currentChanged and the queued
    // message as a user's would.
    platform_internal::ClickForTesting(bar, at.x(), at.y());
    return TRUE;
}

HWND PropSheetCurrentPage(HWND sheet)
{
    return static_cast<HWND>(PointerFromLParam(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)));
}

INT_PTR PropertySheetA(const PROPSHEETHEADERA* header)
{
    // Any bad header, dead owner or missing display gives -1 before a window exists.
    if (!header || (header->dwSize != PROPSHEETHEADERA_V1_SIZE && header->dwSize != PROPSHEETHEADERA_V2_SIZE) ||
        header->nPages == 0 || !header->ppsp || (header->hwndParent && !IsLive(header->hwndParent)) ||
        !EnsureQtApplication())
        return -1;
    DialogTemplate frame;
    frame.caption = header->pszCaption ? header->pszCaption : "";
    frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    frame.face = "MS Shell Dlg";
    frame.points = 9;
    // The frame's own template makes the window only; the pages come below.
    HWND hwnd = CreateDialogIndirectParamA(header->hInstance, &frame, header->hwndParent, SheetProc, 0);
    if (!hwnd)
        return -1;
    // Registered after creation, so SheetProc ignores the frame's own creation messages.
    Sheet& sheet = *(Sheets()[hwnd] = std::make_unique<Sheet>());

    QWidget* w = hwnd->widget;
    auto* layout = new QVBoxLayout(w);
    sheet.tabs = new QTabWidget(w);
    layout->addWidget(sheet.tabs);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    sheet.ok = new QPushButton(Text("OK"), w);
    sheet.cancel = new QPushButton(QString::fromUtf8("キャンセル"), w);
    sheet.apply = new QPushButton(QString::fromUtf8("適用(&A)"), w);
    for (QPushButton* b : {sheet.ok, sheet.cancel, sheet.apply}) {
        // No button becomes default on focus; Enter is taken by SheetDialogMessage.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    // Stays grey until a page sends PSM_CHANGED.
    sheet.apply->setEnabled(false);
    sheet.apply->setVisible(!(header->dwFlags & PSH_NOAPPLYNOW));
    layout->addLayout(row);
    // Clicks are queued, so OK, Cancel and Apply run in the sheet procedure from the message loop.
    QObject::connect(sheet.ok, &QPushButton::clicked,
                     [hwnd] { QueueFromQt(hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, false); });
    QObject::connect(sheet.cancel, &QPushButton::clicked,
                     [hwnd] { QueueFromQt(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0, false); });
    QObject::connect(sheet.apply, &QPushButton::clicked,
                     [hwnd] { QueueFromQt(hwnd, WM_COMMAND, MAKEWPARAM(ID_APPLY_NOW, BN_CLICKED), 0, false); });
    QObject::connect(sheet.tabs, &QTabWidget::currentChanged, [hwnd](int index) {
        // -1 comes when the tab widget has no current tab and is not passed on.
        if (index >= 0)
            QueueFromQt(hwnd, kTabChosenMessage, static_cast<WPARAM>(index), 0, false);
    });

    QSize largest(0, 0);
    for (UINT i = 0; i < header->nPages; ++i) {
        Page page;
        page.record = header->ppsp[i];
        page.holder = new QWidget;
        if (const DialogTemplate* t = FindDialogTemplate(page.record.pszTemplate)) {
            const RECT r = DialogUnitsToPixels(*t, {0, 0, t->cx, t->cy});
            // Each template's size is turned from dialog units into pixels; every holder then gets
            // the largest, so the sheet fits every page whichever tab shows.
            largest = largest.expandedTo(QSize(r.right, r.bottom));
        }
        const QString title = (page.record.dwFlags & PSP_USETITLE) ? Text(page.record.pszTitle) : QString();
        {
            // Adding the first tab makes it current; blocking keeps that from queuing a tab
            // choice.
            const QSignalBlocker quiet(sheet.tabs);
            sheet.tabs->addTab(page.holder, title);
        }
        sheet.pages.push_back(page);
    }
    for (Page& page : sheet.pages)
        page.holder->setMinimumSize(largest);
    w->adjustSize();
    platform_internal::NoteGivenGeometry(hwnd);

    // Above its owner (also a full-screen one), centred on it.
    if (HWND owner = header->hwndParent) {
        // Forces native windows so both have window handles for the transient parent.
        w->winId();
        owner->widget->window()->winId();
        if (QWindow* window = w->windowHandle())
            window->setTransientParent(owner->widget->window()->windowHandle());
        RECT o{};
        GetWindowRect(owner, &o);
        // Example: owner from 100 to 900, sheet 400 wide: left = 100 + (800 - 400) / 2 = 300.
        SetWindowPos(hwnd, nullptr, o.left + (o.right - o.left - w->width()) / 2,
                     o.top + (o.bottom - o.top - w->height()) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    // The start page is clamped to the last page: nPages 3 and nStartPage 7 give page 2.
    ShowPage(hwnd, sheet, std::min<size_t>(header->nStartPage, sheet.pages.size() - 1));
    // The start page's procedure may have destroyed the sheet.
    if (!IsLive(hwnd))
        return -1;
    ShowWindow(hwnd, SW_SHOW);
    if (header->dwFlags & PSH_MODELESS)
        return reinterpret_cast<INT_PTR>(hwnd);
    RunModalLoop([hwnd] {
        Sheet* s = SheetOf(hwnd);
        return !s || s->ended;
    });
    Sheet* s = SheetOf(hwnd);
    // 1 only when OK ended the sheet; Cancel or a destroyed sheet gives 0.
    const INT_PTR result = s && s->okPressed ? 1 : 0;
    DestroyWindow(hwnd);
    return result;
}
