/*
 * Keeps three states per sprite. The local one holds what the setters write. The current one is
 * rebuilt from it once per frame by UpdateState, adding what the inherit flags take from the
 * parent's current state. The previous one holds the last frame's result, to tell whether anything
 * changed. Hit tests, point mapping and erasing work on the current state. PredictState repeats
 * the matrix-free part of UpdateState so callers can see a coming position before the frame runs.
 */
#include "sprite/VeskSprite.h"

#include <cmath>
#include <cstring>

#include "graphics/IGDrawTarget.h"
#include "graphics/IGMultiRects.h"
#include "kernel/FloatToInt.h"
#include "sprite/SpriteGeometry.h"

namespace {

// Adds in double so the int32 inputs cannot overflow before TruncToInt32 converts the sum back.
int32_t SaturatedSum(int32_t a, int32_t b)
{
    return TruncToInt32(double(a) + double(b));
}

// A local clip moved to the parent's reference point (which may be the
// saturated corner of a degenerate transform).
RECT Shifted(const RECT& r, POINT by)
{
    return RECT{SaturatedSum(r.left, by.x), SaturatedSum(r.top, by.y), SaturatedSum(r.right, by.x),
                SaturatedSum(r.bottom, by.y)};
}

// The clip of a shown sprite: its own, moved to its parent's reference
// point r, cut by its parent's when it inherits that.
void ComposeClip(const SpriteState& local, int32_t f, const SpriteState* parent, POINT r, SpriteState* cur)
{
    // The parent is dereferenced only under InheritClip, and the flags are 0 when there is no
    // parent. Example: local clip {0,0,50,50}, r=(100,20), parent clip {120,0,200,100}: moved
    // {100,20,150,70}, cut to {120,20,150,70}.
    if ((f & InheritClip) && parent->clipFlag) {
        if (!local.clipFlag) {
            cur->clip = parent->clip;
        } else {
            const RECT moved = Shifted(local.clip, r);
            // The intersection's result is not checked, so an empty cut still leaves the clip flag
            // set.
            RectIntersect(&cur->clip, &moved, &parent->clip);
        }
        cur->clipFlag = 1;
    } else if (local.clipFlag) {
        cur->clip = Shifted(local.clip, r);
    }
}

} // namespace

VeskSprite::VeskSprite()
{
    // Both states start flagged as updated before the first frame.
    m_current.updated = 1;
    m_previous.updated = 1;
    SetFlags(JobDrawable);
}

HRESULT VeskSprite::SetVisible(bool visible)
{
    m_local.visible = visible ? 1 : 0;
    return S_OK;
}

bool VeskSprite::IsVisible()
{
    return m_local.visible != 0;
}

HRESULT VeskSprite::SetPosition(const VeskVector3& position)
{
    m_local.position = position;
    return S_OK;
}

HRESULT VeskSprite::SetPosition(int x, int y, int z)
{
    m_local.position = VeskVector3{float(x), float(y), float(z)};
    return S_OK;
}

const VeskVector3* VeskSprite::GetPosition()
{
    return &m_local.position;
}

HRESULT VeskSprite::SetOrigin(const VeskVector3& origin)
{
    m_local.origin = origin;
    return S_OK;
}

HRESULT VeskSprite::SetOrigin(int x, int y)
{
    m_local.origin = VeskVector3{float(x), float(y), 0.0f};
    return S_OK;
}

const VeskVector3* VeskSprite::GetOrigin()
{
    return &m_local.origin;
}

HRESULT VeskSprite::GetOrigin(int* x, int* y)
{
    *x = TruncToInt32(m_local.origin.x);
    *y = TruncToInt32(m_local.origin.y);
    return S_OK;
}

HRESULT VeskSprite::SetSize(int width, int height)
{
    m_local.width = width;
    m_local.height = height;
    return S_OK;
}

HRESULT VeskSprite::SetSize(const SIZE& size)
{
    m_local.width = size.cx;
    m_local.height = size.cy;
    return S_OK;
}

HRESULT VeskSprite::GetSize(int* width, int* height)
{
    *width = m_local.width;
    *height = m_local.height;
    return S_OK;
}

const SIZE* VeskSprite::GetSize()
{
    // Kept in a member so the returned pointer stays valid until the next call.
    m_sizeOut = SIZE{m_local.width, m_local.height};
    return &m_sizeOut;
}

