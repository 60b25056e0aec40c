// Choice menus and jump menus of the scenario player. "$menu_begin" and
// "$jump_begin" read their whole block row by row, build a menu tree for
// the director, and jump to the label of the chosen (or computed) item;
// the scene replay of the memory screen steers them through "%memory%".
// In check-only mode the block is scanned without moving the position.
#include "scenario/VeskScenario.h"

#include <cstdio>
#include <string>

#include "kernel/VeskResult.h"
#include "platform/CrtNumbers.h"
#include "scenario/ScenarioCellParsers.h"
#include "scenario/ScenarioSequenceCall.h"
#include "scenario/ScenarioText.h"
#include "scenario/ScenarioTree.h"
#include "scenario/ScriptMarks.h"
#include "storage/StorageCreators.h"

namespace {

// The item id of the extra first entry in a jump menu, which returns to the branch computed from
// %jump%.
constexpr int32_t kOriginalBranchId = 99999;

// Commands are matched case-insensitively by lowering their ASCII letters.
std::string LowerCommand(const std::string& command)
{
    std::string lower = command;
    for (char& c : lower)
        c = AsciiLower(c);
    return lower;
}

// Builds "menu_item/<id>/<item>"; for example id 3 and "jump" give "menu_item/3/jump". Text beyond
// 63 characters is cut off by snprintf.
std::string ItemPath(int32_t id, const char* item)
{
    char path[64];
    std::snprintf(path, sizeof path, "menu_item/%d/%s", id, item);
    return path;
}

// True only for an integer value; a string stored under the same path does not count.
bool HasInteger(IGCDBNode* tree, const char* path)
{
    IGCDBData* item = tree != nullptr ? tree->GetData(path) : nullptr;
    return item != nullptr && item->GetType() == CDB_TYPE_LONG;
}

}  // namespace

// In check mode the item's target label (parameter 2) is validated with GoLabel in check-only
// form, and its result is not used.
int32_t VeskScenario::SeqBlockItem(const SequenceCall& call)
{
    // Met on its own: in run mode the block's opening command has read it.
    if (call.checkOnly)
        GoLabel(call.Param(2), true);
    return VESK_SC_SEQ_CONTINUE;
}

int32_t VeskScenario::SeqBlockEnd(const SequenceCall&) { return VESK_SC_SEQ_CONTINUE; }

// Scans the rows after the opening command without moving the position. Every row's line cell must
// hold the down mark. Each item's label is checked with GoLabel's placement rules, any other
// command is reported, and the end command stops the scan. Without a current file table nothing is
// checked.
void VeskScenario::CheckMenuBlock(const SequenceCall&, bool jumpMenu)
{
    const ExecFrame* frame = GetCurrentFrame();
    if (frame == nullptr || !frame->file || !frame->file->table.IsValid())
        return;
    const std::shared_ptr<ScriptFile> file = frame->file;
    const char* item = jumpMenu ? "$jump_item" : "$menu_item";
    const char* end = jumpMenu ? "$jump_end" : "$menu_end";
    const char* begin = jumpMenu ? "$jump_begin" : "$menu_begin";
    // The scan stops at the end of the file: a block left open there is
    // reported once more as outside its line group.
    for (int32_t row = frame->row + 1; row < file->table->GetRowCount(); ++row) {
        if (file->table->GetCell(file->columns.line, row) != ScriptMark::kDown)
            ScriptErrorf("%s:同一の行番号である必要があります", begin);
        ParsedCommand parsed;
        SplitCsvCells(this, file->table->GetCell(file->columns.seq, row), parsed);
        const std::string command = LowerCommand(parsed.command);
        if (command == item) {
            if (parsed.params.size() >= 3 && FAILED(GoLabel(parsed.params[2].c_str(), true)))
                ScriptErrorf("%s:飛び先ラベルに問題あり", item);
        } else if (command == end) {
            return;
        } else {
            ScriptErrorf("%s...%s 使用できないコマンドが存在します(%s)", begin, end, parsed.command.c_str());
        }
    }
    // Reached only when the file runs out before an end command is found.
    ScriptErrorf("%s:同一の行番号である必要があります", begin);
}

