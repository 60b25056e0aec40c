// Property sheets: a tabbed frame of pages (dialogs made from templates)
// with "OK", "キャンセル" and "適用(&A)". A page's dialog is made when it is
// first shown (the start page at once, the others when their tab is chosen
// or PSM_SETCURSEL names them) and gets WM_INITDIALOG with a pointer token
// for its PROPSHEETPAGEA.
//
// OK and Apply send PSN_APPLY (WM_NOTIFY, lParam a token for an NMHDR) to
// the pages made so far, in page order; a page that answers PSNRET_INVALID
// (through DWLP_MSGRESULT) stops it there and is shown; otherwise OK ends
// the sheet and Apply disables itself until the next PSM_CHANGED. Cancel,
// Esc and the close box send PSN_QUERYCANCEL to the current page; an answer
// of 0 ends the sheet. An ended sheet answers PSM_GETCURRENTPAGEHWND with
// 0; its owner destroys it. Until then it answers with the page it shows: a
// tab the user chose counts once its page is made, on the message the
// choice queued.
#pragma once

#include "platform/Dialog.h"

#define PSP_DEFAULT 0x0u
#define PSP_USETITLE 0x8u
#define PSH_PROPSHEETPAGE 0x8u
#define PSH_NOAPPLYNOW 0x80u
#define PSH_MODELESS 0x400u

#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_ISDIALOGMESSAGE (WM_USER + 117)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)

#define PSN_FIRST (0u - 200u)
#define PSN_APPLY (PSN_FIRST - 2u)
#define PSN_QUERYCANCEL (PSN_FIRST - 9u)
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

// The Apply button's id.
#define ID_APPLY_NOW 0x3021

struct PROPSHEETPAGEA
{
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    const char* pszTemplate;
    const char* pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
};

struct PROPSHEETHEADERA
{
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    const char* pszCaption;
    UINT nPages;
    UINT nStartPage;
    const PROPSHEETPAGEA* ppsp;
};

// The header sizes the program's two record layouts give.
#define PROPSHEETHEADERA_V1_SIZE 48u
#define PROPSHEETHEADERA_V2_SIZE 52u

// PSH_MODELESS: the sheet's window (as INT_PTR), or -1 when it cannot be
// made (a bad header size, no pages, no display). Otherwise runs the sheet
// to its end: 1 when it ended with OK, 0 when cancelled, -1 on failure.
INT_PTR PropertySheetA(const PROPSHEETHEADERA* header);

// PSM_GETCURRENTPAGEHWND answers with a pointer token for the page's HWND
// (LRESULT is 32 bits): this turns the answer back into the HWND.
HWND PropSheetCurrentPage(HWND sheet);

// For tests (the game driver): a left click on the sheet's tab at index,
// given to the tab bar as the reader's click would be. FALSE when there is
// no such sheet or tab.
BOOL PropSheetClickTabForTesting(HWND sheet, int index);
