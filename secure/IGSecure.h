// IGSecure: one reversible byte scrambler. The game-data archive and the save
// files pass their data through scramblers found by GUID in the scrambler
// registry (IGSecureMng.h): a writer calls Encode of one or more scramblers in
// turn, a reader Decode of the same scramblers in the reverse order.
#pragma once

#include "kernel/IUnknown.h"
#include "kernel/VeskGUID.h"

struct IGBuffer;

struct IGSecure : IUnknown {
    // Scrambles in into a new buffer of the same length, handed out in *out
    // with one reference that belongs to the caller; in is not changed and
    // whatever *out held is overwritten without a Release. The logical index
    // starts at 0 in every call, so a caller that scrambles a stream block by
    // block must decode it with the same block boundaries. 0; 0x80004005
    // (with *out untouched) when in or out is null or no buffer could be made.
    virtual HRESULT Encode(IGBuffer* in, IGBuffer** out) = 0;
    // The exact inverse of Encode, with the same contract.
    virtual HRESULT Decode(IGBuffer* in, IGBuffer** out) = 0;
    // The GUID the registry filed this scrambler under; the pointer stays
    // valid while the object lives.
    virtual const GUID* GetGUID() = 0;
    // Called once, by the registry, when it files the scrambler.
    virtual void SetGUID(const GUID& guid) = 0;

protected:
    ~IGSecure() = default;
};
