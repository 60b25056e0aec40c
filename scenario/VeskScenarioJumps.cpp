// Labels and jumps of the scenario player: going to a label, entering a
// label as a nested run, returning and leaving the script.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

bool VeskScenario::IsCallStackEmpty() { return m_callStack.empty(); }
HRESULT VeskScenario::Go(const char* label) { return GoLabel(label, false); }
HRESULT VeskScenario::Return() { return PopFrame(false); }
HRESULT VeskScenario::Exit(const char* code) { return ExitLabel(code, false); }
HRESULT VeskScenario::GoEx(const char* label) { return GoLabelEx(label, false); }
HRESULT VeskScenario::GoLabel(const char*, bool) { return VESK_E_FAIL; }
HRESULT VeskScenario::GoLabelEx(const char*, bool) { return VESK_E_FAIL; }
HRESULT VeskScenario::PopFrame(bool) { return S_OK; }
HRESULT VeskScenario::ExitLabel(const char*, bool) { return S_OK; }
