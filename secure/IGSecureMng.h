// IGSecureMng: the scrambler registry, one per process. It holds every
// scrambler under its fixed GUID: writers of scrambled data draw GUIDs at
// random and store them beside the data, readers find the same scramblers
// again by the stored GUIDs, in this run or any later one.
//
// Users create it through the interface manager with CLSID_VeskSecureMng (a
// singleton factory hands every caller the same registry) and hold it in a
// ref_ptr<IGSecureMng> while they work with it.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"
#include "kernel/VeskGUID.h"
#include "secure/IGSecure.h"

struct IGSecureMng : IUnknown {
    // A GUID drawn with the C run time's rand() from those registered with
    // the flag set; null while there is none (always so in this program).
    virtual const GUID* GetRandomFlaggedGUID() = 0;
    // A GUID drawn with rand() from those registered with the flag clear
    // (all 1764 scramblers). The pointer stays valid while the registry
    // lives; copy the bytes at once all the same.
    virtual const GUID* GetRandomGUID() = 0;
    // The scrambler filed under guid, with one reference for the caller: 0;
    // 0x80004005 (with *out untouched) when guid is not registered.
    virtual HRESULT FindSecure(const GUID& guid, IGSecure** out) = 0;
    // Gives secure its GUID, appends the GUID to the flagged or the default
    // list and files the scrambler with one reference of the registry's own.
    // 0; 0x80004005 for a null scrambler (nothing is filed).
    virtual HRESULT RegisterSecure(const GUID& guid, IGSecure* secure, bool flag) = 0;
    // The number of registered GUIDs, both lists together.
    virtual int32_t GetCount() = 0;
    // The GUID at index: the default list in registration order, then the
    // flagged list; null for a negative index or one not below GetCount().
    virtual const GUID* GetGUIDAt(int32_t index) = 0;
    virtual ~IGSecureMng() = default;
};
