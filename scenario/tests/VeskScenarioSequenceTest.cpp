// The sequence command interpreter: dispatch in any letter case, the
// parameter-count messages, unknown commands in both modes, requests and
// stands; the label commands ("$go" rules, "$gosub", "$macro", "$return",
// "$exit", "$event_return"), the depth limit and the refused call with a
// bad return label; the conditional skips and blocks with their scope
// errors; positions from a label and line or from a file and row.
// Expected messages are the texts the commands report, with the position
// prefix "file[NAME(ROW):LINE] " of the row being run.
#include <gtest/gtest.h>

#include "ScenarioCommandFixture.h"

namespace {

// Each script line sits on its own row, so here row and line are equal: A is at row 1, B at row 3,
// the closed label C at row 5. The row-and-line prefixes in the messages below follow from this.
const std::vector<std::string> kLabels = {
    "%line%,%seq%,%text%",
    "1,@A,",     // row 1
    "2,*a1,",    // row 2
    "3,@B,",     // row 3
    "4,*b1,",    // row 4
    "5,&C,",     // row 5
    "6,*c1,",    // row 6
    "7,,text",   // row 7
};

}  // namespace

// Every test starts from file "j" loaded, so labels A, A.a1, B, B.b1, C and C.c1 can be jumped to
// or called.
class ScenarioSequence : public ScenarioCommandTest {
protected:
    void SetUp() override
    {
        ScenarioCommandTest::SetUp();
        ASSERT_EQ(Append("j", Csv(kLabels)), S_OK);
    }
};

TEST_F(ScenarioSequence, DispatchesInAnyCaseAndChecksCountsMaximumFirst)
{
    ASSERT_EQ(player->Start("A"), S_OK);
    // "$GO" takes the same path as "$go". After it the frame sits at B, row 3, which is why every
    // message in the table reads "j(3):3".
    EXPECT_EQ(Command("$GO", {"B"}), 1);
    EXPECT_EQ(Current(), "B");

    const struct {
        const char* command;
        std::vector<std::string> params;
        const char* message;
    } cases[] = {
        {"$Go", {"a", "b"}, "file[j(3):3] $go:パラメータの数が多すぎます(2/1)"},
        {"$gosub", {"x"}, "file[j(3):3] $gosub:パラメータの数が不足しています"},
        {"$MACRO", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
         "file[j(3):3] $macro:パラメータの数が多すぎます(12/11)"},
        {"$menu_item", {"1"}, "file[j(3):3] $menu_item:パラメータの数が不足しています"},
        {"$return", {"x"}, "file[j(3):3] $return:パラメータの数が多すぎます(1/0)"},
        {"$cmp", {"1", "=="}, "file[j(3):3] $cmp:パラメータが異常です"},
        {"$or_cmp", {"1", "==", "1", "1"}, "file[j(3):3] $cmp:パラメータが異常です"},
    };
    // A value the table's commands never produce, so the loop can show that a refused "$cmp" or
    // "$or_cmp" leaves the compare flag untouched.
    SetTreeInt(player->GetGameNode(), "flags/%cmp_flag%", 7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TakeMessages();
        // A wrong parameter count returns 0 and reports before the command runs. For "$macro", the
        // 12 passed against the maximum of 11 appear in the message.
        EXPECT_EQ(Command(c.command, c.params), 0);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message});
        // Position and stack depth stay where "$GO" left them: a refused command moves nothing.
        EXPECT_EQ(Current(), "B");
        EXPECT_EQ(player->GetCallStack().size(), 1u);
        EXPECT_EQ(CompareFlag(), 7);
    }
}

