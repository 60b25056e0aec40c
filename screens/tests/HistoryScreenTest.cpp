// The game's history screen on the harness with the real player: the job's
// keys, wheel and toolbar items, the enable items it writes, the voice list
// split between characters, and the director's whole run closing on Escape.
// Expected indexes follow the screen's rules (index 0 the newest page, the
// screen opening on entry 1).
#include "screens/tests/SaveScreenFixture.h"

#include "game/AvgDirector.h"
#include "game/GameTree.h"
#include "kernel/IGInput.h"
#include "director/tests/VoiceFakes.h"
#include "screens/HistoyScreenJob.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"

namespace {

using savetest::SaveScreenTest;

constexpr int32_t kCancel = 0x10000020;

ref_ptr<IGCDBNode> HistoryTree(int count)
{
    ref_ptr<IGCDBNode> tree = CreateCDBNode();
    tree->GetOrCreateLong("info/max")->Set(count);
    tree->GetOrCreateLong("info/num")->Set(count);
    for (int i = 0; i < count; ++i) {
        const std::string base = "history/" + std::to_string(i) + "/";
        tree->GetOrCreateString((base + "text/text").c_str())->Set(("頁" + std::to_string(i)).c_str());
        tree->GetOrCreateString((base + "text/name").c_str())->Set("名");
        tree->GetOrCreateString((base + "text/voice").c_str())->Set(i % 2 == 0 ? "a.wav|b.wav" : "");
    }
    return tree;
}

class HistoryScreenTest : public SaveScreenTest {
protected:
    IGCDBNode* Game() { return player->GetGameNode(); }
    int32_t Item(const char* path) { return TreeLong(Game(), path); }
    ref_ptr<HistoyScreenJob> Open(int count)
    {
        ref_ptr<HistoyScreenJob> job(new HistoyScreenJob(player.Get(), HistoryTree(count).Get(), nullptr));
        harness.Root()->AddChild(job.Get(), 900);
        harness.PumpFrame();
        return job;
    }
    void Tap(int32_t action)
    {
        harness.Input().Tap(action);
        harness.PumpFrames(2);
    }
    void Toolbar(const char* item)
    {
        SetTreeLong(Game(), (std::string("/system/history/input/") + item).c_str(), 1);
        harness.PumpFrame();
    }
};

TEST_F(HistoryScreenTest, OpensOnThePageBeforeTheCurrentOne)
{
    const struct {
        int count, index;
    } cases[] = {{0, -1}, {1, 0}, {2, 1}, {5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        SetTreeLong(Game(), "/system/history/enable/next", 7);
        auto job = Open(c.count);
        EXPECT_EQ(job->GetIndex(), c.index);
        EXPECT_EQ(job->GetCurrentEntry() != nullptr, c.index >= 0);
        EXPECT_EQ(Item("/system/history/enable/next"), 0);
        EXPECT_EQ(Item("/system/history/enable/prev"), 1);
        // Entry 1 has no voice; entry 0 has two.
        EXPECT_EQ(Item("/system/history/enable/voice"), c.index == 0 ? 1 : 0);
        EXPECT_FALSE(job->IsClosing());
        job->Detach();
        harness.PumpFrame();
    }
}

TEST_F(HistoryScreenTest, KeysWheelAndToolbarMoveWithinTheEntries)
{
    auto job = Open(4);
    const struct {
        const char* name;
        std::function<void()> act;
        int index, next, prev;
    } steps[] = {
        {"down", [&] { Tap(0x1001); }, 0, 0, 1},
        {"right at the newest", [&] { Tap(0x1003); }, 0, 0, 1},
        {"up", [&] { Tap(0x1000); }, 1, 1, 1},
        {"left", [&] { Tap(0x1002); }, 2, 1, 1},
        {"page up", [&] { Tap(0x10000015); }, 3, 1, 0},
        {"up at the oldest", [&] { Tap(0x1000); }, 3, 1, 0},
        {"toolbar next", [&] { Toolbar("next"); }, 2, 1, 1},
        {"toolbar prev", [&] { Toolbar("prev"); }, 3, 1, 0},
        {"page down", [&] { Tap(0x10000016); }, 2, 1, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(job->GetIndex(), s.index);
        EXPECT_EQ(Item("/system/history/enable/next"), s.next);
        EXPECT_EQ(Item("/system/history/enable/prev"), s.prev);
        EXPECT_FALSE(job->IsClosing());
    }
    // The toolbar items are cleared once read.
    EXPECT_EQ(Item("/system/history/input/next"), 0);
    EXPECT_EQ(Item("/system/history/input/prev"), 0);
    Tap(0x10000016);
    EXPECT_EQ(job->GetIndex(), 1);
    // The wheel down on entry 1 closes instead of moving.
    Tap(0x10000016);
    EXPECT_EQ(job->GetIndex(), 1);
    EXPECT_TRUE(job->IsClosing());
}

TEST_F(HistoryScreenTest, EscapeAndTheToolbarStopClose)
{
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how);
        auto job = Open(3);
        if (how == 0) {
            harness.Input().Tap(kCancel);
            harness.PumpFrame();
            harness.PumpFrame();
        } else {
            Toolbar("stop");
            EXPECT_EQ(Item("/system/history/input/stop"), 0);
        }
        EXPECT_TRUE(job->IsClosing());
        job->Detach();
        harness.PumpFrame();
    }
}

TEST(HistoryVoiceList, SplitsOnlyBetweenCharacters)
{
    // "ポ" is 83 7C and "－" 81 7C in Shift-JIS: their trail byte is '|'.
    const struct {
        const char* list;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a.wav|b.wav", {"a.wav", "b.wav"}},
        {"a.wav|", {"a.wav", ""}},
        {"", {""}},
        {"ポ.wav|b", {"ポ.wav", "b"}},
        {"－|－", {"－", "－"}},
        {"ボイス", {"ボイス"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(SplitVoiceList(c.list), c.pieces);
    }
}

TEST_F(HistoryScreenTest, VoicesOfAPageAreQueuedInTurnAndReplacedOnStart)
{
    ref_ptr<HistoryVoiceJob> voices(new HistoryVoiceJob(player.Get()));
    voices->Start("a.wav|b.wav|c.wav", "名", 0);
    EXPECT_EQ(voices->GetQueueLength(), 3u);
    harness.Root()->AddChild(voices.Get(), 0);
    // Nothing plays (the files do not exist), so each frame takes the next.
    harness.PumpFrame();
    EXPECT_EQ(voices->GetQueueLength(), 2u);
    voices->Start("d.wav", "名", 0);
    EXPECT_EQ(voices->GetQueueLength(), 1u);
    harness.PumpFrames(2);
    EXPECT_EQ(voices->GetQueueLength(), 0u);
}

TEST_F(HistoryScreenTest, DirectorRunKeepsTheActiveItemWhileOpenAndClosesOnEscape)
{
    ref_ptr<AvgDirector> director(new AvgDirector(0));
    director->Attach(player.Get());
    int32_t activeWhileOpen = -1;
    bool sawJob = false;
    harness.onFrame = [&](int32_t) {
        if (FindOnRoot<HistoyScreenJob>(harness) != nullptr && !harness.Fader()->IsFading() && !sawJob) {
            sawJob = true;
            activeWhileOpen = Item("/system/history/active");
            harness.Input().Tap(kCancel);
        }
    };
    harness.quitAtFrame = harness.FrameCount() + 2000;
    EXPECT_EQ(director->OpenHistory(HistoryTree(3).Get(), 0), S_OK);
    harness.quitAtFrame = 0;
    harness.onFrame = nullptr;
    EXPECT_TRUE(sawJob);
    EXPECT_EQ(activeWhileOpen, 1);
    EXPECT_EQ(Item("/system/history/active"), 0);
    harness.PumpFrame();
    EXPECT_EQ(FindOnRoot<HistoyScreenJob>(harness), nullptr);
    director->Detach();
}

// Scene fades counted as the fader starts them: opening and closing fade
// always; with screen replay the first page shown fades its scene in, and a
// move to a page of the same line with the same pictures does not fade.
TEST_F(HistoryScreenTest, ScreenReplayFadesOnlyWhenTheSceneChanges)
{
    for (bool replay : {false, true}) {
        SCOPED_TRACE(replay);
        player->GetConfigNode()->GetOrCreateString("control/screen_replay")->Set(replay ? "enable" : "disable");
        ref_ptr<AvgDirector> director(new AvgDirector(0));
        director->Attach(player.Get());
        int fades = 0;
        bool wasFading = false;
        int stage = 0;
        harness.onFrame = [&](int32_t) {
            const bool fading = harness.Fader()->IsFading();
            if (fading && !wasFading)
                ++fades;
            wasFading = fading;
            HistoyScreenJob* job = FindOnRoot<HistoyScreenJob>(harness);
            if (job == nullptr || fading)
                return;
            if (stage == 0 && job->GetIndex() == 1) {
                harness.Input().Tap(0x1001); // to entry 0: same line, same pictures
                stage = 1;
            } else if (stage == 1 && job->GetIndex() == 0) {
                stage = 2;
            } else if (stage >= 2 && ++stage == 12) {
                harness.Input().Tap(0x10000020);
            }
        };
        harness.quitAtFrame = harness.FrameCount() + 3000;
        EXPECT_EQ(director->OpenHistory(HistoryTree(3).Get(), 0), S_OK);
        harness.quitAtFrame = 0;
        harness.onFrame = nullptr;
        EXPECT_GE(stage, 12);
        EXPECT_EQ(fades, replay ? 3 : 2);
        director->Detach();
        harness.PumpFrame();
    }
}

// With automatic replay on, moving to a page whose voice item names two
// files plays the first, then (once it has ended) the second; moving to
// another page with voices stops them and starts its own. The sound device records the streams' calls.
TEST_F(HistoryScreenTest, AutomaticReplayPlaysAPagesVoicesInTurn)
{
    auto log = std::make_shared<VoiceLog>();
    log->files = {"voice/a.wav", "voice/b.wav"};
    ref_ptr<RecordingDevice> device(new RecordingDevice(log));
    VeskIfSingleton<IGPcmDevice>::Set(INSTID_PcmDevice, device.Get());
    player->GetConfigNode()->GetOrCreateString("control/voice_auto_replay")->Set("enable");
    auto job = Open(4); // entry 1: no voice
    EXPECT_TRUE(device->streams.empty());
    Tap(0x1001);        // entry 0: "a.wav|b.wav"
    ASSERT_EQ(job->GetIndex(), 0);
    harness.PumpFrames(2);
    ASSERT_EQ(device->streams.size(), 1u);
    EXPECT_EQ(device->streams[0]->name, "voice/a.wav");
    EXPECT_TRUE(device->streams[0]->playing);
    harness.PumpFrames(3); // b waits while a plays
    EXPECT_EQ(device->streams.size(), 1u);
    device->streams[0]->playing = false; // a has ended
    harness.PumpFrames(2);
    ASSERT_EQ(device->streams.size(), 2u);
    EXPECT_EQ(device->streams[1]->name, "voice/b.wav");
    EXPECT_TRUE(device->streams[1]->playing);
    // To entry 1, which has no voice: nothing is stopped or started.
    Tap(0x1000);
    EXPECT_TRUE(device->streams[1]->playing);
    // To entry 2 (two voices again): what plays stops, the first starts.
    Tap(0x1000);
    EXPECT_FALSE(device->streams[1]->playing);
    harness.PumpFrame();
    ASSERT_EQ(device->streams.size(), 3u);
    EXPECT_EQ(device->streams[2]->name, "voice/a.wav");
    job->Detach();
    harness.PumpFrame();
    VeskIfSingleton<IGPcmDevice>::Set(INSTID_PcmDevice, nullptr);
}

} // namespace
