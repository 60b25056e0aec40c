/*
 * Keeps the main window's menu as a tree of configuration-database nodes and turns that tree into
 * a Win32 menu on demand. Path methods split backslash-separated captions (double-byte aware) and
 * walk or create popup nodes, while item nodes hold caption, type, status and a command id.
 * Command ids map to counted callbacks in m_commands. Every change sets m_rebuild, which Show uses
 * to rebuild the bar in place. Attach must hook OnWindowMessage to a window before WM_COMMAND can
 * reach OnMenuCommand, which looks the id up, runs its callback and hides the bar.
 */
#include "kernel/VeskMenubar.h"

#include <cstdio>
#include <cstdlib>

#include "kernel/IGApp.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Cp932.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "platform/Window.h"
#include "storage/IGCDBNode.h"

namespace {

// Only item nodes named "0" to "199" are built, cleared or scanned for radio groups; a node
// numbered 200 or higher stays in the tree but is skipped by those loops.
constexpr int kBuiltItems = 200;
// A menu command carries its id in the low word of wParam only.
constexpr int32_t kHighestCommandId = 0xFFFF;

// The first (or last) backslash that is a separator, not the trail byte of
// a double-byte character; npos when there is none.
size_t FindSeparator(const std::string& path, bool last)
{
    size_t found = std::string::npos;
    // Example: "File\\Open\\Recent" gives 4 for the first separator and 9 for the last.
    for (size_t i = 0; i < path.size(); ++i) {
        const BYTE b = BYTE(path[i]);
        // A lead byte's trail byte is stepped over, so a trail byte equal to a backslash inside a
        // double-byte character is never taken as a separator.
        if (IsDBCSLeadByte(b)) {
            ++i;
            continue;
        }
        if (b == '\\') {
            found = i;
            if (!last)
                return found;
        }
    }
    return found;
}

// Item nodes are named by their decimal number; 16 bytes hold any int32 with its sign.
std::string NameOf(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "%d", i);
    return name;
}

int32_t ReadLong(IGCDBNode* node, const char* key)
{
    return node->GetOrCreateLong(key)->Get();
}

std::string ReadString(IGCDBNode* node, const char* key)
{
    // A null text reads as empty, so an item with no caption matches an empty caption.
    const char* text = node->GetOrCreateString(key)->Get();
    return text != nullptr ? text : "";
}

} // namespace

// Without an interface manager, or when creation fails, m_description stays invalid: Root then
// returns null and every path method returns null or 0.
VeskMenubar::VeskMenubar()
{
    if (IGInterfaceMng* mng = GetInterfaceMng()) {
        // Drops any node already held and hands its slot to CreateInstance as the out-parameter.
        IUnknown** place = reinterpret_cast<IUnknown**>(m_description.ReleaseAndGetAddressOf());
        mng->CreateInstance(CLSID_VeskCDBNode, place);
    }
    if (m_description.IsValid())
        m_description->GetOrCreateNode("rootmenu");
}

// Order matters: Show(false) detaches and destroys the shown menu first, and only a menu still
// held afterwards is destroyed here, before the callback, the commands and the tree are released.
VeskMenubar::~VeskMenubar()
{
    HWND main = MainWindowHandle();
    if (main != nullptr && GetMenu(main) != nullptr)
        Show(false, main);
    if (m_menu != nullptr) {
        DestroyMenu(m_menu);
        m_menu = nullptr;
    }
    if (IGWindow* window = VeskIfSingleton<IGWindow>::Get(INSTID_MainWindow)) {
        if (m_ownCallback.IsValid())
            window->RemoveMessageCallback(m_ownCallback.Get());
    }
    m_ownCallback.Release();
    m_commands.clear();
    m_description.Release();
}

IGCDBNode* VeskMenubar::Root()
{
    return m_description.IsValid() ? m_description->GetOrCreateNode("rootmenu") : nullptr;
}

