// The buffer side of every scrambler's Encode and Decode: makes the output
// buffer, sizes it, runs the class's byte loop and hands the buffer out.
#include "secure/VeskSecure.h"

#include "kernel/IGBuffer.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/ref_ptr.h"

HRESULT SecTransformBuffer(IGBuffer* in, IGBuffer** out, SecBytesFunction bytes)
{
    if (in == nullptr || out == nullptr)
        return VESK_E_FAIL;

    ref_ptr<IGBuffer> result;
    CreateInstance<IGBuffer>(CLSID_VeskBuffer, &result);
    IGBuffer* buffer = result.Get();
    // Not knowing the buffer class is the only way to get here without an
    // allocation failure; the caller gets a failure instead of a crash.
    if (buffer == nullptr)
        return VESK_E_FAIL;

    const uint32_t n = in->GetSize();
    buffer->SetSize(n);
    const uint8_t* src = static_cast<const uint8_t*>(in->GetData());
    uint8_t* dst = static_cast<uint8_t*>(buffer->GetData());
    if (n != 0)
        bytes(src, dst, n);

    *out = buffer;
    buffer->AddRef();
    return 0;
}
