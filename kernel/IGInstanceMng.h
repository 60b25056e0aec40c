// The instance manager keeps the objects that must be let go of in a fixed
// order at shutdown (every singleton container): at the interface manager's
// teardown they are terminated and released, the last filed first.
#pragma once

#include "kernel/IUnknown.h"

// An object the instance manager keeps.
struct IGInstance : IUnknown {
    // Lets go of whatever the object keeps registered.
    virtual HRESULT Terminate() = 0;
    virtual ~IGInstance() = default;
};

struct IGInstanceMng : IUnknown {
    // Files object at the end of the list (an earlier entry of the same
    // object is terminated and dropped first). Always 0.
    virtual HRESULT Add(IGInstance* object) = 0;
    // Terminates and drops the first entry of object; 0 also when object is
    // not filed.
    virtual HRESULT Remove(IGInstance* object) = 0;
    // Terminates and drops every entry, the last filed first. Always 0.
    virtual HRESULT ReleaseAll() = 0;

protected:
    ~IGInstanceMng() = default;
};
