// DsRef<T>: the holder of one reference to a DirectSound-shaped object
// (which counts itself but is no engine object), released with Release.
#pragma once

template <class T>
class DsRef {
public:
    DsRef() = default;
    ~DsRef() { Release(); }
    DsRef(const DsRef&) = delete;
    DsRef& operator=(const DsRef&) = delete;

    void Release()
    {
        T* p = m_p;
        m_p = nullptr;
        if (p)
            p->Release();
    }
    // The place a creator writes a new counted object into.
    T** ReleaseAndGetAddressOf()
    {
        Release();
        return &m_p;
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
