// The variable commands of the scenario player: assignment and 32-bit
// arithmetic with wrap-around, random numbers, integers moved between
// variables and the player's trees, and the comparisons that set the
// comparison flag.
#include "scenario/VeskScenario.h"

#include <cstdint>
#include <string>

#include "kernel/VeskResult.h"
#include "platform/CrtNumbers.h"
#include "platform/CrtRand.h"
#include "scenario/ScenarioSequenceCall.h"

namespace {

// Reads the 32-bit pattern as signed. Example: 2147483647 + 1 computed unsigned is 0x80000000,
// which becomes -2147483648.
int32_t Wrap(uint32_t value) { return static_cast<int32_t>(value); }

}  // namespace

// In check mode nothing is set. Otherwise the second parameter goes through GetOperandValue.
int32_t VeskScenario::SeqFset(const SequenceCall& call)
{
    if (!call.checkOnly)
        SetFlag(call.Param(0), GetOperandValue(call.Param(1)));
    return VESK_SC_SEQ_CONTINUE;
}

int32_t VeskScenario::SeqFrand(const SequenceCall& call)
{
    if (call.checkOnly)
        return VESK_SC_SEQ_CONTINUE;
    // The range is read as literal text with CrtAtoi, not as an operand. Example: a range of 6
    // gives 0 to 5, and a range of -6 gives the same span because the remainder takes the
    // generator's sign.
    const int32_t range = CrtAtoi(call.Param(1));
    // The generator gives 0 to 32767, so the remainder never overflows and
    // keeps the generator's sign.
    SetFlag(call.Param(0), range == 0 ? 0 : CrtRand() % range);
    return VESK_SC_SEQ_CONTINUE;
}

// Add, subtract and multiply are done unsigned, so they wrap, for example 2147483647 + 1 gives
// INT32_MIN. Any other command divides: $fdiv gives the quotient, and every other command gives
// the remainder. The right side comes from EvalValue.
int32_t VeskScenario::SeqArithmetic(const SequenceCall& call)
{
    if (call.checkOnly)
        return VESK_SC_SEQ_CONTINUE;
    const char* name = call.Param(0);
    const int32_t left = GetFlag(name);
    const int32_t right = EvalValue(call.Param(1));
    const uint32_t a = static_cast<uint32_t>(left);
    const uint32_t b = static_cast<uint32_t>(right);
    int32_t result = 0;
    if (call.command == "$fadd") {
        result = Wrap(a + b);
    } else if (call.command == "$fsub") {
        result = Wrap(a - b);
    } else if (call.command == "$fmul") {
        result = Wrap(a * b);
    } else {
        if (right == 0) {
            ScriptErrorf("%s:0で割ることはできません(%s)", call.command.c_str(), call.Param(1));
            return VESK_SC_SEQ_ERROR;
        }
        const bool divide = call.command == "$fdiv";
        // The one quotient that does not fit wraps to itself; its
        // remainder is 0.
        if (left == INT32_MIN && right == -1)
            result = divide ? INT32_MIN : 0;
        else
            result = divide ? left / right : left % right;
    }
    SetFlag(name, result);
    return VESK_SC_SEQ_CONTINUE;
}

namespace {

// Returns only an existing integer item. A missing tree, a missing path or another item type gives
// null, and the callers then change nothing.
IGCDBDataLong* IntegerItem(IGCDBNode* tree, const char* path)
{
    IGCDBData* item = tree != nullptr ? tree->GetData(path) : nullptr;
    if (item == nullptr || item->GetType() != CDB_TYPE_LONG)
        return nullptr;
    return static_cast<IGCDBDataLong*>(item);
}

}  // namespace

// The local command reads the game node, the global command reads the global node, and any other
// command reads the table node. The variable keeps its value when the path holds no integer.
int32_t VeskScenario::SeqTreeGet(const SequenceCall& call)
{
    if (call.checkOnly)
        return VESK_SC_SEQ_CONTINUE;
    IGCDBNode* tree = nullptr;
    if (call.command == "$fcdb_get_local")
        tree = GetGameNode();
    else if (call.command == "$fcdb_get_global")
        tree = GetGlobalNode();
    else
        tree = GetTableNode();
    if (IGCDBDataLong* item = IntegerItem(tree, call.Param(1)))
        SetFlag(call.Param(0), item->Get());
    return VESK_SC_SEQ_CONTINUE;
}

// Items are never created here. The value is still evaluated when the item is missing.
int32_t VeskScenario::SeqTreeSet(const SequenceCall& call)
{
    if (call.checkOnly)
        return VESK_SC_SEQ_CONTINUE;
    IGCDBNode* tree = nullptr;
    if (call.command == "$fcdb_set_local")
        tree = GetGameNode();
    else if (call.command == "$fcdb_set_global")
        tree = GetGlobalNode();
    else
        tree = GetTableNode();
    const int32_t value = GetOperandValue(call.Param(1));
    if (IGCDBDataLong* item = IntegerItem(tree, call.Param(0)))
        item->Set(value);
    return VESK_SC_SEQ_CONTINUE;
}

// An unknown command gives -1 rather than the error code. The call needs exactly three parameters:
// left, operator, right. The operator is checked even in check mode. $and_cmp and $or_cmp combine
// the result with the current flag. Example: flag 1 with $and_cmp 3 < 2 sets the flag to 0.
int32_t VeskScenario::SeqCompare(const SequenceCall& call)
{
    enum { Plain, And, Or } kind;
    if (call.command == "$cmp")
        kind = Plain;
    else if (call.command == "$and_cmp")
        kind = And;
    else if (call.command == "$or_cmp")
        kind = Or;
    else
        return -1;

    if (call.Count() != 3) {
        ScriptErrorf("$cmp:パラメータが異常です");
        return VESK_SC_SEQ_ERROR;
    }
    const int32_t left = GetOperandValue(call.Param(0));
    const int32_t right = GetOperandValue(call.Param(2));
    const std::string op = call.Param(1);
    bool holds;
    if (op == "==")
        holds = left == right;
    else if (op == "!=")
        holds = left != right;
    else if (op == "<")
        holds = left < right;
    else if (op == "<=")
        holds = left <= right;
    else if (op == ">")
        holds = left > right;
    else if (op == ">=")
        holds = left >= right;
    else if (op == "||")
        holds = left != 0 || right != 0;
    else if (op == "&&")
        holds = left != 0 && right != 0;
    else {
        ScriptErrorf("$cmp:演算子が異常です");
        return VESK_SC_SEQ_ERROR;
    }
    if (call.checkOnly)
        return VESK_SC_SEQ_CONTINUE;
    const bool was = GetCompareFlag() != 0;
    if (kind == And)
        holds = was && holds;
    else if (kind == Or)
        holds = was || holds;
    SetCompareFlag(holds ? 1 : 0);
    return VESK_SC_SEQ_CONTINUE;
}