HRESULT VeskSprite::SetAlpha(uint8_t alpha)
{
    m_local.alpha = alpha;
    return S_OK;
}

uint8_t VeskSprite::GetAlpha()
{
    return m_local.alpha;
}

HRESULT VeskSprite::SetMatrix(const float* matrix)
{
    if (matrix == nullptr) {
        m_local.matrixFlag = 0;
        return S_OK;
    }
    std::memcpy(m_local.matrix, matrix, sizeof(m_local.matrix));
    m_local.matrixFlag = 1;
    return S_OK;
}

const float* VeskSprite::GetMatrix()
{
    return m_local.matrixFlag ? m_local.matrix : nullptr;
}

HRESULT VeskSprite::SetClipRect(const RECT* clip)
{
    if (clip == nullptr) {
        m_local.clipFlag = 0;
        return S_OK;
    }
    m_local.clip = *clip;
    m_local.clipFlag = 1;
    return S_OK;
}

const RECT* VeskSprite::GetClipRect()
{
    return m_local.clipFlag ? &m_local.clip : nullptr;
}

HRESULT VeskSprite::SetInheritFlags(int flags)
{
    m_inheritFlags = flags;
    return S_OK;
}

int VeskSprite::GetInheritFlags()
{
    return m_inheritFlags;
}

bool VeskSprite::HitTest(const POINT* point)
{
    const SpriteState& s = m_current;
    const POINT p = *point;
    // The clip is half-open: the right and bottom edges are outside.
    if (s.clipFlag && !(s.clip.left <= p.x && p.x < s.clip.right && s.clip.top <= p.y && p.y < s.clip.bottom))
        return false;
    if (!s.matrixFlag) {
        // The hit area starts at the position; the origin is not subtracted.
        const int64_t x = TruncToInt32(s.position.x);
        const int64_t y = TruncToInt32(s.position.y);
        // Done in 64 bits so that position plus size cannot overflow.
        return x <= p.x && p.x < x + s.width && y <= p.y && p.y < y + s.height;
    }
    const VeskVector3* c = s.corners;
    // Corners that span no area (a zero size, a zero scale, a degenerate
    // transform) would make every cross product 0 below and every point a
    // hit: such a sprite is never hit.
    const double area = (double(c[1].x) - c[0].x) * (double(c[2].y) - c[0].y) -
                        (double(c[1].y) - c[0].y) * (double(c[2].x) - c[0].x);
    // The second triangle (corners 3, 2, 1) covers quads whose first triangle is flat but whose
    // other half is not. The NaN and infinity check also rejects corners that are not finite.
    const double area2 = (double(c[2].x) - c[3].x) * (double(c[1].y) - c[3].y) -
                         (double(c[2].y) - c[3].y) * (double(c[1].x) - c[3].x);
    if (!(std::fabs(area) + std::fabs(area2) > 0.0) || !std::isfinite(area + area2))
        return false;
    const float px = float(p.x);
    const float py = float(p.y);
    auto cross = [px, py](const VeskVector3& a, const VeskVector3& b) {
        const float ax = px - a.x;
        const float ay = py - a.y;
        const float bx = px - b.x;
        const float by = py - b.y;
        const float l = ax * by;
        const float r = ay * bx;
        return l - r;
    };
    // The corners are ordered top-left, top-right, bottom-left, bottom-right, so 0→1→3→2 walks
    // round the quad. A point is inside when no edge sees it on the other side. Example: square
    // (0,0)-(10,10), point (5,5): every cross product is 50, so it is a hit. Points on an edge
    // give 0 and count as inside.
    const float v[4] = {cross(c[0], c[1]), cross(c[1], c[3]), cross(c[3], c[2]), cross(c[2], c[0])};
    int negative = 0;
    for (float x : v) {
        if (x < 0.0f)
            ++negative;
    }
    return negative == 0 || negative == 4;
}

VeskVector3* VeskSprite::ScreenToLocal(VeskVector3* out, const VeskVector3& point)
{
    // Inverts the whole current matrix, parent's part included. Without a matrix only the position
    // is subtracted.
    if (m_current.matrixFlag) {
        float inverse[16];
        MatrixInvert(inverse, m_current.matrix);
        TransformPoint(out, inverse, &point);
        return out;
    }
    out->x = point.x - m_current.position.x;
    out->y = point.y - m_current.position.y;
    out->z = point.z - m_current.position.z;
    return out;
}

