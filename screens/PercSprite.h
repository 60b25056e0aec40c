// PercSprite: the completion percentage of one memory tab, drawn with digit
// pictures and a percent sign, counting up from 0 when the screen opens.
// Visibility and alpha reach the digits and the sign only; the sprite
// itself stays visible and opaque.
#pragma once

#include <cstdint>
#include <memory>

#include "kernel/VeskTimeCounter.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskSprite.h"
#include "sprite/VeskSpriteBg.h"

class PercSprite : public VeskSprite {
public:
    explicit PercSprite(int32_t value);
    ~PercSprite() override;

    // While counting: shows min(value, the count) where the count runs
    // linearly from 0 to 100 over the duration; past it the count stops.
    void Run() override;
    HRESULT SetVisible(bool visible) override;
    HRESULT SetAlpha(uint8_t alpha) override;

    // The shown number: ones always, tens above 9, hundreds above 99, then
    // the percent sign.
    void SetValue(int32_t n);
    // Starts the count over durationMs for 0 to 100.
    void StartCount(int32_t durationMs);

    int32_t GetValue() const { return m_value; }
    VeskSpriteBg* GetDigit(int32_t place) { return m_digits[place].Get(); }
    VeskSpriteBg* GetPercentSign() { return m_percent.Get(); }

private:
    int32_t m_value;
    ref_ptr<VeskSpriteBg> m_digits[3];
    ref_ptr<VeskSpriteBg> m_percent;
    std::unique_ptr<VeskTimeCounter> m_count;
    int32_t m_duration = 0;
    int32_t m_shown = -1;
};

inline constexpr const char* kMemoryDigits = "pic/parts/memory/digit.pgx";
inline constexpr const char* kMemoryPercentSign = "pic/parts/memory/win_comp.pgx";
