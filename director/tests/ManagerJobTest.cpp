// The manager job: actions become requests (first matching action only),
// the wheel guard, skip-to-menu stop, silence while a request runs, and the
// music ducking under a voice (10 dB over 700 ms, linear: 500 at 350 ms).
#include <gtest/gtest.h>

#include "director/tests/DirectorFixture.h"

namespace {

class ManagerJobTest : public DirectorTest {
protected:
    // Taps the actions in one frame; the request left pending afterwards
    // ("" when none), which is then cleared.
    std::string Posted(std::initializer_list<int32_t> actions)
    {
        std::string name;
        auto log = RecordRequests(player.Get(), {"system", "win_hide", "history", "autoplay", "mute", "qsave",
                                                 "qload", "skip_to_menu"});
        for (int32_t a : actions)
            harness.Input().Tap(a);
        harness.PumpFrame();
        if (player->HasPendingRequest()) {
            player->CallRequest();
            name = log->empty() ? "?" : log->back();
        }
        return name;
    }
};

TEST_F(ManagerJobTest, ActionsPostTheirRequests)
{
    harness.PumpFrames(13);  // the wheel timer passes 300 ms
    struct Case {
        const char* name;
        std::initializer_list<int32_t> actions;
        const char* posted;
    } cases[] = {
        {"system menu at the mouse", {0x10000013}, "system:free"},
        {"system menu key", {0x1000001B}, "system:fix"},
        {"hide", {0x10000017}, "win_hide:"},
        {"history", {0x10000015}, "history:"},
        {"autoplay", {0x10000019}, "autoplay:"},
        {"mute", {0x1000001A}, "mute:"},
        {"quick save", {0x1000001D}, "qsave:"},
        {"quick load", {0x1000001E}, "qload:"},
        {"first in order wins", {0x1000001E, 0x10000013}, "system:free"},
        {"skip to menu", {0x10000018}, "skip_to_menu:start"},
        {"nothing", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Posted(c.actions), c.posted);
    }
}

TEST_F(ManagerJobTest, WheelHistoryNeedsThreeHundredMillisecondsAfterNext)
{
    harness.PumpFrames(13);
    EXPECT_EQ(Posted({0x10000014}), "history:");
    EXPECT_EQ(Posted({0x10000016}), "") << "next only restarts the wheel timer";
    // 25 ms per frame: the timer reads 300 after 12 frames, more after 13.
    harness.PumpFrames(10);
    EXPECT_EQ(Posted({0x10000014}), "") << "within 300 ms";
    harness.PumpFrames(2);
    EXPECT_EQ(Posted({0x10000014}), "history:");
}

TEST_F(ManagerJobTest, AnyPressStopsSkippingToTheMenu)
{
    IGCDBNode* root = player->Root();
    root->GetOrCreateLong("avg/skip_to_menu/state")->Set(1);
    // The skip action itself stops it and posts no "start" in that frame.
    EXPECT_EQ(Posted({0x10000018}), "");
    EXPECT_EQ(root->GetOrCreateLong("avg/skip_to_menu/state")->Get(), 0);
    // Another action stops it and is handled as usual.
    root->GetOrCreateLong("avg/skip_to_menu/state")->Set(1);
    EXPECT_EQ(Posted({0x1000001A}), "mute:");
    EXPECT_EQ(root->GetOrCreateLong("avg/skip_to_menu/state")->Get(), 0);
    // Not allowed by the game: the state stays.
    root->GetOrCreateLong("avg/skip_to_menu/enable")->Set(0);
    root->GetOrCreateLong("avg/skip_to_menu/state")->Set(1);
    Posted({0x1000001A});
    EXPECT_EQ(root->GetOrCreateLong("avg/skip_to_menu/state")->Get(), 1);
}

TEST_F(ManagerJobTest, NothingIsPostedWhileARequestRuns)
{
    bool postedInside = true;
    player->RegisterRequest("system", MakeRequest([&](const char*, const char*, IGScPlayer*) {
                                harness.Input().Tap(0x1000001A);
                                harness.PumpFrame();
                                postedInside = player->HasPendingRequest();
                                return VESK_SC_SEQ_CONTINUE;
                            }).Get());
    player->PostRequest("system", "free");
    player->CallRequest();
    EXPECT_FALSE(postedInside);
}

TEST_F(ManagerJobTest, MusicGoesDownUnderAVoiceAndComesBack)
{
    player->GetConfigNode()->GetOrCreateString("sound/music_over_voice")->Set("down");
    music->volume = -200;
    fakes->voices->playing = true;
    harness.PumpFrame();  // phase 2 starts, saved -200
    EXPECT_EQ(director->GetManagerJob()->GetRampPhase(), 2);
    harness.PumpFrames(14);  // the ramp timer reads 350
    EXPECT_EQ(music->volume, -200 - 500);
    // The player (or anyone) setting the volume meanwhile does not move
    // the saved level: the ramp keeps writing from it.
    music->volume = 0;
    harness.PumpFrames(14);  // 700: lowered
    EXPECT_EQ(music->volume, -1200);
    EXPECT_EQ(director->GetManagerJob()->GetRampPhase(), 1);
    fakes->voices->playing = false;
    harness.PumpFrame();
    EXPECT_EQ(director->GetManagerJob()->GetRampPhase(), 3);
    harness.PumpFrames(29);
    EXPECT_EQ(music->volume, -200);
    EXPECT_EQ(director->GetManagerJob()->GetRampPhase(), 0);
}

TEST_F(ManagerJobTest, OtherSettingsNeverLowerTheMusic)
{
    for (const char* setting : {"", "none", "DOWN", "down_less"}) {
        SCOPED_TRACE(setting);
        player->GetConfigNode()->GetOrCreateString("sound/music_over_voice")->Set(setting);
        music->volume = -300;
        fakes->voices->playing = true;
        harness.PumpFrames(40);
        EXPECT_EQ(music->volume, -300);
        EXPECT_EQ(director->GetManagerJob()->GetRampPhase(), 0);
    }
}

} // namespace
