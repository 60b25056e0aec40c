// The page builder of the scenario player. Stand-in until it is written.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

HRESULT VeskScenario::BuildPage(IGCDBNode*, IGCDBNode*) { return S_OK; }
