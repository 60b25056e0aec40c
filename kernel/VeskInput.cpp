/*
 * Maps action codes to lists of keys and turns each poll's key and mouse readings into state bits
 * per action. The constructor marks which key codes may be read; ResetBindings then binds every
 * code 0–255 to its own key and adds the engine's navigation, decide and cancel keys. Poll reads
 * each bound key at most once, treats an action as active if any of its keys is, and derives the
 * triggered, held, repeat and released bits from the previous poll's activity and press time. The
 * getters answer from the state the last Poll left.
 */
#include "kernel/VeskInput.h"

#include "kernel/IGCounter.h"
#include "kernel/IGMouse.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Input.h"

namespace {

// A binding is an action code and up to two keys; a 0 key marks an unused slot.
struct Binding {
    int32_t code;
    int32_t keys[2];
};

const Binding kEngineBindings[] = {
    {ActionNavUp, {0x26, 0x68}},    {ActionNavDown, {0x28, 0x62}},  {ActionNavLeft, {0x25, 0x64}},
    {ActionNavRight, {0x27, 0x66}}, {ActionDecide, {0x0D, 0}},      {ActionCancel, {0x1B, 0}},
};

void MarkRange(std::array<bool, 256>& keys, int first, int last)
{
    for (int k = first; k <= last; ++k)
        keys[size_t(k)] = true;
}

} // namespace

VeskInput::VeskInput()
{
    // Poll reads only marked codes. Keys outside 0–255 and unmarked keys are skipped even when
    // bound.
    MarkRange(m_pollable, 0x01, 0x04);
    MarkRange(m_pollable, 0x08, 0x09);
    MarkRange(m_pollable, 0x0C, 0x0D);
    MarkRange(m_pollable, 0x10, 0x14);
    MarkRange(m_pollable, 0x1B, 0x1B);
    MarkRange(m_pollable, 0x20, 0x29);
    MarkRange(m_pollable, 0x2B, 0x39);
    MarkRange(m_pollable, 0x41, 0x5A);
    MarkRange(m_pollable, 0x60, 0x89);
    MarkRange(m_pollable, 0x92, 0x92);
    MarkRange(m_pollable, 0x95, 0x96);
    MarkRange(m_pollable, 0xBA, 0xC0);
    MarkRange(m_pollable, 0xDB, 0xDF);
    MarkRange(m_pollable, 0xE2, 0xE2);
    // The low byte of VkKeyScanA's result is the key code. The cast drops the high byte, which
    // holds the shift state.
    m_pollable[size_t(uint8_t(VkKeyScanA('-')))] = true;
    // AddKey appends, so a second ResetBindings without ClearActions binds each key twice. This is
    // harmless, because duplicate keys are read once from the poll's cache.
    ResetBindings();
}

const VeskInput::InputAction* VeskInput::Find(int32_t code) const
{
    auto it = m_actions.find(code);
    return it == m_actions.end() ? nullptr : &it->second;
}

HRESULT VeskInput::ClearActions()
{
    m_actions.clear();
    return S_OK;
}

HRESULT VeskInput::RemoveAction(int32_t code)
{
    m_actions.erase(code);
    return S_OK;
}

HRESULT VeskInput::ResetBindings()
{
    for (int32_t c = 0; c < 256; ++c) {
        // Every code starts with repeat on and its own key. The engine bindings then add keys to
        // their codes.
        SetRepeat(c, 1);
        AddKey(c, c);
    }
    for (const Binding& b : kEngineBindings) {
        SetRepeat(b.code, 1);
        for (int32_t key : b.keys) {
            if (key != 0)
                AddKey(b.code, key);
        }
    }
    return S_OK;
}

HRESULT VeskInput::SetRepeat(int32_t code, int32_t enable)
{
    // Any value other than 1 turns repeat off.
    m_actions[code].repeat = enable == 1 ? 1 : 0;
    return S_OK;
}

HRESULT VeskInput::AddKey(int32_t code, int32_t key)
{
    m_actions[code].keys.push_back(key);
    return S_OK;
}

HRESULT VeskInput::SetRepeatTiming(int32_t delay, int32_t interval)
{
    m_repeatDelay = delay;
    m_repeatInterval = interval;
    return S_OK;
}

int32_t VeskInput::GetState(int32_t code)
{
    const InputAction* a = Find(code);
    return a == nullptr || m_inputTaken ? 0 : a->state;
}

bool VeskInput::IsRepeat(int32_t code)
{
    return (GetState(code) & ActionRepeat) != 0;
}

int32_t VeskInput::GetHeldTime(int32_t code)
{
    const InputAction* a = Find(code);
    if (a == nullptr || m_inputTaken || a->state == 0)
        return 0;
    // The held time is measured up to the last Poll's time, not the present moment, in the
    // counter's units.
    return m_pollTime - a->pressTime;
}

