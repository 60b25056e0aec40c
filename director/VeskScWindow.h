// VeskScWindow: the base of every window of the game (text window, name
// window, choice menu, popups, list windows). A window plays named effects
// ("open", "close", "text_effect"): the base keeps the effect's name, a timer
// of its running time and a skip request, and hands the elapsed time to the
// derived window once per frame (UpdateEffect). The derived window animates
// and calls FinishEffect when done. Callers start an effect with SetEffect
// and pump frames while IsEffectRunning.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kernel/VeskTimeCounter.h"
#include "sprite/VeskUISprite.h"

class VeskScWindow : public VeskUISprite {
public:
    // Job flags 0x5001: drawable, input target, pointer passes over the
    // window itself to its controls.
    VeskScWindow();
    ~VeskScWindow() override;

    // Once per frame while in the job tree: starts the timer on an effect's
    // first frame and calls UpdateEffect with the elapsed time (0 while none
    // runs).
    void Run() override;

    // Starts the named effect; a running one is reported and replaced. 0.
    virtual HRESULT SetEffect(const char* name);
    // The running effect's name, empty when none runs.
    virtual std::string GetEffect();
    virtual bool IsEffectRunning();
    // Asks the running effect to hurry (the level is the derived window's).
    virtual HRESULT SkipEffect(int32_t level);
    // Called once per frame with the effect's elapsed ms. Here: the effect
    // ends at once (a name the window does not know).
    virtual void UpdateEffect(int32_t elapsedMs);

    // The effect is over: name empty, skip flag cleared, timer stopped at 0.
    void FinishEffect();

protected:
    bool IsSkipRequested() const { return m_skip != 0; }

private:
    uint8_t m_skip = 0;
    std::string m_effect;
    // Made on construction; a window must not outlive the system counter.
    std::unique_ptr<VeskTimeCounter> m_timer;
};
