// The page voices: levels from the configuration (worked by the rule
// ((10000 - 50 d²)(level + 10000)) / 10000 - 10000), the names tried, the
// "＠" split on character boundaries, play, replay and stop.
#include <gtest/gtest.h>

#include "director/SceneText.h"
#include "director/VeskScVoiceMng.h"
#include "director/tests/FakeScPlayer.h"
#include "director/tests/VoiceFakes.h"
#include "scenario/ScenarioTree.h"

namespace {

// Each test gets a fresh log shared with the recording device, and a fake player whose config node
// holds the sound keys.
class ScVoiceMng : public ::testing::Test {
protected:
    void SetUp() override
    {
        log = std::make_shared<VoiceLog>();
        device = ref_ptr<RecordingDevice>(new RecordingDevice(log));
        player = ref_ptr<FakeScPlayer>(new FakeScPlayer());
        config = player->GetConfigNode();
        ASSERT_NE(config, nullptr);
    }
    std::shared_ptr<VoiceLog> log;
    ref_ptr<RecordingDevice> device;
    ref_ptr<FakeScPlayer> player;
    IGCDBNode* config = nullptr;
};

// Steps are held to −10..0, and a step d scales the level by (10000 − 50d²)/10000, so −10 halves
// it. Voice −10 with speaker B at −10 gives 10000·0.5·0.5 − 10000 = −7500. A speaker without its
// own key falls back to その他, while a null speaker uses the voice step alone. Adjustment −2000 with
// B at −10 gives (5000·8000)/10000 − 10000 = −6000.
TEST_F(ScVoiceMng, LevelsFollowVolumeSpeakerStepAndAdjustment)
{
    VeskScVoiceMng voices(player.Get(), device.Get());
    struct Case {
        const char* name;
        int32_t voice;
        int32_t other;  // "sound/name/その他"
        int32_t own;    // "sound/name/B"; 99: none
        const char* speaker;
        int32_t adjustment;
        int32_t level;
    } cases[] = {
        {"all full", 0, 0, 99, "A", 0, 0},
        {"voice -10", -10, 0, 99, "A", 0, -5000},
        {"voice and speaker -10", -10, 0, -10, "B", 0, -7500},
        {"others -10", -10, -10, 99, "A", 0, -7500},
        {"voice 3 counts as 0", 3, 0, 99, "A", 0, 0},
        {"voice -15 counts as -10", -15, 0, 99, "A", 0, -5000},
        {"own step -15 counts as -10", 0, 0, -15, "B", 0, -5000},
        {"adjustment", 0, 0, 99, "A", -2000, -2000},
        {"adjustment and own -10", 0, 0, -10, "B", -2000, -6000},
        {"no speaker", -10, -10, 99, nullptr, 0, -5000},
        {"huge adjustment saturates", 0, 0, 99, nullptr, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetTreeInt(config, "sound/voice", c.voice);
        SetTreeInt(config, "sound/name/その他", c.other);
        // B's key is deleted each round, so rows with 99 see no own step for B.
        config->DeleteData("sound/name/B");
        if (c.own != 99)
            SetTreeInt(config, "sound/name/B", c.own);
        EXPECT_EQ(voices.VoiceLevel(c.speaker, c.adjustment), c.level);
    }
    // With その他 deleted, B's string key counts as missing, so the lookup falls back to その他. That
    // fallback recreates the key with 0.
    config->DeleteData("sound/name/その他");
    SetTreeInt(config, "sound/voice", -10);
    SetTreeString(config, "sound/name/B", "-10");
    EXPECT_EQ(voices.VoiceLevel("B", 0), -5000) << "a key of another type counts as missing";
    EXPECT_EQ(TreeInt(config, "sound/name/その他"), 0);
    EXPECT_NE(config->GetData("sound/name/その他"), nullptr) << "created with 0";
}

TEST_F(ScVoiceMng, TwoSpeakersOpenPlayReplayAndStop)
{
    log->files = {"voice/a.wav", "voice/b.wav"};
    SetTreeInt(config, "sound/voice", 0);
    SetTreeInt(config, "sound/name/B", -10);
    VeskScVoiceMng voices(player.Get(), device.Get());
    // The names and speakers split at ＠ and pair by index. PlayVoice opens each stream and sets
    // its volume, giving −6000 for B as worked above, but it starts nothing.
    voices.PlayVoice("a.wav＠b.wav", "A＠B", -2000);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"open voice/a.wav", "volume voice/a.wav -2000",
                                                    "open voice/b.wav", "volume voice/b.wav -6000"}));
    EXPECT_FALSE(voices.IsPlaying()) << "nothing starts before PlayAll";
    log->calls.clear();
    voices.PlayAll();
    EXPECT_TRUE(voices.IsPlaying());
    device->streams[0]->playing = false;
    // IsPlaying stays true while any one stream still plays.
    EXPECT_TRUE(voices.IsPlaying());
    device->streams[1]->playing = false;
    EXPECT_FALSE(voices.IsPlaying());
    // A second PlayAll replays the same two streams without opening them again.
    voices.PlayAll();
    EXPECT_EQ(log->calls, (std::vector<std::string>{"play voice/a.wav", "play voice/b.wav", "play voice/a.wav",
                                                    "play voice/b.wav"}));
    log->calls.clear();
    // StopAll fades each stream over the given milliseconds, stops it, then drops every stream.
    voices.StopAll(300);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"fade voice/a.wav 300", "stop voice/a.wav",
                                                    "fade voice/b.wav 300", "stop voice/b.wav"}));
    EXPECT_EQ(voices.StreamCount(), 0u);
}

