// The Direct3D-shaped presenter over OpenGL through Qt. The device shows its
// picture in a native OpenGL child window laid over the window's client area
// (transparent for input, so mouse and keyboard go on to the window; child
// widgets such as the menu bar are given native windows stacked above it).
// Present draws the picture straight into that window's back buffer with one
// textured quad and shows it. A picture that differs from the one on the
// screen only in some rows of its texture has just those rows uploaded, and
// only the band of the window they reach drawn and copied to the screen; the
// whole window is drawn on expose, resize, a new scene (mode change) and
// after a reset. Textures keep their pixels in memory, so they survive the
// loss of the GL context, which is the loss of the device.
#include <QCoreApplication>
#include <QEventLoop>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "platform/Direct3D.h"
#include "platform/Gdi.h"
#include "platform/qt/GdiInternal.h"
#include "platform/qt/QtApplication.h"
#include "platform/qt/WindowInternal.h"
#include "platform/qt/WindowWidget.h"

namespace {

bool g_powerOfTwoOnly = false;
std::map<D3DFORMAT, std::vector<D3DDISPLAYMODE>> g_testModes;

bool IsPowerOfTwo(UINT v)
{
    return v != 0 && (v & (v - 1)) == 0;
}

int DepthOf(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R5G6B5: return 16;
    case D3DFMT_X1R5G5B5: return 15;
    default: return 32;
    }
}

struct Vertex {
    float x, y, z, rhw, u, v;
};

class Device;

template <class Base>
class Counted : public Base {
public:
    ULONG AddRef() override { return ULONG(++m_count); }
    ULONG Release() override
    {
        const int left = --m_count;
        if (left == 0)
            delete this;
        return ULONG(left);
    }

private:
    int m_count = 1;
};

// Pixels in memory that a surface DC draws into, with what of them must go
// to the GPU again: everything, or the rows a DC changed.
struct PixelStore {
    int width = 0;
    int height = 0;
    int depth = 32;
    std::vector<uint32_t> pixels;
    bool dirty = true;
    int dirtyTop = 0; // rows [dirtyTop, dirtyBottom) changed since the upload
    int dirtyBottom = 0;

    bool Changed() const { return dirty || dirtyBottom > dirtyTop; }
    void NoteChangedRows(int top, int bottom)
    {
        top = std::max(top, 0);
        bottom = std::min(bottom, height);
        if (bottom <= top)
            return;
        if (dirtyBottom <= dirtyTop) {
            dirtyTop = top;
            dirtyBottom = bottom;
        } else {
            dirtyTop = std::min(dirtyTop, top);
            dirtyBottom = std::max(dirtyBottom, bottom);
        }
    }
    void Uploaded()
    {
        dirty = false;
        dirtyTop = dirtyBottom = 0;
    }
};

class Surface final : public Counted<IDirect3DSurface9> {
public:
    // owner keeps the store alive: the surface holds a reference on it.
    Surface(IDirect3DUnknown9* owner, PixelStore* store) : m_owner(owner), m_store(store) { m_owner->AddRef(); }
    ~Surface() override
    {
        if (m_dc)
            DeleteDC(m_dc);
        m_owner->Release();
    }

    HRESULT GetDC(HDC* dc) override
    {
        if (!dc || m_dc)
            return D3DERR_INVALIDCALL;
        platform_internal::Canvas c;
        c.pixels = m_store->pixels.data();
        c.pitch = m_store->width;
        c.width = m_store->width;
        c.height = m_store->height;
        c.depth = m_store->depth;
        m_dc = platform_internal::CreateCanvasDC(c);
        *dc = m_dc;
        return D3D_OK;
    }
    HRESULT ReleaseDC(HDC dc) override
    {
        if (!dc || dc != m_dc)
            return D3DERR_INVALIDCALL;
        // Only the rows whose pixels changed go to the GPU again; drawing
        // that left every pixel as it was changes nothing to show.
        const platform_internal::PixelBounds changed = platform_internal::ChangedPixels(m_dc);
        if (!changed.Empty())
            m_store->NoteChangedRows(changed.top, changed.bottom);
        DeleteDC(m_dc);
        m_dc = nullptr;
        return D3D_OK;
    }

private:
    IDirect3DUnknown9* m_owner;
    PixelStore* m_store;
    HDC m_dc = nullptr;
};

class Texture final : public Counted<IDirect3DTexture9> {
public:
    Texture(Device* device, UINT width, UINT height);
    ~Texture() override;

    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override
    {
        if (level != 0 || !surface)
            return D3DERR_INVALIDCALL;
        *surface = new Surface(this, &store);
        return D3D_OK;
    }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        if (level != 0 || !desc)
            return D3DERR_INVALIDCALL;
        *desc = {D3DFMT_X8R8G8B8, UINT(store.width), UINT(store.height)};
        return D3D_OK;
    }

    Device* device;
    PixelStore store;
    GLuint glId = 0;
};