int32_t VeskScenario::SeqMenuBegin(const SequenceCall& call)
{
    if (!call.lineTop)
        ScriptErrorf("%s:このコマンドはライントップである必要があります", call.command.c_str());
    if (call.checkOnly) {
        CheckMenuBlock(call, false);
        return VESK_SC_SEQ_CONTINUE;
    }

    // Parameter 1 selects the mode. "mem_only" shows the menu only during a memory replay
    // (%memory% non-zero); "mem_no" shows it only outside one. Any other mode always shows it.
    const std::string mode = call.Param(1);
    const int32_t memory = GetFlag("%memory%");
    const bool memOnly = EqualsIgnoreAsciiCase(mode, "mem_only");
    const bool memNo = EqualsIgnoreAsciiCase(mode, "mem_no");
    const bool enabled = !((memOnly && memory == 0) || (memNo && memory != 0));

    PumpOneFrame();
    CaptureSaveState();
    ref_ptr<IGCDBNode> menu = CreateCDBNode();
    if (call.Count() >= 1)
        SetTreeString(menu.Get(), "menu_info/title", call.Param(0));
    if (call.Count() >= 2)
        SetTreeString(menu.Get(), "menu_info/param", call.Param(1));
    // Items are recorded as order[position] = id, so the director gets the item ids in row order.
    IGCDBDataLongArray* order = menu->GetOrCreateLongArray("menu_info/order");
    int32_t count = 0;

    for (;;) {
        // A block left open stops at the end of its label section.
        const ExecFrame* frame = StepIntoBlockRow("$menu_begin:同一の行番号である必要があります");
        if (frame == nullptr)
            return VESK_SC_SEQ_ERROR;
        const ScriptFile& file = *frame->file;
        ParsedCommand parsed;
        SplitCsvCells(this, file.table->GetCell(file.columns.seq, frame->row), parsed);
        const std::string command = LowerCommand(parsed.command);
        if (command == "$menu_item") {
            // An item takes an id, a caption and a label, plus an optional visibility expression;
            // rows with another count are reported and skipped.
            if (parsed.params.size() < 3 || parsed.params.size() > 4) {
                ScriptErrorf("$menu_item:パラメータが異常です");
                continue;
            }
            const int32_t id = CrtAtoi(parsed.params[0].c_str());
            const std::string& label = parsed.params[2];
            // The label is resolved in the same order GoLabel uses, scoped name first.
            auto found = m_labels.find(frame->label.bigName + "." + label);
            if (found == m_labels.end())
                found = m_labels.find(label);
            // A label without a read mark (empty, or with a separator) is
            // never read: its name must not reach other items of the tree.
            const bool read = found != m_labels.end() && m_global.IsValid() &&
                              IsTreeKeyName(found->second.fullName) &&
                              m_global->GetData(("labels/" + found->second.fullName).c_str()) != nullptr;
            // With %memory% equal to 2, only items whose label has been read are listed.
            if (memory == 2 && !read)
                continue;
            SetTreeString(menu.Get(), ItemPath(id, "text").c_str(), parsed.params[1].c_str());
            SetTreeString(menu.Get(), ItemPath(id, "jump").c_str(), label.c_str());
            SetTreeInt(menu.Get(), ItemPath(id, "jumpflag").c_str(), read ? 1 : 0);
            int32_t show = 1;
            if (parsed.params.size() == 4)
                show = GetOperandValue(parsed.params[3].c_str()) != 0 ? 1 : 0;
            SetTreeInt(menu.Get(), ItemPath(id, "show").c_str(), show);
            order->Set(id, count++);
        } else if (command == "$menu_disable") {
            // Sets the show value of the given id to 2. The row is ignored unless it has exactly
            // one parameter. Unknown commands inside the block are skipped silently in execute
            // mode.
            if (parsed.params.size() == 1)
                SetTreeInt(menu.Get(), ItemPath(CrtAtoi(parsed.params[0].c_str()), "show").c_str(), 2);
        } else if (command == "$menu_end") {
            break;
        }
    }

    if (enabled) {
        // A shown menu with no items leaves the script: Exit clears the call stack.
        if (count == 0) {
            Exit(nullptr);
            return VESK_SC_SEQ_CONTINUE;
        }
        ShowPageWithoutText();
        const ref_ptr<IGScDirector> director = m_director;
        if (!director.IsValid())
            return VESK_SC_SEQ_CONTINUE;
        const int32_t result = director->RunMenu(menu.Get());
        // Any director result other than continue is passed back unchanged.
        if (result != VESK_SC_SEQ_CONTINUE)
            return result;
        if (!HasInteger(menu.Get(), "result/id")) {
            ScriptErrorf("$menu_end:メニューからの戻り値が異常です(1)");
            return VESK_SC_SEQ_ERROR;
        }
        const int32_t id = TreeInt(menu.Get(), "result/id");
        // A mem_only menu during a replay does not jump; it stores the chosen id in the game tree.
        // A later mem_no menu jumps to its own item with that id. For example, choosing id 2 here
        // sends the mem_no menu to the label of its item 2.
        if (memOnly && memory != 0) {
            SetTreeInt(m_game.Get(), "system/menu/memory/pre_select", id);
            return VESK_SC_SEQ_CONTINUE;
        }
        const std::string jump = TreeString(menu.Get(), ItemPath(id, "jump").c_str());
        if (jump.empty()) {
            ScriptErrorf("$menu_end:メニューからの戻り値が異常です(0)");
            return VESK_SC_SEQ_ERROR;
        }
        GoLabel(jump.c_str(), false);
        return VESK_SC_SEQ_CONTINUE;
    }
    // A disabled mem_only menu falls through here and execution goes on after the block.
    if (memNo && memory != 0) {
        const int32_t id = TreeInt(m_game.Get(), "system/menu/memory/pre_select");
        const std::string jump = TreeString(menu.Get(), ItemPath(id, "jump").c_str());
        if (jump.empty()) {
            ScriptErrorf("$menu_end(MEM_NO):選択IDに対応するラベルが異常です(ID=%d)", id);
            return VESK_SC_SEQ_ERROR;
        }
        GoLabel(jump.c_str(), false);
    }
    return VESK_SC_SEQ_CONTINUE;
}

