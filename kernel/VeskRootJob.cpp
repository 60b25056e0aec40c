/*
 * Runs each frame from the root of the job tree. A pre-order walk executes every job and collects
 * drawable jobs into a draw list, split into layers, and input targets into their own list. A
 * state pass updates sprite states and marks dirty rectangles, and an input pass moves the focus
 * by pointer or directional actions and then delivers input top-down. A draw pass redraws dirty
 * rectangles layer by layer and gathers the rectangles to present. Focus, capture and focus scope
 * live here, and each focus change goes through SetFocus. The layer lists rotate over three
 * frames, so a layer's target stays referenced for a frame after it was last collected.
 */
#include "kernel/VeskRootJob.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "graphics/IGDrawTarget.h"
#include "graphics/IGMultiRects.h"
#include "graphics/VeskMultiRects.h"
#include "kernel/FloatToInt.h"
#include "kernel/IGInput.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/IGMouse.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskSpriteJob.h"

namespace {

// When null, MakeRects builds a VeskMultiRects.
MultiRectsMaker g_multiRectsMaker = nullptr;

VeskSpriteJob* AsSprite(VeskJob* job)
{
    return static_cast<VeskSpriteJob*>(job);
}

ref_ptr<IGMultiRects> MakeRects(const RECT& bounds)
{
    ref_ptr<IGMultiRects> rects(g_multiRectsMaker != nullptr ? g_multiRectsMaker() : new VeskMultiRects);
    if (rects.IsValid()) {
        // Each rectangle set is initialised over the given bounds with a 16 by 32 cell.
        const SIZE cell{16, 32};
        rects->Init(&bounds, &cell);
    }
    return rects;
}

// In 64 bits: a box from a degenerate transform saturates at the ends of
// the int32 range, and its sums must not overflow.
struct Box {
    int64_t x, y, w, h;
};

struct Centre {
    int64_t x, y;
};

// A sprite's box for the focus searches, from its current state.
Box BoxOf(VeskSpriteJob* sprite)
{
    const SpriteState* s = sprite->GetState();
    Box b{0, 0, 0, 0};
    // Without a matrix, the box is the position plus size, or zero-sized without a size.
    if (!s->matrixFlag) {
        b.x = TruncToInt32(s->position.x);
        b.y = TruncToInt32(s->position.y);
        if (const SIZE* size = sprite->GetSize()) {
            b.w = size->cx;
            b.h = size->cy;
        }
        return b;
    }
    // With a matrix, the top-left is the minimum over the corners, and the size is measured to
    // corners[3]. Corners (10,5),(50,5),(10,25),(50,25) give a box of 10,5,40,20.
    float minX = s->corners[0].x;
    float minY = s->corners[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, s->corners[i].x);
        minY = std::min(minY, s->corners[i].y);
    }
    b.x = TruncToInt32(minX);
    b.y = TruncToInt32(minY);
    b.w = TruncToInt32(s->corners[3].x - minX);
    b.h = TruncToInt32(s->corners[3].y - minY);
    return b;
}

Centre CentreOf(const Box& b)
{
    // Integer halves: x=10, w=5 gives 25/2 = 12.
    return {(2 * b.x + b.w) / 2, (2 * b.y + b.h) / 2};
}

bool Inside(const RECT& r, int64_t x, int64_t y)
{
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

// Calls visit(target, sprite, state) for the visible input targets from the
// top down, up to the first visible barrier; stops when visit returns true.
template <class Targets, class Visit>
void VisitReachable(const Targets& targets, Visit visit)
{
    // Targets were collected in walk order, so reverse order starts with the topmost.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        VeskSpriteJob* sprite = AsSprite(it->job);
        const SpriteState* state = sprite->GetState();
        if (!state->visible)
            continue;
        // Invisible targets are skipped before the barrier test, so a hidden barrier blocks
        // nothing.
        if (it->flags & JobInputBarrier)
            break;
        if (visit(*it, sprite, state))
            break;
    }
}

} // namespace

void SetMultiRectsMaker(MultiRectsMaker maker)
{
    g_multiRectsMaker = maker;
}

