// The Direct3D-shaped presenter over OpenGL through Qt: a QOpenGLWidget
// child covering the window's client area draws one textured quad (or the
// full-screen back buffer) from textures whose pixels are kept in memory.
// GL work happens only inside the view's paintGL (and when its context
// goes); Present records what to show and asks Qt to repaint the view,
// which the message pump does.
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPointer>
#include <QScreen>
#include <algorithm>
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

class GlView;

// The back buffer of a full-screen device: a store that Present shows.
class BackBuffer final : public Counted<IDirect3DUnknown9> {
public:
    PixelStore store;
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

    // The view's GL work.
    void Paint(QOpenGLFunctions* gl, int deviceWidth, int deviceHeight, double dpr);
    void OnContextGone(QOpenGLFunctions* gl);

    void Forget(Texture* t)
    {
        m_textures.erase(t);
        if (m_texture == t)
            m_texture = nullptr;
        if (m_scene.texture == t)
            m_scene.texture = nullptr;
        if (m_shown.texture == t)
            m_shown.texture = nullptr;
    }
    void Remember(Texture* t) { m_textures.insert(t); }
    void SimulateLoss()
    {
        m_lost = 2;
        ShowView(false);
    }
    // Textures deleted while their GL name still lives.
    std::vector<GLuint> orphanedTextures;

private:
    struct Scene {
        Vertex quad[4]{};
        Texture* texture = nullptr;
        bool linear = false;
        DWORD clearColor = 0xFF000000u;
        bool cleared = false;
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
        if (m_params.Windowed)
            return;
        m_backBuffer = new BackBuffer();
        m_backBuffer->store.width = int(std::max<UINT>(1, m_params.BackBufferWidth));
        m_backBuffer->store.height = int(std::max<UINT>(1, m_params.BackBufferHeight));
        m_backBuffer->store.depth = DepthOf(m_params.BackBufferFormat);
        m_backBuffer->store.pixels.assign(size_t(m_backBuffer->store.width) * size_t(m_backBuffer->store.height),
                                          0xFF000000u);
    }
    void ShowView(bool show);
    bool EnsureGl(QOpenGLFunctions* gl);
    void Upload(QOpenGLFunctions* gl, PixelStore& store, GLuint* id);
    void DrawQuad(QOpenGLFunctions* gl, const Vertex* quad, GLuint texture, bool linear, int deviceWidth,
                  int deviceHeight, double dpr);

    HWND m_hwnd;
    D3DPRESENT_PARAMETERS m_params;
    QPointer<GlView> m_view;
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
    // GL objects of the view's current context.
    bool m_glReady = false;
    QOpenGLShaderProgram* m_program = nullptr;
    QOpenGLBuffer* m_vbo = nullptr;
};

class GlView final : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    GlView(Device* device, QWidget* parent) : QOpenGLWidget(parent), m_device(device)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    ~GlView() override { QObject::disconnect(m_contextGone); }
    void Detach() { m_device = nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parentWidget() && e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void initializeGL() override
    {
        initializeOpenGLFunctions();
        QObject::disconnect(m_contextGone);
        m_contextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            if (!m_device)
                return;
            makeCurrent();
            m_device->OnContextGone(this);
            doneCurrent();
        });
    }
    void paintGL() override
    {
        if (m_device) {
            const double dpr = devicePixelRatioF();
            m_device->Paint(this, int(std::lround(width() * dpr)), int(std::lround(height() * dpr)), dpr);
        } else {
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    }

private:
    Device* m_device;
    QMetaObject::Connection m_contextGone;
};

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

Device::Device(HWND hwnd, const D3DPRESENT_PARAMETERS& params) : m_hwnd(hwnd), m_params(params)
{
    m_view = new GlView(this, hwnd->widget);
    SetUpBackBuffer();
    ShowView(true);
}

