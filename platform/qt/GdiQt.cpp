// GDI over plain memory and Qt: DIB sections are vectors of pixel words,
// a window's picture is a QImage in device pixels that the widget paints,
// and copies are nearest-neighbour loops written here so that every path
// gives the same pixels.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/Fonts.h"
#include "platform/Gdi.h"
#include "platform/Window.h"
#include "platform/qt/GdiInternal.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/WindowInternal.h"
#include "platform/qt/WindowWidget.h"

using platform_internal::Canvas;

namespace {

// The mode ChangeDisplaySettingsA recorded (0 x 0: the desktop's own).
DEVMODEA g_recordedMode{};

struct StockBrush {
    uint32_t color;
};
StockBrush g_whiteBrush{0xFFFFFFFFu};
StockBrush g_blackBrush{0xFF000000u};

// The picture of a window and, while it is full screen, the picture size.
struct WindowPicture {
    QImage image; // Format_RGB32, device pixels
    bool fullScreen = false;
    int pictureWidth = 0;
    int pictureHeight = 0;
    bool painted = false; // the image holds what the program drew
    bool unseen = false;  // the widget last painted black in its place
    bool coversScreen = false;
    QRect normalGeometry; // before it covered the screen
    QPoint normalFrame;   // the frame's place given then
};

std::map<HWND, WindowPicture>& Pictures()
{
    static std::map<HWND, WindowPicture> pictures;
    return pictures;
}

// Forgets a window's picture when its widget goes.
WindowPicture& PictureOf(HWND hwnd)
{
    auto found = Pictures().find(hwnd);
    if (found != Pictures().end())
        return found->second;
    WindowPicture& p = Pictures()[hwnd];
    QObject::connect(hwnd->widget, &QObject::destroyed, [hwnd] { Pictures().erase(hwnd); });
    return p;
}

int RecordedDepth()
{
    return g_recordedMode.dmPelsWidth ? int(g_recordedMode.dmBitsPerPel) : 32;
}

// The client mapping of a window's picture at the widget's present size
// (no pixels).
Canvas WindowMapping(HWND hwnd)
{
    QWidget* w = hwnd->widget;
    WindowPicture& pic = PictureOf(hwnd);
    const double dpr = w->devicePixelRatioF();
    const int dw = std::max(1, int(std::lround(w->width() * dpr)));
    const int dh = std::max(1, int(std::lround(w->height() * dpr)));
    Canvas c;
    c.width = dw;
    c.height = dh;
    c.depth = RecordedDepth();
    if (pic.fullScreen && pic.pictureWidth > 0 && pic.pictureHeight > 0) {
        const platform_internal::FitPlacement fit =
            platform_internal::FitPicture(dw, dh, pic.pictureWidth, pic.pictureHeight);
        c.scaleX = c.scaleY = fit.scale;
        c.offsetX = fit.left;
        c.offsetY = fit.top;
    } else {
        c.scaleX = c.scaleY = dpr;
    }
    return c;
}

// The device-pixel canvas of a window's picture (re-made, black, when the
// widget's size changed) and its client mapping.
Canvas WindowCanvas(HWND hwnd)
{
    Canvas c = WindowMapping(hwnd);
    WindowPicture& pic = PictureOf(hwnd);
    if (pic.image.width() != c.width || pic.image.height() != c.height) {
        pic.image = QImage(c.width, c.height, QImage::Format_RGB32);
        pic.image.fill(Qt::black);
        pic.painted = false;
    }
    c.pixels = reinterpret_cast<uint32_t*>(pic.image.bits());
    c.pitch = int(pic.image.bytesPerLine() / 4);
    return c;
}

// The canvas a DC reads from or writes to.
bool CanvasOf(HDC dc, Canvas* out)
{
    if (!dc)
        return false;
    switch (dc->kind) {
    case HDC__::kMemory:
        if (!dc->bitmap)
            return false;
        *out = Canvas();
        out->pixels = dc->bitmap->store.data();
        out->pitch = dc->bitmap->width;
        out->width = dc->bitmap->width;
        out->height = dc->bitmap->height;
        return true;
    case HDC__::kWindow:
        if (!platform_internal::IsLive(dc->hwnd))
            return false;
        dc->canvas = WindowCanvas(dc->hwnd);
        *out = dc->canvas;
        return true;
    case HDC__::kCanvas:
        *out = dc->canvas;
        return out->pixels != nullptr;
    }
    return false;
}

// The device pixels [first, last) that client coordinates [a, b) cover.
void DeviceSpan(double a, double b, double scale, double offset, int limit, int* first, int* last)
{
    *first = std::max(0, int(std::ceil(offset + a * scale - 0.5)));
    *last = std::min(limit, int(std::ceil(offset + b * scale - 0.5)));
}

// The client pixel that device pixel d shows: the one under its centre, as
// the copies below draw it.
int ClientPixelShownAt(int d, double scale, double offset)
{
    return int(std::floor((d + 0.5 - offset) / scale));
}

// The first device pixel that shows client pixel c.
int FirstDevicePixelShowing(int c, double scale, double offset)
{
    return int(std::ceil(offset + c * scale - 0.5));
}

// A write through dc is done; changed holds the device pixels whose value
// it changed.
void MarkPainted(HDC dc, const platform_internal::PixelBounds& changed)
{
    dc->changed.Add(changed.left, changed.top, changed.right, changed.bottom);
    dc->wrote = true;
    if (dc->kind == HDC__::kWindow && platform_internal::IsLive(dc->hwnd))
        PictureOf(dc->hwnd).painted = true;
}

// Copies n pixels made opaque; true when a destination pixel changed.
bool CopyRowOpaque(uint32_t* to, const uint32_t* from, int n)
{
    int i = 0;
    uint32_t differ = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    __m128i differs = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i p = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), opaque);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        differs = _mm_or_si128(differs, _mm_xor_si128(p, old));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), p);
    }
    differ = _mm_movemask_epi8(_mm_cmpeq_epi32(differs, _mm_setzero_si128())) != 0xFFFF ? 1u : 0u;
