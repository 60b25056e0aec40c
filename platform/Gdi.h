// GDI: device contexts, DIB sections, BitBlt and StretchBlt, brushes, the
// paint calls, and the display settings, in the Win32 shape the display
// uses.
//
// A DIB section is 32-bit top-down memory that the program draws into and
// a memory DC can copy from. A window DC draws into the window's picture: a
// store of the window's size in device pixels, painted into the window as
// it is (so on a high-DPI screen a copy is stretched, nearest neighbour, by
// the device pixel ratio, and mouse positions arrive in the same client
// coordinates the copies are given in). Copies are always nearest
// neighbour.
//
// Display settings never change the desktop. ChangeDisplaySettingsA records
// the mode asked for; a window put into full screen with SetWindowFullScreen
// then covers the screen without a frame, its client area reads as the
// mode's size, and its picture is scaled to the screen with its proportions
// kept (black bars where the shapes differ). While the recorded mode has 15
// or 16 bits, everything drawn into a window is reduced to 5-5-5 or 5-6-5
// colour as such a screen would show it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Win32Types.h"

typedef struct HBITMAP__* HBITMAP;
typedef void* HGDIOBJ;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // negative: rows top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    DWORD bmiColors[1];
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

struct DEVMODEA {
    WORD dmSize;
    DWORD dmFields;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFrequency;
};

#define BI_RGB 0u
#define DIB_RGB_COLORS 0u
#define SRCCOPY 0x00CC0020u
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define DM_BITSPERPEL 0x00040000u
#define DM_PELSWIDTH 0x00080000u
#define DM_PELSHEIGHT 0x00100000u
#define DM_DISPLAYFREQUENCY 0x00400000u
#define CDS_FULLSCREEN 0x00000004u
#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_BADMODE (-2)
#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
// WM_SIZING edges
#define WMSZ_LEFT 1
#define WMSZ_RIGHT 2
#define WMSZ_TOP 3
#define WMSZ_TOPLEFT 4
#define WMSZ_TOPRIGHT 5
#define WMSZ_BOTTOM 6
#define WMSZ_BOTTOMLEFT 7
#define WMSZ_BOTTOMRIGHT 8
#define WM_NCLBUTTONDBLCLK 0x00A3
// WM_NCHITTEST sizing borders
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17

// Only 32-bit top-down (negative biHeight) BI_RGB sections are made; bits
// receives the top row's first pixel, rows follow at width x 4 bytes. The
// memory is zero-filled. nullptr on other formats or bad arguments.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// A memory DC (dc must be nullptr); draws into the bitmap selected into it.
HDC CreateCompatibleDC(HDC dc);
// The port's own: a memory DC over 32-bit pixels (rows top-down, pitch in
// bytes) that the caller owns and keeps alive while the DC lives, for
// images whose store is plain memory. Deleted with DeleteDC.
HDC CreateMemoryDCOverPixels(void* pixels, int width, int height, int pitch);
// Selects a bitmap into a memory DC; returns the previous one (nullptr when
// none). Brushes need no selecting.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a bitmap (not while selected: FALSE). Stock objects are kept.
BOOL DeleteObject(HGDIOBJ object);
BOOL DeleteDC(HDC dc);
HGDIOBJ GetStockObject(int which);

// A DC drawing into the window's picture; nullptr for a window that is not
// live. Shown once released.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// Marks the window painted and gives a DC whose rcPaint is the client area.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

// SRCCOPY only. The source must be a memory DC (or a hardware surface's
// DC); areas outside the source read as black.
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1,
                DWORD rop);
// Fills with a stock brush (black or white).
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// Modes of the screen: its own size and the usual smaller sizes, each at
// 16, 24 and 32 bits. FALSE past the last index. ENUM_CURRENT_SETTINGS: the
// recorded mode (or the screen's own).
BOOL EnumDisplaySettingsA(const char* device, DWORD index, DEVMODEA* mode);
// devMode nullptr: back to the desktop's mode. Otherwise records the mode
// (DISP_CHANGE_BADMODE when the screen lists none of that size and depth).
LONG ChangeDisplaySettingsA(DEVMODEA* devMode, DWORD flags);
int GetSystemMetrics(int index);

// ---- The port's own calls ---------------------------------------------------

// Shows a top-level window full screen (frameless, covering its screen)
// with a picture of pictureWidth x pictureHeight scaled into it, or back as
// a normal window (on FALSE). While full screen, GetClientRect reads
// pictureWidth x pictureHeight, and mouse messages, ScreenToClient and
// ClientToScreen give points in the picture's coordinates: a screen point
// reads as the picture's pixel shown there. A picture size of 0 x 0 shows
// the window full screen at the screen's own size, unscaled.
BOOL SetWindowFullScreen(HWND hwnd, BOOL fullScreen, int pictureWidth, int pictureHeight);
// The number of device pixels per client unit of the window (2 on a
// high-DPI screen shown at twice the size, 1 elsewhere).
double GetWindowDevicePixelRatio(HWND hwnd);
// Maps a point between the window's client coordinates and the device
// pixels of its picture (the mapping the presentation and the mouse use):
// the first device pixel that shows a client pixel, and the client pixel a
// device pixel shows.
POINT ClientToDevicePixel(HWND hwnd, POINT client);
POINT DevicePixelToClient(HWND hwnd, POINT device);
// Reduces a pixel word to what a 15-bit (5-5-5) or 16-bit (5-6-5) screen
// shows (each channel's top bits, repeated into the low ones); other depths
// leave it as it is. The top byte becomes 0xFF.
uint32_t QuantizePixel(uint32_t argb, int depth);

// For tests: the picture as last painted into the window, in device pixels
// (0xFFRRGGBB words, rows top-down); FALSE when there is none.
BOOL CaptureWindowPicture(HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height);
