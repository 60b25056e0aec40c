// The hardware presenter: device set-up, texture, quad and present, with
// the device log lines of each step.
#include "graphics/GD3D9.h"

#include <algorithm>
#include <string>

#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"

namespace {

// Smallest power of two not below v, and 1 for v at or below 1: 640 gives 1024 and 480 gives 512.
// SetWindowed uses it for its second texture attempt.
int32_t NextPowerOfTwo(int32_t v)
{
    int32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

} // namespace

GD3D9::~GD3D9()
{
    // The DC is handed back through the surface first, then the texture and device references are
    // dropped. ReleaseDevice repeats the first two steps, so its order holds as well.
    ReleaseBackDC();
    m_texture.Reset();
    ReleaseDevice();
}

// Records the window and drops any earlier device and Direct3D object, then logs each mode. No
// device is made here: the first SetWindowed or SetFullScreen creates it. The result is true only
// when the Direct3D object exists.
bool GD3D9::Init(HWND window)
{
    m_window = window;
    ReleaseDevice();
    m_state = 0;
    // Direct3D comes with the platform layer: when it cannot be used here
    // (no OpenGL) that is the library being missing.
    m_d3d.Reset(Direct3DCreate9(D3D_SDK_VERSION));
    if (!m_d3d) {
        WriteLog(DeviceLog, "・Direct3D9の初期化...失敗(2)");
        return false;
    }
    WriteLog(DeviceLog, "・Direct3D9の初期化...完了");
    WriteLog(DeviceLog, "・Direct3D9の画面列挙");
    BuildModeList();
    int number = 1;
    for (const D3DModeEntry& e : m_modes) {
        char line[64];
        // One log line per mode in sorted order, numbered from 1, followed by every refresh rate
        // gathered for it.
        std::snprintf(line, sizeof line, "  [%3d]%4d*%4d  %2dbpp  ", number++, e.width, e.height, e.depth);
        std::string text = line;
        for (int32_t rate : e.refreshRates) {
            std::snprintf(line, sizeof line, "%3dhz ", rate);
            text += line;
        }
        WriteLog(DeviceLog, "%s", text.c_str());
    }
    return bool(m_d3d);
}

// Queries the default adapter for three formats and records which ones are available;
// SetFullScreen relies on those flags. Modes with the same size and depth are merged into one
// entry that collects their refresh rates.
void GD3D9::BuildModeList()
{
    m_has15 = m_has16 = m_has32 = 0;
    m_modes.clear();
    if (!m_d3d)
        return;
    struct Format {
        D3DFORMAT format;
        int32_t depth;
        uint8_t* available;
    };
    const Format formats[] = {
        {D3DFMT_X1R5G5B5, 15, &m_has15},
        {D3DFMT_R5G6B5, 16, &m_has16},
        {D3DFMT_X8R8G8B8, 32, &m_has32},
    };
    for (const Format& f : formats) {
        const UINT count = m_d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, f.format);
        // The flag is set from the count alone, even when later enumeration of each mode fails.
        if (count >= 1)
            *f.available = 1;
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode{};
            if (FAILED(m_d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, f.format, i, &mode)))
                continue;
            auto found = std::find_if(m_modes.begin(), m_modes.end(), [&](const D3DModeEntry& e) {
                return e.width == int32_t(mode.Width) && e.height == int32_t(mode.Height) && e.depth == f.depth;
            });
            if (found == m_modes.end()) {
                D3DModeEntry e;
                e.width = int32_t(mode.Width);
                e.height = int32_t(mode.Height);
                e.depth = f.depth;
                m_modes.push_back(e);
                found = m_modes.end() - 1;
            }
            found->refreshRates.push_back(int32_t(mode.RefreshRate));
        }
    }
    // Sorted by depth and then by area. The stable sort keeps equal areas in enumeration order.
    std::stable_sort(m_modes.begin(), m_modes.end(), [](const D3DModeEntry& a, const D3DModeEntry& b) {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        return int64_t(a.width) * a.height < int64_t(b.width) * b.height;
    });
}

