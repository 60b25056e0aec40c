/*
 * Turns mouse and action input into a place from 0 to 1 per axis, then turns that place into a
 * value and a thumb position shown by two looks. On each input step OnInput clears the event bits
 * and starts, follows, ends or cancels a drag. It then calls Update to clamp and snap the places
 * and work out the values and the thumb's pixels, and only after that calls the hooks. Run puts
 * the thumb look at that position and sets both looks' states. StartDrag saves the places, which
 * CancelDrag and OnDetach restore.
 */
#include "sprite/VeskBasicSlider.h"

#include <algorithm>
#include <cmath>

#include "kernel/FloatToInt.h"
#include "kernel/IGInput.h"
#include "kernel/IGMouse.h"
#include "kernel/VeskRootJob.h"

namespace {

enum { KeyLeft, KeyRight, KeyUp, KeyDown };

} // namespace

VeskBasicSlider::VeskBasicSlider(VeskSpriteParts* bar, VeskSpriteParts* thumb, bool pageFlag)
{
    Setup(bar, thumb, pageFlag);
}

VeskBasicSlider::~VeskBasicSlider() = default;

// The new looks are taken into references before the old ones are detached, so a look passed again
// outlives its own detach. Without a thumb, an empty 1 x 1 parts sprite is made, so Update always
// has a thumb size to subtract. A bar gives the sprite its size, and the track is the whole
// sprite: a 200 x 20 bar gives {0, 0, 200, 20}.
void VeskBasicSlider::Setup(VeskSpriteParts* bar, VeskSpriteParts* thumb, bool pageFlag)
{
    ref_ptr<VeskSpriteParts> newBar(bar);
    ref_ptr<VeskSpriteParts> newThumb(thumb);
    for (ref_ptr<VeskSpriteParts>* held : {&m_bar, &m_thumb}) {
        if (held->IsValid()) {
            ref_ptr<VeskSpriteParts> old = *held;
            held->Release();
            old->Detach();
        }
    }
    if (newBar.IsValid()) {
        m_bar = newBar;
        AddChild(m_bar.Get(), 0);
    }
    if (newThumb.IsValid()) {
        m_thumb = newThumb;
    } else {
        m_thumb = ref_ptr<VeskSpriteParts>(new VeskSpriteParts);
        m_thumb->VeskSprite::SetSize(1, 1);
    }
    AddChild(m_thumb.Get(), 1);
    m_thumbSize = *m_thumb->GetSize();
    if (m_bar.IsValid())
        VeskSprite::SetSize(*m_bar->GetSize());
    m_pageFlag = pageFlag ? 1 : 0;
    const SIZE* size = GetSize();
    m_track = RECT{0, 0, size->cx, size->cy};
}

HRESULT VeskBasicSlider::SetSize(int width, int height)
{
    if (m_bar.IsValid())
        return S_OK;
    VeskSprite::SetSize(width, height);
    m_track = RECT{0, 0, width, height};
    return S_OK;
}

HRESULT VeskBasicSlider::SetSize(const SIZE& size)
{
    return SetSize(size.cx, size.cy);
}

// Only min != max lets the thumb move on Y; the place is snapped to the new range at the next
// Update.
HRESULT VeskBasicSlider::SetRangeY(float min, float max, float step)
{
    m_rangeY.min = min;
    m_rangeY.max = max;
    m_rangeY.step = step;
    m_axisY = min != max ? 1 : 0;
    return S_OK;
}

float VeskBasicSlider::GetValueY() const
{
    return m_rangeY.min + (m_rangeY.max - m_rangeY.min) * m_positionY;
}

// Rounds to the nearest step counted from the smaller end, whichever way the range runs, and a
// half step rounds up. With 0 to 10 and step 2, 7.3 leaves rest 1.3, which is not below 1, so the
// result is 8. Values past either end give that end; step 0 returns v.
float VeskBasicSlider::Snap(float v, const Range& r)
{
    if (r.step == 0.0f)
        return v;
    const float lo = std::min(r.min, r.max);
    const float hi = std::max(r.min, r.max);
    if (v <= lo)
        return lo;
    if (v >= hi)
        return hi;
    float d = v - lo;
    const float rest = std::fmod(d, r.step);
    d = rest < r.step * 0.5f ? d - rest : d + (r.step - rest);
    return std::clamp(lo + d, lo, hi);
}

// The place is measured from min: with min 10, max 0 and step 2, value 8 gives (8 - 10) / (0 - 10)
// = 0.2. A range with min == max gives place 0.
HRESULT VeskBasicSlider::SetValueX(float value)
{
    const Range& r = m_rangeX;
    m_positionX = r.max != r.min ? (Snap(value, r) - r.min) / (r.max - r.min) : 0.0f;
    Update();
    return S_OK;
}

HRESULT VeskBasicSlider::SetValueY(float value)
{
    const Range& r = m_rangeY;
    m_positionY = r.max != r.min ? (Snap(value, r) - r.min) / (r.max - r.min) : 0.0f;
    Update();
    return S_OK;
}

