// The common dialog items: classes, styles, messages and notifications of
// buttons, group boxes, check boxes, radio buttons, static texts, drop-down
// lists, edit boxes and track bars. Each is a child window whose class the
// layer registers itself; pointers in lParam (texts, the item's HWND in a
// notification) are pointer tokens (platform/Window.h).
#pragma once

#include <string>

#include "platform/Win32Types.h"

#define WC_BUTTONA "BUTTON"
#define WC_STATICA "STATIC"
#define WC_COMBOBOXA "COMBOBOX"
#define WC_EDITA "EDIT"
#define TRACKBAR_CLASSA "msctls_trackbar32"

// Buttons.
#define BS_PUSHBUTTON 0x0u
#define BS_DEFPUSHBUTTON 0x1u
#define BS_CHECKBOX 0x2u
#define BS_AUTOCHECKBOX 0x3u
#define BS_RADIOBUTTON 0x4u
#define BS_GROUPBOX 0x7u
#define BS_AUTORADIOBUTTON 0x9u
#define BS_TYPEMASK 0xFu
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BN_CLICKED 0

// Static texts.
#define SS_LEFT 0x0u
#define SS_CENTER 0x1u
#define SS_RIGHT 0x2u

// Drop-down lists.
#define CBS_DROPDOWN 0x2u
#define CBS_DROPDOWNLIST 0x3u
#define CB_ERR (-1)
#define CB_ADDSTRING 0x0143
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_SETCURSEL 0x014E
#define CBN_SELCHANGE 1

// Edit boxes.
#define ES_AUTOHSCROLL 0x80u
// A box that holds a file or folder name: what is typed comes back byte
// for byte (characters CP932 lacks ride in the escape of Cp932.h) instead
// of becoming '?' as in any other box.
#define ES_OEMCONVERT 0x400u
#define ES_READONLY 0x800u
#define EM_SETREADONLY 0x00CF
#define EN_CHANGE 0x0300

// Track bars.
#define TBS_HORZ 0x0u
#define TBS_AUTOTICKS 0x1u
#define TBS_BOTH 0x8u
#define TBS_NOTICKS 0x10u
#define TBM_GETPOS (WM_USER + 0)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
// Scroll codes in the low word of WM_HSCROLL's wParam.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// Notifications in WM_NOTIFY: lParam is a token for an NMHDR.
struct NMHDR
{
    HWND hwndFrom;
    uintptr_t idFrom;
    UINT code;
};

void InitCommonControls();

// For tests: the width in pixels an item's caption takes on one line in
// the item's font, with what a check box, radio button or push button
// draws beside it (box, spacing, margins), and the item's own width. FALSE
// for a window that is not an item with a caption (lists, edits, track
// bars).
BOOL MeasureItemCaptionForTesting(HWND item, int* needed, int* width);

// For tests (the game driver, the dialog tests): replaces an edit box's
// text as the reader pasting over all of it would (UTF-8, as the desktop
// hands typed text over), through the box's own conversion and
// notification. FALSE for a window that is not an edit box.
BOOL TypeIntoItemForTesting(HWND item, const char* utf8);
// The text an item shows the reader, in UTF-8: an edit box's text, a
// label's or a button's caption; empty for any other window.
std::string ShownItemTextForTesting(HWND item);
