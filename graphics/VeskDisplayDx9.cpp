// The display: mode and source bookkeeping, the frame (what to show and the
// copy through GDI or the hardware presenter), mode switching and the
// window messages it takes.
#include "graphics/VeskDisplayDx9.h"

#include <algorithm>
#include <cmath>

#include "graphics/IGBg.h"
#include "graphics/VeskDrawTarget2D.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "kernel/VeskGlobals.h"
#include "pixel/SurfaceDrivers.h"
#include "platform/Clock.h"
#include "platform/Gdi.h"
#include "platform/Window.h"

namespace {

bool Equal(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Fills the part of a strip that meets r.
void FillStrip(HDC dc, const RECT& strip, const RECT& r, int brush)
{
    RECT part;
    // Only the overlap is painted, so black margins are refreshed only where they meet the changed
    // area passed as r.
    if (IntersectRects(&part, &strip, &r))
        FillRect(dc, &part, static_cast<HBRUSH>(GetStockObject(brush)));
}

} // namespace

VeskDisplayDx9::VeskDisplayDx9() = default;

// The message handler is cleared before the link is released, so the window no longer calls into
// this object.
VeskDisplayDx9::~VeskDisplayDx9()
{
    if (m_frameDC)
        DeleteDC(m_frameDC);
    m_d3d.reset();
    if (m_link)
        m_link->SetMessageHandler(nullptr);
    m_link.reset();
}

// Builds a display link for window; a failed link returns VESK_E_FAIL before any state is touched.
HRESULT VeskDisplayDx9::Init(IGWindow* window, int width, int height, int depth, bool fullScreen, int logicalWidth,
                             int logicalHeight, int logicalDepth, int backEnd)
{
    std::unique_ptr<DisplayLink> link(MakeKernelDisplayLink(window, width, height));
    if (!link)
        return VESK_E_FAIL;
    return InitWithLink(std::move(link), width, height, depth, fullScreen, logicalWidth, logicalHeight,
                        logicalDepth, backEnd);
}

// Takes ownership of link, records the window position, picks the presenter, installs the message
// handler and records the requested modes. It then runs one frame without a job-tree update, so
// the window is set up at once. The Direct3D back ends fall back to GDI when GD3D9 fails to
// initialise, and desktop full screen is kept only with a working presenter.
HRESULT VeskDisplayDx9::InitWithLink(std::unique_ptr<DisplayLink> link, int width, int height, int depth,
                                     bool fullScreen, int logicalWidth, int logicalHeight, int logicalDepth,
                                     int backEnd)
{
    if (!link)
        return VESK_E_FAIL;
    m_link = std::move(link);
    const HWND hwnd = m_link->GetHandle();
    RECT wr{};
    if (GetWindowRect(hwnd, &wr)) {
        m_current.x = wr.left;
        m_current.y = wr.top;
    }
    if (backEnd == kDisplayBackEndDirect3D || backEnd == kDisplayBackEndDirect3DDesktop) {
        m_d3d = std::make_unique<GD3D9>();
        if (!m_d3d->Init(hwnd))
            m_d3d.reset();
        m_desktopFullScreen = backEnd == kDisplayBackEndDirect3DDesktop ? 1 : 0;
    }
    m_savedExStyle = GetWindowLongA(hwnd, GWL_EXSTYLE);
    m_savedStyle = GetWindowLongA(hwnd, GWL_STYLE);
    if (m_d3d) {
        // With Direct3D the saved style gains a sizing frame and is applied now. ChangeDisplayMode
        // restores these saved styles whenever it returns to a window.
        m_savedStyle |= int32_t(WS_THICKFRAME);
        m_link->SetStyles(DWORD(m_savedExStyle), DWORD(m_savedStyle));
    } else {
        m_desktopFullScreen = 0;
    }
    // The lambda captures this, so the destructor removes the handler before the object goes away.
    m_link->SetMessageHandler([this](HWND h, UINT m, WPARAM w, LPARAM l, bool& handled) {
        return DisplayWindowProc(h, m, w, l, handled);
    });
    m_requestedLogical.width = logicalWidth;
    m_requestedLogical.height = logicalHeight;
    m_requestedLogical.depth = logicalDepth;
    m_requested.width = width;
    m_requested.height = height;
    m_requested.depth = depth;
    m_requested.fullScreen = fullScreen ? 1 : 0;
    m_requested.x = m_current.x;
    m_requested.y = m_current.y;
    // Opposite to the request, so that the first frame always sets the
    // window up through a mode change.
    m_current.fullScreen = fullScreen ? 0 : 1;
    // The first source rectangle covers the whole physical mode size, not the logical size.
    m_requestedSource = {0, 0, width, height};
    Invalidate(nullptr);
    Frame(false);
    return S_OK;
}

// A full-screen display is returned to a window at its current position. m_modeChange is set
// around the switch so that WM_MOVE messages during it are not recorded, and ChangeDisplayMode's
// result is not checked. The presenter is released, while the link stays until destruction.
HRESULT VeskDisplayDx9::Term()
{
    if (m_current.fullScreen && m_link) {
        DisplayMode window = m_current;
        window.fullScreen = 0;
        RECT wr{};
        if (GetWindowRect(m_link->GetHandle(), &wr)) {
            window.x = wr.left;
            window.y = wr.top;
        }
        m_modeChange = 1;
        ChangeDisplayMode(window, m_current);
        m_current = window;
        m_requested = window;
        m_modeChange = 0;
    }
    m_d3d.reset();
    return S_OK;
}

// Only records the request; Frame applies it. Raising m_modeChange here already stops WM_MOVE from
// recording positions until then.
HRESULT VeskDisplayDx9::SetMode(int width, int height, int depth, bool fullScreen)
{
    m_requested.width = width;
    m_requested.height = height;
    m_requested.depth = depth;
    m_requested.fullScreen = fullScreen ? 1 : 0;
    if (ModeDiffers(m_requested, m_current))
        m_modeChange = 1;
    return S_OK;
}

HRESULT VeskDisplayDx9::SetLogicalSize(int width, int height, int depth)
{
    m_requestedLogical.width = width;
    m_requestedLogical.height = height;
    m_requestedLogical.depth = depth;
    return S_OK;
}

// A null rect stands for the whole requested logical size, even before Frame has applied that
// size. Frame takes up the new rectangle at step 4.
HRESULT VeskDisplayDx9::SetSourceRect(const RECT* rect)
{
    m_requestedSource = rect ? *rect : RECT{0, 0, m_requestedLogical.width, m_requestedLogical.height};
    return S_OK;
}

HRESULT VeskDisplayDx9::GetSourceRect(RECT* out)
{
    if (out)
        *out = m_requestedSource;
    return S_OK;
}

// Returns the requested mode, which may not be applied yet, whereas GetLogicalSize returns the
// applied logical size.
HRESULT VeskDisplayDx9::GetMode(int* width, int* height, int* depth, bool* fullScreen)
{
    if (width)
        *width = m_requested.width;
    if (height)
        *height = m_requested.height;
    if (depth)
        *depth = m_requested.depth;
    if (fullScreen)
        *fullScreen = m_requested.fullScreen != 0;
    return S_OK;
}

HRESULT VeskDisplayDx9::GetLogicalSize(int* width, int* height, int* depth)
{
    if (width)
        *width = m_appliedLogical.width;
    if (height)
        *height = m_appliedLogical.height;
    if (depth)
        *depth = m_appliedLogical.depth;
    return S_OK;
}

// Gathers the area to redraw as one bounding rectangle: {0,0,10,10} then {5,5,20,30} give
// {0,0,20,30}. A null rect marks everything, and later calls are absorbed until Frame clears the
// flags.
HRESULT VeskDisplayDx9::Invalidate(const RECT* rect)
{
    if (m_allInvalid)
        return S_OK;
    if (!rect) {
        m_allInvalid = 1;
        return S_OK;
    }
    if (!m_invalidPending) {
        m_invalidRect = *rect;
        m_invalidPending = 1;
    } else {
        m_invalidRect = {std::min(m_invalidRect.left, rect->left), std::min(m_invalidRect.top, rect->top),
                         std::max(m_invalidRect.right, rect->right), std::max(m_invalidRect.bottom, rect->bottom)};
    }
    return S_OK;
}

IGWindow* VeskDisplayDx9::GetWindow()
{
    return m_link ? m_link->GetWindow() : nullptr;
}

HRESULT VeskDisplayDx9::CaptureScreen(IGBg* out)
{
    IGDrawTarget* target = m_link ? m_link->GetTopTarget() : nullptr;
    IGBg* image = target ? target->GetImage() : nullptr;
    if (!image || !out)
        return VESK_E_FAIL;
    return out->CopyFrom(image);
}

IGSceneFader* VeskDisplayDx9::GetSceneFader()
{
    return m_sceneFader.Get();
}

VeskRootJob* VeskDisplayDx9::GetRootJob()
{
    return m_link ? m_link->GetRootJob() : nullptr;
}

IGDrawTarget* VeskDisplayDx9::GetDrawTarget()
{
    return m_link ? m_link->GetTopTarget() : nullptr;
}

// The position is not compared, so a window move never triggers a mode switch.
bool VeskDisplayDx9::ModeDiffers(const DisplayMode& a, const DisplayMode& b) const
{
    return a.width != b.width || a.height != b.height || a.depth != b.depth || a.fullScreen != b.fullScreen;
}

// Gives the border sizes as window size minus client size: a 656 x 519 window with a 640 x 480
// client gives 16 and 39.
void VeskDisplayDx9::FrameSize(int* fw, int* fh)
{
    RECT wr{}, cr{};
    const HWND hwnd = m_link->GetHandle();
    GetWindowRect(hwnd, &wr);
    GetClientRect(hwnd, &cr);
    *fw = (wr.right - wr.left) - (cr.right - cr.left);
    *fh = (wr.bottom - wr.top) - (cr.bottom - cr.top);
}

RECT VeskDisplayDx9::Letterbox(int menuOffset)
{
    RECT client{};
    GetClientRect(m_link->GetHandle(), &client);
    return LetterboxRect(m_current.width, m_current.height, client.right - client.left, client.bottom - client.top,
                         menuOffset);
}

// Prefers the image's own DC. Otherwise it uses a memory DC over the image's pixels, kept across
// frames and rebuilt only when the pixel pointer or the size changes. Null bits give nullptr, and
// the frame then draws nothing.
HDC VeskDisplayDx9::SourceDC(IGBg* image)
{
    if (HDC own = image->GetDC())
        return own;
    int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    void* bits = image->GetBits();
    if (!bits)
        return nullptr;
    if (!m_frameDC || bits != m_frameDCBits || w != m_frameDCWidth || h != m_frameDCHeight) {
        if (m_frameDC)
            DeleteDC(m_frameDC);
        m_frameDC = CreateMemoryDCOverPixels(bits, w, h, image->GetPitch());
        m_frameDCBits = bits;
        m_frameDCWidth = w;
        m_frameDCHeight = h;
    }
    return m_frameDC;
}

// The order of the steps matters. The logical size and the mode are applied before the letterbox
// is computed from the new mode, and the invalid area is gathered before drawing. Only a missing
// link gives VESK_E_FAIL.
HRESULT VeskDisplayDx9::Frame(bool update)
{
    if (!m_link)
        return VESK_E_FAIL;
    // 1. A new logical setup: the root job's frame size.
    if (m_requestedLogical.width != m_appliedLogical.width || m_requestedLogical.height != m_appliedLogical.height ||
        m_requestedLogical.depth != m_appliedLogical.depth) {
        m_link->SetScreenSize(m_requestedLogical.width, m_requestedLogical.height);
        m_appliedLogical = m_requestedLogical;
        // The fader lives with the sprites: it is made by its class GUID
        // (none when that row is not registered).
        ref_ptr<IGSceneFader> fader;
        // Each logical change replaces the fader; if creation fails, m_sceneFader becomes empty.
        if (SUCCEEDED(CreateInstance(CLSID_VeskSceneFader, &fader)) && fader.IsValid())
            fader->SetDisplay(this);
        m_sceneFader = fader;
    }
    // 2. The job tree.
    if (update)
        m_link->UpdateFrame();
    // 3. A requested mode.
    if (ModeDiffers(m_requested, m_current)) {
        m_modeChange = 1;
        // m_current takes the requested mode whatever ChangeDisplayMode returns, so a request is
        // acted on once. m_modeChanges counts these switches.
        ChangeDisplayMode(m_requested, m_current);
        ++m_modeChanges;
        m_current = m_requested;
        m_modeChange = 0;
    }
    // 4. A new source rectangle shows everything again.
    if (!Equal(m_requestedSource, m_appliedSource)) {
        m_appliedSource = m_requestedSource;
        Invalidate(nullptr);
    }
    // 5. The menu bar covers the top rows of the picture.
    const int m = m_link->GetMenubarOffset();
    // 6.
    const RECT S = m_appliedSource;
    const RECT D0 = {0, 0, m_current.width, m_current.height};
    if (m_d3d)
        m_letterbox = Letterbox(m);
    // 7. Where the mouse finds the picture.
    if (update)
        m_link->SetViewRects(m_d3d ? &m_letterbox : &D0, &S);
    // 8.
    const bool scaled = (S.right - S.left) != m_current.width || (S.bottom - S.top) != m_current.height;
    // 9. The finished picture and what changed in it.
    IGDrawTarget* target = m_link->GetTopTarget();
    IGBg* image = target ? target->GetImage() : nullptr;
    if (!image)
        return S_OK;
    // The bounding rectangle of the present region joins the invalid area.
    if (IGMultiRects* region = m_link->GetPresentRegion())
        if (const RECT* changed = region->GetBoundingRect())
            Invalidate(changed);
    // 10.
    if (!m_invalidPending && !m_allInvalid && !scaled)
        return S_OK;
    // 11.
    const RECT R = m_allInvalid ? *image->GetRect() : m_invalidRect;
    // The flags are cleared before drawing, so invalidations made while drawing or presenting
    // count for the next frame. When everything is invalid, R is the image's whole rectangle. A
    // scaled picture gets past step 10 with nothing invalid, so it is drawn every frame.
    m_invalidPending = 0;
    m_allInvalid = 0;
    HDC source = SourceDC(image);
    if (!source)
        return S_OK;
    // 12. The hardware presenter, when its device is ready this frame.
    if (m_d3d && m_d3d->IsDeviceReady()) {
        if (HDC dc = m_d3d->GetBackDC()) {
            // The back buffer is drawn with no menu offset; the presenter gets m and the letterbox
            // height instead. A failed present marks everything invalid, so the next frame redraws
            // it all.
            Draw(dc, source, S, R, 0, scaled);
            m_d3d->ReleaseBackDC();
        }
        if (!m_d3d->Present(m, m_letterbox.bottom - m_letterbox.top, 0, &m_letterbox))
            Invalidate(nullptr);
        return S_OK;
    }
    // 13. GDI: an unscaled picture is drawn m rows higher.
    const HWND hwnd = m_link->GetHandle();
    HDC dc = GetDC(hwnd);
    if (!dc)
        return S_OK;
    Draw(dc, source, S, R, scaled ? 0 : m, scaled);
    ReleaseDC(hwnd, dc);
    return S_OK;
}

// Copies the changed frame area R from source to dc. Unscaled, screen point (x, y) shows frame
// point (x + S.left, y + S.top), and places with no frame pixel are black. Scaled, the source
// rectangle is stretched over the mode size. A source rectangle that misses the frame entirely
// paints the mode area white.
void VeskDisplayDx9::Draw(HDC dc, HDC source, const RECT& S, const RECT& R, int m, bool scaled)
{
    const int w = m_current.width;
    const int h = m_current.height;
    const RECT D0 = {0, 0, w, h};
    if (!scaled) {
        RECT T;
        if (!IntersectRects(&T, &S, &D0)) {
            FillRect(dc, &D0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            return;
        }
        // These values give how far S reaches past the screen on each side. S = {-80,0,560,480} on
        // 640 x 480 gives T = {0,0,560,480}, lx = 80 and rx = 0, so screen columns 0 to 79 are a
        // black margin.
        const int lx = T.left - S.left, ty = T.top - S.top;
        const int rx = S.right - T.right, by = S.bottom - T.bottom;
        // Screen point (x, y) shows frame point (x + S.left, y + S.top): the
        // changed frame area R is looked for at R moved by -S.
        const RECT shown = {D0.left + lx, D0.top + ty, D0.right + lx, D0.bottom + ty};
        const RECT changed = {R.left - S.left, R.top - S.top, R.right - S.left, R.bottom - S.top};
        RECT C, C2;
        if (IntersectRects(&C2, &shown, &D0) && IntersectRects(&C, &C2, &changed))
            BitBlt(dc, C.left, C.top - m, C.right - C.left, C.bottom - C.top, source, C.left + S.left,
                   C.top + S.top, SRCCOPY);
        const RECT D = {D0.left, D0.top, D0.right, D0.bottom - m};
        // The side strips leave out the top and bottom margins, so corners are not filled twice.
        // At most one of top and bottom, and one of left and right, is filled.
        const int top = std::max(ty, 0), bottom = std::max(by, 0);
        if (ty > 0)
            FillStrip(dc, {D.left, D.top, D.right, D.top + ty}, R, BLACK_BRUSH);
        else if (by > 0)
            FillStrip(dc, {D.left, D.bottom - by, D.right, D.bottom}, R, BLACK_BRUSH);
        if (lx > 0)
            FillStrip(dc, {D.left, D.top + top, D.left + lx, D.bottom - bottom}, R, BLACK_BRUSH);
        else if (rx > 0)
            FillStrip(dc, {D.right - rx, D.top + top, D.right, D.bottom - bottom}, R, BLACK_BRUSH);
        return;
    }
    const RECT frameArea = {0, 0, m_appliedLogical.width, m_appliedLogical.height};
    RECT Rs;
    if (!IntersectRects(&Rs, &S, &frameArea)) {
        FillRect(dc, &D0, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return;
    }
    // These are screen pixels per source pixel on each axis.
    const float fx = float(w) / float(S.right - S.left);
    const float fy = float(h) / float(S.bottom - S.top);
    const int x0 = int(std::trunc(float(Rs.left - S.left) * fx));
    const int y0 = int(std::trunc(float(Rs.top - S.top) * fy));
    // x1 and y1 are measured from S's far edge, so an Rs that reaches that edge lands exactly on w
    // or h. S = {-40,0,360,240} with w = 640 gives fx = 1.6 and Rs = {0,0,320,240}, so x0 = 64 and
    // x1 = -64 + 640 = 576; columns 0 to 63 and 576 to 639 are black.
    const int x1 = int(std::trunc(float(Rs.right - S.right) * fx)) + w;
    const int y1 = int(std::trunc(float(Rs.bottom - S.bottom) * fy)) + h;
    StretchBlt(dc, x0, y0, x1 - x0, y1 - y0, source, Rs.left, Rs.top, Rs.right - Rs.left, Rs.bottom - Rs.top,
               SRCCOPY);
    if (y0 > 0)
        FillStrip(dc, {0, 0, w, y0}, R, BLACK_BRUSH);
    if (y1 < h)
        FillStrip(dc, {0, y1, w, h}, R, BLACK_BRUSH);
    if (x0 > 0)
        FillStrip(dc, {0, std::max(y0, 0), x0, std::min(y1, h)}, R, BLACK_BRUSH);
    if (x1 < w)
        FillStrip(dc, {x1, std::max(y0, 0), w, std::min(y1, h)}, R, BLACK_BRUSH);
}

// Dispatches queued messages so the window can act on style and size changes during a switch. A
// WM_QUIT (GetMessage returning 0) is reposted, and an error (-1) stops the pumping.
void VeskDisplayDx9::PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            // A quit request met while switching modes is put back for the
            // application's own loop rather than swallowed here.
            PostQuitMessage(int(msg.wParam));
            return;
        }
        if (got < 0)
            return;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Works in two stages: the screen mode, then the window. An early VESK_E_FAIL in the screen stage
// leaves the window as it was.
HRESULT VeskDisplayDx9::ChangeDisplayMode(const DisplayMode& requested, const DisplayMode& current)
{
    Invalidate(nullptr);
    const HWND hwnd = m_link->GetHandle();
    const int w = requested.width, h = requested.height;
    int fw = 0, fh = 0;

    // First the screen mode.
    const bool flagChanges = requested.fullScreen != current.fullScreen;
    // Depth only matters when staying in full screen; a switch between window and full screen is
    // already covered by flagChanges.
    const bool depthChanges = requested.fullScreen && current.fullScreen && requested.depth != current.depth;
    if (flagChanges || depthChanges) {
        if (!requested.fullScreen) {
            if (m_d3d) {
                // When returning to a window with Direct3D, there are up to five tries 100 ms
                // apart, pumping messages in between, until SetWindowed succeeds. Another pause
                // follows whether or not it did. Under GDI, ChangeDisplaySettingsA(nullptr, 0)
                // restores the mode stored in the registry.
                for (int attempt = 0; attempt < 5; ++attempt) {
                    Sleep(100);
                    PumpMessages();
                    if (m_d3d->SetWindowed(w, h))
                        break;
                }
                Sleep(100);
                PumpMessages();
            } else {
                ChangeDisplaySettingsA(nullptr, 0);
                Sleep(100);
                PumpMessages();
            }
        } else if (m_desktopFullScreen) {
            // Desktop full screen never changes the screen mode; the presenter is only sized to
            // the mode in its windowed form.
            if (m_d3d)
                m_d3d->SetWindowed(w, h);
        } else {
            FrameSize(&fw, &fh);
            // The client area is sized to the mode, with the window topmost, before the screen
            // mode is switched.
            SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, w + fw, h + fh, SWP_NOMOVE);
            std::vector<ScreenModeEntry> modes;
            DEVMODEA dm{};
            for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &dm); ++i)
                modes.push_back({int32_t(dm.dmPelsWidth), int32_t(dm.dmPelsHeight), int32_t(dm.dmBitsPerPel)});
            if (modes.empty())
                return VESK_E_FAIL;
            // ChooseScreenMode picks an index from the enumerated modes for w, h and the requested
            // depth. The chosen entry's values, which may differ from w and h, are what
            // ChangeDisplaySettingsA gets.
            const int chosen = ChooseScreenMode(modes, w, h, requested.depth);
            if (chosen < 0)
                return VESK_E_FAIL;
            if (m_d3d) {
                if (!m_d3d->SetFullScreen(w, h, requested.depth, 0))
                    return VESK_E_FAIL;
            } else {
                DEVMODEA mode{};
                mode.dmSize = 156;
                mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
                mode.dmBitsPerPel = DWORD(modes[size_t(chosen)].depth);
                mode.dmPelsWidth = DWORD(modes[size_t(chosen)].width);
                mode.dmPelsHeight = DWORD(modes[size_t(chosen)].height);
                // CDS_FULLSCREEN makes the change temporary rather than storing it in the
                // registry.
                if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
                    return VESK_E_FAIL;
                Sleep(10);
            }
        }
    }

    // Then the window. Its enabled state is not the mode's to change: a
    // window disabled by an open settings sheet stays so until the sheet
    // enables it again (a whole new style would enable it under the sheet).
    const DWORD disabled = DWORD(GetWindowLongA(hwnd, GWL_STYLE)) & WS_DISABLED;
    // This is a borderless, visible popup that keeps the window's current disabled bit.
    const DWORD fullStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | disabled;
    if (requested.fullScreen && m_desktopFullScreen) {
        m_link->SetStyles(WS_EX_TOPMOST, fullStyle);
        PumpMessages();
        ShowWindow(hwnd, SW_MAXIMIZE);
        // The desktop is not changed: the window covers it at its own size.
        SetWindowFullScreen(hwnd, TRUE, 0, 0);
        PumpMessages();
        return S_OK;
    }
    if (requested.fullScreen) {
        m_link->SetStyles(WS_EX_TOPMOST, fullStyle);
        PumpMessages();
        SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, w, h, SWP_FRAMECHANGED);
        // The desktop's resolution is never changed: the window covers the
        // screen and shows the mode's picture scaled into it.
        SetWindowFullScreen(hwnd, TRUE, w, h);
        return S_OK;
    }
    SetWindowFullScreen(hwnd, FALSE, 0, 0);
    // The saved styles come back with WS_VISIBLE, and the saved disabled bit is replaced by the
    // current one.
    m_link->SetStyles(DWORD(m_savedExStyle), (DWORD(m_savedStyle) & ~WS_DISABLED) | WS_VISIBLE | disabled);
    PumpMessages();
    FrameSize(&fw, &fh);
    for (int i = 0; i < 2; ++i) {
        SetWindowPos(hwnd, HWND_NOTOPMOST, requested.x, requested.y, w + fw, h + fh, SWP_FRAMECHANGED);
        PumpMessages();
    }
    m_link->HideMenubar();
    SetWindowPos(hwnd, nullptr, requested.x, requested.y, w + fw, h + fh, SWP_NOZORDER);
    PumpMessages();
    RECT client{};
    GetClientRect(hwnd, &client);
    const int cw = client.right - client.left, ch = client.bottom - client.top;
    // If the window could not get the full client area, it is resized from the mode size and the
    // client size it did get, by way of ShrinkToProportions.
    if (cw > 0 && ch > 0 && (cw < w || ch < h)) {
        const SIZE fit = ShrinkToProportions(w, h, cw, ch);
        SetWindowPos(hwnd, nullptr, 0, 0, fit.cx + fw, fit.cy + fh, SWP_NOMOVE | SWP_NOZORDER);
        PumpMessages();
    }
    // The presenter's windowed size is set after the window has its final size, and the client
    // rectangle is written to the device log.
    if (m_d3d) {
        GetClientRect(hwnd, &client);
        WriteLog(DeviceLog, "(%d,%d,%d,%d)", client.left, client.top, client.right, client.bottom);
        if (!m_d3d->SetWindowed(w, h))
            return VESK_E_FAIL;
    }
    return S_OK;
}