#endif
    for (; i < n; ++i) {
        const uint32_t p = from[i] | 0xFF000000u;
        differ |= p ^ to[i];
        to[i] = p;
    }
    return differ != 0;
}

} // namespace

namespace platform_internal {

FitPlacement FitPicture(int areaWidth, int areaHeight, int pictureWidth, int pictureHeight)
{
    const double s = std::min(double(areaWidth) / pictureWidth, double(areaHeight) / pictureHeight);
    return {s, std::floor((areaWidth - pictureWidth * s) / 2), std::floor((areaHeight - pictureHeight * s) / 2)};
}

HDC CreateCanvasDC(const Canvas& canvas)
{
    HDC dc = new HDC__();
    dc->kind = HDC__::kCanvas;
    dc->canvas = canvas;
    return dc;
}

PixelBounds ChangedPixels(HDC dc)
{
    return dc ? dc->changed : PixelBounds();
}

bool PaintWindowPicture(HWND hwnd, QPainter& painter, const QRect& area)
{
    auto found = Pictures().find(hwnd);
    if (found == Pictures().end())
        return false;
    // Black is painted in place of the picture: the next picture drawn is
    // shown whole, even where it equals what the image held.
    found->second.unseen = true;
    if (!found->second.painted)
        return false;
    QWidget* w = hwnd->widget;
    const double dpr = w->devicePixelRatioF();
    QImage& image = found->second.image;
    if (image.width() != int(std::lround(w->width() * dpr)) ||
        image.height() != int(std::lround(w->height() * dpr)))
        return false;
    found->second.unseen = false;
    image.setDevicePixelRatio(dpr);
    // Only the area asked for: most paints show a few changed rectangles.
    const QRectF target = QRectF(area).intersected(QRectF(0, 0, w->width(), w->height()));
    if (target.isEmpty())
        return true;
    painter.drawImage(target, image,
                      QRectF(target.x() * dpr, target.y() * dpr, target.width() * dpr, target.height() * dpr));
    return true;
}

bool CoversScreen(HWND hwnd)
{
    auto found = Pictures().find(hwnd);
    return found != Pictures().end() && found->second.coversScreen;
}

bool FullScreenClientSize(HWND hwnd, RECT* rect)
{
    auto found = Pictures().find(hwnd);
    if (found == Pictures().end() || !found->second.fullScreen)
        return false;
    *rect = {0, 0, found->second.pictureWidth, found->second.pictureHeight};
    return true;
}

void MapWidgetPointToClient(HWND hwnd, int* x, int* y)
{
    auto found = Pictures().find(hwnd);
    if (found == Pictures().end() || !found->second.fullScreen || !hwnd->widget)
        return;
    // The picture's pixel shown under the pointer's device pixel, so that a
    // click lands on what the player sees there.
    const Canvas c = WindowMapping(hwnd);
    const double dpr = hwnd->widget->devicePixelRatioF();
    *x = ClientPixelShownAt(int(std::floor(*x * dpr)), c.scaleX, c.offsetX);
    *y = ClientPixelShownAt(int(std::floor(*y * dpr)), c.scaleY, c.offsetY);
}

void MapClientPointToWidget(HWND hwnd, int* x, int* y)
{
    auto found = Pictures().find(hwnd);
    if (found == Pictures().end() || !found->second.fullScreen || !hwnd->widget)
        return;
    const Canvas c = WindowMapping(hwnd);
    const double dpr = hwnd->widget->devicePixelRatioF();
    *x = int(std::ceil(FirstDevicePixelShowing(*x, c.scaleX, c.offsetX) / dpr));
    *y = int(std::ceil(FirstDevicePixelShowing(*y, c.scaleY, c.offsetY) / dpr));
}

} // namespace platform_internal

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    if (bits)
        *bits = nullptr;
    if (dc || !info || usage != DIB_RGB_COLORS || section)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight >= 0 ||
        h.biPlanes != 1)
        return nullptr;
    const int64_t count = int64_t(h.biWidth) * int64_t(-int64_t(h.biHeight));
    if (count > (int64_t(1) << 28))
        return nullptr;
    HBITMAP bitmap = new HBITMAP__();
    bitmap->width = h.biWidth;
    bitmap->height = -h.biHeight;
    bitmap->store.assign(size_t(count), 0);
    if (bits)
        *bits = bitmap->store.data();
    return bitmap;
}