VeskRootJob::VeskRootJob()
{
    m_drawList.reserve(100000);
    m_inputTargets.reserve(10000);
    m_layers.reserve(100);
    m_previousLayers.reserve(100);
    m_expiringLayers.reserve(100);
}

VeskRootJob::~VeskRootJob()
{
    DetachAll();
    m_collectVisitor.Release();
}

HRESULT VeskRootJob::SetParent(VeskJob*, int32_t)
{
    // The root has no parent.
    return VESK_E_FAIL;
}

HRESULT VeskRootJob::SetDrawEnabled(bool enabled)
{
    m_drawEnabled = enabled;
    return S_OK;
}

bool VeskRootJob::IsDrawEnabled()
{
    return m_drawEnabled;
}

HRESULT VeskRootJob::UpdateFrame()
{
    // Both lists are rebuilt by the walk below.
    m_drawList.clear();
    m_inputTargets.clear();
    // The layers of the frame before last are let go of only after this
    // frame; the three lists rotate, so they keep their room.
    std::swap(m_expiringLayers, m_previousLayers);
    std::swap(m_previousLayers, m_layers);

    // The visitor is made once and reused every frame.
    if (!m_collectVisitor.IsValid())
        m_collectVisitor = MakeMemberCallback(&VeskRootJob::Collect, this);
    ref_ptr<IGCallbackProc_v1<VeskJob*>> visitor = m_collectVisitor;
    WalkPre(this, visitor.Get());

    if (m_drawEnabled && m_drawTarget.IsValid()) {
        // The 2-D target is always ready: all three passes.
        if (m_drawTarget->IsReady()) {
            StatePass();
            InputPass();
            DrawPass();
        } else {
            // While the target is not ready, only input is handled.
            InputPass();
        }
    }
    // Layers from the frame before last are released here, after this frame's passes.
    m_expiringLayers.clear();
    return S_OK;
}

void VeskRootJob::Collect(VeskJob* job)
{
    const uint32_t flags = job->GetFlags();
    if (flags & JobDrawable) {
        m_drawList.push_back({job, flags});
        const ptrdiff_t e = ptrdiff_t(m_drawList.size()) - 1;
        bool rootLayerMadeHere = false;
        // The first drawable opens the root layer on the root draw target.
        if (m_layers.empty()) {
            DrawLayer root;
            root.first = e;
            root.last = e;
            root.target = m_drawTarget;
            m_layers.push_back(std::move(root));
            rootLayerMadeHere = true;
        }
        if ((flags & JobOwnDrawTarget) && (flags & JobOwnLayer)) {
            // When the root layer was opened for this same job, it gets no entries (first and last
            // -1). The job starts its own layer instead.
            if (rootLayerMadeHere) {
                m_layers.front().first = -1;
                m_layers.front().last = -1;
            }
            VeskSpriteJob* sprite = AsSprite(job);
            // The sprite draws into the enclosing layer's target.
            sprite->SetParentTarget(m_layers.back().target.Get());
            if (flags & JobCoversBelow) {
                // A layer that covers everything below marks all earlier layers as covered, so
                // both passes skip them.
                for (DrawLayer& layer : m_layers)
                    layer.covered = true;
            }
            DrawLayer layer;
            layer.owner = job;
            layer.first = e;
            layer.target = ref_ptr<IGDrawTarget>(sprite->GetOwnTarget());
            m_layers.push_back(std::move(layer));
        }
        // Each drawable extends the newest layer. For A(0), B(1), C(2, own layer), D(3), the root
        // holds 0..1 and C's layer holds 2..3.
        m_layers.back().last = e;
    }
    if (flags & JobInputTarget)
        m_inputTargets.push_back({job, flags});
    // The job runs only after it has been recorded, in walk order.
    job->Execute();
}

