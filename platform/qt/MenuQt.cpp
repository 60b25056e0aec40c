// Menus over QMenuBar and QMenu. The layer keeps the items itself; the Qt
// menus are made from them whenever a menu is set or redrawn on a window.
// Qt's signals only queue messages.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Menu.h"
#include "platform/Window.h"
#include "platform/qt/WindowInternal.h"

struct HMENU__
{
    struct Item
    {
        UINT type = 0;
        UINT state = 0;
        UINT id = 0;
        std::string text; // CP932
        HMENU sub = nullptr;
    };
    bool popup = false;
    std::vector<Item> items;
    QPointer<QMenu> shownAs; // the Qt popup made for this menu, if any
};

namespace {

std::set<HMENU>& LiveMenus()
{
    static std::set<HMENU> menus;
    return menus;
}

bool IsMenu(HMENU menu)
{
    return menu && LiveMenus().count(menu);
}

// The Qt bar shown on each window that has a menu.
struct BarOf
{
    HWND hwnd;
    QPointer<QMenuBar> bar;
};
std::vector<BarOf>& Bars()
{
    static std::vector<BarOf> bars;
    return bars;
}

// True while a popup of the window's bar is open.
bool AnyPopupOpen(HWND hwnd)
{
    for (const BarOf& b : Bars()) {
        if (b.hwnd != hwnd || !b.bar)
            continue;
        for (const QMenu* m : b.bar->findChildren<QMenu*>())
            if (m->isVisible())
                return true;
    }
    return false;
}

// The menu loop is over when no popup of the bar stays open. A nested
// popup closes while its parent stays, and moving along the bar closes one
// popup before the next opens: look once Qt is done, and tell it once.
void EndMenuLoopWhenClosed(HWND hwnd)
{
    static std::set<HWND> pending;
    if (!pending.insert(hwnd).second)
        return;
    QTimer::singleShot(0, [hwnd] {
        pending.erase(hwnd);
        if (platform_internal::IsLive(hwnd) && !AnyPopupOpen(hwnd))
            platform_internal::QueueFromQt(hwnd, WM_EXITMENULOOP, 0, 0, false);
    });
}

QString CaptionOf(const std::string& text)
{
    // A caption on the bar shows no text after a tab.
    std::string caption = text;
    const size_t tab = caption.find('\t');
    if (tab != std::string::npos)
        caption.resize(tab);
    return QString::fromStdString(Cp932ToShownUtf8(caption));
}

// A popup item keeps the text after its tab: QMenu shows it right-aligned
// in the shortcut column, as the accelerator text is shown.
QString ItemCaptionOf(const std::string& text)
{
    return QString::fromStdString(Cp932ToShownUtf8(text));
}

bool IsPopupItem(const HMENU__::Item& item)
{
    return item.sub && IsMenu(item.sub);
}

// The check mark and radio bullet of a command entry. QMenu draws a radio
// bullet only for the actions of an exclusive group. Each item gets a
// group of its own: which items form a group is the program's business,
// and Qt must not uncheck one item because another was checked. An
// unchecked radio item stays a plain action: Qt would draw an empty radio
// indicator for it, where it shows no mark at all.
void ApplyCheck(QAction* action, const HMENU__::Item& item, QObject* groupOwner)
{
    const bool checked = (item.state & MFS_CHECKED) != 0;
    const bool radio = checked && (item.type & MFT_RADIOCHECK);
    if (QActionGroup* group = action->actionGroup(); group != nullptr && !radio) {
        action->setActionGroup(nullptr);
        delete group;
    }
    action->setCheckable(checked);
    action->setChecked(checked);
    if (radio && action->actionGroup() == nullptr) {
        auto* group = new QActionGroup(groupOwner);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        action->setActionGroup(group);
    }
}

void FillLevel(HWND hwnd, HMENU menu, QMenu* qmenu, QMenuBar* qbar);

// A popup's Qt menu, filled, owned by the bar or popup that shows it.
QMenu* MakePopup(HWND hwnd, const HMENU__::Item& item, QWidget* owner)
{
    auto* sub = new QMenu(CaptionOf(item.text), owner);
    item.sub->shownAs = sub;
    FillLevel(hwnd, item.sub, sub, nullptr);
    sub->setEnabled((item.state & MFS_GRAYED) == 0);
    QObject::connect(sub, &QMenu::aboutToHide, [hwnd] { EndMenuLoopWhenClosed(hwnd); });
    QObject::connect(sub, &QMenu::hovered, [hwnd](QAction* a) {
        if (platform_internal::IsLive(hwnd))
            platform_internal::QueueFromQt(hwnd, WM_MENUSELECT, MAKEWPARAM(a->data().toUInt() & 0xFFFF, 0), 0,
                                           false);
    });
    return sub;
}

// Adds the entries of a menu to a popup (qmenu) or to the bar (qbar).
void FillLevel(HWND hwnd, HMENU menu, QMenu* qmenu, QMenuBar* qbar)
{
    QWidget* owner = qmenu ? static_cast<QWidget*>(qmenu) : qbar;
    for (const HMENU__::Item& item : menu->items) {
        if (item.type & MFT_SEPARATOR) {
            if (qmenu)
                qmenu->addSeparator();
            else
                qbar->addSeparator();
            continue;
        }
        if (IsPopupItem(item)) {
            QMenu* sub = MakePopup(hwnd, item, owner);
            if (qmenu)
                qmenu->addMenu(sub);
            else
                qbar->addMenu(sub);
            continue;
        }
        QAction* action = new QAction(qmenu ? ItemCaptionOf(item.text) : CaptionOf(item.text), owner);
        action->setData(item.id);
        action->setEnabled((item.state & MFS_GRAYED) == 0);
        ApplyCheck(action, item, owner);
        // The command is the one the entry holds when it is chosen: a menu
        // shown again in place gives its entries new commands.
        QObject::connect(action, &QAction::triggered, [hwnd, action] {
            if (platform_internal::IsLive(hwnd))
                platform_internal::QueueFromQt(hwnd, WM_COMMAND, MAKEWPARAM(action->data().toUInt() & 0xFFFF, 0), 0,
                                               false);
        });
        if (qmenu)
            qmenu->addAction(action);
        else
            qbar->addAction(action);
    }
}

// Whether Qt entries have a menu's shape: as many, with the separators and
// the popups in the same places.
bool SameShape(const QList<QAction*>& actions, HMENU menu)
{
    const std::vector<HMENU__::Item>& items = menu->items;
    if (static_cast<size_t>(actions.size()) != items.size())
        return false;
    for (size_t i = 0; i < items.size(); ++i) {
        const QAction* action = actions[qsizetype(i)];
        if (((items[i].type & MFT_SEPARATOR) != 0) != action->isSeparator())
            return false;
        if (!(items[i].type & MFT_SEPARATOR) && IsPopupItem(items[i]) != (action->menu() != nullptr))
            return false;
    }
    return true;
}

void ShowLevelInPlace(HWND hwnd, HMENU menu, QMenu* qmenu, QMenuBar* qbar);

// Makes a shown popup show a menu's items. Entries of the same shape are
// updated in place, nested popups kept, so that a popup open meanwhile
// stays open where it is; otherwise the entries are made anew.
void ShowPopupInPlace(HWND hwnd, HMENU menu, QMenu* qmenu)
{
    menu->shownAs = qmenu;
    if (SameShape(qmenu->actions(), menu)) {
        ShowLevelInPlace(hwnd, menu, qmenu, nullptr);
        return;
    }
    // Made anew: the entries, their groups and the nested popups (an open
    // one closes) go at once, since no Qt handler of theirs is running.
    const QList<QAction*> actions = qmenu->actions();
    for (QAction* action : actions) {
        qmenu->removeAction(action);
        if (QMenu* nested = action->menu())
            delete nested;
        else if (action->parent() == qmenu)
            delete action;
    }
    for (QActionGroup* group : qmenu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly))
        delete group;
    FillLevel(hwnd, menu, qmenu, nullptr);
}

