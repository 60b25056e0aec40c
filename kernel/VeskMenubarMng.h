// VeskMenubarMng: the job that brings the main window's menu bar up while
// the cursor rests in a band along the top edge of the window, and takes it
// away when the cursor has been out of the band for a while.
#pragma once

#include <cstdint>

#include "kernel/VeskJob.h"
#include "kernel/VeskTimeCounter.h"

class VeskMenubar;

class VeskMenubarMng : public VeskJob {
public:
    VeskMenubarMng() = default;
    ~VeskMenubarMng() override = default;

    void SetDelays(int32_t showMs, int32_t hideMs)
    {
        m_showDelay = showMs;
        m_hideDelay = hideMs;
    }
    void Run() override;
    void UpdateVisibility(VeskMenubar* menubar, bool hot);

private:
    // State word: 0 outside the band, 1 inside; elapsed: since it changed.
    VeskTimeCounter m_timer;
    int32_t m_showDelay = 150;
    int32_t m_hideDelay = 200;
    int32_t m_bandAbove = 40;
    int32_t m_bandBelow = 20;
    int32_t m_bandSides = 40;
};
