#include "scenario/DamagedCopyName.h"

namespace {

const char kMark[] = ".damaged";

} // namespace

std::string DamagedCopyName(const std::string& file, int32_t n)
{
    return file + kMark + (n > 1 ? std::to_string(n) : std::string());
}

bool IsDamagedCopyName(const std::string& name, const std::string& fileName)
{
    const std::string lead = fileName + kMark;
    if (name.compare(0, lead.size(), lead) != 0)
        return false;
    const std::string number = name.substr(lead.size());
    if (number.empty())
        return true;
    // As DamagedCopyName writes it: no leading zero, no 1, within the limit.
    if (number.size() > std::to_string(kDamagedCopyLimit).size() || number[0] == '0' ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int32_t n = std::stoi(number);
    return n >= 2 && n <= kDamagedCopyLimit;
}

DamagedCopy KeepDamagedCopy(const std::string& file, const void* data, size_t size, const FileReaders& readers,
                            std::string* keptAs)
{
    for (int32_t n = 1; n <= kDamagedCopyLimit; ++n) {
        const std::string name = DamagedCopyName(file, n);
        *keptAs = name;
        // Never made over anything there, and never through a link: the
        // copy goes only under a name nothing has.
        if (!FileNameTaken(name.c_str())) {
            if (FileCreateNew(name.c_str(), data, size, readers))
                return DamagedCopy::Kept;
            // Not a name taken meanwhile: the write itself failed.
            if (!FileNameTaken(name.c_str()))
                return DamagedCopy::Failed;
        }
        if (FileHoldsBytes(name.c_str(), data, size))
            return DamagedCopy::KeptBefore;
    }
    keptAs->clear();
    return DamagedCopy::AllTaken;
}
