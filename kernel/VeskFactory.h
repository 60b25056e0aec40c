// The two factory templates: VeskFactory<T> makes a new T for every request;
// VeskFactorySigleton<T> makes one T at the first request and hands the same
// object out every time, keeping it alive until the factory goes.
#pragma once

#include "kernel/IGInterfaceMng.h"
#include "kernel/ref_ptr.h"

template <class T>
class VeskFactory : public VeskCountWord<VeskFactory<T>, IGFactory> {
public:
    IUnknown* CreateInstance() override { return new T(); }
    // The same as CreateInstance.
    virtual IUnknown* NewObject() { return new T(); }
};

template <class T>
class VeskFactorySigleton : public VeskFactory<T> {
public:
    IUnknown* CreateInstance() override
    {
        if (T* existing = m_instance.Get())
            return existing;
        T* object = new T();
        m_instance.Release();
        m_instance.Assign(object);
        return m_instance.Get();
    }
    IUnknown* NewObject() override { return CreateInstance(); }

private:
    ref_ptr<T> m_instance;
};
