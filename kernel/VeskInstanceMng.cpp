// The instance manager: a list of counted references, terminated last in,
// first out at shutdown.
#include "kernel/VeskInstanceMng.h"

HRESULT VeskInstanceMng::Add(IGInstance* object)
{
    Remove(object);
    m_entries.push_back(ref_ptr<IGInstance>(object));
    return S_OK;
}

HRESULT VeskInstanceMng::Remove(IGInstance* object)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->GetCached() != object)
            continue;
        // Terminate may file or remove other objects; the entry is found again
        // afterwards instead of trusting the iterator.
        ref_ptr<IGInstance> keep = *it;
        const ref_object_base* holder = it->GetHolder();
        object->Terminate();
        for (auto again = m_entries.begin(); again != m_entries.end(); ++again) {
            if (again->GetHolder() == holder) {
                m_entries.erase(again);
                break;
            }
        }
        return S_OK;
    }
    return S_OK;
}

HRESULT VeskInstanceMng::ReleaseAll()
{
    while (!m_entries.empty()) {
        ref_ptr<IGInstance> last = m_entries.back();
        const ref_object_base* holder = m_entries.back().GetHolder();
        if (IGInstance* object = last.Get())
            object->Terminate();
        // Terminate may have filed further objects behind this one; drop
        // exactly the entry that was terminated.
        for (auto it = m_entries.end(); it != m_entries.begin();) {
            --it;
            if (it->GetHolder() == holder) {
                m_entries.erase(it);
                break;
            }
        }
    }
    return S_OK;
}

std::list<IGInstance*> VeskInstanceMng::GetEntriesForTesting() const
{
    std::list<IGInstance*> objects;
    for (const auto& entry : m_entries)
        objects.push_back(entry.GetCached());
    return objects;
}