HWND VeskMenubar::MainWindowHandle()
{
    IGWindow* window = VeskIfSingleton<IGWindow>::Get(INSTID_MainWindow);
    return window != nullptr ? window->GetHandle() : nullptr;
}

// The callback is removed in the destructor from the main-window singleton, not from the window
// passed here.
void VeskMenubar::Attach(IGWindow* window)
{
    if (window == nullptr)
        return;
    m_ownCallback = MakeMemberCallback(&VeskMenubar::OnWindowMessage, this);
    window->AddMessageCallback(m_ownCallback.Get());
}

// Resolves the head at the first separator recursively, then the rest inside its sub-menu.
// Example: "File\\Recent" finds popup "File" in level, then popup "Recent" in File's "submenu",
// and returns Recent's "submenu" node.
IGCDBNode* VeskMenubar::FindSubmenu(IGCDBNode* level, const std::string& path)
{
    if (level == nullptr)
        level = Root();
    if (level == nullptr)
        return nullptr;
    const size_t sep = FindSeparator(path, false);
    if (sep != std::string::npos) {
        IGCDBNode* head = FindSubmenu(level, path.substr(0, sep));
        // A missing caption on the way means the path leads nowhere.
        if (head == nullptr)
            return nullptr;
        return FindSubmenu(head, path.substr(sep + 1));
    }
    // An empty last segment, as in "File\\", leads nowhere.
    if (path.empty())
        return nullptr;
    CDBHandle walk = level->BeginNodes();
    IGCDBNode* found = nullptr;
    while (IGCDBNode* child = level->NextNode(walk)) {
        // The type must equal MenuItemPopup exactly; a popup whose type carries other bits is not
        // matched here.
        if (ReadString(child, "string") == path && ReadLong(child, "type") == MenuItemPopup) {
            found = child;
            break;
        }
    }
    level->EndNodes(walk);
    return found != nullptr ? found->GetOrCreateNode("submenu") : nullptr;
}

IGCDBNode* VeskMenubar::FindItem(IGCDBNode* level, const std::string& path)
{
    if (level == nullptr)
        level = Root();
    if (level == nullptr)
        return nullptr;
    // Splits at the last separator: "File\\Recent\\a.txt" resolves "File\\Recent" as sub-menus,
    // then takes the first item of any type captioned "a.txt".
    const size_t sep = FindSeparator(path, true);
    if (sep != std::string::npos) {
        IGCDBNode* parent = FindSubmenu(level, path.substr(0, sep));
        if (parent == nullptr)
            return nullptr;
        return FindItem(parent, path.substr(sep + 1));
    }
    CDBHandle walk = level->BeginNodes();
    IGCDBNode* found = nullptr;
    while (IGCDBNode* child = level->NextNode(walk)) {
        if (ReadString(child, "string") == path) {
            found = child;
            break;
        }
    }
    level->EndNodes(walk);
    return found;
}

// The same walk as FindSubmenu, but each missing popup on the path is created. m_rebuild is set
// even when nothing is created. An empty last segment returns the level itself.
IGCDBNode* VeskMenubar::GetSubmenu(IGCDBNode* level, const std::string& path)
{
    m_rebuild = true;
    if (level == nullptr)
        level = Root();
    if (level == nullptr)
        return nullptr;
    auto makePopup = [this](IGCDBNode* where, const std::string& caption) {
        IGCDBNode* item = NewItemNode(where);
        item->GetOrCreateString("string")->Set(caption.c_str());
        item->GetOrCreateLong("type")->Set(MenuItemPopup);
        return item->GetOrCreateNode("submenu");
    };
    const size_t sep = FindSeparator(path, false);
    if (sep != std::string::npos) {
        const std::string head = path.substr(0, sep);
        IGCDBNode* sub = FindSubmenu(level, head);
        if (sub == nullptr)
            sub = makePopup(level, head);
        return GetSubmenu(sub, path.substr(sep + 1));
    }
    if (path.empty())
        return level;
    IGCDBNode* sub = FindSubmenu(level, path);
    return sub != nullptr ? sub : makePopup(level, path);
}