HRESULT VeskInput::SetState(int32_t code, int32_t bits)
{
    auto it = m_actions.find(code);
    if (it != m_actions.end())
        it->second.state = bits;
    return S_OK;
}

void VeskInput::Poll(bool active)
{
    IGCounter* counter = VeskIfSingleton<IGCounter>::Get(INSTID_SystemCounterSecond);
    // Without a counter the time stays 0, so held times never grow and repeats never fire.
    const int32_t now = counter != nullptr ? int32_t(counter->GetTime()) : 0;
    // One reading per key and poll; -1 marks a key not read yet.
    std::array<int32_t, 256> cache;
    cache.fill(-1);
    m_anyTriggered = false;
    m_anyActive = false;
    m_inputTaken = false;
    if (!active)
        m_lastInactiveTime = now;
    // The difference is taken unsigned. An inactive poll makes it 0, so keys are read only after
    // 200 counter units of continuous activity.
    const bool readingAllowed = uint32_t(now - m_lastInactiveTime) >= 200;
    m_pollTime = now;

    IGMouse* mouse = VeskIfSingleton<IGMouse>::Get(INSTID_Mouse);
    const POINT previousMousePosition = m_mousePosition;
    if (mouse != nullptr)
        m_mousePosition = *mouse->GetPosition();
    m_mouseMoved = m_mousePosition.x != previousMousePosition.x || m_mousePosition.y != previousMousePosition.y;

    auto read = [&](int32_t k) -> int32_t {
        if (cache[size_t(k)] >= 0)
            return cache[size_t(k)];
        int32_t value = 0;
        if (!readingAllowed) {
            // Reading clears the key's pressed-since bit; the value is dropped.
            GetAsyncKeyState(k);
        } else if (k == 0x88) {
            value = mouse != nullptr && mouse->GetWheelDelta() > 0 ? 0x8000 : 0;
        } else if (k == 0x89) {
            value = mouse != nullptr && mouse->GetWheelDelta() < 0 ? 0x8000 : 0;
        } else if (k == 0x01 || k == 0x02 || k == 0x04) {
            const uint32_t s = mouse != nullptr ? mouse->GetButtonState(k == 0x01 ? 0 : k == 0x02 ? 1 : 2) : 0;
            if (s & (MouseButtonPressed | MouseButtonHeld))
                value = 0x8000;
            if (s & MouseButtonReleased)
                value = 1;
        } else {
            value = int32_t(GetAsyncKeyState(k)) & 0xFFFF;
        }
        cache[size_t(k)] = value;
        return value;
    };

    for (auto& [code, action] : m_actions) {
        const bool was = action.active != 0;
        bool nowActive = false;
        for (int32_t k : action.keys) {
            if (k < 0 || k >= 256 || !m_pollable[size_t(k)])
                continue;
            const int32_t value = read(k);
            // The test takes the down bit and the pressed-since-last-read bit, so a tap shorter
            // than a poll still activates the action. A released mouse button reports 1 for the
            // same reason.
            if (value & 0x8001)
                nowActive = true;
        }
        if (nowActive)
            m_anyActive = true;
        action.state = 0;
        if (was && nowActive) {
            action.state = ActionHeld;
            const uint32_t h = uint32_t(now - action.pressTime);
            if (action.repeat == 1) {
                if (action.repeatCount <= 0) {
                    // Example with delay 30, interval 10 and a press at 0: the first repeat comes
                    // at h=31 with count 1, and the next needs h>40. At h=45 the count becomes
                    // (45-30)/10+1=2 and the next repeat needs h>50, so skipped polls catch up in
                    // one step.
                    if (h > uint32_t(m_repeatDelay)) {
                        action.state = ActionHeld | ActionRepeat;
                        action.repeatCount = 1;
                    }
                } else if (h > uint32_t(m_repeatDelay + m_repeatInterval * action.repeatCount)) {
                    action.state = ActionHeld | ActionRepeat;
                    action.repeatCount = int32_t((h - uint32_t(m_repeatDelay)) / uint32_t(m_repeatInterval > 0 ? m_repeatInterval : 1) + 1);
                }
            }
        } else if (was) {
            // A release shows ActionReleased for one poll and still counts as activity.
            action.state = ActionReleased;
            action.repeatCount = 0;
            m_anyActive = true;
        } else if (nowActive) {
            // A new press reports all three bits at once and restarts the press time and the
            // repeat count.
            action.state = ActionHeld | ActionRepeat | ActionTriggered;
            action.pressTime = now;
            action.repeatCount = 0;
            m_anyTriggered = true;
        }
        action.active = nowActive ? 1 : 0;
    }
}
