/*
 * An image sprite. It holds an image and a source rectangle, picked directly, by layer name or by
 * pattern index from the image's info node, and the sprite's size follows that rectangle.
 * UpdateState snapshots the image, source and blend mode into the drawn copies that Draw uses, and
 * also reports changes in those copies. Draw chooses a plain scaled blit, an upright blit from the
 * corners, a parallelogram mapping or a general quad mapping, depending on the transform.
 */
#include "sprite/VeskSpriteBg.h"

#include <algorithm>
#include <cstdlib>

#include "kernel/FloatToInt.h"
#include "sprite/SpriteGeometry.h"
#include "sprite/VeskBgInfo.h"
#include "sprite/VeskString.h"

namespace {

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

bool CornersUpright(const VeskVector3* c)
{
    // True when the corners form an axis-aligned rectangle that is neither mirrored nor rotated.
    return c[2].x == c[0].x && c[1].y == c[0].y && c[3].x == c[1].x && c[3].y == c[2].y && c[0].x <= c[1].x &&
           c[0].y <= c[2].y;
}

bool SpriteDrawClip(const SpriteState* state, const RECT* area, RECT* out)
{
    // Without a clip the whole area is drawn. Otherwise RectIntersect's false result stops the
    // draw.
    if (!state->clipFlag) {
        *out = *area;
        return true;
    }
    return RectIntersect(out, area, &state->clip);
}

VeskSpriteBg::VeskSpriteBg()
{
    SetFlags(JobDrawable | JobDraws);
}

VeskSpriteBg::~VeskSpriteBg() = default;

void VeskSpriteBg::TakeImage(IGBg* image)
{
    // Setting the same image again keeps the cached info node.
    if (image != m_image.Get()) {
        m_image = ref_ptr<IGBg>(image);
        m_info.Release();
    }
}

IGCDBNode* VeskSpriteBg::Info()
{
    // The info node is fetched from the image on first use and kept until the image changes.
    if (!m_info.IsValid() && m_image.IsValid())
        m_info = ref_ptr<IGCDBNode>(m_image->GetInfo());
    return m_info.Get();
}

HRESULT VeskSpriteBg::SetBg(IGBg* image, const char* layer, int index)
{
    // A null image clears the image, its info and the image source together. The source rectangle
    // and size stay as they were.
    if (image == nullptr) {
        m_image.Release();
        m_info.Release();
        m_imageSource.Release();
        return S_OK;
    }
    TakeImage(image);
    return SetLayer(layer, index);
}

HRESULT VeskSpriteBg::SetBg(IGBg* image, const RECT* source)
{
    if (image == nullptr) {
        m_image.Release();
        m_info.Release();
        m_imageSource.Release();
        return S_OK;
    }
    TakeImage(image);
    return SetSourceRect(source);
}

HRESULT VeskSpriteBg::SetBg(IGBg* image)
{
    if (image == nullptr) {
        m_image.Release();
        m_info.Release();
        m_imageSource.Release();
        return S_OK;
    }
    TakeImage(image);
    return SetPattern(0);
}

HRESULT VeskSpriteBg::GetBg(ref_ptr<IGBg>* out, RECT* source)
{
    if (!m_image.IsValid())
        return VESK_E_FAIL;
    if (out != nullptr)
        *out = m_image;
    if (source != nullptr)
        *source = m_source;
    return S_OK;
}

HRESULT VeskSpriteBg::SetLayer(const char* name, int index)
{
    if (!m_image.IsValid())
        return VESK_E_FAIL;
    IGCDBNode* info = Info();
    IGCDBNode* entry = nullptr;
    if (info != nullptr) {
        VeskString path;
        FormatLayerPath(&path, name, index);
        entry = info->GetNode(path.c_str());
    }
    // A missing layer gives an empty source rectangle and so a 0x0 sprite.
    if (entry == nullptr) {
        const RECT empty{0, 0, 0, 0};
        return SetSourceRect(&empty);
    }
    IGCDBDataLongArray* rect = entry->GetOrCreateLongArray("rect");
    RECT r{0, 0, 0, 0};
    // GetOrCreateLongArray may add the "rect" entry. A missing array leaves the rectangle at
    // zeros.
    if (rect != nullptr)
        r = RECT{rect->Get(0), rect->Get(1), rect->Get(2), rect->Get(3)};
    return SetSourceRect(&r);
}

HRESULT VeskSpriteBg::SetSourceRect(const RECT* source)
{
    if (!m_image.IsValid())
        return VESK_E_FAIL;
    // A null source selects the whole image rectangle.
    m_source = source != nullptr ? *source : *m_image->GetRect();
    // In 64 bits: a damaged rectangle may span more than the int32 range.
    const int64_t w = int64_t(m_source.right) - m_source.left;
    const int64_t h = int64_t(m_source.bottom) - m_source.top;
    // Example: left -2147483648 and right 2147483647 give a width of 4294967295, clamped to
    // INT32_MAX.
    SetSize(int(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX)), int(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX)));
    return S_OK;
}