class VertexBuffer final : public Counted<IDirect3DVertexBuffer9> {
public:
    explicit VertexBuffer(UINT length) : bytes(length, 0) {}
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override
    {
        if (!data || offset > bytes.size() || (size && offset + size > bytes.size()))
            return D3DERR_INVALIDCALL;
        *data = bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }

    std::vector<uint8_t> bytes;
};

// The GLX call that shows a rectangle of a window's back buffer without
// swapping, so that the rest of the window keeps what it shows. Found only
// for a GLX context whose driver offers it; null otherwise, and every
// picture is then drawn whole and swapped.
struct SubBufferCopy {
    using CopyFn = void (*)(void* display, unsigned long drawable, int x, int y, int width, int height);
    using CurrentDisplayFn = void* (*)();
    using CurrentDrawableFn = unsigned long (*)();
    CopyFn copy = nullptr;
    CurrentDisplayFn currentDisplay = nullptr;
    CurrentDrawableFn currentDrawable = nullptr;
};

bool HasWord(const char* list, const char* word)
{
    const size_t n = std::strlen(word);
    for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

// Called with the context current.
SubBufferCopy FindSubBufferCopy(QOpenGLContext* context)
{
    SubBufferCopy found;
#if QT_CONFIG(xcb_glx_plugin)
    auto* glx = context->nativeInterface<QNativeInterface::QGLXContext>();
    if (!glx)
        return found;
    // Core GLX calls, which every GLX library has; the extension's own call
    // only once the screen's extension list names it.
    using QueryContextFn = int (*)(void*, void*, int, int*);
    using QueryExtensionsFn = const char* (*)(void*, int);
    auto currentDisplay = reinterpret_cast<SubBufferCopy::CurrentDisplayFn>(context->getProcAddress("glXGetCurrentDisplay"));
    auto currentDrawable =
        reinterpret_cast<SubBufferCopy::CurrentDrawableFn>(context->getProcAddress("glXGetCurrentDrawable"));
    auto queryContext = reinterpret_cast<QueryContextFn>(context->getProcAddress("glXQueryContext"));
    auto queryExtensions = reinterpret_cast<QueryExtensionsFn>(context->getProcAddress("glXQueryExtensionsString"));
    if (!currentDisplay || !currentDrawable || !queryContext || !queryExtensions)
        return found;
    void* display = currentDisplay();
    if (!display)
        return found;
    constexpr int kGlxScreen = 0x800C;
    int screen = 0;
    if (queryContext(display, glx->nativeContext(), kGlxScreen, &screen) != 0)
        screen = 0;
    const char* extensions = queryExtensions(display, screen);
    if (!extensions || !HasWord(extensions, "GLX_MESA_copy_sub_buffer"))
        return found;
    found.copy = reinterpret_cast<SubBufferCopy::CopyFn>(context->getProcAddress("glXCopySubBufferMESA"));
    if (found.copy) {
        found.currentDisplay = currentDisplay;
        found.currentDrawable = currentDrawable;
    }
#else
    (void)context;
#endif
    return found;
}

// The rows of a window (device pixels from the top, [top, bottom)) that
// texture rows [first, last) of a texture `rows` high can reach when an
// axis-aligned quad draws it; false when the quad is not axis-aligned (the
// caller then draws everything). Vertices are in client pixels as Direct3D
// gives them (pixel centres at whole numbers), in strip order: top left,
// top right, bottom left, bottom right.
bool RowsReached(const Vertex* quad, int rows, int first, int last, double dpr, int windowHeight, int* top,
                 int* bottom)
{
    if (quad[0].y != quad[1].y || quad[2].y != quad[3].y || quad[0].x != quad[2].x || quad[1].x != quad[3].x ||
        quad[0].v != quad[1].v || quad[2].v != quad[3].v || quad[0].u != quad[2].u || quad[1].u != quad[3].u)
        return false;
    const double y0 = (quad[0].y + 0.5) * dpr, y1 = (quad[2].y + 0.5) * dpr;
    const double v0 = quad[0].v, v1 = quad[2].v;
    if (v0 == v1 || rows <= 0)
        return false;
    // A filtered texel reaches into the pixels of its neighbours: a row more
    // on each side, and a pixel more for rounding.
    const auto at = [&](int row) { return y0 + (double(row) / rows - v0) / (v1 - v0) * (y1 - y0); };
    double a = at(first - 1), b = at(last + 1);
    if (a > b)
        std::swap(a, b);
    *top = int(std::clamp(std::floor(a) - 1.0, 0.0, double(windowHeight)));
    *bottom = int(std::clamp(std::ceil(b) + 1.0, 0.0, double(windowHeight)));
    return true;
}

class Device;

// The back buffer of a full-screen device: a store that Present shows.
class BackBuffer final : public Counted<IDirect3DUnknown9> {
public:
    PixelStore store;
};

// The native child window the device draws into. Uncovering or resizing it
// draws it whole.
class GlWindow final : public QWindow {
public:
    GlWindow(Device* device, QWindow* parent) : QWindow(parent), m_device(device)
    {
        setSurfaceType(QSurface::OpenGLSurface);
        // The window below takes the mouse and the keyboard.
        setFlags(Qt::Window | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    }
    void Detach() { m_device = nullptr; }

protected:
    void exposeEvent(QExposeEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    Device* m_device;
};

// Keeps the device's window on the client area of the window's widget:
// placed and sized with it, and moved to the widget's new native window
// when Qt makes that anew. The widget's own child widgets (the menu bar) lie
// over the picture: they are given native windows, stacked above the view.
class ViewHost final : public QObject {
public:
    ViewHost(Device* device, QWidget* widget) : m_device(device), m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~ViewHost() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
        if (m_window) {
            m_window->Detach();
            delete m_window.data();
        }
    }
    GlWindow* Window() const { return m_window; }
    bool Shown() const { return m_shown; }
    void Show(bool show)
    {
        m_shown = show;
        Apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != m_widget)
            return false;
        switch (e->type()) {
        case QEvent::Resize:
        case QEvent::Move:
            Place();
            break;
        case QEvent::WinIdChange:
            Apply();
            break;
        case QEvent::ChildPolished:
            if (m_shown)
                StackAbove(static_cast<QChildEvent*>(e)->child());
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Apply()
    {
        if (!m_widget)
            return;
        QWidget* top = m_widget->window();
        if (m_shown && !top->windowHandle())
            top->winId();
        QWindow* parent = top->windowHandle();
        if (m_window && m_window->parent() != parent)
            m_window->setParent(parent);
        if (!m_window && m_shown && parent)
            m_window = new GlWindow(m_device, parent);
        if (!m_window)
            return;
        Place();
        if (!m_shown) {
            m_window->hide();
            return;
        }
        for (QObject* child : m_widget->children())
            StackAbove(child);
        m_window->show();
        m_window->lower();
    }
    void Place()
    {
        if (!m_window || !m_widget)
            return;
        const QPoint at = m_widget->isWindow() ? QPoint(0, 0) : m_widget->mapTo(m_widget->window(), QPoint(0, 0));
        m_window->setGeometry(QRect(at, m_widget->size()));
    }
    static void StackAbove(QObject* child)
    {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow())
            return;
        if (!w->testAttribute(Qt::WA_NativeWindow))
            w->setAttribute(Qt::WA_NativeWindow);
        w->raise();
    }

    Device* m_device;
    QPointer<QWidget> m_widget;
    QPointer<GlWindow> m_window;
    bool m_shown = false;
};

class Device final : public Counted<IDirect3DDevice9> {
public:
    Device(HWND hwnd, const D3DPRESENT_PARAMETERS& params);
    ~Device() override;

    HRESULT TestCooperativeLevel() override
    {
        if (m_lost == 2) {
            m_lost = 1;
            return D3DERR_DEVICELOST;
        }
        if (m_lost == 1)
            return D3DERR_DEVICENOTRESET;
        return D3D_OK;
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override
    {
        if (!params || !platform_internal::IsLive(m_hwnd))
            return D3DERR_INVALIDCALL;
        m_params = *params;
        m_lost = 0;
        SetUpBackBuffer();
        for (Texture* t : m_textures)
            t->store.dirty = true;
        m_hasScene = false;
        m_shownScene = false;
        m_drawn.valid = false;
        ShowView(true);
        return D3D_OK;
    }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format, UINT,
                          IDirect3DTexture9** texture, HANDLE*) override
    {
        if (!texture || width == 0 || height == 0 || levels > 1 || format != D3DFMT_X8R8G8B8)
            return D3DERR_INVALIDCALL;
        if (m_lost)
            return D3DERR_DEVICELOST;
        if ((g_powerOfTwoOnly && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))) || width > 8192 ||
            height > 8192)
            return D3DERR_OUTOFVIDEOMEMORY;
        *texture = new Texture(this, width, height);
        return D3D_OK;
    }
    HRESULT GetBackBuffer(UINT, UINT index, UINT, IDirect3DSurface9** surface) override
    {
        if (!surface || index != 0 || !m_backBuffer)
            return D3DERR_INVALIDCALL;
        *surface = new Surface(m_backBuffer, &m_backBuffer->store);
        return D3D_OK;
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD fvf, UINT, IDirect3DVertexBuffer9** buffer,
                               HANDLE*) override
    {
        if (!buffer || fvf != (D3DFVF_XYZRHW | D3DFVF_TEX1) || length < 24)
            return D3DERR_INVALIDCALL;
        *buffer = new VertexBuffer(length);
        return D3D_OK;
    }
    HRESULT Clear(DWORD, const RECT*, DWORD flags, DWORD color, float, DWORD) override
    {
        if (flags & D3DCLEAR_TARGET) {
            m_scene.clearColor = color;
            m_scene.cleared = true;
        }
        return D3D_OK;
    }
    HRESULT BeginScene() override
    {
        if (m_inScene)
            return D3DERR_INVALIDCALL;
        m_inScene = true;
        return D3D_OK;
    }
    HRESULT EndScene() override
    {
        if (!m_inScene)
            return D3DERR_INVALIDCALL;
        m_inScene = false;
        return D3D_OK;
    }
    HRESULT SetSamplerState(DWORD sampler, DWORD type, DWORD value) override
    {
        if (sampler != 0)
            return D3DERR_INVALIDCALL;
        if (type == D3DSAMP_MAGFILTER)
            m_magFilter = value;
        else if (type == D3DSAMP_MINFILTER)
            m_minFilter = value;
        return D3D_OK;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture) override
    {
        if (stage != 0)
            return D3DERR_INVALIDCALL;
        m_texture = static_cast<Texture*>(texture);
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override
    {
        if (stream != 0 || stride != sizeof(Vertex))
            return D3DERR_INVALIDCALL;
        m_stream = static_cast<VertexBuffer*>(buffer);
        m_streamOffset = offset;
        return D3D_OK;
    }
    HRESULT SetFVF(DWORD fvf) override
    {
        return fvf == (D3DFVF_XYZRHW | D3DFVF_TEX1) ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT DrawPrimitive(UINT type, UINT start, UINT count) override
    {
        if (!m_inScene || type != D3DPT_TRIANGLESTRIP || count != 2 || !m_stream || !m_texture)
            return D3DERR_INVALIDCALL;
        const size_t at = m_streamOffset + size_t(start) * sizeof(Vertex);
        if (at + 4 * sizeof(Vertex) > m_stream->bytes.size())
            return D3DERR_INVALIDCALL;
        std::memcpy(m_scene.quad, m_stream->bytes.data() + at, sizeof m_scene.quad);
        m_scene.texture = m_texture;
        m_scene.linear = m_magFilter == D3DTEXF_LINEAR;
        m_hasScene = true;
        return D3D_OK;
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override;

    // Draws what the device shows into its window: whole, or (when allowed
    // and possible) only the band of rows that changed since the window was
    // last drawn. False when the GL context was lost meanwhile.
    bool Redraw(bool whole);
    // The window's size or placement changed: the next drawing is whole.
    void WindowChanged() { m_drawn.valid = false; }

    void Forget(Texture* t)
    {
        m_textures.erase(t);
        if (m_texture == t)
            m_texture = nullptr;
        if (m_scene.texture == t)
            m_scene.texture = nullptr;
        if (m_shown.texture == t)
            m_shown.texture = nullptr;
        if (m_drawn.scene.texture == t)
            m_drawn.valid = false;
    }
    void Remember(Texture* t) { m_textures.insert(t); }
    void SimulateLoss()
    {
        m_lost = 2;
        ShowView(false);
    }
    HWND Hwnd() const { return m_hwnd; }
    // The view while the device shows it, uncovered or not.
    GlWindow* ViewWindow() const
    {
        return m_host && m_host->Shown() && m_host->Window() && m_host->Window()->isVisible() ? m_host->Window()
                                                                                             : nullptr;
    }
    // The view while it can be drawn into.
    GlWindow* ShownWindow() const
    {
        GlWindow* window = ViewWindow();
        return window && window->isExposed() ? window : nullptr;
    }
    // Textures deleted while their GL name still lives.
    std::vector<GLuint> orphanedTextures;
    PresentCountsForTesting counts;

private:
    struct Scene {
        Vertex quad[4]{};
        Texture* texture = nullptr;
        bool linear = false;
        DWORD clearColor = 0xFF000000u;
        bool cleared = false;
    };
    // What the window's pixels show: which scene (or the back buffer) at
    // which size. Anything else is drawn whole.
    struct Drawn {
        bool valid = false;
        bool backBuffer = false;
        Scene scene;
        int width = 0;
        int height = 0;
    };

    static bool SameScene(const Scene& a, const Scene& b)
    {
        return std::memcmp(a.quad, b.quad, sizeof a.quad) == 0 && a.texture == b.texture && a.linear == b.linear &&
               a.clearColor == b.clearColor && a.cleared == b.cleared;
    }

    void SetUpBackBuffer()
    {
        if (m_backBuffer) {
            m_backBuffer->Release();
            m_backBuffer = nullptr;
        }
        m_drawn.valid = false;
        if (m_params.Windowed)
            return;
        m_backBuffer = new BackBuffer();
        m_backBuffer->store.width = int(std::max<UINT>(1, m_params.BackBufferWidth));
        m_backBuffer->store.height = int(std::max<UINT>(1, m_params.BackBufferHeight));
        m_backBuffer->store.depth = DepthOf(m_params.BackBufferFormat);
        m_backBuffer->store.pixels.assign(size_t(m_backBuffer->store.width) * size_t(m_backBuffer->store.height),
                                          0xFF000000u);
    }
    void ShowView(bool show)
    {
        if (m_host)
            m_host->Show(show);
    }
    bool EnsureGl(QOpenGLFunctions* gl);
    void DropGl(QOpenGLFunctions* gl);
    void ContextLost();
    int Upload(QOpenGLFunctions* gl, PixelStore& store, GLuint* id);
    void DrawQuad(QOpenGLFunctions* gl, const Vertex* quad, GLuint texture, bool linear, int deviceWidth,
                  int deviceHeight, double dpr);

    HWND m_hwnd;
    D3DPRESENT_PARAMETERS m_params;
    ViewHost* m_host = nullptr;
    int m_lost = 0; // 0 ready, 1 lost and can be reset, 2 just lost
    std::set<Texture*> m_textures;
    BackBuffer* m_backBuffer = nullptr;
    GLuint m_backBufferId = 0;
    Texture* m_texture = nullptr;
    VertexBuffer* m_stream = nullptr;
    UINT m_streamOffset = 0;
    DWORD m_magFilter = D3DTEXF_POINT;
    DWORD m_minFilter = D3DTEXF_POINT;
    bool m_inScene = false;
    Scene m_scene;
    bool m_hasScene = false;
    Scene m_shown;
    bool m_shownScene = false;
    bool m_shownBackBuffer = false;
    Drawn m_drawn;
    // The GL context and its objects.
    QOpenGLContext* m_context = nullptr;
    bool m_subBufferLooked = false;
    SubBufferCopy m_subBuffer;
    bool m_glReady = false;
    QOpenGLShaderProgram* m_program = nullptr;
    QOpenGLBuffer* m_vbo = nullptr;
};

void GlWindow::exposeEvent(QExposeEvent*)
{
    if (m_device && isExposed()) {
        m_device->WindowChanged();
        m_device->Redraw(true);
    }
}

void GlWindow::resizeEvent(QResizeEvent*)
{
    if (!m_device)
        return;
    // Drawn whole once the window system has taken the new size.
    m_device->WindowChanged();
    requestUpdate();
}

bool GlWindow::event(QEvent* e)
{
    if (e->type() == QEvent::UpdateRequest && m_device && isExposed())
        m_device->Redraw(true);
    return QWindow::event(e);
}

Texture::Texture(Device* d, UINT width, UINT height) : device(d)
{
    store.width = int(width);
    store.height = int(height);
    store.pixels.assign(size_t(width) * size_t(height), 0);
    device->AddRef();
    device->Remember(this);
}

Texture::~Texture()
{
    device->Forget(this);
    if (glId)
        device->orphanedTextures.push_back(glId);
    device->Release();
}

std::set<Device*>& Devices()
{
    static std::set<Device*> devices;
    return devices;
}

Device::Device(HWND hwnd, const D3DPRESENT_PARAMETERS& params) : m_hwnd(hwnd), m_params(params)
{
    Devices().insert(this);
    m_host = new ViewHost(this, hwnd->widget);
    SetUpBackBuffer();
    ShowView(true);
}

Device::~Device()
{
    Devices().erase(this);
    if (m_context) {
        // The GL objects go with the context; they are deleted first where
        // it can still be made current.
        if (QGuiApplication::instance()) {
            QOffscreenSurface surface;
            surface.setFormat(m_context->format());
            surface.create();
            if (m_context->makeCurrent(&surface)) {
                DropGl(m_context->functions());
                m_context->doneCurrent();
            }
        }
        delete m_program;
        delete m_vbo;
        delete m_context;
    }
    delete m_host;
    if (m_backBuffer)
        m_backBuffer->Release();
}

HRESULT Device::Present(const RECT* source, const RECT* dest, HWND window, const void* dirty)
{
    if (source || dest || window || dirty)
        return D3DERR_INVALIDCALL;
    if (m_lost == 2) {
        m_lost = 1;
        return D3DERR_DEVICELOST;
    }
    if (m_lost)
        return D3DERR_DEVICELOST;
    if (!platform_internal::IsLive(m_hwnd) || !m_host)
        return D3DERR_DEVICELOST;
    // The window is drawn only when the picture differs from the one it
    // shows: another scene, or changed pixels in what the scene shows. It
    // draws the shown picture itself when it is uncovered or resized.
    bool changed;
    if (m_params.Windowed) {
        changed = !m_shownScene || m_shownBackBuffer || !m_hasScene || !SameScene(m_scene, m_shown) ||
                  (m_scene.texture && m_scene.texture->store.Changed());
        m_shown = m_scene;
        m_shownScene = m_hasScene;
        m_shownBackBuffer = false;
    } else {
        changed = !m_shownBackBuffer || !m_backBuffer || m_backBuffer->store.Changed();
        m_shownScene = false;
        m_shownBackBuffer = true;
    }
    m_hasScene = false;
    m_scene = Scene();
    if (!m_host->Shown()) {
        ShowView(true);
        changed = true;
    }
    if (changed && !Redraw(false))
        return D3DERR_DEVICELOST;
    return D3D_OK;
}

bool Device::EnsureGl(QOpenGLFunctions* gl)
{
    for (GLuint id : orphanedTextures)
        gl->glDeleteTextures(1, &id);
    orphanedTextures.clear();
    if (m_glReady)
        return true;
    m_program = new QOpenGLShaderProgram();
    // Vertices come in device pixels of the target (y down); the shader
    // turns them into clip space.
    const bool ok =
        m_program->addShaderFromSourceCode(QOpenGLShader::Vertex,
                                           "attribute vec2 position;\n"
                                           "attribute vec2 texcoord;\n"
                                           "uniform vec2 target;\n"
                                           "varying vec2 uv;\n"
                                           "void main() {\n"
                                           "  uv = texcoord;\n"
                                           "  gl_Position = vec4(position.x * 2.0 / target.x - 1.0,\n"
                                           "                     1.0 - position.y * 2.0 / target.y, 0.0, 1.0);\n"
                                           "}\n") &&
        m_program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                           "#ifdef GL_ES\nprecision mediump float;\n#endif\n"
                                           "uniform sampler2D picture;\n"
                                           "varying vec2 uv;\n"
                                           "void main() { gl_FragColor = vec4(texture2D(picture, uv).rgb, 1.0); }\n") &&
        m_program->link();
    if (!ok) {
        delete m_program;
        m_program = nullptr;
        return false;
    }
    m_vbo = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
    m_vbo->create();
    m_vbo->setUsagePattern(QOpenGLBuffer::DynamicDraw);
    m_vbo->bind();
    m_vbo->allocate(int(4 * 4 * sizeof(float)));
    m_vbo->release();
    for (Texture* t : m_textures)
        t->store.dirty = true;
    if (m_backBuffer)
        m_backBuffer->store.dirty = true;
    m_glReady = true;
    return true;
}

// Deletes the GL objects; the context is current.
void Device::DropGl(QOpenGLFunctions* gl)
{
    for (Texture* t : m_textures)
        if (t->glId) {
            gl->glDeleteTextures(1, &t->glId);
            t->glId = 0;
        }
    for (GLuint id : orphanedTextures)
        gl->glDeleteTextures(1, &id);
    orphanedTextures.clear();
    if (m_backBufferId) {
        gl->glDeleteTextures(1, &m_backBufferId);
        m_backBufferId = 0;
    }
    delete m_program;
    m_program = nullptr;
    if (m_vbo) {
        m_vbo->destroy();
        delete m_vbo;
        m_vbo = nullptr;
    }
    m_glReady = false;
}

// The context can no longer be made current: its objects are gone with it.
// Losing the context is losing the device, which must be reset; the window
// meanwhile shows what is drawn through GDI.
void Device::ContextLost()
{
    for (Texture* t : m_textures)
        t->glId = 0;
    orphanedTextures.clear();
    m_backBufferId = 0;
    delete m_program;
    m_program = nullptr;
    delete m_vbo;
    m_vbo = nullptr;
    m_glReady = false;
    delete m_context;
    m_context = nullptr;
    m_subBufferLooked = false;
    m_subBuffer = SubBufferCopy();
    m_drawn.valid = false;
    if (m_lost == 0)
        m_lost = 1;
    ShowView(false);
}

// Uploads what changed of a store; the number of rows sent.
int Device::Upload(QOpenGLFunctions* gl, PixelStore& store, GLuint* id)
{
    if (*id == 0) {
        gl->glGenTextures(1, id);
        store.dirty = true;
    }
    gl->glBindTexture(GL_TEXTURE_2D, *id);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    int rows = 0;
    // Pixel words are 0xAARRGGBB, so the bytes in memory are B, G, R, A.
    if (store.dirty) {
        // A sized format: with the plain one, Mesa's software renderer keeps
        // the texture in the upload's B, G, R order, and its fast path for
        // plain copies into a window then shows some tiles with red and blue
        // swapped.
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, store.width, store.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         store.pixels.data());
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        rows = store.height;
    } else if (store.dirtyBottom > store.dirtyTop) {
        // The changed rows only, whole rows so that no row length is needed.
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, store.dirtyTop, store.width, store.dirtyBottom - store.dirtyTop,
                            GL_BGRA, GL_UNSIGNED_BYTE,
                            store.pixels.data() + size_t(store.dirtyTop) * size_t(store.width));
        rows = store.dirtyBottom - store.dirtyTop;
    }
    store.Uploaded();
    return rows;
}

