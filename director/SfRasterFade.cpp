/*
 * Fades between two screens while shifting each row of both sideways on a sine wave, then flashes
 * white. Begin keeps the old picture and End lets it go. Update turns the elapsed time into a
 * level from 0 to 255 and a wave phase. Draw works out every row from those two values alone: the
 * old picture first, then the new one over it, then the flash.
 */
#include "director/SfRasterFade.h"

#include <cmath>

#include "kernel/FloatToInt.h"

namespace {

constexpr double kPi = 3.141592;

} // namespace

SfRasterFade::SfRasterFade(int32_t period, int32_t waveLength, int32_t oldAmplitude, int32_t newAmplitude)
    // A period or wave length of 0 would divide by zero: 1.
    : m_period(float(period != 0 ? period : 1)),
      m_waveLength(float(waveLength != 0 ? waveLength : 1)),
      m_oldAmplitude(oldAmplitude),
      m_newAmplitude(newAmplitude)
{
}

HRESULT SfRasterFade::Begin(int32_t, IGBg* oldPicture)
{
    m_old = ref_ptr<IGBg>(oldPicture);
    return S_OK;
}

HRESULT SfRasterFade::Update(int32_t total, int32_t elapsed, IGBg*)
{
    // The level is linear in time and clamped at both ends: total 1000 and elapsed 250 give 63.75.
    if (elapsed >= total)
        m_level = 255.0f;
    else if (elapsed < 0)
        m_level = 0.0f;
    else
        m_level = float(255.0 * elapsed / total);
    // The phase grows by a full turn every period milliseconds, so period 500 and elapsed 250 give
    // pi.
    m_phase = float(double(uint32_t(elapsed)) / m_period * 2.0 * kPi);
    return S_OK;
}

HRESULT SfRasterFade::End()
{
    m_old.Release();
    return S_OK;
}

int32_t SfRasterFade::FlashAt(float level, int32_t peak)
{
    // The flash rises as 1 - cos up to the peak just below 128, then falls as cos back to 0 at 192
    // and stays off after. With peak 80 at level 160 the angle is pi/4, which gives 56.
    if (level < 128.0f)
        return TruncToInt32(peak * (1.0 - std::cos(level / 128.0 * kPi / 2.0)));
    if (level >= 192.0f)
        return 0;
    return TruncToInt32(peak * std::cos((level - 128.0) / 64.0 * kPi / 2.0));
}

HRESULT SfRasterFade::Draw(IGBg* target, const RECT*, IGBg* newPicture)
{
    if (target == nullptr)
        return S_OK;
    const int32_t w = target->GetSize()->cx, h = target->GetSize()->cy;
    const double level = m_level;
    const auto angle = [this](int32_t i) {
        // Odd rows are half a wave out of step, so neighbouring rows move opposite ways.
        return double(m_phase) + i / double(m_waveLength) * 2.0 * kPi + (i % 2 != 0 ? kPi : 0.0);
    };
    // Rows are counted from the bottom, so the wave is 0.1 of full size at the bottom and nearly
    // full at the top.
    const auto taper = [h](int32_t i) { return 0.1 + 0.9 * i / h; };

    int32_t oldA = 0;
    if (m_oldAmplitude != 0)
        oldA = level * 1000.0 >= 255000.0 ? m_oldAmplitude
                                          : TruncToInt32(m_oldAmplitude * (1.0 - std::cos(level / 255.0 * kPi / 2.0)));
    if (IGBg* old = m_old.Get())
        for (int32_t i = 0; i < h; ++i) {
            const int32_t y = h - 1 - i;
            const int32_t off = TruncToInt32(oldA * std::sin(angle(i)) * taper(i));
            const RECT row{0, y, w, y + 1};
            target->Blt(old, off, y, 255, &row, nullptr, nullptr, BltNormal);
            // The strip the shifted row leaves open is filled with colour 0: on the right for a
            // left shift, on the left otherwise. An offset of 0 gives an empty rectangle.
            const RECT bare = off < 1 ? RECT{int32_t(int64_t(w) + off), y, w, y + 1} : RECT{0, y, off, y + 1};
            target->FillRect(0, 255, &bare, nullptr, BltNormal);
        }

    int32_t newA = 0;
    if (m_newAmplitude != 0 && level < 255.0)
        newA = level < 0.0 ? m_newAmplitude : TruncToInt32(m_newAmplitude * (1.0 - std::sin(level / 255.0 * kPi / 2.0)));
    const uint32_t opacity =
        level >= 255.0 ? 255u : uint32_t(TruncToInt32(255.0 * (1.0 + std::cos(kPi - kPi * level / 255.0)) / 2.0));
    if (newPicture != nullptr)
        for (int32_t i = 0; i < h; ++i) {
            const int32_t y = h - 1 - i;
            const int32_t off = TruncToInt32(newA * std::sin(angle(i)) * taper(i));
            const RECT row{0, y, w, y + 1};
            target->Blt(newPicture, off, y, opacity, &row, nullptr, nullptr, BltNormal);
        }

    if (m_flashPeak != 0) {
        const int32_t flash = FlashAt(m_level, m_flashPeak);
        if (flash > 0)
            target->FillRect(0xFFFFFF, uint32_t(flash), nullptr, nullptr, BltAdd);
    }
    return S_OK;
}
