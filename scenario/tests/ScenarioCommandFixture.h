// The scenario player fixture with a way to run one sequence command on
// its own: the command and parameters are written into the page tree as
// the run loop would, and the interpreter is called at the current frame.
#pragma once

#include <string>
#include <vector>

#include "ScenarioPlayerFixture.h"
#include "ScenarioStateFixture.h"
#include "scenario/ScenarioTree.h"

class ScenarioCommandTest : public ScenarioPlayerTest {
protected:
    // Runs a command at the current frame (started at a label before).
    int32_t Command(const std::string& command, const std::vector<std::string>& params = {},
                    bool checkOnly = false)
    {
        IGCDBNode* page = player->GetPageNode();
        page->DeleteNode("sequence");
        SetTreeString(page, "sequence/command", command.c_str());
        IGCDBDataStringArray* array = page->GetOrCreateStringArray("sequence/param");
        for (size_t i = 0; i < params.size(); ++i)
            array->Set(params[i].c_str(), int32_t(i));
        return player->ExecSequence(checkOnly);
    }

    // The director as the one of a run, for commands that show menus or
    // ask the director.
    void AttachDirector() { VeskScenarioTestAccess::Director(*player).Assign(director.Get()); }
    void DetachDirector() { VeskScenarioTestAccess::Director(*player) = ref_ptr<IGScDirector>(); }

    void TearDown() override
    {
        DetachDirector();
        ScenarioPlayerTest::TearDown();
    }

    std::string Current()
    {
        const ExecFrame* frame = player->GetCurrentFrame();
        return frame ? frame->label.fullName : "<none>";
    }
    int32_t CurrentRow()
    {
        const ExecFrame* frame = player->GetCurrentFrame();
        return frame ? frame->row : -1;
    }
    int32_t CompareFlag() { return TreeInt(player->GetGameNode(), "flags/%cmp_flag%"); }

    // Texts of the pages shown so far (the last field of each page line).
    std::vector<std::string> PageTexts() const
    {
        std::vector<std::string> texts;
        for (const std::string& line : Events("page"))
            texts.push_back(line.substr(line.rfind('\t') + 1));
        return texts;
    }

    // Starts at a label and runs until the run ends.
    void RunFrom(const char* label)
    {
        ASSERT_EQ(player->Start(label), S_OK);
        ASSERT_EQ(player->Run(director.Get()), S_OK);
    }
};
