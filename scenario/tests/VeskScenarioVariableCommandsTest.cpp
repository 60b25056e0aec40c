// Variable commands and comparisons: arithmetic with wrap-around (expected
// values are 32-bit two's-complement arithmetic worked by hand), division
// by zero, the operand rule and the value rule, "$frand" on the run time's
// generator, the tree commands, and every comparison operator.
#include <gtest/gtest.h>

#include <climits>

#include "ScenarioCommandFixture.h"
#include "platform/CrtRand.h"

// The fixture starts the script "v" at its label and defines x = 0, x7 = 5, zero = 0 and seven =
// 7. It then drains the set-up messages, so each test sees only its own.
class ScenarioVariables : public ScenarioCommandTest {
protected:
    void SetUp() override
    {
        ScenarioCommandTest::SetUp();
        ASSERT_EQ(Append("v", Csv({"%line%,%seq%,%text%", "1,@v,"})), S_OK);
        ASSERT_EQ(player->Start("v"), S_OK);
        player->DefineFlag("x", true, 0, true);
        player->DefineFlag("x7", true, 5, true);
        player->DefineFlag("zero", true, 0, true);
        player->DefineFlag("seven", true, 7, true);
        TakeMessages();
    }
};

TEST_F(ScenarioVariables, ArithmeticAndOperands)
{
    const std::string undefined = "定義されていない変数が参照されました(nope)";
    const struct {
        const char* name;
        int32_t start;
        const char* command;
        const char* operand;
        int32_t expected;
        bool messageExpected;
    } cases[] = {
        {"divide truncates toward zero", -7, "$fdiv", "2", -3, false},
        {"remainder keeps the dividend's sign", -7, "$fmod", "2", -1, false},
        {"add wraps", INT32_MAX, "$fadd", "1", INT32_MIN, false},
        {"subtract wraps", INT32_MIN, "$fsub", "1", INT32_MAX, false},
        {"multiply wraps", 65536, "$FMUL", "65536", 0, false},
        {"multiply negative", -3, "$fmul", "7", -21, false},
        {"smallest by -1 wraps to itself", INT32_MIN, "$fdiv", "-1", INT32_MIN, false},
        {"its remainder is 0", INT32_MIN, "$fmod", "-1", 0, false},
        {"value rule: a variable", 1, "$fadd", "x7", 6, false},
        {"value rule: +7", 1, "$fadd", "+7", 8, false},
        {"value rule: undefined adds 0 silently", 1, "$fadd", "nope", 1, false},
        {"operand rule: +7", 1, "$fset", "+7", 7, false},
        {"operand rule: x7 names a variable", 1, "$fset", "x7", 5, false},
        {"operand rule: -x is a number", 1, "$fset", "-x", 0, false},
        {"operand rule: undefined reports and gives 0", 1, "$fset", "nope", 0, true},
        {"frand of 0", 9, "$frand", "0", 0, false},
        {"frand of 1", 9, "$frand", "1", 0, false},
        {"frand of -1", 9, "$frand", "-1", 0, false},
    };
    // Each case runs twice. First it runs for real. Then it runs in check-only mode, which must
    // return 1, leave x at its start value and report nothing. This holds even for the undefined
    // operand that was reported on the real run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(player->SetFlag("x", c.start), S_OK);
        EXPECT_EQ(Command(c.command, {"x", c.operand}), 1);
        EXPECT_EQ(Flag("x"), c.expected);
        const std::vector<std::string> messages = TakeMessages();
        // An ASSERT, so messages[0] is only read when it exists.
        ASSERT_EQ(messages.size(), c.messageExpected ? 1u : 0u);
        if (c.messageExpected) {
            EXPECT_NE(messages[0].find(undefined), std::string::npos) << messages[0];
        }
        // Check-only changes nothing.
        ASSERT_EQ(player->SetFlag("x", c.start), S_OK);
        EXPECT_EQ(Command(c.command, {"x", c.operand}, true), 1);
        EXPECT_EQ(Flag("x"), c.start);
        EXPECT_TRUE(TakeMessages().empty());
    }
}

