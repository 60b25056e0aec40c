// Script files and labels of the scenario player: appending and removing a
// file, the project's file list.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

HRESULT VeskScenario::AppendFile(IGStream*, const char*) { return VESK_E_FAIL; }
HRESULT VeskScenario::RemoveFile(const char*) { return VESK_E_FAIL; }
HRESULT VeskScenario::LoadProject(bool) { return S_OK; }
void VeskScenario::ClearScript() {}
bool VeskScenario::LoadFileTable(VeskCsvRead&, const char*) { return false; }
