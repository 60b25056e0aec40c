// The conditional commands of the scenario player: "$true" and "$false"
// skip the rest of a line group by the comparison flag, the "_begin" and
// "_end" pairs skip or open blocks and keep the flag that opened a block on
// the condition stack. Skips never leave the current label section: when
// the next row lies outside it, the frame is popped as at any section end
// and the skip stops there.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"
#include "scenario/ScenarioSequenceCall.h"
#include "scenario/ScenarioTree.h"
#include "scenario/ScriptMarks.h"

namespace {

const char kCompareFlag[] = "flags/%cmp_flag%";

}  // namespace

int32_t VeskScenario::GetCompareFlag() { return TreeInt(m_game.Get(), kCompareFlag); }

void VeskScenario::SetCompareFlag(int32_t value) { SetTreeInt(m_game.Get(), kCompareFlag, value); }

int32_t VeskScenario::SkipLineGroup(const char* stopAt)
{
    for (;;) {
        ExecFrame* frame = GetCurrentFrame();
        if (frame == nullptr || NextRowLeavesSection())
            break;
        const ScriptFile& file = *frame->file;
        const int32_t next = frame->row + 1;
        if (file.table->GetCell(file.columns.line, next) != ScriptMark::kDown ||
            file.table->GetCell(file.columns.seq, next) == stopAt)
            break;
        NextRow();
    }
    NextRow();
    return VESK_SC_SEQ_CONTINUE;
}

int32_t VeskScenario::SeqTrue(const SequenceCall& call)
{
    if (call.checkOnly || GetCompareFlag() != 0)
        return VESK_SC_SEQ_CONTINUE;
    return SkipLineGroup("$false");
}

int32_t VeskScenario::SeqFalse(const SequenceCall& call)
{
    if (call.checkOnly || GetCompareFlag() == 0)
        return VESK_SC_SEQ_CONTINUE;
    return SkipLineGroup("$true");
}

int32_t VeskScenario::SkipBlock(const SequenceCall& call, bool trueBlock)
{
    const int32_t flag = GetCompareFlag();
    if (trueBlock == (flag != 0)) {
        m_conditionStack.push_back(trueBlock ? 1 : 0);
        return VESK_SC_SEQ_CONTINUE;
    }
    const char* ownEnd = trueBlock ? "$true_end" : "$false_end";
    int32_t depth = 1;
    for (;;) {
        // An unclosed block stops at the end of its label section.
        const ExecFrame* frame = StepIntoBlockRow(call.command + ":スコープ対応が異常です");
        if (frame == nullptr)
            return VESK_SC_SEQ_ERROR;
        const ScriptFile& file = *frame->file;
        const std::string seq = file.table->GetCell(file.columns.seq, frame->row);
        if (seq == "$true_begin" || seq == "$false_begin") {
            ++depth;
        } else if (seq == "$true_end" || seq == "$false_end") {
            --depth;
            if (seq == ownEnd && depth == 0) {
                NextRow();
                return VESK_SC_SEQ_CONTINUE;
            }
            if (depth < 0) {
                ScriptErrorf("%s:スコープ対応が異常です", call.command.c_str());
                return VESK_SC_SEQ_ERROR;
            }
        }
    }
}

int32_t VeskScenario::SeqTrueBegin(const SequenceCall& call)
{
    return call.checkOnly ? VESK_SC_SEQ_CONTINUE : SkipBlock(call, true);
}

int32_t VeskScenario::SeqFalseBegin(const SequenceCall& call)
{
    return call.checkOnly ? VESK_SC_SEQ_CONTINUE : SkipBlock(call, false);
}

int32_t VeskScenario::SeqTrueEnd(const SequenceCall& call)
{
    if (call.checkOnly)
        return VESK_SC_SEQ_CONTINUE;
    if (m_conditionStack.empty()) {
        ScriptErrorf("%s:スコープ対応が異常です", call.command.c_str());
        return VESK_SC_SEQ_ERROR;
    }
    SetCompareFlag(m_conditionStack.back());
    m_conditionStack.pop_back();
    return VESK_SC_SEQ_CONTINUE;
}

int32_t VeskScenario::SeqFalseEnd(const SequenceCall& call) { return SeqTrueEnd(call); }
