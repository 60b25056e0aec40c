// Jumps of part one: the label rules of Go from open and closed labels with
// their messages, GoEx without the rules, Return and Exit.
#include <gtest/gtest.h>

#include "ScenarioPlayerFixture.h"
#include "scenario/ScenarioTree.h"

namespace {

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

class ScenarioJumps : public ScenarioPlayerTest {
protected:
    void SetUp() override
    {
        ScenarioPlayerTest::SetUp();
        ASSERT_EQ(Append("j", Csv(kLabels)), S_OK);
    }

    std::string Current() { return player->GetCurrentFrame() ? player->GetCurrentFrame()->label.fullName : "<none>"; }
};

TEST_F(ScenarioJumps, GoKeepsJumpsInsideTheirLabel)
{
    const struct {
        const char* from;
        const char* to;
        HRESULT result;
        const char* landed;  // label of the frame afterwards
        const char* message;
    } cases[] = {
        {"A", "B", S_OK, "B", nullptr},
        {"A", "a1", S_OK, "A.a1", nullptr},
        {"A", "A.a1", S_OK, "A.a1", nullptr},
        {"A.a1", "a1", S_OK, "A.a1", nullptr},
        {"A", "C", VESK_E_FAIL, "A", "file[j(1):1] go:飛び先が、サブラベルです(C)"},
        {"A", "B.b1", VESK_E_FAIL, "A", "file[j(1):1] go:飛び先が、他の大ラベルまたはサブラベルに属している(B.b1)"},
        {"A", "C.c1", VESK_E_FAIL, "A", "file[j(1):1] go:飛び先が、他の大ラベルまたはサブラベルに属している(C.c1)"},
        {"C", "c1", S_OK, "C.c1", nullptr},
        {"C", "A", VESK_E_FAIL, "C", "file[j(5):5] go:サブラベル内から、大ラベルへのgoはできません(A)"},
        {"C.c1", "C", VESK_E_FAIL, "C.c1", "file[j(6):6] go:サブラベル内から、大ラベルへのgoはできません(C)"},
        {"A", "nowhere", VESK_E_FAIL, "A", "file[j(1):1] go:指定ラベルが見つからない:(nowhere);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        ASSERT_EQ(player->Start(c.from), S_OK);
        TakeMessages();
        EXPECT_EQ(player->Go(c.to), c.result);
        EXPECT_EQ(Current(), c.landed);
        EXPECT_EQ(TakeMessages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(player->GetCallStack().size(), 1u);
    }
}

TEST_F(ScenarioJumps, GoExIgnoresTheRulesAndEntersInPlace)
{
    ASSERT_EQ(player->Start("C"), S_OK);
    EXPECT_EQ(player->GoEx("A"), S_OK);
    EXPECT_EQ(Current(), "A");
    const ExecFrame& frame = player->GetCallStack().back();
    EXPECT_EQ(frame.row, 1);
    EXPECT_EQ(frame.line, 1);
    EXPECT_EQ(frame.spare, 0);
    EXPECT_EQ(frame.label.kind, 1);
    // The label is marked read at its own line.
    EXPECT_EQ(TreeInt(player->GetGlobalNode(), "labels/A"), 1);
    EXPECT_EQ(player->GoEx("missing"), VESK_E_FAIL);
    EXPECT_EQ(Current(), "A");
}

TEST_F(ScenarioJumps, ReturnAndExitEmptyTheStack)
{
    ASSERT_EQ(player->Start("A"), S_OK);
    EXPECT_EQ(player->Return(), S_OK);
    EXPECT_TRUE(player->IsCallStackEmpty());
    EXPECT_EQ(player->GetCurrentFrame(), nullptr);
    EXPECT_EQ(player->Return(), S_OK);  // nothing left: harmless

    ASSERT_EQ(player->Start("A"), S_OK);
    EXPECT_EQ(player->Exit("done"), S_OK);
    EXPECT_TRUE(player->IsCallStackEmpty());
    EXPECT_EQ(TreeString(player->GetRootNode(), "exit/code"), "done");
    EXPECT_EQ(player->Exit(nullptr), S_OK);
    EXPECT_EQ(TreeString(player->GetRootNode(), "exit/code"), "");
    // Check-only forms change nothing.
    ASSERT_EQ(player->Start("A"), S_OK);
    EXPECT_EQ(player->PopFrame(true), S_OK);
    EXPECT_EQ(player->ExitLabel("x", true), S_OK);
    EXPECT_EQ(player->GoLabel("B", true), S_OK);
    EXPECT_EQ(Current(), "A");
    EXPECT_EQ(TreeString(player->GetRootNode(), "exit/code"), "");
}

TEST_F(ScenarioJumps, ExitAndReturnPruneContinualEffectsOutOfScope)
{
    ASSERT_EQ(player->Start("A"), S_OK);
    IGCDBNode* page = player->GetPageNode();
    // Anchored in the frame of A at run depth 0: one kept, one not.
    for (const char* name : {"kept", "dropped"}) {
        const std::string base = std::string("effect/continual/") + name + "/sys/";
        SetTreeInt(page, (base + "stack_level").c_str(), 1);
        SetTreeInt(page, (base + "exec_count").c_str(), 0);
        SetTreeString(page, (base + "label").c_str(), "A");
        SetTreeInt(page, (base + "continual").c_str(), std::string(name) == "kept" ? 1 : 0);
    }
    // Same depth, same stack size, another big label: out of scope.
    ASSERT_EQ(player->Go("B"), S_OK);
    EXPECT_EQ(page->GetNode("effect/continual/dropped"), nullptr);
    ASSERT_NE(page->GetNode("effect/continual/kept"), nullptr);
    EXPECT_EQ(TreeInt(page, "effect/continual/kept/sys/continual"), 0);
    EXPECT_EQ(TreeString(page, "effect/continual/kept/sys/label"), "B");
    EXPECT_EQ(TreeInt(page, "effect/continual/kept/sys/stack_level"), 1);
    // A sub-label of the same big label keeps it in scope.
    ASSERT_EQ(player->Go("b1"), S_OK);
    ASSERT_NE(page->GetNode("effect/continual/kept"), nullptr);
    // Leaving the frame drops it (no longer continual).
    ASSERT_EQ(player->Return(), S_OK);
    EXPECT_EQ(page->GetNode("effect/continual/kept"), nullptr);
}
