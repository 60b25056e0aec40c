// Interface caches: counted objects kept under a key in order of recent
// use. Once the summed weight of the objects that nobody else holds exceeds
// the capacity, Purge lets them go, the least recently used first. Which
// object may be let go is decided by a monitor (IGIfCashMonitor); every cache
// starts with the default monitor (the cache holds the only reference).
//
//   IGIfCash1  key: text (VeskIfCash)
//   IGIfCash2  key: 32-bit number (VeskIfCash2)
//   IGIfCash3  key: GUID (VeskIfCash3)
// Keys compare by one 32-bit value (the text's hash, the number, the GUID's
// hash): two texts or GUIDs with equal hashes are one key.
//
// Every operation locks the cache's own mutex; these are the only locks of
// the engine. Register is three critical sections (remove, insert, purge).
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"

// The statistics of the last Purge.
struct CashStats {
    uint32_t entryCount;  // entries examined (all present when it started)
    uint32_t keptCount;   // releasable entries kept
    uint32_t entryWeight; // summed weight of the entries examined
    uint32_t keptWeight;  // summed weight of the releasable entries kept
};

// The release policy of a cache.
struct IGIfCashMonitor : IUnknown {
    // True when the cache may let go of object.
    virtual bool IsReleasable(IUnknown* object) = 0;
    // An entry leaves by Remove, replacement in Register or eviction.
    virtual HRESULT OnRemove(IUnknown* object) = 0;
    // An entry becomes the newest (Register, or a Lookup that finds it).
    virtual HRESULT OnAccess(IUnknown* object) = 0;
    // Never called by the caches.
    virtual HRESULT OnOther(IUnknown* object) = 0;
    virtual ~IGIfCashMonitor() = default;
};

template <class Key>
struct IGIfCashOperations : IUnknown {
    // Term, then capacity := capacity. 0.
    virtual HRESULT Init(uint32_t capacity) = 0;
    // Clear. 0.
    virtual HRESULT Term() = 0;
    // Sets the capacity; purges nothing. 0.
    virtual HRESULT SetCapacity(uint32_t capacity) = 0;
    // Empties the cache and sets the capacity to 0 (no monitor calls). 0.
    virtual HRESULT Clear() = 0;
    // Files object under key as the newest entry (replacing an entry of the
    // key), then purges. 0.
    virtual HRESULT Register(Key key, IUnknown* object, uint32_t weight, uint32_t tag) = 0;
    // The object under key, counted once for the caller; the entry becomes
    // the newest. 0, or 0x80004005 (out untouched) when absent.
    virtual HRESULT Lookup(Key key, IUnknown** out) = 0;
    // Removes the entry of key, if any. 0.
    virtual HRESULT Remove(Key key) = 0;
    // The eviction rule (see VeskIfCash.h). 0.
    virtual HRESULT Purge() = 0;
    // Copies the statistics of the last Purge: 0; 0x80004005 for a null out.
    virtual HRESULT GetStats(CashStats* out) = 0;
    // Whether key is present; touches neither order nor monitor.
    virtual bool Contains(Key key) = 0;
    virtual uint32_t GetCapacity() = 0;
    // Replaces the monitor (null: the default monitor again). 0.
    virtual HRESULT SetMonitor(IGIfCashMonitor* monitor) = 0;
    virtual ~IGIfCashOperations() = default;
};

struct IGIfCash1 : IGIfCashOperations<const char*> {};
struct IGIfCash2 : IGIfCashOperations<uint32_t> {};
struct IGIfCash3 : IGIfCashOperations<const GUID&> {};
