// AvgPopupWindow: one queued notice of the popup manager. It fades in at the
// right edge of the screen (its whole frame inside, flush with the edge),
// stays for its display time, and slides out upwards when the manager tells
// it to; the manager moves it up when a notice above it has gone. Phases
// (the phase timer's state word):
// 0 queued, 1 fading in, 2 shown, 3 sliding out, 4 finished, 5 moving.
#pragma once

#include <cstdint>

#include "kernel/VeskTimeCounter.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskSprite.h"

class VeskSpriteBg;
class VeskTextSprite;

enum AvgPopupPhase : int32_t {
    PopupQueued = 0,
    PopupFadingIn = 1,
    PopupShown = 2,
    PopupSlidingOut = 3,
    PopupFinished = 4,
    PopupMoving = 5,
};

class AvgPopupWindow : public VeskSprite {
public:
    AvgPopupWindow(const char* text, int32_t displayMs);
    ~AvgPopupWindow() override;

    // Each frame: place and fade by phase.
    void Run() override;
    void Update();

    // From the current place to just above the screen.
    void BeginSlideOut();

    int32_t GetPhase() const { return m_timer.GetState(); }
    void SetPhase(int32_t phase) { m_timer.Set(0, phase); }
    bool IsDone() const { return m_done; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetCurrentY();
    void SetTarget(int32_t startY, int32_t targetY)
    {
        m_startY = startY;
        m_targetY = targetY;
    }
    int32_t GetTargetY() const { return m_targetY; }
    // The frame's width: the notice's x is 800 less this.
    int32_t GetRightOffset() const { return m_rightOffset; }
    VeskTextSprite* GetText() { return m_text.Get(); }
    int32_t GetDisplayMs() const { return m_displayMs; }

private:
    ref_ptr<VeskSpriteBg> m_frame;
    ref_ptr<VeskTextSprite> m_text;
    int32_t m_displayMs = 0;
    int32_t m_height = 0;
    VeskTimeCounter m_timer;
    int32_t m_targetY = 0;
    int32_t m_startY = 0;
    int32_t m_rightOffset = 0;
    bool m_done = false;
};
