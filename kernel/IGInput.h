// IGInput: the engine's logical input. Actions (integer codes) are bound to
// keys; once per frame Poll gives every action its state for that frame.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"
#include "platform/Win32Types.h"

struct IGWindow;

// Bits of an action's state.
enum : int32_t {
    ActionTriggered = 0x001,
    ActionReleased = 0x002,
    ActionRepeat = 0x010,
    ActionHeld = 0x100,
};

// Engine actions.
enum : int32_t {
    ActionNavUp = 0x1000,
    ActionNavDown = 0x1001,
    ActionNavLeft = 0x1002,
    ActionNavRight = 0x1003,
    ActionDecide = 0x1005,
    ActionCancel = 0x1006,
};

struct IGInput : IUnknown {
    virtual HRESULT SetWindow(IGWindow* window) = 0;
    virtual HRESULT ClearActions() = 0;
    virtual HRESULT RemoveAction(int32_t code) = 0;
    virtual HRESULT ResetBindings() = 0;
    virtual HRESULT SetRepeat(int32_t code, int32_t enable) = 0;
    virtual HRESULT AddKey(int32_t code, int32_t key) = 0;
    virtual HRESULT SetRepeatTiming(int32_t delay, int32_t interval) = 0;
    virtual int32_t GetState(int32_t code) = 0;
    virtual bool IsRepeat(int32_t code) = 0;
    virtual int32_t GetHeldTime(int32_t code) = 0;
    virtual bool AnyTriggered() = 0;
    virtual bool AnyActive() = 0;
    virtual HRESULT SetState(int32_t code, int32_t bits) = 0;
    virtual const POINT* GetMousePosition() = 0;
    virtual bool HasMouseMoved() = 0;
    // Until the next poll the queries answer 0.
    virtual void MarkInputTaken() = 0;
    virtual bool IsInputTaken() = 0;
    // The per-frame step, called by the frame pump.
    virtual void Poll(bool active) = 0;
    virtual ~IGInput() = default;
};
