// VeskUIButton: a UI sprite that is a button. Its input step is a state
// machine over the mouse and the decide and cancel actions (idle, pressed
// by mouse, pressed by action) with push, toggle and one-shot types; it
// reports event bits to its owner and calls hooks for subclasses. While
// pressed it holds the root's capture, so the focus stays on it.
#pragma once

#include <cstdint>

#include "sprite/VeskUISprite.h"

// Button types.
enum : int32_t {
    ButtonPush = 0,
    ButtonToggle = 1,
    ButtonOneShot = 2,
};

// Event bits of one input step.
enum : int32_t {
    ButtonEventOn = 0x1,
    ButtonEventPressed = 0x2,
    ButtonEventDisabled = 0x4,
    ButtonEventLocked = 0x8,
    ButtonEventFocused = 0x10,
    ButtonEventPressStart = 0x100,
    ButtonEventPressEnd = 0x200,
    ButtonEventCancelled = 0x400,
    ButtonEventFocusIn = 0x1000,
    ButtonEventFocusOut = 0x2000,
    ButtonEventOnChanged = 0x4000,
};

class VeskUIButton : public VeskUISprite {
public:
    VeskUIButton(int type, bool fireOnRelease);

    virtual HRESULT SetButtonType(int type, bool fireOnRelease);
    virtual HRESULT GetButtonType(int* type, bool* fireOnRelease);
    // Hooks: after every input step; focus gained and lost; a press starts
    // and ends; the click.
    virtual void UpdateLook() {}
    virtual void OnFocusIn() {}
    virtual void OnFocusOut() {}
    virtual void OnPress() {}
    virtual void OnRelease(bool /*cancelled*/) {}
    virtual void OnClick() {}

    // Changing on clicks when set, or for a toggle.
    void SetOn(bool on);
    bool IsOn() const { return m_on != 0; }
    bool IsOff() const { return m_on == 0; }
    int32_t GetEvents() const { return m_events; }
    bool IsPressed() const { return m_pressed != 0; }

    bool OnInput(int32_t uiFlags, IGMouse* mouse, IGInput* input) override;
    void OnAttach() override;
    void OnDetach() override;

private:
    void Click();
    void EndPress(bool cancelled);
    // Ends a mouse press whose release (or cancellation) the frame's button
    // state shows.
    void FollowMousePress(IGMouse* mouse, uint32_t state);

    uint8_t m_on = 0;
    uint8_t m_pressed = 0;
    uint8_t m_pressedByMouse = 0;
    int32_t m_type = 0;
    uint8_t m_fireOnRelease = 0;
    int32_t m_previousEvents = 0;
    int32_t m_events = 0;
};