HDC CreateCompatibleDC(HDC dc)
{
    if (dc)
        return nullptr;
    return new HDC__();
}

HDC CreateMemoryDCOverPixels(void* pixels, int width, int height, int pitch)
{
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4 || pitch % 4 != 0)
        return nullptr;
    Canvas c;
    c.pixels = static_cast<uint32_t*>(pixels);
    c.pitch = pitch / 4;
    c.width = width;
    c.height = height;
    return platform_internal::CreateCanvasDC(c);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || dc->kind != HDC__::kMemory || !object)
        return nullptr;
    if (object == &g_whiteBrush || object == &g_blackBrush)
        return nullptr;
    if (platform_internal::IsFontObject(object)) {
        HFONT previous = dc->font;
        dc->font = static_cast<HFONT>(object);
        platform_internal::NoteFontSelection(dc->font, +1);
        platform_internal::NoteFontSelection(previous, -1);
        return previous;
    }
    HBITMAP bitmap = static_cast<HBITMAP>(object);
    HBITMAP previous = dc->bitmap;
    if (previous)
        previous->selectedIn = nullptr;
    dc->bitmap = bitmap;
    bitmap->selectedIn = dc;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    if (object == &g_whiteBrush || object == &g_blackBrush)
        return TRUE;
    if (platform_internal::IsFontObject(object)) {
        // A font still selected into a DC stays (FALSE), as a bitmap does.
        return platform_internal::DeleteFontObject(static_cast<HFONT>(object)) ? TRUE : FALSE;
    }
    HBITMAP bitmap = static_cast<HBITMAP>(object);
    if (bitmap->selectedIn)
        return FALSE;
    delete bitmap;
    return TRUE;
}

BOOL DeleteDC(HDC dc)
{
    if (!dc || dc->kind == HDC__::kWindow)
        return FALSE;
    if (dc->bitmap)
        dc->bitmap->selectedIn = nullptr;
    platform_internal::NoteFontSelection(dc->font, -1);
    delete dc;
    return TRUE;
}

HGDIOBJ GetStockObject(int which)
{
    switch (which) {
    case WHITE_BRUSH: return &g_whiteBrush;
    case BLACK_BRUSH: return &g_blackBrush;
    default: return nullptr;
    }
}

HDC GetDC(HWND hwnd)
{
    if (!platform_internal::IsLive(hwnd) || !hwnd->widget)
        return nullptr;
    HDC dc = new HDC__();
    dc->kind = HDC__::kWindow;
    dc->hwnd = hwnd;
    return dc;
}

