// Script variables, define replacement and continual effects of the
// scenario player. Stand-ins until the variables are written.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

HRESULT VeskScenario::ResetLocalFlags() { return S_OK; }
bool VeskScenario::DefineFlag(const char*, bool, int32_t, bool) { return true; }
bool VeskScenario::IsFlagDefined(const char*) { return false; }
int32_t VeskScenario::GetFlag(const char*) { return 0; }
HRESULT VeskScenario::SetFlag(const char*, int32_t) { return S_OK; }
HRESULT VeskScenario::SetContinualEffect(const char*, IGCDBNode*) { return S_OK; }
HRESULT VeskScenario::DeleteContinualEffect(const char*) { return S_OK; }
HRESULT VeskScenario::KeepContinualEffect(const char*) { return S_OK; }
int32_t VeskScenario::GetSkipMode() { return m_skipMode; }
int32_t VeskScenario::EvalValue(const char*) { return 0; }
int32_t VeskScenario::GetOperandValue(const char*) { return 0; }
void VeskScenario::ReplaceDefines(std::string& out, const std::string& cell) { out = cell; }
void VeskScenario::InitGlobalVariables() {}
void VeskScenario::InitLocalVariables() {}
