// A begun and attached test director on the harness, with the fake player,
// the fake neighbours and a recording music manager.
#pragma once

#include <gtest/gtest.h>

#include "director/harness/DirectorHarness.h"
#include "director/tests/DirectorFakes.h"
#include "director/tests/FakeScPlayer.h"
#include "director/tests/TestDirector.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/null/ManualClock.h"

// Each test gets a fresh set. The fakes go in first, the music manager is registered before the
// director begins, and the director is attached to the player and then set as the player's
// director. TearDown undoes these steps in roughly reverse order.
class DirectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakes = InstallFakeSeams();
        music = ref_ptr<FakeMusicMng>(new FakeMusicMng());
        VeskIfSingleton<IGMusicMng>::Set(INSTID_MusicMng, music.Get());
        player = ref_ptr<FakeScPlayer>(new FakeScPlayer());
        director = ref_ptr<TestDirector>(new TestDirector());
        director->Begin();
        director->Attach(player.Get());
        // Links the player back to the director. TearDown releases this link before the director's
        // own reference, so the player holds no director once the fixture ends.
        FakeScPlayer::A::Director(*player) = ref_ptr<IGScDirector>(director.Get());
    }
    void TearDown() override
    {
        // End and Detach run only while the pointer still holds a director.
        if (director.IsValid()) {
            director->End();
            director->Detach();
        }
        FakeScPlayer::A::Director(*player).Release();
        director.Release();
        player.Release();
        // The singleton is cleared after the director and player are released and before the fakes
        // are removed.
        VeskIfSingleton<IGMusicMng>::Set(INSTID_MusicMng, nullptr);
        RemoveFakeSeams();
    }
    // The cast is unchecked, so every layer the director returns must be a FakeScLayer. A null
    // result stays null.
    FakeScLayer* Layer(const char* name) { return static_cast<FakeScLayer*>(director->GetLayer(name)); }

    // Members are built in declaration order, so the manual clock is set before the harness exists
    // and outlives it.
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness;
    std::shared_ptr<InstalledFakes> fakes;
    ref_ptr<FakeMusicMng> music;
    ref_ptr<FakeScPlayer> player;
    ref_ptr<TestDirector> director;
};
