// Walking the record table of a "CDBD" block (see CDBBlockScan.h). The
// block's layout: "CDBD", N records, T (24 * N + name pool size), D (data
// area size), then N records of 24 bytes {name offset, 0, parent index,
// type, data offset, data size} in preorder, the name pool and the data
// area, all integers little-endian 32-bit.
#include "storage/CDBBlockScan.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "storage/CDBKeyPath.h"
#include "storage/IGCDBNode.h"
#include "storage/LittleEndian.h"

namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kRecordSize = 24;

// What a record belongs to, as far as the entries of one top-level node
// go.
enum class Place : uint8_t {
    Other,  // anywhere else
    Top,    // the tree's top node
    Node,   // the top-level node looked at
    Entry,  // a numbered entry of it, or something inside one
};

// The number a name gives an entry, or -1 when it is no entry's name.
int64_t EntryNumber(std::string_view name)
{
    if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0'))
        return -1;
    int64_t value = 0;
    for (char c : name) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The record table of a block with every record placed; unreadable when
// the header, a name or a parent index is out of bounds.
struct Table {
    bool readable = false;
    uint32_t count = 0;
    size_t poolStart = 0;
    std::vector<Place> places;
    std::vector<int64_t> numbers;    // the entry number of an Entry record
    std::vector<bool> entryRecords;  // the node record of an entry itself
};

Table Walk(const uint8_t* block, size_t size, const char* node)
{
    Table table;
    if (!block || size < kHeaderSize || std::memcmp(block, "CDBD", 4) != 0)
        return table;
    const uint64_t n = GetU32(block + 4);
    const uint64_t t = GetU32(block + 8);
    if (n * kRecordSize > t || kHeaderSize + t > size)
        return table;
    const uint8_t* records = block + kHeaderSize;
    const uint8_t* pool = records + n * kRecordSize;
    const size_t poolSize = size_t(t - n * kRecordSize);
    const std::string_view wanted(node);
    table.count = uint32_t(n);
    table.poolStart = kHeaderSize + size_t(n * kRecordSize);
    table.places.resize(size_t(n));
    table.numbers.resize(size_t(n));
    table.entryRecords.resize(size_t(n));
    std::vector<bool> isNode(static_cast<size_t>(n));
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* r = records + i * kRecordSize;
        const uint32_t nameOffset = GetU32(r);
        const int32_t parent = int32_t(GetU32(r + 8));
        const int32_t type = int32_t(GetU32(r + 12));
        const void* nul = nameOffset < poolSize ? std::memchr(pool + nameOffset, 0, poolSize - nameOffset) : nullptr;
        if (!nul)
            return Table();
        const std::string_view name(reinterpret_cast<const char*>(pool + nameOffset),
                                    size_t(static_cast<const uint8_t*>(nul) - (pool + nameOffset)));
        // What the loader refuses is left to it: the block stays unread.
        if (!CDBIsValidKeyName(name))
            return Table();
        isNode[i] = type == CDB_TYPE_NODE;
        if (parent == -1) {
            if (!isNode[i])
                return Table();
            table.places[i] = Place::Top;
            continue;
        }
        if (parent < 0 || size_t(parent) >= i || !isNode[size_t(parent)])
            return Table();
        Place up = table.places[size_t(parent)];
        table.numbers[i] = table.numbers[size_t(parent)];
        if (type != CDB_TYPE_NODE || name.empty()) {
            // Items stay with their node; a node record without a name is
            // its parent.
            table.places[i] = up == Place::Entry ? Place::Entry : (name.empty() ? up : Place::Other);
            continue;
        }
        if (up == Place::Top && name == wanted) {
            table.places[i] = Place::Node;
        } else if (up == Place::Node) {
            table.numbers[i] = EntryNumber(name);
            table.entryRecords[i] = table.numbers[i] >= 0;
            table.places[i] = table.numbers[i] >= 0 ? Place::Entry : Place::Other;
        } else {
            table.places[i] = up == Place::Entry ? Place::Entry : Place::Other;
        }
    }
    table.readable = true;
    return table;
}

// The gap-free run of entry numbers, up to limit.
uint32_t RunLength(const Table& table, uint32_t limit)
{
    std::vector<bool> present(limit, false);
    for (size_t i = 0; i < table.count; ++i)
        if (table.entryRecords[i] && table.numbers[i] < int64_t(limit))
            present[size_t(table.numbers[i])] = true;
    uint32_t run = 0;
    while (run < limit && present[run])
        ++run;
    return run;
}

} // namespace

CDBNumberedRun FindNumberedRun(const uint8_t* block, size_t size, const char* node, uint32_t limit)
{
    CDBNumberedRun result;
    const Table table = Walk(block, size, node);
    if (!table.readable)
        return result;
    result.readable = true;
    // A run cannot be longer than the records that make it.
    result.length = RunLength(table, limit < table.count ? limit : table.count);
    return result;
}

bool KeepLastNumberedEntries(uint8_t* block, size_t* size, const char* node, uint32_t keep)
{
    const Table table = Walk(block, *size, node);
    if (!table.readable)
        return false;
    const uint32_t run = RunLength(table, table.count);
    if (run <= keep)
        return true;
    const int64_t dropped = int64_t(run - keep);

    // The pool offset of each kept entry's new name "0" to "keep - 1": the
    // name of the entry that had that number.
    std::vector<uint32_t> nameOf(keep, 0);
    for (size_t i = 0; i < table.count; ++i)
        if (table.entryRecords[i] && table.numbers[i] < int64_t(keep))
            nameOf[size_t(table.numbers[i])] = GetU32(block + kHeaderSize + i * kRecordSize);

    // Records move towards the start; parents are earlier records, so
    // their new indices are known when a record moves.
    std::vector<int32_t> moved(table.count, -1);
    uint32_t kept = 0;
    for (size_t i = 0; i < table.count; ++i) {
        const int64_t number = table.numbers[i];
        const bool inRun = table.places[i] == Place::Entry && number < int64_t(run);
        if (inRun && number < dropped)
            continue;
        uint8_t* from = block + kHeaderSize + i * kRecordSize;
        uint8_t* to = block + kHeaderSize + size_t(kept) * kRecordSize;
        if (to != from)
            std::memmove(to, from, kRecordSize);
        const int32_t parent = int32_t(GetU32(to + 8));
        if (parent >= 0)
            PutU32(to + 8, uint32_t(moved[size_t(parent)]));
        if (inRun && table.entryRecords[i])
            PutU32(to, nameOf[size_t(number - dropped)]);
        moved[i] = int32_t(kept++);
    }

    // The name pool and the data area follow the shorter table.
    const size_t shrink = size_t(table.count - kept) * kRecordSize;
    const size_t newPool = table.poolStart - shrink;
    std::memmove(block + newPool, block + table.poolStart, *size - table.poolStart);
    PutU32(block + 4, kept);
    PutU32(block + 8, uint32_t(GetU32(block + 8) - shrink));
    *size -= shrink;
    return true;
}
