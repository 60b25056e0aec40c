// The scrambler registry.
#include "secure/VeskSecureMng.h"

#include "platform/Win32.h"

VeskSecureMng::VeskSecureMng()
{
    m_refCount.Reset();
    // The only place in the program that seeds the C run time's generator;
    // every other user of rand() draws from this sequence.
    CrtSrand(GetTickCount());
    // Registration runs last, after the count reset and the seed, and is the only place the lists
    // are filled, so GUID pointers handed out later stay valid.
    RegisterAllSecures(this);
}

VeskSecureMng::~VeskSecureMng() = default;

const GUID* VeskSecureMng::GetRandomFlaggedGUID()
{
    if (m_flagged.empty())
        return nullptr;
    // The list is known to be non-empty here, so the modulo never divides by zero.
    return &m_flagged[size_t(CrtRand()) % m_flagged.size()].GetGUID();
}

const GUID* VeskSecureMng::GetRandomGUID()
{
    if (m_default.empty())
        return nullptr;
    return &m_default[size_t(CrtRand()) % m_default.size()].GetGUID();
}

HRESULT VeskSecureMng::FindSecure(const GUID& guid, IGSecure** out)
{
    if (out == nullptr)
        return VESK_E_FAIL;
    const auto entry = m_secures.find(VeskGUID(guid));
    if (entry == m_secures.end())
        return VESK_E_FAIL;
    IGSecure* secure = entry->second.Get();
    if (secure == nullptr)
        return VESK_E_FAIL;
    *out = secure;
    secure->AddRef();
    return 0;
}

HRESULT VeskSecureMng::RegisterSecure(const GUID& guid, IGSecure* secure, bool flag)
{
    if (secure == nullptr)
        return VESK_E_FAIL;
    const VeskGUID key(guid);
    secure->SetGUID(guid);
    (flag ? m_flagged : m_default).push_back(key);
    // For a GUID already filed, try_emplace keeps its slot and the old scrambler is released
    // before the new one takes it, while the list still gains the GUID again.
    ref_ptr<IGSecure>& entry = m_secures.try_emplace(key).first->second;
    entry.Release();
    entry = ref_ptr<IGSecure>(secure);
    return 0;
}

int32_t VeskSecureMng::GetCount()
{
    return int32_t(m_default.size() + m_flagged.size());
}

const GUID* VeskSecureMng::GetGUIDAt(int32_t index)
{
    if (index < 0)
        return nullptr;
    const size_t i = size_t(index);
    if (i < m_default.size())
        return &m_default[i].GetGUID();
    // Past the default list the index is rebased into the flagged one: with 1764 default GUIDs and
    // none flagged, index 1764 becomes 0, not below 0, so null.
    if (i - m_default.size() < m_flagged.size())
        return &m_flagged[i - m_default.size()].GetGUID();
    return nullptr;
}
