// VeskMouse: the engine's mouse service (IGMouse). It hooks the window's
// messages and records per button what happened between two frames; once per
// frame it turns that into the frame's button states, samples the cursor,
// and maps positions onto the logical screen. Its own job hides the cursor
// after a still spell, with two short blinks.
#pragma once

#include "kernel/IGMouse.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskJob.h"
#include "kernel/VeskTimeCounter.h"
#include "kernel/ref_ptr.h"

class VeskMouse final : public VeskCounterMember<VeskMouse, IGMouse> {
public:
    // The job that shows and hides the cursor.
    class MouseMng final : public VeskJob {
    public:
        explicit MouseMng(VeskMouse* owner) : m_owner(owner) {}
        void OnAttach() override { m_idle.Set(0, 0); }
        void Run() override;

        VeskTimeCounter m_idle;
        int32_t m_hideDelay = 5000;
        bool m_cursorShown = true;
        VeskMouse* m_owner;

    private:
        void ShowSystemCursor(bool show);
    };

    VeskMouse();
    ~VeskMouse() override;

    HRESULT SetWindow(IGWindow* window) override;
    bool SetOwnedGdiObject(HGDIOBJ object) override;
    void SetUserFlag(bool flag) override { m_userFlag = flag; }
    bool GetSecondFlag() override { return m_secondFlag; }
    bool GetUserFlag() override { return m_userFlag; }
    void MoveTo(int32_t x, int32_t y, bool smooth) override;
    void MarkButtonsTaken() override { m_buttonsTaken = true; }
    uint32_t GetButtonState(uint32_t button) override;
    int32_t GetWheelDelta() override { return m_frameWheel; }
    const POINT* GetPosition() override;
    bool HasMoved() override;
    void ForceMoved() override { m_forceMoved = true; }
    void SetHideDelay(int32_t ms) override;
    void WakeCursor() override;
    void UpdateFrame(bool active) override;
    void DisableMapping() override { m_mappingOn = false; }
    void SetMapping(const RECT* shown, const RECT* logical) override;

    LRESULT OnMouseMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, VeskWindowCallbackInfo& info);
    MouseMng* GetManagerForTesting() { return m_manager.Get(); }

private:
    struct Pending {
        uint32_t bits = 0;
        bool down = false;
    };
    void Press(HWND hwnd, int button, uint32_t bit);
    void ReleaseButton(HWND hwnd, int button);
    void CancelAll();
    HWND WindowHandle();

    bool m_userFlag = true;
    bool m_secondFlag = false;
    uint32_t m_frameButtons[3] = {0, 0, 0};
    int32_t m_frameWheel = 0;
    bool m_mappingOn = false;
    RECT m_shown{0, 0, 0, 0};
    RECT m_logical{0, 0, 0, 0};
    POINT m_result{0, 0};
    bool m_smoothActive = false;
    POINT m_position{0, 0};
    POINT m_previous{0, 0};
    POINT m_moveStart{0, 0};
    POINT m_lastSet{0, 0};
    bool m_forceMoved = false;
    VeskTimeCounter m_moveClock;
    ref_ptr<MouseMng> m_manager;
    ref_ptr<IGWindow> m_window;
    ref_ptr<WindowMessageCallback> m_callback;
    HGDIOBJ m_ownedObject = nullptr;
    Pending m_pending[3];
    int32_t m_pendingWheel = 0;
    bool m_buttonsTaken = false;
};
