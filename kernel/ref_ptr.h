// ref_ptr<T>: the engine's one smart pointer, over a shared holder.
//
// Several ref_ptr values that refer to one object share a holder
// (ref_object_base) that counts strong and total references and destroys the
// object when the last strong reference goes:
//   com_ref_object          objects that count themselves (IUnknown): the
//                           holder owns exactly one reference and gives it
//                           back with Release;
//   nonarray_ref_object<T>  plain objects (VeskObject): deleted as T;
//   array_ref_object<T>     arrays: freed with array delete.
// A weak reference keeps only the holder alive. It resolves its object
// through the holder every time, so once the object is gone it yields null
// rather than a dangling pointer.
//
// Main thread only: counts are plain integers.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/IUnknown.h"
#include "kernel/VeskObject.h"

class ref_object_base {
public:
    explicit ref_object_base(void* object) : object(object) {}
    virtual ~ref_object_base() = default;

    ref_object_base(const ref_object_base&) = delete;
    ref_object_base& operator=(const ref_object_base&) = delete;

    // Destroys the object if there is one and sets it to null; harmless when
    // called again.
    virtual void DestroyObject() = 0;
    void* GetObject() const { return object; }

    int32_t strong = 0;
    int32_t total = 0;
    bool owns = false;
    void* object = nullptr;
};

class com_ref_object final : public ref_object_base {
public:
    explicit com_ref_object(IUnknown* object) : ref_object_base(object) {}

    void DestroyObject() override
    {
        if (object == nullptr)
            return;
        // Cleared before the Release, so that anything resolving through this
        // holder while the object is being destroyed finds nothing.
        IUnknown* p = static_cast<IUnknown*>(object);
        object = nullptr;
        p->Release();
    }
};

template <class T>
class nonarray_ref_object final : public ref_object_base {
public:
    explicit nonarray_ref_object(T* object) : ref_object_base(object) {}

    void DestroyObject() override
    {
        if (object == nullptr)
            return;
        T* p = static_cast<T*>(object);
        object = nullptr;
        delete p;
    }
};

template <class T>
class array_ref_object final : public ref_object_base {
public:
    explicit array_ref_object(T* object) : ref_object_base(object) {}

    void DestroyObject() override
    {
        if (object == nullptr)
            return;
        T* p = static_cast<T*>(object);
        object = nullptr;
        delete[] p;
    }
};

class ref_ptr_base {
public:
    constexpr ref_ptr_base() = default;
    virtual ~ref_ptr_base() = default;

    // Drops this reference and empties the pointer. Harmless on an empty one.
    void Release();
    // Makes this (an empty pointer) a copy of other; weak when asked or when
    // other is weak.
    void CopyFrom(const ref_ptr_base& other, bool weak);
    void CopyFromWeak(const ref_ptr_base& other) { CopyFrom(other, true); }

    bool IsWeak() const { return m_weak; }
    const ref_object_base* GetHolder() const { return m_holder; }

protected:
    // The object this reference stands for: the cached pointer of a strong
    // reference, otherwise the holder's object while the holder has any
    // reference. A weak reference always asks the holder.
    void* Resolve() const
    {
        if (m_cached != nullptr && !m_weak)
            return m_cached;
        if (m_holder == nullptr)
            return nullptr;
        return m_holder->total > 0 ? m_holder->GetObject() : nullptr;
    }

    // Takes over a fresh holder: strong 1, total 1.
    void AttachHolder(ref_object_base* holder, bool owns)
    {
        m_holder = holder;
        holder->strong = 1;
        holder->total = 1;
        holder->owns = owns;
        m_cached = holder->GetObject();
        m_weak = false;
    }

    void TakeOver(ref_ptr_base& other)
    {
        m_cached = other.m_cached;
        m_holder = other.m_holder;
        m_weak = other.m_weak;
        other.m_cached = nullptr;
        other.m_holder = nullptr;
        other.m_weak = false;
    }

    mutable void* m_cached = nullptr;
    ref_object_base* m_holder = nullptr;
    bool m_weak = false;
};

inline void ref_ptr_base::Release()
{
    ref_object_base* holder = m_holder;
    if (holder == nullptr)
        return;
    m_holder = nullptr;
    m_cached = nullptr;
    const bool weak = m_weak;
    m_weak = false;

    if (!weak && holder->strong > 0)
        --holder->strong;
    --holder->total;
    if (holder->strong == 0 && holder->owns) {
        // The object's destructor may release other references that share
        // this holder; the extra count keeps the holder alive meanwhile.
        ++holder->total;
        holder->DestroyObject();
        --holder->total;
    }
    if (holder->total == 0)
        delete holder;
}

