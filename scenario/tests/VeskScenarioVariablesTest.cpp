// Script variables, define replacement and continual effects.
#include "scenario/tests/ScenarioStateFixture.h"
#include <cstdint>

class VeskScenarioVariables : public ScenarioStateTest {};

TEST_F(VeskScenarioVariables, DollarNamesLookInTheGlobalTreeFirst) {
  // The plain name x is found in the game tree first, so it reads 1 there and not 2. Names
  // starting with "$" look in the global tree first: $y reads 4. SetFlag on $y writes only the
  // global item, and the game tree's 3 stays.
  A::Game(*player)->GetOrCreateLong("flags/x")->Set(1);
  A::Global(*player)->GetOrCreateLong("flags/x")->Set(2);
  A::Game(*player)->GetOrCreateLong("flags/$y")->Set(3);
  A::Global(*player)->GetOrCreateLong("flags/$y")->Set(4);
  EXPECT_EQ(player->GetFlag("x"), 1);
  EXPECT_EQ(player->GetFlag("$y"), 4);
  EXPECT_EQ(player->SetFlag("$y", 40), S_OK);
  EXPECT_EQ(IntAt(A::Global(*player).Get(), "flags/$y"), 40);
  EXPECT_EQ(IntAt(A::Game(*player).Get(), "flags/$y"), 3);
  // Only the other tree has it: found there.
  A::Global(*player)->GetOrCreateLong("flags/g")->Set(9);
  EXPECT_EQ(player->GetFlag("g"), 9);
  // An item of another kind is no variable.
  A::Game(*player)->GetOrCreateString("flags/s")->Set("1");
  EXPECT_FALSE(player->IsFlagDefined("s"));
  // Both names are defined with no set-up in this test.
  EXPECT_TRUE(player->IsFlagDefined("%cmp_flag%"));
  EXPECT_TRUE(player->IsFlagDefined("%memory%"));
  EXPECT_EQ(TakeErrors(), "");
}

TEST_F(VeskScenarioVariables, DefiningWithoutOverwriteStillSetsTheDefault) {
  player->DefineFlag("v", true, 3, true);
  // With the last argument false, the current value 3 stays, but the default 5 is still written to
  // the local node. ResetLocalFlags then restores v from that default.
  player->DefineFlag("v", true, 5, false);
  EXPECT_EQ(player->GetFlag("v"), 3);
  EXPECT_EQ(IntAt(player->GetLocalNode(), "flags/v"), 5);
  EXPECT_EQ(player->ResetLocalFlags(), S_OK);
  EXPECT_EQ(player->GetFlag("v"), 5) << "the next new game starts with the default";
  player->DefineFlag("w", false, 7, false);
  // The second define of w, again without overwrite, keeps 7. Passing true replaces the value with
  // 8.
  player->DefineFlag("w", false, 8, false);
  EXPECT_EQ(player->GetFlag("w"), 7);
  player->DefineFlag("w", false, 8, true);
  EXPECT_EQ(player->GetFlag("w"), 8);
}

TEST_F(VeskScenarioVariables, TextsAsNumbersAndUndefinedNames) {
  // The lambdas capture by reference and run only inside the loop, after n has been defined.
  struct Case {
    const char* name;
    std::function<int32_t()> call;
    int32_t value;
    bool reported;
  } cases[] = {
      {"EvalValue of 12abc", [&] { return player->EvalValue("12abc"); }, 12, false},
      {"EvalValue of an undefined name", [&] { return player->EvalValue("abc"); }, 0, false},
      {"EvalValue of a variable", [&] { return player->EvalValue("%jump%"); }, 0, false},
      {"EvalValue of -7", [&] { return player->EvalValue("  -7"); }, -7, false},
      {"GetOperandValue of an undefined name", [&] { return player->GetOperandValue("abc"); }, 0, true},
      {"GetOperandValue of -x", [&] { return player->GetOperandValue("-x"); }, 0, false},
      {"GetOperandValue of +15", [&] { return player->GetOperandValue("+15"); }, 15, false},
      // Numbers past 32 bits stop at the ends instead of wrapping.
      {"EvalValue of 2^32 + 5", [&] { return player->EvalValue("4294967301"); }, INT32_MAX, false},
      {"GetOperandValue of -2^40", [&] { return player->GetOperandValue("-1099511627776"); }, INT32_MIN, false},
      {"GetFlag of an undefined name", [&] { return player->GetFlag("nope"); }, 0, true},
  };
  player->DefineFlag("n", true, 21, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.value);
    const std::string errors = TakeErrors();
    // Whether anything was reported must match the case: only the operand rule and GetFlag report
    // an undefined name.
    EXPECT_EQ(!errors.empty(), c.reported) << errors;
    if (c.reported) {
      EXPECT_NE(errors.find("定義されていない変数が参照されました("), std::string::npos);
    }
  }
  EXPECT_EQ(player->EvalValue("n"), 21);
}

