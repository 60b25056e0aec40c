// The music room on the harness with the hand-pulled mixer: the track's
// level (a DC of 16000 at -2000 plays as 1600: -20 dB is a tenth), the
// start sample (a ramp whose first sample out is the file's sample 22050),
// silence 300 ms after Stop, the buttons' states, the tracks it opens with,
// and the title shown as the text sprite renders it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "director/harness/DirectorHarness.h"
#include "director/tests/FakeScPlayer.h"
#include "game/GameFontSets.h"
#include "game/GamePicture.h"
#include "game/GameScenarioPlayer.h"
#include "game/tests/GameWindowSupport.h"
#include "platform/null/ManualClock.h"
#include "screens/MemoryBtnControl.h"
#include "sound/IGMusicMng.h"
#include "sound/tests/SoundFixtures.h"
#include "sprite/TextStyleDesc.h"
#include "sprite/VeskTextSprite.h"

namespace {

// Reads the 32-bit pixel at (x, y): the row starts at the image bits plus y times the pitch in
// bytes, and x indexes whole pixels in it. The title test reads alpha from the top byte.
uint32_t Pixel(IGBg* image, int32_t x, int32_t y)
{
    const auto* row = reinterpret_cast<const uint8_t*>(image->GetBits()) + ptrdiff_t(y) * image->GetPitch();
    return reinterpret_cast<const uint32_t*>(row)[x];
}

class MusicRoom : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sound runs on the manual clock, so the mixer only advances as the harness pumps frames
        // and each frame's pulled block can be inspected.
        ASSERT_TRUE(harness.EnableSound(&clock.clock()));
        // Leaves the manager unattenuated, so the level test sees only the track's own -2000 (a
        // tenth).
        harness.Music()->SetVolume(0);
        player = ref_ptr<FakeScPlayer>(new FakeScPlayer());
        SetScenarioPlayer(player.Get());
        // The title's rectangle puts the title sprite at (40, 560), which the title test checks.
        std::vector<PictureLayer> layout = {{"%bgm_title", {40, 560, 240, 590}}};
        for (int32_t i = 0; i < 4; ++i)
            layout.push_back({"%btn_bgm", {400 + i * 50, 560, 440 + i * 50, 580}, i});
        WriteGamePicture(harness, "pic/parts/memory/memory.pgx", 800, 600, {0x202020}, layout);
        std::vector<PictureLayer> parts;
        for (int32_t i = 0; i < 4; ++i)
            parts.push_back({"%parts", {i * 50, 0, i * 50 + 40, 20}, i});
        // A strip of four 40 x 20 parts at 50-pixel steps, one part index per music button.
        WriteGamePicture(harness, "pic/parts/memory/btn_bgm.pgx", 800, 20, {0x505050, 0x909090, 0x707070, 0x303030},
                         parts);
    }
    void TearDown() override
    {
        // Only detaches a room that is still attached: the row-count test detaches and releases
        // its own room, leaving the pointer empty.
        if (room.IsValid() && room->HasParent())
            room->Detach();
        room.Release();
        harness.PumpFrames(2);
        SetScenarioPlayer(nullptr);
    }

    // Rows 1 to 6 (row 6 given), each with a file that does not exist but
    // the one of row 6.
    void SixRows(const std::string& file, int32_t volume, int32_t start, const char* title = "")
    {
        // Five filler rows make six in all, which the row-count test shows is needed for track 6
        // to play.
        for (int32_t n = 1; n <= 5; ++n)
            Row(n, "none.wav", 0, 0, "");
        Row(6, file, volume, start, title);
    }
    void Row(int32_t n, const std::string& file, int32_t volume, int32_t start, const char* title)
    {
        // Keys take the form music/<n>/<field>, e.g. n = 6 gives music/6/volume.
        const std::string row = "music/" + std::to_string(n);
        player->Tables()->GetOrCreateString((row + "/filename").c_str())->Set(file.c_str());
        player->Tables()->GetOrCreateLong((row + "/volume").c_str())->Set(volume);
        player->Tables()->GetOrCreateLong((row + "/start_pos").c_str())->Set(start);
        player->Tables()->GetOrCreateString((row + "/title").c_str())->Set(title);
    }
    void WriteWav(const std::string& name, const std::vector<int16_t>& stereo)
    {
        // Stereo 16-bit at 44100 Hz, so 44100 * 2 samples is one second.
        const sound_test::Bytes wav = sound_test::PcmWav(stereo, 2, 44100);
        ASSERT_TRUE(harness.WriteDataFile("music/" + name, wav.data(), wav.size()));
    }
    void Open()
    {
        room = ref_ptr<MemoryBtnControl>(new MemoryBtnControl());
        harness.Root()->AddChild(room.Get(), 1);
    }
    bool Silent()
    {
        for (int16_t s : harness.LastSamples())
            if (s != 0)
                return false;
        return !harness.LastSamples().empty();
    }

    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness{25};
    ref_ptr<FakeScPlayer> player;
    ref_ptr<MemoryBtnControl> room;
};

