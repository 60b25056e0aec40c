// Presenting pictures: GDI copies into a window's picture and the
// Direct3D-shaped OpenGL presenter must show the same pixels; a lost
// device is reset; 15/16-bit modes reduce colours; full screen scales the
// picture with its proportions kept. Expected pixels are computed here from
// the source pattern (nearest neighbour at whole-number scales).
//
// The OpenGL cases need a GL context: they are skipped where none can be
// made (Qt's offscreen platform) and run under Xvfb by the
// platform.PresentUnderXvfb test, which sets VESK_REQUIRE_OPENGL.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Direct3D.h"
#include "platform/Gdi.h"
#include "platform/Menu.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/qt/GdiInternal.h"
#include "platform/qt/WindowInternal.h"
#include "platform/qt/WindowWidget.h"
#include "tests/support/WaitFor.h"

namespace {

uint32_t Pattern(int x, int y)
{
    return 0xFF000000u | (uint32_t((x * 7) & 0xFF) << 16) | (uint32_t((y * 11) & 0xFF) << 8) | uint32_t((x ^ y) & 0xFF);
}

// A 32-bit DIB section with the pattern, selected into a memory DC.
struct PatternImage {
    PatternImage(int w, int h) : width(w), height(h)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels = static_cast<uint32_t*>(bits);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[y * w + x] = Pattern(x, y);
        dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, bitmap);
    }
    ~PatternImage()
    {
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    int width, height;
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    uint32_t* pixels = nullptr;
};

void Pump()
{
    MSG msg;
    for (int i = 0; i < 20; ++i)
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
}

// Counts the paint events a widget gets and the areas they paint.
class PaintLog final : public QObject {
public:
    explicit PaintLog(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintLog() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    int count = 0;
    QRect area; // the union of the painted areas

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++count;
            area = area.united(static_cast<QPaintEvent*>(e)->rect());
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget; // the widget may go first
};

class PresentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PlatformHasDisplay())
            GTEST_SKIP() << "no display";
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "PresentTestWindow";
            RegisterClassExA(&wc);
            registered = true;
        }
        hwnd = CreateWindowExA(0, "PresentTestWindow", "present", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                               150, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        Pump();
    }
    void TearDown() override
    {
        if (hwnd)
            DestroyWindow(hwnd);
        ChangeDisplaySettingsA(nullptr, 0);
        SetPowerOfTwoTexturesOnlyForTesting(false);
    }

    std::vector<uint32_t> Capture(int* w = nullptr, int* h = nullptr)
    {
        Pump();
        std::vector<uint32_t> pixels;
        int cw = 0, ch = 0;
        EXPECT_TRUE(CaptureWindowPicture(hwnd, &pixels, &cw, &ch));
        if (w)
            *w = cw;
        if (h)
            *h = ch;
        return pixels;
    }

    // Until the window is on screen, Qt paints nothing (an X server maps
    // it a little later), and the presenter's view, a window of its own
    // inside it, draws nothing either.
    void WaitUntilShown()
    {
        EXPECT_TRUE(WaitFor("the window and its views exposed", std::chrono::seconds(10), [this] {
            Pump();
            QWindow* window = hwnd->widget->windowHandle();
            bool shown = window && window->isExposed();
            if (shown)
                for (QWindow* inside : window->findChildren<QWindow*>())
                    shown = shown && (!inside->isVisible() || inside->isExposed());
            return shown;
        }, [] { Sleep(10); }));
        Pump();
    }

    // The device, or a skip where OpenGL is missing (a failure where the
    // test was told OpenGL must be there).
    IDirect3D9* Direct3D()
    {
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d && std::getenv("VESK_REQUIRE_OPENGL"))
            ADD_FAILURE() << "OpenGL was required but no GL context could be made";
        return d3d;
    }

    // Draws the texture as one quad over {0, 0, w, h} and presents.
    static HRESULT DrawQuad(IDirect3DDevice9* device, IDirect3DTexture9* texture, float w, float h, float u, float v,
                            DWORD filter)
    {
        IDirect3DVertexBuffer9* vb = nullptr;
        HRESULT hr = device->CreateVertexBuffer(96, 0, D3DFVF_XYZRHW | D3DFVF_TEX1, D3DPOOL_DEFAULT, &vb, nullptr);
        if (FAILED(hr))
            return hr;
        float* data = nullptr;
        vb->Lock(0, 0, reinterpret_cast<void**>(&data), 0);
        const float quad[24] = {-0.5f, -0.5f, 0.5f, 1, 0, 0,     w - 0.5f, -0.5f,    0.5f, 1, u, 0,
                                -0.5f, h - 0.5f, 0.5f, 1, 0, v, w - 0.5f, h - 0.5f, 0.5f, 1, u, v};
        std::memcpy(data, quad, sizeof quad);
        vb->Unlock();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        device->SetTexture(0, texture);
        device->SetStreamSource(0, vb, 0, 24);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        device->EndScene();
        vb->Release();
        return device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    static D3DPRESENT_PARAMETERS Windowed()
    {
        D3DPRESENT_PARAMETERS p{};
        p.Windowed = TRUE;
        p.SwapEffect = D3DSWAPEFFECT_COPY;
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        return p;
    }

    HWND hwnd = nullptr;
};

