// The binary "CDBD" form of a CDB subtree and its text dump.
//
// Block: "CDBD", N records, T (24 * N + name pool size), D (data area size);
// then N records of 24 bytes {name offset, 0, parent index, type, data
// offset, data size} in preorder (a node, its items, then its children's
// subtrees), the name pool (zero-terminated names), and the data area. All
// integers little-endian 32-bit.
//
// Loading trusts nothing in the block: sizes and counts are bounded by the
// bytes actually there, names must be single keys, and every record's
// parent must be an earlier node record, so a damaged block can neither
// reach outside the loaded subtree nor loop.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskBuffer.h"
#include "kernel/VeskDiagnostics.h"
#include "storage/LittleEndian.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

namespace {

constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kRecordSize = 24;
// Bytes read at a time from a stream whose claimed sizes are not trusted:
// memory grows only with bytes that are really there.
constexpr uint32_t kReadChunk = 1u << 16;

// Appends a little-endian word to a block being built.
void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t bytes[4];
  PutU32(bytes, v);
  out.insert(out.end(), bytes, bytes + 4);
}

void AppendBytes(std::vector<uint8_t>& out, const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  out.insert(out.end(), p, p + size);
}

// Reads up to `count` bytes, in chunks, into out; returns the bytes read.
uint32_t ReadBounded(IGStream* stream, uint32_t count, std::vector<uint8_t>& out) {
  out.clear();
  while (out.size() < count) {
    uint32_t step = std::min<uint32_t>(kReadChunk, count - static_cast<uint32_t>(out.size()));
    size_t old = out.size();
    out.resize(old + step);
    uint32_t got = stream->Read(out.data() + old, step);
    out.resize(old + got);
    if (got < step) break;
  }
  return static_cast<uint32_t>(out.size());
}

struct SaveRecord {
  const char* name;  // the node's or item's own, alive while the block is made
  int32_t parent;
  int32_t type;
  IGCDBData* item;  // null for a node record
  uint32_t nameOffset = 0;
  uint32_t dataOffset = 0;
  uint32_t dataSize = 0;
};

struct LoadRecord {
  uint32_t nameOffset;
  int32_t parent;
  int32_t type;
  uint32_t dataOffset;
  uint32_t dataSize;
  std::string name;
};

// The level of a node record below the block's root, from the levels of
// the earlier records: a child record with the empty name maps onto its
// parent and adds none.
int32_t NodeLevel(const std::vector<int32_t>& levels, int32_t parent, bool emptyName) {
  if (parent < 0) return 0;
  return levels[static_cast<size_t>(parent)] + (emptyName ? 0 : 1);
}

// Indentation of the text dump for a level: six spaces a level, up to
// kCDBDumpIndentLevels levels.
size_t DumpIndent(int64_t level) {
  return static_cast<size_t>(std::clamp<int64_t>(level, 0, kCDBDumpIndentLevels)) * 6;
}

bool IsKnownType(int32_t type) {
  return type == CDB_TYPE_NODE || type == CDB_TYPE_NONE || type == CDB_TYPE_LONG ||
         type == CDB_TYPE_LONG_ARRAY || type == CDB_TYPE_STRING ||
         type == CDB_TYPE_STRING_ARRAY || type == CDB_TYPE_BINARY;
}

