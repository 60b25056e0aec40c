// The script check report of the scenario player. Stand-ins until it is
// written.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

HRESULT VeskScenario::CheckScript(IGScDirector*) { return S_OK; }
HRESULT VeskScenario::DebugNoOp() { return S_OK; }
