// Opening save files within their bound (see SaveFileOpen.h).
#include "scenario/SaveFileOpen.h"

ref_ptr<VeskFileStream> OpenSaveFileForReading(const std::string& path, uint64_t sizeLimit)
{
    ref_ptr<VeskFileStream> file(new VeskFileStream());
    file->SetSizeLimit(sizeLimit);
    if (path.empty() || !file->Open(path.c_str(), "rb"))
        return {};
    return file;
}