HRESULT VeskSprite::Invalidate(int)
{
    // Copied into the current state by the next UpdateState and cleared there, so it forces a
    // single reported change.
    m_local.changed = 1;
    return S_OK;
}

HRESULT VeskSprite::SetPivot(const VeskVector3& pivot)
{
    m_local.pivot = pivot;
    // An explicit pivot turns the automatic placement off.
    m_local.pivotMode = 0;
    return S_OK;
}

HRESULT VeskSprite::SetPivot(float x, float y, float z)
{
    return SetPivot(VeskVector3{x, y, z});
}

HRESULT VeskSprite::SetPivot(int x, int y, int z)
{
    m_local.pivot = VeskVector3{float(x), float(y), float(z)};
    m_local.pivotMode = 0;
    return S_OK;
}

HRESULT VeskSprite::SetPivotMode(int mode)
{
    m_local.pivotMode = mode;
    return S_OK;
}

const VeskVector3* VeskSprite::ResolvePivot()
{
    const int32_t mode = m_local.pivotMode;
    const float w = float(m_local.width);
    const float h = float(m_local.height);
    VeskVector3 v = m_local.pivot;
    // Example: mode PivotCentreX|PivotBottom with size 40x30 gives (20, 30, pivot.z). An axis with
    // no bit keeps the explicit value.
    if (mode & PivotLeft)
        v.x = 0.0f;
    else if (mode & PivotCentreX)
        v.x = w * 0.5f;
    else if (mode & PivotRight)
        v.x = w;
    if (mode & PivotTop)
        v.y = 0.0f;
    else if (mode & PivotCentreY)
        v.y = h * 0.5f;
    else if (mode & PivotBottom)
        v.y = h;
    m_resolvedPivot = v;
    return &m_resolvedPivot;
}

HRESULT VeskSprite::GetPivot(int* x, int* y, int* z)
{
    *x = TruncToInt32(m_local.pivot.x);
    *y = TruncToInt32(m_local.pivot.y);
    *z = TruncToInt32(m_local.pivot.z);
    return S_OK;
}

HRESULT VeskSprite::GetPivot(int* x, int* y)
{
    *x = TruncToInt32(m_local.pivot.x);
    *y = TruncToInt32(m_local.pivot.y);
    return S_OK;
}