int ReleaseDC(HWND hwnd, HDC dc)
{
    if (!dc || dc->kind != HDC__::kWindow || dc->hwnd != hwnd)
        return 0;
    // Shown by the widget's next paint, which repaints only the pixels that
    // changed; a DC whose writes changed nothing changes nothing on screen.
    // A DC that wrote nothing (BeginPaint's, answering a paint) asks for no
    // paint: the widget's own paint asked for it.
    if (dc->wrote && platform_internal::IsLive(hwnd) && hwnd->widget) {
        auto found = Pictures().find(hwnd);
        if (found != Pictures().end() && found->second.unseen && found->second.painted) {
            found->second.unseen = false;
            hwnd->widget->update();
        }
    }
    if (!dc->changed.Empty() && platform_internal::IsLive(hwnd) && hwnd->widget) {
        const double dpr = hwnd->widget->devicePixelRatioF();
        const platform_internal::PixelBounds& c = dc->changed;
        const int left = int(std::floor(c.left / dpr)), top = int(std::floor(c.top / dpr));
        const int right = int(std::ceil(c.right / dpr)), bottom = int(std::ceil(c.bottom / dpr));
        hwnd->widget->update(QRect(left, top, right - left, bottom - top));
    }
    delete dc;
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    if (!platform_internal::IsLive(hwnd) || !paint)
        return nullptr;
    ValidateRect(hwnd, nullptr);
    paint->hdc = GetDC(hwnd);
    paint->fErase = FALSE;
    GetClientRect(hwnd, &paint->rcPaint);
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return FALSE;
    ReleaseDC(hwnd, paint->hdc);
    return TRUE;
}

BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1, DWORD rop)
{
    Canvas d, s;
    if (rop != SRCCOPY || !CanvasOf(dst, &d) || !CanvasOf(src, &s))
        return FALSE;
    if (cx <= 0 || cy <= 0 || cx1 <= 0 || cy1 <= 0)
        return TRUE;
    int px0, px1, py0, py1;
    DeviceSpan(x, double(x) + cx, d.scaleX, d.offsetX, d.width, &px0, &px1);
    DeviceSpan(y, double(y) + cy, d.scaleY, d.offsetY, d.height, &py0, &py1);
    // Each device pixel takes the source pixel under its centre.
    std::vector<int> columns;
    columns.reserve(size_t(std::max(0, px1 - px0)));
    for (int px = px0; px < px1; ++px) {
        const double u = ((px + 0.5 - d.offsetX) / d.scaleX - x) * cx1 / cx;
        columns.push_back(x1 + std::min(cx1 - 1, std::max(0, int(std::floor(u)))));
    }
    // A 1:1 copy at full colour from inside the source runs as a plain row
    // copy.
    const int n = px1 - px0;
    bool straight = n > 0 && d.depth != 15 && d.depth != 16 && columns.front() >= 0 && columns.back() < s.width;
    for (int i = 1; straight && i < n; ++i)
        straight = columns[size_t(i)] == columns[size_t(i) - 1] + 1;
    // The rows whose pixels changed: a picture shown again unchanged asks
    // for no repaint.
    int firstChanged = py1, lastChanged = py0 - 1;
    for (int py = py0; py < py1; ++py) {
        const double v = ((py + 0.5 - d.offsetY) / d.scaleY - y) * cy1 / cy;
        const int sy = y1 + std::min(cy1 - 1, std::max(0, int(std::floor(v))));
        uint32_t* row = d.pixels + size_t(py) * size_t(d.pitch);
        const bool rowInside = sy >= 0 && sy < s.height;
        const uint32_t* srow = rowInside ? s.pixels + size_t(sy) * size_t(s.pitch) : nullptr;
        bool rowChanged = false;
        if (straight && rowInside) {
            rowChanged = CopyRowOpaque(row + px0, srow + columns.front(), n);
        } else {
            for (int i = 0; i < n; ++i) {
                const int sx = columns[size_t(i)];
                const uint32_t p = (rowInside && sx >= 0 && sx < s.width) ? srow[sx] : 0;
                const uint32_t value = QuantizePixel(p, d.depth) | 0xFF000000u;
                rowChanged |= row[px0 + i] != value;
                row[px0 + i] = value;
            }
        }
        if (rowChanged) {
            firstChanged = std::min(firstChanged, py);
            lastChanged = py;
        }
    }
    MarkPainted(dst, {px0, firstChanged, px1, lastChanged + 1});
    return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop)
{
    return StretchBlt(dst, x, y, cx, cy, src, x1, y1, cx, cy, rop);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    Canvas d;
    if (!rect || !brush || !CanvasOf(dc, &d))
        return 0;
    const void* b = brush;
    uint32_t color;
    if (b == &g_whiteBrush)
        color = g_whiteBrush.color;
    else if (b == &g_blackBrush)
        color = g_blackBrush.color;
    else
        return 0;
    int px0, px1, py0, py1;
    DeviceSpan(rect->left, rect->right, d.scaleX, d.offsetX, d.width, &px0, &px1);
    DeviceSpan(rect->top, rect->bottom, d.scaleY, d.offsetY, d.height, &py0, &py1);
    int firstChanged = py1, lastChanged = py0 - 1;
    for (int py = py0; py < py1; ++py) {
        uint32_t* row = d.pixels + size_t(py) * size_t(d.pitch);
        if (px0 < px1 && std::find_if(row + px0, row + px1, [color](uint32_t p) { return p != color; }) != row + px1) {
            std::fill(row + px0, row + px1, color);
            firstChanged = std::min(firstChanged, py);
            lastChanged = py;
        }
    }
    MarkPainted(dc, {px0, firstChanged, px1, lastChanged + 1});
    return 1;
}

