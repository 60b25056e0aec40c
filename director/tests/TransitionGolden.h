// Golden frames of a transition on the harness: a flat old scene, a flat
// new scene, and a forwarding plug-in that records each elapsed time the
// fader passes and whether the transition drew. Expected frames come from
// the test's own painter.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "director/ScreenFade.h"
#include "director/harness/DirectorHarness.h"
#include "director/tests/HarnessPainter.h"
#include "graphics/IGSceneFader.h"
#include "sprite/VeskSpriteBox.h"

namespace transition_golden {

constexpr uint32_t kOld = 0xC82878;  // (200, 40, 120)
constexpr uint32_t kNew = 0x1EDC5A;  // (30, 220, 90)

inline uint32_t BoxColour(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16) | 0xFF000000u;
}

// src over dst at opacity a, (s a + d (256 - a)) / 256; the blitter's own
// rounding stays within one of it.
inline uint32_t Over(uint32_t dst, uint32_t src, int32_t a)
{
    if (a <= 0)
        return dst;
    if (a >= 255)
        return src;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t d = int32_t((dst >> shift) & 0xFF), s = int32_t((src >> shift) & 0xFF);
        out |= uint32_t((s * a + d * (256 - a)) >> 8) << shift;
    }
    return out;
}

// A "down" wipe of width 800 on 600 rows: row y starts at floor(l y / 800)
// with l = total x 800 / 1400 and fades in linearly over floor(l + start)
// - start. The new scene has the colour `lower` from row `lowerTop` down.
inline ExpectedFrame WipeDownFrame(int32_t total, int32_t elapsed, int32_t lowerTop = 600, uint32_t lower = 0)
{
    const double l = total * 800.0 / 1400.0;
    ExpectedFrame frame;
    for (int32_t y = 0; y < 600; ++y) {
        const int32_t start = int32_t(l * y / 800), end = int32_t(l + start);
        const int32_t a = elapsed >= end ? 255 : elapsed < start ? 0 : 255 * (elapsed - start) / (end - start);
        frame.Rect(0, y, 800, y + 1, Over(kOld, y >= lowerTop ? lower : kNew, a));
    }
    return frame;
}

// A zoom from the old scene whole to the new one at half size, both 800 x
// 600 at one position: progress (1 + cos(pi - pi t)) / 2, q = 10000
// progress, both pictures at the zoom between, the new one at q / 10000 x
// 255 over the old, black around; the pictures' edges left out. At half
// time: 600 x 450 at (100, 75), 127.
inline ExpectedFrame ZoomWholeToHalfFrame(int32_t total, int32_t elapsed)
{
    ExpectedFrame frame(0);
    const double pi = 3.141592;
    const double progress = elapsed >= total ? 1.0 : (1.0 + std::cos(pi - pi * elapsed / total)) / 2.0;
    const int32_t q = int32_t(progress * 10000);
    const double zoom = q >= 10000 ? 0.5 : 1.0 * (1.0 - q / 10000.0) + 0.5 * q / 10000.0;
    const int32_t w = int32_t(800 * zoom), h = int32_t(600 * zoom);
    const int32_t x = 400 - w / 2, y = 300 - h / 2;
    const int32_t opacity = q >= 10000 ? 255 : int32_t(q / 10000.0 * 255.0);
    if (elapsed == total / 2) {
        EXPECT_EQ(w, 600);
        EXPECT_EQ(x, 100);
        EXPECT_EQ(y, 75);
        EXPECT_EQ(opacity, 127);
    }
    frame.Rect(x - 1, y - 1, x + w + 1, y + h + 1, kDontCare);
    frame.Rect(x + 1, y + 1, x + w - 1, y + h - 1, Over(kOld, kNew, opacity));
    return frame;
}

