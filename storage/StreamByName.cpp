/*
 * Opens a game file by path through the stream manager singleton, and gives back an empty pointer
 * on a null path, a missing manager or a failed open.
 */
#include "storage/StreamByName.h"

#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "storage/IGStreamMng.h"

ref_ptr<IGStream> OpenStreamByName(const char* path)
{
    ref_ptr<IGStream> stream;
    if (path == nullptr)
        return stream;
    IGStreamMng* mng = VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
    if (mng == nullptr)
        return stream;
    IGStream* raw = nullptr;
    // A negative result or a null stream both count as failure, and the caller sees only the empty
    // pointer.
    if (mng->Open(path, &raw) < 0 || raw == nullptr)
        return stream;
    stream = ref_ptr<IGStream>(raw);
    raw->Release(); // the pointer holds its own reference now
    return stream;
}
