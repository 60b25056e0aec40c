// VeskDisplayDx9: the display. It keeps the display mode (window or full
// screen, size, depth, position), the logical frame and the part of it
// shown, the area still to be shown, and the back end: GDI (the frame is
// copied into the window with BitBlt/StretchBlt) or the hardware presenter
// GD3D9 (copied into its texture and drawn as a quad, letterboxed into the
// window). Made once by the application, which calls Frame from every frame
// pump. Main thread only.
#pragma once

#include <memory>

#include "graphics/DisplayLink.h"
#include "graphics/DisplayMode.h"
#include "graphics/GD3D9.h"
#include "graphics/IGDisplay.h"
#include "graphics/IGSceneFader.h"
#include "kernel/ref_ptr.h"

class VeskDisplayDx9 final : public VeskCountWord<VeskDisplayDx9, IGDisplay> {
public:
    VeskDisplayDx9();
    ~VeskDisplayDx9();

    HRESULT Init(IGWindow* window, int width, int height, int depth, bool fullScreen, int logicalWidth,
                 int logicalHeight, int logicalDepth, int backEnd) override;
    HRESULT Term() override;
    HRESULT SetMode(int width, int height, int depth, bool fullScreen) override;
    HRESULT SetLogicalSize(int width, int height, int depth) override;
    HRESULT SetSourceRect(const RECT* rect) override;
    HRESULT GetSourceRect(RECT* out) override;
    HRESULT GetMode(int* width, int* height, int* depth, bool* fullScreen) override;
    HRESULT GetLogicalSize(int* width, int* height, int* depth) override;
    HRESULT Invalidate(const RECT* rect) override;
    IGWindow* GetWindow() override;
    HRESULT CaptureScreen(IGBg* out) override;
    HRESULT Frame(bool update) override;
    VeskRootJob* GetRootJob() override;
    IGDrawTarget* GetDrawTarget() override;
    // Made anew by Frame whenever the logical setup changes.
    IGSceneFader* GetSceneFader() override;

    // Init over a given link (the display takes it over); Init uses the
    // kernel's link.
    HRESULT InitWithLink(std::unique_ptr<DisplayLink> link, int width, int height, int depth, bool fullScreen,
                         int logicalWidth, int logicalHeight, int logicalDepth, int backEnd);

    // Moves the display from the current mode to the requested one
    // (window/full screen, depth, size); the caller records the new mode.
    // 0 or 0x80004005.
    HRESULT ChangeDisplayMode(const DisplayMode& requested, const DisplayMode& current);

    // The display's handling of a window message; handled is set for the
    // messages it takes.
    LRESULT DisplayWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

    // For tests.
    GD3D9* GetBackEndForTesting() { return m_d3d.get(); }
    const DisplayMode& GetCurrentModeForTesting() const { return m_current; }
    int GetModeChangeCountForTesting() const { return m_modeChanges; }
    const RECT& GetLastLetterboxForTesting() const { return m_letterbox; }

private:
    ref_ptr<IGSceneFader> m_sceneFader;
    struct LogicalSetup {
        int32_t width = 0, height = 0, depth = 0;
    };

    void PumpMessages();
    bool ModeDiffers(const DisplayMode& a, const DisplayMode& b) const;
    void Draw(HDC dc, HDC source, const RECT& S, const RECT& R, int gdiOffset, bool scaled);
    HDC SourceDC(IGBg* image);
    RECT Letterbox(int menuOffset);
    void FrameSize(int* fw, int* fh);

    DisplayMode m_current;
    DisplayMode m_requested;
    uint8_t m_modeChange = 0;
    LogicalSetup m_appliedLogical;
    LogicalSetup m_requestedLogical;
    RECT m_appliedSource = {0, 0, 0, 0};
    RECT m_requestedSource = {0, 0, 0, 0};
    std::unique_ptr<DisplayLink> m_link;
    uint8_t m_invalidPending = 0;
    uint8_t m_allInvalid = 0;
    RECT m_invalidRect = {0, 0, 0, 0};
    int32_t m_savedExStyle = 0;
    int32_t m_savedStyle = 0;
    std::unique_ptr<GD3D9> m_d3d;
    uint8_t m_desktopFullScreen = 0;

    // A DC over the frame image's pixels when the image has none of its own.
    HDC m_frameDC = nullptr;
    void* m_frameDCBits = nullptr;
    int32_t m_frameDCWidth = 0, m_frameDCHeight = 0;
    RECT m_letterbox = {0, 0, 0, 0};
    int m_modeChanges = 0;
};

// Adds the display's rows to the engine factory table: VeskDisplayDx9 and
// VeskDrawTarget2D. The program's start-up calls it with the graphics
// library's other rows.
void AddDisplayFactoryRows();