void VeskRootJob::StatePass()
{
    if (m_frameRects.IsValid() && m_previousFrameRects.IsValid()) {
        // The swap keeps last frame's rectangles for presenting and starts this frame's set empty.
        std::swap(m_frameRects, m_previousFrameRects);
        m_frameRects->Clear();
    }
    for (size_t i = 0; i < m_layers.size(); ++i) {
        DrawLayer& layer = m_layers[i];
        if (layer.covered)
            continue;
        if (i > 0 && layer.owner != nullptr) {
            const DrawLayer& previous = m_layers[i - 1];
            IGMultiRects* enclosing = nullptr;
            if (!previous.covered && previous.target.IsValid())
                enclosing = previous.target->GetMultiRects();
            // A layer owner is invalidated against the layer under it, or against nothing when
            // that layer is covered or has no target.
            AsSprite(layer.owner)->Invalidate(enclosing);
        }
        if (layer.first < 0)
            continue;
        for (ptrdiff_t k = layer.first; k <= layer.last; ++k) {
            const Entry& entry = m_drawList[size_t(k)];
            VeskSpriteJob* sprite = AsSprite(entry.job);
            VeskJob* parent = entry.job->GetParent();
            const SpriteState* parentState = nullptr;
            // A parent's state is passed only when the parent is drawable.
            if (parent != nullptr && (parent->GetFlags() & JobDrawable))
                parentState = AsSprite(parent)->GetState();
            const bool changed = sprite->UpdateState(parentState, layer.target.Get());
            if (!changed || !(entry.flags & JobDraws))
                continue;
            // Both the new and the previous state bounds are marked, so the old spot is redrawn as
            // well as the new one.
            for (const SpriteState* state : {sprite->GetState(), sprite->GetPrevState()}) {
                if (state != nullptr && state->target != nullptr)
                    state->target->GetMultiRects()->AddSpriteBounds(state);
            }
        }
    }
}

void VeskRootJob::DrawPass()
{
    // With no drawables this frame, the root target's dirty area is still cleared and counted for
    // presenting.
    if (m_layers.empty() && m_drawTarget.IsValid()) {
        IGMultiRects* dirty = m_drawTarget->GetMultiRects();
        const int count = dirty->GetCount();
        const RECT* rects = dirty->GetRects();
        for (int r = 0; r < count; ++r) {
            if (m_clearDirty)
                m_drawTarget->ClearRect(&rects[r]);
            if (m_frameRects.IsValid())
                m_frameRects->AddRect(&rects[r]);
        }
        // Redrawn: the same areas are not cleared again next frame.
        dirty->Clear();
    }
    for (size_t i = 0; i < m_layers.size(); ++i) {
        DrawLayer& layer = m_layers[i];
        if (!layer.target.IsValid())
            continue;
        IGMultiRects* dirty = layer.target->GetMultiRects();
        IGBg* image = layer.target->GetImage();
        const int count = dirty->GetCount();
        const RECT* rects = dirty->GetRects();
        // Skipped layers still get BeginDraw and EndDraw for each drawing sprite; only the Draw
        // calls are left out.
        const bool skip = count == 0 || layer.covered;
        // Only the root layer's target is cleared before drawing.
        if (!skip && i == 0 && m_clearDirty) {
            for (int r = 0; r < count; ++r)
                layer.target->ClearRect(&rects[r]);
        }
        if (layer.first >= 0) {
            for (ptrdiff_t k = layer.first; k <= layer.last; ++k) {
                const Entry& entry = m_drawList[size_t(k)];
                if (!(entry.flags & JobDraws))
                    continue;
                VeskSpriteJob* sprite = AsSprite(entry.job);
                sprite->BeginDraw();
                if (!skip) {
                    const SpriteState* state = sprite->GetState();
                    if (state != nullptr && state->visible) {
                        for (int r = 0; r < count; ++r)
                            sprite->Draw(image, state, &rects[r]);
                    }
                }
                sprite->EndDraw();
            }
        }
        if (skip)
            continue;
        // Only the last layer's dirty rectangles count toward this frame's rectangles.
        if (i + 1 == m_layers.size() && m_frameRects.IsValid()) {
            for (int r = 0; r < count; ++r)
                m_frameRects->AddRect(&rects[r]);
        }
        if (i == 0)
            dirty->Clear();
        else if (layer.owner != nullptr)
            AsSprite(layer.owner)->EndLayer();
    }
    // Present both this frame's and last frame's rectangles.
    if (m_presentRects.IsValid()) {
        m_presentRects->Clear();
        if (m_frameRects.IsValid())
            m_presentRects->AddRects(m_frameRects.Get());
        if (m_previousFrameRects.IsValid())
            m_presentRects->AddRects(m_previousFrameRects.Get());
    }
}

