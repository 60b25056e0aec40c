// How large the game's save files may be, and the one way they are opened
// for their bytes: the scenario player's readers (a save's information and
// body, the listing of saves, the global save) and the game's loads (a
// chosen, quick or suspend save) take a file only up to its kind's bound,
// refused by its size before anything is read.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/ref_ptr.h"
#include "storage/VeskFileStream.h"

// The largest save file (slot, quick, automatic and suspend saves) the
// game reads: the largest it writes is a few megabytes (an 800 x 600
// thumbnail at the best JPEG quality, ten history records, the game's
// variables), so this is far above any real one, and small enough that
// no save read costs memory worth a thought. A larger file is no save of
// the game's: it is refused as a damaged one is, and never deleted.
inline constexpr uint64_t kSaveFileSizeLimit = uint64_t(64) << 20;

// The largest global save file the game reads: one read mark per label,
// the global variables and the settings take kilobytes (a game of tens of
// thousands of labels, some hundred kilobytes). A larger file is taken as
// a damaged one (kept whole beside the fresh one the session writes).
inline constexpr uint64_t kGlobalSaveSizeLimit = uint64_t(16) << 20;

// The save file at path opened for reading, or null when it cannot be
// opened or is larger than its kind's bound (kSaveFileSizeLimit unless
// given; the system log names it and the bound; nothing of it is read).
ref_ptr<VeskFileStream> OpenSaveFileForReading(const std::string& path, uint64_t sizeLimit = kSaveFileSizeLimit);
