// The shell calls the game makes: opening a folder in the desktop's file
// manager or a web page in the browser, and the folder browser.
#pragma once

#include <functional>
#include <string>

#include "platform/GamePath.h"
#include "platform/Win32Types.h"

// Opens what the call names and returns a value above 32, or a value of
// 32 or less when refused. Only two forms are opened: file "explorer.exe"
// (any case) with parameters naming an existing folder (a CP932 game
// path), and an "http://" or "https://" address as file. Everything else
// is refused (2): nothing is ever run.
HINSTANCE ShellExecuteA(HWND owner, const char* operation, const char* file, const char* parameters,
                        const char* directory, int show);

// For tests: receives what would be opened (a folder's UTF-8 path on disk
// or the address) instead of the desktop; returns whether it opened.
// An empty function goes back to the desktop.
void SetShellOpenHookForTesting(std::function<bool(const std::string&)> hook);

// The folder browser: a directory chooser run in the layer's modal loop.
typedef struct ITEMIDLIST__* LPITEMIDLIST;
typedef int (*BFFCALLBACK)(HWND browser, UINT message, LPARAM lParam, LPARAM data);

#define BIF_RETURNONLYFSDIRS 0x0001u
#define BIF_DONTGOBELOWDOMAIN 0x0002u
#define BIF_EDITBOX 0x0010u
#define BIF_NEWDIALOGSTYLE 0x0040u

// Messages to the callback: lParam 0 for BFFM_INITIALIZED; for
// BFFM_SELCHANGED a pointer token for the selection's LPITEMIDLIST (valid
// during the call).
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
// Sent by the callback to the browser: lParam nonzero enables its OK.
#define BFFM_ENABLEOK (WM_USER + 101)

struct BROWSEINFOA
{
    HWND hwndOwner;
    LPITEMIDLIST pidlRoot;
    char* pszDisplayName; // kEngineNameBufferSize bytes (GamePath.h): the chosen folder's name
    const char* lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};

// The chosen folder, to be freed with CoTaskMemFree; null when cancelled.
LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info);
// The CP932 path of an item list, into a buffer of kEnginePathBufferSize
// bytes (GamePath.h: any path the system takes); FALSE when it does not fit
// or the list is null.
BOOL SHGetPathFromIDListA(LPITEMIDLIST list, char* path);
void CoTaskMemFree(void* memory);

// For tests: runs instead of the user while the browser is open (its
// HWND, which takes BFFM_ENABLEOK, and the Qt dialog's selection calls):
// the script selects folders with select(path), the path as the system
// spells it (any bytes), and ends with accept() or reject(). select gives the callback its BFFM_SELCHANGED on the next
// message; okEnabled tells whether OK can be pressed now.
struct FolderBrowserScript
{
    std::function<void(const std::string& path)> select;
    std::function<bool()> okEnabled;
    std::function<void()> accept;
    std::function<void()> reject;
};
void SetFolderBrowserHookForTesting(std::function<void(FolderBrowserScript&)> hook);