// Also drops the Direct3D object, so after this no device can be created until Init runs again.
// SetWindowed and SetFullScreen then return false.
void GD3D9::ReleaseDevice()
{
    ReleaseBackDC();
    m_texture.Reset();
    m_quad.Reset();
    m_device.Reset();
    m_d3d.Reset();
}

// Copies the list into out and returns out.
std::vector<D3DModeEntry>& GD3D9::GetModeList(std::vector<D3DModeEntry>& out)
{
    out = m_modes;
    return out;
}

// The third argument is ignored. The back buffer format is left unknown so that the windowed
// device takes the desktop's format. m_params keeps these settings, and IsDeviceReady resets the
// device with them.
bool GD3D9::SetWindowed(int32_t width, int32_t height, int32_t)
{
    m_width = width;
    m_height = height;
    ReleaseBackDC();
    m_texture.Reset();
    WriteLog(DeviceLog, "・Windowモードへ変更");
    m_params = D3DPRESENT_PARAMETERS{};
    m_params.Windowed = TRUE;
    m_params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    m_params.SwapEffect = D3DSWAPEFFECT_COPY;
    m_params.BackBufferFormat = D3DFMT_UNKNOWN;
    m_params.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    OnPresentParameters(&m_params);
    if (m_device) {
        const HRESULT hr = m_device->Reset(&m_params);
        if (FAILED(hr)) {
            WriteLog(DeviceLog, "×デバイス再構成失敗(1)(%08X)", uint32_t(hr));
            return false;
        }
    } else {
        if (!m_d3d)
            return false;
        const HRESULT hr = m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                               D3DCREATE_SOFTWARE_VERTEXPROCESSING, &m_params, m_device.Out());
        if (FAILED(hr)) {
            WriteLog(DeviceLog, "×デバイス作成失敗(0)(%08X)", uint32_t(hr));
            return false;
        }
    }
    // The picture texture is created in the managed pool, which survives Reset. When the exact
    // size fails, power-of-two sides are tried. Present then samples only the used part: 640x480
    // in a 1024x512 texture gives u 0.625 and v 0.9375.
    HRESULT hr = m_device->CreateTexture(UINT(width), UINT(height), 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                         m_texture.Out(), nullptr);
    if (FAILED(hr)) {
        WriteLog(DeviceLog, "×バックバッファ作成失敗(0)[%d,%d](%08X)", width, height, uint32_t(hr));
        const int32_t w2 = NextPowerOfTwo(width);
        const int32_t h2 = NextPowerOfTwo(height);
        hr = m_device->CreateTexture(UINT(w2), UINT(h2), 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, m_texture.Out(),
                                     nullptr);
        if (FAILED(hr)) {
            WriteLog(DeviceLog, "×バックバッファ作成失敗(1)[%d,%d](%08X)", w2, h2, uint32_t(hr));
            return false;
        }
    }
    D3DSURFACE_DESC desc{};
    m_texture->GetLevelDesc(0, &desc);
    WriteLog(DeviceLog, "○バックバッファ作成完了)[%d,%d]", int(desc.Width), int(desc.Height));
    WriteLog(DeviceLog, "・Windowモードへ変更完了");
    // State 1 is windowed with a texture; OnResize acts only in this state.
    m_state = 1;
    return true;
}

