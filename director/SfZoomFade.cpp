/*
 * Plays a zoom-and-slide transition. Update turns the elapsed time into an eased progress in
 * m_progress, and Draw reads it, so it shows whatever the last Update set. Draw scales that
 * progress to 0..10000, moves the position and zoom from one placement to the other, and blits the
 * old picture at full strength. It then blits the new picture at a rising opacity, both at the
 * same centred rectangle.
 */
#include "director/SfZoomFade.h"

#include <cmath>

#include "kernel/FloatToInt.h"

namespace {

constexpr double kPi = 3.141592;

// From a to b at q / 10000.
double Between(double a, double b, int32_t q)
{
    // q is in ten-thousandths and is clamped to 0..10000. For example, a = 1, b = 2 and q = 2500
    // give 1 * 0.75 + 2 * 0.25 = 1.25.
    if (a == b)
        return a;
    if (q >= 10000)
        return b;
    if (q < 0)
        return a;
    return a * (1.0 - q / 10000.0) + b * q / 10000.0;
}

} // namespace

SfZoomFade::SfZoomFade(const ZoomPlane& from, const ZoomPlane& to) : m_from(from), m_to(to) {}

HRESULT SfZoomFade::Update(int32_t total, int32_t elapsed, IGBg*)
{
    if (elapsed >= total)
        m_progress = 1.0f;
    else if (elapsed < 0)
        m_progress = 0.0f;
    else
        m_progress = float((1.0 + std::cos(kPi - kPi * elapsed / total)) / 2.0);
    return S_OK;
}

HRESULT SfZoomFade::Draw(IGBg* target, const RECT* clip, IGBg* newPicture)
{
    if (target == nullptr)
        return S_OK;
    // The target is cleared first, so a missing new picture leaves it blank.
    target->Fill(0, nullptr);
    if (newPicture == nullptr)
        return S_OK;
    const int32_t q = TruncToInt32(double(m_progress) * 10000.0);
    const double zoomX = Between(m_from.zoomX, m_to.zoomX, q);
    const double zoomY = Between(m_from.zoomY, m_to.zoomY, q);
    const int32_t x = TruncToInt32(Between(m_from.x, m_to.x, q));
    const int32_t y = TruncToInt32(Between(m_from.y, m_to.y, q));
    // The size comes from the newPicture argument, not from either placement's picture. An
    // 800-pixel width at zoom 0.5 gives 400.
    const SIZE size{TruncToInt32(newPicture->GetSize()->cx * zoomX), TruncToInt32(newPicture->GetSize()->cy * zoomY)};
    if (size.cx <= 0 || size.cy <= 0)
        return S_OK;
    // The middle of the 800 x 600 screen, whatever the target's size.
    const int32_t left = TruncToInt32(double(x) + 400 - size.cx / 2);
    // Integer halving: x = 0 and a width of 401 give 0 + 400 - 200 = 200.
    const int32_t top = TruncToInt32(double(y) + 300 - size.cy / 2);
    if (m_from.picture.IsValid())
        target->Blt(m_from.picture.Get(), left, top, 255, nullptr, &size, clip, BltSmooth);
    uint32_t opacity = 255;
    if (m_from.picture.IsValid())
        opacity = q >= 10000 ? 255u : q < 0 ? 0u : uint32_t(TruncToInt32(q / 10000.0 * 255.0));
    if (m_to.picture.IsValid())
        target->Blt(m_to.picture.Get(), left, top, opacity, nullptr, &size, clip, BltSmooth);
    return S_OK;
}
