/*
 * Cross fades two screens while turning and scaling them about the middle. Update maps time to an
 * eased progress, and PoseAt turns that progress into angles and scales. Draw places the old
 * picture at full opacity and the new one over it at progress × 255. Each picture is turned,
 * zoomed or drawn plain according to its own flag bits.
 */
#include "director/SfRotateFade.h"

#include <cmath>

#include "kernel/FloatToInt.h"

namespace {

constexpr double kPi = 3.141592;

// Draws a picture turned by angle and scaled by scale around the target's
// middle (turn), scaled and centred (zoom), or as it is.
void Place(IGBg* target, IGBg* picture, bool turn, bool zoom, double angle, double scale, uint32_t opacity,
           const RECT* clip, int32_t w, int32_t h)
{
    if (picture == nullptr)
        return;
    // Turning is checked first, so it wins when both the turn and zoom flags are set.
    if (turn) {
        const double xs[4] = {double(-w / 2), double(w / 2), double(-w / 2), double(w / 2)};
        const double ys[4] = {double(-h / 2), double(-h / 2), double(h / 2), double(h / 2)};
        const double c = std::cos(angle), s = std::sin(angle);
        POINT corners[4];
        for (int k = 0; k < 4; ++k)
            corners[k] = POINT{TruncToInt32(scale * (xs[k] * c - ys[k] * s) + 0.5 + w / 2),
                               TruncToInt32(scale * (xs[k] * s + ys[k] * c) + 0.5 + h / 2)};
        // The source corners are in the same order as xs and ys: top left, top right, bottom left,
        // bottom right.
        const POINT source[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
        target->BltQuad(picture, source, corners, opacity, clip, false, 0);
    } else if (zoom) {
        const SIZE size{TruncToInt32(w * scale), TruncToInt32(scale * h)};
        target->Blt(picture, w / 2 - size.cx / 2, h / 2 - size.cy / 2, opacity, nullptr, &size, clip, BltNormal);
    } else {
        target->Blt(picture, 0, 0, opacity, nullptr, nullptr, clip, BltNormal);
    }
}

} // namespace

SfRotateFade::SfRotateFade(int32_t flags, float turns) : m_flags(flags), m_turns(turns) {}

HRESULT SfRotateFade::Begin(int32_t, IGBg* oldPicture)
{
    m_old = ref_ptr<IGBg>(oldPicture);
    return S_OK;
}

HRESULT SfRotateFade::Update(int32_t total, int32_t elapsed, IGBg*)
{
    if (elapsed >= total) {
        m_progress = 1.0f;
    } else if (elapsed < 0) {
        m_progress = 0.0f;
    } else {
        const double t = double(elapsed) / total;
        // This is an ease out: t = 0.5 gives 0.75.
        m_progress = float(1.0 - (1.0 - t) * (1.0 - t));
    }
    return S_OK;
}

SfRotateFade::Pose SfRotateFade::PoseAt(float progress, int32_t flags, float turns)
{
    const double r = double(turns) * 2.0 * kPi;
    const int32_t l = TruncToInt32(double(progress) * 1000.0);
    Pose pose{};
    // The old picture's turn runs over 1200, not 1000: at the fade's end it
    // has turned about 0.741 of the way.
    pose.oldAngle = r == 0.0 || l < 0 ? 0.0 : l >= 1200 ? r : r * (1.0 - std::cos(kPi / 2.0 * l / 1200.0));
    // The new picture starts a full r away and comes to rest quadratically: at l = 500 it has a
    // quarter of r left.
    pose.newAngle = r == 0.0 || l >= 1000 ? 0.0 : l < 0 ? r : r * double(l - 1000) * double(l - 1000) / 1000000.0;
    if ((flags & 4) != 0) {
        pose.oldAngle = -pose.oldAngle;
        pose.newAngle = -pose.newAngle;
    }
    // The old picture grows from 1 to 2 and the new one shrinks from 2 to 1; at l = 500 the new
    // scale is 1.25.
    pose.oldScale = l >= 1000 ? 2.0 : l < 0 ? 1.0 : 2.0 - std::cos(kPi / 2.0 * l / 1000.0);
    pose.newScale = l >= 1000 ? 1.0 : l < 0 ? 2.0 : 1.0 + double(l - 1000) * double(l - 1000) / 1000000.0;
    return pose;
}

HRESULT SfRotateFade::Draw(IGBg* target, const RECT* clip, IGBg* newPicture)
{
    if (target == nullptr)
        return S_OK;
    const int32_t w = target->GetSize()->cx, h = target->GetSize()->cy;
    const Pose pose = PoseAt(m_progress, m_flags, m_turns);
    Place(target, m_old.Get(), (m_flags & 2) != 0, (m_flags & 0x20) != 0, pose.oldAngle, pose.oldScale, 255, clip, w, h);
    Place(target, newPicture, (m_flags & 1) != 0, (m_flags & 0x10) != 0, pose.newAngle, pose.newScale,
          uint32_t(TruncToInt32(double(m_progress) * 255.0)), clip, w, h);
    return S_OK;
}