TEST_F(PresentTest, GdiStretchesNearestNeighbour)
{
    PatternImage image(100, 75);
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(StretchBlt(dc, 0, 0, 200, 150, image.dc, 0, 0, 100, 75, SRCCOPY));
    ReleaseDC(hwnd, dc);
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = Capture(&w, &h);
    ASSERT_EQ(w, 200);
    ASSERT_EQ(h, 150);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(shown[size_t(y * w + x)], Pattern(x / 2, y / 2)) << x << "," << y;
}

TEST_F(PresentTest, GdiCopiesAndFillsWithStockBrushes)
{
    PatternImage image(100, 75);
    HDC dc = GetDC(hwnd);
    BitBlt(dc, 10, 20, 50, 40, image.dc, 5, 6, SRCCOPY);
    const RECT white = {0, 0, 10, 150};
    FillRect(dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(hwnd, dc);
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = Capture(&w, &h);
    EXPECT_EQ(shown[size_t(20 * w + 10)], Pattern(5, 6));
    EXPECT_EQ(shown[size_t(59 * w + 59)], Pattern(54, 45));
    EXPECT_EQ(shown[size_t(60 * w + 60)], 0xFF000000u);
    EXPECT_EQ(shown[size_t(100 * w + 3)], 0xFFFFFFFFu);
}

TEST_F(PresentTest, GdiCopiesRowsOfEveryShortWidthOpaque)
{
    // Source words with all kinds of top bytes: the window shows them opaque.
    PatternImage image(64, 40);
    for (int i = 0; i < 64 * 40; ++i)
        image.pixels[i] = (image.pixels[i] & 0x00FFFFFFu) | (uint32_t((i * 37) & 0xFF) << 24);
    struct Case {
        int width, from;
    };
    const Case cases[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {7, 1}, {8, 2}, {9, 3}, {16, 0}, {17, 5}, {33, 1}, {60, 4}};
    HDC dc = GetDC(hwnd);
    for (int k = 0; k < int(std::size(cases)); ++k)
        BitBlt(dc, 2 + k % 3, 2 * k, cases[k].width, 1, image.dc, cases[k].from, k, SRCCOPY);
    ReleaseDC(hwnd, dc);
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = Capture(&w, &h);
    for (int k = 0; k < int(std::size(cases)); ++k) {
        SCOPED_TRACE(::testing::Message() << "width " << cases[k].width << " from " << cases[k].from);
        const int x0 = 2 + k % 3;
        for (int i = 0; i < cases[k].width; ++i)
            ASSERT_EQ(shown[size_t(2 * k * w + x0 + i)], image.pixels[k * 64 + cases[k].from + i] | 0xFF000000u) << i;
        EXPECT_EQ(shown[size_t(2 * k * w + x0 - 1)], 0xFF000000u);
        EXPECT_EQ(shown[size_t(2 * k * w + x0 + cases[k].width)], 0xFF000000u);
    }
}

TEST_F(PresentTest, SixteenBitModeReducesTheWindowsColours)
{
    DEVMODEA mode{};
    bool found = false;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i)
        if (mode.dmBitsPerPel == 16) {
            found = true;
            break;
        }
    ASSERT_TRUE(found);
    ASSERT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    PatternImage image(100, 75);
    HDC dc = GetDC(hwnd);
    BitBlt(dc, 0, 0, 100, 75, image.dc, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, dc);
    int w = 0;
    const std::vector<uint32_t> shown = Capture(&w);
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(shown[size_t(y * w + x)], QuantizePixel(Pattern(x, y), 16));
    // Back to the desktop's mode: colours are kept again.
    ChangeDisplaySettingsA(nullptr, 0);
    dc = GetDC(hwnd);
    BitBlt(dc, 0, 0, 100, 75, image.dc, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, dc);
    EXPECT_EQ(Capture()[size_t(3 * w + 9)], Pattern(9, 3));
}

