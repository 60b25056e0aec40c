// The resource tracker: callers report the creation and release of resources
// by 32-bit id; it complains about double creation and releases without
// creation, and lists the ids still alive when it is destroyed.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"

struct IGIfDebug : IUnknown {
    virtual void OnCreate(uint32_t id) = 0;
    virtual void OnRelease(uint32_t id) = 0;
    // ids: a list ended by 0, or null.
    virtual void SetBreakpoints(const uint32_t* ids) = 0;
    // Makes the leak report.
    virtual ~IGIfDebug() = default;
};
