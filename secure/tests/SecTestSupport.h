// Shared pieces of the scrambler tests: a fixture with the interface manager
// and the registry, buffers made from byte vectors, and seeded inputs.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/IGBuffer.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/ref_ptr.h"
#include "secure/IGSecure.h"
#include "secure/IGSecureMng.h"
#include "secure/VeskSecureFactoryRows.h"
#include "secure/VeskSecureTable.h"
#include "secure/tests/SecReferenceModel.h"

namespace sec_test {

// A reference handed out through an out-parameter, released at the end of
// the scope.
template <class T>
class Owned {
public:
    Owned() = default;
    explicit Owned(T* p) : m_p(p) {}
    ~Owned() { reset(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }

    void reset()
    {
        if (m_p != nullptr)
            m_p->Release();
        m_p = nullptr;
    }
    T** out() { return &m_p; }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }

private:
    T* m_p = nullptr;
};

inline std::vector<uint8_t> Bytes(IGBuffer* buffer)
{
    const uint8_t* data = static_cast<const uint8_t*>(buffer->GetData());
    return std::vector<uint8_t>(data, data + buffer->GetSize());
}

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

// The interface manager with the engine's factories, and the registry made
// through its class GUID as its users make it.
class SecureTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateInstance<IGSecureMng>(CLSID_VeskSecureMng, &m_registry), 0);
        ASSERT_NE(m_registry.Get(), nullptr);
    }

    IGSecureMng* Registry() { return m_registry.Get(); }

    ref_ptr<IGBuffer> MakeBuffer(const std::vector<uint8_t>& bytes)
    {
        ref_ptr<IGBuffer> buffer;
        CreateInstance<IGBuffer>(CLSID_VeskBuffer, &buffer);
        buffer.Get()->SetSize(uint32_t(bytes.size()));
        if (!bytes.empty())
            std::memcpy(buffer.Get()->GetData(), bytes.data(), bytes.size());
        return buffer;
    }

    // The registered scrambler of registration number n (1 to 1764), found
    // through its GUID as the archive and the save data find it.
    Owned<IGSecure> Find(int n)
    {
        Owned<IGSecure> secure;
        const GUID* guid = m_registry.Get()->GetGUIDAt(n - 1);
        EXPECT_NE(guid, nullptr);
        if (guid != nullptr) {
            EXPECT_EQ(m_registry.Get()->FindSecure(*guid, secure.out()), 0);
        }
        return secure;
    }

    std::vector<uint8_t> Run(IGSecure* secure, bool encode, const std::vector<uint8_t>& input)
    {
        ref_ptr<IGBuffer> in = MakeBuffer(input);
        Owned<IGBuffer> out;
        const HRESULT hr = encode ? secure->Encode(in.Get(), out.out()) : secure->Decode(in.Get(), out.out());
        EXPECT_EQ(hr, 0);
        if (out.get() == nullptr)
            return {};
        return Bytes(out.get());
    }

    std::vector<uint8_t> Encode(int n, const std::vector<uint8_t>& input) { return Run(Find(n).get(), true, input); }
    std::vector<uint8_t> Decode(int n, const std::vector<uint8_t>& input) { return Run(Find(n).get(), false, input); }

private:
    // The registry's factory row must be in the table before the manager
    // registers the table.
    struct Rows {
        Rows() { AddSecureFactoryRows(); }
    } m_rows;
    VeskInterfaceMng m_manager;
    ref_ptr<IGSecureMng> m_registry;
};

}  // namespace sec_test
