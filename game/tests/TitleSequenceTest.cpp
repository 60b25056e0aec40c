// The brand logo and the title screen on the director's headless stage:
// the call voices chosen from the tick count, the white box fading away,
// and a key held from before the title. Voice managers are recording fakes;
// fades are recorded instead of run.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "director/DirectorSeams.h"
#include "director/ScreenFade.h"
#include "graphics/IGSceneFader.h"
#include "director/harness/DirectorHarness.h"
#include "game/AppClass.h"
#include "platform/null/ManualClock.h"

namespace {

// Records "manager N: voice volume" and "manager N: play".
class RecordingVoiceMng final : public IGScVoiceMng {
public:
    RecordingVoiceMng(std::shared_ptr<std::vector<std::string>> log, int index) : m_log(std::move(log)), m_index(index) {}
    void PlayVoice(const char* voices, const char*, int32_t volume) override
    {
        m_log->push_back(std::to_string(m_index) + ": " + voices + " " + std::to_string(volume));
    }
    void PlayAll() override
    {
        m_log->push_back(std::to_string(m_index) + ": play");
        if (onPlay)
            onPlay();
    }
    bool IsPlaying() override { return false; }
    void StopAll(int32_t) override {}
    std::function<void()> onPlay;

private:
    std::shared_ptr<std::vector<std::string>> m_log;
    int m_index;
};

class TitleApp : public AppClass {
public:
    // Recorded; the frozen picture is let go at once.
    void RunFade(int32_t ms) override
    {
        fades.push_back(ms);
        if (IGSceneFader* fader = GetScreenFader())
            fader->Stop();
    }
    std::vector<int32_t> fades;
};

class TitleSequenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_shared<std::vector<std::string>>();
        GetDirectorSeams().makeVoiceMng = [this](IGScPlayer*) {
            ref_ptr<RecordingVoiceMng> manager(new RecordingVoiceMng(log, ++made));
            manager->onPlay = [this]() { log->push_back("at " + std::to_string(harness.Now() - titleStart)); };
            return ref_ptr<IGScVoiceMng>(manager.Get());
        };
    }
    void TearDown() override { GetDirectorSeams() = DirectorSeams{}; }

    // The tick count at which (tick / 57) % 5 is choice.
    static int64_t TickFor(int choice) { return int64_t(57) * (1000 * 5 + choice) * 1'000'000; }

    DirectorHarness harness{25};
    ref_ptr<TitleApp> app{new TitleApp};
    std::shared_ptr<std::vector<std::string>> log;
    int made = 0;
    uint32_t titleStart = 0;
};

} // namespace

TEST_F(TitleSequenceTest, LogoCallFollowsTheTickCount)
{
    struct Case {
        int choice;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, {"1: sys_brand_t.wav 0", "1: play"}},
        {1, {"2: sys_brand_k.wav 0", "2: play"}},
        {2, {"3: sys_brand_h.wav 0", "3: play"}},
        {3,
         {"1: sys_brand_t.wav -600", "2: sys_brand_k.wav -600", "3: sys_brand_h.wav -600", "1: play", "2: play",
          "3: play"}},
        {4,
         {"1: sys_brand_t.wav -600", "2: sys_brand_k.wav -600", "3: sys_brand_h.wav -600", "1: play", "2: play",
          "3: play"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        ScopedManualClock clock(TickFor(c.choice));
        log->clear();
        made = 0;
        app->fades.clear();
        app->ShowBrandLogo();
        std::vector<std::string> calls;
        for (const std::string& line : *log)
            if (line.rfind("at ", 0) != 0)
                calls.push_back(line);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(app->fades, std::vector<int32_t>{900});
    }
}

TEST_F(TitleSequenceTest, WhiteFadesAwayAndTheCallSoundsAfter800ms)
{
    ScopedManualClock clock(TickFor(0));
    // The key is held from before the title: it must be let go and pressed
    // again.
    harness.Input().Hold(0x10000010);
    std::vector<uint32_t> whites;
    int frame = 0;
    harness.onFrame = [&](int32_t) {
        ++frame;
        // The white's clock starts after the two frames of the screen
        // capture (50 ms).
        const uint32_t t = harness.Now() - titleStart - 50;
        // The pixel read at the start of a frame is the previous frame's,
        // whose alpha was set from the time before that frame's step: the
        // white of fade time x shows at x + 50.
        if (t == 650 || t == 1250 || t == 1850)
            whites.push_back(harness.PixelAt(400, 300) & 0xFF);
        if (t == 3000)
            harness.Input().ReleaseHold(0x10000010);
        if (t == 3500)
            harness.Input().Tap(0x10000010);
    };
    titleStart = harness.Now();
    EXPECT_EQ(app->RunTitleMenu(0), 1);
    // The white box over the (missing, so black) title: 255 x (1 - t / 2400)
    // at 600, 1200 and 1800 ms, within the blend's rounding.
    ASSERT_EQ(whites.size(), 3u);
    EXPECT_NEAR(int(whites[0]), 191, 1);
    EXPECT_NEAR(int(whites[1]), 127, 1);
    EXPECT_NEAR(int(whites[2]), 63, 1);
    EXPECT_EQ(app->fades, std::vector<int32_t>{1200});
    // The call starts at the first frame past 800 ms, the title ends only
    // after the release and the new press.
    ASSERT_GE(log->size(), 3u);
    EXPECT_EQ((*log)[0], "1: sys_title_t.wav 0");
    EXPECT_EQ((*log)[1], "1: play");
    EXPECT_EQ((*log)[2], "at 875"); // 50 ms of capture + the first step past 800
    EXPECT_GE(harness.Now() - titleStart, 3500u);
}
