// The resource tracker (IGIfDebug). Made by the interface manager's start-up
// through its factory and published under its class GUID; destroyed at the
// manager's teardown, where it reports the resources still alive.
#pragma once

#include <map>

#include "kernel/IGIfDebug.h"

class VeskIfDebug final : public VeskCountWord<VeskIfDebug, IGIfDebug> {
public:
    ~VeskIfDebug() override;

    void OnCreate(uint32_t id) override;
    void OnRelease(uint32_t id) override;
    void SetBreakpoints(const uint32_t* ids) override;

    int32_t GetLiveCountForTesting() const { return m_live; }

private:
    int32_t m_live = 0;
    std::map<uint32_t, int32_t> m_states;      // 1 created and alive, 2 released
    std::map<uint32_t, int32_t> m_breakpoints; // ids to flag (value always 1)
};