// The path's head is made into popups through GetSubmenu, then a new item is always added for the
// last segment, with no check for an existing caption. Returns the new node's number (3 for node
// "3"), not its command id, and 0 when there is no tree.
int32_t VeskMenubar::AddItem(IGCDBNode* level, const std::string& path, int32_t type, int32_t status,
                             MenuItemCallback* callback, uint32_t parameter)
{
    m_rebuild = true;
    if (level == nullptr)
        level = Root();
    if (level == nullptr)
        return 0;
    const size_t sep = FindSeparator(path, false);
    if (sep != std::string::npos)
        return AddItem(GetSubmenu(level, path.substr(0, sep)), path.substr(sep + 1), type, status, callback,
                       parameter);
    IGCDBNode* item = NewItemNode(level);
    item->GetOrCreateString("string")->Set(path.c_str());
    item->GetOrCreateLong("type")->Set(type);
    item->GetOrCreateLong("status")->Set(status);
    // 0 here means the item sends no command: no callback, or no id left.
    item->GetOrCreateLong("callback_handle")->Set(RegisterCallback(callback));
    item->GetOrCreateLong("callback_param")->Set(int32_t(parameter));
    return std::atoi(item->GetName());
}

// Gaps below the highest number are not reused: with items 0, 1 and 4 the new node is "5"; with
// items 1 and 2 only, "0" is free and is used.
IGCDBNode* VeskMenubar::NewItemNode(IGCDBNode* level)
{
    if (level == nullptr)
        level = Root();
    if (level == nullptr)
        return nullptr;
    if (level->GetNode("0") == nullptr)
        return level->GetOrCreateNode("0");
    int highest = 0;
    CDBHandle walk = level->BeginNodes();
    while (IGCDBNode* child = level->NextNode(walk))
        highest = std::max(highest, std::atoi(child->GetName()));
    level->EndNodes(walk);
    return level->GetOrCreateNode(NameOf(highest + 1).c_str());
}

int32_t VeskMenubar::RegisterCallback(MenuItemCallback* callback)
{
    if (callback == nullptr)
        return 0;
    // The lowest id not in use: ids of cleared items come back, so a level
    // rebuilt again and again keeps ids a menu command can carry.
    int32_t id = int32_t(m_commands.size()) + 1;
    // Ids start at 1, so a highest key equal to the size means ids 1..n without a gap and n+1 is
    // next. With keys {1,3,4}, 4 ≠ 3 and the scan stops at 3, giving 2.
    if (!m_commands.empty() && m_commands.rbegin()->first != int32_t(m_commands.size())) {
        // There is a gap below the highest id.
        id = 1;
        for (const auto& entry : m_commands) {
            if (entry.first != id)
                break;
            ++id;
        }
    }
    // An id that WM_COMMAND cannot carry would run another item's callback:
    // such an item gets no command instead.
    if (id > kHighestCommandId)
        return 0;
    // The map holds a counted reference, keeping the callback alive as long as its id is
    // registered.
    m_commands[id] = ref_ptr<MenuItemCallback>(callback);
    return id;
}

void VeskMenubar::ClearItems(IGCDBNode* level)
{
    if (level == nullptr)
        return;
    // ReleaseCallbacks runs before each delete so that the ids of nested commands are freed as
    // well.
    for (int i = 0; i < kBuiltItems; ++i) {
        const std::string name = NameOf(i);
        if (IGCDBNode* item = level->GetNode(name.c_str())) {
            ReleaseCallbacks(item);
            level->DeleteNode(name.c_str());
        }
    }
    m_rebuild = true;
}

void VeskMenubar::ReleaseCallbacks(IGCDBNode* item)
{
    const int32_t id = ReadLong(item, "callback_handle");
    if (id != 0)
        m_commands.erase(id);
    // Only popups have a sub-menu to recurse into.
    if (!(ReadLong(item, "type") & MenuItemPopup))
        return;
    IGCDBNode* sub = item->GetOrCreateNode("submenu");
    CDBHandle walk = sub->BeginNodes();
    while (IGCDBNode* child = sub->NextNode(walk))
        ReleaseCallbacks(child);
    sub->EndNodes(walk);
}

