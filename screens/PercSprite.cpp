/*
 * Draws a number from 0 to 999 with three digit sprites, right to left, followed by a percent
 * sign. StartCount arms a time counter. While it runs, each Run shows an eased count from 0 to
 * 100, capped at the value, and once the duration has passed Run shows the value itself and stops
 * the counter.
 */
#include "screens/PercSprite.h"

#include <algorithm>

#include "game/GamePicture.h"
#include "kernel/FloatToInt.h"
#include "kernel/VeskEasing.h"

PercSprite::PercSprite(int32_t value) : m_value(value), m_count(new VeskTimeCounter())
{
    // 7 pixels per place: ones at 14, tens at 7, hundreds at 0, and the sign after them at 21.
    const int32_t x[3] = {14, 7, 0};
    for (int32_t i = 0; i < 3; ++i) {
        m_digits[i] = CreateSpriteBg();
        if (m_digits[i].IsValid()) {
            m_digits[i]->SetPosition(x[i], 0, 0);
            AddChild(m_digits[i].Get(), 0);
        }
    }
    m_percent = CreateSpriteBg();
    if (m_percent.IsValid()) {
        m_percent->SetPosition(21, 0, 0);
        AddChild(m_percent.Get(), 0);
    }
}

PercSprite::~PercSprite() = default;

void PercSprite::StartCount(int32_t durationMs)
{
    m_duration = durationMs;
    // Counts from 0 with state 1; Run sets the state back to 0 when done.
    m_count->Set(0, 1);
}

void PercSprite::Run()
{
    VeskSprite::Run();
    if (m_count->GetState() == 0)
        return;
    const int32_t e = m_count->Get();
    // Read as linear, 500 ms of a 1000 ms count gives 50.
    int32_t c = TruncToInt32(EaseFloat(0, m_duration, e, 0.0f, 100.0f));
    // Past the duration the counter stops and the value itself is shown, so a value above 100
    // appears only at the end.
    if (e > m_duration) {
        m_count->Set(0, 0);
        c = m_value;
    }
    SetValue(std::min(m_value, c));
}

void PercSprite::SetValue(int32_t n)
{
    n = std::clamp(n, 0, 999);
    // An unchanged number reloads nothing; m_shown starts at -1, so the first call always draws.
    if (n == m_shown)
        return;
    m_shown = n;
    ref_ptr<IGBg> digits = LoadGamePicture(kMemoryDigits);
    auto show = [&](int32_t place, int32_t digit) {
        if (m_digits[place].IsValid() && digits.IsValid()) {
            m_digits[place]->SetBg(digits.Get());
            m_digits[place]->SetPattern(digit);
        }
    };
    show(0, n % 10);
    // The tens and hundreds are set only once the number reaches them: counting up from 0, they
    // first appear at 10 and 100.
    if (n > 9)
        show(1, (n / 10) % 10);
    if (n > 99)
        show(2, n / 100);
    ref_ptr<IGBg> sign = LoadGamePicture(kMemoryPercentSign);
    if (m_percent.IsValid() && sign.IsValid())
        m_percent->SetBg(sign.Get());
}

HRESULT PercSprite::SetVisible(bool visible)
{
    // Only the parts are changed; the sprite itself keeps its own visibility.
    for (auto& digit : m_digits)
        if (digit.IsValid())
            digit->SetVisible(visible);
    if (m_percent.IsValid())
        m_percent->SetVisible(visible);
    return S_OK;
}

HRESULT PercSprite::SetAlpha(uint8_t alpha)
{
    for (auto& digit : m_digits)
        if (digit.IsValid())
            digit->SetAlpha(alpha);
    if (m_percent.IsValid())
        m_percent->SetAlpha(alpha);
    return S_OK;
}
