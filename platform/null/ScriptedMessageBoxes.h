// Message boxes answered from a script, for tests: while one of these
// lives, every MessageBoxA is recorded and answered with the next scripted
// answer (the box's default button once the script runs out).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

class ScriptedMessageBoxes
{
public:
    struct Shown
    {
        HWND owner;
        std::string text;    // CP932, as given
        std::string caption; // CP932, as given
        UINT type;
    };

    explicit ScriptedMessageBoxes(std::deque<int> answers = {}) : answers_(std::move(answers))
    {
        SetMessageBoxHookForTesting(
            [this](HWND owner, const std::string& text, const std::string& caption, UINT type) {
                shown_.push_back({owner, text, caption, type});
                if (answers_.empty())
                    return DefaultMessageBoxAnswer(type);
                int answer = answers_.front();
                answers_.pop_front();
                return answer;
            });
    }
    ~ScriptedMessageBoxes() { SetMessageBoxHookForTesting({}); }
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    void Answer(int id) { answers_.push_back(id); }
    const std::vector<Shown>& shown() const { return shown_; }

private:
    std::deque<int> answers_;
    std::vector<Shown> shown_;
};
