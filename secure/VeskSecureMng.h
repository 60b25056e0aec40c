// VeskSecureMng: the scrambler registry behind IGSecureMng. Made once per
// process by the singleton factory of the engine factory table; its
// constructor seeds the C run time's generator and registers all 1764
// scramblers (RegisterAllSecures).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kernel/IUnknown.h"
#include "kernel/VeskGUID.h"
#include "kernel/ref_ptr.h"
#include "secure/IGSecureMng.h"

class VeskSecureMng final : public VeskCounterMember<VeskSecureMng, IGSecureMng> {
public:
    VeskSecureMng();
    ~VeskSecureMng() override;

    VeskSecureMng(const VeskSecureMng&) = delete;
    VeskSecureMng& operator=(const VeskSecureMng&) = delete;

    const GUID* GetRandomFlaggedGUID() override;
    const GUID* GetRandomGUID() override;
    HRESULT FindSecure(const GUID& guid, IGSecure** out) override;
    HRESULT RegisterSecure(const GUID& guid, IGSecure* secure, bool flag) override;
    int32_t GetCount() override;
    const GUID* GetGUIDAt(int32_t index) override;

private:
    // Keys are told apart by their 32-bit hash alone (VeskGUID); the
    // registered GUIDs have pairwise different hashes.
    std::unordered_map<VeskGUID, ref_ptr<IGSecure>> m_secures;
    // GUIDs registered with the flag set, then with it clear, each in
    // registration order. Filled only in the constructor, so pointers into
    // them stay valid while the registry lives. Destroyed in the reverse
    // order: the default list, the flagged list, then the map.
    std::vector<VeskGUID> m_flagged;
    std::vector<VeskGUID> m_default;
};

// Creates one object of each of the 1764 scrambler classes in registration
// order and registers it with mng under its class's GUID, flag clear. Called
// once, by the registry's constructor.
void RegisterAllSecures(IGSecureMng* mng);