bool VeskRootJob::InScope(VeskJob* job)
{
    // Without a scope every job is in scope. Otherwise the job or one of its ancestors must be the
    // scope.
    if (m_focusScope == nullptr)
        return true;
    for (VeskJob* j = job; j != nullptr; j = j->GetParent()) {
        if (j == m_focusScope)
            return true;
    }
    return false;
}

bool VeskRootJob::Navigable(VeskJob* job, const SpriteState* state)
{
    return state->uiFlags == 0 && AsSprite(job)->GetNavigation() != nullptr && InScope(job);
}

void VeskRootJob::InputPass()
{
    IGMouse* mouse = m_mouse.Get();
    IGInput* input = m_input.Get();
    VeskJob* hit = nullptr;
    bool focusedByMouse = false;

    if (mouse != nullptr && !m_inputTargets.empty()) {
        const POINT p = *mouse->GetPosition();
        const bool moved = mouse->HasMoved();
        // A fresh press of the left button counts as a move onto the target
        // under the pointer when that target lacks the focus and no capture
        // pins it: a choice, a button or a slot that came under a resting
        // pointer takes the click, as it does when the pointer comes onto
        // it. The focus is given here, before the delivery below, so the
        // target sees the press in this same frame.
        const bool pressed = (mouse->GetButtonState(0) & MouseButtonPressed) != 0 && m_capture == nullptr;
        VisitReachable(m_inputTargets, [&](const Entry& target, VeskSpriteJob* sprite, const SpriteState* state) {
            // Targets out of scope, flagged, or not under the pointer are passed over.
            if (!InScope(target.job) || state->uiFlags != 0 || !sprite->HitTest(&p))
                return false;
            // A shield target ends the search without becoming the hit, so it blocks targets
            // beneath it.
            if (!(target.flags & JobMouseShield)) {
                hit = target.job;
                // A hover that a capture refused (a press held elsewhere)
                // is given once the capture is let go: the pointer rests
                // there, and without a further move the target would never
                // get the focus, while the focus left behind keeps the
                // page's keys and clicks away.
                if (moved || (pressed && hit != m_focus) || (hit == m_refusedHover && m_capture == nullptr)) {
                    SetFocus(hit);
                    focusedByMouse = true;
                }
            }
            // The topmost qualifying target ends the walk.
            return true;
        });
        const bool refused = hit != nullptr && m_focus != hit && m_capture != nullptr;
        // A hover that a capture refuses is remembered while the pointer keeps moving or stays on
        // it.
        m_refusedHover = refused && (moved || hit == m_refusedHover) ? hit : nullptr;
    } else {
        m_refusedHover = nullptr;
    }

    // Directional navigation runs only when the pointer did not set the focus this pass.
    if (input != nullptr && !focusedByMouse) {
        static const int32_t kActions[4] = {ActionNavLeft, ActionNavRight, ActionNavUp, ActionNavDown};
        // Direction codes as SearchDirection reads them: 4 left, 6 right, 8 up, 2 down.
        static const int kDirections[4] = {4, 6, 8, 2};
        auto triggered = [input](int32_t action) { return (input->GetState(action) & ActionRepeat) != 0; };
        // Without a focus, any repeating direction focuses FirstFocusable.
        if (m_focus == nullptr) {
            bool any = false;
            for (int32_t action : kActions)
                any = any || triggered(action);
            if (any) {
                if (VeskJob* first = FirstFocusable())
                    SetFocus(first);
            }
        } else if (hit == nullptr && AsSprite(m_focus)->GetNavigation() == nullptr) {
            SetFocus(nullptr);
        } else if (const UINavigation* nav = AsSprite(m_focus)->GetNavigation()) {
            // Entry 0 means no move. -1 searches in the pressed direction, and -2..-5 search left,
            // right, up and down. Any other value must be a target's address.
            const intptr_t entries[4] = {nav->left, nav->right, nav->up, nav->down};
            for (int d = 0; d < 4; ++d) {
                if (entries[d] == 0 || !triggered(kActions[d]))
                    continue;
                VeskJob* target = nullptr;
                const intptr_t entry = entries[d];
                if (entry == -1)
                    target = SearchDirection(AsSprite(m_focus), kDirections[d]);
                else if (entry <= -2 && entry >= -5)
                    target = SearchDirection(AsSprite(m_focus), kDirections[-2 - entry]);
                else
                    target = InputTargetAt(entry);
                if (target != nullptr)
                    SetFocus(target);
                // Only the first triggered direction that has an entry is handled per frame.
                break;
            }
        }
    }

    // A pointer-style focus keeps the cursor awake.
    if (mouse != nullptr && m_focus != nullptr && AsSprite(m_focus)->GetNavigation() == nullptr)
        mouse->WakeCursor();

    bool passedFocus = false;
    for (auto it = m_inputTargets.rbegin(); it != m_inputTargets.rend(); ++it) {
        VeskSpriteJob* sprite = AsSprite(it->job);
        int32_t uiFlags = sprite->GetState()->uiFlags;
        if (it->job == m_focus)
            passedFocus = true;
        // A barrier met before the focused target means the focus lies beneath it, so the focus is
        // cleared.
        if ((it->flags & JobInputBarrier) && !passedFocus && m_focus != nullptr)
            SetFocus(nullptr);
        if (m_focusScope != nullptr && !InScope(it->job))
            uiFlags |= 1;
        // Only targets with navigation get the input device; every target gets the mouse.
        sprite->OnInput(uiFlags, mouse, sprite->GetNavigation() != nullptr ? input : nullptr);
    }
}

