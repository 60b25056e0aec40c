// A scenario player that went through Init (no global save file read or
// written, no tables unless a test writes them), the recording director and
// the counting application installed as the running one, script files fed
// from memory, and the message boxes of the run recorded in order.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/IGApp.h"
#include "kernel/VeskGlobals.h"
#include "kernel/ref_ptr.h"
#include "platform/null/ScriptedMessageBoxes.h"
#include "scenario/VeskCountingApp.h"
#include "scenario/VeskRecordingDirector.h"
#include "scenario/VeskScenario.h"
#include "storage/StorageCreators.h"
#include "storage/VeskMemStream.h"

// Rows joined into CSV text, each ended by CR LF except the last.
inline std::string Csv(const std::vector<std::string>& rows)
{
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        text += rows[i];
        if (i + 1 < rows.size())
            text += "\r\n";
    }
    return text;
}

// The "↓" mark as bytes.
inline const std::string kDown = "\x81\xAB";

class ScenarioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = CreateCDBNode();
        root->GetOrCreateLong("global_savedata/init")->Set(1);
        ASSERT_EQ(player->Init(root.Get(), false), S_OK);
        SetCurrentApp(app.Get());
        GlobalErrorReporter.enabled = true;
    }

    void TearDown() override
    {
        GlobalErrorReporter.enabled = false;
        SetCurrentApp(nullptr);
        player->Term();
    }

    HRESULT Append(const std::string& name, const std::string& csv)
    {
        std::string bytes = csv;
        ref_ptr<IGStream> stream(new VeskMemStream(bytes.data(), uint32_t(bytes.size())));
        return player->AppendFile(stream.Get(), name.c_str());
    }

    // The texts of the boxes shown so far, then forgotten.
    std::vector<std::string> TakeMessages()
    {
        std::vector<std::string> texts;
        for (const auto& shown : boxes->shown())
            texts.push_back(shown.text);
        // The old recorder goes first: going, it unhooks the boxes.
        boxes.reset();
        boxes = std::make_unique<ScriptedMessageBoxes>();
        return texts;
    }

    // Lines of the director that start with a prefix.
    std::vector<std::string> Events(const std::string& prefix = "") const
    {
        std::vector<std::string> lines;
        for (const std::string& line : director->events) {
            if (line.compare(0, prefix.size(), prefix) == 0)
                lines.push_back(line);
        }
        return lines;
    }

    int32_t Flag(const char* name) { return player->GetFlag(name); }

    std::string GameString(const char* path)
    {
        IGCDBData* item = player->GetGameNode() ? player->GetGameNode()->GetData(path) : nullptr;
        if (item == nullptr || item->GetType() != CDB_TYPE_STRING)
            return "<none>";
        return static_cast<IGCDBDataString*>(item)->Get();
    }

    std::unique_ptr<ScriptedMessageBoxes> boxes = std::make_unique<ScriptedMessageBoxes>();
    ref_ptr<VeskScenario> player{new VeskScenario()};
    ref_ptr<VeskRecordingDirector> director{new VeskRecordingDirector()};
    ref_ptr<VeskCountingApp> app{new VeskCountingApp()};
    ref_ptr<IGCDBNode> root;
};
