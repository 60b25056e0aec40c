// Deep "CDBD" blocks for the tests of every reader of a stored tree, built
// byte by byte: one chain of nodes named "a" hanging below the block's
// root, each record's parent the record before it, so that the chain is
// `levels` deep. With `item`, the deepest node holds the integer item "v"
// = 1, and the loader has values to place at the bottom as well.
//
// Also chains of nodes whose records have the empty name (which the loader
// maps onto their parent: long, but not deep).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace deep_tree {

inline void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

enum class ChainName { Named, Empty };

// The block: the root record, `levels` node records, then the item's.
inline std::vector<uint8_t> ChainBlock(uint32_t levels, bool item = false, ChainName name = ChainName::Named)
{
    // Name pool: "" at 0, "a" at 1, "v" at 3.
    const std::string pool("\0a\0v\0", 5);
    const uint32_t records = 1 + levels + (item ? 1 : 0);
    std::vector<uint8_t> out = {'C', 'D', 'B', 'D'};
    out.reserve(16 + size_t(records) * 24 + pool.size() + 4);
    PutWord(out, records);
    PutWord(out, records * 24 + uint32_t(pool.size()));
    PutWord(out, item ? 4 : 0);
    auto record = [&](uint32_t nameAt, uint32_t parent, int32_t type, uint32_t size) {
        PutWord(out, nameAt);
        PutWord(out, 0);
        PutWord(out, parent);
        PutWord(out, static_cast<uint32_t>(type));
        PutWord(out, 0);
        PutWord(out, size);
    };
    record(0, 0xFFFFFFFFu, -1, 0);
    for (uint32_t i = 1; i <= levels; ++i)
        record(name == ChainName::Named ? 1 : 0, i - 1, -1, 0);
    if (item)
        record(3, levels, 1, 4);
    out.insert(out.end(), pool.begin(), pool.end());
    if (item)
        PutWord(out, 1);
    return out;
}

// The key path of the chain's deepest node below the root, "a/a/.../a".
inline std::string ChainPath(uint32_t levels)
{
    std::string path;
    for (uint32_t i = 0; i < levels; ++i)
        path += i == 0 ? "a" : "/a";
    return path;
}

} // namespace deep_tree
