// VeskMenubar: the main window's menu bar, described as data. The menu lives
// in a configuration-database tree that the bar owns ("rootmenu" is the
// bar; a level's items are its child nodes "0", "1", ...); items are added
// and found by backslash-separated caption paths; every command item has a
// callback under a command id. The Win32 menu is built from the tree each
// time the bar comes up, and rebuilt in place when the tree changed.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kernel/IGWindow.h"
#include "kernel/VeskObject.h"
#include "kernel/ref_ptr.h"
#include "platform/Win32Types.h"

struct IGCDBNode;

using MenuItemCallback = IGCallbackProc_v2<uint32_t, IGCDBNode*>;

struct MenubarInfo {
    int32_t barHeight = 0;
    bool popupOpen = false;
    int32_t shownAtX = 0;
    int32_t shownAtY = 0;
};

// Item type bits.
enum : int32_t {
    MenuItemCommand = 0x01,
    MenuItemRadio = 0x02,
    MenuItemGroupFirst = 0x04,
    MenuItemGroupLast = 0x08,
    MenuItemPopup = 0x10,
    MenuItemSeparator = 0x20,
    MenuItemNewColumn = 0x40,
};

// Item status bits.
enum : int32_t {
    MenuItemChecked = 0x01,
    MenuItemUnchecked = 0x02,
    MenuItemDisabled = 0x04,
    MenuItemEnabled = 0x08,
};

class VeskMenubar : public VeskObject {
public:
    VeskMenubar();
    ~VeskMenubar() override;

    virtual void UpdateMenuState() {}
    virtual void SetMode(int32_t mode) { m_mode = mode; }
    virtual int32_t GetMode() { return m_mode; }
    virtual void Attach(IGWindow* window);
    // Builds and sets (show) or removes the menu; whether anything changed.
    virtual bool Show(bool show, HWND window);

    int32_t AddItem(IGCDBNode* level, const std::string& path, int32_t type, int32_t status,
                    MenuItemCallback* callback, uint32_t parameter);
    IGCDBNode* GetSubmenu(IGCDBNode* level, const std::string& path);
    IGCDBNode* FindSubmenu(IGCDBNode* level, const std::string& path);
    IGCDBNode* FindItem(IGCDBNode* level, const std::string& path);
    IGCDBNode* FindItemByHandle(int32_t id, IGCDBNode* level);
    int32_t GetItemStatus(IGCDBNode* item);
    void SetItemState(IGCDBNode* item, int32_t request);
    // Deletes the level's items and lets go of their commands (also those of
    // their sub-menus); the freed ids are handed out again.
    void ClearItems(IGCDBNode* level);
    IGCDBNode* NewItemNode(IGCDBNode* level);
    // A new command id for the callback, the lowest one free (0 for null,
    // or when no id is left that a menu command can carry).
    int32_t RegisterCallback(MenuItemCallback* callback);
    void ShowOnMainWindow(bool show);
    bool IsShown();
    void GetBarInfo(MenubarInfo* info);
    // The Win32 menu made from the item tree.
    HMENU BuildWin32Menu();
    void BuildMenuLevel(HMENU menu, IGCDBNode* level);
    void ReplaceMenu(HWND ignored, HMENU menu);
    void OnMenuCommand(int32_t id);
    LRESULT OnWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, VeskWindowCallbackInfo& info);

    IGCDBNode* GetDescriptionForTesting() { return m_description.Get(); }
    bool NeedsRebuildForTesting() const { return m_rebuild; }

protected:
    IGCDBNode* Root();
    void ReleaseCallbacks(IGCDBNode* item);
    HWND MainWindowHandle();

    int32_t m_mode = 0;
    ref_ptr<IGCDBNode> m_description;
    std::map<int32_t, ref_ptr<MenuItemCallback>> m_commands;
    bool m_rebuild = false;
    int32_t m_barHeight = 0;
    int32_t m_shownAtX = 0;
    int32_t m_shownAtY = 0;
    HMENU m_menu = nullptr;
    ref_ptr<WindowMessageCallback> m_ownCallback;
};
