// The display over a real (offscreen or Xvfb) window and a frame of the
// test's own in place of the root job: what reaches the window under GDI
// and through the hardware presenter, source rectangles, scaling, the menu
// offset, mode switching, 16-bit full screen, device loss and reset.
// Expected pixels are computed from the test pattern: screen point (x, y)
// shows frame point (x + source.left, y + source.top), scaled by whole
// numbers with nearest-neighbour sampling.
//
// The hardware cases need OpenGL: they skip where no GL context can be
// made and run under Xvfb through graphics.DisplayUnderXvfb, which sets
// VESK_REQUIRE_OPENGL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/IGBg.h"
#include "graphics/VeskDisplayDx9.h"
#include "graphics/VeskDrawTarget2D.h"
#include "graphics/VeskMultiRects.h"
#include "kernel/VeskRootJob.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "platform/Dialog.h"
#include "platform/Direct3D.h"
#include "platform/Gdi.h"
#include "platform/Platform.h"
#include "platform/null/ManualClock.h"
#include "platform/Window.h"
#include "tests/support/WaitFor.h"

namespace {

uint32_t Pattern(int x, int y)
{
    return 0xFF000000u | (uint32_t((x * 5) & 0xFF) << 16) | (uint32_t((y * 3) & 0xFF) << 8) | uint32_t((x + y) & 0xFF);
}

class TestLink;
std::map<HWND, TestLink*> g_links;

LRESULT TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A window and a frame standing in for the engine window and root job.
class TestLink final : public DisplayLink {
public:
    TestLink(int width, int height)
    {
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXA wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = TestWindowProc;
            wc.lpszClassName = "DisplayTestWindow";
            RegisterClassExA(&wc);
            registered = true;
        }
        hwnd = CreateWindowExA(0, "DisplayTestWindow", "display", 0x12CB0000u, 20, 20, width, height, nullptr,
                               nullptr, nullptr, nullptr);
        if (hwnd)
            g_links[hwnd] = this;
    }
    ~TestLink() override
    {
        if (hwnd) {
            g_links.erase(hwnd);
            DestroyWindow(hwnd);
        }
    }

    HWND GetHandle() override { return hwnd; }
    IGWindow* GetWindow() override { return nullptr; }
    void SetStyles(DWORD exStyle, DWORD style) override
    {
        SetWindowLongA(hwnd, GWL_EXSTYLE, LONG(exStyle));
        SetWindowLongA(hwnd, GWL_STYLE, LONG(style));
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    }
    int32_t GetMenubarOffset() override { return menuOffset; }
    void HideMenubar() override { menuOffset = 0; }
    void SetMessageHandler(MessageHandler h) override { handler = std::move(h); }
    HRESULT SetScreenSize(int32_t width, int32_t height) override
    {
        target = ref_ptr<VeskDrawTarget2D>(new VeskDrawTarget2D());
        const SIZE size = {width, height};
        const HRESULT hr = target->Init(&size);
        region = ref_ptr<VeskMultiRects>(new VeskMultiRects());
        const RECT bounds = {0, 0, width, height};
        const SIZE cells = {16, 32};
        region->Init(&bounds, &cells);
        region->AddRect(nullptr);
        ++screenSizeCalls;
        return hr;
    }
    void UpdateFrame() override
    {
        region->Clear();
        if (draw)
            draw(target->GetImage(), region.Get());
        ++updates;
    }
    void SetViewRects(const RECT* shown, const RECT* source) override
    {
        viewShown = *shown;
        viewSource = *source;
    }
    IGDrawTarget* GetTopTarget() override { return target.Get(); }
    IGMultiRects* GetPresentRegion() override { return region.Get(); }
    VeskRootJob* GetRootJob() override { return nullptr; }

    HWND hwnd = nullptr;
    int32_t menuOffset = 0;
    MessageHandler handler;
    ref_ptr<VeskDrawTarget2D> target;
    ref_ptr<VeskMultiRects> region;
    std::function<void(IGBg*, IGMultiRects*)> draw;
    int updates = 0;
    int screenSizeCalls = 0;
    RECT viewShown{}, viewSource{};
};

