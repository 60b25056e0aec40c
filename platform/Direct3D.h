// The hardware presenter in the shape of Direct3D 9, as far as the
// display's hardware back end uses it: one device on a window, one texture
// (or, in full screen, the back buffer) whose surface is drawn into through
// a DC, one vertex buffer holding a textured quad in screen pixels, present,
// and a device that can be lost and reset.
//
// It is OpenGL through Qt underneath: the device is a GL window covering the
// window's client area (mouse and keyboard go on to the window; a present
// draws and shows only the rows of the picture that changed), a texture
// is a GL texture with its pixels kept in memory (so it survives a reset, as
// a managed texture does), and losing the GL context is losing the device:
// TestCooperativeLevel then answers D3DERR_DEVICENOTRESET until Reset has
// made the GL objects again. Screen coordinates of vertices are client
// coordinates; the quad is drawn in the device pixels of the window. A full
// screen device has a back buffer of the mode's size, shown scaled into the
// window with its proportions kept; at 15 or 16 bits what is drawn into it
// is reduced to 5-5-5 or 5-6-5 colour.
//
// Objects count references: the creator's reference is released with
// Release. Main thread only.
#pragma once

#include <cstdint>

#include "platform/Win32Types.h"

enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
};

#define D3D_SDK_VERSION 32u
#define D3DADAPTER_DEFAULT 0u
#define D3DDEVTYPE_HAL 1u
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020u
#define D3DPRESENTFLAG_LOCKABLE_BACKBUFFER 0x00000001u
#define D3DSWAPEFFECT_COPY 3u
#define D3DPRESENT_INTERVAL_DEFAULT 0u
#define D3DPOOL_DEFAULT 0u
#define D3DPOOL_MANAGED 1u
#define D3DFVF_XYZRHW 0x004u
#define D3DFVF_TEX1 0x100u
#define D3DTEXF_POINT 1u
#define D3DTEXF_LINEAR 2u
#define D3DSAMP_MAGFILTER 5u
#define D3DSAMP_MINFILTER 6u
#define D3DPT_TRIANGLESTRIP 5u
#define D3DCLEAR_TARGET 0x00000001u
#define D3DBACKBUFFER_TYPE_MONO 0u

#define D3D_OK ((HRESULT)0)
#define D3DERR_DEVICELOST ((HRESULT)0x88760868)
#define D3DERR_DEVICENOTRESET ((HRESULT)0x88760869)
#define D3DERR_DRIVERINTERNALERROR ((HRESULT)0x88760827)
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086C)
#define D3DERR_NOTAVAILABLE ((HRESULT)0x8876086A)
#define D3DERR_OUTOFVIDEOMEMORY ((HRESULT)0x8876017C)

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    UINT MultiSampleType;
    DWORD MultiSampleQuality;
    UINT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    UINT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    UINT Width;
    UINT Height;
};

class IDirect3DUnknown9 {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IDirect3DUnknown9() = default;
};

class IDirect3DSurface9 : public IDirect3DUnknown9 {
public:
    // A DC drawing into the surface; what is drawn is shown by the next
    // present. One DC at a time.
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;
};

class IDirect3DTexture9 : public IDirect3DUnknown9 {
public:
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
};

class IDirect3DVertexBuffer9 : public IDirect3DUnknown9 {
public:
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DDevice9 : public IDirect3DUnknown9 {
public:
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    // X8R8G8B8 only, one level.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  UINT pool, IDirect3DTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, UINT type, IDirect3DSurface9** surface) = 0;
    // fvf XYZRHW | TEX1 only (24-byte vertices).
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, UINT pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
    virtual HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, DWORD color, float z, DWORD stencil) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, DWORD type, DWORD value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT DrawPrimitive(UINT type, UINT start, UINT count) = 0;
    // Shows the scene drawn since the last present (windowed), or the back
    // buffer (full screen). Arguments must be null.
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND window, const void* dirty) = 0;
};

class IDirect3D9 : public IDirect3DUnknown9 {
public:
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CreateDevice(UINT adapter, UINT type, HWND focusWindow, DWORD flags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;
};

// nullptr when OpenGL cannot be used here (no display, or no GL context can
// be made).
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

// ---- For tests -------------------------------------------------------------

// Makes the device lost: TestCooperativeLevel and Present answer
// D3DERR_DEVICELOST once, then D3DERR_DEVICENOTRESET until Reset.
void SimulateDeviceLossForTesting(IDirect3DDevice9* device);
// While set, textures whose sides are not powers of two are refused.
void SetPowerOfTwoTexturesOnlyForTesting(bool on);
// Modes Direct3D lists from now on for each format (nullptr/0: the screen's
// own), so that mode lists and format fallbacks can be tested.
void SetAdapterModesForTesting(D3DFORMAT format, const D3DDISPLAYMODE* modes, UINT count);
void ResetAdapterModesForTesting();
// What a device has drawn into its window so far: pictures drawn whole and
// pictures drawn in part (the band of rows that changed), the area drawn
// last (device pixels of the window, right and bottom exclusive) and the
// texture rows sent to OpenGL.
struct PresentCountsForTesting {
    int whole = 0;
    int partial = 0;
    RECT lastArea{0, 0, 0, 0};
    int uploadedRows = 0;
};
PresentCountsForTesting GetPresentCountsForTesting(IDirect3DDevice9* device);
