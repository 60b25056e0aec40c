// Requests of the scenario player: named handlers registered by the game
// and the director, posted by scripts, jobs and buttons, and run one at a
// time from the waiting loops' once-per-frame call. One request can be
// pending and one running; a request never runs inside another.
#include "scenario/VeskScenario.h"

#include <string>

#include "kernel/VeskResult.h"

HRESULT VeskScenario::PostRequest(const char* name, const char* parameter)
{
    if (!name || !m_requestsEnabled || IsRequestDisabled(name))
        return S_OK;
    m_pendingName = name;
    m_pendingParam = parameter ? parameter : "";
    return S_OK;
}

HRESULT VeskScenario::EnableRequests(bool enable)
{
    m_requestsEnabled = enable ? 1 : 0;
    return S_OK;
}

HRESULT VeskScenario::SetRequestDisabled(const char* name, bool disabled)
{
    auto it = name ? m_requests.find(name) : m_requests.end();
    if (it == m_requests.end())
        return VESK_E_FAIL;
    it->second.disabled = disabled ? 1 : 0;
    return S_OK;
}

bool VeskScenario::IsRequestDisabled(const char* name)
{
    auto it = name ? m_requests.find(name) : m_requests.end();
    return it != m_requests.end() && it->second.disabled != 0;
}

bool VeskScenario::AreRequestsEnabled() { return m_requestsEnabled != 0; }

bool VeskScenario::HasPendingRequest() { return !m_pendingName.empty() && !IsRequestRunning(); }

HRESULT VeskScenario::ClearRequest()
{
    m_pendingName.clear();
    m_pendingParam.clear();
    return S_OK;
}

VESK_SC_SEQ_RESULT VeskScenario::CallRequest()
{
    if (m_snapshot.screenPending) {
        CaptureScreen();
        m_snapshot.screenPending = 0;
    }
    if (m_runDepth != 1 || !HasPendingRequest())
        return VESK_SC_SEQ_CONTINUE;
    m_runningName.swap(m_pendingName);
    m_runningParam.swap(m_pendingParam);
    m_pendingName.clear();
    m_pendingParam.clear();
    // The running request ends however the handler leaves (a quit passes
    // through as an exception).
    struct EndRunning {
        VeskScenario* player;
        ~EndRunning()
        {
            player->m_runningName.clear();
            player->m_runningParam.clear();
        }
    } endRunning{this};
    // The handler is held for the call: it may unregister itself.
    ref_ptr<IGScRequestProc> handler;
    auto it = m_requests.find(m_runningName);
    if (it != m_requests.end())
        handler = it->second.handler;
    if (!handler.IsValid())
        return VESK_SC_SEQ_ERROR;
    const std::string name = m_runningName;
    const std::string parameter = m_runningParam;
    return handler->Invoke(name.c_str(), parameter.c_str(), this);
}

bool VeskScenario::IsRequestRunning() { return !m_runningName.empty(); }

HRESULT VeskScenario::RegisterRequest(const char* name, IGScRequestProc* handler)
{
    if (!name)
        return S_OK;
    if (!handler) {
        m_requests.erase(name);
        return S_OK;
    }
    RequestEntry& entry = m_requests[name];
    entry.handler = ref_ptr<IGScRequestProc>(handler);
    entry.disabled = 0;
    return S_OK;
}