HRESULT VeskSpriteBg::SetPattern(int index)
{
    if (!m_image.IsValid())
        return VESK_E_FAIL;
    IGCDBNode* info = Info();
    if (info == nullptr)
        return SetSourceRect(nullptr);
    const int32_t w = ReadInfoLong(info, "PgxInfo/width");
    const int32_t h = ReadInfoLong(info, "PgxInfo/height");
    const int32_t n = ReadInfoLong(info, "PgxInfo/num");
    // An image with one pattern or none always uses its whole rectangle. A negative index leaves
    // the current source as it is. An index past the end is clamped, so with n=4 index 9 picks
    // pattern 3.
    if (n <= 1)
        return SetSourceRect(nullptr);
    if (index < 0)
        return S_OK;
    const RECT r = PatternRect(w, h, std::min<int64_t>(index, int64_t(n) - 1));
    return SetSourceRect(&r);
}

HRESULT VeskSpriteBg::GetSourceRect(RECT* out)
{
    if (!m_image.IsValid())
        return VESK_E_FAIL;
    *out = m_source;
    return S_OK;
}

HRESULT VeskSpriteBg::SetImageSource(IGImage* source)
{
    m_imageSource = ref_ptr<IGImage>(source);
    return S_OK;
}

IGImage* VeskSpriteBg::GetImageSource()
{
    return m_imageSource.Get();
}

HRESULT VeskSpriteBg::SetBlendMode(int mode)
{
    m_blendMode = mode;
    return S_OK;
}

int VeskSpriteBg::GetBlendMode()
{
    return m_blendMode;
}

HRESULT VeskSpriteBg::SetHitFlag(bool flag)
{
    m_hitFlag = flag ? 1 : 0;
    return S_OK;
}

bool VeskSpriteBg::GetHitFlag()
{
    return m_hitFlag != 0;
}

bool VeskSpriteBg::HitTest(const POINT* point)
{
    return VeskSprite::HitTest(point);
}

bool VeskSpriteBg::UpdateState(const SpriteState* parent, IGDrawTarget* target)
{
    // Only the address of the old image is compared: the image held now
    // keeps a different one alive, so it cannot be reused meanwhile.
    const IGBg* oldImage = m_drawnImage.Get();
    const RECT oldSource = m_drawnSource;
    const int32_t oldBlend = m_drawnBlendMode;
    // The reference is replaced only when the image changes.
    if (m_drawnImage.Get() != m_image.Get())
        m_drawnImage = m_image;
    m_drawnSource = m_source;
    m_drawnBlendMode = m_blendMode;
    if (m_imageSource.IsValid()) {
        ref_ptr<IGImage> source = m_imageSource;
        // The image source may rewrite this sprite before its state is built. The local reference
        // keeps the source alive through the call.
        source->UpdateSprite(this);
    }
    const bool changed = VeskSprite::UpdateState(parent, target);
    // A new source rectangle counts as a change only when an image was drawn before. A change of
    // image already covers the first image.
    return changed || m_drawnBlendMode != oldBlend || m_drawnImage.Get() != oldImage ||
           (oldImage != nullptr && !SameRect(m_drawnSource, oldSource));
}

void VeskSpriteBg::Draw(IGBg* image, const SpriteState* state, const RECT* area)
{
    IGBg* drawn = m_drawnImage.Get();
    if (drawn == nullptr || image == nullptr)
        return;
    RECT clip;
    if (!SpriteDrawClip(state, area, &clip))
        return;
    const uint32_t alpha = state->alpha;
    if (!state->matrixFlag) {
        // Without a matrix the image is drawn at position minus origin and scaled to the sprite's
        // width and height.
        const int32_t x = TruncToInt32(state->position.x - state->origin.x);
        const int32_t y = TruncToInt32(state->position.y - state->origin.y);
        const SIZE size{state->width, state->height};
        image->Blt(drawn, x, y, alpha, &m_drawnSource, &size, &clip, m_drawnBlendMode);
        return;
    }
    const VeskVector3* c = state->corners;
    const POINT p0 = c[0].ToPoint(), p1 = c[1].ToPoint(), p2 = c[2].ToPoint(), p3 = c[3].ToPoint();
    if (CornersUpright(c)) {
        // Upright corners give a scaled blit whose size runs from corner 0 to corner 3.
        const SIZE size{TruncToInt32(double(p3.x) - p0.x), TruncToInt32(double(p3.y) - p0.y)};
        image->Blt(drawn, p0.x, p0.y, alpha, &m_drawnSource, &size, &clip, m_drawnBlendMode);
        return;
    }
    // The difference between the bottom and top edges' x-extents. Under one pixel the quad is
    // treated as a parallelogram given by three corners, otherwise all four corners are mapped.
    const int32_t skew = TruncToInt32((c[3].x - c[2].x) - (c[1].x - c[0].x));
    if (std::llabs(int64_t(skew)) < 1) {
        const POINT dst[3] = {p0, p1, p2};
        image->BltRectToQuad(drawn, &m_drawnSource, dst, alpha, &clip, m_drawnBlendMode);
        return;
    }
    const RECT& s = m_drawnSource;
    const POINT srcQuad[4] = {{s.left, s.top}, {s.right, s.top}, {s.left, s.bottom}, {s.right, s.bottom}};
    const POINT dstQuad[4] = {p0, p1, p2, p3};
    image->BltQuad(drawn, srcQuad, dstQuad, alpha, &clip, false, m_drawnBlendMode);
}
