// Automatic saves, the global save and the save-file listing of the
// scenario player. Stand-ins until they are written.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

HRESULT VeskScenario::AutoSave(const char*) { return VESK_E_FAIL; }
HRESULT VeskScenario::BeginFindSaveFiles(const char*) { return S_OK; }
bool VeskScenario::FindNextSaveFile(SaveFileEntry*) { return false; }
HRESULT VeskScenario::EndFindSaveFiles() { return S_OK; }
HRESULT VeskScenario::SaveAbortData() { return S_OK; }
HRESULT VeskScenario::SaveGlobalData() { return S_OK; }
HRESULT VeskScenario::LoadGlobalData() { return VESK_E_FAIL; }
