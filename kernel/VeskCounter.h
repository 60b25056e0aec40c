// VeskCounter: the one system counter of the process (IGCounter), over the
// multimedia clock (timeGetTime). Published by the service start-up.
#pragma once

#include "kernel/IGCounter.h"

class VeskCounter final : public VeskCounterMember<VeskCounter, IGCounter> {
public:
    HRESULT Reset(uint32_t time) override;
    uint32_t GetTime() override { return m_total; }
    uint32_t GetDelta() override { return m_delta; }
    void SetPause(bool pause) override { m_paused = pause; }
    bool IsPaused() override { return m_paused; }
    uint32_t Tick() override;

private:
    bool m_first = true;
    uint32_t m_total = 0;
    uint32_t m_delta = 0;
    bool m_paused = false;
    uint32_t m_last = 0;
};