// Updates entries that already have the menu's shape.
void ShowLevelInPlace(HWND hwnd, HMENU menu, QMenu* qmenu, QMenuBar* qbar)
{
    QWidget* owner = qmenu ? static_cast<QWidget*>(qmenu) : qbar;
    const QList<QAction*> actions = owner->actions();
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const HMENU__::Item& item = menu->items[i];
        QAction* action = actions[qsizetype(i)];
        if (item.type & MFT_SEPARATOR)
            continue;
        if (QMenu* popup = action->menu()) {
            popup->setTitle(CaptionOf(item.text));
            popup->setEnabled((item.state & MFS_GRAYED) == 0);
            ShowPopupInPlace(hwnd, item.sub, popup);
            continue;
        }
        action->setText(qmenu ? ItemCaptionOf(item.text) : CaptionOf(item.text));
        action->setData(item.id);
        action->setEnabled((item.state & MFS_GRAYED) == 0);
        ApplyCheck(action, item, owner);
    }
}

QMenuBar* BarOfWindow(HWND hwnd)
{
    for (const BarOf& b : Bars())
        if (b.hwnd == hwnd && b.bar)
            return b.bar;
    return nullptr;
}

void DropBar(HWND hwnd)
{
    auto& bars = Bars();
    for (auto it = bars.begin(); it != bars.end(); ++it) {
        if (it->hwnd != hwnd)
            continue;
        // Its popups go with it (an open one closes): none may stay on the
        // screen without its bar.
        delete it->bar.data();
        bars.erase(it);
        return;
    }
}

