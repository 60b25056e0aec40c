// Golden frames of a transition on the harness: a flat old scene, a flat
// new scene, and a forwarding plug-in that records each elapsed time the
// fader passes and whether the transition drew. Expected frames come from
// the test's own painter.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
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