bool GD3D9::SetFullScreen(int32_t width, int32_t height, int32_t depth, int32_t refreshRate)
{
    m_width = width;
    m_height = height;
    ReleaseBackDC();
    m_texture.Reset();
    WriteLog(DeviceLog, "・フルスクリーンモードへ変更(%d,%d %dbpp %dHz)", width, height, depth, refreshRate);
    // The depths tried for each request, first choice first; a fallback
    // starts the change again at that depth.
    static const int32_t kFrom15[3] = {15, 16, 32}, kFrom16[3] = {16, 15, 32}, kFrom32[3] = {32, 15, 16};
    // A request of 24 follows the 32-bit order. Any depth other than 15, 16, 24 or 32 fails.
    const int32_t* order = depth == 15                 ? kFrom15
                           : depth == 16               ? kFrom16
                           : depth == 24 || depth == 32 ? kFrom32
                                                        : nullptr;
    if (!order)
        return false;
    // Every depth other than 15 and 16 reads the 32-bit flag.
    auto has = [this](int32_t d) { return (d == 15 ? m_has15 : d == 16 ? m_has16 : m_has32) != 0; };
    const int32_t* chosen = std::find_if(order, order + 3, has);
    if (chosen == order + 3)
        return false;
    // The recursion ends after one step, because the chosen depth is available and comes first in
    // its own order. For example, 16 with only 15 available restarts at 15.
    if (chosen != order)
        return SetFullScreen(width, height, *chosen, refreshRate);
    const D3DFORMAT format = *chosen == 15 ? D3DFMT_X1R5G5B5 : *chosen == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = UINT(width);
    params.BackBufferHeight = UINT(height);
    params.BackBufferFormat = format;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_COPY;
    params.Windowed = FALSE;
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    params.FullScreen_RefreshRateInHz = UINT(refreshRate);
    params.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    OnPresentParameters(&params);
    // The texture was released above and none is made for full screen. GetBackDC then draws into
    // the back buffer, and Present skips the quad.
    if (m_device) {
        const HRESULT hr = m_device->Reset(&params);
        if (FAILED(hr)) {
            WriteLog(DeviceLog, "×デバイス再構成失敗(%08X)", uint32_t(hr));
            return false;
        }
    } else {
        if (!m_d3d)
            return false;
        const HRESULT hr = m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                               D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, m_device.Out());
        if (FAILED(hr)) {
            WriteLog(DeviceLog, "×デバイス作成失敗(%08X)", uint32_t(hr));
            return false;
        }
    }
    m_state = 2;
    WriteLog(DeviceLog, "・フルスクリーンモードへ変更完了");
    return true;
}

void GD3D9::OnResize()
{
    // Rebuilds the windowed device and texture at the last size. The depth argument is unused.
    if (m_state == 1)
        SetWindowed(m_width, m_height, 32);
}

// A lost device reports not ready and is retried on a later call. A device that can be reset is
// reset with m_params, the last windowed settings. Every other result counts as ready.
bool GD3D9::IsDeviceReady()
{
    if (!m_device)
        return false;
    const HRESULT hr = m_device->TestCooperativeLevel();
    if (hr == D3DERR_DEVICELOST)
        return false;
    if (hr == D3DERR_DEVICENOTRESET) {
        const HRESULT reset = m_device->Reset(&m_params);
        if (FAILED(reset)) {
            WriteLog(SystemLog, "DeviceResetError(%08X)", uint32_t(reset));
            return false;
        }
    }
    return true;
}

HDC GD3D9::GetBackDC()
{
    // Only one DC is held at a time. It stays held until the next GetBackDC, ReleaseBackDC, mode
    // change or destruction.
    ReleaseBackDC();
    if (!m_device)
        return nullptr;
    HRESULT hr;
    // Windowed drawing goes into texture level 0; without a texture, drawing goes into the back
    // buffer.
    if (m_texture)
        hr = m_texture->GetSurfaceLevel(0, m_surface.Out());
    else
        hr = m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, m_surface.Out());
    if (FAILED(hr) || !m_surface) {
        m_surface.Reset();
        return nullptr;
    }
    // When GetDC fails, the surface is dropped as well, so no half-held state remains.
    if (FAILED(m_surface->GetDC(&m_surfaceDC))) {
        m_surfaceDC = nullptr;
        m_surface.Reset();
        return nullptr;
    }
    return m_surfaceDC;
}

void GD3D9::ReleaseBackDC()
{
    // Can be called repeatedly; when nothing is held, it only clears the fields.
    if (m_surface && m_surfaceDC)
        m_surface->ReleaseDC(m_surfaceDC);
    m_surfaceDC = nullptr;
    m_surface.Reset();
}

