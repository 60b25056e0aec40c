// A mouse and an input service whose frame states the test sets by hand,
// handed to a root job in place of the real devices.
#pragma once

#include <map>

#include "kernel/IGInput.h"
#include "kernel/IGMouse.h"
#include "kernel/IUnknown.h"

class FakeMouse final : public VeskCounterMember<FakeMouse, IGMouse> {
public:
    HRESULT SetWindow(IGWindow*) override { return S_OK; }
    bool SetOwnedGdiObject(HGDIOBJ) override { return false; }
    void SetUserFlag(bool) override {}
    bool GetSecondFlag() override { return false; }
    bool GetUserFlag() override { return false; }
    void MoveTo(int32_t x, int32_t y, bool) override { position = {x, y}; }
    void MarkButtonsTaken() override {}
    uint32_t GetButtonState(uint32_t button) override { return button == 0 ? left : 0; }
    int32_t GetWheelDelta() override { return 0; }
    const POINT* GetPosition() override { return &position; }
    bool HasMoved() override { return moved; }
    void ForceMoved() override { moved = true; }
    void SetHideDelay(int32_t) override {}
    void WakeCursor() override {}
    void UpdateFrame(bool) override {}
    void DisableMapping() override {}
    void SetMapping(const RECT*, const RECT*) override {}

    // Moves the cursor for the next frame (and marks the move).
    void Move(int x, int y)
    {
        position = {x, y};
        moved = true;
    }
    // The frame after: no move, no button change unless set again. As with
    // the real mouse, only a button still down is held in the next frame: a
    // press and release between two frames (0x03) leaves nothing.
    void Settle()
    {
        moved = false;
        left = (left & MouseButtonHeld) ? uint32_t(MouseButtonHeld) : 0u;
    }

    POINT position{-1000, -1000};
    bool moved = false;
    uint32_t left = 0;
};

class FakeInput final : public VeskCounterMember<FakeInput, IGInput> {
public:
    HRESULT SetWindow(IGWindow*) override { return S_OK; }
    HRESULT ClearActions() override { return S_OK; }
    HRESULT RemoveAction(int32_t) override { return S_OK; }
    HRESULT ResetBindings() override { return S_OK; }
    HRESULT SetRepeat(int32_t, int32_t) override { return S_OK; }
    HRESULT AddKey(int32_t, int32_t) override { return S_OK; }
    HRESULT SetRepeatTiming(int32_t, int32_t) override { return S_OK; }
    int32_t GetState(int32_t code) override
    {
        auto it = states.find(code);
        return it != states.end() ? it->second : 0;
    }
    bool IsRepeat(int32_t) override { return false; }
    int32_t GetHeldTime(int32_t) override { return 0; }
    bool AnyTriggered() override { return false; }
    bool AnyActive() override { return false; }
    HRESULT SetState(int32_t code, int32_t bits) override
    {
        states[code] = bits;
        return S_OK;
    }
    const POINT* GetMousePosition() override { return &p; }
    bool HasMouseMoved() override { return false; }
    void MarkInputTaken() override {}
    bool IsInputTaken() override { return false; }
    void Poll(bool) override {}

    // An action going down this frame (triggered, repeat, held).
    void Down(int32_t code) { states[code] = ActionTriggered | ActionRepeat | ActionHeld; }
    void Up(int32_t code) { states[code] = ActionReleased; }

    std::map<int32_t, int32_t> states;
    POINT p{0, 0};
};
