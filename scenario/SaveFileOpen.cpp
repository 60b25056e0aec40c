// Opening save files within their bound (see SaveFileOpen.h).
#include "scenario/SaveFileOpen.h"

ref_ptr<VeskFileStream> OpenSaveFileForReading(const std::string& path)
{
    ref_ptr<VeskFileStream> file(new VeskFileStream());
    file->SetSizeLimit(kSaveFileSizeLimit);
    if (path.empty() || !file->Open(path.c_str(), "rb"))
        return {};
    return file;
}
