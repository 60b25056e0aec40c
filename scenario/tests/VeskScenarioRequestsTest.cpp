// Requests: posting, disabling, running one at a time, handlers that post
// or unregister themselves.
#include "scenario/tests/ScenarioStateFixture.h"

#include <stdexcept>

class VeskScenarioRequests : public ScenarioStateTest {
protected:
  void SetUp() override {
    ScenarioStateTest::SetUp();
    // Requests run only at run depth 1, as the "outside a run" case shows for 0 and 2.
    A::RunDepth(*player) = 1;
    for (const char* name : {"history", "system", "quit", "again"}) {
      // Each handler logs "name(parameter)" and checks it is called by this player while a request
      // is marked running. "again" posts itself once more, and "quit" returns EXIT. A post with a
      // null parameter is logged as "name()".
      player->RegisterRequest(name, MakeRequest([this](const char* n, const char* p, IGScPlayer* who) {
                                log.push_back(std::string(n) + "(" + p + ")");
                                EXPECT_EQ(who, player.Get());
                                EXPECT_TRUE(player->IsRequestRunning());
                                if (std::string(n) == "again") player->PostRequest("again", "inner");
                                return std::string(n) == "quit" ? VESK_SC_SEQ_EXIT : VESK_SC_SEQ_CONTINUE;
                              })
                                        .Get());
    }
  }
  std::vector<std::string> log;
};

// Each case runs its steps, then the log and the pending state are checked, and the pending
// request is cleared before the next case.
TEST_F(VeskScenarioRequests, EdgeCases) {
  struct Case {
    const char* name;
    std::function<void()> steps;
    std::vector<std::string> ran;
    bool pendingAfter;
  } cases[] = {
      {"a later post replaces the pending one",
       [&] {
         player->PostRequest("history", nullptr);
         // Only one request is pending at a time, so "system" replaces "history" and only
         // "system(free)" runs.
         player->PostRequest("system", "free");
         EXPECT_EQ(player->CallRequest(), VESK_SC_SEQ_CONTINUE);
       },
       {"system(free)"},
       false},
      {"while disabled a post leaves the pending request untouched",
       [&] {
         player->PostRequest("history", "h");
         player->EnableRequests(false);
         EXPECT_FALSE(player->AreRequestsEnabled());
         // While requests are disabled, a post is dropped, so the earlier "history" stays pending
         // and runs once they are enabled again.
         player->PostRequest("system", nullptr);
         player->EnableRequests(true);
         player->CallRequest();
       },
       {"history(h)"},
       false},
      {"outside a run the request stays pending",
       [&] {
         player->PostRequest("system", nullptr);
         // At depth 0 and at depth 2 the call runs nothing and returns CONTINUE, leaving "system"
         // pending.
         A::RunDepth(*player) = 0;
         EXPECT_EQ(player->CallRequest(), VESK_SC_SEQ_CONTINUE);
         A::RunDepth(*player) = 2;
         EXPECT_EQ(player->CallRequest(), VESK_SC_SEQ_CONTINUE);
         A::RunDepth(*player) = 1;
       },
       {},
       true},
      {"a handler posting itself runs again only at the next call",
       [&] {
         player->PostRequest("again", "outer");
         // The handler's own post during the call is left pending and does not run within the same
         // call.
         player->CallRequest();
         EXPECT_TRUE(player->HasPendingRequest());
         player->ClearRequest();
       },
       {"again(outer)"},
       false},
      {"a disabled name cannot be posted, one pending still runs",
       [&] {
         player->PostRequest("history", nullptr);
         // Disabling a name does not cancel a request of that name already pending, but a later
         // post of it is ignored.
         EXPECT_EQ(player->SetRequestDisabled("history", true), S_OK);
         EXPECT_TRUE(player->IsRequestDisabled("history"));
         player->CallRequest();
         player->PostRequest("history", nullptr);
         EXPECT_FALSE(player->HasPendingRequest());
       },
       {"history()"},
       false},
      {"registering again re-enables",
       [&] {
         player->SetRequestDisabled("system", true);
         // Registering a handler under a disabled name replaces the handler and clears the
         // disabled mark.
         player->RegisterRequest("system", MakeRequest([this](const char*, const char*, IGScPlayer*) {
                                   log.push_back("new system");
                                   return VESK_SC_SEQ_CONTINUE;
                                 }).Get());
         EXPECT_FALSE(player->IsRequestDisabled("system"));
         player->PostRequest("system", nullptr);
         player->CallRequest();
       },
       {"new system"},
       false},
      {"the result 2 of a handler is handed on",
       [&] {
         player->PostRequest("quit", nullptr);
         EXPECT_EQ(player->CallRequest(), VESK_SC_SEQ_EXIT);
       },
       {"quit()"},
       false},
      {"a name without a handler is posted and gives 0",
       [&] {
         // An unregistered name is still accepted as pending. Calling it returns ERROR and clears
         // it, and it cannot be disabled because it has no entry.
         player->PostRequest("unknown", "p");
         EXPECT_TRUE(player->HasPendingRequest());
         EXPECT_EQ(player->CallRequest(), VESK_SC_SEQ_ERROR);
         EXPECT_FALSE(player->IsRequestDisabled("unknown"));
         EXPECT_EQ(player->SetRequestDisabled("unknown", true), VESK_E_FAIL);
       },
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    c.steps();
    EXPECT_EQ(log, c.ran);
    EXPECT_EQ(player->HasPendingRequest(), c.pendingAfter);
    EXPECT_FALSE(player->IsRequestRunning());
    // Clears any request left pending so the next case starts empty.
    player->ClearRequest();
  }
}

TEST_F(VeskScenarioRequests, AHandlerThatUnregistersItselfFinishesItsCall) {
  bool finished = false;
  player->RegisterRequest("once", MakeRequest([&](const char* name, const char* parameter, IGScPlayer*) {
                            // Removing the entry from inside the handler must not end the call
                            // early: the handler still reads its arguments afterwards.
                            player->RegisterRequest("once", nullptr);
                            // The entry, and with it the last other reference, is gone.
                            finished = std::string(name) == "once" && std::string(parameter) == "p";
                            return VESK_SC_SEQ_CONTINUE;
                          }).Get());
  player->PostRequest("once", "p");
  EXPECT_EQ(player->CallRequest(), VESK_SC_SEQ_CONTINUE);
  EXPECT_TRUE(finished);
  player->PostRequest("once", nullptr);
  // Once unregistered, a post of the name gives ERROR, like any name without a handler.
  EXPECT_EQ(player->CallRequest(), VESK_SC_SEQ_ERROR);
}

TEST_F(VeskScenarioRequests, TheRunningRequestEndsWhenAHandlerThrows) {
  player->RegisterRequest("boom", MakeRequest([](const char*, const char*, IGScPlayer*) -> VESK_SC_SEQ_RESULT {
                            throw std::runtime_error("quit");
                          }).Get());
  player->PostRequest("boom", nullptr);
  EXPECT_THROW(player->CallRequest(), std::runtime_error);
  // The exception leaves the running mark cleared, so the next request still runs normally.
  EXPECT_FALSE(player->IsRequestRunning());
  player->PostRequest("history", nullptr);
  player->CallRequest();
  EXPECT_EQ(log, std::vector<std::string>{"history()"});
}
