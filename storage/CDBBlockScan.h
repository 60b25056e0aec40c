// Reading the binary "CDBD" form of a tree (VeskCDBNodeIO.cpp) without
// building the tree: a reader can learn how many numbered entries a
// top-level node holds, and drop entries it would not keep, for the cost of
// one pass over the record table. The save-file reader checks a save's
// call stack against its cap and keeps only the history a load keeps this
// way, before any tree is made.
//
// Numbered entries are the child nodes named "0", "1", "2", ... (decimal,
// no sign, no leading zero) of the node, as a caller numbering them with
// std::to_string writes them; only the run without a gap from "0" counts,
// as a caller that reads them one by one until one is missing sees them.
// Records map to nodes as the loader maps them (a record with the empty
// name is its parent; a node record without a parent is the top node).
#pragma once

#include <cstddef>
#include <cstdint>

struct CDBNumberedRun {
    // False when the record table cannot be walked (the loader refuses
    // such a block anyway); nothing else is then set.
    bool readable = false;
    // "0" to "length - 1" all exist; counting stops at the limit asked for.
    uint32_t length = 0;
};

// The run of numbered entries of the top-level node `node` in the block of
// `size` bytes at `block`, counted up to `limit` at most.
CDBNumberedRun FindNumberedRun(const uint8_t* block, size_t size, const char* node, uint32_t limit);

// Keeps only the last `keep` entries of the run of the top-level node
// `node`: the records of the entries before them, with everything under
// them, leave the block, and the kept entries are renamed "0" to
// "keep - 1" in their order. The block shrinks in place by the records
// dropped (*size is updated); its names and values stay where they were.
// Returns false, leaving the block alone, when the record table cannot be
// walked; a run of `keep` entries or fewer is left as it is.
bool KeepLastNumberedEntries(uint8_t* block, size_t* size, const char* node, uint32_t keep);