TEST_F(ScenarioSequence, HandsUnknownCommandsToTheDirector)
{
    ASSERT_EQ(player->Start("A"), S_OK);
    TakeMessages();
    // Run mode without a director: nothing happens.
    EXPECT_EQ(Command("$Warp", {"p"}), 1);
    AttachDirector();
    director->onCommand = [](IGScPlayer*, IGCDBNode*) { return 2; };
    // With a director attached, its onCommand result becomes the command's result unchanged.
    EXPECT_EQ(Command("$Warp", {"p"}), 2);
    // "$menu_disable" outside a block is not the player's.
    EXPECT_EQ(Command("$menu_disable", {"3"}), 2);
    // Each recorded event is "command", the name as written, then the parameters, joined by tabs.
    EXPECT_EQ(Events("command"), (std::vector<std::string>{"command\t$Warp\tp", "command\t$menu_disable\t3"}));
    EXPECT_TRUE(TakeMessages().empty());

    // Check-only: the director answers whether it knows the command.
    EXPECT_EQ(Command("$Warp", {}, true), 1);
    EXPECT_TRUE(TakeMessages().empty());
    // An onCheck answer of 0 means the director does not know the command. The player then warns,
    // but the check still returns 1.
    director->onCheck = [](IGCDBNode*) { return 0; };
    EXPECT_EQ(Command("$Warp", {}, true), 1);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[j(1):1] 未定義のシーケンスコマンドかも知れません:$Warp"});
    DetachDirector();
    // With no director the check cannot ask anyone, so it gives the same warning as an unknown
    // answer.
    EXPECT_EQ(Command("$Warp", {}, true), 1);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[j(1):1] 未定義のシーケンスコマンドかも知れません:$Warp"});
    // Recorded only in run mode.
    EXPECT_EQ(Events("command").size(), 2u);
}

TEST_F(ScenarioSequence, StandsAndRequests)
{
    ASSERT_EQ(player->Start("A"), S_OK);
    IGCDBNode* page = player->GetPageNode();
    // The page has no "cloth_info" yet, and the reset still returns 1.
    EXPECT_EQ(Command("$stand_reset"), 1);  // nothing to remove
    // With one parameter, the clothing is recorded as "default".
    EXPECT_EQ(Command("$stand", {"rin"}), 1);
    EXPECT_EQ(Command("$stand", {"mio", "coat"}), 1);
    EXPECT_EQ(TreeString(page, "cloth_info/rin"), "default");
    EXPECT_EQ(TreeString(page, "cloth_info/mio"), "coat");
    // Check-only validates the parameters but writes no clothing record.
    EXPECT_EQ(Command("$stand", {"kai", "x"}, true), 1);
    EXPECT_EQ(page->GetData("cloth_info/kai"), nullptr);
    EXPECT_EQ(Command("$stand_reset"), 1);
    EXPECT_EQ(page->GetNode("cloth_info"), nullptr);

    // A name that cannot be the key of the clothing record is reported
    // with the row's cell, in a check as in a run, and changes nothing.
    ASSERT_EQ(Append("st", Csv({"%line%,%seq%", "1,@S", "2,\"$stand /plane/bg/no,x\"", "3,\"$stand ,x\"",
                                "4,\"$stand a\\b\"", "5,\"$stand 表/x,x\"", "6,\"$stand ソフィア,表\""})),
              S_OK);
    ASSERT_EQ(player->Start("S"), S_OK);
    page = player->GetPageNode();
    // The value acts as a sentinel: if "/plane/bg/no" were used as a clothing key, it could
    // overwrite this page item.
    SetTreeInt(page, "plane/bg/no", 12);
    const struct {
        int32_t row;
        std::vector<std::string> params;
        const char* cell;
    } names[] = {
        {2, {"/plane/bg/no", "x"}, "$stand /plane/bg/no,x"},
        {3, {"", "x"}, "$stand ,x"},
        {4, {"a\\b"}, "$stand a\\b"},
        {5, {"表/x", "x"}, "$stand 表/x,x"},
    };
    for (const bool checkOnly : {false, true}) {
        for (const auto& n : names) {
            SCOPED_TRACE(n.cell);
            // The frame's row and line are set by hand, so the message prefix names the row whose
            // cell is quoted.
            player->GetCurrentFrame()->row = n.row;
            player->GetCurrentFrame()->line = n.row;
            TakeMessages();
            EXPECT_EQ(Command("$stand", n.params, checkOnly), 0);
            EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[st(" + std::to_string(n.row) + "):" +
                                                               std::to_string(n.row) + "] 立ち絵の名前が不正です(" +
                                                               n.cell + ")"});
            EXPECT_EQ(TreeInt(page, "plane/bg/no"), 12);
            EXPECT_EQ(page->GetNode("cloth_info"), nullptr);
        }
    }
    player->GetCurrentFrame()->row = 6;
    // A name of double-byte characters without a separator is accepted and becomes the key under
    // "cloth_info".
    EXPECT_EQ(Command("$stand", {"ソフィア", "表"}), 1);
    EXPECT_EQ(TreeString(page, "cloth_info/ソフィア"), "表");
    EXPECT_TRUE(TakeMessages().empty());

    std::vector<std::string> calls;
    player->RegisterRequest("ping", MakeRequest([&](const char*, const char* param, IGScPlayer*) {
                                calls.push_back(param ? param : "<null>");
                                return VESK_SC_SEQ_EXIT;
                            }).Get());
    // Requests run in the outermost run only.
    VeskScenarioTestAccess::RunDepth(*player) = 1;
    EXPECT_EQ(Command("$request_proc"), 1);  // nothing pending
    EXPECT_EQ(Command("$request_disable"), 1);
    EXPECT_FALSE(player->AreRequestsEnabled());
    EXPECT_EQ(Command("$request_enable"), 1);
    EXPECT_TRUE(player->AreRequestsEnabled());
    // This leaves a pending request that the next "$request_proc" consumes.
    EXPECT_EQ(Command("$request", {"ping"}), 1);
    EXPECT_TRUE(player->HasPendingRequest());
    EXPECT_EQ(Command("$request_proc"), 2);  // the handler's answer
    EXPECT_EQ(Command("$request", {"ping", "arg"}), 1);
    EXPECT_EQ(Command("$request_proc"), 2);
    // A "$request" without an argument reaches the handler as an empty string, not as null.
    EXPECT_EQ(calls, (std::vector<std::string>{"", "arg"}));
    VeskScenarioTestAccess::RunDepth(*player) = 0;
}

