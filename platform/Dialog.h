// Dialogs built from templates, and the calls that work on their items.
//
// A template is registered in code under a number and found again by
// MAKEINTRESOURCEA(number), as a resource would be. Its geometry is in
// dialog units: the template's font (points at 96 dots per inch) gives the
// base units, cx = (advance of "A-Za-z" / 26 + 1) / 2 and cy = the line
// height, and x -> MulDiv(x, cx, 4), y -> MulDiv(y, cy, 8). The faces
// "MS Shell Dlg" and "MS UI Gothic" are shown in IPAPGothic.
//
// A dialog is a window of the layer's dialog class whose procedure hands
// each message to the DLGPROC first. A DLGPROC that returns TRUE has
// handled the message; the sender then gets the value stored at
// DWLP_MSGRESULT (WM_INITDIALOG: the DLGPROC's own result). Unhandled, Enter
// and Esc become WM_COMMAND IDOK and IDCANCEL and WM_CLOSE becomes
// WM_COMMAND IDCANCEL.
//
// Items are child windows of the classes in platform/Controls.h; an item's
// id is its GetDlgCtrlID. Notifications reach the dialog only for what the
// user does (and EN_CHANGE after WM_SETTEXT on an edit box); setting a
// control by message sends none. A notification's lParam (the item's
// HWND, or an NMHDR) is a pointer token (PointerFromLParam).
#pragma once

#include <string>
#include <vector>

#include "platform/Win32Types.h"

typedef LONG_PTR INT_PTR;
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define MAKEINTRESOURCEA(id) (reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<WORD>(id))))
#define IS_INTRESOURCE(p) ((reinterpret_cast<uintptr_t>(p) >> 16) == 0)

#define WM_INITDIALOG 0x0110
#define WM_NEXTDLGCTL 0x0028
#define DM_GETDEFID (WM_USER + 0)

// Extra bytes of a dialog window.
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16

#define DS_SETFONT 0x40u
#define DS_MODALFRAME 0x80u
#define DS_CONTROL 0x400u
#define DS_CENTER 0x800u

#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_EX_CONTROLPARENT 0x00010000u

#define DLGC_WANTARROWS 0x0001

// One item of a template: the class (a name from platform/Controls.h), its
// caption (CP932), styles, rectangle in dialog units and id.
struct DialogItemTemplate
{
    std::string className;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    WORD id = 0;
};

struct DialogTemplate
{
    std::string caption; // CP932
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string face; // font face, CP932
    WORD points = 9;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    std::vector<DialogItemTemplate> items;
};

// Registers (or replaces) the template under id.
void RegisterDialogTemplate(WORD id, const DialogTemplate& dialogTemplate);
// The template named by MAKEINTRESOURCEA(id), or null.
const DialogTemplate* FindDialogTemplate(const char* name);

// The pixel rectangle a template rectangle (dialog units) takes in a dialog
// with the template's font; the dialog's own client size for the template's
// cx and cy. Also what the items are placed at.
RECT DialogUnitsToPixels(const DialogTemplate& dialogTemplate, RECT units);
// The base units of the template's font: cx in the low word, cy in the high.
LONG DialogBaseUnitsOf(const DialogTemplate& dialogTemplate);

// Creates the dialog hidden, its items, sends WM_INITDIALOG
// (wParam 0, lParam initParam) and shows it when the template has
// WS_VISIBLE. A WS_CHILD template makes a child of parent; otherwise the
// dialog is a top-level dialog window owned by parent (kept above it),
// titled with its caption, whose frame follows the template's style: a
// title bar with WS_CAPTION, a close box only with WS_SYSMENU, minimise and
// maximise boxes only with WS_MINIMIZEBOX and WS_MAXIMIZEBOX, a fixed size
// (no sizing border, no maximise) without WS_THICKFRAME, no frame for a
// WS_POPUP without a caption. Null when the template is missing or no
// display exists.
HWND CreateDialogParamA(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc,
                        LPARAM initParam);
HWND CreateDialogIndirectParamA(HINSTANCE instance, const DialogTemplate* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM initParam);
LRESULT DefDlgProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size);
HWND GetParent(HWND hwnd);

// Enables or disables input to a window (and its children); returns TRUE
// when it was disabled before. A disabled top-level window takes no input
// and no close request, and its menu bar does nothing.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// Takes the keyboard messages meant for a dialog or its items: Tab and
// Shift+Tab move the focus among WS_TABSTOP items; Enter sends WM_COMMAND
// with the focused push button's id, else the default push button's (none
// while that button is disabled), else IDOK; Esc sends WM_COMMAND IDCANCEL.
// TRUE when the message was for the dialog (and was then dispatched or
// handled here); FALSE for a dead dialog handle.
BOOL IsDialogMessageA(HWND dialog, MSG* msg);

int MulDiv(int number, int numerator, int denominator);

// For tests (the game driver): the newest live, visible top-level dialog
// (a window of the dialog class that is no child), null when none. A
// property sheet is one; its pages are children of it.
HWND TopDialogForTesting();
// For tests (the game driver): a left click in the middle of a dialog item,
// given as the reader's click would be (it takes the keyboard focus as such
// a click does). FALSE for a window that is not an item.
BOOL ClickItemForTesting(HWND item);

// The layer's dialog class name.
#define WC_DIALOG "#32770"
