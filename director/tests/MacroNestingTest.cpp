// Macros called from a page's effect cell, through the real player and the
// test director on the harness: a macro whose page calls the macro again
// nests runs until the player refuses one, then every run unwinds and the
// script goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director/tests/DirectorFakes.h"
#include "director/tests/HarnessPainter.h"
#include "director/tests/TestDirector.h"
#include "kernel/VeskGlobals.h"
#include "platform/null/ManualClock.h"
#include "platform/null/ScriptedMessageBoxes.h"
#include "scenario/ScenarioTree.h"
#include "scenario/VeskScenario.h"
#include "storage/StorageCreators.h"
#include "storage/VeskMemStream.h"

namespace {

// Records the text and run depth of every page the player hands over.
class PageDirector final : public TestDirector {
public:
    VESK_SC_SEQ_RESULT ShowTextPage() override
    {
        if (IGScPlayer* player = GetPlayer()) {
            const auto* scenario = static_cast<VeskScenario*>(player);
            pages.push_back(TreeString(player->GetPageNode(), "text/text") + "@" +
                            std::to_string(scenario->GetRunDepth()));
        }
        return TestDirector::ShowTextPage();
    }
    std::vector<std::string> pages;
};

struct Case {
    const char* name;
    std::vector<std::string> rows;
};

}  // namespace

TEST(MacroNesting, AMacroCallingItselfFromItsPageIsStoppedAtTheRunDepthLimit)
{
    const Case cases[] = {
        {"a macro naming itself",
         {"%line%,%seq%,%effect%,%text%", "1,@start,,", "2,,<macro label=m>,outer", "3,,,after",
          "4,&m,,", "5,,<macro label=m>,self"}},
        {"two macros naming each other",
         {"%line%,%seq%,%effect%,%text%", "1,@start,,", "2,,<macro label=m>,outer", "3,,,after",
          "4,&m,,", "5,,<macro label=n>,self", "6,&n,,", "7,,<macro label=m>,self"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedManualClock clock{int64_t{1'000'000'000'000}};
        DirectorHarness harness;
        auto fakes = InstallFakeSeams();
        ScriptedMessageBoxes boxes;
        GlobalErrorReporter.enabled = true;
        ref_ptr<IGCDBNode> root = CreateCDBNode();
        root->GetOrCreateLong("global_savedata/init")->Set(1);
        ref_ptr<VeskScenario> player(new VeskScenario());
        ASSERT_EQ(player->Init(root.Get(), false), S_OK);
        std::string csv;
        for (size_t i = 0; i < c.rows.size(); ++i)
            csv += c.rows[i] + (i + 1 < c.rows.size() ? "\r\n" : "");
        ref_ptr<IGStream> stream(new VeskMemStream(csv.data(), uint32_t(csv.size())));
        ASSERT_EQ(player->AppendFile(stream.Get(), "main"), S_OK);
        ref_ptr<PageDirector> director(new PageDirector());
        director->Begin();
        director->text->textEffectMs = 0;
        harness.onFrame = [&](int32_t) {
            if (director->text->waitCursor)
                harness.Input().Tap(0x10000010);
        };
        ASSERT_EQ(player->Start("start"), S_OK);
        EXPECT_EQ(player->Run(director.Get()), S_OK);
        harness.onFrame = nullptr;

        // The outer page, one page for every nested run up to the limit,
        // then the row after the outer page.
        std::vector<std::string> expected{"outer@1"};
        for (int32_t depth = 2; depth <= VeskScenario::kMaxRunDepth; ++depth)
            expected.push_back("self@" + std::to_string(depth));
        expected.push_back("after@1");
        EXPECT_EQ(director->pages, expected);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_NE(boxes.shown()[0].text.find("マクロの呼び出しが深すぎます("), std::string::npos);
        EXPECT_EQ(player->GetRunDepth(), 0);
        EXPECT_TRUE(player->IsCallStackEmpty());
        GlobalErrorReporter.enabled = false;
        director->End();
        player->Term();
        RemoveFakeSeams();
    }
}
