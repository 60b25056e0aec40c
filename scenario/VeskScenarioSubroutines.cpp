// Subroutine calls and positions restored from a label and line or from a
// file and row. Stand-ins until they are written.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

HRESULT VeskScenario::GoSub(const char* target, const char* returnLabel)
{
    return GoSub(target, returnLabel, false);
}

HRESULT VeskScenario::GoSub(const char*, const char*, bool) { return VESK_E_FAIL; }
HRESULT VeskScenario::GoLabelLine(const char*, int32_t) { return VESK_E_FAIL; }
HRESULT VeskScenario::GoFileLine(const char*, int32_t) { return VESK_E_FAIL; }