int32_t VeskMenubar::GetItemStatus(IGCDBNode* item)
{
    // A null item reads as 10, that is MenuItemUnchecked | MenuItemEnabled.
    return item == nullptr ? 10 : ReadLong(item, "status");
}

void VeskMenubar::SetItemState(IGCDBNode* item, int32_t request)
{
    if (item == nullptr)
        return;
    const int itemNumber = std::atoi(item->GetName());
    const int32_t type = ReadLong(item, "type");
    int32_t status = ReadLong(item, "status");
    // Type bits Command|Radio mark a radio item. A checked radio item is unchecked only when the
    // request lacks Checked, and Unchecked alone has no further effect.
    if ((type & 3) == 3) {
        if (status & MenuItemChecked) {
            if (!(request & MenuItemChecked))
                status = (status & ~MenuItemChecked) | MenuItemUnchecked;
        } else if (request & MenuItemChecked) {
            // Clear the radio group the item belongs to.
            IGCDBNode* parent = item->GetParent();
            if (parent != nullptr) {
                int start = -1;
                // The group starts at the last item at or before this one whose type has
                // Command|Radio|GroupFirst (7), or at item 0 when there is none.
                for (int i = 0; i <= itemNumber && i < kBuiltItems; ++i) {
                    IGCDBNode* sibling = parent->GetNode(NameOf(i).c_str());
                    if (sibling != nullptr && (ReadLong(sibling, "type") & 7) == 7)
                        start = i;
                }
                // Walks forward and unchecks every other radio sibling, stopping after the first
                // item with Command|Radio|GroupLast (0xB). Example: item 1 of type 7 and item 3 of
                // type 0xB; checking 2 unchecks 1 and 3, and 4 is left alone.
                for (int i = start < 0 ? 0 : start; i < kBuiltItems; ++i) {
                    IGCDBNode* sibling = parent->GetNode(NameOf(i).c_str());
                    if (sibling == nullptr)
                        continue;
                    const int32_t siblingType = ReadLong(sibling, "type");
                    if (i != itemNumber && (siblingType & 3) == 3) {
                        IGCDBDataLong* s = sibling->GetOrCreateLong("status");
                        s->Set((s->Get() & ~MenuItemChecked) | MenuItemUnchecked);
                    }
                    if ((siblingType & 0xB) == 0xB)
                        break;
                }
            }
            status = (ReadLong(item, "status") & ~MenuItemUnchecked) | MenuItemChecked;
        }
    } else if (request & MenuItemChecked) {
        // Outside radio items, Checked wins when a request carries both bits; a request with
        // neither leaves the check state as it is.
        status = (status & ~MenuItemUnchecked) | MenuItemChecked;
    } else if (request & MenuItemUnchecked) {
        status = (status & ~MenuItemChecked) | MenuItemUnchecked;
    }
    // Disabled likewise wins over Enabled.
    if (request & MenuItemDisabled)
        status = (status & ~MenuItemEnabled) | MenuItemDisabled;
    else if (request & MenuItemEnabled)
        status = (status & ~MenuItemDisabled) | MenuItemEnabled;
    item->GetOrCreateLong("status")->Set(status);
    m_rebuild = true;
}

IGCDBNode* VeskMenubar::FindItemByHandle(int32_t id, IGCDBNode* level)
{
    if (level == nullptr)
        level = Root();
    if (level == nullptr)
        return nullptr;
    IGCDBNode* found = nullptr;
    CDBHandle walk = level->BeginNodes();
    while (IGCDBNode* child = level->NextNode(walk)) {
        // Depth-first: popups are searched through their sub-menus and never match themselves; the
        // first command with that id is returned.
        if (ReadLong(child, "type") & MenuItemPopup) {
            found = FindItemByHandle(id, child->GetOrCreateNode("submenu"));
            if (found != nullptr)
                break;
        } else if (ReadLong(child, "callback_handle") == id) {
            found = child;
            break;
        }
    }
    level->EndNodes(walk);
    return found;
}