// Shows the window's menu on the bar it has: in place when the top-level
// entries have the same shape, so that a popup open meanwhile stays open
// and shows the new items. False when the bar must be made anew.
bool UpdateBarInPlace(HWND hwnd)
{
    QMenuBar* bar = BarOfWindow(hwnd);
    if (!bar || !SameShape(bar->actions(), hwnd->menu))
        return false;
    QAction* active = bar->activeAction();
    ShowLevelInPlace(hwnd, hwnd->menu, nullptr, bar);
    // Qt lets go of the bar's current entry when another entry is enabled
    // or disabled; its popup stays open, but the arrow keys would no longer
    // move along the bar.
    if (active != nullptr && bar->activeAction() == nullptr && active->menu() != nullptr &&
        active->menu()->isVisible())
        bar->setActiveAction(active);
    return true;
}

void ShowBar(HWND hwnd)
{
    DropBar(hwnd);
    QWidget* widget = platform_internal::WidgetOf(hwnd);
    if (!widget || !hwnd->menu)
        return;
    auto* bar = new QMenuBar(widget);
    bar->setNativeMenuBar(false);
    FillLevel(hwnd, hwnd->menu, nullptr, bar);
    bar->setGeometry(0, 0, widget->width(), bar->sizeHint().height());
    bar->show();
    bar->raise();
    Bars().push_back({hwnd, bar});
}

// The mnemonic of a Win32 caption: the letter after a single '&', lower
// case; 0 when there is none.
char MnemonicOf(const std::string& text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsDBCSLeadByte(c)) {
            ++i;
            continue;
        }
        if (c != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        const char m = text[i + 1];
        return (m >= 'A' && m <= 'Z') ? char(m - 'A' + 'a') : m;
    }
    return 0;
}

} // namespace

namespace platform_internal {

bool OpenMenuFromKeyboard(HWND hwnd, char mnemonic)
{
    if (!IsLive(hwnd) || !hwnd->menu || !IsMenu(hwnd->menu))
        return false;
    QMenuBar* bar = nullptr;
    for (const BarOf& b : Bars())
        if (b.hwnd == hwnd && b.bar)
            bar = b.bar;
    if (!bar)
        return false;
    if (mnemonic >= 'A' && mnemonic <= 'Z')
        mnemonic = char(mnemonic - 'A' + 'a');
    const QList<QAction*> actions = bar->actions();
    const std::vector<HMENU__::Item>& items = hwnd->menu->items;
    for (size_t i = 0; i < items.size() && i < size_t(actions.size()); ++i) {
        const HMENU__::Item& item = items[i];
        if ((item.type & MFT_SEPARATOR) || (item.state & MFS_GRAYED))
            continue;
        if (mnemonic != 0 && MnemonicOf(item.text) != mnemonic)
            continue;
        QAction* action = actions[qsizetype(i)];
        bar->setActiveAction(action);
        if (QMenu* popup = action->menu()) {
            for (QAction* first : popup->actions()) {
                if (!first->isSeparator() && first->isEnabled()) {
                    popup->setActiveAction(first);
                    break;
                }
            }
        }
        return true;
    }
    return false;
}

} // namespace platform_internal