TEST_F(MusicRoom, TrackLevelScalesTheMusic)
{
    WriteWav("dc.wav", std::vector<int16_t>(44100 * 2, 16000));
    // One second of a constant 16000 on both channels played at -2000: 16000 / 10 = 1600, with 2
    // of slack for the mixer's rounding.
    SixRows("dc.wav", -2000, 0);
    Open();
    harness.PumpFrames(6);
    ASSERT_TRUE(harness.Music()->IsPlaying());
    ASSERT_FALSE(harness.LastSamples().empty());
    for (int16_t s : harness.LastSamples())
        ASSERT_NEAR(s, 1600, 2);
    // While a track plays, Play is disabled and Stop enabled; Stop flips both at once, before any
    // frame is pumped.
    EXPECT_FALSE(room->GetButton(MemoryBtnControl::ButtonPlay)->IsEnabled());
    EXPECT_TRUE(room->GetButton(MemoryBtnControl::ButtonStop)->IsEnabled());

    room->Stop();
    EXPECT_TRUE(room->GetButton(MemoryBtnControl::ButtonPlay)->IsEnabled());
    EXPECT_FALSE(room->GetButton(MemoryBtnControl::ButtonStop)->IsEnabled());
    // The manager starts the 300 ms fade with the next frame's update; the
    // block pulled after the fade is silent, the one before is not yet.
    const uint32_t stopped = harness.Now();
    // Pumps 25 ms frames until 325 ms have passed: the 300 ms fade plus the frame whose update
    // starts it. That block still has sound; the next block is silent.
    while (harness.Now() < stopped + 325)
        harness.PumpFrame();
    EXPECT_FALSE(Silent());
    harness.PumpFrame();
    EXPECT_TRUE(Silent());
}

TEST_F(MusicRoom, PlaysFromTheStartSample)
{
    std::vector<int16_t> ramp(44100 * 2 * 2);
    for (size_t frame = 0; frame < ramp.size() / 2; ++frame)
        ramp[frame * 2] = ramp[frame * 2 + 1] = int16_t(frame % 30000);
    WriteWav("ramp.wav", ramp);
    SixRows("ramp.wav", 0, 22050);
    // A zero step lets the room open without time passing, so the single 25 ms frame that follows
    // begins exactly at the start sample; samples 0 and 1 are frame 22050's left and right, sample
    // 2 is frame 22051's left.
    harness.SetStep(0);
    Open();
    harness.SetStep(25);
    harness.PumpFrame();
    ASSERT_GE(harness.LastSamples().size(), 4u);
    EXPECT_EQ(harness.LastSamples()[0], 22050);
    EXPECT_EQ(harness.LastSamples()[1], 22050);
    EXPECT_EQ(harness.LastSamples()[2], 22051);
}

