// Configuration pages, input actions and the observer job of the scenario
// player. Stand-ins until they are written.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

HRESULT VeskScenario::SetDefaultConfig() { return S_OK; }
HRESULT VeskScenario::BackupConfig() { return S_OK; }
HRESULT VeskScenario::RestoreConfig() { return S_OK; }
HRESULT VeskScenario::ApplyConfig(bool) { return S_OK; }
HRESULT VeskScenario::SetupInputActions() { return S_OK; }
void VeskScenario::ObserveJob::Update() {}