// While namemod/enable is 1, each file is tried first under its variant name ("a.wav" becomes
// "voice/ab.wav") and then under its plain name. A file that opens under neither name gets no
// stream and no volume call.
TEST_F(ScVoiceMng, NameVariantFirstWhileNamesAreChanged)
{
    log->files = {"voice/ab.wav", "voice/c.wav"};
    SetTreeInt(player->GetGameNode(), "namemod/enable", 1);
    VeskScVoiceMng voices(player.Get(), device.Get());
    voices.PlayVoice("a.wav＠c.wav＠missing.wav", "", 0);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"open voice/ab.wav", "volume voice/ab.wav 0", "open voice/cb.wav",
                                                    "open voice/c.wav", "volume voice/c.wav 0",
                                                    "open voice/missingb.wav", "open voice/missing.wav"}));
    EXPECT_EQ(voices.StreamCount(), 2u) << "a voice that opens under neither name is skipped";

    log->calls.clear();
    SetTreeInt(player->GetGameNode(), "namemod/enable", 0);
    voices.PlayVoice("a.wav", "", 0);
    // calls[0..3] are the fade and stop of the two streams left from the earlier PlayVoice, so
    // index 4 is the first open.
    EXPECT_EQ(log->calls[4], "open voice/a.wav") << "after the stops, the plain name only";
}

// Each case pins where VariantPath cuts the path before appending "b.wav": short names, names not
// ending in ".wav", and double-byte characters whose second byte equals an ASCII letter.
TEST(ScVoiceMngNames, VariantWalksCharacters)
{
    struct Case {
        const char* path;
        const char* variant;
    } cases[] = {
        {"voice/a.wav", "voice/ab.wav"},
        {"voice/x.ogg", "voicb.wav"},   // the last of '.', 'w', 'a', 'v' is the '.'
        {"va", "vab.wav"},              // k below 3: the whole name
        {"voice/メ離", "voice/メ離b.wav"},        // trail bytes (81, A3) are never letters: k = 0
        {"voice/\x83" "a", "voice/\x83" "ab.wav"},  // 'a' as a trail byte is not an 'a'
        {"voice/\x83" "a.wav", "voice/\x83" "ab.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(VeskScVoiceMng::VariantPath(c.path), c.variant);
    }
}

// The split walks whole characters, so the mark only splits where it starts on a character
// boundary. Empty input gives one empty part, and a trailing mark gives a trailing empty part.
TEST(SceneText, SplitsAtTheMarkOnCharacterBoundaries)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitAtSpeakerMark(""), V{""});
    EXPECT_EQ(SplitAtSpeakerMark("A＠B"), (V{"A", "B"}));
    EXPECT_EQ(SplitAtSpeakerMark("A＠"), (V{"A", ""}));
    EXPECT_EQ(SplitAtSpeakerMark("メ離"), V{"メ離"}) << "83 81 97 A3 holds the mark's bytes across characters";
    EXPECT_EQ(SplitAtSpeakerMark("A\x81"), V{"A\x81"}) << "a final lead byte is one character";
    // A lone 0x81 after 'a' becomes a one-byte character of its own, as in the line before.
    EXPECT_EQ(SplitCharacters("a\x81"), (V{"a", "\x81"}));
}

}  // namespace
