// History records: limit, merging, the history tree.
#include "scenario/tests/ScenarioStateFixture.h"

// Fixture that adds pages holding a text and a background number, and reads history texts in index
// order.
class VeskScenarioHistory : public ScenarioStateTest {
protected:
  // With ends false the page is marked as going on, and it is merged into the page added next.
  void Add(const char* text, bool ends = true, int32_t bg = 0) {
    ref_ptr<IGCDBNode> page(new VeskCDBNode());
    page->GetOrCreateString("text/text")->Set(text);
    page->GetOrCreateLong("plane/bg/no")->Set(bg);
    player->AddHistory(page.Get(), ends);
  }
  // Index 0 is the newest record, so the texts come out newest first.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < player->GetHistoryCount(); ++i) texts.push_back(StringAt(player->GetHistoryAt(i), "text/text"));
    return texts;
  }
};

TEST_F(VeskScenarioHistory, ALimitKeepsTheNewest) {
  // With a limit of 3, five adds keep only the three newest. Indexes past the end or below zero
  // return nullptr.
  player->SetHistoryLimit(3, 10);
  for (const char* t : {"1", "2", "3", "4", "5"}) Add(t);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"5", "4", "3"}));
  EXPECT_EQ(player->GetHistoryAt(3), nullptr);
  EXPECT_EQ(player->GetHistoryAt(-1), nullptr);
  // A negative limit keeps everything, as 0 does.
  player->SetHistoryLimit(-1, -1);
  for (const char* t : {"1", "2", "3", "4", "5"}) Add(t);
  EXPECT_EQ(player->GetHistoryCount(), 5);
}

TEST_F(VeskScenarioHistory, APageThatGoesOnIsMergedIntoTheNext) {
  Add("first", true, 1);
  // "Hello, " goes on, so it joins "world" into one record. That record takes the later page's
  // background, 3.
  Add("Hello, ", false, 2);
  Add("world", true, 3);
  Add("next", true, 4);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"next", "Hello, world", "first"}));
  EXPECT_EQ(IntAt(player->GetHistoryAt(1), "plane/bg/no"), 3) << "the picture state of the second page";
  player->ClearHistory();
  Add("after clear", true);
  EXPECT_EQ(player->GetHistoryCount(), 1);
}

TEST_F(VeskScenarioHistory, TheHistoryTreeGoesToTheDirector) {
  auto director = AttachDirector();
  Add("a");
  Add("b");
  // One tree is handed to the director. Its info/max and info/num are both 2 here, and history/0
  // holds the newest record.
  EXPECT_EQ(player->BuildHistoryNode(), S_OK);
  ASSERT_EQ(director->histories.size(), 1u);
  IGCDBNode* tree = director->histories[0].Get();
  EXPECT_EQ(IntAt(tree, "info/max"), 2);
  EXPECT_EQ(IntAt(tree, "info/num"), 2);
  EXPECT_EQ(StringAt(tree, "history/0/text/text"), "b");
  EXPECT_EQ(StringAt(tree, "history/1/text/text"), "a");
}