LRESULT TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto found = g_links.find(hwnd);
    if (found != g_links.end() && found->second->handler) {
        bool handled = false;
        const LRESULT r = found->second->handler(hwnd, message, wParam, lParam, handled);
        if (handled)
            return r;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void FillPattern(IGBg* image, const RECT& r, int shift = 0)
{
    uint32_t* bits = image->GetBits();
    const int w = image->GetPitch() / 4;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            bits[y * w + x] = Pattern(x + shift, y);
}

void Pump()
{
    MSG msg;
    for (int i = 0; i < 10; ++i)
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
}

class DisplayTest : public ::testing::Test {
protected:
    static constexpr int kW = 320;
    static constexpr int kH = 240;

    void SetUp() override
    {
        if (!PlatformHasDisplay())
            GTEST_SKIP() << "no display";
        if (!GetInterfaceMng())
            GTEST_SKIP() << "no interface manager";
        // Mode switching sleeps between its steps: on this clock at once.
        clock = std::make_unique<ScopedManualClock>();
    }
    void TearDown() override
    {
        display = ref_ptr<VeskDisplayDx9>();
        ChangeDisplaySettingsA(nullptr, 0);
        SetPowerOfTwoTexturesOnlyForTesting(false);
        ResetAdapterModesForTesting();
        Pump();
        clock.reset();
    }

    // A display on a window of its own, with the pattern as frame.
    void Start(int backEnd, int width = kW, int height = kH, int depth = 32, bool full = false)
    {
        auto owned = std::make_unique<TestLink>(width, height);
        link = owned.get();
        ASSERT_NE(link->hwnd, nullptr);
        link->draw = [](IGBg* image, IGMultiRects* region) {
            FillPattern(image, *image->GetRect());
            region->AddRect(nullptr);
        };
        display = ref_ptr<VeskDisplayDx9>(new VeskDisplayDx9());
        ASSERT_EQ(display->InitWithLink(std::move(owned), width, height, depth, full, kW, kH, 32, backEnd), S_OK);
        Pump();
    }

    bool HardwareOrSkip()
    {
        if (display->GetBackEndForTesting())
            return true;
        if (std::getenv("VESK_REQUIRE_OPENGL"))
            ADD_FAILURE() << "OpenGL was required but the display fell back to GDI";
        return false;
    }

    std::vector<uint32_t> Capture(int* w, int* h)
    {
        Pump();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(CaptureWindowPicture(link->hwnd, &pixels, w, h));
        return pixels;
    }

    // Every device pixel of the client area against the expected client
    // pixel (device pixel / device pixel ratio).
    void ExpectShown(const std::function<uint32_t(int, int)>& expected, int width, int height)
    {
        int w = 0, h = 0;
        const std::vector<uint32_t> shown = Capture(&w, &h);
        const int r = int(GetWindowDevicePixelRatio(link->hwnd));
        ASSERT_GE(w, width * r);
        ASSERT_GE(h, height * r);
        int wrong = 0;
        for (int y = 0; y < height * r; ++y)
            for (int x = 0; x < width * r; ++x)
                if (shown[size_t(y * w + x)] != expected(x / r, y / r) && wrong++ < 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << shown[size_t(y * w + x)]
                                  << " instead of " << expected(x / r, y / r);
        EXPECT_EQ(wrong, 0);
    }

    // A frame, the window system's answer to it, and the next frame.
    void TwoFrames()
    {
        display->Frame(true);
        Pump();
        display->Frame(true);
    }

    std::unique_ptr<ScopedManualClock> clock;
    TestLink* link = nullptr;
    ref_ptr<VeskDisplayDx9> display;
};

TEST_F(DisplayTest, FirstFrameAlwaysChangesTheModeAndSameModeDoesNot)
{
    Start(kDisplayBackEndGdi);
    EXPECT_EQ(display->GetModeChangeCountForTesting(), 1);
    EXPECT_EQ(link->screenSizeCalls, 1);
    EXPECT_EQ(link->updates, 0); // Init's frame does not update the job tree
    display->SetMode(kW, kH, 32, false);
    display->Frame(true);
    EXPECT_EQ(display->GetModeChangeCountForTesting(), 1);
    EXPECT_EQ(link->updates, 1);
    display->SetMode(kW, kH, 16, false);
    display->Frame(true);
    EXPECT_EQ(display->GetModeChangeCountForTesting(), 2);
    int w, h, d;
    bool full;
    display->GetMode(&w, &h, &d, &full);
    EXPECT_EQ(d, 16);
    EXPECT_FALSE(full);
    // The view rectangle under GDI is the mode's rectangle.
    EXPECT_EQ(link->viewShown.right, kW);
    EXPECT_EQ(link->viewShown.bottom, kH);
}

TEST_F(DisplayTest, GdiShowsTheFrameOneToOne)
{
    Start(kDisplayBackEndGdi);
    display->Frame(true);
    ExpectShown(Pattern, kW, kH);
}

TEST_F(DisplayTest, OnlyTheChangedAreaIsCopied)
{
    Start(kDisplayBackEndGdi);
    display->Frame(true);
    // Both areas change in the frame, but only the first is reported.
    const RECT reported = {16, 32, 48, 64};
    const RECT unreported = {200, 100, 240, 140};
    link->draw = [&](IGBg* image, IGMultiRects* region) {
        FillPattern(image, reported, 7);
        FillPattern(image, unreported, 7);
        region->AddRect(&reported);
    };
    display->Frame(true);
    ExpectShown(
        [&](int x, int y) {
            const bool in = x >= reported.left && x < reported.right && y >= reported.top && y < reported.bottom;
            return in ? Pattern(x + 7, y) : Pattern(x, y);
        },
        kW, kH);
}

TEST_F(DisplayTest, SourceRectangleShiftsThePictureAndFillsTheStrip)
{
    Start(kDisplayBackEndGdi);
    const RECT source = {-10, 0, kW - 10, kH};
    display->SetSourceRect(&source);
    display->Frame(true);
    ExpectShown([](int x, int y) { return x < 10 ? 0xFF000000u : Pattern(x - 10, y); }, kW, kH);
}

TEST_F(DisplayTest, MenuBarCoversTheTopRowsUnderGdi)
{
    Start(kDisplayBackEndGdi);
    link->menuOffset = 20;
    display->Invalidate(nullptr);
    display->Frame(true);
    ExpectShown([](int x, int y) { return y < kH - 20 ? Pattern(x, y + 20) : 0xFF000000u; }, kW, kH - 20);
}

TEST_F(DisplayTest, LargerModeStretchesThePicture)
{
    Start(kDisplayBackEndGdi);
    display->SetMode(kW * 2, kH * 2, 32, false);
    TwoFrames();
    RECT client{};
    GetClientRect(link->hwnd, &client);
    ASSERT_EQ(client.right, kW * 2);
    ASSERT_EQ(client.bottom, kH * 2);
    ExpectShown([](int x, int y) { return Pattern(x / 2, y / 2); }, kW * 2, kH * 2);
}

TEST_F(DisplayTest, SixteenBitFullScreenUnderGdi)
{
    Start(kDisplayBackEndGdi);
    display->SetMode(640, 480, 16, true);
    TwoFrames();
    RECT client{};
    GetClientRect(link->hwnd, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = Capture(&w, &h);
    // The mode's picture lies in the screen where the letterbox puts it,
    // stretched twice and reduced to 5-6-5.
    for (const POINT p : {POINT{0, 0}, POINT{101, 37}, POINT{639, 479}}) {
        const POINT at = ClientToDevicePixel(link->hwnd, p);
        ASSERT_LT(at.x, w);
        ASSERT_LT(at.y, h);
        EXPECT_EQ(shown[size_t(at.y * w + at.x)], QuantizePixel(Pattern(p.x / 2, p.y / 2), 16))
            << p.x << "," << p.y;
    }
    // Losing the focus in full screen asks for a window, applied by the
    // next frame; colours are whole again.
    SendMessageA(link->hwnd, WM_ACTIVATEAPP, 0, 0);
    bool full = true;
    display->GetMode(nullptr, nullptr, nullptr, &full);
    EXPECT_FALSE(full);
    TwoFrames();
    GetClientRect(link->hwnd, &client);
    EXPECT_EQ(client.right, 640);
    ExpectShown([](int x, int y) { return Pattern(x / 2, y / 2); }, 640, 480);
}

TEST_F(DisplayTest, CaptureScreenCopiesTheFinishedPicture)
{
    Start(kDisplayBackEndGdi);
    display->Frame(true);
    ref_ptr<IGBg> copy;
    ASSERT_EQ(CreateInstance(CLSID_VeskBg, &copy), S_OK);
    ASSERT_EQ(display->CaptureScreen(copy.Get()), S_OK);
    int32_t w = 0, h = 0;
    copy->GetSize(&w, &h);
    ASSERT_EQ(w, kW);
    EXPECT_EQ(copy->GetBits()[5 * kW + 7], Pattern(7, 5));
}

TEST_F(DisplayTest, HardwarePresenterShowsTheSamePixelsAndSurvivesDeviceLoss)
{
    Start(kDisplayBackEndDirect3D);
    if (!HardwareOrSkip())
        GTEST_SKIP() << "no OpenGL context can be made here (run under Xvfb to test the OpenGL path)";
    GD3D9* d3d = display->GetBackEndForTesting();
    EXPECT_EQ(d3d->GetStateForTesting(), 1);
    display->Frame(true);
    EXPECT_EQ(d3d->lastFilter, DWORD(D3DTEXF_POINT));
    ExpectShown(Pattern, kW, kH);

    // Lost: this frame goes through GDI, the next one resets the device and
    // presents through it again.
    SimulateDeviceLossForTesting(d3d->GetDevice());
    link->draw = [](IGBg* image, IGMultiRects* region) {
        FillPattern(image, *image->GetRect(), 3);
        region->AddRect(nullptr);
    };
    display->Frame(true);
    ExpectShown([](int x, int y) { return Pattern(x + 3, y); }, kW, kH);
    link->draw = [](IGBg* image, IGMultiRects* region) {
        FillPattern(image, *image->GetRect(), 9);
        region->AddRect(nullptr);
    };
    display->Frame(true);
    ExpectShown([](int x, int y) { return Pattern(x + 9, y); }, kW, kH);
}

TEST_F(DisplayTest, HardwarePresenterLetterboxesAWiderWindow)
{
    Start(kDisplayBackEndDirect3D);
    if (!HardwareOrSkip())
        GTEST_SKIP() << "no OpenGL context can be made here (run under Xvfb to test the OpenGL path)";
    SetWindowPos(link->hwnd, nullptr, 0, 0, kW + 80, kH, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    display->Frame(true);
    const RECT box = display->GetLastLetterboxForTesting();
    EXPECT_EQ(box.left, 40);
    EXPECT_EQ(box.right, 40 + kW);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, kH);
    EXPECT_EQ(link->viewShown.left, 40);
    ExpectShown([](int x, int y) { return x < 40 || x >= 40 + kW ? 0xFF000000u : Pattern(x - 40, y); }, kW + 80,
                kH);
}

TEST_F(DisplayTest, HardwarePresenterFallsBackToPowerOfTwoTextures)
{
    SetPowerOfTwoTexturesOnlyForTesting(true);
    Start(kDisplayBackEndDirect3D, 800, 600);
    if (!HardwareOrSkip())
        GTEST_SKIP() << "no OpenGL context can be made here (run under Xvfb to test the OpenGL path)";
    display->Frame(true);
    GD3D9* d3d = display->GetBackEndForTesting();
    EXPECT_FLOAT_EQ(d3d->lastRightU, 0.78125f);
    EXPECT_FLOAT_EQ(d3d->lastBottomV, 0.5859375f);
    // 320 x 240 logical frame stretched into an 800 x 600 mode: GDI-style
    // stretch into the texture, texture drawn 1:1.
    EXPECT_EQ(d3d->lastFilter, DWORD(D3DTEXF_POINT));
}

// A presenter that records the presentation parameters it is given.
class RecordingD3D9 final : public GD3D9 {
public:
    void OnPresentParameters(D3DPRESENT_PARAMETERS* p) override { formats.push_back(p->BackBufferFormat); }
    std::vector<D3DFORMAT> formats;
};

TEST_F(DisplayTest, FullScreenDepthFallsBackToTheFormatsTheAdapterHas)
{
    IDirect3D9* probe = Direct3DCreate9(D3D_SDK_VERSION);
    if (!probe) {
        if (std::getenv("VESK_REQUIRE_OPENGL"))
            ADD_FAILURE() << "OpenGL was required";
        GTEST_SKIP() << "no OpenGL context can be made here (run under Xvfb to test the OpenGL path)";
    }
    probe->Release();
    const D3DDISPLAYMODE fifteen[] = {{800, 600, 60, D3DFMT_X1R5G5B5}, {800, 600, 75, D3DFMT_X1R5G5B5}};
    SetAdapterModesForTesting(D3DFMT_X8R8G8B8, nullptr, 0);
    SetAdapterModesForTesting(D3DFMT_R5G6B5, nullptr, 0);
    SetAdapterModesForTesting(D3DFMT_X1R5G5B5, fifteen, 2);
    TestLink window(kW, kH);
    RecordingD3D9 d3d;
    ASSERT_TRUE(d3d.Init(window.hwnd));
    std::vector<D3DModeEntry> modes;
    d3d.GetModeList(modes);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(modes[0].depth, 15);
    EXPECT_EQ(modes[0].refreshRates, (std::vector<int32_t>{60, 75}));
    ASSERT_TRUE(d3d.SetFullScreen(800, 600, 24, 0));
    EXPECT_EQ(d3d.GetStateForTesting(), 2);
    EXPECT_EQ(d3d.formats, (std::vector<D3DFORMAT>{D3DFMT_X1R5G5B5}));
    EXPECT_FALSE(d3d.SetFullScreen(800, 600, 8, 0));
}

} // namespace

namespace {

// The display made through the object model on the engine window and root
// job it makes itself.
TEST_F(DisplayTest, EngineDisplayMakesItsWindowAndRootJob)
{
    ref_ptr<IGDisplay> engine;
    ASSERT_EQ(CreateInstance(CLSID_VeskDisplayDx9, &engine), S_OK);
    ASSERT_EQ(engine->Init(nullptr, kW, kH, 32, false, kW, kH, 32, kDisplayBackEndGdi), S_OK);
    ASSERT_NE(engine->GetWindow(), nullptr);
    ASSERT_NE(engine->GetRootJob(), nullptr);
    IGDrawTarget* target = engine->GetDrawTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetSize()->cx, kW);
    int w = 0, h = 0, d = 0;
    engine->GetLogicalSize(&w, &h, &d);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(d, 32);
    EXPECT_EQ(engine->Frame(true), S_OK);
    RECT shown{}, logical{};
    engine->GetRootJob()->GetRects(&shown, &logical);
    EXPECT_EQ(shown.right, kW);
    EXPECT_EQ(logical.bottom, kH);
    ref_ptr<IGBg> copy;
    ASSERT_EQ(CreateInstance(CLSID_VeskBg, &copy), S_OK);
    EXPECT_EQ(engine->CaptureScreen(copy.Get()), S_OK);
    EXPECT_EQ(engine->Term(), S_OK);
}

} // namespace

namespace {

TEST_F(DisplayTest, WindowMessages)
{
    Start(kDisplayBackEndGdi);
    display->Frame(true);
    bool handled = false;
    // WM_ERASEBKGND and WM_GETMINMAXINFO are taken without doing anything.
    EXPECT_EQ(display->DisplayWindowProc(link->hwnd, WM_ERASEBKGND, 0, 0, handled), 1);
    EXPECT_TRUE(handled);
    handled = false;
    display->DisplayWindowProc(link->hwnd, WM_GETMINMAXINFO, 0, 0, handled);
    EXPECT_TRUE(handled);

    // WM_SIZING keeps the mode's proportions (bottom-right corner).
    RECT drag = {100, 100, 100 + 500, 100 + 333};
    const LPARAM token = PointerToLParam(&drag);
    handled = false;
    EXPECT_EQ(display->DisplayWindowProc(link->hwnd, WM_SIZING, WMSZ_BOTTOMRIGHT, token, handled), TRUE);
    ReleasePointerLParam(token);
    EXPECT_TRUE(handled);
    RECT wr{}, cr{};
    GetWindowRect(link->hwnd, &wr);
    GetClientRect(link->hwnd, &cr);
    const int fw = (wr.right - wr.left) - cr.right, fh = (wr.bottom - wr.top) - cr.bottom;
    const int cw = drag.right - drag.left - fw, ch = drag.bottom - drag.top - fh;
    EXPECT_EQ(cw % 4, 0);
    EXPECT_EQ(ch * 4, cw * 3);

    // A double click on a sizing border gives the client area the mode's
    // size again and hides the menu bar.
    SetWindowPos(link->hwnd, nullptr, 0, 0, 400, 200, SWP_NOMOVE | SWP_NOZORDER);
    link->menuOffset = 20;
    handled = false;
    display->DisplayWindowProc(link->hwnd, WM_NCLBUTTONDBLCLK, HTBOTTOMRIGHT, 0, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(link->menuOffset, 0);
    GetClientRect(link->hwnd, &cr);
    EXPECT_EQ(cr.right, kW);
    EXPECT_EQ(cr.bottom, kH);
    handled = false;
    display->DisplayWindowProc(link->hwnd, WM_NCLBUTTONDBLCLK, HTCAPTION, 0, handled);
    EXPECT_FALSE(handled);

    // WM_MOVE records the window's position as the mode's.
    SetWindowPos(link->hwnd, nullptr, 77, 66, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    handled = false;
    display->DisplayWindowProc(link->hwnd, WM_MOVE, 0, 0, handled);
    GetWindowRect(link->hwnd, &wr);
    EXPECT_EQ(display->GetCurrentModeForTesting().x, wr.left);
    EXPECT_EQ(display->GetCurrentModeForTesting().y, wr.top);

    // WM_PAINT: the painted area is shown again by the next frame.
    link->draw = [](IGBg* image, IGMultiRects*) { FillPattern(image, *image->GetRect(), 5); };
    display->Frame(true);
    ExpectShown(Pattern, kW, kH); // nothing reported: nothing copied
    handled = false;
    display->DisplayWindowProc(link->hwnd, WM_PAINT, 0, 0, handled);
    EXPECT_TRUE(handled);
    display->Frame(true);
    ExpectShown([](int x, int y) { return Pattern(x + 5, y); }, kW, kH);
}

TEST_F(DisplayTest, FullScreenSizeChangeKeepsTheScreenModeAndTermLeavesFullScreen)
{
    Start(kDisplayBackEndGdi, kW, kH, 32, true);
    DEVMODEA mode{};
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    const DWORD chosenWidth = mode.dmPelsWidth;
    RECT client{};
    GetClientRect(link->hwnd, &client);
    EXPECT_EQ(client.right, kW);
    // Same depth, other size: the recorded screen mode stays, the window
    // takes the new size.
    display->SetMode(kW * 2, kH * 2, 32, true);
    TwoFrames();
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, chosenWidth);
    GetClientRect(link->hwnd, &client);
    EXPECT_EQ(client.right, kW * 2);
    EXPECT_EQ(client.bottom, kH * 2);
    // Leaving at exit: a window of the same size.
    EXPECT_EQ(display->Term(), S_OK);
    Pump();
    EXPECT_FALSE(display->GetCurrentModeForTesting().fullScreen);
    GetClientRect(link->hwnd, &client);
    EXPECT_EQ(client.right, kW * 2);
    EXPECT_EQ(GetWindowLongA(link->hwnd, GWL_STYLE) & LONG(WS_POPUP), 0);
}

TEST_F(DisplayTest, HardwareFullScreenAtSixteenBits)
{
    Start(kDisplayBackEndDirect3D);
    if (!HardwareOrSkip())
        GTEST_SKIP() << "no OpenGL context can be made here (run under Xvfb to test the OpenGL path)";
    display->SetMode(kW, kH, 16, true);
    TwoFrames();
    GD3D9* d3d = display->GetBackEndForTesting();
    EXPECT_EQ(d3d->GetStateForTesting(), 2);
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = Capture(&w, &h);
    // The back buffer is scaled to the screen: look at the centre of each
    // chosen pixel's area, where filtering takes that pixel alone.
    int scale = std::min(w / kW, h / kH);
    ASSERT_GE(scale, 1);
    const int left = (w - kW * scale) / 2, top = (h - kH * scale) / 2;
    if (double(w) / kW != double(scale) && double(h) / kH != double(scale))
        GTEST_SKIP() << "the screen is no whole multiple of the mode";
    for (const POINT p : {POINT{1, 1}, POINT{100, 37}, POINT{kW - 2, kH - 2}}) {
        const int x = left + p.x * scale + scale / 2, y = top + p.y * scale + scale / 2;
        EXPECT_EQ(shown[size_t(y * w + x)], QuantizePixel(Pattern(p.x, p.y), 16)) << p.x << "," << p.y;
    }
    // Back to a window at 32 bits.
    display->SetMode(kW, kH, 32, false);
    TwoFrames();
    EXPECT_EQ(d3d->GetStateForTesting(), 1);
    ExpectShown(Pattern, kW, kH);
}

// On a high-DPI screen (run with QT_SCALE_FACTOR=2 by
// graphics.DisplayHighDpi) the picture is drawn in device pixels.
TEST_F(DisplayTest, HighDpiPictureIsDrawnInDevicePixels)
{
    Start(kDisplayBackEndGdi);
    const double ratio = GetWindowDevicePixelRatio(link->hwnd);
    if (ratio != 2.0)
        GTEST_SKIP() << "device pixel ratio " << ratio << " (graphics.DisplayHighDpi runs this at 2)";
    display->Frame(true);
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = Capture(&w, &h);
    ASSERT_EQ(w, kW * 2);
    ASSERT_EQ(h, kH * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(shown[size_t(y * w + x)], Pattern(x / 2, y / 2)) << x << "," << y;
    const POINT device = ClientToDevicePixel(link->hwnd, {10, 20});
    EXPECT_EQ(device.x, 20);
    EXPECT_EQ(device.y, 40);
    const POINT client = DevicePixelToClient(link->hwnd, {21, 41});
    EXPECT_EQ(client.x, 10);
    EXPECT_EQ(client.y, 20);
}

} // namespace

namespace {

// Back end 2: full screen is the window covering the desktop at its own
// size, the picture letterboxed into it through the hardware presenter.
TEST_F(DisplayTest, DesktopFullScreenLetterboxesIntoTheWholeScreen)
{
    Start(kDisplayBackEndDirect3DDesktop);
    if (!HardwareOrSkip())
        GTEST_SKIP() << "no OpenGL context can be made here (run under Xvfb to test the OpenGL path)";
    display->SetMode(kW, kH, 32, true);
    TwoFrames();
    RECT client{};
    GetClientRect(link->hwnd, &client);
    EXPECT_EQ(client.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(client.bottom, GetSystemMetrics(SM_CYSCREEN));
    const RECT expected = LetterboxRect(kW, kH, client.right, client.bottom, 0);
    const RECT box = display->GetLastLetterboxForTesting();
    EXPECT_EQ(box.left, expected.left);
    EXPECT_EQ(box.right, expected.right);
    EXPECT_EQ(box.bottom, expected.bottom);
    EXPECT_EQ(display->GetBackEndForTesting()->GetStateForTesting(), 1);
    // Back to the window.
    display->SetMode(kW, kH, 32, false);
    TwoFrames();
    GetClientRect(link->hwnd, &client);
    EXPECT_EQ(client.right, kW);
    ExpectShown(Pattern, kW, kH);
}

} // namespace

namespace {

// A quit request that arrives while a mode change pumps messages is not
// swallowed: the application's loop still sees it.
TEST_F(DisplayTest, QuitRequestSurvivesAModeChange)
{
    Start(kDisplayBackEndGdi);
    PostQuitMessage(3);
    display->SetMode(kW * 2, kH * 2, 32, false);
    display->Frame(true);
    MSG msg{};
    bool quit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_QUIT) {
            quit = true;
            EXPECT_EQ(msg.wParam, 3u);
        }
    EXPECT_TRUE(quit);
}

TEST_F(DisplayTest, AModeChangeLeavesTheWindowsEnabledStateAlone)
{
    // The settings sheet disables the window while it is open and its
    // Apply may switch the mode meanwhile: the window must stay disabled
    // under the sheet (and enabled when nothing disabled it), in full
    // screen and back in a window.
    struct Case {
        const char* name;
        bool disabled;
    };
    const Case cases[] = {{"disabled by a sheet", true}, {"enabled", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kDisplayBackEndGdi);
        EnableWindow(link->hwnd, c.disabled ? FALSE : TRUE);
        display->SetMode(kW, kH, 32, true);
        TwoFrames();
        ASSERT_TRUE(display->GetCurrentModeForTesting().fullScreen);
        EXPECT_EQ(IsWindowEnabled(link->hwnd) != FALSE, !c.disabled) << "in full screen";
        display->SetMode(kW, kH, 32, false);
        TwoFrames();
        ASSERT_FALSE(display->GetCurrentModeForTesting().fullScreen);
        EXPECT_EQ(IsWindowEnabled(link->hwnd) != FALSE, !c.disabled) << "back in a window";
        EXPECT_EQ(GetWindowLongA(link->hwnd, GWL_STYLE) & LONG(WS_POPUP), 0);
        display = ref_ptr<VeskDisplayDx9>();
        Pump();
    }
}

} // namespace

namespace {

// A resize from outside the program, as the user dragging the frame makes
// it: on a window without a sizing border (the plain-image path) the client
// size goes back to the mode's; on the hardware path (which adds the
// border) the display's WM_SIZING keeps the mode's 4:3 and the window takes
// the rectangle it leaves. Needs X11 (run under Xvfb); skipped elsewhere.
TEST_F(DisplayTest, AWindowWithoutASizingBorderRefusesAResizeFromOutside)
{
    Start(kDisplayBackEndGdi);
    TwoFrames();
    EXPECT_EQ(GetWindowLongA(link->hwnd, GWL_STYLE) & LONG(WS_THICKFRAME), 0);
    RECT before{};
    GetWindowRect(link->hwnd, &before);
    if (!ResizeFromOutsideForTesting(link->hwnd, before.left, before.top, kW + 180, kH + 20))
        GTEST_SKIP() << "the window system cannot be asked for a resize here (run under Xvfb)";
    Pump();
    RECT cr{};
    GetClientRect(link->hwnd, &cr);
    EXPECT_EQ(cr.right, kW);
    EXPECT_EQ(cr.bottom, kH);
}

TEST_F(DisplayTest, AResizableWindowDraggedWiderKeepsTheModesProportions)
{
    Start(kDisplayBackEndDirect3D);
    if (!HardwareOrSkip())
        GTEST_SKIP() << "no OpenGL here";
    TwoFrames();
    EXPECT_NE(GetWindowLongA(link->hwnd, GWL_STYLE) & LONG(WS_THICKFRAME), 0);
    RECT before{};
    GetWindowRect(link->hwnd, &before);
    // The right edge dragged 180 pixels: 500 wide, so 375 high at 4:3.
    if (!ResizeFromOutsideForTesting(link->hwnd, before.left, before.top, kW + 180, kH))
        GTEST_SKIP() << "the window system cannot be asked for a resize here (run under Xvfb)";
    Pump();
    RECT cr{}, wr{};
    GetClientRect(link->hwnd, &cr);
    GetWindowRect(link->hwnd, &wr);
    EXPECT_EQ(cr.right, kW + 180);
    EXPECT_EQ(cr.bottom * 4, cr.right * 3);
    EXPECT_EQ(wr.left, before.left);
    EXPECT_EQ(wr.top, before.top);
}

} // namespace

namespace {

std::string RectText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Time for the window manager (on the real clock): its answers (the frame
// taken away or drawn again, full screen granted, the place it gives) come
// late and in steps, and the window's queued steps answer them.
void PumpFor(int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 10) {
        Pump();
        Sleep(10);
    }
    Pump();
}

// Pumps until the window lies at the place and size asked for or the time
// is up (a loaded machine answers late; a fault stays), then a moment more
// for a step that would come after.
std::string WindowPlaceAfter(HWND hwnd, const std::string& wanted, int milliseconds)
{
    RECT r{};
    // The caller's check says where the window is instead.
    (void)WaitFor("the window at " + wanted, std::chrono::milliseconds(milliseconds), [&] {
        Pump();
        GetWindowRect(hwnd, &r);
        return RectText(r) == wanted;
    }, [] { Sleep(10); });
    PumpFor(500);
    GetWindowRect(hwnd, &r);
    return RectText(r);
}

// Under a window manager that draws a frame around the window (run by
// graphics.DisplayUnderWindowManager, with openbox): full screen covers the
// screen from its corner whatever the window's place was before, on both
// ways the display goes full screen (the desktop's own size through the
// hardware presenter; the mode's picture scaled into the screen), and back
// in a window the window is where it was. The window manager's frame is
// taken away on the way into full screen: its place must not be applied to
// the window that no longer has one. Each case goes several rounds, from
// other places, as the window manager's answers come in their own time.
TEST_F(DisplayTest, FullScreenCoversTheScreenFromItsCornerWhereverTheWindowWas)
{
    if (std::getenv("VESK_WINDOW_MANAGER") == nullptr)
        GTEST_SKIP() << "needs a window manager (graphics.DisplayUnderWindowManager runs this under openbox)";
    struct Case {
        const char* name;
        int backEnd;
    };
    const Case cases[] = {{"at the desktop's own size", kDisplayBackEndDirect3DDesktop},
                          {"the mode's picture scaled into the screen", kDisplayBackEndGdi}};
    // The mode switch waits for the window manager as it does in the game.
    clock.reset();
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.backEnd);
        if (c.backEnd != kDisplayBackEndGdi) {
            ASSERT_TRUE(HardwareOrSkip()) << "no OpenGL here: the desktop's size cannot be tried";
        }
        ShowWindow(link->hwnd, SW_SHOW);
        TwoFrames();
        PumpFor(500);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round + 1));
            RECT r{};
            GetWindowRect(link->hwnd, &r);
            // Moved from outside, as the player drags it.
            ASSERT_TRUE(ResizeFromOutsideForTesting(link->hwnd, 150 + 40 * round, 90 + 30 * round, r.right - r.left,
                                                    r.bottom - r.top));
            RECT before = r;
            (void)WaitFor("the window moved", std::chrono::seconds(3), [&] {
                GetWindowRect(link->hwnd, &before);
                return before.left != r.left;
            }, [] { PumpFor(10); });
            PumpFor(300);
            GetWindowRect(link->hwnd, &before);
            ASSERT_NE(before.left, r.left) << "the window was not moved";

            display->SetMode(kW, kH, 32, true);
            TwoFrames();
            EXPECT_EQ(WindowPlaceAfter(link->hwnd, RectText(screen), 5000), RectText(screen)) << "in full screen";

            display->SetMode(kW, kH, 32, false);
            TwoFrames();
            EXPECT_EQ(WindowPlaceAfter(link->hwnd, RectText(before), 5000), RectText(before)) << "back in a window";
        }
        display = ref_ptr<VeskDisplayDx9>();
        Pump();
    }
}

} // namespace
