// The three interface caches (VeskIfCash, VeskIfCash2, VeskIfCash3) and the
// default monitor. Made through the engine factory table by class GUID.
//
// Purge walks from the newest entry to the oldest. An entry whose object is
// held elsewhere is never evicted and does not count against the capacity.
// The weights of the releasable entries are summed (unsigned); the first one
// that takes the sum above the capacity is evicted, and so is every older
// releasable entry after it, whatever its weight (the sum is never reduced).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/IGIfCash.h"
#include "kernel/VeskGUID.h"
#include "kernel/ref_ptr.h"
#include "platform/Win32Types.h"

// The text key: the text and its hash (start 0x4DBA7A9; for every byte b,
// taken as signed 8-bit, h := b + 97 * h - 32, modulo 2^32). The same hash
// names the configuration database's keys.
class hash_string {
public:
    explicit hash_string(const char* text) : m_text(text != nullptr ? text : ""), m_hash(Hash(m_text)) {}
    virtual ~hash_string() = default;
    hash_string(const hash_string&) = default;
    hash_string& operator=(const hash_string&) = default;

    static uint32_t Hash(const std::string& text)
    {
        uint32_t h = 0x4DBA7A9u;
        for (char c : text)
            h = uint32_t(int32_t(static_cast<signed char>(c))) + 97u * h - 32u;
        return h;
    }
    uint32_t GetHash() const { return m_hash; }
    const std::string& GetText() const { return m_text; }

private:
    std::string m_text;
    uint32_t m_hash;
};

// The default release policy: an object may go when the cache holds its only
// reference. An entry without object may always go.
class VeskIfCashDefMonitor final : public VeskCounterMember<VeskIfCashDefMonitor, IGIfCashMonitor> {
public:
    bool IsReleasable(IUnknown* object) override
    {
        if (object == nullptr)
            return true;
        object->AddRef();
        return object->Release() == 1;
    }
    HRESULT OnRemove(IUnknown*) override { return S_OK; }
    HRESULT OnAccess(IUnknown*) override { return S_OK; }
    HRESULT OnOther(IUnknown*) override { return S_OK; }
};

// One cache entry; the table slot owns it.
template <class StoredKey>
struct CashEntry : VeskObject {
    CashEntry* older = nullptr;
    CashEntry* newer = nullptr;
    uint32_t position = 0; // the key value of the entry's table slot
    uint32_t tag = 0;
    uint32_t weight = 0;
    ref_ptr<IUnknown> object;
};

struct CashKeyText {
    using Arg = const char*;
    using Stored = hash_string;
    static Stored Make(Arg key) { return hash_string(key); }
    static uint32_t Value(const Stored& key) { return key.GetHash(); }
};
struct CashKeyNumber {
    using Arg = uint32_t;
    using Stored = uint32_t;
    static Stored Make(Arg key) { return key; }
    static uint32_t Value(const Stored& key) { return key; }
};
struct CashKeyGUID {
    using Arg = const GUID&;
    using Stored = VeskGUID;
    static Stored Make(Arg key) { return VeskGUID(key); }
    static uint32_t Value(const Stored& key) { return key.GetHash(); }
};

using CashData = CashEntry<hash_string>;
using CashData2 = CashEntry<uint32_t>;
using CashData3 = CashEntry<VeskGUID>;

template <class Derived, class Interface, class KeyTraits>
class VeskIfCashBase : public VeskCounterMember<Derived, Interface> {
public:
    using KeyArg = typename KeyTraits::Arg;
    using Entry = CashEntry<typename KeyTraits::Stored>;

    VeskIfCashBase();
    ~VeskIfCashBase() override;

    HRESULT Init(uint32_t capacity) override;
    HRESULT Term() override;
    HRESULT SetCapacity(uint32_t capacity) override;
    HRESULT Clear() override;
    HRESULT Register(KeyArg key, IUnknown* object, uint32_t weight, uint32_t tag) override;
    HRESULT Lookup(KeyArg key, IUnknown** out) override;
    HRESULT Remove(KeyArg key) override;
    HRESULT Purge() override;
    HRESULT GetStats(CashStats* out) override;
    bool Contains(KeyArg key) override;
    uint32_t GetCapacity() override;
    HRESULT SetMonitor(IGIfCashMonitor* monitor) override;

    // The keys' values from the newest entry to the oldest (for tests).
    std::vector<uint32_t> GetOrderForTesting();

private:
    struct Slot {
        typename KeyTraits::Stored key;
        ref_ptr<Entry> entry;
    };
    class Lock;

    void LinkNewest(Entry* entry);
    void Unlink(Entry* entry);
    // Takes the entry out of the list and the table; the caller destroys it
    // (and so releases its object) when it lets go of the returned slot.
    Slot TakeOut(typename std::unordered_map<uint32_t, Slot>::iterator it);
    IGIfCashMonitor* Monitor();

    HANDLE m_mutex = nullptr;
    CashStats m_stats{0, 0, 0, 0};
    Entry* m_oldest = nullptr;
    Entry* m_newest = nullptr;
    uint32_t m_capacity = 0;
    std::unordered_map<uint32_t, Slot> m_table;
    ref_ptr<IGIfCashMonitor> m_monitor;
};

class VeskIfCash final : public VeskIfCashBase<VeskIfCash, IGIfCash1, CashKeyText> {};
class VeskIfCash2 final : public VeskIfCashBase<VeskIfCash2, IGIfCash2, CashKeyNumber> {};
class VeskIfCash3 final : public VeskIfCashBase<VeskIfCash3, IGIfCash3, CashKeyGUID> {};