class Recorder final : public VeskCountWord<Recorder, IGFaderPlugin> {
public:
    explicit Recorder(IGFaderPlugin* inner) : m_inner(inner) {}
    int32_t GetCaps() override { return m_inner->GetCaps(); }
    HRESULT Begin(int32_t ms, IGBg* old) override { return m_inner->Begin(ms, old); }
    HRESULT BeginEx(int32_t ms, IGBg* old, IGBg* now) override
    {
        begun = true;
        return m_inner->BeginEx(ms, old, now);
    }
    HRESULT Update(int32_t total, int32_t elapsed, IGBg* now) override
    {
        if (begun)
            elapsedSeen.push_back(elapsed);
        return m_inner->Update(total, elapsed, now);
    }
    HRESULT End() override { return m_inner->End(); }
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* now) override
    {
        drew = true;
        return m_inner->Draw(target, clip, now);
    }
    bool begun = false;
    bool drew = false;
    std::vector<int32_t> elapsedSeen;

private:
    ref_ptr<IGFaderPlugin> m_inner;
};

// Stands in for the display's fader (DirectorHarness::SetSceneFader) and
// forwards to the real one; each transition started is kept and goes
// through a recorder.
class RecordingFader final : public VeskCountWord<RecordingFader, IGSceneFader> {
public:
    explicit RecordingFader(IGSceneFader* real) : m_real(real) {}
    HRESULT Init() override { return m_real->Init(); }
    void Start(IGFaderPlugin* transition, int32_t ms) override
    {
        started = ref_ptr<IGFaderPlugin>(transition);
        recorder = ref_ptr<Recorder>(transition != nullptr ? new Recorder(transition) : nullptr);
        total = ms;
        ++starts;
        m_real->Start(recorder.Get(), ms);
    }
    HRESULT Stop() override { return m_real->Stop(); }
    bool IsInitialized() override { return m_real->IsInitialized(); }
    bool IsFading() override { return m_real->IsFading(); }

    ref_ptr<IGFaderPlugin> started;
    ref_ptr<Recorder> recorder;
    int32_t total = -1;
    int32_t starts = 0;

private:
    IGSceneFader* m_real;
};

class TransitionGolden : public ::testing::Test {
protected:
    void SetUp() override
    {
        box = CreateSpriteBox();
        box->SetSize(800, 600);
        box->SetColor(BoxColour(kOld));
        harness.Root()->AddChild(box.Get(), 0);
        harness.PumpFrame();
    }

    // Runs the transition over total ms from the old scene to the new one;
    // `expected` paints the frame of an elapsed time. The frames at 0,
    // total / 2 and total are compared within the tolerance, the frame
    // after the end with the new scene exactly.
    void Run(IGFaderPlugin* plugin, int32_t total, const std::function<ExpectedFrame(int32_t)>& expected,
             int32_t tolerance = 0)
    {
        box->SetColor(BoxColour(kOld));
        harness.PumpFrame();
        CaptureScreenForFade();
        box->SetColor(BoxColour(kNew));
        ref_ptr<Recorder> recorder(new Recorder(plugin));
        harness.Fader()->Start(recorder.Get(), total);
        for (int32_t frame = 0; frame < 400 && harness.Fader()->IsFading(); ++frame) {
            recorder->drew = false;
            harness.PumpFrame();
            if (!recorder->drew || recorder->elapsedSeen.empty())
                continue;
            const int32_t elapsed = recorder->elapsedSeen.back();
            if (elapsed == 0 || elapsed == total / 2 || elapsed == total) {
                SCOPED_TRACE(elapsed);
                EXPECT_TRUE(FrameMatches(harness, expected(elapsed), tolerance));
            }
        }
        harness.PumpFrame();
        EXPECT_TRUE(FrameMatches(harness, ExpectedFrame(kNew))) << "the frame after the end";
        const std::vector<int32_t>& seen = recorder->elapsedSeen;
        for (int32_t want : {0, total / 2, total})
            EXPECT_NE(std::find(seen.begin(), seen.end(), want), seen.end()) << want;
    }

    DirectorHarness harness;
    ref_ptr<VeskSpriteBox> box;
};

} // namespace transition_golden