TEST_F(ScenarioVariables, DivisionByZeroIsReportedAndChangesNothing)
{
    // Dividing by zero returns 0 and leaves x at 12. The message names the command and the operand
    // variable.
    for (const char* command : {"$fdiv", "$fmod"}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(player->SetFlag("x", 12), S_OK);
        EXPECT_EQ(Command(command, {"x", "zero"}), 0);
        EXPECT_EQ(Flag("x"), 12);
        EXPECT_EQ(TakeMessages(),
                  std::vector<std::string>{"file[v(1):1] " + std::string(command) + ":0で割ることはできません(zero)"});
    }
    // The variable itself undefined: reported by the read, counted as 0.
    EXPECT_EQ(Command("$fadd", {"ghost", "1"}), 1);
    const std::vector<std::string> messages = TakeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("定義されていない変数が参照されました(ghost)"), std::string::npos);
}

TEST_F(ScenarioVariables, RandomDrawsFromTheRunTimeGenerator)
{
    // The same seed gives the run time's sequence; the command takes the
    // remainder of each draw.
    CrtSrand(11);
    std::vector<int32_t> expected;
    for (int i = 0; i < 4; ++i)
        expected.push_back(CrtRand() % 6);
    CrtSrand(11);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Command("$frand", {"x", "6"}), 1);
        EXPECT_EQ(Flag("x"), expected[size_t(i)]) << i;
    }
    CrtSrand(11);
    const int32_t draw = CrtRand();
    CrtSrand(11);
    // Any draw other than INT32_MIN itself has a magnitude below 2^31. Its remainder by INT32_MIN
    // is therefore the draw unchanged.
    EXPECT_EQ(Command("$frand", {"x", "-2147483648"}), 1);
    EXPECT_EQ(Flag("x"), draw);
}

TEST_F(ScenarioVariables, TreeCommandsMoveIntegersOnly)
{
    IGCDBNode* global = player->GetGlobalNode();
    IGCDBNode* table = player->GetTableNode();
    IGCDBNode* game = player->GetGameNode();
    SetTreeInt(global, "stats/runs", 4);
    SetTreeString(global, "stats/name", "text");
    SetTreeInt(table, "limits/max", 99);
    SetTreeInt(game, "local/count", 3);

    ASSERT_EQ(player->SetFlag("x", 1), S_OK);
    // Each get command reads from its own tree: global, table, or the game node for local. The
    // operand path is taken as it stands.
    EXPECT_EQ(Command("$fcdb_get_global", {"x", "stats/runs"}), 1);
    EXPECT_EQ(Flag("x"), 4);
    EXPECT_EQ(Command("$fcdb_get_table", {"x", "limits/max"}), 1);
    EXPECT_EQ(Flag("x"), 99);
    EXPECT_EQ(Command("$fcdb_get_local", {"x", "local/count"}), 1);
    EXPECT_EQ(Flag("x"), 3);
    EXPECT_EQ(Command("$fcdb_get_global", {"x", "stats/name"}), 1);  // a string: nothing
    // A string item or a missing path leaves x as it was, so it stays 3 from the local read.
    EXPECT_EQ(Command("$fcdb_get_global", {"x", "stats/none"}), 1);
    EXPECT_EQ(Flag("x"), 3);

    // Set commands take the operand by its variable value: seven gives 7 and x7 gives 5. The value
    // is written only into an integer item that already exists.
    EXPECT_EQ(Command("$fcdb_set_global", {"stats/runs", "seven"}), 1);
    EXPECT_EQ(TreeInt(global, "stats/runs"), 7);
    EXPECT_EQ(Command("$fcdb_set_table", {"limits/max", "-5"}), 1);
    EXPECT_EQ(TreeInt(table, "limits/max"), -5);
    EXPECT_EQ(Command("$fcdb_set_local", {"local/count", "x7"}), 1);
    EXPECT_EQ(TreeInt(game, "local/count"), 5);
    // Never created, never retyped.
    EXPECT_EQ(Command("$fcdb_set_global", {"stats/missing", "1"}), 1);
    EXPECT_EQ(global->GetData("stats/missing"), nullptr);
    EXPECT_EQ(Command("$fcdb_set_global", {"stats/name", "1"}), 1);
    EXPECT_EQ(TreeString(global, "stats/name"), "text");
    EXPECT_TRUE(TakeMessages().empty());
    // Check-only: nothing moves.
    EXPECT_EQ(Command("$fcdb_set_global", {"stats/runs", "1"}, true), 1);
    EXPECT_EQ(TreeInt(global, "stats/runs"), 7);
}