TEST(QuantizePixel, Cases)
{
    struct Case {
        const char* name;
        uint32_t in;
        int depth;
        uint32_t out;
    };
    // Top bits of each channel repeated into the low ones.
    const Case cases[] = {
        {"32 bits keeps the colour", 0x00123456u, 32, 0xFF123456u},
        {"16: white stays white", 0x00FFFFFFu, 16, 0xFFFFFFFFu},
        {"16: black stays black", 0xFF000000u, 16, 0xFF000000u},
        // r 0x12 -> 00010 -> 0x10 | 0x00; g 0x34 -> 001101 -> 0x34 | 0x00; b 0x56 -> 01010 -> 0x50 | 0x02
        {"16: 5-6-5", 0x00123456u, 16, 0xFF103452u},
        // g 0x34 -> 00110 -> 0x30 | 0x01
        {"15: 5-5-5", 0x00123456u, 15, 0xFF103152u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuantizePixel(c.in, c.depth), c.out);
    }
}

TEST_F(PresentTest, FullScreenScalesThePictureWithBars)
{
    ASSERT_TRUE(SetWindowFullScreen(hwnd, TRUE, 100, 75));
    Pump();
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 100);
    EXPECT_EQ(client.bottom, 75);
    PatternImage image(100, 75);
    HDC dc = GetDC(hwnd);
    BitBlt(dc, 0, 0, 100, 75, image.dc, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, dc);
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = Capture(&w, &h);
    ASSERT_GT(w, 100);
    // The picture's corners land where the letterbox puts them.
    const POINT topLeft = ClientToDevicePixel(hwnd, {0, 0});
    const POINT bottomRight = ClientToDevicePixel(hwnd, {100, 75});
    EXPECT_EQ(shown[size_t(topLeft.y * w + topLeft.x)], Pattern(0, 0));
    EXPECT_EQ(shown[size_t((bottomRight.y - 1) * w + bottomRight.x - 1)], Pattern(99, 74));
    if (topLeft.x > 0) {
        EXPECT_EQ(shown[size_t(topLeft.y * w + topLeft.x - 1)], 0xFF000000u);
    }
    if (topLeft.y > 0) {
        EXPECT_EQ(shown[size_t((topLeft.y - 1) * w + topLeft.x)], 0xFF000000u);
    }
    const POINT back = DevicePixelToClient(hwnd, {bottomRight.x - 1, bottomRight.y - 1});
    EXPECT_EQ(back.x, 99);
    EXPECT_EQ(back.y, 74);
    ASSERT_TRUE(SetWindowFullScreen(hwnd, FALSE, 0, 0));
    Pump();
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 200);
}