VeskJob* VeskRootJob::SearchDirection(VeskSpriteJob* from, int direction)
{
    // Four passes with widening cones. Horizontal searches use the slope as given, vertical ones
    // its reciprocal. The first pass that finds a candidate wins.
    static const double kSlopes[4] = {0.0005, 0.5, 1.0, 5.0};
    const Box f = BoxOf(from);
    const Centre fc = CentreOf(f);
    const int64_t right = f.x + f.w;
    const int64_t bottom = f.y + f.h;
    const bool horizontal = direction == 4 || direction == 6;
    for (double slope : kSlopes) {
        const double s = horizontal ? slope : 1.0 / slope;
        VeskJob* best = nullptr;
        double bestScore = std::numeric_limits<double>::infinity();
        VisitReachable(m_inputTargets, [&](const Entry& target, VeskSpriteJob* sprite, const SpriteState* state) {
            if ((target.flags & JobMouseShield) || target.job == from || !Navigable(target.job, state))
                return false;
            const Box b = BoxOf(sprite);
            const Centre c = CentreOf(b);
            bool farSide = false;
            switch (direction) {
            // The candidate's centre must lie beyond the focus centre in the searched direction.
            case 4: farSide = c.x < fc.x; break;
            case 6: farSide = c.x > fc.x; break;
            case 8: farSide = c.y < fc.y; break;
            default: farSide = c.y > fc.y; break;
            }
            if (!farSide)
                return false;
            const int64_t cornersX[4] = {b.x, b.x + b.w, b.x, b.x + b.w};
            const int64_t cornersY[4] = {b.y, b.y, b.y + b.h, b.y + b.h};
            bool inCone = false;
            // One corner inside the cone is enough.
            for (int k = 0; k < 4 && !inCone; ++k) {
                const double cx = cornersX[k];
                const double cy = cornersY[k];
                switch (direction) {
                case 4:
                    // Left cone: the corner is left of the box, and the box's vertical span is
                    // widened by s per pixel of distance. At s=0.5, 20 pixels away the span grows
                    // by 10 above and below.
                    inCone = cx < f.x && f.y - s * (f.x - cx) < cy && cy < bottom + s * (f.x - cx);
                    break;
                case 6:
                    inCone = cx >= right && f.y - s * (cx - right) < cy && cy < bottom + s * (cx - right);
                    break;
                case 8:
                    inCone = cy < f.y && cy < f.y + s * (cx - f.x) && cy < f.y - s * (cx - right);
                    break;
                default:
                    inCone = cy >= bottom && cy > bottom - s * (cx - f.x) && cy > bottom + s * (cx - right);
                    break;
                }
            }
            if (!inCone)
                return false;
            const int64_t dx = std::abs(c.x - fc.x);
            const int64_t dy = std::abs(c.y - fc.y);
            // Distances are reduced by a quarter of the focus size, floored at zero.
            double along = double(horizontal ? dx - f.w / 4 : dy - f.h / 4);
            double across = double(horizontal ? dy - f.h / 4 : dx - f.w / 4);
            along = std::max(along, 0.0);
            across = std::max(across, 0.0);
            // Sideways offset weighs 50 times more. dx=100, dy=10 from a 40x20 box gives along 90,
            // across 5, and a score of 1250+8100=9350.
            const double score = 50 * across * across + along * along;
            if (score < bestScore) {
                bestScore = score;
                best = target.job;
            }
            return false;
        });
        if (best != nullptr)
            return best;
    }
    return nullptr;
}

