// SfRasterFade: a scene transition in which both screens ripple sideways
// row by row on a travelling sine wave while the new one fades in, with a
// white flash in the middle. The page's "raster" transition; nothing is
// kept per row, every frame is worked out from the level and the phase.
#pragma once

#include <cstdint>

#include "graphics/IGSceneFader.h"
#include "kernel/ref_ptr.h"

class SfRasterFade final : public VeskCountWord<SfRasterFade, IGFaderPlugin> {
public:
    // period: ms per wave (0: 1); waveLength: rows per wave (0: 1);
    // amplitudes of the old and the new picture's wave in pixels.
    SfRasterFade(int32_t period, int32_t waveLength, int32_t oldAmplitude, int32_t newAmplitude);

    int32_t GetCaps() override { return 0x3001; }
    HRESULT Begin(int32_t ms, IGBg* oldPicture) override;
    HRESULT BeginEx(int32_t, IGBg*, IGBg*) override { return S_OK; }
    HRESULT Update(int32_t total, int32_t elapsed, IGBg* newPicture) override;
    HRESULT End() override;
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* newPicture) override;

    // The white flash's opacity at a level (0 .. 255).
    static int32_t FlashAt(float level, int32_t peak);

    // For tests.
    float GetLevel() const { return m_level; }
    float GetPhase() const { return m_phase; }

private:
    ref_ptr<IGBg> m_old;
    float m_period;
    float m_waveLength;
    int32_t m_oldAmplitude;
    int32_t m_newAmplitude;
    uint8_t m_flashPeak = 80;
    float m_level = 0;
    float m_phase = 0;
};