// Full screen the mouse reads the picture's coordinates, whatever the
// screen's shape: a point of the screen reads as the picture's pixel shown
// there (black bars read as outside the picture), ClientToScreen puts the
// pointer on the pixel asked for, and a click's message carries the point
// ScreenToClient reads. The pictures are scaled by 1.25, so that a picture
// pixel covers one or two screen pixels.
TEST_F(PresentTest, FullScreenPointsReadAsThePicturesPixelShownThere)
{
    if (GetWindowDevicePixelRatio(hwnd) != 1.0)
        GTEST_SKIP() << "the screen's pixels are read one for one here";
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* name;
        int width, height;
    };
    const Case cases[] = {
        {"bars at the sides", sw * 3 / 5, sh * 4 / 5},
        {"bars above and below", sw * 4 / 5, sh * 3 / 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetWindowFullScreen(hwnd, TRUE, c.width, c.height));
        QWidget* widget = hwnd->widget;
        ASSERT_TRUE(WaitFor("the window covering the screen", std::chrono::seconds(10), [&] {
            Pump();
            return widget->width() == sw && widget->height() == sh;
        }, [] { Sleep(10); }));
        PatternImage image(c.width, c.height);
        HDC dc = GetDC(hwnd);
        BitBlt(dc, 0, 0, c.width, c.height, image.dc, 0, 0, SRCCOPY);
        ReleaseDC(hwnd, dc);
        int w = 0, h = 0;
        const std::vector<uint32_t> shown = Capture(&w, &h);
        ASSERT_EQ(w, sw);
        ASSERT_EQ(h, sh);
        const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
        int inside = 0;
        for (int y = 0; y < h; y += 3) {
            for (int x = 0; x < w; x += 3) {
                POINT p{origin.x() + x, origin.y() + y};
                ASSERT_TRUE(ScreenToClient(hwnd, &p));
                const bool onPicture = p.x >= 0 && p.x < c.width && p.y >= 0 && p.y < c.height;
                inside += onPicture ? 1 : 0;
                ASSERT_EQ(shown[size_t(y) * size_t(w) + size_t(x)], onPicture ? Pattern(p.x, p.y) : 0xFF000000u)
                    << "screen " << x << "," << y << " reads as " << p.x << "," << p.y;
            }
        }
        EXPECT_GT(inside, 0);
        for (const POINT at : {POINT{0, 0}, POINT{c.width - 1, c.height - 1}, POINT{c.width / 2, c.height / 3},
                               POINT{7, c.height - 3}}) {
            POINT p = at;
            ASSERT_TRUE(ClientToScreen(hwnd, &p));
            const int x = p.x - origin.x(), y = p.y - origin.y();
            ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << at.x << "," << at.y;
            EXPECT_EQ(shown[size_t(y) * size_t(w) + size_t(x)], Pattern(at.x, at.y)) << at.x << "," << at.y;
            ASSERT_TRUE(ScreenToClient(hwnd, &p));
            EXPECT_EQ(p.x, at.x);
            EXPECT_EQ(p.y, at.y);
            // The click there, as the widget hears it.
            POINT read{origin.x() + x, origin.y() + y};
            ScreenToClient(hwnd, &read);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), widget->mapToGlobal(QPointF(x, y)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &press);
            MSG msg{};
            ASSERT_TRUE(PeekMessageA(&msg, hwnd, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
            EXPECT_EQ(short(LOWORD(msg.lParam)), read.x);
            EXPECT_EQ(short(HIWORD(msg.lParam)), read.y);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), widget->mapToGlobal(QPointF(x, y)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget, &release);
            Pump();
        }
        // Back in a window, client points are the widget's own again (and
        // the window's picture is drawn anew at its size, as the display's
        // next frame does).
        ASSERT_TRUE(SetWindowFullScreen(hwnd, FALSE, 0, 0));
        ASSERT_TRUE(WaitFor("the window back at its size", std::chrono::seconds(10), [&] {
            Pump();
            return widget->width() == 200;
        }, [] { Sleep(10); }));
        PatternImage windowed(200, 150);
        dc = GetDC(hwnd);
        BitBlt(dc, 0, 0, 200, 150, windowed.dc, 0, 0, SRCCOPY);
        ReleaseDC(hwnd, dc);
        const std::vector<uint32_t> inWindow = Capture(&w, &h);
        ASSERT_EQ(w, 200);
        POINT p{5, 6};
        ASSERT_TRUE(ClientToScreen(hwnd, &p));
        const QPoint expected = widget->mapToGlobal(QPoint(5, 6));
        EXPECT_EQ(p.x, expected.x());
        EXPECT_EQ(p.y, expected.y());
        ASSERT_TRUE(ScreenToClient(hwnd, &p));
        EXPECT_EQ(p.x, 5);
        EXPECT_EQ(p.y, 6);
        EXPECT_EQ(inWindow[size_t(p.y) * 200 + size_t(p.x)], Pattern(5, 6));
    }
}