VeskJob* VeskRootJob::InputTargetAt(intptr_t address)
{
    // A navigation entry is a bare address: it is followed only while it
    // names a target of this frame, never a job that has gone.
    for (const Entry& target : m_inputTargets) {
        if (reinterpret_cast<intptr_t>(target.job) == address)
            return target.job;
    }
    return nullptr;
}

VeskJob* VeskRootJob::FirstFocusable()
{
    VeskJob* best = nullptr;
    double bestScore = std::numeric_limits<double>::infinity();
    VisitReachable(m_inputTargets, [&](const Entry& target, VeskSpriteJob* sprite, const SpriteState* state) {
        if (!Navigable(target.job, state))
            return false;
        const Box b = BoxOf(sprite);
        const bool matrix = state->matrixFlag != 0;
        // For matrix boxes both tests use the top-left.
        const int64_t x2 = matrix ? b.x : b.x + b.w;
        const int64_t y2 = matrix ? b.y : b.y + b.h;
        // The top-left or the far corner must lie in the logical rectangle.
        if (!Inside(m_logicalRect, b.x, b.y) && !Inside(m_logicalRect, x2, y2))
            return false;
        // In double: exact for any box on a screen, and no overflow for a
        // saturated one.
        const double score = double(b.x) * double(b.x) + 10.0 * double(b.y) * double(b.y);
        if (score < bestScore) {
            bestScore = score;
            best = target.job;
        }
        return false;
    });
    return best;
}

HRESULT VeskRootJob::Init(const SIZE* size)
{
    ref_ptr<IGDrawTarget> target;
    if (FAILED(CreateInstance(CLSID_VeskDrawTarget2D, &target)) || !target.IsValid())
        return S_OK;
    target->Init(size);
    // SetDrawTarget makes the same AddRect(nullptr) call for a newly given target.
    target->GetMultiRects()->AddRect(nullptr);
    m_drawTarget = target;
    // The three rectangle sets cover the full target size.
    const RECT bounds{0, 0, size->cx, size->cy};
    m_presentRects = MakeRects(bounds);
    m_previousFrameRects = MakeRects(bounds);
    m_frameRects = MakeRects(bounds);
    return S_OK;
}

const SIZE* VeskRootJob::GetSize()
{
    return m_drawTarget.IsValid() ? m_drawTarget->GetSize() : nullptr;
}

HRESULT VeskRootJob::SetDrawTarget(IGDrawTarget* target, bool clearDirty)
{
    m_clearDirty = clearDirty;
    // The call is made only when the target changes.
    if (target != nullptr && target != m_drawTarget.Get())
        target->GetMultiRects()->AddRect(nullptr);
    m_drawTarget = ref_ptr<IGDrawTarget>(target);
    return S_OK;
}

IGDrawTarget* VeskRootJob::GetDrawTarget()
{
    return m_drawTarget.Get();
}

HRESULT VeskRootJob::SetInputDevices(IGMouse* mouse, IGInput* input)
{
    m_mouse = ref_ptr<IGMouse>(mouse);
    m_input = ref_ptr<IGInput>(input);
    return S_OK;
}

HRESULT VeskRootJob::GetInputDevices(IGMouse** mouse, IGInput** input)
{
    if (mouse != nullptr && m_mouse.IsValid())
        m_mouse.CopyTo(mouse);
    if (input != nullptr && m_input.IsValid())
        m_input.CopyTo(input);
    return S_OK;
}