// Sub-label names resolve only inside the current big label. From A, "b1" is not found and "B.b1"
// belongs to another label. A closed label like C can be entered by "$go" only from within itself,
// and from inside C no big label can be reached.
TEST_F(ScenarioSequence, GoKeepsItsLabelRulesWithTheirMessages)
{
    const struct {
        const char* from;
        const char* to;
        int32_t result;
        const char* landed;
        const char* message;
    } cases[] = {
        {"A", "B", 1, "B", nullptr},                // other big label
        {"A", "a1", 1, "A.a1", nullptr},            // own sub-label
        {"A", "b1", 0, "A", "file[j(1):1] go:指定ラベルが見つからない:(b1);"},
        {"A", "B.b1", 0, "A", "file[j(1):1] go:飛び先が、他の大ラベルまたはサブラベルに属している(B.b1)"},
        {"A", "C", 0, "A", "file[j(1):1] go:飛び先が、サブラベルです(C)"},
        {"C", "c1", 1, "C.c1", nullptr},
        {"C", "B", 0, "C", "file[j(5):5] go:サブラベル内から、大ラベルへのgoはできません(B)"},
        {"C", "A.a1", 0, "C", "file[j(5):5] go:飛び先が、他の大ラベルまたはサブラベルに属している(A.a1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        ASSERT_EQ(player->Start(c.from), S_OK);
        TakeMessages();
        EXPECT_EQ(Command("$go", {c.to}), c.result);
        EXPECT_EQ(Current(), c.landed);
        EXPECT_EQ(TakeMessages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        // Check-only: the same message, no move.
        ASSERT_EQ(player->Start(c.from), S_OK);
        TakeMessages();
        EXPECT_EQ(Command("$go", {c.to}, true), c.result);
        // The result matches the run, but check-only never moves the frame.
        EXPECT_EQ(Current(), c.from);
        EXPECT_EQ(TakeMessages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

TEST_F(ScenarioSequence, GosubMovesTheCallerThenCallsAClosedLabel)
{
    ASSERT_EQ(player->Start("A"), S_OK);
    TakeMessages();
    // The return label moves the caller to A.a1 first; the call then pushes a frame at C.c1. After
    // that the stack bottom holds the return position and the top holds the callee.
    EXPECT_EQ(Command("$gosub", {"C.c1", "a1"}), 1);
    ASSERT_EQ(player->GetCallStack().size(), 2u);
    EXPECT_EQ(Current(), "C.c1");
    EXPECT_EQ(player->GetCallStack().front().label.fullName, "A.a1");
    EXPECT_EQ(Command("$return"), 1);
    EXPECT_EQ(Current(), "A.a1");

    // Kind 1 and kind 2 targets: the caller has already moved.
    for (const char* target : {"B", "B.b1"}) {
        SCOPED_TRACE(target);
        ASSERT_EQ(player->Start("A"), S_OK);
        TakeMessages();
        // The caller is moved before the target's kind is checked. The message therefore carries
        // A.a1's row 2, and the moved position stays after the refusal.
        EXPECT_EQ(Command("$gosub", {target, "a1"}), 0);
        EXPECT_EQ(Current(), "A.a1");
        EXPECT_EQ(player->GetCallStack().size(), 1u);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[j(2):2] gosub:飛び先ラベルがサブラベルではありません(" +
                                                           std::string(target) + ")"});
    }
    ASSERT_EQ(player->Start("A"), S_OK);
    TakeMessages();
    // Unlike "$go", the target is not resolved against the caller's big label: "c1" alone is not
    // found.
    EXPECT_EQ(Command("$gosub", {"c1", "a1"}), 0);  // the full name is needed
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[j(2):2] gosub:飛び先ラベルが見つからない(c1)"});
}

TEST_F(ScenarioSequence, GosubWithoutReturnLabelMakesNoCall)
{
    ASSERT_EQ(player->Start("A"), S_OK);
    TakeMessages();
    // Calling would leave the caller on this row, to call again after
    // every return: reported, and no call is made.
    EXPECT_EQ(Command("$gosub", {"C", "nowhere"}), 0);
    EXPECT_EQ(player->GetCallStack().size(), 1u);
    EXPECT_EQ(Current(), "A");
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"file[j(1):1] go:指定ラベルが見つからない:(nowhere);",
                                                        "file[j(1):1] gosub:戻り先ラベル設定失敗(nowhere)"}));
    // Check-only still checks the target.
    EXPECT_EQ(Command("$gosub", {"D", "nowhere"}, true), 0);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"file[j(1):1] go:指定ラベルが見つからない:(nowhere);",
                                                        "file[j(1):1] gosub:戻り先ラベル設定失敗(nowhere)",
                                                        "file[j(1):1] gosub:飛び先ラベルが見つからない(D)"}));
    // With both labels valid, the check answers 1 but makes no call and does not move the caller.
    EXPECT_EQ(Command("$gosub", {"C", "a1"}, true), 1);
    EXPECT_EQ(Current(), "A");
    EXPECT_EQ(player->GetCallStack().size(), 1u);
}