bool GD3D9::Present(int32_t menuOffset, int32_t viewportHeight, int32_t, const RECT* viewport)
{
    if (!IsDeviceReady())
        return false;
    if (m_texture) {
        // Without a viewport, the picture is drawn at 0,0 in its own size.
        float left = 0, top = 0, right = float(m_width), bottom = float(m_height);
        if (viewport) {
            left = float(viewport->left);
            top = float(viewport->top);
            right = float(viewport->right);
            bottom = float(viewport->bottom);
        }
        const float scale = (right - left) / float(m_width);
        // Point filtering is used only for whole-number scales. A viewport 1280 wide for 640 gives
        // 2.0 and point filtering; 960 gives 1.5 and linear filtering.
        const DWORD filter = scale == float(int64_t(scale)) ? D3DTEXF_POINT : D3DTEXF_LINEAR;
        D3DSURFACE_DESC desc{};
        m_texture->GetLevelDesc(0, &desc);
        const float uR = float(m_width) / float(desc.Width);
        const float vB = float(m_height) / float(desc.Height);
        // The top texture coordinate is menuOffset / (menuOffset + viewportHeight): 20 and 460
        // give about 0.042. A zero sum gives 0 and avoids dividing by zero.
        const float vT = (menuOffset + viewportHeight) != 0
                             ? float(menuOffset) / float(menuOffset + viewportHeight)
                             : 0.0f;
        lastRightU = uR;
        lastTopV = vT;
        lastBottomV = vB;
        lastFilter = filter;
        // One buffer for the device's life: a managed one outlives device resets.
        if (!m_quad && FAILED(m_device->CreateVertexBuffer(96, 0, D3DFVF_XYZRHW | D3DFVF_TEX1, D3DPOOL_MANAGED,
                                                           m_quad.Out(), nullptr)))
            return false;
        float* v = nullptr;
        // If Lock fails, the quad from the previous present is drawn again.
        if (SUCCEEDED(m_quad->Lock(0, 0, reinterpret_cast<void**>(&v), 0))) {
            // The four vertices form a strip: top-left, top-right, bottom-left, bottom-right. Each
            // has x, y, z 0.5, rhw 1, u and v. The -0.5 shift lines texel centres up with pixel
            // centres, as Direct3D 9 requires for pretransformed vertices.
            const float quad[24] = {
                left - 0.5f,  top - 0.5f,    0.5f, 1.0f, 0.0f, vT, //
                right - 0.5f, top - 0.5f,    0.5f, 1.0f, uR,   vT, //
                left - 0.5f,  bottom - 0.5f, 0.5f, 1.0f, 0.0f, vB, //
                right - 0.5f, bottom - 0.5f, 0.5f, 1.0f, uR,   vB,
            };
            std::copy(quad, quad + 24, v);
            m_quad->Unlock();
        }
        // The target is cleared to opaque black so the letterbox margins outside the quad are
        // black.
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        m_device->BeginScene();
        m_device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        m_device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        m_device->SetTexture(0, m_texture.Get());
        // The stride is 24 bytes, six floats per vertex, matching the 96-byte buffer of four
        // vertices.
        m_device->SetStreamSource(0, m_quad.Get(), 0, 24);
        m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
        m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        m_device->EndScene();
    }
    // Presents even without a texture, which shows whatever was drawn into the full-screen back
    // buffer.
    const HRESULT hr = m_device->Present(nullptr, nullptr, nullptr, nullptr);
    // A device lost here returns false; the next IsDeviceReady handles the reset.
    if (hr == D3DERR_DEVICELOST)
        return false;
    if (hr == D3DERR_DRIVERINTERNALERROR) {
        WriteLog(SystemLog, "PresentError(%08X)", uint32_t(hr));
        FatalError("致命的エラーが発生しました。復旧できません。(%08X)", uint32_t(hr));
    }
    return true;
}