void Device::DrawQuad(QOpenGLFunctions* gl, const Vertex* quad, GLuint texture, bool linear, int deviceWidth,
                      int deviceHeight, double dpr)
{
    // A vertex at x - 0.5 puts the texel centres on pixel centres; GL's
    // pixel centres lie at + 0.5, so the edge itself is x (in device
    // pixels: x times the ratio).
    float data[16];
    for (int i = 0; i < 4; ++i) {
        data[i * 4 + 0] = float((quad[i].x + 0.5) * dpr);
        data[i * 4 + 1] = float((quad[i].y + 0.5) * dpr);
        data[i * 4 + 2] = quad[i].u;
        data[i * 4 + 3] = quad[i].v;
    }
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    m_program->bind();
    m_program->setUniformValue("target", float(deviceWidth), float(deviceHeight));
    m_program->setUniformValue("picture", 0);
    m_vbo->bind();
    m_vbo->write(0, data, int(sizeof data));
    const int position = m_program->attributeLocation("position");
    const int texcoord = m_program->attributeLocation("texcoord");
    m_program->enableAttributeArray(position);
    m_program->enableAttributeArray(texcoord);
    m_program->setAttributeBuffer(position, GL_FLOAT, 0, 2, int(4 * sizeof(float)));
    m_program->setAttributeBuffer(texcoord, GL_FLOAT, int(2 * sizeof(float)), 2, int(4 * sizeof(float)));
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_program->disableAttributeArray(position);
    m_program->disableAttributeArray(texcoord);
    m_vbo->release();
    m_program->release();
}

