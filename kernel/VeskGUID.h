// GUIDs and VeskGUID, the key of every GUID-keyed table of the engine (the
// interface manager's factories and instances, the scrambler registry, the
// font maker's font sets, the GUID-keyed interface cache).
//
// A VeskGUID carries a 32-bit hash computed once at construction. Keys compare
// by that hash alone: two GUIDs with equal hashes are the same key. Every
// table therefore must hold GUIDs with pairwise distinct hashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "kernel/VeskObject.h"

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;

// Byte-for-byte equality of two GUIDs. Tables never use it (they compare
// hashes); it is for code that must tell two GUIDs apart exactly.
constexpr bool IsEqualGUID(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// The key hash: Data1 + (Data2 << 16) + Data3 + both halves of Data4 read as
// big-endian 32-bit numbers, modulo 2^32. Summed column by column in the
// engine's order; carries run into the next column.
constexpr uint32_t VeskGUIDHash(const GUID& g)
{
    uint32_t h = uint32_t(g.Data4[4]) + g.Data4[0];
    h <<= 8;
    h += uint32_t(g.Data4[5]) + g.Data4[1] + g.Data2;
    h <<= 8;
    h += uint32_t(g.Data4[6]) + g.Data4[2];
    h <<= 8;
    h += uint32_t(g.Data4[7]) + g.Data4[3] + g.Data3 + g.Data1;
    return h;
}

class VeskGUID : public VeskObject {
public:
    VeskGUID(const GUID& guid) : m_guid(guid), m_hash(VeskGUIDHash(guid)) {}
    VeskGUID(const VeskGUID&) = default;
    VeskGUID& operator=(const VeskGUID&) = default;

    const GUID& GetGUID() const { return m_guid; }
    uint32_t GetHash() const { return m_hash; }

    // Order and equality by hash only; the GUID bytes are never compared.
    bool operator<(const VeskGUID& other) const { return m_hash < other.m_hash; }
    bool operator==(const VeskGUID& other) const { return m_hash == other.m_hash; }

private:
    GUID m_guid;
    uint32_t m_hash;
};

template <>
struct std::hash<VeskGUID> {
    size_t operator()(const VeskGUID& key) const noexcept { return key.GetHash(); }
};
