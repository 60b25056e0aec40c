// Labels and jumps of the scenario player: going to a label (with the
// rules that keep a jump inside its label), entering a label as the first
// frame of a nested run, returning from a label section and leaving the
// script.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"
#include "scenario/ScenarioTree.h"

// These public entry points run in execute mode (checkOnly false); the script check calls the
// underlying methods with checkOnly true.
bool VeskScenario::IsCallStackEmpty() { return m_callStack.empty(); }
HRESULT VeskScenario::Go(const char* label) { return GoLabel(label, false); }
HRESULT VeskScenario::Return() { return PopFrame(false); }
HRESULT VeskScenario::Exit(const char* code) { return ExitLabel(code, false); }
HRESULT VeskScenario::GoEx(const char* label) { return GoLabelEx(label, false); }

// The name is looked up first as "<current big label>.<name>", then as given. From big label "A",
// go "x" finds "A.x" before a top-level "x". On an empty call stack a blank frame is pushed, the
// scoped lookup and the placement rules are skipped, and the label is entered into that new frame.
HRESULT VeskScenario::GoLabel(const char* name, bool checkOnly)
{
    const std::string wanted = name ? name : "";
    const bool fresh = m_callStack.empty();
    if (fresh)
        m_callStack.emplace_back();
    ExecFrame& frame = m_callStack.back();

    auto target = m_labels.end();
    if (!fresh)
        target = m_labels.find(frame.label.bigName + "." + wanted);
    if (target == m_labels.end())
        target = m_labels.find(wanted);
    if (target == m_labels.end()) {
        ScriptErrorf("go:指定ラベルが見つからない:(%s);", wanted.c_str());
        return VESK_E_FAIL;
    }
    const LabelInfo& label = target->second;
    // A target without a sub name is a big label. It cannot be reached from inside a closed label,
    // and it cannot itself be a closed label. A target with a sub name must belong to the current
    // frame's big label.
    if (!fresh) {
        if (label.subName.empty()) {
            if (frame.label.kind == SC_LABEL_CLOSED || frame.label.kind == SC_LABEL_CLOSED_SUB) {
                ScriptErrorf("go:サブラベル内から、大ラベルへのgoはできません(%s)", wanted.c_str());
                return VESK_E_FAIL;
            }
            if (label.kind == SC_LABEL_CLOSED || label.kind == SC_LABEL_CLOSED_SUB) {
                ScriptErrorf("go:飛び先が、サブラベルです(%s)", wanted.c_str());
                return VESK_E_FAIL;
            }
        } else if (label.bigName != frame.label.bigName) {
            ScriptErrorf("go:飛び先が、他の大ラベルまたはサブラベルに属している(%s)", wanted.c_str());
            return VESK_E_FAIL;
        }
    }
    // In check mode only the lookup and the rules run; the frame is left untouched.
    if (!checkOnly) {
        const LabelInfo copy = label;
        EnterLabelRecord(copy);
    }
    return S_OK;
}

// Resolves the name in the same order as GoLabel but applies none of its placement rules.
HRESULT VeskScenario::GoLabelEx(const char* name, bool checkOnly)
{
    const std::string wanted = name ? name : "";
    const bool fresh = m_callStack.empty();
    if (fresh)
        m_callStack.emplace_back();
    ExecFrame& frame = m_callStack.back();

    auto target = m_labels.end();
    if (!fresh)
        target = m_labels.find(frame.label.bigName + "." + wanted);
    if (target == m_labels.end())
        target = m_labels.find(wanted);
    if (target == m_labels.end()) {
        ScriptErrorf("go:指定ラベルが見つからない:(%s);", wanted.c_str());
        return VESK_E_FAIL;
    }
    if (!checkOnly) {
        const LabelInfo copy = target->second;
        EnterLabelRecord(copy);
    }
    return S_OK;
}

HRESULT VeskScenario::PopFrame(bool checkOnly)
{
    if (checkOnly)
        return S_OK;
    // Popping an empty stack is tolerated. Continual effects are pruned afterwards because page
    // effects record the stack depth they were created at.
    if (!m_callStack.empty())
        m_callStack.pop_back();
    PruneContinualEffects();
    return S_OK;
}

HRESULT VeskScenario::ExitLabel(const char* code, bool checkOnly)
{
    if (checkOnly)
        return S_OK;
    // The whole stack is dropped and the code is left in the root tree under "exit/code". A null
    // code is stored as an empty string.
    m_callStack.clear();
    SetTreeString(m_root.Get(), "exit/code", code ? code : "");
    PruneContinualEffects();
    return S_OK;
}