bool Device::Redraw(bool whole)
{
    GlWindow* window = ShownWindow();
    if (m_lost || !window) {
        // Drawn whole when it is shown (and uncovered) again.
        m_drawn.valid = false;
        return true;
    }
    if (!m_context) {
        m_context = new QOpenGLContext();
        m_context->setFormat(window->requestedFormat());
        if (!m_context->create()) {
            ContextLost();
            return false;
        }
    }
    if (!m_context->makeCurrent(window)) {
        ContextLost();
        return false;
    }
    if (!m_subBufferLooked) {
        m_subBuffer = FindSubBufferCopy(m_context);
        m_subBufferLooked = true;
    }
    QOpenGLFunctions* gl = m_context->functions();
    const double dpr = window->devicePixelRatio();
    const int width = int(std::lround(window->width() * dpr));
    const int height = int(std::lround(window->height() * dpr));
    if (!EnsureGl(gl)) {
        m_context->doneCurrent();
        return true;
    }

    // What is shown: the scene's quad and texture, or the back buffer
    // filling the window with its proportions kept.
    PixelStore* store = nullptr;
    GLuint* id = nullptr;
    Vertex quad[4]{};
    bool linear = false;
    double quadRatio = dpr;
    if (m_shownScene && m_shown.texture) {
        store = &m_shown.texture->store;
        id = &m_shown.texture->glId;
        std::memcpy(quad, m_shown.quad, sizeof quad);
        linear = m_shown.linear;
    } else if (m_shownBackBuffer && m_backBuffer) {
        store = &m_backBuffer->store;
        id = &m_backBufferId;
        const platform_internal::FitPlacement fit =
            platform_internal::FitPicture(width, height, store->width, store->height);
        const double left = fit.left, top = fit.top;
        const double w = store->width * fit.scale, h = store->height * fit.scale;
        const Vertex placed[4] = {
            {float(left - 0.5), float(top - 0.5), 0.5f, 1.0f, 0.0f, 0.0f},
            {float(left + w - 0.5), float(top - 0.5), 0.5f, 1.0f, 1.0f, 0.0f},
            {float(left - 0.5), float(top + h - 0.5), 0.5f, 1.0f, 0.0f, 1.0f},
            {float(left + w - 0.5), float(top + h - 0.5), 0.5f, 1.0f, 1.0f, 1.0f},
        };
        std::memcpy(quad, placed, sizeof quad);
        linear = fit.scale != std::floor(fit.scale);
        quadRatio = 1.0;
    }
    const Scene shown = m_shownScene ? m_shown : Scene();
    const bool sameAsDrawn = m_drawn.valid && m_drawn.width == width && m_drawn.height == height &&
                             m_drawn.backBuffer == (m_shownBackBuffer && store != nullptr) &&
                             (m_drawn.backBuffer || SameScene(m_drawn.scene, shown));

    // Rows of the texture that changed since the window was drawn.
    const bool allRows = store && (store->dirty || *id == 0);
    const int firstRow = store ? store->dirtyTop : 0, lastRow = store ? store->dirtyBottom : 0;
    const int uploaded = store ? Upload(gl, *store, id) : 0;
    counts.uploadedRows += uploaded;

    const bool rowsOnly = !whole && sameAsDrawn && store && !allRows;
    if (rowsOnly && lastRow <= firstRow) {
        // Nothing changed that the window shows.
        m_context->doneCurrent();
        return true;
    }
    int top = 0, bottom = height;
    const bool partial = rowsOnly && m_subBuffer.copy &&
                         RowsReached(quad, store->height, firstRow, lastRow, quadRatio, height, &top, &bottom);
    if (!partial) {
        top = 0;
        bottom = height;
    }

    gl->glViewport(0, 0, width, height);
    if (partial) {
        gl->glEnable(GL_SCISSOR_TEST);
        gl->glScissor(0, height - bottom, width, bottom - top);
    }
    const DWORD clear = m_shownScene && m_shown.cleared ? m_shown.clearColor : 0xFF000000u;
    gl->glClearColor(float((clear >> 16) & 0xFF) / 255.0f, float((clear >> 8) & 0xFF) / 255.0f,
                     float(clear & 0xFF) / 255.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glActiveTexture(GL_TEXTURE0);
    if (store)
        DrawQuad(gl, quad, *id, linear, width, height, quadRatio);
    if (partial) {
        gl->glDisable(GL_SCISSOR_TEST);
        // GL counts rows from the bottom.
        m_subBuffer.copy(m_subBuffer.currentDisplay(), m_subBuffer.currentDrawable(), 0, height - bottom, width,
                         bottom - top);
        ++counts.partial;
    } else {
        m_context->swapBuffers(window);
        ++counts.whole;
    }
    counts.lastArea = {0, top, width, bottom};
    m_drawn.valid = true;
    m_drawn.backBuffer = m_shownBackBuffer && store != nullptr;
    m_drawn.scene = shown;
    m_drawn.width = width;
    m_drawn.height = height;
    m_context->doneCurrent();
    return true;
}

class Direct3D final : public Counted<IDirect3D9> {
public:
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        return adapter == D3DADAPTER_DEFAULT ? UINT(Modes(format).size()) : 0;
    }
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override
    {
        const std::vector<D3DDISPLAYMODE> modes = Modes(format);
        if (adapter != D3DADAPTER_DEFAULT || !mode || index >= modes.size())
            return D3DERR_INVALIDCALL;
        *mode = modes[index];
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT adapter, UINT type, HWND focusWindow, DWORD, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice9** device) override
    {
        if (!device || !parameters || adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL ||
            !platform_internal::IsLive(focusWindow) || !focusWindow->widget)
            return D3DERR_INVALIDCALL;
        *device = new Device(focusWindow, *parameters);
        return D3D_OK;
    }

private:
    static std::vector<D3DDISPLAYMODE> Modes(D3DFORMAT format)
    {
        auto found = g_testModes.find(format);
        if (found != g_testModes.end())
            return found->second;
        std::vector<D3DDISPLAYMODE> modes;
        const int depth = format == D3DFMT_X8R8G8B8 ? 32 : format == D3DFMT_R5G6B5 ? 16 : 0;
        if (depth == 0)
            return modes;
        DEVMODEA m;
        for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &m); ++i)
            if (int(m.dmBitsPerPel) == depth)
                modes.push_back({m.dmPelsWidth, m.dmPelsHeight, m.dmDisplayFrequency, format});
        return modes;
    }
};