TEST_F(ScenarioSequence, RefusesCallsBeyondTenThousandFrames)
{
    ASSERT_EQ(player->Start("A"), S_OK);
    auto& stack = VeskScenarioTestAccess::CallStack(*player);
    const ExecFrame top = stack.back();
    // Copies of the top frame take the stack to 9999, so exactly one more call fits under the
    // limit of 10000.
    while (stack.size() < 9999)
        stack.push_back(top);
    EXPECT_EQ(Command("$gosub", {"C", "a1"}), 1);
    EXPECT_EQ(stack.size(), 10000u);
    TakeMessages();
    // At 10000 frames the call is refused before the caller moves to c1. Current stays C, and the
    // message carries C's row 5.
    EXPECT_EQ(Command("$gosub", {"C", "c1"}), 0);
    EXPECT_EQ(stack.size(), 10000u);
    EXPECT_EQ(Current(), "C");
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[j(5):5] gosub:呼び出しが深すぎます(C)"});
}

TEST_F(ScenarioSequence, MacroStoresAllNineArguments)
{
    ASSERT_EQ(player->Start("A"), S_OK);
    SetTreeString(player->GetGameNode(), "define/arg5", "stale");
    // Arguments after the two labels go to define/arg1 onward. Here x, "", z fill arg1 to arg3,
    // and arg4 to arg9 are cleared; arg5 therefore loses "stale".
    EXPECT_EQ(Command("$macro", {"C", "a1", "x", "", "z"}), 1);
    EXPECT_EQ(Current(), "C");
    const char* expected[] = {"x", "", "z", "", "", "", "", "", ""};
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(GameString(("define/arg" + std::to_string(i)).c_str()), expected[i - 1]) << i;
    // Check-only writes nothing.
    SetTreeString(player->GetGameNode(), "define/arg1", "kept");
    // Check-only leaves every define/arg item as it was.
    EXPECT_EQ(Command("$macro", {"C", "c1", "y"}, true), 1);
    EXPECT_EQ(GameString("define/arg1"), "kept");
}