namespace {

struct ScreenInfo {
    int width = 0;
    int height = 0;
    int refresh = 60;
    RECT virtualRect{0, 0, 0, 0};
};

bool Screen(ScreenInfo* info)
{
    if (!EnsureQtApplication())
        return false;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QRect g = screen->geometry();
    const QRect v = screen->virtualGeometry();
    info->width = g.width();
    info->height = g.height();
    info->refresh = std::max(1, int(std::lround(screen->refreshRate())));
    info->virtualRect = {v.left(), v.top(), v.left() + v.width(), v.top() + v.height()};
    return true;
}

struct ModeSize {
    int width, height;
};

std::vector<DEVMODEA> ScreenModes()
{
    std::vector<DEVMODEA> modes;
    ScreenInfo screen;
    if (!Screen(&screen))
        return modes;
    static const ModeSize kSizes[] = {{640, 480},   {800, 600},   {1024, 768},  {1280, 720},
                                      {1280, 960},  {1280, 1024}, {1600, 1200}, {1920, 1080},
                                      {2560, 1440}, {3840, 2160}};
    std::vector<ModeSize> sizes;
    for (const ModeSize& s : kSizes)
        if (s.width <= screen.width && s.height <= screen.height)
            sizes.push_back(s);
    if (std::none_of(sizes.begin(), sizes.end(),
                     [&](const ModeSize& s) { return s.width == screen.width && s.height == screen.height; }))
        sizes.push_back({screen.width, screen.height});
    for (const ModeSize& s : sizes)
        for (int depth : {16, 32}) {
            DEVMODEA m{};
            m.dmSize = sizeof(DEVMODEA);
            m.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
            m.dmBitsPerPel = DWORD(depth);
            m.dmPelsWidth = DWORD(s.width);
            m.dmPelsHeight = DWORD(s.height);
            m.dmDisplayFrequency = DWORD(screen.refresh);
            modes.push_back(m);
        }
    return modes;
}

} // namespace

BOOL EnumDisplaySettingsA(const char*, DWORD index, DEVMODEA* mode)
{
    if (!mode)
        return FALSE;
    const std::vector<DEVMODEA> modes = ScreenModes();
    if (index == ENUM_CURRENT_SETTINGS) {
        if (g_recordedMode.dmPelsWidth) {
            *mode = g_recordedMode;
            return TRUE;
        }
        if (modes.empty())
            return FALSE;
        *mode = modes.back();
        return TRUE;
    }
    if (index >= modes.size())
        return FALSE;
    *mode = modes[index];
    return TRUE;
}

LONG ChangeDisplaySettingsA(DEVMODEA* devMode, DWORD)
{
    if (!devMode) {
        g_recordedMode = DEVMODEA{};
        return DISP_CHANGE_SUCCESSFUL;
    }
    for (const DEVMODEA& m : ScreenModes()) {
        if (m.dmPelsWidth == devMode->dmPelsWidth && m.dmPelsHeight == devMode->dmPelsHeight &&
            m.dmBitsPerPel == devMode->dmBitsPerPel) {
            g_recordedMode = m;
            return DISP_CHANGE_SUCCESSFUL;
        }
    }
    return DISP_CHANGE_BADMODE;
}

int GetSystemMetrics(int index)
{
    ScreenInfo s;
    if (!Screen(&s))
        return 0;
    switch (index) {
    case SM_CXSCREEN: return s.width;
    case SM_CYSCREEN: return s.height;
    case SM_XVIRTUALSCREEN: return s.virtualRect.left;
    case SM_YVIRTUALSCREEN: return s.virtualRect.top;
    case SM_CXVIRTUALSCREEN: return s.virtualRect.right - s.virtualRect.left;
    case SM_CYVIRTUALSCREEN: return s.virtualRect.bottom - s.virtualRect.top;
    default: return 0;
    }
}

