// Registration of the scramblers: one object of every class of the template,
// in registration order, each under its own fixed GUID.
#include "kernel/ref_ptr.h"
#include "secure/VeskSecureMng.h"
#include "secure/VeskSecureTable.h"
#include "secure/instances/VeskSecureInstances.h"

namespace {

const VeskSecureGroupMakers* const kGroups[kVeskSecureGroupCount] = {
    &kVeskSecureGroup1, &kVeskSecureGroup2, &kVeskSecureGroup3, &kVeskSecureGroup4,
    &kVeskSecureGroup5, &kVeskSecureGroup6, &kVeskSecureGroup7,
};

}  // namespace

void RegisterAllSecures(IGSecureMng* mng)
{
    for (int n = 0; n < kVeskSecureCount; ++n) {
        const GUID guid = kVeskSecureTable[n].guid;
        // Held while it is registered, so that an allocation failure inside
        // the registration cannot leak the new object.
        const ref_ptr<IGSecure> secure((*kGroups[n / kVeskSecureGroupSize])[n % kVeskSecureGroupSize]());
        mng->RegisterSecure(guid, secure.Get(), false);
    }
}
