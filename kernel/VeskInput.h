// VeskInput: the engine's logical input (IGInput). Actions are integer codes
// bound to keys (virtual-key codes; 0x01, 0x02, 0x04 are the mouse buttons,
// 0x88 and 0x89 the wheel turned away and towards the user). Poll, once per
// frame, gives every action its state: triggered, held, released, and
// repeat pulses while held.
#pragma once

#include <array>
#include <unordered_map>
#include <vector>

#include "kernel/IGInput.h"

class VeskInput final : public VeskCounterMember<VeskInput, IGInput> {
public:
    VeskInput();

    HRESULT SetWindow(IGWindow*) override { return S_OK; }
    HRESULT ClearActions() override;
    HRESULT RemoveAction(int32_t code) override;
    HRESULT ResetBindings() override;
    HRESULT SetRepeat(int32_t code, int32_t enable) override;
    HRESULT AddKey(int32_t code, int32_t key) override;
    HRESULT SetRepeatTiming(int32_t delay, int32_t interval) override;
    int32_t GetState(int32_t code) override;
    bool IsRepeat(int32_t code) override;
    int32_t GetHeldTime(int32_t code) override;
    bool AnyTriggered() override { return !m_inputTaken && m_anyTriggered; }
    bool AnyActive() override { return !m_inputTaken && m_anyActive; }
    HRESULT SetState(int32_t code, int32_t bits) override;
    const POINT* GetMousePosition() override { return &m_mousePosition; }
    bool HasMouseMoved() override { return m_mouseMoved; }
    void MarkInputTaken() override { m_inputTaken = true; }
    bool IsInputTaken() override { return m_inputTaken; }
    void Poll(bool active) override;

private:
    struct InputAction {
        std::vector<int32_t> keys;
        int32_t pressTime = 0;
        int32_t active = 0;
        int32_t state = 0;
        int32_t repeat = 0;
        int32_t repeatCount = 0;
    };
    const InputAction* Find(int32_t code) const;

    std::unordered_map<int32_t, InputAction> m_actions;
    int32_t m_repeatDelay = 400;
    int32_t m_repeatInterval = 150;
    std::array<bool, 256> m_pollable{};
    int32_t m_pollTime = 0;
    bool m_inputTaken = false;
    bool m_mouseMoved = false;
    POINT m_mousePosition{0, 0};
    bool m_anyTriggered = false;
    bool m_anyActive = false;
    int32_t m_lastInactiveTime = 0;
};
