// The scenario player's run loop: classifying a row, passing labels,
// stepping to the next row and ending label sections, read marks, the
// scope of continual effects and the page step.
#include "scenario/VeskScenario.h"

#include <vector>

#include "kernel/VeskResult.h"
#include "scenario/ScenarioCellParsers.h"
#include "scenario/ScenarioText.h"
#include "scenario/ScenarioTree.h"
#include "scenario/ScriptMarks.h"
#include "storage/StorageCreators.h"

namespace {

// A page-less loop ("$go" back to its own label, or a "$gosub" whose
// return label lies above it and whose target is missing) would never reach
// the frame pump: after this many rows without a page, the run pumps one
// frame itself, so that a quit or a window message still gets through. At
// a few microseconds a row (some tens in the sanitizer build) the window
// keeps answering; nested runs (macros) count too, or a loop inside a macro
// could not be quit.
constexpr int32_t kRowsWithoutFrame = 2000;

std::string CellOf(const ExecFrame& frame, int32_t column, int32_t row)
{
    if (!frame.file || !frame.file->table.IsValid())
        return std::string();
    return frame.file->table->GetCell(column, row);
}

}  // namespace

void VeskScenario::RunLoop()
{
    if (m_runDepth == 1) {
        ResetRunStates();
        m_firstPage = 1;
    }

    int32_t rowsWithoutPage = 0;
    while (!m_callStack.empty()) {
        ExecFrame* frame = GetCurrentFrame();
        // A frame without a script (a blank entry left by a failed jump)
        // has no rows to run.
        if (!frame->file || !frame->file->table.IsValid()) {
            if (NextRow() == 2)
                break;
            continue;
        }

        const ScRowKind kind = ClassifyRow();
        int32_t step = 1;
        if (kind == SC_ROW_COMMENT) {
            step = NextRow();
        } else if (kind == SC_ROW_LABEL) {
            PassLabelRow();
            step = NextRow();
        } else if (kind == SC_ROW_SEQUENCE) {
            const std::shared_ptr<ScriptFile> file = frame->file;
            const int32_t row = frame->row;
            const int32_t result = ExecSequence(false);
            if (result == VESK_SC_SEQ_EXIT) {
                const std::string code = CurrentExitCode();
                Exit(code.c_str());
                break;
            }
            if (m_callStack.empty())
                break;
            AgeContinualEffects();
            ExecFrame* now = GetCurrentFrame();
            if (now->file == file && now->row == row)
                step = NextRow();
        } else {
            rowsWithoutPage = 0;
            const int32_t result = RunPageStep();
            if (result == VESK_SC_SEQ_EXIT) {
                const std::string code = CurrentExitCode();
                Exit(code.c_str());
                break;
            }
            AgeContinualEffects();
            step = NextRow();
        }
        if (step == 2)
            break;

        if (++rowsWithoutPage >= kRowsWithoutFrame) {
            rowsWithoutPage = 0;
            ++m_guardFrames;
            PumpOneFrame();
        }
    }

    if (m_runDepth == 1) {
        SetTreeInt(m_root.Get(), "avg/auto_play/state", 0);
        SetTreeInt(m_root.Get(), "avg/skip_to_menu/state", 0);
    }
}

ScRowKind VeskScenario::ClassifyRow()
{
    ExecFrame* frame = GetCurrentFrame();
    if (frame == nullptr || !frame->file)
        return SC_ROW_COMMENT;
    const ScriptFile& file = *frame->file;
    const VeskCsvRead& table = *file.table;
    if (CellOf(*frame, file.columns.line, frame->row) != ScriptMark::kDown)
        frame->line = table.GetCellInt(file.columns.line, frame->row);

    const std::string seq = table.GetCell(file.columns.seq, frame->row);
    const char first = seq.empty() ? '\0' : seq[0];
    if (first == '#')
        return SC_ROW_COMMENT;
    if (first == '@' || first == '&' || first == '*')
        return SC_ROW_LABEL;
    if (first != '$')
        return SC_ROW_TEXT;

    // After a format error the command and the parameters read so far are
    // used all the same.
    ParsedCommand parsed;
    SplitCsvCells(this, seq, parsed);
    if (IGCDBNode* page = m_page.Get()) {
        page->DeleteNode("sequence");
        SetTreeString(page, "sequence/command", parsed.command.c_str());
        IGCDBDataStringArray* params = page->GetOrCreateStringArray("sequence/param");
        for (size_t i = 0; params != nullptr && i < parsed.params.size(); ++i)
            params->Set(parsed.params[i].c_str(), int32_t(i));
    }
    return SC_ROW_SEQUENCE;
}

bool VeskScenario::NextRowLeavesSection()
{
    const ExecFrame* frame = GetCurrentFrame();
    if (frame == nullptr || !frame->file || !frame->file->table.IsValid())
        return true;
    const int32_t row = frame->row + 1;
    const ScriptFile& file = *frame->file;
    const VeskCsvRead& table = *file.table;
    if (row >= table.GetRowCount() || table.GetCellType(file.columns.line, row) == CSV_CELL_EMPTY)
        return true;
    const std::string seq = table.GetCell(file.columns.seq, row);
    const char first = seq.empty() ? '\0' : seq[0];
    const int32_t kind = frame->label.kind;
    if ((kind == SC_LABEL_BIG || kind == SC_LABEL_SUB) && first == '&')
        return true;
    if ((kind == SC_LABEL_CLOSED || kind == SC_LABEL_CLOSED_SUB) && (first == '&' || first == '@'))
        return true;
    return false;
}

