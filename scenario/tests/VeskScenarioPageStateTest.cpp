// Page state: defaults, the step to the next page, continual effects, the
// scene before the first text page, run states.
#include "scenario/tests/ScenarioStateFixture.h"

#include <stdexcept>

// The fixture gives a player whose page node the tests read and write directly.
class VeskScenarioPageState : public ScenarioStateTest {};

TEST_F(VeskScenarioPageState, NewPagesHoldTheDefaults) {
  IGCDBNode* page = player->GetPageNode();
  EXPECT_EQ(IntAt(page, "plane/bg/no"), 0);
  // A new page has zoom 4096 on both axes (1.0 on the 4096 scale) and a two-element position.
  IGCDBDataLongArray* zoom = page->GetOrCreateLongArray("plane/bg/plane_info/zoom");
  EXPECT_EQ(zoom->GetCount(), 2);
  EXPECT_EQ(zoom->Get(0), 4096);
  EXPECT_EQ(zoom->Get(1), 4096);
  EXPECT_EQ(page->GetOrCreateLongArray("plane/bg/plane_info/pos")->GetCount(), 2);
  EXPECT_EQ(IntAt(page, "music/volume"), 0);
  // The music fade times appear once a page has been advanced: 700 out, 0 in.
  player->AdvancePage();
  EXPECT_EQ(IntAt(page, "page_setting/music_fade/fadeout_time"), 700);
  EXPECT_EQ(IntAt(page, "page_setting/music_fade/fadein_time"), 0);
}

TEST_F(VeskScenarioPageState, AdvancingMovesThePageToThePreviousOne) {
  IGCDBNode* page = player->GetPageNode();
  page->GetOrCreateString("text/text")->Set("hello");
  page->GetOrCreateLong("plane/stand/0/no")->Set(3);
  page->GetOrCreateLong("plane/cg/no")->Set(8);
  page->GetOrCreateLong("plane/overlap/no")->Set(1);
  page->GetOrCreateLong("plane/bg/no")->Set(5);
  page->GetOrCreateLong("sequence/x")->Set(1);
  page->GetOrCreateLong("page_setting/old")->Set(1);
  // AdvancePage copies the page into the previous-page node, then removes text, stands, cg,
  // overlap, sequence and page_setting children. The background stays, and stand 0's items move to
  // plane/last_stand.
  EXPECT_EQ(player->AdvancePage(), S_OK);
  IGCDBNode* prev = player->GetPrevPageNode();
  EXPECT_EQ(StringAt(prev, "text/text"), "hello");
  EXPECT_EQ(IntAt(prev, "plane/stand/0/no"), 3);
  for (const char* gone : {"text", "plane/stand", "plane/cg", "plane/overlap", "sequence", "page_setting/old"}) {
    SCOPED_TRACE(gone);
    EXPECT_TRUE(page->GetNode(gone) == nullptr && page->GetData(gone) == nullptr);
  }
  EXPECT_EQ(IntAt(page, "plane/last_stand/0/no"), 3);
  EXPECT_EQ(IntAt(page, "plane/bg/no"), 5) << "the background carries over";
  // A page without stands leaves an empty last-stand node.
  player->AdvancePage();
  ASSERT_NE(page->GetNode("plane/last_stand"), nullptr);
  EXPECT_EQ(page->GetData("plane/last_stand/0/no"), nullptr);
}

TEST_F(VeskScenarioPageState, AgeingAddsOneToEveryContinualEffect) {
  IGCDBNode* page = player->GetPageNode();
  page->GetOrCreateLong("effect/continual/a/sys/lifetime")->Set(4);
  page->GetOrCreateNode("effect/continual/b");
  // Each ageing adds one to every continual effect's sys/lifetime, and a missing lifetime starts
  // from 0. Two calls take a from 4 to 6 and b from 0 to 2.
  player->AgeContinualEffects();
  player->AgeContinualEffects();
  EXPECT_EQ(IntAt(page, "effect/continual/a/sys/lifetime"), 6);
  EXPECT_EQ(IntAt(page, "effect/continual/b/sys/lifetime"), 2);
}

TEST_F(VeskScenarioPageState, TheSceneBeforeTheFirstTextPageIsShownOnce) {
  auto director = AttachDirector();
  IGCDBNode* page = player->GetPageNode();
  page->GetOrCreateLong("plane/bg/no")->Set(7);
  page->GetOrCreateString("text/text")->Set("t");
  page->GetOrCreateLong("effect/continual/e/sys/lifetime")->Set(0);
  // The director is shown a copy with text removed and the window hidden, while the page tree
  // itself is put back with its text. Continual effects are aged once, so lifetime 0 becomes 1.
  EXPECT_EQ(player->ShowPageWithoutText(), S_OK);
  ASSERT_EQ(director->shown.size(), 1u);
  IGCDBNode* scene = director->shown[0].Get();
  EXPECT_EQ(IntAt(scene, "plane/bg/no"), 7);
  EXPECT_EQ(IntAt(scene, "page_setting/window/hide"), 1);
  EXPECT_EQ(scene->GetNode("text"), nullptr);
  EXPECT_EQ(player->GetPageNode(), page) << "the page tree is put back";
  EXPECT_EQ(StringAt(page, "text/text"), "t");
  EXPECT_EQ(IntAt(page, "effect/continual/e/sys/lifetime"), 1);
  player->ShowPageWithoutText();
  EXPECT_EQ(director->shown.size(), 1u) << "at most once per run";
}

TEST_F(VeskScenarioPageState, ThePageComesBackWhenTheDirectorThrows) {
  auto director = AttachDirector();
  // The throw passes out of ShowPageWithoutText, yet the player's page node is the same one
  // afterwards.
  director->show = []() -> VESK_SC_SEQ_RESULT { throw std::runtime_error("quit"); };
  IGCDBNode* page = player->GetPageNode();
  EXPECT_THROW(player->ShowPageWithoutText(), std::runtime_error);
  EXPECT_EQ(player->GetPageNode(), page);
}

TEST_F(VeskScenarioPageState, ShowingWithoutADirectorCarriesOn) {
  // With no director attached, showing returns CONTINUE. With one attached, the director's result
  // is returned.
  EXPECT_EQ(player->ShowCurrentPage(), VESK_SC_SEQ_CONTINUE);
  auto director = AttachDirector();
  director->show = [] { return VESK_SC_SEQ_EXIT; };
  EXPECT_EQ(player->ShowCurrentPage(), VESK_SC_SEQ_EXIT);
}

TEST_F(VeskScenarioPageState, RunStatesAreCleared) {
  root->GetOrCreateLong("avg/auto_play/state")->Set(1);
  root->GetOrCreateLong("avg/skip_to_menu/state")->Set(1);
  root->GetOrCreateLong("avg/viewpoint/frametype")->Set(3);
  // Clears auto play, skip-to-menu and the viewpoint frame type to 0.
  player->ResetRunStates();
  EXPECT_EQ(IntAt(root.Get(), "avg/auto_play/state"), 0);
  EXPECT_EQ(IntAt(root.Get(), "avg/skip_to_menu/state"), 0);
  EXPECT_EQ(IntAt(root.Get(), "avg/viewpoint/frametype"), 0);
}
