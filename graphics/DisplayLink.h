// DisplayLink: what the display needs of the kernel's objects, the window
// (with its menu bar and message callbacks) and the root job that composes
// the frame. The display reaches them only through this, so that its tests
// can stand a small window and a frame of their own in their place.
// MakeKernelDisplayLink gives the link over the real engine window and root
// job.
#pragma once

#include <functional>

#include "graphics/IGDrawTarget.h"
#include "graphics/IGMultiRects.h"
#include "platform/Win32Types.h"

struct IGWindow;
class VeskRootJob;

class DisplayLink {
public:
    // The display's window procedure: returns the result and sets handled
    // when the message is the display's.
    using MessageHandler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool& handled)>;

    virtual ~DisplayLink() = default;

    virtual HWND GetHandle() = 0;
    virtual IGWindow* GetWindow() = 0;
    // SetWindowLongA of both styles, then SetWindowPos (no size, no move,
    // frame changed, no owner z-order).
    virtual void SetStyles(DWORD exStyle, DWORD style) = 0;
    // The rows the shown menu bar covers at the top, 0 while hidden or
    // without one.
    virtual int32_t GetMenubarOffset() = 0;
    virtual void HideMenubar() = 0;
    // Puts the handler at the front of the window's callbacks (null: takes
    // it away).
    virtual void SetMessageHandler(MessageHandler handler) = 0;

    // Fetches (or makes) the root job and gives it a frame of that size. 0.
    virtual HRESULT SetScreenSize(int32_t width, int32_t height) = 0;
    virtual void UpdateFrame() = 0;
    virtual void SetViewRects(const RECT* shown, const RECT* source) = 0;
    // The draw target of the top layer (the finished picture), or null.
    virtual IGDrawTarget* GetTopTarget() = 0;
    // The areas changed in this pass and the pass before, or null.
    virtual IGMultiRects* GetPresentRegion() = 0;
    virtual VeskRootJob* GetRootJob() = 0;
};

// The link over an engine window (made through the interface manager, with
// the display's style, at 0, 0 and width x height, when window is null) and
// the root job published for the display. Null when no window can be had.
DisplayLink* MakeKernelDisplayLink(IGWindow* window, int32_t width, int32_t height);
