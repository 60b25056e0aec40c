// Subroutine calls and positions restored from a label and line number
// (loading a game) or from a file and row (the debug mode's run from a
// row).
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"
#include "platform/CrtNumbers.h"
#include "scenario/ScenarioText.h"
#include "scenario/ScriptMarks.h"

// Shorthand for a real call: runs the three-argument form with checkOnly false, so the call is
// made and not only checked.
HRESULT VeskScenario::GoSub(const char* target, const char* returnLabel)
{
    return GoSub(target, returnLabel, false);
}

// Runs GoLabel on the return label while the caller's frame is still on top. It then looks up the
// target, which must be a closed or closed-sub label, pushes a new frame and enters the target
// there. With checkOnly, the depth limit is not checked and a bad return label is reported but
// does not stop the check. Nothing is pushed.
HRESULT VeskScenario::GoSub(const char* target, const char* returnLabel, bool checkOnly)
{
    // Null names become empty strings so that the lookups and error messages below have text to
    // work with.
    const std::string wanted = target ? target : "";
    const std::string back = returnLabel ? returnLabel : "";
    // Calls that never return would grow the call stack without end.
    if (!checkOnly && m_callStack.size() >= kMaxCallDepth) {
        ScriptErrorf("gosub:呼び出しが深すぎます(%s)", wanted.c_str());
        return VESK_E_FAIL;
    }
    if (FAILED(GoLabel(back.c_str(), checkOnly))) {
        ScriptErrorf("gosub:戻り先ラベル設定失敗(%s)", back.c_str());
        // The caller would stay on its calling row and call again after
        // every return: the call is not made.
        if (!checkOnly)
            return VESK_E_FAIL;
    }
    auto found = m_labels.find(wanted);
    if (found == m_labels.end()) {
        ScriptErrorf("gosub:飛び先ラベルが見つからない(%s)", wanted.c_str());
        return VESK_E_FAIL;
    }
    if (found->second.kind != SC_LABEL_CLOSED && found->second.kind != SC_LABEL_CLOSED_SUB) {
        ScriptErrorf("gosub:飛び先ラベルがサブラベルではありません(%s)", wanted.c_str());
        return VESK_E_FAIL;
    }
    if (checkOnly)
        return S_OK;
    const LabelInfo label = found->second;
    // The frame is pushed before EnterLabelRecord, so the target is entered in the new frame and
    // the caller's frame keeps the return position set above.
    m_callStack.emplace_back();
    EnterLabelRecord(label);
    return S_OK;
}

HRESULT VeskScenario::GoLabelLine(const char* name, int32_t line)
{
    // An empty stack gets one frame here, so the label below has a frame to be entered into.
    if (m_callStack.empty())
        m_callStack.emplace_back();
    auto found = m_labels.find(name ? name : "");
    if (found == m_labels.end())
        return VESK_E_FAIL;
    const LabelInfo label = found->second;
    EnterLabelRecord(label);
    ExecFrame* frame = GetCurrentFrame();
    if (frame == nullptr || !frame->file || !frame->file->table.IsValid())
        return VESK_E_FAIL;
    const ScriptFile& file = *frame->file;
    const VeskCsvRead& table = *file.table;
    for (int32_t row = label.row; row < table.GetRowCount(); ++row) {
        // Rows holding the kDown mark are skipped before the cell is read as a number.
        if (table.GetCell(file.columns.line, row) == ScriptMark::kDown)
            continue;
        if (table.GetCellInt(file.columns.line, row) == line) {
            frame->row = row;
            frame->line = line;
            return S_OK;
        }
    }
    return VESK_E_FAIL;
}

// Finds the file by name, ignoring ASCII case, and works out the label key and line for the row.
// GoLabelLine then does the move.
HRESULT VeskScenario::GoFileLine(const char* fileName, int32_t row)
{
    const std::string wanted = fileName ? fileName : "";
    std::shared_ptr<ScriptFile> file;
    // The first entry whose name matches wins.
    for (const auto& entry : m_files) {
        if (entry.second && EqualsIgnoreAsciiCase(entry.second->name, wanted)) {
            file = entry.second;
            break;
        }
    }
    if (!file || !file->table.IsValid())
        return VESK_E_FAIL;
    const VeskCsvRead& table = *file->table;
    // Rows come from the debug channel: one outside the file is refused
    // instead of walked up from.
    if (row < 0 || row >= table.GetRowCount())
        return VESK_E_FAIL;

    int32_t line = 0;
    bool haveSub = false;
    std::string subName;
    bool haveBig = false;
    std::string bigName;
    // Walks up from the row, never reaching the header row 0. The nearest numbered line cell gives
    // the line, and the nearest "*" cell gives the sub name. The walk stops at the first "@" or
    // "&" cell. Example: "*intro" on row 18 and "@main" on row 5, walked from row 20, gives the
    // key "main.intro". If no numbered cell is met, the line stays 0.
    for (int32_t r = row; r >= 1; --r) {
        if (line == 0) {
            const std::string cell = table.GetCell(file->columns.line, r);
            if (!cell.empty() && cell != ScriptMark::kDown)
                line = CrtAtoi(cell.c_str());
        }
        const std::string seq = table.GetCell(file->columns.seq, r);
        if (seq.empty())
            continue;
        if (seq[0] == '*' && !haveSub) {
            haveSub = true;
            subName = seq.substr(1);
        } else if (seq[0] == '@' || seq[0] == '&') {
            haveBig = true;
            bigName = seq.substr(1);
            break;
        }
    }

    std::string key;
    // A sub name found without a big label above it is dropped, and the label list decides
    // instead.
    if (haveBig) {
        key = bigName;
        if (haveSub)
            key += "." + subName;
    } else {
        // Picks this file's label with the largest row strictly below the row. When two share a
        // row, the later one in m_labels order wins. If none lies below, the first label of the
        // file in m_labels order is used.
        const LabelInfo* below = nullptr;
        const LabelInfo* first = nullptr;
        for (const auto& entry : m_labels) {
            const LabelInfo& label = entry.second;
            if (label.fileNumber != file->number)
                continue;
            if (first == nullptr)
                first = &label;
            if (label.row < row && (below == nullptr || label.row >= below->row))
                below = &label;
        }
        const LabelInfo* chosen = below != nullptr ? below : first;
        if (chosen == nullptr)
            return VESK_E_FAIL;
        key = chosen->fullName;
    }
    return GoLabelLine(key.c_str(), line);
}
