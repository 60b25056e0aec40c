// AvgWaitCursor: the animated mark after the last character of a page: a
// picture of patterns ("parts/frame/waitcur.pgx") centred on the cursor's
// place, stepping through eight frames of their own durations.
#pragma once

#include <cstdint>

#include "kernel/VeskTimeCounter.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskSprite.h"
#include "sprite/VeskSpriteBg.h"

class AvgWaitCursor : public VeskSprite {
public:
    AvgWaitCursor();
    ~AvgWaitCursor() override;

    void Run() override;
    int32_t GetFrameIndex() const { return m_timer.GetState(); }
    VeskSpriteBg* GetFrame() { return m_frame.Get(); }

private:
    ref_ptr<VeskSpriteBg> m_frame;
    VeskTimeCounter m_timer;
};