const ExecFrame* VeskScenario::StepIntoBlockRow(const std::string& error)
{
    if (NextRowLeavesSection()) {
        ScriptErrorf("%s", error.c_str());
        NextRow();
        return nullptr;
    }
    NextRow();
    const ExecFrame* frame = GetCurrentFrame();
    const ScriptFile& file = *frame->file;
    if (file.table->GetCell(file.columns.line, frame->row) != ScriptMark::kDown) {
        ScriptErrorf("%s", error.c_str());
        return nullptr;
    }
    return frame;
}

int32_t VeskScenario::NextRow()
{
    if (GetCurrentFrame() == nullptr)
        return 2;
    const bool ends = NextRowLeavesSection();
    ++GetCurrentFrame()->row;
    if (ends)
        Return();
    return m_callStack.empty() ? 2 : 1;
}

void VeskScenario::PassLabelRow()
{
    ExecFrame* frame = GetCurrentFrame();
    if (frame == nullptr || !frame->file)
        return;
    const std::string seq = CellOf(*frame, frame->file->columns.seq, frame->row);
    if (seq.empty())
        return;
    std::string key;
    if (seq[0] == '*')
        key = frame->label.bigName + "." + seq.substr(1);
    else
        key = seq.substr(1);

    // Only the label registered at this very row is entered: a name that
    // leads elsewhere (a sub-label row read under another big label) is
    // reported and the row passed by.
    auto found = m_labels.find(key);
    if (found == m_labels.end() || found->second.fileNumber != frame->file->number ||
        found->second.row != frame->row) {
        ScriptErrorf("ラベルが登録されていません(%s)", key.c_str());
        return;
    }
    const LabelInfo label = found->second;
    EnterLabelRecord(label);
    if (IGScDirector* director = m_director.Get())
        director->OnEnterLabel(label.fullName.c_str());
}

void VeskScenario::EnterLabelRecord(const LabelInfo& label)
{
    ExecFrame* frame = GetCurrentFrame();
    if (frame == nullptr)
        return;
    auto file = m_files.find(label.fileNumber);
    frame->file = file != m_files.end() ? file->second : nullptr;
    frame->row = label.row;
    frame->line = label.line;
    frame->spare = 0;
    frame->label = label;
    MarkLabelRead();
    PruneContinualEffects();
}

bool VeskScenario::MarkLabelRead()
{
    ExecFrame* frame = GetCurrentFrame();
    IGCDBNode* global = m_global.Get();
    if (frame == nullptr || global == nullptr)
        return false;
    // The empty label ("@" alone) would write "labels/" itself, and a name
    // with a separator would reach other items of the global save: neither
    // has a read mark, so their pages always count as unread.
    if (!IsTreeKeyName(frame->label.fullName))
        return false;
    const std::string path = "labels/" + frame->label.fullName;
    const int32_t mark = TreeInt(global, path.c_str());
    if (mark != 0 && mark >= frame->line)
        return true;
    SetTreeInt(global, path.c_str(), frame->line);
    return false;
}

void VeskScenario::PruneContinualEffects()
{
    IGCDBNode* page = m_page.Get();
    if (page == nullptr)
        return;
    IGCDBNode* continual = page->GetNode("effect/continual");
    if (continual == nullptr)
        return;
    const int32_t size = int32_t(m_callStack.size());
    const ExecFrame* frame = GetCurrentFrame();
    const std::string bigName = frame ? frame->label.bigName : std::string();

    std::vector<std::string> dropped;
    CDBHandle handle = continual->BeginNodes();
    while (IGCDBNode* effect = continual->NextNode(handle)) {
        const int32_t level = TreeInt(effect, "sys/stack_level");
        const int32_t count = TreeInt(effect, "sys/exec_count");
        const std::string label = TreeString(effect, "sys/label");
        const bool outOfScope =
            count == m_runDepth && (size < level || (size == level && bigName != label));
        if (!outOfScope)
            continue;
        if (TreeInt(effect, "sys/continual") != 0) {
            SetTreeInt(effect, "sys/continual", 0);
            SetTreeInt(effect, "sys/stack_level", size);
            SetTreeInt(effect, "sys/exec_count", m_runDepth);
            SetTreeString(effect, "sys/label", bigName.c_str());
        } else {
            dropped.push_back(effect->GetName());
        }
    }
    continual->EndNodes(handle);
    for (const std::string& name : dropped)
        continual->RemoveChild(name.c_str());
}

int32_t VeskScenario::RunPageStep()
{
    ExecFrame* frame = GetCurrentFrame();
    const bool read = MarkLabelRead();
    if (frame != nullptr && frame->file &&
        CellOf(*frame, frame->file->columns.line, frame->row) != ScriptMark::kDown)
        CaptureSaveState();
    PreparePage();
    if (m_firstPage) {
        m_prevPage = CreateCDBNode();
        m_firstPage = 0;
        m_pageFromSave = 0;
    }
    if (read)
        SetTreeInt(m_page.Get(), "page_setting/page_skip/readflag", 1);
    return ShowCurrentPage();
}
