// The pieces the headless harness puts in place of the machine: a system
// counter moved by hand, a display that owns a real 800 x 600 root job and
// the real scene fader, and an input service and mouse whose frame states
// the test injects.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "graphics/IGDisplay.h"
#include "kernel/IGCounter.h"
#include "kernel/IGInput.h"
#include "kernel/IGMouse.h"
#include "kernel/VeskRootJob.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskSceneFader.h"

class HarnessCounter final : public VeskCountWord<HarnessCounter, IGCounter> {
public:
    HRESULT Reset(uint32_t t) override
    {
        time = t;
        return S_OK;
    }
    uint32_t GetTime() override { return time; }
    uint32_t GetDelta() override { return delta; }
    void SetPause(bool) override {}
    bool IsPaused() override { return false; }
    uint32_t Tick() override { return time; }
    uint32_t time = 0;
    uint32_t delta = 0;
};

class HarnessDisplay final : public VeskCountWord<HarnessDisplay, IGDisplay> {
public:
    HarnessDisplay(int32_t width, int32_t height);
    ~HarnessDisplay();

    HRESULT Init(IGWindow*, int, int, int, bool, int, int, int, int) override { return S_OK; }
    HRESULT Term() override { return S_OK; }
    // Mode requests are recorded; GetMode answers the size given at
    // construction and fullScreen.
    HRESULT SetMode(int width, int height, int depth, bool full) override
    {
        modeRequests.push_back({width, height, depth, full});
        return S_OK;
    }
    struct ModeRequest {
        int width, height, depth;
        bool full;
    };
    std::vector<ModeRequest> modeRequests;
    bool fullScreen = false;
    HRESULT SetLogicalSize(int, int, int) override { return S_OK; }
    // Kept for the tests (the harness frame is not moved by it); null: the
    // whole logical frame.
    HRESULT SetSourceRect(const RECT* rect) override
    {
        m_sourceRect = rect != nullptr ? *rect : RECT{0, 0, m_width, m_height};
        return S_OK;
    }
    HRESULT GetSourceRect(RECT* out) override
    {
        if (out != nullptr)
            *out = m_sourceRect;
        return S_OK;
    }
    HRESULT GetMode(int* w, int* h, int* depth, bool* full) override;
    HRESULT GetLogicalSize(int* w, int* h, int* depth) override;
    HRESULT Invalidate(const RECT*) override { return S_OK; }
    IGWindow* GetWindow() override { return nullptr; }
    HRESULT CaptureScreen(IGBg* out) override;
    // Updates and draws the job tree.
    HRESULT Frame(bool update) override;
    VeskRootJob* GetRootJob() override { return m_root.Get(); }
    // The top layer's target (an effector's own layer while one is open), as
    // the display presents it.
    IGDrawTarget* GetDrawTarget() override { return m_root.IsValid() ? m_root->GetCurrentDrawTarget() : nullptr; }
    IGSceneFader* GetSceneFader() override { return m_faderOverride != nullptr ? m_faderOverride : m_fader.Get(); }
    // A fader that stands in for the real one (null: the real one again);
    // not counted. A test's wrapper forwards to the real fader.
    void SetSceneFader(IGSceneFader* fader) { m_faderOverride = fader; }
    IGSceneFader* GetRealSceneFader() { return m_fader.Get(); }

    // Drops every job and the fader (before the devices go).
    void Shutdown();

private:
    int32_t m_width;
    int32_t m_height;
    RECT m_sourceRect{0, 0, m_width, m_height};
    ref_ptr<VeskRootJob> m_root;
    ref_ptr<VeskSceneFader> m_fader;
    IGSceneFader* m_faderOverride = nullptr;
};

class HarnessMouse final : public VeskCountWord<HarnessMouse, IGMouse> {
public:
    HRESULT SetWindow(IGWindow*) override { return S_OK; }
    bool SetOwnedGdiObject(HGDIOBJ) override { return false; }
    void SetUserFlag(bool) override {}
    bool GetSecondFlag() override { return false; }
    bool GetUserFlag() override { return false; }
    void MoveTo(int32_t x, int32_t y, bool) override { position = {x, y}; }
    void MarkButtonsTaken() override {}
    uint32_t GetButtonState(uint32_t button) override { return button < 3 ? buttons[button] : 0; }
    int32_t GetWheelDelta() override { return 0; }
    const POINT* GetPosition() override { return &position; }
    bool HasMoved() override { return false; }
    void ForceMoved() override {}
    void SetHideDelay(int32_t) override {}
    void WakeCursor() override {}
    void UpdateFrame(bool) override {}
    void DisableMapping() override {}
    void SetMapping(const RECT*, const RECT*) override {}
    POINT position{-1000, -1000};
    // Button states as a test sets them (left, right, middle), read as is
    // every frame.
    uint32_t buttons[3]{};
};

// Actions pressed for one frame (Tap) or held until released (Hold). A tap
// or hold given between two frames shows in the next frame as a press that
// began (0x001, 0x010, 0x100); a hold stays held (0x100) afterwards.
class HarnessInput final : public VeskCountWord<HarnessInput, IGInput> {
public:
    HRESULT SetWindow(IGWindow*) override { return S_OK; }
    HRESULT ClearActions() override { return S_OK; }
    HRESULT RemoveAction(int32_t) override { return S_OK; }
    HRESULT ResetBindings() override { return S_OK; }
    HRESULT SetRepeat(int32_t, int32_t) override { return S_OK; }
    HRESULT AddKey(int32_t, int32_t) override { return S_OK; }
    HRESULT SetRepeatTiming(int32_t, int32_t) override { return S_OK; }
    int32_t GetState(int32_t code) override;
    bool IsRepeat(int32_t) override { return false; }
    int32_t GetHeldTime(int32_t) override { return 0; }
    bool AnyTriggered() override;
    bool AnyActive() override;
    HRESULT SetState(int32_t code, int32_t bits) override
    {
        m_current[code] = bits;
        return S_OK;
    }
    const POINT* GetMousePosition() override { return &m_mouse; }
    bool HasMouseMoved() override { return false; }
    void MarkInputTaken() override {}
    bool IsInputTaken() override { return false; }
    void Poll(bool) override {}

    void SetMousePosition(POINT at) { m_mouse = at; }
    void Tap(int32_t code) { m_taps.insert(code); }
    void Hold(int32_t code) { m_holds.insert(code); }
    void ReleaseHold(int32_t code) { m_holds.erase(code); }
    // The mouse position the input reports.
    void SetMousePosition(int32_t x, int32_t y) { m_mouse = POINT{x, y}; }
    // The frame pump's step: the states of the coming frame.
    void BeginFrame();

private:
    std::map<int32_t, int32_t> m_current;
    std::set<int32_t> m_taps;
    std::set<int32_t> m_holds;
    std::set<int32_t> m_heldBefore;
    POINT m_mouse{0, 0};
};
