// IGDisplay: the display service. It presents the frame that its root job
// composes, in a window or full screen, through OpenGL or a plain image.
// The application creates it at start-up and calls Frame once per pass of
// the frame pump.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"
#include "platform/Win32Types.h"

struct IGBg;
struct IGDrawTarget;
struct IGSceneFader;
struct IGWindow;
class VeskRootJob;

struct IGDisplay : IUnknown {
    // Sets the display up on window (or a window of its own when null).
    // backEnd: 0 plain image, 1 OpenGL, 2 OpenGL with desktop full screen.
    // Ends with one frame without the job tree; negative when the first
    // mode could not be set.
    virtual HRESULT Init(IGWindow* window, int32_t width, int32_t height, int32_t depth, bool fullScreen,
                         int32_t logicalWidth, int32_t logicalHeight, int32_t logicalDepth,
                         int32_t backEnd) = 0;
    // Back to a window when in full screen; drops the OpenGL back end. 0.
    virtual HRESULT Term() = 0;
    // Requests a mode, applied by the next Frame. 0.
    virtual HRESULT SetMode(int32_t width, int32_t height, int32_t depth, bool fullScreen) = 0;
    virtual HRESULT SetLogicalSize(int32_t width, int32_t height, int32_t depth) = 0;
    virtual HRESULT SetSourceRect(const RECT* rect) = 0;
    virtual HRESULT GetSourceRect(RECT* out) = 0;
    // The requested mode; each pointer may be null. 0.
    virtual HRESULT GetMode(int32_t* width, int32_t* height, int32_t* depth, bool* fullScreen) = 0;
    virtual HRESULT GetLogicalSize(int32_t* width, int32_t* height, int32_t* depth) = 0;
    virtual HRESULT Invalidate(const RECT* rect) = 0;
    virtual IGWindow* GetWindow() = 0;
    virtual HRESULT CaptureScreen(IGBg* out) = 0;
    // One display frame: with update the root job's frame first, then a
    // requested mode change, then the present.
    virtual HRESULT Frame(bool update) = 0;
    // The root job the display holds and draws (not counted).
    virtual VeskRootJob* GetRootJob() = 0;
    virtual IGDrawTarget* GetDrawTarget() = 0;
    virtual IGSceneFader* GetSceneFader() = 0;
    virtual ~IGDisplay() = default;
};