TEST_F(PresentTest, OpenGLShowsTheSamePixelsAsGdi)
{
    PatternImage image(100, 75);
    HDC dc = GetDC(hwnd);
    StretchBlt(dc, 0, 0, 200, 150, image.dc, 0, 0, 100, 75, SRCCOPY);
    ReleaseDC(hwnd, dc);
    int w = 0, h = 0;
    const std::vector<uint32_t> gdi = Capture(&w, &h);
    // The window's own picture is made white, so that only the GL view can
    // show the pattern below.
    dc = GetDC(hwnd);
    const RECT all = {0, 0, 200, 150};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(hwnd, dc);

    IDirect3D9* d3d = Direct3D();
    if (!d3d)
        GTEST_SKIP() << "no OpenGL context can be made here (run under Xvfb to test the OpenGL path)";
    D3DPRESENT_PARAMETERS params = Windowed();
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                &params, &device),
              D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(100, 75, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    HDC sdc = nullptr;
    ASSERT_EQ(surface->GetDC(&sdc), D3D_OK);
    BitBlt(sdc, 0, 0, 100, 75, image.dc, 0, 0, SRCCOPY);
    surface->ReleaseDC(sdc);
    surface->Release();
    ASSERT_EQ(device->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(DrawQuad(device, texture, 200, 150, 1, 1, D3DTEXF_POINT), D3D_OK);
    int gw = 0, gh = 0;
    const std::vector<uint32_t> gl = Capture(&gw, &gh);
    ASSERT_EQ(gw, w);
    ASSERT_EQ(gh, h);
    int differing = 0;
    for (size_t i = 0; i < gl.size(); ++i)
        if (gl[i] != gdi[i])
            ++differing;
    EXPECT_EQ(differing, 0);

    // A lost device: not ready, present fails, then it can be reset; the
    // managed texture keeps its pixels.
    SimulateDeviceLossForTesting(device);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(DrawQuad(device, texture, 200, 150, 1, 1, D3DTEXF_POINT), D3DERR_DEVICELOST);
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(DrawQuad(device, texture, 200, 150, 1, 1, D3DTEXF_POINT), D3D_OK);
    const std::vector<uint32_t> again = Capture();
    EXPECT_EQ(again, gdi);

    texture->Release();
    device->Release();
    d3d->Release();
}

// Changed device pixels and repaints of the window for a sequence of
// draws; the expected rows come from the draws themselves.
TEST_F(PresentTest, GdiRepaintsOnlyThePixelsThatChanged)
{
    PatternImage image(200, 150);
    WaitUntilShown();
    PaintLog log(hwnd->widget);
    struct Case {
        const char* name;
        void (*change)(PatternImage&);
        RECT draw;     // where the pattern is drawn (1:1)
        bool fillBlack; // or a black strip over {0, 10, 200, 14}
        platform_internal::PixelBounds changed;
    };
    const Case cases[] = {
        {"the first picture over black", nullptr, {0, 0, 200, 150}, false, {0, 0, 200, 150}},
        {"the same picture again", nullptr, {0, 0, 200, 150}, false, {}},
        {"one pixel changed", [](PatternImage& i) { i.pixels[81 * i.width + 37] ^= 0x00FFFFFFu; }, {0, 0, 200, 150},
         false, {0, 81, 200, 82}},
        {"a part drawn again unchanged", nullptr, {20, 30, 60, 50}, false, {}},
        {"a black strip", nullptr, {}, true, {0, 10, 200, 14}},
        {"the black strip again", nullptr, {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.change)
            c.change(image);
        Pump();
        log.count = 0;
        log.area = QRect();
        HDC dc = GetDC(hwnd);
        if (c.fillBlack) {
            const RECT strip = {0, 10, 200, 14};
            FillRect(dc, &strip, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        } else {
            BitBlt(dc, c.draw.left, c.draw.top, c.draw.right - c.draw.left, c.draw.bottom - c.draw.top, image.dc,
                   c.draw.left, c.draw.top, SRCCOPY);
        }
        const platform_internal::PixelBounds changed = platform_internal::ChangedPixels(dc);
        ReleaseDC(hwnd, dc);
        Pump();
        EXPECT_EQ(changed.Empty(), c.changed.Empty());
        if (!c.changed.Empty()) {
            EXPECT_EQ(changed.left, c.changed.left);
            EXPECT_EQ(changed.top, c.changed.top);
            EXPECT_EQ(changed.right, c.changed.right);
            EXPECT_EQ(changed.bottom, c.changed.bottom);
            EXPECT_GE(log.count, 1);
            EXPECT_EQ(log.area, QRect(c.changed.left, c.changed.top, c.changed.right - c.changed.left,
                                      c.changed.bottom - c.changed.top));
        } else {
            EXPECT_EQ(log.count, 0);
        }
    }
    // What is on screen is still the whole picture, strip included.
    const std::vector<uint32_t> shown = Capture();
    ASSERT_EQ(shown.size(), size_t(200 * 150));
    int differing = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x) {
            const uint32_t want = (y >= 10 && y < 14) ? 0xFF000000u : (image.pixels[y * 200 + x] | 0xFF000000u);
            differing += shown[size_t(y * 200 + x)] != want;
        }
    EXPECT_EQ(differing, 0);
}

// Each present draws as little as its change needs: nothing for the same
// pixels, the band of the window that a few changed rows reach, the whole
// window for another scene. After every step the screen must show what a
// whole drawing shows: at a whole-number scale (point filtering) that is the
// pattern itself, computed here; at a fractional scale (linear filtering)
// it is the same scene drawn whole, after another scene in between.
TEST_F(PresentTest, OpenGLDrawsOnlyTheRowsThatChanged)
{
    PatternImage image(100, 75);
    IDirect3D9* d3d = Direct3D();
    if (!d3d)
        GTEST_SKIP() << "no OpenGL context can be made here (run under Xvfb to test the OpenGL path)";
    D3DPRESENT_PARAMETERS params = Windowed();
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                &params, &device),
              D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(100, 75, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    auto drawIntoTexture = [&](const RECT* white) {
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
        HDC sdc = nullptr;
        ASSERT_EQ(surface->GetDC(&sdc), D3D_OK);
        if (white)
            FillRect(sdc, white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        else
            BitBlt(sdc, 0, 0, 100, 75, image.dc, 0, 0, SRCCOPY);
        surface->ReleaseDC(sdc);
        surface->Release();
    };
    WaitUntilShown();
    // Mesa (which the Xvfb run uses) shows part of a window's back buffer;
    // elsewhere a picture may always be drawn whole.
    const bool bandsRequired = std::getenv("VESK_REQUIRE_OPENGL") != nullptr;

    struct Case {
        const char* name;
        float width, height; // the quad over the window's top-left
        DWORD filter;
    };
    const Case cases[] = {
        {"twice the size, point filtering", 200, 150, D3DTEXF_POINT},
        {"one and a half times, linear filtering", 150, 112.5f, D3DTEXF_LINEAR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RECT rows = {0, 40, 100, 42};
        const bool pointScale = c.filter == D3DTEXF_POINT;
        auto expected = [&](int x, int y) {
            const int tx = x / 2, ty = y / 2;
            const bool white = ty >= rows.top && ty < rows.bottom;
            return white ? 0xFFFFFFFFu : Pattern(tx, ty);
        };
        drawIntoTexture(nullptr);
        ASSERT_EQ(DrawQuad(device, texture, c.width, c.height, 1, 1, c.filter), D3D_OK);
        Pump();
        PresentCountsForTesting before = GetPresentCountsForTesting(device);

        // The same scene with the same pixels draws nothing.
        drawIntoTexture(nullptr);
        ASSERT_EQ(DrawQuad(device, texture, c.width, c.height, 1, 1, c.filter), D3D_OK);
        PresentCountsForTesting after = GetPresentCountsForTesting(device);
        EXPECT_EQ(after.whole, before.whole);
        EXPECT_EQ(after.partial, before.partial);
        EXPECT_EQ(after.uploadedRows, before.uploadedRows);

        // Two rows made white: those rows alone go up, and a band around
        // where they show is drawn.
        drawIntoTexture(&rows);
        before = after;
        ASSERT_EQ(DrawQuad(device, texture, c.width, c.height, 1, 1, c.filter), D3D_OK);
        after = GetPresentCountsForTesting(device);
        EXPECT_EQ(after.uploadedRows - before.uploadedRows, 2);
        EXPECT_EQ((after.partial - before.partial) + (after.whole - before.whole), 1);
        if (bandsRequired) {
            EXPECT_EQ(after.partial - before.partial, 1);
        }
        if (after.partial > before.partial) {
            const double scale = c.height / 75.0;
            EXPECT_LE(after.lastArea.top, int(rows.top * scale));
            EXPECT_GE(after.lastArea.bottom, int(std::ceil(rows.bottom * scale)));
            EXPECT_LE(after.lastArea.bottom - after.lastArea.top, 16);
            EXPECT_EQ(after.lastArea.left, 0);
            EXPECT_EQ(after.lastArea.right, 200);
        }
        int w = 0, h = 0;
        const std::vector<uint32_t> banded = Capture(&w, &h);
        ASSERT_EQ(w, 200);
        ASSERT_EQ(h, 150);

        // The same picture drawn whole: another scene first.
        ASSERT_EQ(DrawQuad(device, texture, 20, 20, 1, 1, D3DTEXF_POINT), D3D_OK);
        before = GetPresentCountsForTesting(device);
        ASSERT_EQ(DrawQuad(device, texture, c.width, c.height, 1, 1, c.filter), D3D_OK);
        after = GetPresentCountsForTesting(device);
        EXPECT_EQ(after.whole - before.whole, 1);
        EXPECT_EQ(after.partial, before.partial);
        const std::vector<uint32_t> whole = Capture();
        int differing = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            differing += banded[i] != whole[i];
        EXPECT_EQ(differing, 0);
        if (pointScale) {
            int wrong = 0;
            for (int y = 0; y < 150; ++y)
                for (int x = 0; x < 200; ++x)
                    wrong += whole[size_t(y * 200 + x)] != expected(x, y);
            EXPECT_EQ(wrong, 0);
        }
    }

    texture->Release();
    device->Release();
    d3d->Release();
}

// The view lies over the client area as a window of its own: a click and
// a move of the pointer over it still reach the window (at the client point
// under the pointer), and the window's menu bar stays visible above it.
// The pointer is moved through the X server (xdotool), as a person would.
TEST_F(PresentTest, OpenGLViewLetsThePointerThroughAndStaysUnderTheMenuBar)
{
    IDirect3D9* d3d = Direct3D();
    if (!d3d)
        GTEST_SKIP() << "no OpenGL context can be made here (run under Xvfb to test the OpenGL path)";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        d3d->Release();
        GTEST_SKIP() << "xdotool is not installed (scripts/install-deps.sh installs it)";
    }
    static std::vector<std::pair<UINT, POINT>> seen;
    seen.clear();
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = [](HWND h, UINT message, WPARAM w, LPARAM l) -> LRESULT {
            if (message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE)
                seen.push_back({message, POINT{short(LOWORD(l)), short(HIWORD(l))}});
            return DefWindowProcA(h, message, w, l);
        };
        wc.lpszClassName = "PresentTestPointerWindow";
        RegisterClassExA(&wc);
        registered = true;
    }
    DestroyWindow(hwnd);
    hwnd = CreateWindowExA(0, "PresentTestPointerWindow", "pointer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                           150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    D3DPRESENT_PARAMETERS params = Windowed();
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                &params, &device),
              D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(100, 75, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    PatternImage image(100, 75);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    HDC sdc = nullptr;
    ASSERT_EQ(surface->GetDC(&sdc), D3D_OK);
    BitBlt(sdc, 0, 0, 100, 75, image.dc, 0, 0, SRCCOPY);
    surface->ReleaseDC(sdc);
    surface->Release();
    WaitUntilShown();
    ASSERT_EQ(DrawQuad(device, texture, 200, 150, 1, 1, D3DTEXF_POINT), D3D_OK);
    Pump();

    struct Move {
        const char* name;
        const char* action; // after "xdotool mousemove --window <id> x y"
        int x, y;
        UINT message;
    };
    const Move moves[] = {
        {"a move without buttons", "", 60, 110, WM_MOUSEMOVE},
        {"a click", " click 1", 50, 100, WM_LBUTTONDOWN},
    };
    const unsigned long id = hwnd->widget->winId();
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        seen.clear();
        const std::string command = "xdotool mousemove --window " + std::to_string(id) + " " + std::to_string(m.x) +
                                    " " + std::to_string(m.y) + m.action;
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_TRUE(WaitFor("the message of the pointer at the window", std::chrono::seconds(10), [&] {
            Pump();
            bool found = false;
            for (const auto& s : seen)
                found = found || (s.first == m.message && s.second.x == m.x && s.second.y == m.y);
            return found;
        }, [] { Sleep(10); }));
    }

    // A menu bar over the picture: the screen shows the bar where it lies,
    // the picture below it.
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    std::string item = "Item", file = "File";
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
    info.dwTypeData = item.data();
    info.wID = 1;
    InsertMenuItemA(popup, 0, TRUE, &info);
    info.fMask = MIIM_SUBMENU | MIIM_STRING | MIIM_FTYPE;
    info.dwTypeData = file.data();
    info.hSubMenu = popup;
    InsertMenuItemA(bar, 0, TRUE, &info);
    ASSERT_TRUE(SetMenu(hwnd, bar));
    auto* qbar = hwnd->widget->findChild<QMenuBar*>();
    ASSERT_NE(qbar, nullptr);
    int w = 0, h = 0, wrongBar = 0;
    std::vector<uint32_t> shown;
    QRect place;
    // The bar is laid out, drawn and the picture moved below it once the X
    // server has answered: what the screen shows now, each time.
    const auto barOverPicture = [&] {
        const QImage drawnBar = qbar->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shown = Capture(&w, &h);
        place = qbar->geometry();
        if (w != 200 || place.height() <= 4)
            return false;
        wrongBar = 0;
        for (int y = 0; y < place.height(); ++y)
            for (int x = 0; x < std::min(place.width(), w); ++x)
                wrongBar += shown[size_t((place.y() + y) * w + place.x() + x)] != drawnBar.pixel(x, y);
        const int below = place.bottom() + 10;
        return wrongBar == 0 && shown[size_t(below * w + 30)] == Pattern(15, below / 2);
    };
    // The checks below say what the screen shows instead.
    (void)WaitFor("the menu bar over the picture", std::chrono::seconds(10), barOverPicture, [] { Sleep(10); });
    ASSERT_EQ(w, 200);
    ASSERT_GT(place.height(), 4);
    EXPECT_EQ(wrongBar, 0);
    const int below = place.bottom() + 10;
    EXPECT_EQ(shown[size_t(below * w + 30)], Pattern(15, below / 2));
    SetMenu(hwnd, nullptr);
    DestroyMenu(bar);

    texture->Release();
    device->Release();
    d3d->Release();
}

TEST_F(PresentTest, OpenGLRefusesTexturesWhenToldAndListsModes)
{
    IDirect3D9* d3d = Direct3D();
    if (!d3d)
        GTEST_SKIP() << "no OpenGL context can be made here (run under Xvfb to test the OpenGL path)";
    EXPECT_GE(d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_X8R8G8B8), 1u);
    D3DPRESENT_PARAMETERS params = Windowed();
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                &params, &device),
              D3D_OK);
    SetPowerOfTwoTexturesOnlyForTesting(true);
    IDirect3DTexture9* texture = nullptr;
    EXPECT_TRUE(FAILED(device->CreateTexture(800, 600, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)));
    ASSERT_EQ(device->CreateTexture(1024, 1024, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    texture->Release();
    device->Release();
    d3d->Release();
}

} // namespace