// The link calls this for window messages. handled is set true where the message is answered here;
// where it is left alone, the link's own handling decides.
LRESULT VeskDisplayDx9::DisplayWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (message) {
    case WM_MOVE:
        // Only plain windowed moves outside a mode switch are recorded, in both current and
        // requested, so a later return to a window uses the last position.
        if (!m_modeChange && !m_current.fullScreen && !IsIconic(hwnd) && !IsZoomed(hwnd)) {
            RECT wr{};
            GetWindowRect(hwnd, &wr);
            m_current.x = m_requested.x = wr.left;
            m_current.y = m_requested.y = wr.top;
        }
        return 0;
    case WM_SIZE:
        if (m_d3d)
            m_d3d->OnResize();
        Invalidate(nullptr);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(hwnd, &ps);
        // Validates the paint region and only adds it to the invalid area; the next Frame draws
        // the picture.
        Invalidate(&ps.rcPaint);
        EndPaint(hwnd, &ps);
        handled = true;
        return 0;
    }
    case WM_ERASEBKGND:
        handled = true;
        // Erasing is reported as done without being done, so the picture is not cleared first.
        return 1;
    case WM_ACTIVATEAPP:
        // Losing activation in full screen requests windowed mode at the same size; the next Frame
        // applies it.
        if (wParam == 0 && m_requested.fullScreen)
            SetMode(m_requested.width, m_requested.height, m_requested.depth, false);
        if (!m_d3d) {
            handled = true;
        } else {
            if (IsIconic(hwnd))
                ShowWindow(hwnd, SW_RESTORE);
            Invalidate(nullptr);
        }
        return 0;
    case WM_GETMINMAXINFO:
        handled = true;
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // A double-click on a sizing border (HTLEFT to HTBOTTOMRIGHT) gives the window back the
        // mode's client size.
        if (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT) {
            m_link->HideMenubar();
            int fw = 0, fh = 0;
            FrameSize(&fw, &fh);
            SetWindowPos(hwnd, nullptr, 0, 0, m_current.width + fw, m_current.height + fh, SWP_NOMOVE | SWP_NOZORDER);
            handled = true;
        }
        return 0;
    case WM_SIZING: {
        m_link->HideMenubar();
        RECT* rect = static_cast<RECT*>(PointerFromLParam(lParam));
        if (rect) {
            int fw = 0, fh = 0;
            FrameSize(&fw, &fh);
            // The sizing rectangle is fitted within the virtual screen, or within the primary
            // screen when the virtual metrics are zero. FitSizingRect adjusts it in place for the
            // edge given in wParam.
            RECT screen = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
            int sw = GetSystemMetrics(SM_CXVIRTUALSCREEN), sh = GetSystemMetrics(SM_CYVIRTUALSCREEN);
            if (sw == 0 || sh == 0) {
                sw = GetSystemMetrics(SM_CXSCREEN);
                sh = GetSystemMetrics(SM_CYSCREEN);
            }
            screen.right = screen.left + sw;
            screen.bottom = screen.top + sh;
            FitSizingRect(rect, int(wParam), fw, fh, m_current.width, m_current.height, screen);
        }
        handled = true;
        return TRUE;
    }
    default:
        return 0;
    }
}

// Registers factory rows for the display and the 2D draw target. The array is static, so it exists
// for the program's lifetime.
void AddDisplayFactoryRows()
{
    static const EngineFactoryRow rows[] = {
        {kRowVeskDisplayDx9, &CLSID_VeskDisplayDx9, &MakeEngineFactory<VeskFactory<VeskDisplayDx9>>, nullptr},
        {kRowVeskDrawTarget2D, &CLSID_VeskDrawTarget2D, &MakeEngineFactory<VeskFactory<VeskDrawTarget2D>>, nullptr},
    };
    AddEngineFactoryRows(rows, sizeof rows / sizeof rows[0]);
}