HMENU VeskMenubar::BuildWin32Menu()
{
    // The caller takes the returned menu; m_rebuild is cleared because the menu now matches the
    // tree.
    HMENU menu = CreateMenu();
    BuildMenuLevel(menu, Root());
    m_rebuild = false;
    return menu;
}

void VeskMenubar::BuildMenuLevel(HMENU menu, IGCDBNode* level)
{
    if (menu == nullptr || level == nullptr)
        return;
    for (int i = 0; i < kBuiltItems; ++i) {
        IGCDBNode* item = level->GetNode(NameOf(i).c_str());
        if (item == nullptr)
            continue;
        const int32_t type = ReadLong(item, "type");
        const int32_t status = ReadLong(item, "status");
        std::string caption = ReadString(item, "string");
        MENUITEMINFOA info{};
        info.cbSize = 48;
        // The popup bit is tested first, so it decides over the separator and command bits; an
        // item with none of the three is not inserted.
        if (type & MenuItemPopup) {
            HMENU sub = CreatePopupMenu();
            info.fMask = MIIM_SUBMENU | MIIM_STRING | MIIM_FTYPE;
            info.fType = MFT_STRING;
            info.dwTypeData = caption.data();
            info.hSubMenu = sub;
            // The sub-menu is filled before its item is inserted.
            BuildMenuLevel(sub, item->GetOrCreateNode("submenu"));
            if (status & MenuItemDisabled) {
                info.fMask |= MIIM_STATE;
                info.fState = MFS_DISABLED;
            }
        } else if (type & MenuItemSeparator) {
            info.fMask = MIIM_TYPE;
            info.fType = MFT_SEPARATOR;
        } else if (type & MenuItemCommand) {
            info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
            info.fType = MFT_STRING;
            if ((type & 3) == 3)
                info.fType |= MFT_RADIOCHECK;
            if (type & MenuItemNewColumn)
                info.fType |= MFT_MENUBARBREAK;
            info.dwTypeData = caption.data();
            // The command id becomes the item id, which WM_COMMAND carries back to OnMenuCommand.
            info.wID = UINT(ReadLong(item, "callback_handle"));
            if (status & MenuItemChecked) {
                info.fMask |= MIIM_STATE;
                info.fState = MFS_CHECKED;
            }
            if (status & MenuItemDisabled) {
                info.fMask |= MIIM_STATE;
                info.fState = MFS_DISABLED;
            }
        } else {
            continue;
        }
        // TRUE makes i a position in the menu.
        InsertMenuItemA(menu, UINT(i), TRUE, &info);
    }
}

bool VeskMenubar::Show(bool show, HWND window)
{
    HMENU current = GetMenu(window);
    // Hiding when no menu is set returns false. Otherwise the menu is detached, any open menu loop
    // is ended, the held menu is destroyed and the bar height becomes 0.
    if (!show) {
        if (current == nullptr)
            return false;
        SetMenu(window, nullptr);
        EndMenu();
        if (m_menu != nullptr)
            DestroyMenu(m_menu);
        m_menu = nullptr;
        m_barHeight = 0;
        return true;
    }
    // Already up and unchanged (asked again every frame the cursor stays).
    if (!m_rebuild && current != nullptr)
        return false;
    // The cursor position is stored as the place where the bar came up.
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    RECT before{0, 0, 0, 0};
    GetClientRect(window, &before);
    // On a rebuild over a bar already shown, only the menu is replaced; the stored position and
    // height stay.
    if (m_rebuild) {
        ReplaceMenu(window, BuildWin32Menu());
        RECT after{0, 0, 0, 0};
        GetClientRect(window, &after);
        if (current == nullptr) {
            m_shownAtX = cursor.x;
            m_shownAtY = cursor.y;
            // Bar height is the client-height shrinkage: 600 before and 580 after gives 20.
            m_barHeight = (before.bottom - before.top) - (after.bottom - after.top);
        }
        return true;
    }
    if (m_menu != nullptr) {
        SetMenu(window, m_menu);
        DrawMenuBar(window);
    } else {
        ReplaceMenu(window, BuildWin32Menu());
    }
    RECT after{0, 0, 0, 0};
    GetClientRect(window, &after);
    m_shownAtX = cursor.x;
    m_shownAtY = cursor.y;
    m_barHeight = (before.bottom - before.top) - (after.bottom - after.top);
    return true;
}

