// The names of the copies kept of a damaged file (the global save, kept
// before a new one is written over it): the first "<name>.damaged", each
// later one "<name>.damaged<N>" with N from 2 up, so that a later damage
// never writes over the copy of an earlier one. The global save's keeper
// names its copies so and makes them here (KeepDamagedCopy), and the
// start-up's clean-up knows them as the game's own names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Files.h"

// How many copies of one file are kept at most. With every name taken the
// damaged file is kept as it is, and not written over.
inline constexpr int32_t kDamagedCopyLimit = 99;

// The name (or path) of copy n (1 to kDamagedCopyLimit) of the file.
std::string DamagedCopyName(const std::string& file, int32_t n);

// Whether name is the name of one of those copies of the file named
// fileName (both without their folder), spelled exactly so.
bool IsDamagedCopyName(const std::string& name, const std::string& fileName);

// How keeping a damaged file went.
enum class DamagedCopy {
    Kept,        // under the first name nothing had: the file itself, renamed, or a copy of its bytes
    KeptBefore,  // a regular file under a name before that holds these very bytes
    AllTaken,    // something (of other bytes) has every name, up to the limit
    Failed,      // the first free name took neither the file nor a copy (*fault says why)
    TooLarge,    // the file cannot be renamed (*fault says why), and its bytes were too many to read
};

// Keeps the damaged file (game path) beside it under the first copy name
// nothing has, in any letters and of any kind: a folder, a pipe, a
// symbolic link (one that leads nowhere too) takes a name as a file does,
// and the search goes on past it. The player's own regular file is
// renamed to that name: every byte stays, at no cost whatever its size,
// with its own permissions. Any other (a link to a file elsewhere, another
// account's file), or one the rename is refused for, is copied there from
// the bytes read of it (bytes), readable to no more accounts than the file
// they were read from (readers); with no bytes (the file was too large to
// read) it stays where it is. A name taken by a regular file of the same
// bytes keeps them already (the same damage found again by a start that
// could not write over it), and nothing new is made. The name that keeps
// them, or that failed, in *keptAs; why it failed in *fault.
DamagedCopy KeepDamagedCopy(const std::string& file, const std::vector<uint8_t>* bytes, const FileReaders& readers,
                            std::string* keptAs, std::string* fault);
