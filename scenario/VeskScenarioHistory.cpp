// History records of the scenario player. Stand-ins until the history is
// written.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

HRESULT VeskScenario::SetHistoryLimit(int32_t, int32_t) { return S_OK; }
HRESULT VeskScenario::ClearHistory() { return S_OK; }
HRESULT VeskScenario::AddHistory(IGCDBNode*, bool) { return S_OK; }
int32_t VeskScenario::GetHistoryCount() { return 0; }
IGCDBNode* VeskScenario::GetHistoryAt(int32_t) { return nullptr; }
HRESULT VeskScenario::BuildHistoryNode() { return S_OK; }
