// GD3D9: the display's hardware presenter. It lists the adapter's modes,
// makes one device for the window (windowed, or full screen with a back
// buffer), keeps one texture the frame is copied into through its DC, and
// shows it as one textured quad scaled into the window (point filtering at
// whole-number scales, else linear). A lost device is reset. Every step
// writes a line to the device log; reset and present errors go to the
// system log. Owned by the display; main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/VeskObject.h"
#include "platform/Direct3D.h"
#include "platform/Win32Types.h"

// A counted reference to one of the presenter's objects.
template <class T>
class D3DRef {
public:
    D3DRef() = default;
    ~D3DRef() { Reset(); }
    D3DRef(const D3DRef&) = delete;
    D3DRef& operator=(const D3DRef&) = delete;

    void Reset(T* p = nullptr)
    {
        if (m_p)
            m_p->Release();
        m_p = p;
    }
    T** Out()
    {
        Reset();
        return &m_p;
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

struct D3DModeEntry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0; // 15, 16 or 32
    std::vector<int32_t> refreshRates;
};

class GD3D9 : public VeskObject {
public:
    GD3D9() = default;
    ~GD3D9() override;

    // Starts Direct3D for the window and lists its modes. False when it is
    // not available (the display then stays on GDI).
    virtual bool Init(HWND window);
    virtual void ReleaseDevice();
    virtual std::vector<D3DModeEntry>& GetModeList(std::vector<D3DModeEntry>& out);
    virtual bool SetFullScreen(int32_t width, int32_t height, int32_t depth, int32_t refreshRate);
    virtual bool SetWindowed(int32_t width, int32_t height, int32_t depth = 32);
    virtual void OnResize();
    // Draws the texture into the viewport (null: width x height at 0, 0),
    // skipping the top menuOffset / (menuOffset + viewportHeight) of the
    // picture, and presents.
    virtual bool Present(int32_t menuOffset, int32_t viewportHeight, int32_t unused, const RECT* viewport);
    virtual bool IsDeviceReady();
    virtual IDirect3D9* GetDirect3D() { return m_d3d.Get(); }
    virtual IDirect3DDevice9* GetDevice() { return m_device.Get(); }
    // A DC on the texture's surface (or the back buffer in full screen);
    // null when there is none. Released with ReleaseBackDC.
    virtual HDC GetBackDC();
    virtual void ReleaseBackDC();
    virtual bool IsAvailable() { return true; }
    virtual void OnHook1() {}
    // Sees the presentation parameters before each device creation or reset.
    virtual void OnPresentParameters(D3DPRESENT_PARAMETERS*) {}

    int32_t GetStateForTesting() const { return m_state; }
    // The texture coordinates and filter of the last quad drawn.
    float lastRightU = 0, lastTopV = 0, lastBottomV = 0;
    DWORD lastFilter = 0;

private:
    void BuildModeList();

    int32_t m_state = 0;
    uint8_t m_has15 = 0;
    uint8_t m_has16 = 0;
    uint8_t m_has32 = 0;
    D3DPRESENT_PARAMETERS m_params{};
    HWND m_window = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    D3DRef<IDirect3D9> m_d3d;
    D3DRef<IDirect3DDevice9> m_device;
    D3DRef<IDirect3DTexture9> m_texture;
    D3DRef<IDirect3DVertexBuffer9> m_quad; // the quad Present draws
    D3DRef<IDirect3DSurface9> m_surface;
    HDC m_surfaceDC = nullptr;
    std::vector<D3DModeEntry> m_modes;
};
