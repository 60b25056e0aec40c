// IGMouse: the engine's mouse service. Button states and the wheel are
// sampled once per frame (UpdateFrame); positions are logical (the picture's
// coordinates) once the display has given the mapping.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"
#include "platform/Gdi.h"
#include "platform/Win32Types.h"

struct IGWindow;

// Bits of one button in one frame.
enum : uint32_t {
    MouseButtonPressed = 0x01,
    MouseButtonReleased = 0x02,
    MouseButtonDoubleClicked = 0x04,
    MouseButtonHeld = 0x08,
    MouseButtonCancelled = 0x10,
};

struct IGMouse : IUnknown {
    // Hooks the window's messages (null unhooks). 0.
    virtual HRESULT SetWindow(IGWindow* window) = 0;
    virtual bool SetOwnedGdiObject(HGDIOBJ object) = 0;
    virtual void SetUserFlag(bool flag) = 0;
    virtual bool GetSecondFlag() = 0;
    virtual bool GetUserFlag() = 0;
    // Moves the system cursor to a logical point, at once or eased over
    // 200 ms.
    virtual void MoveTo(int32_t x, int32_t y, bool smooth) = 0;
    // Until the next frame every button reads 0.
    virtual void MarkButtonsTaken() = 0;
    // The frame's bits of button 0 (left), 1 (right) or 2 (middle).
    virtual uint32_t GetButtonState(uint32_t button) = 0;
    virtual int32_t GetWheelDelta() = 0;
    // The cursor in logical coordinates; valid until the next call.
    virtual const POINT* GetPosition() = 0;
    virtual bool HasMoved() = 0;
    virtual void ForceMoved() = 0;
    virtual void SetHideDelay(int32_t ms) = 0;
    virtual void WakeCursor() = 0;
    // The per-frame step, called by the frame pump.
    virtual void UpdateFrame(bool active) = 0;
    virtual void DisableMapping() = 0;
    virtual void SetMapping(const RECT* shown, const RECT* logical) = 0;
    virtual ~IGMouse() = default;
};
