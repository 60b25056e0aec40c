// The sequence command interpreter of the scenario player: the command of
// a "$" row is matched against the player's own commands, its parameter
// count checked, and its handler run; the comparisons come after them, and
// whatever the player does not know goes to the director. The request,
// stand and label commands are here; the conditional skips, the variable
// commands and the menus have their own sources.
#include "scenario/VeskScenario.h"

#include <cstdio>
#include <string>

#include "kernel/VeskResult.h"
#include "scenario/ScenarioSequenceCall.h"
#include "scenario/ScenarioText.h"
#include "scenario/ScenarioTree.h"
#include "scenario/ScriptMarks.h"

namespace {

// A command's name, the inclusive range of parameter counts it takes, and the member function that
// runs it.
struct CommandRow {
    const char* name;
    int32_t minimum;
    int32_t maximum;
    VeskScenario::SequenceHandler handler;
};

// Matched top to bottom; the first equal name runs.
const CommandRow kCommands[] = {
    {"$go", 1, 1, &VeskScenario::SeqGo},
    {"$gosub", 2, 2, &VeskScenario::SeqGoSub},
    {"$return", 0, 0, &VeskScenario::SeqReturn},
    {"$event_return", 0, 0, &VeskScenario::SeqEventReturn},
    {"$exit", 0, 1, &VeskScenario::SeqExit},
    {"$true", 0, 0, &VeskScenario::SeqTrue},
    {"$false", 0, 0, &VeskScenario::SeqFalse},
    {"$true_begin", 0, 0, &VeskScenario::SeqTrueBegin},
    {"$true_end", 0, 0, &VeskScenario::SeqTrueEnd},
    {"$false_begin", 0, 0, &VeskScenario::SeqFalseBegin},
    {"$false_end", 0, 0, &VeskScenario::SeqFalseEnd},
    {"$fset", 2, 2, &VeskScenario::SeqFset},
    {"$frand", 2, 2, &VeskScenario::SeqFrand},
    {"$fadd", 2, 2, &VeskScenario::SeqArithmetic},
    {"$fsub", 2, 2, &VeskScenario::SeqArithmetic},
    {"$fmul", 2, 2, &VeskScenario::SeqArithmetic},
    {"$fdiv", 2, 2, &VeskScenario::SeqArithmetic},
    {"$fmod", 2, 2, &VeskScenario::SeqArithmetic},
    {"$fcdb_get_local", 2, 2, &VeskScenario::SeqTreeGet},
    {"$fcdb_get_global", 2, 2, &VeskScenario::SeqTreeGet},
    {"$fcdb_get_table", 2, 2, &VeskScenario::SeqTreeGet},
    {"$fcdb_set_local", 2, 2, &VeskScenario::SeqTreeSet},
    {"$fcdb_set_global", 2, 2, &VeskScenario::SeqTreeSet},
    {"$fcdb_set_table", 2, 2, &VeskScenario::SeqTreeSet},
    {"$request_enable", 0, 0, &VeskScenario::SeqRequestEnable},
    {"$request_disable", 0, 0, &VeskScenario::SeqRequestDisable},
    {"$request", 1, 2, &VeskScenario::SeqRequest},
    {"$request_proc", 0, 0, &VeskScenario::SeqRequestProc},
    {"$stand", 1, 2, &VeskScenario::SeqStand},
    {"$stand_reset", 0, 0, &VeskScenario::SeqStandReset},
    {"$menu_begin", 0, 2, &VeskScenario::SeqMenuBegin},
    {"$menu_item", 3, 4, &VeskScenario::SeqBlockItem},
    {"$menu_end", 0, 0, &VeskScenario::SeqBlockEnd},
    {"$jump_begin", 0, 0, &VeskScenario::SeqJumpBegin},
    {"$jump_item", 3, 3, &VeskScenario::SeqBlockItem},
    {"$jump_end", 0, 0, &VeskScenario::SeqBlockEnd},
    {"$macro", 2, 11, &VeskScenario::SeqMacro},
};

// Lowers each character with AsciiLower, so matching against kCommands ignores ASCII case.
std::string LowerAscii(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        c = AsciiLower(c);
    return lower;
}

}  // namespace

