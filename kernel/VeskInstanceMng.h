// The instance manager (IGInstanceMng). Made once by the interface manager's
// start-up and published under its class GUID.
#pragma once

#include <list>

#include "kernel/IGInstanceMng.h"
#include "kernel/ref_ptr.h"

class VeskInstanceMng final : public VeskCountWord<VeskInstanceMng, IGInstanceMng> {
public:
    HRESULT Add(IGInstance* object) override;
    HRESULT Remove(IGInstance* object) override;
    HRESULT ReleaseAll() override;

    // The filed objects, oldest first (for tests).
    std::list<IGInstance*> GetEntriesForTesting() const;

private:
    std::list<ref_ptr<IGInstance>> m_entries;
};
