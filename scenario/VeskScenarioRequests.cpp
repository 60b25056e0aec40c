// Requests and the load request of the scenario player. Stand-ins until the
// requests are written.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

HRESULT VeskScenario::PostRequest(const char*, const char*) { return S_OK; }
HRESULT VeskScenario::EnableRequests(bool) { return S_OK; }
HRESULT VeskScenario::SetRequestDisabled(const char*, bool) { return VESK_E_FAIL; }
bool VeskScenario::IsRequestDisabled(const char*) { return false; }
bool VeskScenario::AreRequestsEnabled() { return m_requestsEnabled != 0; }
bool VeskScenario::HasPendingRequest() { return false; }
HRESULT VeskScenario::ClearRequest() { return S_OK; }
VESK_SC_SEQ_RESULT VeskScenario::CallRequest() { return VESK_SC_SEQ_CONTINUE; }
bool VeskScenario::IsRequestRunning() { return false; }
HRESULT VeskScenario::RegisterRequest(const char*, IGScRequestProc*) { return S_OK; }
bool VeskScenario::HasLoadRequest() { return false; }
HRESULT VeskScenario::SetLoadRequest(IGStream*) { return S_OK; }
HRESULT VeskScenario::GetLoadRequest(IGStream**) { return VESK_E_FAIL; }
HRESULT VeskScenario::ClearLoadRequest() { return S_OK; }
