// Menus: a window's menu bar and its popups, built item by item as Win32
// menus are, shown as a Qt menu bar along the top of the window (never the
// desktop's global menu bar). Choosing a command posts WM_COMMAND (wParam:
// the id, high word 0; lParam 0); moving over items posts WM_MENUSELECT;
// closing a popup posts WM_EXITMENULOOP.
//
// The bar lies over the top edge of the client area: the client area keeps
// its size while a menu is set.
#pragma once

#include "platform/Win32Types.h"

#define MIIM_STATE 0x0001u
#define MIIM_ID 0x0002u
#define MIIM_SUBMENU 0x0004u
#define MIIM_CHECKMARKS 0x0008u
#define MIIM_TYPE 0x0010u
#define MIIM_DATA 0x0020u
#define MIIM_STRING 0x0040u
#define MIIM_BITMAP 0x0080u
#define MIIM_FTYPE 0x0100u

#define MFT_STRING 0x0000u
#define MFT_MENUBARBREAK 0x0020u
#define MFT_MENUBREAK 0x0040u
#define MFT_RADIOCHECK 0x0200u
#define MFT_SEPARATOR 0x0800u

#define MFS_ENABLED 0x0000u
#define MFS_GRAYED 0x0003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED 0x0008u

struct MENUITEMINFOA
{
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    void* hbmpChecked;
    void* hbmpUnchecked;
    uintptr_t dwItemData;
    char* dwTypeData;
    UINT cch;
    void* hbmpItem;
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and its popups.
BOOL DestroyMenu(HMENU menu);
// Inserts before the item at position (byPosition) or with that id; a
// position past the end appends.
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* info);
// Reads an item by position: type, state, id, submenu and (when dwTypeData
// and cch are given) the caption.
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* info);
int GetMenuItemCount(HMENU menu);
HMENU GetSubMenu(HMENU menu, int position);
// Puts the menu on the window (null removes it); the window does not own it.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);
// Closes any open popup.
BOOL EndMenu();
// The screen rectangle of an item while its menu is open; empty otherwise.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, RECT* rect);
