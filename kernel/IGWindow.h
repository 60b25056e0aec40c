// IGWindow: the engine window, one top-level window whose messages go
// through a chain of callbacks that the services register (the most
// recently added is asked first; the first that marks a message handled
// ends the walk). Published as the main window by the service start-up.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"
#include "kernel/VeskCallback.h"
#include "platform/Win32Types.h"

class VeskWindow;
class VeskMenubar;
class VeskMenubarMng;

// Passed to every window-message callback.
struct VeskWindowCallbackInfo {
    // Cleared before each callback; set it to end the walk with its result.
    bool handled = false;
    VeskWindow* window = nullptr;
};

using WindowMessageCallback =
    IGCallbackProc_r5<LRESULT, HWND, UINT, WPARAM, LPARAM, VeskWindowCallbackInfo&>;

struct IGWindow : IUnknown {
    virtual HRESULT CreateBasic(const char* caption, DWORD style, int32_t x, int32_t y, int32_t width,
                                int32_t height, HWND parent, HMENU menu, HINSTANCE instance,
                                const char* className) = 0;
    virtual HRESULT Create(DWORD exStyle, const char* caption, DWORD style, int32_t x, int32_t y,
                           int32_t width, int32_t height, HWND parent, HMENU menu, HINSTANCE instance,
                           const char* className) = 0;
    virtual HRESULT SetStyle(DWORD style) = 0;
    virtual HRESULT SetStyles(DWORD exStyle, DWORD style) = 0;
    virtual HRESULT AttachHandle(HWND hwnd) = 0;
    virtual HRESULT Destroy() = 0;
    virtual HWND GetHandle() = 0;
    virtual BOOL SetPosition(int32_t x, int32_t y) = 0;
    virtual BOOL SetSize(int32_t width, int32_t height) = 0;
    virtual BOOL SetClientSize(int32_t width, int32_t height) = 0;
    virtual BOOL SetTopMost(bool topMost) = 0;
    virtual void GetPosition(int* x, int* y) = 0;
    virtual void GetSize(int* width, int* height) = 0;
    virtual void GetClientSize(int* width, int* height) = 0;
    virtual void SetCaption(const char* text) = 0;
    virtual void SetIcon(HICON icon) = 0;
    // Previous visibility.
    virtual BOOL Show(bool show) = 0;
    virtual bool IsVisible() = 0;
    virtual void SetCursor(HCURSOR cursor) = 0;
    virtual void ShowCursor(bool show) = 0;
    virtual void ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) = 0;
    // Publishes the manager, puts it under the root job, keeps the bar.
    virtual HRESULT SetMenubar(VeskMenubar* menubar, VeskMenubarMng* manager) = 0;
    virtual VeskMenubar* GetMenubar() = 0;
    // Puts the callback at the front of the chain (moving it there when it
    // is in it already). 0.
    virtual HRESULT AddMessageCallback(WindowMessageCallback* callback) = 0;
    virtual HRESULT RemoveMessageCallback(WindowMessageCallback* callback) = 0;
    virtual ~IGWindow() = default;
    // The dispatch through the chain; called by the window procedures.
    virtual LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual bool PreRegisterClass(WNDCLASSEXA* windowClass) = 0;
};
