// Private to the layer: the objects behind HDC and HBITMAP, and the
// canvases that copies read from and write to. The hardware presenter makes
// DCs over its own staging pictures with these.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Gdi.h"

class QImage;
class QPainter;
class QRect;

namespace platform_internal {

// Pixels a DC draws into (device pixels), and how its client coordinates
// map onto them: device = offset + client x scale.
struct Canvas {
    uint32_t* pixels = nullptr;
    int pitch = 0; // in pixels
    int width = 0;
    int height = 0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    int depth = 32; // 15 or 16: written pixels are reduced
};

// Where a picture goes in a device area of another size: scaled to fit with
// its proportions kept, and centred with its top-left corner on a whole
// pixel (black bars where the shapes differ).
struct FitPlacement {
    double scale;
    double left;
    double top;
};
FitPlacement FitPicture(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight);

// The bounds of the device pixels that writes through a DC changed
// (left and top inclusive, right and bottom exclusive); empty while every
// write left the pixels as they were.
struct PixelBounds {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    void Add(int l, int t, int r, int b)
    {
        if (r <= l || b <= t)
            return;
        if (Empty()) {
            *this = {l, t, r, b};
            return;
        }
        left = l < left ? l : left;
        top = t < top ? t : top;
        right = r > right ? r : right;
        bottom = b > bottom ? b : bottom;
    }
};

// A DC over a canvas that someone else owns (the presenter's staging
// picture). Deleted with DeleteDC.
HDC CreateCanvasDC(const Canvas& canvas);
// What the writes through a DC changed so far.
PixelBounds ChangedPixels(HDC dc);

// Paints the part of the window's picture under area (widget
// coordinates); false when the window has no picture of the widget's
// present size (the caller then paints black and asks for WM_PAINT).
bool PaintWindowPicture(HWND hwnd, QPainter& painter, const QRect& area);
// Copies what the window's OpenGL view shows on the screen over a picture
// of the window's widget (device pixels); false when no view is shown.
// Implemented by the OpenGL presenter.
bool OverlayPresentedPicture(HWND hwnd, QImage* image);
// Whether the program put the window in full screen (SetWindowFullScreen)
// and has not taken it out again. The toolkit's own state of the window
// follows the window manager's reports, which come late and pass through
// other states (maximised, normal) on the way: this is what the program
// asked for, the same at every moment.
bool CoversScreen(HWND hwnd);
// The client size of a window shown full screen with a picture; false
// when the window is not.
bool FullScreenClientSize(HWND hwnd, RECT* rect);
// A widget point (logical widget coordinates) as the client point the
// program sees (picture coordinates while full screen): the mouse
// messages' points and ScreenToClient.
void MapWidgetPointToClient(HWND hwnd, int* x, int* y);
// The other way, for ClientToScreen: the widget point shown at a client
// point's place.
void MapClientPointToWidget(HWND hwnd, int* x, int* y);

} // namespace platform_internal

struct HFONT__;

struct HBITMAP__ {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> store;
    HDC selectedIn = nullptr;
};

struct HDC__ {
    enum Kind { kMemory, kWindow, kCanvas } kind = kMemory;
    HBITMAP bitmap = nullptr;
    HFONT__* font = nullptr;          // memory DCs: the selected font
    HWND hwnd = nullptr;
    platform_internal::Canvas canvas; // kCanvas and kWindow
    platform_internal::PixelBounds changed; // device pixels the writes changed
    bool wrote = false;                     // a write was made, changing or not
};
