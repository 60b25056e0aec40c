// SfRotateFade: a scene transition in which the new screen turns and
// shrinks into place while fading in, and the old one may turn and grow
// away. The page's "rotate" transition.
#pragma once

#include <cstdint>

#include "graphics/IGSceneFader.h"
#include "kernel/ref_ptr.h"

class SfRotateFade final : public VeskCountWord<SfRotateFade, IGFaderPlugin> {
public:
    // flags: 1 turn the new picture, 2 turn the old, 4 turn the other way,
    // 0x10 zoom the new picture, 0x20 zoom the old; turns: the angle in
    // full turns.
    SfRotateFade(int32_t flags, float turns);

    int32_t GetCaps() override { return 0x3001; }
    HRESULT Begin(int32_t ms, IGBg* oldPicture) override;
    HRESULT BeginEx(int32_t, IGBg*, IGBg*) override { return S_OK; }
    HRESULT Update(int32_t total, int32_t elapsed, IGBg* newPicture) override;
    HRESULT End() override { return S_OK; }
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* newPicture) override;

    // The angles (radians) and scales of the old and the new picture at a
    // progress, for a picture turned by turns (flag 4 reverses the angles).
    struct Pose {
        double oldAngle, newAngle, oldScale, newScale;
    };
    static Pose PoseAt(float progress, int32_t flags, float turns);

    float GetProgress() const { return m_progress; }

private:
    ref_ptr<IGBg> m_old;
    float m_progress = 0;
    int32_t m_flags;
    float m_turns;
};