// Builds a SequenceCall from the page's sequence/command and sequence/param, then dispatches it.
// checkOnly marks the checking pass, in which handlers check the row without acting on it.
int32_t VeskScenario::ExecSequence(bool checkOnly)
{
    SequenceCall call;
    call.checkOnly = checkOnly;
    // lineTop keeps its default when there is no frame, file or table.
    if (const ExecFrame* frame = GetCurrentFrame(); frame != nullptr && frame->file && frame->file->table.IsValid())
        call.lineTop = frame->file->table->GetCell(frame->file->columns.line, frame->row) != ScriptMark::kDown;

    IGCDBNode* page = m_page.Get();
    const std::string written = TreeString(page, "sequence/command");
    // The lowered copy is matched, while written keeps the author's spelling for the error
    // message.
    call.command = LowerAscii(written);
    // A param item that is missing or not a string array leaves the call with no parameters.
    if (IGCDBData* item = page ? page->GetData("sequence/param") : nullptr;
        item != nullptr && item->GetType() == CDB_TYPE_STRING_ARRAY) {
        auto* params = static_cast<IGCDBDataStringArray*>(item);
        for (int32_t i = 0; i < params->GetCount(); ++i) {
            const char* text = params->Get(i);
            call.params.push_back(text ? text : "");
        }
    }

    // An empty command skips both the table and the comparisons and goes straight to the director.
    if (!call.command.empty()) {
        for (const CommandRow& row : kCommands) {
            if (call.command != row.name)
                continue;
            // The counts are checked before any handler runs. For example, "$go a b" reports
            // (2/1).
            if (call.Count() > row.maximum) {
                ScriptErrorf("%s:パラメータの数が多すぎます(%d/%d)", call.command.c_str(), call.Count(), row.maximum);
                return VESK_SC_SEQ_ERROR;
            }
            if (call.Count() < row.minimum) {
                ScriptErrorf("%s:パラメータの数が不足しています", call.command.c_str());
                return VESK_SC_SEQ_ERROR;
            }
            return (this->*row.handler)(call);
        }
        // A negative result means the command is not a comparison. Otherwise that result ends the
        // call.
        const int32_t compared = SeqCompare(call);
        if (compared >= 0)
            return compared;
    }

    // The director's commands (and any the script got wrong).
    IGScDirector* director = m_director.Get();
    // In a real run, the director's answer is returned, or VESK_SC_SEQ_CONTINUE when there is no
    // director.
    if (!checkOnly)
        return director != nullptr ? director->OnSequenceCommand(page, false) : VESK_SC_SEQ_CONTINUE;
    // In the checking pass, an unknown command only raises a warning and the check goes on.
    if (director == nullptr || director->OnSequenceCommand(page, true) == 0)
        ScriptErrorf("未定義のシーケンスコマンドかも知れません:%s", written.c_str());
    return VESK_SC_SEQ_CONTINUE;
}

// Labels and calls.

int32_t VeskScenario::SeqGo(const SequenceCall& call)
{
    // GoLabel's HRESULT becomes a sequence result.
    return SUCCEEDED(GoLabel(call.Param(0), call.checkOnly)) ? VESK_SC_SEQ_CONTINUE : VESK_SC_SEQ_ERROR;
}

int32_t VeskScenario::SeqGoSub(const SequenceCall& call)
{
    return SUCCEEDED(GoSub(call.Param(0), call.Param(1), call.checkOnly)) ? VESK_SC_SEQ_CONTINUE
                                                                          : VESK_SC_SEQ_ERROR;
}

// Parameters 2 to 10 go into define/arg1 to define/arg9. Parameters 0 and 1 go to GoSub.
int32_t VeskScenario::SeqMacro(const SequenceCall& call)
{
    if (!call.checkOnly) {
        char path[32];
        // All nine args are written on every real call, so arguments from an earlier macro do not
        // carry over under the same names.
        for (size_t i = 1; i <= 9; ++i) {
            std::snprintf(path, sizeof path, "define/arg%zu", i);
            SetTreeString(m_game.Get(), path, call.Param(i + 1));
        }
    }
    return SeqGoSub(call);
}

int32_t VeskScenario::SeqReturn(const SequenceCall& call)
{
    PopFrame(call.checkOnly);
    return VESK_SC_SEQ_CONTINUE;
}

int32_t VeskScenario::SeqEventReturn(const SequenceCall& call)
{
    // Unlike SeqReturn, this pops only in a real run and only when the %memory% flag is nonzero.
    if (!call.checkOnly && GetFlag("%memory%") != 0)
        PopFrame(false);
    return VESK_SC_SEQ_CONTINUE;
}

int32_t VeskScenario::SeqExit(const SequenceCall& call)
{
    ExitLabel(call.Param(0), call.checkOnly);
    return VESK_SC_SEQ_CONTINUE;
}

// Requests.

int32_t VeskScenario::SeqRequestEnable(const SequenceCall& call)
{
    if (!call.checkOnly)
        EnableRequests(true);
    return VESK_SC_SEQ_CONTINUE;
}

int32_t VeskScenario::SeqRequestDisable(const SequenceCall& call)
{
    if (!call.checkOnly)
        EnableRequests(false);
    return VESK_SC_SEQ_CONTINUE;
}

int32_t VeskScenario::SeqRequest(const SequenceCall& call)
{
    if (!call.checkOnly)
        PostRequest(call.Param(0), call.Param(1));
    return VESK_SC_SEQ_CONTINUE;
}

int32_t VeskScenario::SeqRequestProc(const SequenceCall& call)
{
    // The checking pass neither captures state nor calls the request.
    if (call.checkOnly)
        return VESK_SC_SEQ_CONTINUE;
    // A save made by the handler holds the position of this row.
    CaptureSaveState();
    // The request's result becomes the row's result unchanged.
    return CallRequest();
}

// Stands.

int32_t VeskScenario::SeqStand(const SequenceCall& call)
{
    // The character's name is the key of its clothing record.
    if (!CheckTreeKeyName(call.Param(0), kBadStandName, CurrentRowCell(&ScriptFile::Columns::seq)))
        return 0;
    // The name check runs in both passes.
    if (call.checkOnly)
        return VESK_SC_SEQ_CONTINUE;
    // For example, "$stand alice" sets cloth_info/alice to "default". "$stand alice red" sets it
    // to "red".
    const std::string path = std::string("cloth_info/") + call.Param(0);
    SetTreeString(m_page.Get(), path.c_str(), call.Param(1, "default"));
    return VESK_SC_SEQ_CONTINUE;
}

int32_t VeskScenario::SeqStandReset(const SequenceCall& call)
{
    // This removes every character's clothing record at once.
    if (!call.checkOnly && m_page.IsValid() && m_page->GetNode("cloth_info") != nullptr)
        m_page->DeleteNode("cloth_info");
    return VESK_SC_SEQ_CONTINUE;
}
