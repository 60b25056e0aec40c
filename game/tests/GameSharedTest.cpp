// The game's shared pieces: font set keys and the scenario player road.
#include <gtest/gtest.h>

#include <set>

#include "game/GameFontSets.h"
#include "game/GameInstanceGuids.h"
#include "game/GameScenarioPlayer.h"
#include "kernel/VeskInstanceGuids.h"

// The font maker files sets by key hash alone: two sets with one hash would
// replace each other. The game's sets must not collide with each other nor
// with the engine's default sets.
TEST(GameFontSets, EveryKeyHasAHashOfItsOwn)
{
    std::set<uint32_t> hashes = {VeskGUIDHash(GUID_DefaultTextFontSet), VeskGUIDHash(GUID_DefaultRubyFontSet)};
    ASSERT_EQ(hashes.size(), 2u);
    for (const GUID* set : kGameFontSets) {
        SCOPED_TRACE(testing::Message() << std::hex << set->Data1);
        EXPECT_TRUE(hashes.insert(VeskGUIDHash(*set)).second);
    }
    EXPECT_EQ(hashes.size(), std::size(kGameFontSets) + 2);
    EXPECT_TRUE(hashes.insert(VeskGUIDHash(GUID_AvgPopupMng)).second);
}

TEST(GameScenarioPlayer, IsWhatWasLastSet)
{
    EXPECT_EQ(GetScenarioPlayer(), nullptr);
    auto* fake = reinterpret_cast<IGScPlayer*>(0x1000);
    SetScenarioPlayer(fake);
    EXPECT_EQ(GetScenarioPlayer(), fake);
    SetScenarioPlayer(nullptr);
    EXPECT_EQ(GetScenarioPlayer(), nullptr);
}
