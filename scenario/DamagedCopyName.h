// The names of the copies kept of a damaged file (the global save, copied
// before a new one is written over it): the first "<name>.damaged", each
// later one "<name>.damaged<N>" with N from 2 up, so that a later damage
// never writes over the copy of an earlier one. The global save's keeper
// names its copies so, and the start-up's clean-up knows them as the
// game's own names.
#pragma once

#include <cstdint>
#include <string>

// How many copies of one file are kept at most. With every name taken the
// damaged file is kept as it is, and not written over.
inline constexpr int32_t kDamagedCopyLimit = 99;

// The name (or path) of copy n (1 to kDamagedCopyLimit) of the file.
std::string DamagedCopyName(const std::string& file, int32_t n);

// Whether name is the name of one of those copies of the file named
// fileName (both without their folder), spelled exactly so.
bool IsDamagedCopyName(const std::string& name, const std::string& fileName);