bool OpenGLUsable()
{
    static int usable = -1;
    if (usable < 0) {
        usable = 0;
        if (EnsureQtApplication()) {
            QOpenGLContext context;
            if (context.create()) {
                QOffscreenSurface surface;
                surface.setFormat(context.format());
                surface.create();
                usable = context.makeCurrent(&surface) ? 1 : 0;
                context.doneCurrent();
            }
        }
    }
    return usable == 1;
}

} // namespace

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION || !OpenGLUsable())
        return nullptr;
    return new Direct3D();
}

void SimulateDeviceLossForTesting(IDirect3DDevice9* device)
{
    if (device)
        static_cast<Device*>(device)->SimulateLoss();
}

void SetPowerOfTwoTexturesOnlyForTesting(bool on)
{
    g_powerOfTwoOnly = on;
}

void SetAdapterModesForTesting(D3DFORMAT format, const D3DDISPLAYMODE* modes, UINT count)
{
    g_testModes[format].assign(modes, modes + count);
}

void ResetAdapterModesForTesting()
{
    g_testModes.clear();
}

namespace platform_internal {

bool OverlayPresentedPicture(HWND hwnd, QImage* image)
{
    for (Device* device : Devices()) {
        GlWindow* window = device->Hwnd() == hwnd ? device->ViewWindow() : nullptr;
        if (!window || !window->screen())
            continue;
        // A view the window system has not uncovered yet shows nothing: its
        // uncovering draws it, which a busy X server may send a while after
        // the window was shown.
        const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!window->isExposed() && std::chrono::steady_clock::now() < give) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
            window = device->ViewWindow();
            if (!window)
                return false;
        }
        if (!window->isExposed())
            return false;
        // What the screen shows where the view lies: the view's own pixels
        // and whatever the window's child widgets put over them.
        const QImage shown =
            window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.isNull())
            return false;
        const double dpr = image->devicePixelRatio();
        const int left = int(std::lround(window->x() * dpr)), top = int(std::lround(window->y() * dpr));
        for (int y = 0; y < shown.height(); ++y) {
            const int to = top + y;
            if (to < 0 || to >= image->height())
                continue;
            const int from = std::max(0, -left);
            const int count = std::min(shown.width(), image->width() - left) - from;
            if (count > 0)
                std::memcpy(reinterpret_cast<uint32_t*>(image->scanLine(to)) + left + from,
                            reinterpret_cast<const uint32_t*>(shown.constScanLine(y)) + from, size_t(count) * 4);
        }
        return true;
    }
    return false;
}

} // namespace platform_internal

PresentCountsForTesting GetPresentCountsForTesting(IDirect3DDevice9* device)
{
    return device ? static_cast<Device*>(device)->counts : PresentCountsForTesting();
}
