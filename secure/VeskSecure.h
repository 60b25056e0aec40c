// VeskSecure: the class template behind all 1764 scramblers. Its arguments
// are policy types without objects (SecBlocks.h): the first and the second
// addresser, the converter and the first and the second scrambler. Every
// combination is a class of its own with its own byte loops; the classes are
// instantiated in secure/instances/ and created only by RegisterAllSecures.
//
// Encode reads each byte of a whole group of four through the second
// addresser, applies the first scrambler, the converter and the second
// scrambler with the byte's logical index, and writes it through the first
// addresser; the last n mod 4 bytes keep their places. Decode undoes it.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"
#include "kernel/VeskGUID.h"
#include "secure/IGSecure.h"
#include "secure/SecBlocks.h"
#include "secure/SecTransform.h"

// Runs one class's byte loop over in into a new buffer handed out in *out
// (one reference for the caller). 0; 0x80004005 with *out untouched when in
// or out is null or the new buffer cannot be made.
HRESULT SecTransformBuffer(IGBuffer* in, IGBuffer** out, SecBytesFunction bytes);

// What every scrambler class shares: the GUID and its two operations.
class VeskSecureGUIDHolder : public IGSecure {
public:
    const GUID* GetGUID() override { return &m_guid; }
    void SetGUID(const GUID& guid) override { m_guid = guid; }

protected:
    ~VeskSecureGUIDHolder() = default;

private:
    // Cleared until the registry gives the scrambler its GUID.
    GUID m_guid = {};
};

template <class A, class B, class Convert, class C, class D>
class VeskSecure final : public VeskCounterMember<VeskSecure<A, B, Convert, C, D>, VeskSecureGUIDHolder> {
public:
    using Encoder = SecEncodeChain<Convert, C, D>;
    using Decoder = SecDecodeChain<Convert, C, D>;

    VeskSecure() { this->m_refCount.Reset(); }

    HRESULT Encode(IGBuffer* in, IGBuffer** out) override
    {
        return SecTransformBuffer(in, out, &SecTransformBytes<A, B, Encoder>);
    }

    HRESULT Decode(IGBuffer* in, IGBuffer** out) override
    {
        return SecTransformBuffer(in, out, &SecTransformBytes<B, A, Decoder>);
    }
};