void VeskMenubar::ReplaceMenu(HWND, HMENU menu)
{
    // The new menu is set before the old one is destroyed, so the window never holds a destroyed
    // menu; passing the held menu again destroys nothing.
    HMENU previous = menu == m_menu ? nullptr : m_menu;
    m_menu = menu;
    HWND main = MainWindowHandle();
    SetMenu(main, m_menu);
    DrawMenuBar(main);
    if (previous != nullptr)
        DestroyMenu(previous);
}

void VeskMenubar::ShowOnMainWindow(bool show)
{
    HWND main = MainWindowHandle();
    if (main != nullptr)
        Show(show, main);
}

bool VeskMenubar::IsShown()
{
    HWND main = MainWindowHandle();
    return main != nullptr && GetMenu(main) != nullptr;
}

void VeskMenubar::GetBarInfo(MenubarInfo* info)
{
    if (info == nullptr)
        return;
    info->barHeight = m_barHeight;
    info->shownAtX = m_shownAtX;
    info->shownAtY = m_shownAtY;
    info->popupOpen = false;
    // Without a menu the count is -1 and the loop never runs.
    const int count = m_menu != nullptr ? GetMenuItemCount(m_menu) : -1;
    for (int i = 0; i < count; ++i) {
        HMENU sub = GetSubMenu(m_menu, i);
        if (sub == nullptr)
            continue;
        RECT r{0, 0, 0, 0};
        // A sub-menu whose first item has a non-zero rectangle is counted as an open popup.
        GetMenuItemRect(nullptr, sub, 0, &r);
        if ((r.right - r.left) + (r.bottom - r.top) != 0)
            info->popupOpen = true;
    }
}

void VeskMenubar::OnMenuCommand(int32_t id)
{
    auto it = m_commands.find(id);
    if (it == m_commands.end())
        return;
    // The copy keeps the callback counted during Invoke, even when Invoke clears items and so
    // erases this entry from m_commands.
    ref_ptr<MenuItemCallback> callback = it->second;
    IGCDBNode* item = FindItemByHandle(id, nullptr);
    // The parameter is 0 when no item carries the id.
    const uint32_t parameter = item != nullptr ? uint32_t(ReadLong(item, "callback_param")) : 0;
    if (MenuItemCallback* target = callback.Get())
        target->Invoke(parameter, item);
}

LRESULT VeskMenubar::OnWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     VeskWindowCallbackInfo&)
{
    switch (message) {
    case WM_COMMAND:
        // A zero high word with no control handle is a menu command rather than an accelerator or
        // a control notification; the bar is taken down afterwards.
        if (HIWORD(wParam) == 0 && lParam == 0) {
            OnMenuCommand(LOWORD(wParam));
            Show(false, MainWindowHandle());
        }
        break;
    case WM_MENUSELECT:
        // Frames are pumped from this message, which arrives while the menu loop holds the thread.
        if (IGApp* app = GetCurrentApp())
            app->PumpFrame();
        break;
    case WM_EXITMENULOOP:
        // Leaving the menu loop without a command also takes the bar down.
        if (GetMenu(hwnd) != nullptr)
            Show(false, MainWindowHandle());
        break;
    default:
        break;
    }
    return 0;
}
