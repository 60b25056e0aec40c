// Creators over the storage services (see StorageCreators.h).
#include "storage/StorageCreators.h"

#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "storage/IGStreamMng.h"
#include "storage/VeskCDBNode.h"

ref_ptr<IGStream> OpenStreamByName(const char* path)
{
    ref_ptr<IGStream> stream;
    if (path == nullptr)
        return stream;
    // The first caller creates the stream manager; later ones reuse it.
    IGStreamMng* mng = VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
    if (mng == nullptr)
        return stream;
    IGStream* opened = nullptr;
    if (FAILED(mng->Open(path, &opened)) || opened == nullptr)
        return stream;
    stream.Assign(opened);
    opened->Release();
    return stream;
}

ref_ptr<IGCDBNode> CreateCDBNode()
{
    return ref_ptr<IGCDBNode>(new VeskCDBNode());
}
