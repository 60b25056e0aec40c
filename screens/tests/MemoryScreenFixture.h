// The memory screen's stage for its tests: the director harness (25 ms a
// frame), the director tests' scenario player with tables and marks made
// in the test, flat-colour layout, frame, thumbnail and button pictures,
// and a mouse the test moves and clicks (the harness's own never moves).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/harness/DirectorHarness.h"
#include "director/tests/FakeScPlayer.h"
#include "director/tests/HarnessPainter.h"
#include "game/GamePicture.h"
#include "game/GameScenarioPlayer.h"
#include "game/tests/GameWindowSupport.h"
#include "kernel/IGMouse.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "screens/AVGMemoryScreen.h"

// A mouse at a position the test sets, with the left button's state of the
// coming frames given by the test: a press is reported in the frame after
// Press, a release in the frame after Release.
class TestMouse final : public VeskCountWord<TestMouse, IGMouse> {
public:
    HRESULT SetWindow(IGWindow*) override { return S_OK; }
    bool SetOwnedGdiObject(HGDIOBJ) override { return false; }
    void SetUserFlag(bool) override {}
    bool GetSecondFlag() override { return false; }
    bool GetUserFlag() override { return false; }
    void MoveTo(int32_t x, int32_t y, bool) override { position = {x, y}; }
    void MarkButtonsTaken() override {}
    uint32_t GetButtonState(uint32_t button) override { return button == 0 ? state : 0; }
    int32_t GetWheelDelta() override { return 0; }
    const POINT* GetPosition() override { return &position; }
    bool HasMoved() override { return moved; }
    void ForceMoved() override {}
    void SetHideDelay(int32_t) override {}
    void WakeCursor() override {}
    // The frame's step: a pending press or release shows for one frame.
    void UpdateFrame(bool) override
    {
        state = pending;
        pending = 0;
        moved = movePending;
        movePending = false;
    }
    void DisableMapping() override {}
    void SetMapping(const RECT*, const RECT*) override {}

    void Point(int32_t x, int32_t y)
    {
        position = {x, y};
        movePending = true;
    }
    void PressButton() { pending = MouseButtonPressed; }
    void ReleaseButton() { pending = MouseButtonReleased; }

    POINT position{-1000, -1000};
    uint32_t state = 0;
    uint32_t pending = 0;
    bool moved = false;
    bool movePending = false;
};

// Colours of the test pictures (0xRRGGBB).
inline constexpr uint32_t kLayoutGrey = 0x202020;
inline constexpr uint32_t kThumbNormal = 0x4040A0;
inline constexpr uint32_t kThumbFocused = 0x40A040;
inline constexpr uint32_t kThumbOn = 0xA04040;
inline constexpr uint32_t kFullNormal = 0x8080F0;
inline constexpr uint32_t kFullFocused = 0x80F080;
inline constexpr uint32_t kFullOn = 0xF08080;
inline constexpr uint32_t kTabOff = 0x505050;
inline constexpr uint32_t kTabOn = 0x909090;
inline constexpr uint32_t kTabOffFocus = 0x707070;
inline constexpr uint32_t kTabOnFocus = 0xB0B0B0;

// Where the layout puts things.
inline POINT TabPlace(int32_t tab) { return POINT{40 + tab * 90, 40}; }
inline POINT EntryPlace(int32_t i) { return POINT{40 + (i % 6) * 124, 100 + (i / 6) * 106}; }

class MemoryScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGamePictureLogForTesting();
        player = ref_ptr<FakeScPlayer>(new FakeScPlayer());
        SetScenarioPlayer(player.Get());
        mouse = ref_ptr<TestMouse>(new TestMouse());
        harness.Root()->SetInputDevices(mouse.Get(), &harness.Input());
        // The frame pump steps the mouse with the input.
        harness.onFrame = [this](int32_t frame) {
            mouse->UpdateFrame(true);
            if (script)
                script(frame);
        };

        std::vector<PictureLayer> layout = {{"win", {0, 0, 800, 600}}, {"%list", {40, 100, 760, 500}},
                                            {"%btn_close", {700, 560, 740, 580}},
                                            {"%bgm_title", {40, 560, 240, 590}}};
        for (int32_t i = 0; i < 8; ++i) {
            const POINT t = TabPlace(i);
            layout.push_back({"%btn_common", {t.x, t.y, t.x + 40, t.y + 20}, i});
            layout.push_back({"%percent", {40 + i * 90, 70, 70 + i * 90, 80}, i});
        }
        for (int32_t i = 0; i < 4; ++i)
            layout.push_back({"%btn_bgm", {400 + i * 50, 560, 440 + i * 50, 580}, i});
        WriteGamePicture(harness, "pic/parts/memory/memory.pgx", 800, 600, {kLayoutGrey}, layout);
        WriteGamePicture(harness, "pic/parts/memory/thumb.pgx", 300, 80, {kThumbNormal, kThumbFocused, kThumbOn},
                         {{"%thumb", {10, 10, 90, 70}}});
        WriteGamePicture(harness, "pic/parts/memory/thumb_full.pgx", 300, 80, {kFullNormal, kFullFocused, kFullOn},
                         {{"%thumb", {10, 10, 90, 70}}});
        std::vector<PictureLayer> parts;
        for (int32_t i = 0; i < 8; ++i)
            parts.push_back({"%parts", {i * 50, 0, i * 50 + 40, 20}, i});
        WriteGamePicture(harness, "pic/parts/memory/btn_memories.pgx", 1600, 20,
                         {kTabOff, kTabOn, kTabOffFocus, kTabOnFocus}, parts);
    }

    void TearDown() override
    {
        harness.onFrame = nullptr;
        script = nullptr;
        if (screen.IsValid())
            screen->Close();
        screen.Release();
        harness.PumpFrames(2);
        SetScenarioPlayer(nullptr);
        harness.Root()->SetInputDevices(nullptr, &harness.Input());
    }

    IGCDBNode* Tables() { return player->Tables(); }
    IGCDBNode* Global() { return player->GetGlobalNode(); }

    void Picture(int32_t n, const char* type, bool seen, const char* thumbnail = nullptr)
    {
        const std::string row = "cg/" + std::to_string(n);
        Tables()->GetOrCreateString((row + "/type").c_str())->Set(type);
        if (thumbnail != nullptr)
            Tables()->GetOrCreateString((row + "/thumbnail").c_str())->Set(thumbnail);
        if (seen)
            Global()->GetOrCreateLong(row.c_str())->Set(1);
    }

    void Build()
    {
        screen = ref_ptr<AVGMemoryScreen>(new AVGMemoryScreen());
        screen->Build(0);
    }

    // A mouse click on (x, y): moved there, pressed in one frame, released
    // in the next.
    void Click(int32_t x, int32_t y)
    {
        mouse->Point(x, y);
        harness.PumpFrame();
        mouse->PressButton();
        harness.PumpFrame();
        mouse->ReleaseButton();
        harness.PumpFrame();
    }

    DirectorHarness harness{25};
    ref_ptr<FakeScPlayer> player;
    ref_ptr<TestMouse> mouse;
    ref_ptr<AVGMemoryScreen> screen;
    // Called at the start of every frame after the mouse's step.
    std::function<void(int32_t)> script;
};