// Parses one value of `type` from exactly the bytes of its record into the
// item. False when the bytes do not hold exactly one value of that kind.
bool LoadValue(int32_t type, const std::vector<uint8_t>& v, IGCDBData* item) {
  const uint8_t* p = v.data();
  size_t size = v.size();
  switch (type) {
    case CDB_TYPE_LONG:
      if (size != 4) return false;
      static_cast<IGCDBDataLong*>(item)->Set(static_cast<int32_t>(GetU32(p)));
      return true;
    case CDB_TYPE_LONG_ARRAY: {
      if (size < 4) return false;
      uint32_t count = GetU32(p);
      if ((size - 4) / 4 != count || (size - 4) % 4 != 0) return false;
      auto* array = static_cast<IGCDBDataLongArray*>(item);
      for (uint32_t i = 0; i < count; ++i)
        array->Set(static_cast<int32_t>(GetU32(p + 4 + 4 * i)), static_cast<int32_t>(i));
      return true;
    }
    case CDB_TYPE_STRING: {
      if (size < 4) return false;
      uint32_t length = GetU32(p);
      if (size - 4 != length) return false;
      // The text ends at its first zero byte if it holds one.
      std::string text(reinterpret_cast<const char*>(p + 4), length);
      static_cast<IGCDBDataString*>(item)->Set(text.c_str());
      return true;
    }
    case CDB_TYPE_STRING_ARRAY: {
      if (size < 4) return false;
      uint32_t count = GetU32(p);
      if (count > (size - 4) / 4) return false;
      std::vector<std::string> texts;
      size_t at = 4;
      for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 4) return false;
        uint32_t length = GetU32(p + at);
        at += 4;
        if (size - at < length) return false;
        texts.emplace_back(reinterpret_cast<const char*>(p + at), length);
        at += length;
      }
      if (at != size) return false;
      auto* array = static_cast<IGCDBDataStringArray*>(item);
      for (uint32_t i = 0; i < count; ++i) array->Set(texts[i].c_str(), static_cast<int32_t>(i));
      return true;
    }
    case CDB_TYPE_BINARY: {
      // A size that cannot be read leaves the item without a buffer.
      if (size < 4) return size == 0;
      uint32_t length = GetU32(p);
      if (size - 4 != length) return false;
      static_cast<IGCDBDataBinary*>(item)->SetData(p + 4, length);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// Working vectors of Save and Copy, kept per thread with their room so that
// saving the same trees again (every page's capture does) does not regrow
// them. A nested use finds the spares taken and starts from empty vectors.
struct SaveScratch {
  std::vector<SaveRecord> records;
  std::vector<uint8_t> pool;
  std::vector<uint8_t> data;
  std::vector<uint8_t> head;
};

class BorrowedScratch {
public:
  BorrowedScratch() : s_(std::move(Spare())) {
    s_.records.clear();
    s_.pool.clear();
    s_.data.clear();
    s_.head.clear();
  }
  ~BorrowedScratch() {
    // Very large vectors are not kept.
    if (s_.records.capacity() <= kKeepRecords && s_.data.capacity() <= kKeepBytes &&
        s_.pool.capacity() <= kKeepBytes && s_.head.capacity() <= kKeepBytes)
      Spare() = std::move(s_);
  }
  BorrowedScratch(const BorrowedScratch&) = delete;
  BorrowedScratch& operator=(const BorrowedScratch&) = delete;
  SaveScratch* operator->() { return &s_; }

private:
  static constexpr size_t kKeepRecords = 1u << 16;
  static constexpr size_t kKeepBytes = 1u << 20;
  static SaveScratch& Spare() {
    thread_local SaveScratch spare;
    return spare;
  }
  SaveScratch s_;
};

// Access to the node's tables for the binary form and the dump.
struct CDBNodeIO {
  // The records of a subtree in preorder: a node, its items, then the
  // subtrees of its children, each whole before the next. The walk keeps
  // its own list of the open levels, so that a tree of any depth is
  // numbered without a nested call per level.
  static void Number(VeskCDBNode* root, std::vector<SaveRecord>& records) {
    using ChildIt = decltype(root->children_)::iterator;
    struct Open {
      VeskCDBNode* node;
      int32_t index;
      ChildIt next;
    };
    std::vector<Open> open;
    auto enter = [&](VeskCDBNode* node, int32_t parent) {
      const int32_t index = static_cast<int32_t>(records.size());
      records.push_back({node->name_.text.c_str(), parent, CDB_TYPE_NODE, nullptr});
      for (auto& entry : node->data_) {
        IGCDBData* item = entry.second.Get();
        records.push_back({item->GetName(), index, item->GetType(), item});
      }
      open.push_back({node, index, node->children_.begin()});
    };
    enter(root, -1);
    while (!open.empty()) {
      Open& top = open.back();
      if (top.next == top.node->children_.end()) {
        open.pop_back();
        continue;
      }
      VeskCDBNode* child = top.next->second.Get();
      ++top.next;
      enter(child, top.index);
    }
  }

  // Appends the value of an item record to the data area; returns its size.
  static uint32_t AppendValue(std::vector<uint8_t>& out, SaveRecord& r) {
    const size_t before = out.size();
    switch (r.type) {
      case CDB_TYPE_LONG:
        AppendU32(out, static_cast<uint32_t>(static_cast<IGCDBDataLong*>(r.item)->Get()));
        break;
      case CDB_TYPE_LONG_ARRAY: {
        auto* a = static_cast<IGCDBDataLongArray*>(r.item);
        int32_t count = a->GetCount();
        AppendU32(out, static_cast<uint32_t>(count));
        for (int32_t i = 0; i < count; ++i) AppendU32(out, static_cast<uint32_t>(a->Get(i)));
        break;
      }
      case CDB_TYPE_STRING: {
        const char* text = static_cast<IGCDBDataString*>(r.item)->Get();
        uint32_t length = static_cast<uint32_t>(std::strlen(text));
        AppendU32(out, length);
        AppendBytes(out, text, length);
        break;
      }
      case CDB_TYPE_STRING_ARRAY: {
        auto* a = static_cast<IGCDBDataStringArray*>(r.item);
        int32_t count = a->GetCount();
        AppendU32(out, static_cast<uint32_t>(count));
        for (int32_t i = 0; i < count; ++i) {
          const char* text = a->Get(i);
          uint32_t length = static_cast<uint32_t>(std::strlen(text));
          AppendU32(out, length);
          AppendBytes(out, text, length);
        }
        break;
      }
      case CDB_TYPE_BINARY: {
        auto* b = static_cast<IGCDBDataBinary*>(r.item);
        uint32_t size = b->GetSize();
        AppendU32(out, size);
        if (size > 0) AppendBytes(out, b->GetData(), size);
        break;
      }
      default:
        FatalError("VeskCDBNode::Save 存在してはいけないデータタイプ %08x", static_cast<uint32_t>(r.type));
    }
    return static_cast<uint32_t>(out.size() - before);
  }

  // The name pool and the data area are laid out first, so that the block
  // goes to the stream as three writes: header and records, pool, data.
  static int32_t Save(VeskCDBNode* node, IGStream* stream) {
    BorrowedScratch scratch;
    std::vector<SaveRecord>& records = scratch->records;
    Number(node, records);
    const uint32_t n = static_cast<uint32_t>(records.size());
    const uint32_t start = stream->Tell();

    std::vector<uint8_t>& pool = scratch->pool;
    std::vector<uint8_t>& data = scratch->data;
    // Most values are a word or two: room for them saves regrowing.
    data.reserve(static_cast<size_t>(n) * 8);
    for (SaveRecord& r : records) {
      r.nameOffset = static_cast<uint32_t>(pool.size());
      AppendBytes(pool, r.name, std::strlen(r.name) + 1);
    }
    for (SaveRecord& r : records) {
      if (r.type == CDB_TYPE_NODE || r.type == CDB_TYPE_NONE) continue;
      r.dataOffset = static_cast<uint32_t>(data.size());
      r.dataSize = AppendValue(data, r);
    }

    std::vector<uint8_t>& head = scratch->head;
    head.resize(kHeaderSize + static_cast<size_t>(n) * kRecordSize);
    uint8_t* at = head.data();
    std::memcpy(at, "CDBD", 4);
    PutU32(at + 4, n);
    PutU32(at + 8, static_cast<uint32_t>(static_cast<size_t>(n) * kRecordSize + pool.size()));
    PutU32(at + 12, static_cast<uint32_t>(data.size()));
    at += kHeaderSize;
    for (const SaveRecord& r : records) {
      PutU32(at, r.nameOffset);
      PutU32(at + 4, 0);
      PutU32(at + 8, static_cast<uint32_t>(r.parent));
      PutU32(at + 12, static_cast<uint32_t>(r.type));
      PutU32(at + 16, r.dataOffset);
      PutU32(at + 20, r.dataSize);
      at += kRecordSize;
    }
    for (const std::vector<uint8_t>* part : {&head, &pool, &data}) {
      if (!part->empty()) stream->Write(part->data(), static_cast<uint32_t>(part->size()));
    }
    return static_cast<int32_t>(stream->Tell() - start);
  }

  static int32_t Load(VeskCDBNode* node, IGStream* stream) {
    uint32_t start = stream->Tell();
    node->DropAll();

    uint8_t header[kHeaderSize];
    if (stream->Read(header, kHeaderSize) != kHeaderSize || std::memcmp(header, "CDBD", 4) != 0) {
      DebugTrace("VeskCDBNode::Load データエラー(0)");
      return 0;
    }
    const uint32_t n = GetU32(header + 4);
    const uint32_t t = GetU32(header + 8);
    const uint32_t d = GetU32(header + 12);
    // The table must hold the records, and the block must fit in the
    // 32-bit positions of a stream.
    if (static_cast<uint64_t>(n) * kRecordSize > t ||
        static_cast<uint64_t>(start) + kHeaderSize + t + d > UINT32_MAX) {
      DebugTrace("VeskCDBNode::Load データエラー(0-1)");
      return 0;
    }
    std::vector<uint8_t> table;
    if (ReadBounded(stream, t, table) != t) {
      DebugTrace("VeskCDBNode::Load データエラー(0-1)");
      return 0;
    }

    // Records, with their names from the pool. Every record's parent must
    // be an earlier node record (or -1, this node, for a node record), every
    // name a single key, and no node deeper than the bound: the readers of
    // a tree (and those who free one) must never meet a chain as long as
    // the block is.
    const uint8_t* pool = table.data() + static_cast<size_t>(n) * kRecordSize;
    const size_t poolSize = t - static_cast<size_t>(n) * kRecordSize;
    std::vector<LoadRecord> records(n);
    std::vector<int32_t> levels(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* p = table.data() + static_cast<size_t>(i) * kRecordSize;
      LoadRecord& r = records[i];
      r.nameOffset = GetU32(p);
      r.parent = static_cast<int32_t>(GetU32(p + 8));
      r.type = static_cast<int32_t>(GetU32(p + 12));
      r.dataOffset = GetU32(p + 16);
      r.dataSize = GetU32(p + 20);
      const void* nul = r.nameOffset < poolSize
                            ? std::memchr(pool + r.nameOffset, 0, poolSize - r.nameOffset)
                            : nullptr;
      bool ok = nul != nullptr;
      if (ok) {
        r.name.assign(reinterpret_cast<const char*>(pool + r.nameOffset),
                      static_cast<const uint8_t*>(nul) - (pool + r.nameOffset));
        ok = CDBIsValidKeyName(r.name);
      }
      if (ok) {
        if (r.parent == -1) {
          ok = r.type == CDB_TYPE_NODE;
        } else {
          ok = r.parent >= 0 && static_cast<uint32_t>(r.parent) < i &&
               records[static_cast<size_t>(r.parent)].type == CDB_TYPE_NODE;
        }
      }
      if (ok && r.type == CDB_TYPE_NODE) {
        levels[i] = NodeLevel(levels, r.parent, r.name.empty());
        ok = levels[i] <= kCDBMaxDepth;
      }
      if (!ok) {
        DebugTrace("VeskCDBNode::Load データエラー(1)");
        node->DropAll();
        return 0;
      }
    }

    // Node pass.
    std::vector<VeskCDBNode*> nodes(n, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
      const LoadRecord& r = records[i];
      if (r.type != CDB_TYPE_NODE) continue;
      if (r.parent == -1) {
        nodes[i] = node;
        continue;
      }
      VeskCDBNode* parent = nodes[static_cast<size_t>(r.parent)];
      if (r.name.empty()) {
        // A child record with the empty name maps onto its parent.
        nodes[i] = parent;
        continue;
      }
      VeskCDBNode* child = parent->FindChild(r.name);
      if (!child) child = static_cast<VeskCDBNode*>(parent->CreateChild(r.name.c_str()));
      nodes[i] = child;
    }

    // Data pass; a value that does not match its record ends it quietly.
    const uint32_t dataStart = start + kHeaderSize + t;
    std::vector<uint8_t> value;
    for (uint32_t i = 0; i < n; ++i) {
      const LoadRecord& r = records[i];
      if (r.type == CDB_TYPE_NODE || r.type == CDB_TYPE_NONE) continue;
      if (!IsKnownType(r.type) || static_cast<uint64_t>(r.dataOffset) + r.dataSize > d) {
        DebugTrace("データエラー発生 :at %s", r.name.c_str());
        break;
      }
      VeskCDBNode* parent = nodes[static_cast<size_t>(r.parent)];
      IGCDBData* item = nullptr;
      switch (r.type) {
        case CDB_TYPE_LONG: item = parent->GetOrCreateLong(r.name.c_str()); break;
        case CDB_TYPE_LONG_ARRAY: item = parent->GetOrCreateLongArray(r.name.c_str()); break;
        case CDB_TYPE_STRING: item = parent->GetOrCreateString(r.name.c_str()); break;
        case CDB_TYPE_STRING_ARRAY: item = parent->GetOrCreateStringArray(r.name.c_str()); break;
        case CDB_TYPE_BINARY: item = parent->GetOrCreateBinary(r.name.c_str()); break;
      }
      stream->Seek(dataStart + r.dataOffset);
      if (item == nullptr || ReadBounded(stream, r.dataSize, value) != r.dataSize ||
          !LoadValue(r.type, value, item)) {
        DebugTrace("データエラー発生 :at %s", r.name.c_str());
        break;
      }
    }
    stream->Seek(dataStart + d);
    return static_cast<int32_t>(kHeaderSize + t + d);
  }

  // Copies source into node with the outcome of saving source and loading
  // the block into node, without the block: the same records in the same
  // order, the same checks, the same creation calls, the values passed
  // directly. The two trees must not overlap. Returns false only where
  // Load would refuse the block (the node is then left empty).
  static bool Copy(VeskCDBNode* node, VeskCDBNode* source) {
    BorrowedScratch scratch;
    std::vector<SaveRecord>& records = scratch->records;
    Number(source, records);
    node->DropAll();
    const size_t n = records.size();
    std::vector<int32_t> levels(n, 0);
    for (size_t i = 0; i < n; ++i) {
      const SaveRecord& r = records[i];
      bool ok = CDBIsValidKeyName(r.name);
      if (ok && r.type == CDB_TYPE_NODE) {
        levels[i] = NodeLevel(levels, r.parent, r.name[0] == '\0');
        ok = levels[i] <= kCDBMaxDepth;
      }
      if (!ok) {
        DebugTrace("VeskCDBNode::Load データエラー(1)");
        node->DropAll();
        return false;
      }
    }
    std::vector<VeskCDBNode*> nodes(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
      const SaveRecord& r = records[i];
      if (r.type != CDB_TYPE_NODE) continue;
      if (r.parent == -1) {
        nodes[i] = node;
        continue;
      }
      VeskCDBNode* parent = nodes[static_cast<size_t>(r.parent)];
      if (r.name[0] == '\0') {
        nodes[i] = parent;
        continue;
      }
      const std::string name(r.name);
      VeskCDBNode* child = parent->FindChild(name);
      if (!child) child = static_cast<VeskCDBNode*>(parent->CreateChild(r.name));
      nodes[i] = child;
    }
    for (size_t i = 0; i < n; ++i) {
      const SaveRecord& r = records[i];
      if (r.type == CDB_TYPE_NODE || r.type == CDB_TYPE_NONE) continue;
      VeskCDBNode* parent = nodes[static_cast<size_t>(r.parent)];
      bool ok = false;
      switch (r.type) {
        case CDB_TYPE_LONG:
          if (IGCDBDataLong* item = parent->GetOrCreateLong(r.name)) {
            item->Set(static_cast<IGCDBDataLong*>(r.item)->Get());
            ok = true;
          }
          break;
        case CDB_TYPE_LONG_ARRAY:
          if (IGCDBDataLongArray* item = parent->GetOrCreateLongArray(r.name)) {
            auto* from = static_cast<IGCDBDataLongArray*>(r.item);
            const int32_t count = from->GetCount();
            for (int32_t k = 0; k < count; ++k) item->Set(from->Get(k), k);
            ok = true;
          }
          break;
        case CDB_TYPE_STRING:
          if (IGCDBDataString* item = parent->GetOrCreateString(r.name)) {
            item->Set(static_cast<IGCDBDataString*>(r.item)->Get());
            ok = true;
          }
          break;
        case CDB_TYPE_STRING_ARRAY:
          if (IGCDBDataStringArray* item = parent->GetOrCreateStringArray(r.name)) {
            auto* from = static_cast<IGCDBDataStringArray*>(r.item);
            const int32_t count = from->GetCount();
            for (int32_t k = 0; k < count; ++k) item->Set(from->Get(k), k);
            ok = true;
          }
          break;
        case CDB_TYPE_BINARY:
          if (IGCDBDataBinary* item = parent->GetOrCreateBinary(r.name)) {
            auto* from = static_cast<IGCDBDataBinary*>(r.item);
            static const uint8_t none = 0;
            const uint32_t size = from->GetSize();
            item->SetData(size > 0 ? from->GetData() : &none, size);
            ok = true;
          }
          break;
        default:
          FatalError("VeskCDBNode::Save 存在してはいけないデータタイプ %08x", static_cast<uint32_t>(r.type));
      }
      if (!ok) {
        DebugTrace("データエラー発生 :at %s", r.name);
        break;
      }
    }
    return true;
  }

  // One node's lines: the node line and its items in name order, written
  // with one Write.
  static void DumpNode(VeskCDBNode* node, IGStream* stream, int64_t depth) {
    std::string text(DumpIndent(depth - 1), ' ');
    text += "+/";
    text += node->name_.text;
    text += '\n';

    std::vector<IGCDBData*> items;
    for (auto& entry : node->data_) items.push_back(entry.second.Get());
    std::sort(items.begin(), items.end(), [](IGCDBData* a, IGCDBData* b) {
      return std::strcmp(a->GetName(), b->GetName()) < 0;
    });
    char number[32];
    for (IGCDBData* item : items) {
      std::string line(DumpIndent(depth), ' ');
      line += "- ";
      line += item->GetName();
      line += '=';
      switch (item->GetType()) {
        case CDB_TYPE_NONE:
          line += "NULL";
          break;
        case CDB_TYPE_LONG:
          std::snprintf(number, sizeof number, "%d", static_cast<IGCDBDataLong*>(item)->Get());
          line += number;
          break;
        case CDB_TYPE_STRING:
          line += '"';
          line += static_cast<IGCDBDataString*>(item)->Get();
          line += '"';
          break;
        case CDB_TYPE_LONG_ARRAY: {
          auto* a = static_cast<IGCDBDataLongArray*>(item);
          for (int32_t i = 0, count = a->GetCount(); i < count; ++i) {
            if (i > 0) line += ',';
            std::snprintf(number, sizeof number, "%d", a->Get(i));
            line += number;
          }
          break;
        }
        case CDB_TYPE_STRING_ARRAY: {
          auto* a = static_cast<IGCDBDataStringArray*>(item);
          for (int32_t i = 0, count = a->GetCount(); i < count; ++i) {
            if (i > 0) line += ',';
            line += '"';
            line += a->Get(i);
            line += '"';
          }
          break;
        }
        case CDB_TYPE_BINARY: {
          auto* b = static_cast<IGCDBDataBinary*>(item);
          const uint8_t* bytes = static_cast<const uint8_t*>(b->GetData());
          for (uint32_t i = 0, size = b->GetSize(); i < size; ++i) {
            std::snprintf(number, sizeof number, "%02x ", bytes[i]);
            line += number;
          }
          break;
        }
        default:
          continue;  // no line at all
      }
      line += '\n';
      text += line;
    }
    stream->Write(text.data(), static_cast<uint32_t>(text.size()));
  }

  // Each node, then its children in name order, each with its subtree
  // before the next. The nodes still to write are kept on a list of their
  // own (a node's children pushed in reverse order, so that they come off
  // in order), not in a nested call per level.
  static void Dump(VeskCDBNode* root, IGStream* stream, int32_t depth) {
    std::vector<std::pair<VeskCDBNode*, int64_t>> pending{{root, depth < 1 ? 1 : depth}};
    std::vector<VeskCDBNode*> children;
    while (!pending.empty()) {
      const auto [node, at] = pending.back();
      pending.pop_back();
      DumpNode(node, stream, at);
      children.clear();
      for (auto& entry : node->children_) children.push_back(entry.second.Get());
      std::sort(children.begin(), children.end(), [](VeskCDBNode* a, VeskCDBNode* b) {
        return a->name_.text > b->name_.text;
      });
      for (VeskCDBNode* child : children) pending.emplace_back(child, at + 1);
    }
  }
};

int32_t VeskCDBNode::Save(IGStream* stream) {
  if (stream == nullptr) return 0;
  return CDBNodeIO::Save(this, stream);
}

int32_t VeskCDBNode::Load(IGStream* stream) {
  if (stream == nullptr) return 0;
  return CDBNodeIO::Load(this, stream);
}

void VeskCDBNode::Dump(IGStream* stream, int32_t depth) {
  if (stream == nullptr) return;
  CDBNodeIO::Dump(this, stream, depth);
}

int32_t VeskCDBNode::SaveToBuffer(IGBuffer** out) {
  ref_ptr<VeskMemStream> scratch(new VeskMemStream());
  int32_t length = Save(scratch.Get());
  ref_ptr<IGBuffer> buffer = CreateBuffer();
  if (!buffer.IsValid() || out == nullptr) return length;
  uint32_t size = scratch->GetSize();
  buffer->SetSize(size);
  scratch->Seek(0);
  if (size > 0) scratch->Read(buffer->GetData(), size);
  buffer.CopyTo(out);
  return length;
}

int32_t VeskCDBNode::LoadFromBuffer(IGBuffer* buffer) {
  if (buffer == nullptr) return 0;
  ref_ptr<VeskMemStream> window(new VeskMemStream(buffer->GetData(), buffer->GetSize()));
  return Load(window.Get());
}

namespace {

// Whether `inner` is `outer` or lies below it.
bool IsWithin(IGCDBNode* inner, IGCDBNode* outer) {
  for (IGCDBNode* at = inner; at != nullptr; at = at->GetParent())
    if (at == outer) return true;
  return false;
}

}  // namespace

HRESULT VeskCDBNode::CopyFrom(IGCDBNode* source) {
  if (source == nullptr) return E_FAIL;
  // Two separate trees of this class: copied directly, with the result of
  // the round trip through the binary form below.
  if (auto* own = dynamic_cast<VeskCDBNode*>(source); own && !IsWithin(this, own) && !IsWithin(own, this))
    return CDBNodeIO::Copy(this, own) ? S_OK : E_FAIL;
  // Keep the source alive: loading may drop it when it lies below this node.
  ref_ptr<IGCDBNode> keep(source);
  ref_ptr<VeskMemStream> scratch(new VeskMemStream());
  int32_t saved = source->Save(scratch.Get());
  scratch->Seek(0);
  int32_t loaded = Load(scratch.Get());
  return saved == loaded ? S_OK : E_FAIL;
}
