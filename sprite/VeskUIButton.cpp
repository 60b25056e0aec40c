/*
 * Runs one button's input step and its click rules. OnInput rebuilds the event bits from nothing
 * on every step, from the UI flags, the root's focus and the press state. A press starts on a
 * mouse press over the button or on the decide action, takes the root's capture, and ends through
 * EndPress on release, cancel or a lost mouse. Click applies the type's rule, either when the
 * press starts or when it ends, as m_fireOnRelease chooses. A one-shot button's on lasts a single
 * step.
 */
#include "sprite/VeskUIButton.h"

#include "kernel/IGInput.h"
#include "kernel/IGMouse.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskRootJob.h"

namespace {

// Reported for any type other than push, toggle or one-shot.
void ReportBadType()
{
    ReportError(GlobalErrorReporter, "ボタンタイプが異常");
}

} // namespace

VeskUIButton::VeskUIButton(int type, bool fireOnRelease) : m_type(type), m_fireOnRelease(fireOnRelease ? 1 : 0) {}

HRESULT VeskUIButton::SetButtonType(int type, bool fireOnRelease)
{
    m_type = type;
    m_fireOnRelease = fireOnRelease ? 1 : 0;
    return S_OK;
}

HRESULT VeskUIButton::GetButtonType(int* type, bool* fireOnRelease)
{
    if (type != nullptr)
        *type = m_type;
    if (fireOnRelease != nullptr)
        *fireOnRelease = m_fireOnRelease != 0;
    return S_OK;
}

// Does nothing when the state is unchanged. Turning on calls OnClick for every type; turning off
// calls it only for a toggle. No event bit is set here: the next OnInput step reports the new
// state.
void VeskUIButton::SetOn(bool on)
{
    if ((m_on != 0) == on)
        return;
    m_on = on ? 1 : 0;
    if (on || m_type == ButtonToggle)
        OnClick();
}

// Push and one-shot latch on, so a click while already on calls no hook. A toggle flips and calls
// OnClick each time. Nothing here turns a push button off; only SetOn or the one-shot reset in
// OnInput does.
void VeskUIButton::Click()
{
    switch (m_type) {
    case ButtonPush:
    case ButtonOneShot:
        if (!m_on) {
            m_on = 1;
            OnClick();
        }
        break;
    case ButtonToggle:
        m_on = m_on ? 0 : 1;
        OnClick();
        break;
    default:
        ReportBadType();
        break;
    }
}

void VeskUIButton::EndPress(bool cancelled)
{
    VeskRootJob* root = GetRoot();
    // Called before m_pressed is cleared, so the hook still sees the button pressed.
    OnRelease(cancelled);
    m_pressed = 0;
    // A cancelled press never clicks, even with fireOnRelease set.
    if (cancelled) {
        if (root != nullptr)
            root->SetCapture(nullptr);
        m_events |= ButtonEventPressEnd | ButtonEventCancelled;
        return;
    }
    if (m_fireOnRelease)
        Click();
    m_events |= ButtonEventPressEnd;
    if (root != nullptr)
        root->SetCapture(nullptr);
}

// A release is a cancel when the pointer has left the button. With neither bit set the press
// simply goes on.
void VeskUIButton::FollowMousePress(IGMouse* mouse, uint32_t state)
{
    if (state & MouseButtonReleased)
        EndPress(!HitTest(mouse->GetPosition()));
    else if (state & MouseButtonCancelled)
        EndPress(true);
}