TEST_F(MusicRoom, OpensOnTrackSixOnlyWithSixRowsAndKeepsTheNumberWithoutTracks)
{
    WriteWav("dc.wav", std::vector<int16_t>(44100 * 2, 8000));
    struct Case {
        const char* name;
        std::vector<int32_t> rows;  // the row numbered 6 (when listed) plays dc.wav
        bool plays;
    } cases[] = {
        {"no rows", {}, false},
        {"five rows with 6", {1, 2, 3, 6, 9}, false},
        {"six rows with 6", {1, 2, 3, 6, 8, 9}, true},
        {"six rows without 6", {1, 2, 3, 4, 5, 7}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the music table so rows from the previous case do not carry over.
        player->Tables()->DeleteNode("music");
        for (int32_t n : c.rows)
            Row(n, n == 6 ? "dc.wav" : "none.wav", 0, 0, "");
        Open();
        harness.PumpFrames(4);
        EXPECT_EQ(harness.Music()->IsPlaying(), c.plays);
        // The current track is 6 in every case, whether or not anything plays; with no rows, Next
        // and Prev leave it at 6.
        EXPECT_EQ(room->GetCurrent(), 6u);
        if (c.rows.empty()) {
            room->Next();
            EXPECT_EQ(room->GetCurrent(), 6u);
            room->Prev();
            EXPECT_EQ(room->GetCurrent(), 6u);
        }
        room->Stop();
        room->Detach();
        room.Release();
        // 15 frames are 375 ms, longer than the 300 ms fade, so each case starts with the previous
        // track gone.
        harness.PumpFrames(15);
    }
}

TEST_F(MusicRoom, ShowsTheTitleAsRenderedAndKeepsItForUntitledTracks)
{
    // The vector keeps the registered fonts alive for the whole test.
    std::vector<ref_ptr<IGFont>> fonts = RegisterAllTextSets("FFFFFFFF");
    for (int32_t n = 1; n <= 7; ++n)
        Row(n, "none.wav", 0, 0, n == 6 ? "六番目の曲" : "");
    Open();
    harness.PumpFrame();

    // The same text on its own sprite with the room's style.
    ref_ptr<VeskTextSprite> text(new VeskTextSprite());
    // Renders the same title on a separate sprite with the style the room is expected to use, so
    // the shown image can be compared pixel for pixel.
    TextStyleDesc style;
    style.fixedPitch = 20;
    style.lineGap = 10;
    style.bodySet = GUID_PopupTextSet;
    style.rubySet = GUID_GothicSet10;
    text->SetTextStyle(style);
    text->SetAutoSize(true, true);
    text->SetMargins(2, 2, 2, 2);
    text->SetText("六番目の曲");
    IGBg* rendered = nullptr;
    ASSERT_EQ(text->RenderToImage(&rendered), S_OK);
    ref_ptr<IGBg> want(rendered);
    rendered->Release();

    ref_ptr<IGBg> shown;
    ASSERT_EQ(room->GetTitleSprite()->GetBg(&shown, nullptr), S_OK);
    const SIZE size = GamePictureSize(shown.Get());
    ASSERT_EQ(size.cx, GamePictureSize(want.Get()).cx);
    ASSERT_EQ(size.cy, GamePictureSize(want.Get()).cy);
    // More than 20 pixels wide: wider than the 2 + 2 margins alone, so an image with no glyphs
    // fails here.
    ASSERT_GT(size.cx, 20);
    int32_t inked = 0;
    for (int32_t y = 0; y < size.cy; ++y)
        for (int32_t x = 0; x < size.cx; ++x) {
            const uint32_t a = Pixel(shown.Get(), x, y);
            const uint32_t b = Pixel(want.Get(), x, y);
            ASSERT_EQ(a, b) << x << ", " << y;
            // Counts pixels with non-zero alpha, so two matching blank images still fail the test
            // below.
            inked += (a >> 24) != 0 ? 1 : 0;
        }
    EXPECT_GT(inked, 0);
    const POINT at{int32_t(room->GetTitleSprite()->GetPosition()->x), int32_t(room->GetTitleSprite()->GetPosition()->y)};
    EXPECT_EQ(at.x, 40);
    EXPECT_EQ(at.y, 560);

    // Track 7 has no title: the old one stays.
    room->Next();
    EXPECT_EQ(room->GetCurrent(), 7u);
    ref_ptr<IGBg> still;
    ASSERT_EQ(room->GetTitleSprite()->GetBg(&still, nullptr), S_OK);
    EXPECT_EQ(still.Get(), shown.Get());
}

}  // namespace