bool VeskSprite::UpdateState(const SpriteState* parent, IGDrawTarget* target)
{
    // The old current state must be saved before it is replaced, or the change test at the end
    // would compare the state with itself.
    m_previous = m_current;
    m_current = m_local;
    m_local.changed = 0;
    // A root takes nothing from a parent. The default flags of -1 take everything.
    const int32_t f = parent != nullptr ? m_inheritFlags : 0;
    SpriteState& cur = m_current;
    cur.target = target;
    if (f & InheritVisible)
        cur.visible = (cur.visible && parent->visible) ? 1 : 0;

    if (m_local.visible) {
        if (f & InheritAlpha) {
            const uint32_t a = m_local.alpha;
            // Adding a>>7 maps 255 to 256, so full alpha passes the parent's alpha through
            // unchanged. Example: a=128, parent 200 gives 129*200>>8 = 100.
            cur.alpha = uint8_t(((a + (a >> 7)) * parent->alpha) >> 8);
        }
        if (f & (InheritPosition | InheritMatrix)) {
            // With no matrix on either side only x and y are added, not z.
            if (!parent->matrixFlag && !m_local.matrixFlag) {
                if (f & InheritPosition) {
                    cur.position.x += parent->position.x;
                    cur.position.y += parent->position.y;
                }
            } else {
                // A parent without a matrix contributes its position as a translation, so the
                // child's matrix is placed in the parent's space.
                float parentTransform[16];
                if (parent->matrixFlag)
                    std::memcpy(parentTransform, parent->matrix, sizeof(parentTransform));
                else
                    MatrixTranslate(parentTransform, parent->position.x, parent->position.y, parent->position.z);
                float local[16];
                MatrixTranslate(local, m_local.position.x, m_local.position.y, m_local.position.z);
                if (m_local.matrixFlag)
                    MatrixMultiply(local, m_local.matrix, local);
                MatrixMultiply(cur.matrix, local, parentTransform);
                cur.matrixFlag = 1;
            }
        } else if (m_local.matrixFlag) {
            // Without inheritance the local matrix is combined with the sprite's own position. The
            // flag is already set from the copied local state.
            float t[16];
            MatrixTranslate(t, cur.position.x, cur.position.y, cur.position.z);
            MatrixMultiply(cur.matrix, m_local.matrix, t);
        }
    }

    // The UI flags come from the parent only when the sprite has none of its own.
    if (parent != nullptr && cur.uiFlags == 0)
        cur.uiFlags = parent->uiFlags;

    if (cur.matrixFlag) {
        const VeskVector3 o = cur.origin;
        const float w = float(cur.width);
        const float h = float(cur.height);
        // The w x h rectangle is shifted by -origin and transformed into the four screen corners,
        // which HitTest, clipping and drawing use. Without a matrix the corners keep whatever the
        // local state holds.
        const VeskVector3 points[4] = {{-o.x, -o.y, -o.z}, {w - o.x, -o.y, -o.z}, {-o.x, h - o.y, -o.z},
                                       {w - o.x, h - o.y, -o.z}};
        for (int i = 0; i < 4; ++i)
            TransformPoint(&cur.corners[i], cur.matrix, &points[i]);
    }

    if (m_local.visible) {
        POINT r{0, 0};
        // A local clip is relative to the parent's first corner when the parent has a matrix,
        // otherwise to its position.
        if (parent != nullptr)
            r = parent->matrixFlag ? parent->corners[0].ToPoint() : parent->position.ToPoint();
        ComposeClip(m_local, f, parent, r, &cur);
    }

    cur.updated = 1;
    // Any difference from last frame counts as a change, including a forced one from Invalidate.
    return !cur.Equals(m_previous);
}

bool VeskSprite::PredictState(SpriteState* out)
{
    SpriteState parentState;
    const SpriteState* parent = nullptr;
    if (VeskJob* job = GetParent()) {
        // Recurses through the sprite ancestors that draw. A sprite that does not draw, or a job
        // that does not draw, leaves the parent null, so the sprite is predicted as a root.
        if (auto* sprite = dynamic_cast<VeskSprite*>(job)) {
            // The flags the job keeps: a sprite that works its flags out
            // when asked (the effector) would take the asking for a frame's.
            if (sprite->VeskJob::GetFlags() & JobDrawable) {
                if (!sprite->PredictState(&parentState))
                    return false;
                parent = &parentState;
            }
        } else if (job->GetFlags() & JobDrawable) {
            // A drawable job of another kind: its next state is its own.
            return false;
        }
    }
    // Matrix results need the full transform chain, so prediction gives up.
    if (m_local.matrixFlag || (parent != nullptr && parent->matrixFlag))
        return false;
    // As UpdateState computes it without a matrix.
    *out = m_local;
    const int32_t f = parent != nullptr ? m_inheritFlags : 0;
    if (f & InheritVisible)
        out->visible = (out->visible && parent->visible) ? 1 : 0;
    if (m_local.visible) {
        if (f & InheritPosition) {
            out->position.x += parent->position.x;
            out->position.y += parent->position.y;
        }
        const POINT r = parent != nullptr ? parent->position.ToPoint() : POINT{0, 0};
        ComposeClip(m_local, f, parent, r, out);
    }
    return true;
}

void VeskSprite::Erase(bool reset)
{
    // Only a visible sprite inside a root's tree has an area to mark.
    if (!m_current.visible || GetRoot() == nullptr)
        return;
    if (m_current.target != nullptr)
        m_current.target->GetMultiRects()->AddSpriteBounds(&m_current);
    if (reset) {
        m_current = SpriteState();
        m_previous = SpriteState();
    }
}

HRESULT VeskSprite::SetScale(float x, float y)
{
    m_transform.SetScale(x, y);
    return S_OK;
}

HRESULT VeskSprite::ResetTransform(bool reset)
{
    // ResetTransform(false) does nothing.
    if (reset)
        m_transform = VeskSpriteMatrix();
    return S_OK;
}
