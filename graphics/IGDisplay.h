// IGDisplay: puts the frame on the screen.
//
// The display owns the presentation back end (GDI, or the hardware back end
// GD3D9), the display mode (window or full screen, size, colour depth,
// position), the mapping of the logical frame onto the window, the area that
// still has to be shown and the link to the root job that composes each
// frame. The application makes it once (published under INSTID_Display),
// calls Init with its main window, Frame(true) from every frame pump, and
// GetMode then Term at exit. Main thread only.
#pragma once

#include "graphics/IGDrawTarget.h"
#include "kernel/IUnknown.h"
#include "platform/Win32Types.h"

struct IGBg;
struct IGWindow;
struct IGSceneFader;
class VeskRootJob;

// Back ends for IGDisplay::Init.
enum DisplayBackEnd : int {
    kDisplayBackEndGdi = 0,
    kDisplayBackEndDirect3D = 1,
    // Direct3D, with full screen as a window covering the desktop (no
    // change of the screen mode).
    kDisplayBackEndDirect3DDesktop = 2,
};

struct IGDisplay : IUnknown {
    // window: the main window, or null to have the display make its own.
    // width, height, depth, full: the display mode asked for; logical*: the
    // frame the root job composes (800 x 600 x 32 in this program); backEnd:
    // DisplayBackEnd. A hardware back end that cannot start leaves the
    // display on GDI. Shows a first frame (without updating the job tree).
    // Returns 0.
    virtual HRESULT Init(IGWindow* window, int width, int height, int depth, bool fullScreen,
                         int logicalWidth, int logicalHeight, int logicalDepth, int backEnd) = 0;
    // Leaves full screen (same size and depth) and drops the hardware back
    // end. 0.
    virtual HRESULT Term() = 0;
    // Asks for a mode; the next Frame applies it. 0.
    virtual HRESULT SetMode(int width, int height, int depth, bool fullScreen) = 0;
    virtual HRESULT SetLogicalSize(int width, int height, int depth) = 0;
    // The part of the frame to show; null: the whole logical frame. 0.
    virtual HRESULT SetSourceRect(const RECT* rect) = 0;
    virtual HRESULT GetSourceRect(RECT* out) = 0;
    // The mode asked for (each out may be null). 0.
    virtual HRESULT GetMode(int* width, int* height, int* depth, bool* fullScreen) = 0;
    // The logical size in effect (each out may be null). 0.
    virtual HRESULT GetLogicalSize(int* width, int* height, int* depth) = 0;
    // Marks an area of the frame to be shown again; null: all of it. 0.
    virtual HRESULT Invalidate(const RECT* rect) = 0;
    // The window (not counted).
    virtual IGWindow* GetWindow() = 0;
    // Copies the finished picture into out; 0x80004005 without a frame.
    virtual HRESULT CaptureScreen(IGBg* out) = 0;
    // One display frame: applies a new logical size, mode and source
    // rectangle; with update, lets the root job update and draw the job
    // tree; then shows what changed. 0.
    virtual HRESULT Frame(bool update) = 0;
    // The root job that composes the frame (not counted); null before the
    // first frame.
    virtual VeskRootJob* GetRootJob() = 0;
    // The root job's top draw target (not counted), null without a root job.
    virtual IGDrawTarget* GetDrawTarget() = 0;
    // The scene fader (not counted), or null.
    virtual IGSceneFader* GetSceneFader() = 0;
};
