// The interface base of every counted engine object, and the engine's two
// ways of counting references.
//
// Every engine interface (IG...) derives from IUnknown. QueryInterface is
// never supported: objects are found by GUID through the interface manager.
// A freshly made object has count 0; its first owner's AddRef makes it 1, and
// the Release that brings it back to 0 destroys it.
//
// The two counting forms differ only in the name of the field:
//   VeskCountWord<Derived, Base>     a plain int32 count word;
//   VeskCounterMember<Derived, Base> a RefCount member.
// Both destroy the object as Derived, so classes without a virtual destructor
// (callback objects, scrambler instances) are freed correctly too.
#pragma once

#include <cstdint>

#include "kernel/VeskGUID.h"
#include "kernel/VeskResult.h"

struct IUnknown {
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// The one QueryInterface of every engine class: 0x80004005 for any iid;
// out is not written.
inline HRESULT QueryInterfaceNotSupported(const IID&, void**)
{
    return VESK_E_FAIL;
}

// The counter member of the counted engine classes: a plain int32.
struct RefCount {
    int32_t value = 0;

    void Reset() { value = 0; }
    int32_t Increment() { return ++value; }
    int32_t Decrement() { return --value; }
};

// Count word form.
inline uint32_t StandardAddRef(int32_t& count)
{
    return uint32_t(++count);
}

template <class Derived>
uint32_t StandardRelease(Derived* self, int32_t& count)
{
    const int32_t left = --count;
    if (left != 0)
        return uint32_t(left);
    delete self;
    return 0;
}

// Counter member form.
inline uint32_t CounterAddRef(RefCount& count)
{
    return uint32_t(count.Increment());
}

template <class Derived>
uint32_t CounterRelease(Derived* self, RefCount& count)
{
    const int32_t left = count.Decrement();
    if (left != 0)
        return uint32_t(left);
    delete self;
    return 0;
}

template <class Derived, class Base = IUnknown>
class VeskCountWord : public Base {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        return QueryInterfaceNotSupported(iid, out);
    }
    uint32_t AddRef() override { return StandardAddRef(m_count); }
    uint32_t Release() override { return StandardRelease(static_cast<Derived*>(this), m_count); }

    // The current count, for tests and diagnostics.
    int32_t GetRefCountForTesting() const { return m_count; }

protected:
    int32_t m_count = 0;
};

template <class Derived, class Base = IUnknown>
class VeskCounterMember : public Base {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        return QueryInterfaceNotSupported(iid, out);
    }
    uint32_t AddRef() override { return CounterAddRef(m_refCount); }
    uint32_t Release() override { return CounterRelease(static_cast<Derived*>(this), m_refCount); }

    int32_t GetRefCountForTesting() const { return m_refCount.value; }

protected:
    RefCount m_refCount;
};