int32_t VeskScenario::SeqJumpBegin(const SequenceCall& call)
{
    if (!call.lineTop)
        ScriptErrorf("%s:このコマンドはライントップである必要があります", call.command.c_str());
    if (call.checkOnly) {
        CheckMenuBlock(call, true);
        return VESK_SC_SEQ_CONTINUE;
    }

    PumpOneFrame();
    CaptureSaveState();
    ref_ptr<IGCDBNode> menu = CreateCDBNode();
    IGCDBDataLongArray* order = menu->GetOrCreateLongArray("menu_info/order");
    const int32_t jumpValue = GetFlag("%jump%");
    char text[128];
    // "%%" produces a literal '%', so the caption shows the flag's name together with its current
    // value.
    std::snprintf(text, sizeof text, "＃本来の分岐先へ(%%jump%%=%d)＃", jumpValue);
    SetTreeString(menu.Get(), ItemPath(kOriginalBranchId, "text").c_str(), text);
    SetTreeInt(menu.Get(), ItemPath(kOriginalBranchId, "show").c_str(), 1);
    // The return-to-branch entry always takes position 0, and real items follow from position 1.
    order->Set(kOriginalBranchId, 0);
    int32_t count = 1;

    for (;;) {
        const ExecFrame* frame = StepIntoBlockRow("$jump_begin:同一の行番号である必要があります");
        if (frame == nullptr)
            return VESK_SC_SEQ_ERROR;
        const ScriptFile& file = *frame->file;
        ParsedCommand parsed;
        SplitCsvCells(this, file.table->GetCell(file.columns.seq, frame->row), parsed);
        const std::string command = LowerCommand(parsed.command);
        if (command == "$jump_item") {
            if (parsed.params.size() != 3) {
                ScriptErrorf("$jump_item:パラメータが異常です");
                continue;
            }
            const int32_t id = CrtAtoi(parsed.params[0].c_str());
            // The id is appended to the caption; for example "Route A" with id 5 becomes "Route
            // A(5)".
            const std::string caption = parsed.params[1] + "(" + std::to_string(id) + ")";
            SetTreeString(menu.Get(), ItemPath(id, "text").c_str(), caption.c_str());
            SetTreeString(menu.Get(), ItemPath(id, "jump").c_str(), parsed.params[2].c_str());
            SetTreeInt(menu.Get(), ItemPath(id, "show").c_str(), 1);
            order->Set(id, count++);
        } else if (command == "$jump_end") {
            break;
        }
    }

    int32_t id = jumpValue;
    // The menu is shown only when %debug% is defined and equal to 1; otherwise the branch is taken
    // straight from %jump%.
    if (IsFlagDefined("%debug%") && GetFlag("%debug%") == 1) {
        const ref_ptr<IGScDirector> director = m_director;
        if (director.IsValid()) {
            const int32_t result = director->RunMenu(menu.Get());
            if (result != VESK_SC_SEQ_CONTINUE)
                return result;
            if (!HasInteger(menu.Get(), "result/id")) {
                ScriptErrorf("$menu_end:メニューからの戻り値が異常です(1)");
                return VESK_SC_SEQ_ERROR;
            }
            id = TreeInt(menu.Get(), "result/id");
            // Choosing the extra entry maps back to the value of %jump% and writes that value back
            // as the menu's result.
            if (id == kOriginalBranchId) {
                id = jumpValue;
                SetTreeInt(menu.Get(), "result/id", id);
            }
        }
    }
    const std::string jump = TreeString(menu.Get(), ItemPath(id, "jump").c_str());
    // When no item carries the chosen id (for example %jump% = 7 with no item 7), execution moves
    // on to the next row instead of jumping.
    if (jump.empty()) {
        NextRow();
        return VESK_SC_SEQ_CONTINUE;
    }
    GoLabel(jump.c_str(), false);
    return VESK_SC_SEQ_CONTINUE;
}