BOOL SetWindowFullScreen(HWND hwnd, BOOL fullScreen, int pictureWidth, int pictureHeight)
{
    if (!platform_internal::IsLive(hwnd) || !hwnd->widget || !hwnd->widget->isWindow())
        return FALSE;
    WindowPicture& pic = PictureOf(hwnd);
    QWidget* w = hwnd->widget;
    if (fullScreen) {
        // Without a picture size the window is full screen at the screen's
        // own size, and client coordinates are the screen's.
        pic.fullScreen = pictureWidth > 0 && pictureHeight > 0;
        pic.pictureWidth = pictureWidth;
        pic.pictureHeight = pictureHeight;
        if (!pic.coversScreen) {
            pic.normalGeometry = w->geometry();
            pic.normalFrame = QPoint(hwnd->givenX, hwnd->givenY);
        }
        pic.coversScreen = true;
        SetTopLevelFlag(w, Qt::FramelessWindowHint, true);
        w->showFullScreen();
        // Without a window manager that honours the request the window is
        // given the screen's area itself. (The widget then reads as not full
        // screen until the window manager says otherwise: the layer goes by
        // coversScreen.)
        if (QScreen* screen = w->screen())
            w->setGeometry(screen->geometry());
    } else {
        pic.fullScreen = false;
        if (w->isFullScreen())
            w->showNormal();
        if (pic.coversScreen && pic.normalGeometry.isValid()) {
            w->setGeometry(pic.normalGeometry);
            // The client area is back before the window manager has drawn
            // the frame around it again: the frame's place is still the one
            // given before, not the client area's corner it would read as
            // now (the frame step puts the frame back there once drawn).
            hwnd->givenX = pic.normalFrame.x();
            hwnd->givenY = pic.normalFrame.y();
        }
        pic.coversScreen = false;
    }
    pic.painted = false;
    hwnd->needsPaint = true;
    return TRUE;
}

double GetWindowDevicePixelRatio(HWND hwnd)
{
    if (!platform_internal::IsLive(hwnd) || !hwnd->widget)
        return 1.0;
    return hwnd->widget->devicePixelRatioF();
}

POINT ClientToDevicePixel(HWND hwnd, POINT client)
{
    if (!platform_internal::IsLive(hwnd) || !hwnd->widget)
        return client;
    const Canvas c = WindowMapping(hwnd);
    return {FirstDevicePixelShowing(client.x, c.scaleX, c.offsetX),
            FirstDevicePixelShowing(client.y, c.scaleY, c.offsetY)};
}

POINT DevicePixelToClient(HWND hwnd, POINT device)
{
    if (!platform_internal::IsLive(hwnd) || !hwnd->widget)
        return device;
    const Canvas c = WindowMapping(hwnd);
    return {ClientPixelShownAt(device.x, c.scaleX, c.offsetX), ClientPixelShownAt(device.y, c.scaleY, c.offsetY)};
}

uint32_t QuantizePixel(uint32_t argb, int depth)
{
    if (depth != 15 && depth != 16)
        return argb | 0xFF000000u;
    const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    const uint32_t r5 = r >> 3, b5 = b >> 3;
    const uint32_t r8 = (r5 << 3) | (r5 >> 2), b8 = (b5 << 3) | (b5 >> 2);
    uint32_t g8;
    if (depth == 16) {
        const uint32_t g6 = g >> 2;
        g8 = (g6 << 2) | (g6 >> 4);
    } else {
        const uint32_t g5 = g >> 3;
        g8 = (g5 << 3) | (g5 >> 2);
    }
    return 0xFF000000u | (r8 << 16) | (g8 << 8) | b8;
}

BOOL CaptureWindowPicture(HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height)
{
    if (!platform_internal::IsLive(hwnd) || !hwnd->widget || !pixels)
        return FALSE;
    QImage image = hwnd->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        return FALSE;
    // The OpenGL presenter's picture is in a window of its own, which the
    // widget's grab does not see.
    platform_internal::OverlayPresentedPicture(hwnd, &image);
    pixels->resize(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(pixels->data() + size_t(y) * size_t(image.width()), image.constScanLine(y),
                    size_t(image.width()) * 4);
    if (width)
        *width = image.width();
    if (height)
        *height = image.height();
    return TRUE;
}
