/*
 * Names the copies kept of a damaged file and keeps the file under the first free one.
 * DamagedCopyName spells each name and IsDamagedCopyName accepts only those spellings.
 * KeepDamagedCopy walks n from 1 to kDamagedCopyLimit: it tries a rename, then a fresh write of
 * the read bytes, and stops early at a taken name whose file already holds the same bytes.
 */
#include "scenario/DamagedCopyName.h"

#include "platform/FileKeep.h"

namespace {

const char kMark[] = ".damaged";

} // namespace

std::string DamagedCopyName(const std::string& file, int32_t n)
{
    // Only n above 1 gets its number, so for "save", n 1 gives "save.damaged" and n 3 gives
    // "save.damaged3".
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
    // The length check leaves at most as many digits as the limit has, so stoi cannot overflow;
    // "save.damaged07" is already refused for its leading zero.
    const int32_t n = std::stoi(number);
    // A lone "1" is refused here, since copy 1 carries no number.
    return n >= 2 && n <= kDamagedCopyLimit;
}

DamagedCopy KeepDamagedCopy(const std::string& file, const std::vector<uint8_t>* bytes, const FileReaders& readers,
                            std::string* keptAs, std::string* fault)
{
    // Compares against the bytes read or, with none, against the damaged file itself.
    const auto holdsTheBytes = [&](const std::string& name) {
        return bytes != nullptr ? FileHoldsBytes(name.c_str(), bytes->data(), bytes->size())
                                : FileHoldsSameBytes(name.c_str(), file.c_str());
    };
    for (int32_t n = 1; n <= kDamagedCopyLimit; ++n) {
        const std::string name = DamagedCopyName(file, n);
        *keptAs = name;
        // Never made over anything there, and never through a link: the
        // file goes only to a name nothing has (the rename looks first).
        switch (FileRenameToFreeName(file.c_str(), name.c_str(), fault)) {
        case FileRenameResult::Renamed:
            return DamagedCopy::Kept;
        case FileRenameResult::NameTaken:
            break;
        case FileRenameResult::NotOwnFile:
        case FileRenameResult::Failed:
            // Without bytes no copy can be written, so the file stays under its own name.
            if (bytes == nullptr)
                return DamagedCopy::TooLarge;
            if (FileCreateNew(name.c_str(), bytes->data(), bytes->size(), readers))
                return DamagedCopy::Kept;
            // Not a name taken meanwhile: the write itself failed.
            if (!FileNameTaken(name.c_str())) {
                *fault = FileLastFault();
                return DamagedCopy::Failed;
            }
            break;
        }
        // Reached only when the name is taken (before or meanwhile); matching bytes mean this
        // damage was kept already.
        if (holdsTheBytes(name))
            return DamagedCopy::KeptBefore;
    }
    keptAs->clear();
    return DamagedCopy::AllTaken;
}