TEST_F(ScenarioVariables, ComparisonsByEveryOperator)
{
    const struct {
        const char* left;
        const char* op;
        const char* right;
        int32_t expected;
    } cases[] = {
        {"5", ">", "3", 1},  {"3", ">", "5", 0},       {"5", "==", "5", 1}, {"5", "==", "4", 0},
        {"5", "!=", "4", 1}, {"5", "!=", "5", 0},      {"-1", "<", "0", 1}, {"0", "<", "-1", 0},
        {"4", "<=", "4", 1}, {"5", "<=", "4", 0},      {"4", ">=", "4", 1}, {"3", ">=", "4", 0},
        {"zero", "||", "seven", 1}, {"zero", "&&", "seven", 0}, {"seven", "&&", "+1", 1},
        {"zero", "||", "0", 0}, {"-2147483648", "<", "2147483647", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " " + c.op + " " + c.right);
        // %cmp_flag% is preset to 5, so a result of 0 or 1 shows that $cmp wrote it.
        SetTreeInt(player->GetGameNode(), "flags/%cmp_flag%", 5);
        EXPECT_EQ(Command("$cmp", {c.left, c.op, c.right}), 1);
        EXPECT_EQ(CompareFlag(), c.expected);
    }
    SetTreeInt(player->GetGameNode(), "flags/%cmp_flag%", 5);
    // "=<" is no operator: the command returns 0, reports it, and leaves the flag at 5.
    EXPECT_EQ(Command("$cmp", {"1", "=<", "2"}), 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[v(1):1] $cmp:演算子が異常です"});
    EXPECT_EQ(CompareFlag(), 5);
    // Check-only evaluates (and reports) but writes no flag.
    EXPECT_EQ(Command("$cmp", {"nope", "==", "1"}, true), 1);
    EXPECT_EQ(CompareFlag(), 5);
    EXPECT_EQ(TakeMessages().size(), 1u);
    EXPECT_EQ(Command("$cmp", {"1", "<>", "2"}, true), 0);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"file[v(1):1] $cmp:演算子が異常です"});
}

TEST_F(ScenarioVariables, AndAndOrCombineWithTheFlag)
{
    const struct {
        const char* command;
        int32_t before;
        const char* right;  // compared with 1 by "=="
        int32_t expected;
    } cases[] = {
        {"$and_cmp", 0, "1", 0}, {"$and_cmp", 1, "1", 1}, {"$and_cmp", 1, "2", 0},
        {"$or_cmp", 0, "2", 0},  {"$or_cmp", 0, "1", 1},  {"$OR_CMP", 1, "2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " after " + std::to_string(c.before));
        // The first $cmp sets the flag to the "before" value, since 1 == 1 gives 1 and 1 == 0
        // gives 0. For example, $and_cmp with before 1 and right "2" gives 1 && (1 == 2), which is
        // 0. The upper-case $OR_CMP matches as well.
        EXPECT_EQ(Command("$cmp", {"1", "==", c.before ? "1" : "0"}), 1);
        EXPECT_EQ(Command(c.command, {"1", "==", c.right}), 1);
        EXPECT_EQ(CompareFlag(), c.expected);
    }
}
