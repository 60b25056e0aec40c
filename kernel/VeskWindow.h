// VeskWindow: the engine window (IGWindow) over the layer's Win32 windows.
#pragma once

#include <list>
#include <string>

#include "kernel/IGWindow.h"
#include "kernel/VeskMenubar.h"
#include "kernel/ref_ptr.h"

// The engine window: it creates or subclasses a Win32 window and is counted, so a dispatch can
// hold it while callbacks run.
class VeskWindow final : public VeskCounterMember<VeskWindow, IGWindow> {
public:
    VeskWindow();
    ~VeskWindow() override;

    HRESULT CreateBasic(const char* caption, DWORD style, int32_t x, int32_t y, int32_t width, int32_t height,
                        HWND parent, HMENU menu, HINSTANCE instance, const char* className) override;
    HRESULT Create(DWORD exStyle, const char* caption, DWORD style, int32_t x, int32_t y, int32_t width,
                   int32_t height, HWND parent, HMENU menu, HINSTANCE instance, const char* className) override;
    HRESULT SetStyle(DWORD style) override;
    HRESULT SetStyles(DWORD exStyle, DWORD style) override;
    HRESULT AttachHandle(HWND hwnd) override;
    HRESULT Destroy() override;
    HWND GetHandle() override { return m_hwnd; }
    BOOL SetPosition(int32_t x, int32_t y) override;
    BOOL SetSize(int32_t width, int32_t height) override;
    BOOL SetClientSize(int32_t width, int32_t height) override;
    BOOL SetTopMost(bool topMost) override;
    void GetPosition(int* x, int* y) override;
    void GetSize(int* width, int* height) override;
    void GetClientSize(int* width, int* height) override;
    void SetCaption(const char* text) override;
    void SetIcon(HICON icon) override;
    BOOL Show(bool show) override;
    bool IsVisible() override;
    // Takes effect at the next WM_SETCURSOR for the client area, through OnSetCursor.
    void SetCursor(HCURSOR cursor) override { m_cursor = cursor; }
    void ShowCursor(bool show) override { m_cursorShown = show; }
    void ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) override;
    HRESULT SetMenubar(VeskMenubar* menubar, VeskMenubarMng* manager) override;
    VeskMenubar* GetMenubar() override;
    HRESULT AddMessageCallback(WindowMessageCallback* callback) override;
    HRESULT RemoveMessageCallback(WindowMessageCallback* callback) override;
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A hook called just before RegisterClassExA to adjust the class; its return value is ignored
    // and cbWndExtra is set again after it.
    bool PreRegisterClass(WNDCLASSEXA*) override { return true; }

    const std::string& GetClassNameForTesting() const { return m_className; }
    size_t CallbackCountForTesting() const;
    // Entries held, also the ones marked for the sweep.
    size_t ChainSizeForTesting() const { return m_chain.size(); }

    // Class procedure of windows made by Create; the object sits in the window-extra bytes.
    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Procedure installed by AttachHandle; the object sits in GWLP_USERDATA.
    static LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // One chain link; the reference it holds keeps its callback alive while registered.
    struct ChainEntry {
        ref_ptr<WindowMessageCallback> callback;
        bool removed = false; // unlinked while a dispatch was walking
    };

    LRESULT OnSetCursor(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, VeskWindowCallbackInfo& info);
    void Unlink(std::list<ChainEntry>::iterator it);
    void SweepRemoved();

    // The OnSetCursor callback that Create adds; Destroy disables it through its holder.
    ref_ptr<WindowMessageCallback> m_ownCallback;
    // True between AttachHandle and Destroy; selects the previous procedure as fallback and
    // restore instead of DestroyWindow.
    bool m_subclassed = false;
    WNDPROC m_previousProc = nullptr;
    HWND m_hwnd = nullptr;
    std::string m_className;
    HCURSOR m_cursor = nullptr;
    bool m_cursorShown = true;
    // Entries stay in place while a dispatch walks the chain; ones removed
    // meanwhile are marked and swept when the outermost walk ends.
    std::list<ChainEntry> m_chain;
    // Count of nested OnWindowMessage walks; above 0, Unlink only marks entries.
    int m_dispatchDepth = 0;
    // Held reference to the menubar given to SetMenubar, or empty.
    ref_ptr<VeskMenubar> m_menubar;
};
