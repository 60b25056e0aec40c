// The guard the scenario player's writes into the save folder pass (the
// slot and quick saves, the automatic saves, the global save): the
// running application's save folder keeps its one-copy lock, taken again
// when the folder was made again since it was taken (deleted during play),
// so that a second copy of the game never writes into it beside this one.
#pragma once

// After the folder was made, before the write: false when another copy of
// the game holds the save folder now, or a lock file is in the way of its
// lock, which counts the same (the write is then refused and the system
// log says why); true otherwise, and without an application (tools
// and tests keep no lock).
bool KeepSaveFolderLockForWrite();