bool VeskUIButton::OnInput(int32_t uiFlags, IGMouse* mouse, IGInput* input)
{
    // Bits such as PressStart or FocusIn therefore last exactly one step.
    m_previousEvents = m_events;
    m_events = (uiFlags & UIDisabled) ? ButtonEventDisabled : 0;
    if (uiFlags & UIInputLocked)
        m_events |= ButtonEventLocked;
    bool result = false;

    // Only the focused button handles input, and its true result marks the step as used.
    if (HasFocus()) {
        m_events |= ButtonEventFocused;
        result = true;
        if (!m_pressed) {
            // A disabled or locked button keeps no new press even while it
            // still holds the focus.
            const bool mayStart = (uiFlags & (UIDisabled | UIInputLocked)) == 0;
            bool start = false;
            // The mouse is checked first, so a mouse press wins over a decide action in the same
            // step.
            if (mayStart && mouse != nullptr && HitTest(mouse->GetPosition()) &&
                (mouse->GetButtonState(0) & MouseButtonPressed)) {
                start = true;
                m_pressedByMouse = 1;
            } else if (mayStart && input != nullptr && (input->GetState(ActionDecide) & ActionTriggered)) {
                start = true;
                m_pressedByMouse = 0;
            }
            if (start) {
                if (VeskRootJob* root = GetRoot())
                    root->SetCapture(this);
                m_pressed = 1;
                OnPress();
                if (!m_fireOnRelease)
                    Click();
                m_events |= ButtonEventPressStart;
                // A quick click (a tap of a touchpad, a press and release
                // between two frames) shows its release in this frame's
                // state and in no later one: the button is up again, so the
                // press ends in this step, or it would stay pressed until
                // the next click.
                if (m_pressedByMouse && m_type != ButtonOneShot) {
                    const uint32_t state = mouse->GetButtonState(0);
                    if (!(state & MouseButtonHeld))
                        FollowMousePress(mouse, state);
                }
            }
        } else if (m_pressedByMouse) {
            if (mouse == nullptr) {
                // No mouse in this step: the press cannot be followed.
                EndPress(true);
            } else if (m_type == ButtonOneShot) {
                EndPress(!HitTest(mouse->GetPosition()));
            } else {
                FollowMousePress(mouse, mouse->GetButtonState(0));
            }
        } else {
            // A decide press ends normally when decide is released, when no input is given, or at
            // once for a one-shot. A repeat of the cancel action cancels it.
            if (input == nullptr || m_type == ButtonOneShot || (input->GetState(ActionDecide) & ActionReleased))
                EndPress(false);
            else if (input->GetState(ActionCancel) & ActionRepeat)
                EndPress(true);
        }
    }

    if (m_pressed)
        m_events |= ButtonEventPressed;
    // A one-shot reports On for one step: on the next step m_on is cleared and On is left out.
    if (m_type == ButtonOneShot && (m_previousEvents & ButtonEventOn))
        m_on = 0;
    else if (m_on)
        m_events |= ButtonEventOn;

    switch (m_type) {
    case ButtonPush:
    case ButtonOneShot:
        // Push and one-shot report a change only from off to on; a toggle reports both ways.
        if (!(m_previousEvents & ButtonEventOn) && (m_events & ButtonEventOn))
            m_events |= ButtonEventOnChanged;
        break;
    case ButtonToggle:
        if ((m_previousEvents ^ m_events) & ButtonEventOn)
            m_events |= ButtonEventOnChanged;
        break;
    default:
        ReportBadType();
        break;
    }

    const bool wasFocused = (m_previousEvents & ButtonEventFocused) != 0;
    const bool focused = (m_events & ButtonEventFocused) != 0;
    // A step without focus drops the Focused bit, so losing the focus shows as FocusOut on the
    // next step.
    if (!wasFocused && focused) {
        m_events |= ButtonEventFocusIn;
        OnFocusIn();
    } else if (wasFocused && !focused) {
        m_events |= ButtonEventFocusOut;
        OnFocusOut();
    }
    UpdateLook();
    return result;
}

// The on state is kept across attach and detach; only the press and the events are reset.
void VeskUIButton::OnAttach()
{
    m_pressed = 0;
    m_events = 0;
    m_previousEvents = 0;
}

void VeskUIButton::OnDetach()
{
    // The capture is let go without OnRelease or a PressEnd event.
    if (m_pressed) {
        if (VeskRootJob* root = GetRoot())
            root->SetCapture(nullptr);
    }
    m_pressed = 0;
    m_events = 0;
    m_previousEvents = 0;
}