HRESULT VeskRootJob::DetachAll()
{
    const bool enabled = m_drawEnabled;
    // Both frames run with drawing off, so they walk and execute jobs without passes. The saved
    // flag is restored afterwards.
    m_drawEnabled = false;
    UpdateFrame();
    JobEnum handle = BeginChildren();
    while (VeskJob* child = NextChild(handle))
        child->Detach();
    EndChildren(handle);
    UpdateFrame();
    m_drawEnabled = enabled;
    return S_OK;
}

HRESULT VeskRootJob::SetRects(const RECT* shown, const RECT* logical)
{
    if (shown != nullptr)
        m_shownRect = *shown;
    if (logical != nullptr)
        m_logicalRect = *logical;
    // The mouse gets both rectangles as its mapping.
    if (m_mouse.IsValid())
        m_mouse->SetMapping(&m_shownRect, &m_logicalRect);
    return S_OK;
}

HRESULT VeskRootJob::GetRects(RECT* shown, RECT* logical)
{
    if (shown != nullptr)
        *shown = m_shownRect;
    if (logical != nullptr)
        *logical = m_logicalRect;
    return S_OK;
}

VeskJob* VeskRootJob::GetFocus()
{
    return m_focus;
}

VeskJob* VeskRootJob::GetKeyFocus()
{
    // A navigable focus is always returned. A pointer-only focus is returned only in frames with a
    // button state or wheel movement.
    if (m_focus == nullptr || AsSprite(m_focus)->GetNavigation() != nullptr)
        return m_focus;
    IGMouse* mouse = m_mouse.Get();
    if (mouse == nullptr)
        return nullptr;
    const bool pointerInput = mouse->GetButtonState(0) != 0 || mouse->GetButtonState(1) != 0 ||
                              mouse->GetButtonState(2) != 0 || mouse->GetWheelDelta() != 0;
    return pointerInput ? m_focus : nullptr;
}

HRESULT VeskRootJob::SetFocus(VeskJob* job)
{
    // While a capture holds, every change is ignored, clearing included, and S_OK is still
    // returned.
    if (m_capture != nullptr)
        return S_OK;
    if (job == nullptr) {
        VeskJob* old = m_focus;
        m_focus = nullptr;
        // The old job is told only after m_focus is already cleared.
        if (old != nullptr)
            AsSprite(old)->OnKillFocus();
        return S_OK;
    }
    // The job must belong to this tree and be drawable.
    if (job->GetRoot() != this || !(job->GetFlags() & JobDrawable))
        return VESK_E_FAIL;
    const SpriteState* state = AsSprite(job)->GetState();
    if (state == nullptr || state->uiFlags != 0 || !state->visible || !InScope(job))
        return VESK_E_FAIL;
    // The old focus loses it before the new one gains it.
    if (m_focus != nullptr)
        AsSprite(m_focus)->OnKillFocus();
    m_focus = job;
    AsSprite(job)->OnSetFocus();
    return S_OK;
}

HRESULT VeskRootJob::SetFocusScope(VeskJob* job)
{
    m_focusScope = job;
    // A focus outside the new scope is dropped.
    if (job != nullptr && m_focus != nullptr && !InScope(m_focus))
        SetFocus(nullptr);
    return S_OK;
}

VeskJob* VeskRootJob::GetFocusScope()
{
    return m_focusScope;
}

HRESULT VeskRootJob::SetCapture(VeskJob* job)
{
    // Null releases the capture.
    if (job == nullptr) {
        m_capture = nullptr;
        return S_OK;
    }
    // Capturing the same job again succeeds. Another job fails.
    if (m_capture != nullptr)
        return m_capture == job ? S_OK : VESK_E_FAIL;
    // Capture requires the focus, so a job SetFocus rejects cannot capture.
    SetFocus(job);
    if (m_focus != job)
        return VESK_E_FAIL;
    m_capture = job;
    return S_OK;
}

VeskJob* VeskRootJob::GetCapture()
{
    return m_capture;
}

IGDrawTarget* VeskRootJob::GetCurrentDrawTarget()
{
    // During the walk, this is the newest layer's target.
    if (!m_layers.empty())
        return m_layers.back().target.Get();
    return m_drawTarget.Get();
}

IGMultiRects* VeskRootJob::GetPresentRects()
{
    return m_presentRects.Get();
}