HMENU CreateMenu()
{
    HMENU m = new HMENU__;
    LiveMenus().insert(m);
    return m;
}

HMENU CreatePopupMenu()
{
    HMENU m = CreateMenu();
    m->popup = true;
    return m;
}

BOOL DestroyMenu(HMENU menu)
{
    if (!IsMenu(menu))
        return FALSE;
    LiveMenus().erase(menu);
    for (HMENU__::Item& item : menu->items)
        if (item.sub)
            DestroyMenu(item.sub);
    for (HWND w : platform_internal::LiveWindows()) {
        if (w->menu == menu) {
            w->menu = nullptr;
            DropBar(w);
        }
    }
    delete menu;
    return TRUE;
}

BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* info)
{
    if (!IsMenu(menu) || !info)
        return FALSE;
    HMENU__::Item entry;
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
        entry.type = info->fType;
    if (info->fMask & MIIM_STATE)
        entry.state = info->fState;
    if (info->fMask & MIIM_ID)
        entry.id = info->wID;
    if (info->fMask & MIIM_SUBMENU)
        entry.sub = info->hSubMenu;
    if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) && !(entry.type & MFT_SEPARATOR) && info->dwTypeData)
        entry.text = info->dwTypeData;
    size_t at = menu->items.size();
    if (byPosition) {
        at = std::min<size_t>(item, menu->items.size());
    } else {
        for (size_t i = 0; i < menu->items.size(); ++i)
            if (menu->items[i].id == item) {
                at = i;
                break;
            }
    }
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), entry);
    return TRUE;
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* info)
{
    if (!IsMenu(menu) || !info)
        return FALSE;
    const HMENU__::Item* found = nullptr;
    if (byPosition) {
        if (item < menu->items.size())
            found = &menu->items[item];
    } else {
        for (const auto& i : menu->items)
            if (i.id == item)
                found = &i;
    }
    if (!found)
        return FALSE;
    info->fType = found->type;
    info->fState = found->state;
    info->wID = found->id;
    info->hSubMenu = found->sub;
    if (info->dwTypeData && info->cch > 0) {
        const size_t n = std::min<size_t>(found->text.size(), info->cch - 1);
        std::memcpy(info->dwTypeData, found->text.data(), n);
        info->dwTypeData[n] = '\0';
    }
    info->cch = static_cast<UINT>(found->text.size());
    return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
    return IsMenu(menu) ? static_cast<int>(menu->items.size()) : -1;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    if (!IsMenu(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return nullptr;
    return menu->items[static_cast<size_t>(position)].sub;
}

BOOL SetMenu(HWND hwnd, HMENU menu)
{
    if (!IsWindow(hwnd))
        return FALSE;
    if (menu && !IsMenu(menu))
        return FALSE;
    hwnd->menu = menu;
    // A menu put on a window that shows a bar (the program rebuilt its menu
    // while the bar is up) takes that bar over when it fits it.
    if (!menu)
        DropBar(hwnd);
    else if (!UpdateBarInPlace(hwnd))
        ShowBar(hwnd);
    return TRUE;
}

HMENU GetMenu(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return nullptr;
    return IsMenu(hwnd->menu) ? hwnd->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    if (hwnd->menu && IsMenu(hwnd->menu) && !UpdateBarInPlace(hwnd))
        ShowBar(hwnd);
    return TRUE;
}

BOOL EndMenu()
{
    for (HMENU m : LiveMenus())
        if (m->shownAs && m->shownAs->isVisible())
            m->shownAs->close();
    return TRUE;
}

BOOL GetMenuItemRect(HWND, HMENU menu, UINT item, RECT* rect)
{
    if (!rect)
        return FALSE;
    *rect = {0, 0, 0, 0};
    if (!IsMenu(menu) || item >= menu->items.size())
        return FALSE;
    QMenu* shown = menu->shownAs;
    if (!shown || !shown->isVisible())
        return TRUE;
    const QList<QAction*> actions = shown->actions();
    if (static_cast<qsizetype>(item) >= actions.size())
        return TRUE;
    const QRect g = shown->actionGeometry(actions[static_cast<qsizetype>(item)]);
    const QPoint o = shown->mapToGlobal(g.topLeft());
    *rect = {o.x(), o.y(), o.x() + g.width(), o.y() + g.height()};
    return TRUE;
}