TEST_F(ScenarioSequence, ReturnExitAndEventReturn)
{
    ASSERT_EQ(Append("r", Csv({"%line%,%seq%,%text%", "1,@out,", "2,$return,", "3,,never", "4,@quit,",
                               "5,$exit,", "6,,never", "7,@bye,", "8,$EXIT bye,", "9,@ev,", "10,$event_return,",
                               "11,,shown"})),
              S_OK);
    // Shows that a plain "$exit" overwrites an earlier exit code with the empty string.
    SetTreeString(root.Get(), "exit/code", "old");
    // A "$return" with only the start frame on the stack empties it, and the run ends before
    // "never" is shown.
    RunFrom("out");
    EXPECT_TRUE(player->IsCallStackEmpty());
    EXPECT_TRUE(Events("page").empty());
    RunFrom("quit");
    EXPECT_EQ(TreeString(root.Get(), "exit/code"), "");
    EXPECT_TRUE(Events("page").empty());
    RunFrom("bye");
    EXPECT_EQ(TreeString(root.Get(), "exit/code"), "bye");
    // Normal play: "$event_return" does nothing; in a replay it returns.
    RunFrom("ev");
    EXPECT_EQ(PageTexts(), std::vector<std::string>{"shown"});
    ASSERT_EQ(player->Start("ev"), S_OK);
    EXPECT_EQ(Command("$event_return"), 1);
    EXPECT_EQ(Current(), "ev");
    // Setting "%memory%" to 1 marks a replay, in which "$event_return" pops the frame; check-only
    // still does not.
    ASSERT_EQ(player->SetFlag("%memory%", 1), S_OK);
    EXPECT_EQ(Command("$event_return", {}, true), 1);
    EXPECT_EQ(Current(), "ev");
    EXPECT_EQ(Command("$event_return"), 1);
    EXPECT_TRUE(player->IsCallStackEmpty());
}

TEST_F(ScenarioSequence, TrueAndFalseSkipTheRestOfTheLineGroup)
{
    const std::string d = kDown;
    ASSERT_EQ(Append("t", Csv({"%line%,%seq%,%text%", "1,@t,", "2,\"$cmp 0,==,1\",", d + ",$true,",
                               d + ",,true one", d + ",$false,", d + ",,false one", "3,\"$cmp 1,==,1\",",
                               d + ",$true,", d + ",,true two", d + ",$false,", d + ",,false two",
                               "4,\"$cmp 1,==,0\",", d + ",$TRUE,", "5,,next group"})),
              S_OK);
    RunFrom("t");
    EXPECT_EQ(PageTexts(), (std::vector<std::string>{"false one", "true two", "next group"}));
}