void VeskBasicSlider::Update()
{
    m_positionX = std::clamp(m_positionX, 0.0f, 1.0f);
    m_positionY = std::clamp(m_positionY, 0.0f, 1.0f);
    // NaN (a degenerate range or a mapped point) is not ordered: it becomes 0.
    if (!(m_positionX == m_positionX))
        m_positionX = 0.0f;
    if (!(m_positionY == m_positionY))
        m_positionY = 0.0f;
    // Each place goes to a value, is snapped and comes back, so a place the mouse set lands on a
    // step: with 0 to 10 and step 2, place 0.37 is 3.7, which snaps to 4, place 0.4.
    for (auto [position, range] : {std::pair{&m_positionX, &m_rangeX}, std::pair{&m_positionY, &m_rangeY}}) {
        if (range->min != range->max)
            *position = (Snap(range->min + *position * (range->max - range->min), *range) - range->min) /
                        (range->max - range->min);
        else
            *position = 0.0f;
    }
    // Travel is the track less the thumb, worked out in double. A track from 0 to 200 with a
    // 20-pixel thumb gives 180, and place 0.4 puts the thumb at 72. An axis whose flag is 0 keeps
    // the thumb at 0.
    const double travelX = double(m_track.right) - m_track.left - m_thumbSize.cx;
    const double travelY = double(m_track.bottom) - m_track.top - m_thumbSize.cy;
    m_thumbX = m_axisX ? TruncToInt32(m_track.left + std::round(m_positionX * travelX)) : 0;
    m_thumbY = m_axisY ? TruncToInt32(m_track.top + std::round(m_positionY * travelY)) : 0;
    m_valueX = m_rangeX.min + m_positionX * (m_rangeX.max - m_rangeX.min);
    m_valueY = m_rangeY.min + m_positionY * (m_rangeY.max - m_rangeY.min);
}

void VeskBasicSlider::FollowMouseDrag(IGMouse* mouse)
{
    FollowMouse(mouse);
    const uint32_t state = mouse->GetButtonState(0);
    if (state & MouseButtonReleased) {
        if (VeskRootJob* root = GetRoot())
            root->SetCapture(nullptr);
        m_events |= SliderEventDragEnd;
        m_dragging = 0;
    } else if (state & MouseButtonCancelled) {
        CancelDrag();
    }
}

// Centres the thumb on the cursor: with a track from 0 to 200, a 20-pixel thumb and the cursor at
// local x 110, the place is (110 - 10 - 0) / 180 = 0.556. Places outside 0 to 1 are left for
// Update to clamp.
void VeskBasicSlider::FollowMouse(IGMouse* mouse)
{
    const POINT* p = mouse->GetPosition();
    VeskVector3 local;
    ScreenToLocal(&local, VeskVector3{float(p->x), float(p->y), 0.0f});
    const POINT q = local.ToPoint();
    const float spanX = float(m_track.right - m_thumbSize.cx - m_track.left);
    const float spanY = float(m_track.bottom - m_thumbSize.cy - m_track.top);
    // A thumb that fills its track leaves no travel: the place is the start.
    m_positionX = spanX != 0.0f ? float(q.x - m_thumbSize.cx / 2 - m_track.left) / spanX : float(m_track.left);
    m_positionY = spanY != 0.0f ? float(q.y - m_thumbSize.cy / 2 - m_track.top) / spanY : float(m_track.top);
}

// Left and up go towards the min end of the range: for 0 to 10 that lowers the value, for 10 to 0
// it raises it. The amount is steps x step plus pages x page, and SetValueX or SetValueY snaps and
// clamps the result.
void VeskBasicSlider::KeyStep(int direction, float steps, float pages)
{
    const bool horizontal = direction == KeyLeft || direction == KeyRight;
    const Range& r = horizontal ? m_rangeX : m_rangeY;
    const float amount = steps * r.step + pages * r.page;
    const bool towardsStart = direction == KeyLeft || direction == KeyUp;
    const float sign = (towardsStart == (r.max > r.min)) ? -1.0f : 1.0f;
    if (horizontal)
        SetValueX(m_valueX + sign * amount);
    else
        SetValueY(m_valueY + sign * amount);
}

void VeskBasicSlider::StartDrag(bool byMouse)
{
    m_savedX = m_positionX;
    m_savedY = m_positionY;
    m_dragging = 1;
    m_dragByMouse = byMouse ? 1 : 0;
    if (VeskRootJob* root = GetRoot())
        root->SetCapture(this);
    m_events |= byMouse ? (SliderEventDragStart | SliderEventByMouse) : SliderEventDragStart;
}

void VeskBasicSlider::CancelDrag()
{
    if (VeskRootJob* root = GetRoot())
        root->SetCapture(nullptr);
    m_dragging = 0;
    m_events |= SliderEventDragEnd | SliderEventDragCancel;
    m_positionX = m_savedX;
    m_positionY = m_savedY;
}

