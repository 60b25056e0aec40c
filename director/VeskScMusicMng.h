// VeskScMusicMng: the job that ramps the music manager's second level from
// one value to another over a time (the page music's volume changes). It
// runs under the root job for the director's life; each ramp replaces the
// running one.
#pragma once

#include <cstdint>
#include <memory>

#include "director/DirectorSeams.h"
#include "kernel/VeskTimeCounter.h"

class VeskScMusicMng : public IGScMusicLevel {
public:
    VeskScMusicMng();
    ~VeskScMusicMng() override;

    // Levels in 1/100 dB. 0.
    HRESULT StartRamp(int32_t from, int32_t to, int32_t ms) override;
    // Stops the ramp and sets the second level to its end. 0.
    HRESULT FinishRamp() override;
    void Run() override;

    bool IsRamping() const { return m_clock->GetState() == 1; }

private:
    std::unique_ptr<VeskTimeCounter> m_clock;
    int32_t m_from = 0;
    int32_t m_to = 0;
    int32_t m_ms = 0;
};