TEST_F(ScenarioSequence, BlocksNestAndRestoreTheirFlag)
{
    const std::string d = kDown;
    ASSERT_EQ(Append("b", Csv({"%line%,%seq%,%text%", "1,@b,", "2,\"$cmp 0,==,1\",", d + ",$true_begin,",
                               d + ",$false_begin,", d + ",,inner", d + ",$false_end,", d + ",,skipped",
                               d + ",$true_end,", d + ",$false_begin,", d + ",\"$cmp 1,==,1\",",
                               d + ",,in false block", d + ",$false_end,", d + ",$false_begin,", d + ",,again",
                               d + ",$false_end,", "3,,after"})),
              S_OK);
    RunFrom("b");
    // The true block is skipped whole, nested false block included. The false block then runs, and
    // the "$cmp" inside it sets the flag true. "$false_end" puts back the false value, so the
    // second false block runs and shows "again".
    EXPECT_EQ(PageTexts(), (std::vector<std::string>{"in false block", "again", "after"}));
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ScenarioSequence, ScopeErrorsStopAtTheLineGroupAndTheSection)
{
    const std::string d = kDown;
    ASSERT_EQ(Append("s", Csv({"%line%,%seq%,%text%", "1,@s,", "2,$true_end,", "3,\"$cmp 0,==,1\",",
                               d + ",$false_end,", d + ",$true_begin,", d + ",,skipped", "4,,numbered",
                               "5,\"$gosub sub,back\",", "6,*back,", "7,,returned", "8,&sub,",
                               "9,\"$cmp 0,==,1\",", d + ",$false_begin,", d + ",$true_begin,", d + ",,inside"})),
              S_OK);
    // The flag starts true, so the "$true_end" in row 2 has no open block to close, whatever the
    // flag.
    SetTreeInt(player->GetGameNode(), "flags/%cmp_flag%", 1);
    RunFrom("s");
    // The unclosed block in the subroutine stops at the end of its section:
    // the caller goes on at its return label.
    EXPECT_EQ(PageTexts(), (std::vector<std::string>{"numbered", "returned"}));
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{
                                  "file[s(2):2] $true_end:スコープ対応が異常です",
                                  "file[s(4):3] $false_end:スコープ対応が異常です",
                                  "file[s(7):3] $true_begin:スコープ対応が異常です",
                                  "file[s(15):9] $true_begin:スコープ対応が異常です",
                              }));
}

TEST_F(ScenarioSequence, TrueAtTheEndOfASubroutineReturns)
{
    const std::string d = kDown;
    ASSERT_EQ(Append("e", Csv({"%line%,%seq%,%text%", "1,@m,", "2,\"$gosub sub,back\",", "3,*back,",
                               "4,,back again", "5,&sub,", "6,\"$cmp 0,==,1\",", d + ",$true,"})),
              S_OK);
    // The failed compare makes "$true" skip past the end of the closed section. That counts as the
    // end of the subroutine, so the call returns to "back" without a scope error.
    RunFrom("m");
    EXPECT_EQ(PageTexts(), std::vector<std::string>{"back again"});
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ScenarioSequence, GoLabelLineFindsTheRowOfALine)
{
    const std::string d = kDown;
    ASSERT_EQ(Append("g", Csv({"%line%,%seq%,%text%", "1,,pre", "2,,pre two", "3,@G,", "4,,a", d + ",,b",
                               "5,*g1,", "6,,c"})),
              S_OK);
    EXPECT_EQ(player->GoLabelLine("G", 6), S_OK);  // past the end of the label
    EXPECT_EQ(Current(), "G");
    EXPECT_EQ(CurrentRow(), 7);
    EXPECT_EQ(player->GetCurrentFrame()->line, 6);
    EXPECT_EQ(player->GoLabelLine("G", 42), VESK_E_FAIL);
    EXPECT_EQ(Current(), "G");  // entered all the same
    // A line that no row of G carries fails, but it leaves the frame entered at G's own row 3.
    EXPECT_EQ(CurrentRow(), 3);
    EXPECT_EQ(player->GoLabelLine("nowhere", 1), VESK_E_FAIL);

    const struct {
        const char* file;
        int32_t row;
        HRESULT result;
        const char* label;
        int32_t landed;
    } cases[] = {
        {"G", 2, S_OK, "__label_1__", 2},  // above the first label: the file's own
        {"g", 5, S_OK, "G", 4},            // a "↓" row: the row of the line above it
        {"g", 7, S_OK, "G.g1", 7},
        {"g", 8, VESK_E_FAIL, nullptr, 0},
        {"g", INT32_MAX, VESK_E_FAIL, nullptr, 0},
        {"g", -3, VESK_E_FAIL, nullptr, 0},
        {"h", 2, VESK_E_FAIL, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.row));
        ASSERT_EQ(player->Start("G.g1"), S_OK);
        // The file name matches in any letter case ("G" finds "g"). The row counts from the file's
        // first data row: rows above the first label fall under the file's implicit label, here
        // "__label_1__" because "j" took number 0. Rows outside 1 to 7 fail.
        EXPECT_EQ(player->GoFileLine(c.file, c.row), c.result);
        if (c.label == nullptr)
            continue;
        EXPECT_EQ(Current(), c.label);
        EXPECT_EQ(CurrentRow(), c.landed);
    }
}
