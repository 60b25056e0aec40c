// The script tables of the scenario player and the table archive.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

HRESULT VeskScenario::LoadTables() { return S_OK; }
HRESULT VeskScenario::BuildTableArchive(const char*) { return VESK_E_FAIL; }
