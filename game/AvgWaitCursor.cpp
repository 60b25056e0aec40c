/*
 * Animates the wait mark. Run reads the current frame (0 to 7) from the timer's state, and once
 * the timer passes that frame's duration it moves to the next frame, restarts the timer and shows
 * its pattern. The patterns rise from 0 to 4 and fall back, looping.
 */
#include "game/AvgWaitCursor.h"

#include "game/GamePicture.h"

namespace {

constexpr int32_t kDurations[8] = {70, 70, 90, 120, 160, 140, 100, 70};
constexpr int32_t kPatterns[8] = {0, 1, 2, 3, 4, 3, 2, 1};

} // namespace

AvgWaitCursor::AvgWaitCursor()
{
    m_frame = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    ref_ptr<IGBg> picture = LoadGamePicture("parts/frame/waitcur.pgx");
    if (picture.IsValid()) {
        m_frame->SetBg(picture.Get());
        m_frame->SetPattern(0);
    }
    m_frame->SetPivotMode(0x22);
    AddChild(m_frame.Get(), 0);
    m_timer.Set(0, 0);
}

AvgWaitCursor::~AvgWaitCursor() = default;

void AvgWaitCursor::Run()
{
    int32_t frame = m_timer.GetState();
    if (frame < 0 || frame > 7)
        frame = 0;
    // Example: frame 3 holds until the timer passes 120, then frame 4 shows pattern 4. From frame
    // 7, (7 + 1) % 8 wraps to frame 0.
    if (m_timer.Get() > kDurations[frame]) {
        frame = (frame + 1) % 8;
        m_timer.Set(0, frame);
        m_frame->SetPattern(kPatterns[frame]);
    }
}