// Returns true only while focused. The places at entry decide whether the value changed, so a
// cancel reports a change whenever the restored places differ from those the step began with. The
// previous step's bits are kept to find focus changes.
bool VeskBasicSlider::OnInput(int32_t uiFlags, IGMouse* mouse, IGInput* input)
{
    m_previousEvents = m_events;
    m_events = 0;
    const float entryX = m_positionX;
    const float entryY = m_positionY;
    bool result = false;

    if (HasFocus()) {
        m_events |= SliderEventFocused;
        result = true;
        if (m_dragging && m_dragByMouse) {
            m_events |= SliderEventDragging | SliderEventByMouse;
            if (mouse != nullptr)
                FollowMouseDrag(mouse);
            else
                CancelDrag();
        } else if (m_dragging) {
            m_events |= SliderEventDragging;
            if (input != nullptr) {
                if (input->GetState(ActionDecide) & ActionTriggered) {
                    if (VeskRootJob* root = GetRoot())
                        root->SetCapture(nullptr);
                    m_events |= SliderEventDragEnd;
                    m_dragging = 0;
                } else if (input->GetState(ActionCancel) != 0 || (input->GetState(1) & ActionTriggered) ||
                           (input->GetState(2) & ActionTriggered) || (input->GetState(4) & ActionTriggered)) {
                    CancelDrag();
                } else {
                    // Every direction whose action repeats moves once, so two held directions move
                    // both axes in one step. With shift held, a move is a page when the slider was
                    // made with pageFlag, else five steps.
                    static const int32_t kActions[4] = {ActionNavLeft, ActionNavRight, ActionNavUp, ActionNavDown};
                    const bool shift = (input->GetState(16) & ActionHeld) != 0;
                    for (int d = 0; d < 4; ++d) {
                        if (!(input->GetState(kActions[d]) & ActionRepeat))
                            continue;
                        if (!shift)
                            KeyStep(d, 1, 0);
                        else if (m_pageFlag)
                            KeyStep(d, 0, 1);
                        else
                            KeyStep(d, 5, 0);
                    }
                }
            } else {
                CancelDrag();
            }
        } else if ((uiFlags & (UIDisabled | UIInputLocked)) == 0) {
            // A disabled or locked slider starts no drag, even focused.
            if (mouse != nullptr) {
                const POINT* p = mouse->GetPosition();
                VeskVector3 local;
                ScreenToLocal(&local, VeskVector3{float(p->x), float(p->y), 0.0f});
                const POINT q = local.ToPoint();
                const SIZE* size = GetSize();
                const uint32_t state = mouse->GetButtonState(0);
                if (q.x >= 0 && q.x < size->cx && q.y >= 0 && q.y < size->cy && (state & MouseButtonPressed)) {
                    StartDrag(true);
                    // A quick click shows its release in this frame's state
                    // and in no later one: the drag it started ends here, or
                    // the slider would follow the mouse until the next click.
                    if (!(state & MouseButtonHeld) && (state & (MouseButtonReleased | MouseButtonCancelled)))
                        FollowMouseDrag(mouse);
                }
            }
            if (!m_dragging && input != nullptr && (input->GetState(ActionDecide) & ActionTriggered))
                StartDrag(false);
        }
    }

    // Runs on every step, focused or not, so the values and the thumb position are current before
    // any hook is called.
    Update();
    const bool wasFocused = (m_previousEvents & SliderEventFocused) != 0;
    const bool focused = (m_events & SliderEventFocused) != 0;
    if (!wasFocused && focused) {
        m_events |= SliderEventFocusIn;
        OnFocusIn();
    } else if (wasFocused && !focused) {
        m_events |= SliderEventFocusOut;
        OnFocusOut();
    }
    if (m_positionX != entryX || m_positionY != entryY) {
        m_events |= SliderEventChanged;
        OnValueChanged();
    }
    // A click that starts and ends a drag in one step calls OnDragStart before OnDragEnd.
    if (m_events & SliderEventDragStart)
        OnDragStart();
    if (m_events & SliderEventDragCancel)
        OnDragCancel();
    else if (m_events & SliderEventDragEnd)
        OnDragEnd();
    return result;
}

void VeskBasicSlider::Run()
{
    const bool focused = HasFocus();
    if (m_thumb.IsValid()) {
        m_thumb->SetPosition(m_thumbX, m_thumbY, 0);
        m_thumb->SetStates(focused ? (m_dragging ? "focus|on" : "focus|off") : "off");
    }
    if (m_bar.IsValid())
        m_bar->SetStates(focused ? "off|focus" : "off");
}

// Puts back the saved places and drops the capture, but sets no event bits and calls no hook.
void VeskBasicSlider::OnDetach()
{
    if (!m_dragging)
        return;
    if (VeskRootJob* root = GetRoot())
        root->SetCapture(nullptr);
    m_positionX = m_savedX;
    m_positionY = m_savedY;
    m_dragging = 0;
}