inline void ref_ptr_base::CopyFrom(const ref_ptr_base& other, bool weak)
{
    if (other.Resolve() == nullptr) {
        m_cached = nullptr;
        m_holder = nullptr;
        m_weak = false;
        return;
    }
    m_cached = other.m_cached;
    m_holder = other.m_holder;
    m_weak = weak || other.m_weak;
    if (!m_weak)
        ++m_holder->strong;
    ++m_holder->total;
}

template <class T>
class ref_ptr : public ref_ptr_base {
public:
    constexpr ref_ptr() = default;

    // From a raw pointer. A counted object gets one AddRef and a
    // com_ref_object; any other object a holder that deletes it.
    ref_ptr(T* p, bool owns = true, ref_object_base* holder = nullptr)
    {
        if (p == nullptr)
            return;
        if (holder != nullptr) {
            Attach(p, owns, holder);
            return;
        }
        if constexpr (std::is_base_of_v<IUnknown, T>) {
            p->AddRef();
            Attach(p, true, new com_ref_object(p));
        } else {
            Attach(p, owns, nullptr);
        }
    }

    ref_ptr(const ref_ptr& other) : ref_ptr_base() { CopyFrom(other, false); }

    // From a pointer to a derived type: a checked conversion.
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    ref_ptr(const ref_ptr<U>& other) : ref_ptr_base()
    {
        CopyFrom(other, false);
    }

    // From a pointer of any other type: the object pointer is taken as a T*
    // without adjustment (there is no multiple inheritance in the engine).
    explicit ref_ptr(const ref_ptr_base& other) : ref_ptr_base() { CopyFrom(other, false); }

    ~ref_ptr() override { Release(); }

    ref_ptr& operator=(const ref_ptr& other)
    {
        if (&other == this)
            return *this;
        // Share the other's holder before letting go of the old object: the
        // old object may own the very pointer being copied.
        ref_ptr copy(other);
        Release();
        TakeOver(copy);
        return *this;
    }

    // Applied to an empty pointer only. Without a holder, makes a
    // nonarray_ref_object<T>; a given holder must be fresh and already hold
    // the object.
    void Attach(T* object, bool owns, ref_object_base* holder)
    {
        if constexpr (std::is_base_of_v<IUnknown, T>) {
            // A counted object always comes with its com_ref_object.
            if (holder == nullptr)
                holder = new com_ref_object(object);
        } else {
            if (holder == nullptr)
                holder = new nonarray_ref_object<T>(object);
        }
        AttachHolder(holder, owns);
    }

    void Assign(T* p, ref_object_base* holder = nullptr)
    {
        Release();
        if (p == nullptr)
            return;
        if (holder != nullptr) {
            Attach(p, true, holder);
            return;
        }
        static_assert(std::is_base_of_v<IUnknown, T>, "Assign without a holder needs a counted object");
        p->AddRef();
        Attach(p, true, new com_ref_object(p));
    }

    void AttachArray(T* array)
    {
        Release();
        if (array != nullptr)
            Attach(array, true, new array_ref_object<T>(array));
    }

    // A new T, made before the previous object is let go of.
    void CreateNew()
    {
        T* object = new T();
        Release();
        object->AddRef();
        Attach(object, true, new com_ref_object(object));
    }

    // The place a creator writes a new, already counted object into. Until it
    // does, the pointer has a holder without object.
    T** ReleaseAndGetAddressOf()
    {
        Release();
        auto* holder = new com_ref_object(nullptr);
        AttachHolder(holder, true);
        return reinterpret_cast<T**>(&holder->object);
    }

    T* Get() const
    {
        void* object = Resolve();
        m_cached = object;
        return static_cast<T*>(object);
    }
    T* GetCached() const { return static_cast<T*>(Resolve()); }
    bool IsValid() const { return Resolve() != nullptr; }

    // Hands the object out counted once for the caller; 0x80004005 and out
    // untouched when there is no object.
    HRESULT CopyTo(T** out) const
    {
        T* object = Get();
        if (object == nullptr)
            return VESK_E_FAIL;
        *out = object;
        object->AddRef();
        return S_OK;
    }

    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
};
