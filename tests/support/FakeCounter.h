// A system counter that stands still: it reads the time the test sets and
// moves only when the test moves it.
#pragma once

#include <cstdint>

#include "kernel/IGCounter.h"
#include "kernel/IUnknown.h"

class FakeCounter final : public VeskCounterMember<FakeCounter, IGCounter> {
public:
    HRESULT Reset(uint32_t t) override
    {
        time = t;
        return S_OK;
    }
    uint32_t GetTime() override { return time; }
    uint32_t GetDelta() override { return 0; }
    void SetPause(bool) override {}
    bool IsPaused() override { return false; }
    uint32_t Tick() override { return time; }

    uint32_t time = 1000;
};