Device::~Device()
{
    if (m_view) {
        m_view->Detach();
        if (m_view->context()) {
            m_view->makeCurrent();
            OnContextGone(m_view->context()->functions());
            m_view->doneCurrent();
        }
        delete m_view.data();
    }
    if (m_backBuffer)
        m_backBuffer->Release();
}

void Device::ShowView(bool show)
{
    if (!m_view)
        return;
    if (show) {
        m_view->setGeometry(m_view->parentWidget()->rect());
        m_view->show();
    } else {
        m_view->hide();
    }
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
    if (!platform_internal::IsLive(m_hwnd) || !m_view)
        return D3DERR_DEVICELOST;
    // The view is repainted only when the picture differs from the one it
    // shows: another scene, or changed pixels in what the scene shows. It
    // repaints the shown picture itself when it is uncovered or resized.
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
    if (!m_view->isVisible()) {
        ShowView(true);
        changed = true;
    }
    if (changed)
        m_view->update();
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

void Device::OnContextGone(QOpenGLFunctions* gl)
{
    if (!m_glReady)
        return;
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
    // Losing the context is losing the device: it must be reset.
    if (m_lost == 0)
        m_lost = 1;
}

void Device::Upload(QOpenGLFunctions* gl, PixelStore& store, GLuint* id)
{
    if (*id == 0) {
        gl->glGenTextures(1, id);
        store.dirty = true;
    }
    gl->glBindTexture(GL_TEXTURE_2D, *id);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Pixel words are 0xAARRGGBB, so the bytes in memory are B, G, R, A.
    if (store.dirty) {
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, store.width, store.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         store.pixels.data());
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else if (store.dirtyBottom > store.dirtyTop) {
        // The changed rows only, whole rows so that no row length is needed.
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, store.dirtyTop, store.width, store.dirtyBottom - store.dirtyTop,
                            GL_BGRA, GL_UNSIGNED_BYTE,
                            store.pixels.data() + size_t(store.dirtyTop) * size_t(store.width));
    }
    store.Uploaded();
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

void Device::Paint(QOpenGLFunctions* gl, int deviceWidth, int deviceHeight, double dpr)
{
    gl->glViewport(0, 0, deviceWidth, deviceHeight);
    const DWORD clear = m_shownScene && m_shown.cleared ? m_shown.clearColor : 0xFF000000u;
    gl->glClearColor(float((clear >> 16) & 0xFF) / 255.0f, float((clear >> 8) & 0xFF) / 255.0f,
                     float(clear & 0xFF) / 255.0f, 1.0f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    if (m_lost || !EnsureGl(gl))
        return;
    gl->glActiveTexture(GL_TEXTURE0);
    if (m_shownScene && m_shown.texture) {
        Upload(gl, m_shown.texture->store, &m_shown.texture->glId);
        DrawQuad(gl, m_shown.quad, m_shown.texture->glId, m_shown.linear, deviceWidth, deviceHeight, dpr);
    } else if (m_shownBackBuffer && m_backBuffer) {
        PixelStore& s = m_backBuffer->store;
        Upload(gl, s, &m_backBufferId);
        // The mode's picture fills the screen with its proportions kept.
        const platform_internal::FitPlacement fit =
            platform_internal::FitPicture(deviceWidth, deviceHeight, s.width, s.height);
        const double scale = fit.scale, left = fit.left, top = fit.top;
        const double w = s.width * scale, h = s.height * scale;
        const Vertex quad[4] = {
            {float(left - 0.5), float(top - 0.5), 0.5f, 1.0f, 0.0f, 0.0f},
            {float(left + w - 0.5), float(top - 0.5), 0.5f, 1.0f, 1.0f, 0.0f},
            {float(left - 0.5), float(top + h - 0.5), 0.5f, 1.0f, 0.0f, 1.0f},
            {float(left + w - 0.5), float(top + h - 0.5), 0.5f, 1.0f, 1.0f, 1.0f},
        };
        const bool whole = scale == std::floor(scale);
        DrawQuad(gl, quad, m_backBufferId, !whole, deviceWidth, deviceHeight, 1.0);
    }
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
