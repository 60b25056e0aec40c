// The interface caches: a hash table of entries on a recency list, under a
// mutex of the cache's own.
#include "kernel/VeskIfCash.h"

#include <optional>

#include "platform/Sync.h"

// Holds the cache's Win32 mutex for the lifetime of the scope. Such a mutex is recursive for its
// owning thread, so nested locking does not block that thread: Register holding it while Remove or
// Purge lock it, or a monitor or a released object calling back into the cache.
template <class D, class I, class K>
class VeskIfCashBase<D, I, K>::Lock {
public:
    explicit Lock(HANDLE mutex) : m_mutex(mutex) { WaitForSingleObject(m_mutex, INFINITE); }
    ~Lock() { ReleaseMutex(m_mutex); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    HANDLE m_mutex;
};

template <class D, class I, class K>
VeskIfCashBase<D, I, K>::VeskIfCashBase()
{
    m_mutex = CreateMutexA(nullptr, FALSE, nullptr);
    Lock lock(m_mutex);
    // Monitor installs a fresh default monitor whenever none is set, for example after
    // SetMonitor(nullptr).
    m_monitor.Assign(new VeskIfCashDefMonitor());
}

template <class D, class I, class K>
VeskIfCashBase<D, I, K>::~VeskIfCashBase()
{
    // Clear locks the mutex, so it must run before the handle is closed.
    Clear();
    CloseHandle(m_mutex);
    m_monitor.Release();
}

template <class D, class I, class K>
IGIfCashMonitor* VeskIfCashBase<D, I, K>::Monitor()
{
    if (!m_monitor.IsValid())
        m_monitor.Assign(new VeskIfCashDefMonitor());
    return m_monitor.Get();
}

template <class D, class I, class K>
void VeskIfCashBase<D, I, K>::LinkNewest(Entry* entry)
{
    // The entry must already be out of the list. Unlink leaves both of its links null for this.
    entry->older = m_newest;
    entry->newer = nullptr;
    if (m_newest != nullptr)
        m_newest->newer = entry;
    m_newest = entry;
    if (m_oldest == nullptr)
        m_oldest = entry;
}

template <class D, class I, class K>
void VeskIfCashBase<D, I, K>::Unlink(Entry* entry)
{
    // The ends are fixed first, then the neighbours. This works for a lone entry, an end entry or
    // a middle one.
    if (m_oldest == entry)
        m_oldest = entry->newer;
    if (m_newest == entry)
        m_newest = entry->older;
    if (entry->older != nullptr)
        entry->older->newer = entry->newer;
    if (entry->newer != nullptr)
        entry->newer->older = entry->older;
    entry->older = nullptr;
    entry->newer = nullptr;
}

template <class D, class I, class K>
typename VeskIfCashBase<D, I, K>::Slot
VeskIfCashBase<D, I, K>::TakeOut(typename std::unordered_map<uint32_t, Slot>::iterator it)
{
    // The slot is moved out before the erase, so its entry reference survives until the caller
    // drops the returned slot.
    Slot slot = std::move(it->second);
    m_table.erase(it);
    Unlink(slot.entry.Get());
    return slot;
}

template <class D, class I, class K>
HRESULT VeskIfCashBase<D, I, K>::Init(uint32_t capacity)
{
    // Term clears every entry and sets the capacity to 0 before the new capacity is stored.
    Term();
    Lock lock(m_mutex);
    m_capacity = capacity;
    return S_OK;
}

template <class D, class I, class K>
HRESULT VeskIfCashBase<D, I, K>::Term()
{
    return Clear();
}

template <class D, class I, class K>
HRESULT VeskIfCashBase<D, I, K>::SetCapacity(uint32_t capacity)
{
    Lock lock(m_mutex);
    m_capacity = capacity;
    return S_OK;
}

template <class D, class I, class K>
HRESULT VeskIfCashBase<D, I, K>::Clear()
{
    Lock lock(m_mutex);
    m_oldest = nullptr;
    m_newest = nullptr;
    m_stats = CashStats{0, 0, 0, 0};
    // The capacity drops to 0 as well. Until SetCapacity or Init sets a new one, each Purge evicts
    // every releasable entry with a nonzero weight.
    m_capacity = 0;
    // Moved out first: releasing the objects may call back into the cache.
    auto table = std::move(m_table);
    m_table.clear();
    table.clear();
    return S_OK;
}

template <class D, class I, class K>
HRESULT VeskIfCashBase<D, I, K>::Register(KeyArg key, IUnknown* object, uint32_t weight, uint32_t tag)
{
    // An existing entry under the key goes first, with the monitor's OnRemove.
    Remove(key);
    {
        Lock lock(m_mutex);
        auto stored = K::Make(key);
        // The table is keyed by this 32-bit value alone, so two texts or GUIDs with equal hashes
        // share one slot.
        const uint32_t value = K::Value(stored);
        ref_ptr<Entry> entry(new Entry());
        Entry* e = entry.Get();
        // The object may be null. The default monitor treats such an entry as always releasable.
        if (object != nullptr)
            e->object.Assign(object);
        LinkNewest(e);
        e->weight = weight;
        e->tag = tag;
        e->position = value;
        // A reentrant Register of the same key between the Remove and here
        // is replaced, as a Register would.
        auto it = m_table.find(value);
        std::optional<Slot> old;
        if (it != m_table.end())
            old.emplace(TakeOut(it));
        m_table.emplace(value, Slot{std::move(stored), entry});
        Monitor()->OnAccess(object);
    }
    // The new entry is the newest, so this Purge counts it first. If its object is releasable and
    // its weight alone exceeds the capacity, the entry just added is evicted.
    Purge();
    return S_OK;
}

template <class D, class I, class K>
HRESULT VeskIfCashBase<D, I, K>::Lookup(KeyArg key, IUnknown** out)
{
    Lock lock(m_mutex);
    auto it = m_table.find(K::Value(K::Make(key)));
    if (it == m_table.end())
        return VESK_E_FAIL;
    Entry* e = it->second.entry.Get();
    // A hit moves the entry to the newest end, so entries read recently are evicted last.
    Unlink(e);
    LinkNewest(e);
    IUnknown* object = e->object.Get();
    Monitor()->OnAccess(object);
    if (object != nullptr) {
        // The caller owns the added reference. On a hit whose entry has no object, *out is not
        // written.
        object->AddRef();
        *out = object;
    }
    return S_OK;
}

template <class D, class I, class K>
HRESULT VeskIfCashBase<D, I, K>::Remove(KeyArg key)
{
    Lock lock(m_mutex);
    auto it = m_table.find(K::Value(K::Make(key)));
    if (it == m_table.end())
        return S_OK;
    Monitor()->OnRemove(it->second.entry->object.Get());
    // Looked up again: the monitor may have changed the table.
    it = m_table.find(K::Value(K::Make(key)));
    if (it != m_table.end())
        TakeOut(it);
    return S_OK;
}

template <class D, class I, class K>
HRESULT VeskIfCashBase<D, I, K>::Purge()
{
    Lock lock(m_mutex);
    // The stats describe this walk only. The entry fields count every entry; the kept fields count
    // releasable entries that stayed.
    m_stats = CashStats{0, 0, 0, 0};
    uint32_t sum = 0;
    // Evicted entries are collected and destroyed after the walk, so that
    // objects released on the way cannot pull entries from under it.
    std::vector<Slot> evicted;
    IGIfCashMonitor* monitor = Monitor();
    for (Entry* e = m_newest; e != nullptr;) {
        Entry* next = e->older;
        m_stats.entryCount += 1;
        m_stats.entryWeight += e->weight;
        if (monitor->IsReleasable(e->object.Get())) {
            sum += e->weight;
            // Example: capacity 10 and releasable weights, newest to oldest, of 4, 5, 3, 1 give
            // sums 4, 9, 12, 13. The first two entries stay; the entries weighing 3 and 1 go.
            if (sum > m_capacity) {
                monitor->OnRemove(e->object.Get());
                // next was read beforehand, so taking e out does not stop the walk.
                auto it = m_table.find(e->position);
                if (it != m_table.end())
                    evicted.push_back(TakeOut(it));
            } else {
                m_stats.keptCount += 1;
                m_stats.keptWeight += e->weight;
            }
        }
        e = next;
    }
    // The evicted slots are destroyed here, still under the lock, which releases their objects.
    evicted.clear();
    return S_OK;
}

template <class D, class I, class K>
HRESULT VeskIfCashBase<D, I, K>::GetStats(CashStats* out)
{
    if (out == nullptr)
        return VESK_E_FAIL;
    Lock lock(m_mutex);
    *out = m_stats;
    return S_OK;
}

template <class D, class I, class K>
bool VeskIfCashBase<D, I, K>::Contains(KeyArg key)
{
    Lock lock(m_mutex);
    return m_table.find(K::Value(K::Make(key))) != m_table.end();
}

template <class D, class I, class K>
uint32_t VeskIfCashBase<D, I, K>::GetCapacity()
{
    Lock lock(m_mutex);
    return m_capacity;
}

template <class D, class I, class K>
HRESULT VeskIfCashBase<D, I, K>::SetMonitor(IGIfCashMonitor* monitor)
{
    Lock lock(m_mutex);
    // The old monitor is released first. With a null argument none is set until Monitor next
    // installs a default.
    m_monitor.Release();
    if (monitor != nullptr)
        m_monitor.Assign(monitor);
    return S_OK;
}

template <class D, class I, class K>
std::vector<uint32_t> VeskIfCashBase<D, I, K>::GetOrderForTesting()
{
    Lock lock(m_mutex);
    std::vector<uint32_t> order;
    for (Entry* e = m_newest; e != nullptr; e = e->older)
        order.push_back(e->position);
    return order;
}

// The member templates are defined only in this file, so the three key kinds are instantiated
// here.
template class VeskIfCashBase<VeskIfCash, IGIfCash1, CashKeyText>;
template class VeskIfCashBase<VeskIfCash2, IGIfCash2, CashKeyNumber>;
template class VeskIfCashBase<VeskIfCash3, IGIfCash3, CashKeyGUID>;