TEST_F(VeskScenarioVariables, SettingAnUndefinedVariableFailsAndCreatesNothing) {
  EXPECT_EQ(player->SetFlag("ghost", 1), VESK_E_FAIL);
  EXPECT_FALSE(player->IsFlagDefined("ghost"));
  // Shown without the position and not on the error output.
  EXPECT_EQ(TakeErrors(), "");
}

TEST_F(VeskScenarioVariables, TableVariablesAreDefinedAtInitialisation) {
  // The table items under variable/local and variable/global become flags when initialised. The
  // string item "text" is skipped.
  A::Tables(*player)->GetOrCreateLong("variable/local/l")->Set(4);
  A::Tables(*player)->GetOrCreateLong("variable/global/$g")->Set(6);
  A::Tables(*player)->GetOrCreateString("variable/global/text")->Set("x");
  player->InitLocalVariables();
  player->InitGlobalVariables();
  EXPECT_EQ(player->GetFlag("l"), 4);
  EXPECT_EQ(player->GetFlag("$g"), 6);
  EXPECT_FALSE(player->IsFlagDefined("text"));
  // The global tree carries the application's node.
  EXPECT_EQ(StringAt(player->GetGlobalNode(), "app/name"), "vesk-test");
}

TEST_F(VeskScenarioVariables, DefinesReplaceMarks) {
  // define/first exists in both the game tree and the table tree, and the game tree wins, giving
  // "ONE".
  A::Game(*player)->GetOrCreateString("define/first")->Set("ONE");
  A::Tables(*player)->GetOrCreateString("define/second")->Set("TWO");
  A::Tables(*player)->GetOrCreateString("define/first")->Set("table's");
  struct Case {
    const char* cell;
    const char* expected;
  } cases[] = {
      {" \t A<!  first >B<!second>C \r\n", "AONEBTWOC"},
      {"<!missing>!", "[置き換えエラー]!"},
      {"x<!second", "xTWO"},
      {"<second>", "<second>"},
      // 0x5C as a trail byte (表) is part of its character.
      {"表<!second>表", "表TWO表"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    // Starting from "old" shows that the result replaces the string rather than being appended to
    // it; the empty cell leaves "".
    std::string out = "old";
    player->ReplaceDefines(out, c.cell);
    EXPECT_EQ(out, c.expected);
  }
  EXPECT_EQ(TakeErrors(), "");
}

TEST_F(VeskScenarioVariables, ContinualEffectsAreSetKeptAndDeleted) {
  ref_ptr<IGCDBNode> effect(new VeskCDBNode());
  effect->GetOrCreateLong("a")->Set(1);
  IGCDBNode* page = player->GetPageNode();
  player->SetContinualEffect("rain", effect.Get());
  page->GetOrCreateLong("effect/continual/rain/stale")->Set(1);
  effect->GetOrCreateLong("a")->Set(2);
  // Setting the same name again replaces the whole node under effect/continual/rain, so the stale
  // item is gone and a reads 2.
  player->SetContinualEffect("rain", effect.Get());
  EXPECT_EQ(IntAt(page, "effect/continual/rain/a"), 2);
  EXPECT_EQ(page->GetData("effect/continual/rain/stale"), nullptr) << "replaced, not merged";
  player->KeepContinualEffect("rain");
  EXPECT_EQ(IntAt(page, "effect/continual/rain/sys/continual"), 1);
  // Keeping an unknown name creates nothing.
  player->KeepContinualEffect("snow");
  EXPECT_EQ(page->GetNode("effect/continual/snow"), nullptr);
  player->DeleteContinualEffect("rain");
  // A second delete of a name that is already gone is accepted.
  player->DeleteContinualEffect("rain");
  EXPECT_EQ(page->GetNode("effect/continual/rain"), nullptr);
}
