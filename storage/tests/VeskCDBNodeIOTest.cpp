// The "CDBD" binary form and the text dump. Expected blocks from the worked
// examples of the format (the empty node, the item a = 5, the dump of n and
// sub/s), built byte by byte here.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "kernel/ref_ptr.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"
#include "storage/tests/StorageTestEnv.h"
#include "tests/support/DeepTree.h"

namespace {

// Appends x as four bytes, low byte first, so 0x01020304 becomes 04 03 02 01; every word in a
// block is written this way.
void U32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// One 24-byte table record as the tests lay it out; Block writes a zero word between name and
// parent. name is a byte offset into the name pool, parent is the index of an earlier record or
// 0xFFFFFFFF for the block's root, and type -1 marks a node in the worked examples.
struct Rec {
  uint32_t name, parent;
  int32_t type;
  uint32_t dataOffset, dataSize;
};

// Builds a block in order: the four magic bytes, the record count, the table size (24 bytes per
// record plus the pool), the data size, then the records, the pool and the data. That makes a
// 16-byte header, so one record with a one-byte pool and no data gives 16 + 24 + 1 = 41 bytes.
std::vector<uint8_t> Block(const std::vector<Rec>& recs, const std::string& pool,
                           const std::vector<uint8_t>& data) {
  std::vector<uint8_t> v = {'C', 'D', 'B', 'D'};
  U32(v, static_cast<uint32_t>(recs.size()));
  U32(v, static_cast<uint32_t>(24 * recs.size() + pool.size()));
  U32(v, static_cast<uint32_t>(data.size()));
  for (const Rec& r : recs) {
    U32(v, r.name);
    U32(v, 0);
    U32(v, r.parent);
    U32(v, static_cast<uint32_t>(r.type));
    U32(v, r.dataOffset);
    U32(v, r.dataSize);
  }
  v.insert(v.end(), pool.begin(), pool.end());
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

// Save's return value must equal the number of bytes that actually reached the stream, so a
// miscounted return fails every test that uses this helper.
std::vector<uint8_t> SaveBytes(IGCDBNode* node) {
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  int32_t n = node->Save(s.Get());
  std::vector<uint8_t> bytes = ReadAll(s.Get());
  EXPECT_EQ(static_cast<size_t>(n), bytes.size());
  return bytes;
}

// Wraps the caller's bytes in a stream and returns Load's result, which the tests read as the
// bytes consumed, or 0 when the block is refused.
int32_t LoadBytes(IGCDBNode* node, std::vector<uint8_t>& bytes) {
  ref_ptr<VeskMemStream> s(new VeskMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return node->Load(s.Get());
}

// depth is the starting indentation level passed straight to Dump.
std::string DumpText(IGCDBNode* node, int32_t depth = 0) {
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  node->Dump(s.Get(), depth);
  std::vector<uint8_t> bytes = ReadAll(s.Get());
  return std::string(bytes.begin(), bytes.end());
}

TEST(VeskCDBNodeIO, SavesTheWorkedExamplesByteForByte) {
  ref_ptr<IGCDBNode> empty(new VeskCDBNode());
  // The empty node is one root record: name offset 0 in a pool holding only a NUL (an empty name),
  // no parent and type -1.
  std::vector<uint8_t> expected = Block({{0, 0xFFFFFFFFu, -1, 0, 0}}, std::string(1, '\0'), {});
  ASSERT_EQ(expected.size(), 41u);
  EXPECT_EQ(SaveBytes(empty.Get()), expected);

  ref_ptr<IGCDBNode> one(new VeskCDBNode());
  one->GetOrCreateLong("a")->Set(5);
  // The item record names offset 1 ("a") with record 0 as its parent, type 1 and bytes 0..4 of the
  // data, which hold 5 low byte first. That gives 16 + 48 + 3 + 4 = 71 bytes.
  expected = Block({{0, 0xFFFFFFFFu, -1, 0, 0}, {1, 0, 1, 0, 4}}, std::string("\0a\0", 3),
                   {5, 0, 0, 0});
  ASSERT_EQ(expected.size(), 71u);
  EXPECT_EQ(SaveBytes(one.Get()), expected);
}

// The block sits between HEAD and TAIL, so Load must start at the stream's current position and
// stop exactly at the block's end.
TEST(VeskCDBNodeIO, RoundTripsEveryKindInsideAStream) {
  ref_ptr<IGCDBNode> src(new VeskCDBNode("top"));
  src->GetOrCreateLong("n")->Set(-7);
  src->GetOrCreateString("s/text")->Set("表示");
  IGCDBDataLongArray* la = src->GetOrCreateLongArray("s/deep/la");
  la->Set(1, 0);
  la->Set(-2, 3);
  IGCDBDataStringArray* sa = src->GetOrCreateStringArray("sa");
  sa->Set("x", 0);
  sa->Set("", 1);
  sa->Set("yz", 2);
  src->GetOrCreateBinary("bin")->SetData("\x01\x00\x02", 3);
  src->GetOrCreateBinary("none");  // no buffer: saved as size 0
  src->GetOrCreateNode("empty/child");

  ref_ptr<VeskMemStream> s(new VeskMemStream());
  s->Write("HEAD", 4);
  int32_t saved = src->Save(s.Get());
  s->Write("TAIL", 4);
  // Puts the position at the block's first byte, just past HEAD.
  s->Seek(4);
  ref_ptr<IGCDBNode> dst(new VeskCDBNode("mine"));
  // This item must be gone after the load, while the node's own name stays: Load replaces the
  // contents only.
  dst->GetOrCreateLong("old")->Set(1);
  EXPECT_EQ(dst->Load(s.Get()), saved);
  // Position 4 + saved means Load read nothing of TAIL.
  EXPECT_EQ(s->Tell(), 4u + saved);
  EXPECT_STREQ(dst->GetName(), "mine");
  EXPECT_EQ(dst->GetData("old"), nullptr);
  EXPECT_EQ(static_cast<IGCDBDataLong*>(dst->GetData("n"))->Get(), -7);
  EXPECT_STREQ(static_cast<IGCDBDataString*>(dst->GetData("s/text"))->Get(), "表示");
  auto* la2 = static_cast<IGCDBDataLongArray*>(dst->GetData("s/deep/la"));
  ASSERT_NE(la2, nullptr);
  EXPECT_EQ(la2->GetCount(), 4);
  EXPECT_EQ(la2->Get(3), -2);
  auto* sa2 = static_cast<IGCDBDataStringArray*>(dst->GetData("sa"));
  EXPECT_EQ(sa2->GetCount(), 3);
  EXPECT_STREQ(sa2->Get(2), "yz");
  auto* bin = static_cast<IGCDBDataBinary*>(dst->GetData("bin"));
  ASSERT_EQ(bin->GetSize(), 3u);
  EXPECT_EQ(std::memcmp(bin->GetData(), "\x01\x00\x02", 3), 0);
  auto* none = static_cast<IGCDBDataBinary*>(dst->GetData("none"));
  IGBuffer* buffer = nullptr;
  ASSERT_EQ(none->GetBuffer(&buffer), 0);  // an empty buffer now
  EXPECT_EQ(buffer->GetSize(), 0u);
  // GetBuffer hands the caller a reference that it must release.
  buffer->Release();
  EXPECT_NE(dst->GetNode("empty/child"), nullptr);
  // Saving the loaded tree gives a block as long, but for the root's name
  // ("mine" instead of "top").
  EXPECT_EQ(SaveBytes(dst.Get()).size(), static_cast<size_t>(saved) + 1);
}

// CopyFrom replaces the target's contents with the source's subtree but keeps the target's name,
// here "dst" rather than "src".
TEST(VeskCDBNodeIO, CopiesASubtreeAndKeepsItsOwnName) {
  ref_ptr<IGCDBNode> root(new VeskCDBNode());
  root->GetOrCreateLong("src/a/v")->Set(11);
  root->GetOrCreateString("src/t")->Set("x");
  IGCDBNode* target = root->GetOrCreateNode("dst");
  EXPECT_EQ(target->CopyFrom(root->GetNode("src")), 0);
  EXPECT_STREQ(target->GetName(), "dst");
  EXPECT_EQ(static_cast<IGCDBDataLong*>(target->GetData("a/v"))->Get(), 11);
  EXPECT_STREQ(static_cast<IGCDBDataString*>(target->GetData("t"))->Get(), "x");
  // Copying a node's own parent into it works from the saved bytes.
  IGCDBNode* inner = root->GetOrCreateNode("src/a");
  // The item at src/a/v ends up as src/v, because the copy goes through the child's saved bytes
  // before src is cleared.
  EXPECT_EQ(root->GetNode("src")->CopyFrom(inner), 0);
  EXPECT_EQ(static_cast<IGCDBDataLong*>(root->GetData("src/v"))->Get(), 11);
}

TEST(VeskCDBNodeIO, BufferFormsMatchTheStreamForms) {
  ref_ptr<IGCDBNode> src(new VeskCDBNode());
  src->GetOrCreateLong("k")->Set(3);
  IGBuffer* buffer = nullptr;
  int32_t n = src->SaveToBuffer(&buffer);
  ASSERT_NE(buffer, nullptr);
  // hold adopts the reference that SaveToBuffer returned, releasing it at scope end without taking
  // another one.
  ref_ptr<IGBuffer> hold;
  *hold.ReleaseAndGetAddressOf() = buffer;
  EXPECT_EQ(buffer->GetSize(), static_cast<uint32_t>(n));
  ref_ptr<IGCDBNode> dst(new VeskCDBNode());
  EXPECT_EQ(dst->LoadFromBuffer(buffer), n);
  EXPECT_EQ(static_cast<IGCDBDataLong*>(dst->GetData("k"))->Get(), 3);
}

// Each level is indented six spaces, nodes print as "+/" plus their name, items as "- name=value",
// and strings are quoted.
TEST(VeskCDBNodeIO, DumpsTheWorkedExample) {
  ref_ptr<IGCDBNode> root(new VeskCDBNode());
  root->GetOrCreateLong("n")->Set(5);
  root->GetOrCreateString("sub/s")->Set("x");
  EXPECT_EQ(DumpText(root.Get()),
            "+/\n"
            "      - n=5\n"
            "      +/sub\n"
            "            - s=\"x\"\n");
}

// Entries were created in scrambled order, yet the dump lists items first and then children, each
// sorted by name. A starting depth of 2 puts the root one six-space step in and its entries two
// steps in.
TEST(VeskCDBNodeIO, DumpsEveryKindInNameOrder) {
  ref_ptr<IGCDBNode> root(new VeskCDBNode("r"));
  root->GetOrCreateBinary("z")->SetData("\x0a\xff", 2);
  root->GetOrCreateBinary("y");
  IGCDBDataStringArray* sa = root->GetOrCreateStringArray("c");
  sa->Set("p", 0);
  sa->Set("q", 1);
  IGCDBDataLongArray* la = root->GetOrCreateLongArray("b");
  la->Set(1, 0);
  la->Set(-2, 1);
  root->GetOrCreateNode("kid2");
  root->GetOrCreateNode("kid1");
  // Long arrays join with commas, string arrays join quoted values with commas, a binary prints
  // each byte as two lowercase hex digits plus a space, and a binary with no buffer prints nothing
  // after '='.
  EXPECT_EQ(DumpText(root.Get(), 2),
            "      +/r\n"
            "            - b=1,-2\n"
            "            - c=\"p\",\"q\"\n"
            "            - y=\n"
            "            - z=0a ff \n"
            "            +/kid1\n"
            "            +/kid2\n");
}

TEST(VeskCDBNodeIO, RefusesDamagedBlocks) {
  const std::string pool("\0a\0", 3);
  std::vector<uint8_t> good = Block({{0, 0xFFFFFFFFu, -1, 0, 0}, {1, 0, 1, 0, 4}}, pool, {5, 0, 0, 0});
  // Overwrites one little-endian word at a byte offset. Record i starts at 16 + 24 * i, and its
  // parent field sits 8 bytes further in, so 16 + 24 is record 1's name and 16 + 24 + 8 is record
  // 1's parent.
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> v = good;
    for (int i = 0; i < 4; ++i) v.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    return v;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
      {"magic", with(0, 0x44424344)},
      {"short table", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"huge record count", with(4, 0x40000000)},
      {"huge table", with(8, 0xFFFFFFF0u)},
      {"table too small for records", with(8, 24)},
      {"name outside the pool", with(16 + 24, 50)},
      {"unterminated name", Block({{0, 0xFFFFFFFFu, -1, 0, 0}}, "ab", {})},
      {"parent not earlier", with(16 + 8, 1)},
      {"parent out of range", with(16 + 24 + 8, 7)},
      {"parent is an item",
       Block({{0, 0xFFFFFFFFu, -1, 0, 0}, {1, 0, 1, 0, 4}, {1, 1, 1, 0, 4}}, pool, {5, 0, 0, 0})},
      {"item as a block root", with(16 + 24 + 8, 0xFFFFFFFFu)},
      {"name with a separator",
       Block({{0, 0xFFFFFFFFu, -1, 0, 0}, {1, 0, -1, 0, 0}}, std::string("\0../x\0", 6), {})},
      {"rooted name", Block({{0, 0xFFFFFFFFu, -1, 0, 0}, {1, 0, -1, 0, 0}}, std::string("\0/x\0", 4), {})},
  };
  // A refused block must not only return 0 but also empty the node, so the earlier "was" item
  // disappears. Nothing may appear next to the node in the root either.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<IGCDBNode> root(new VeskCDBNode());
    IGCDBNode* node = root->GetOrCreateNode("inner");
    node->GetOrCreateLong("was")->Set(1);
    EXPECT_EQ(LoadBytes(node, c.bytes), 0);
    EXPECT_EQ(node->GetData("was"), nullptr);
    EXPECT_EQ(root->GetNode("x"), nullptr);
    EXPECT_EQ(root->GetData("a"), nullptr);
  }
}

TEST(VeskCDBNodeIO, StopsLoadingValuesAtABadOne) {
  // Three items; the second's record claims more bytes than its value.
  const std::string pool("\0a\0b\0c\0", 7);
  std::vector<uint8_t> data = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
  struct Case {
    const char* name;
    Rec second;
  } cases[] = {
      {"size mismatch", {3, 0, 1, 4, 8}},
      {"outside the data area", {3, 0, 1, 8, 0x7FFFFFFF}},
      {"unknown type", {3, 0, 0x55, 4, 4}},
      {"array count too large", {3, 0, 2, 4, 4}},
      {"string longer than its record", {3, 0, 0x10, 4, 4}},
  };
  // Load still reports the whole block as consumed and keeps "a", which came before the bad
  // record, but "c", which comes after it, is not loaded. Each case damages only record two: an
  // 8-byte size for a type-1 value, an area far past the 12 data bytes, an unknown type, or a
  // 4-byte record holding the word 2 that its type cannot fit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes =
        Block({{0, 0xFFFFFFFFu, -1, 0, 0}, {1, 0, 1, 0, 4}, c.second, {5, 0, 1, 8, 4}}, pool, data);
    ref_ptr<IGCDBNode> node(new VeskCDBNode());
    EXPECT_EQ(LoadBytes(node.Get(), bytes), static_cast<int32_t>(bytes.size()));
    ASSERT_NE(node->GetData("a"), nullptr);
    EXPECT_EQ(static_cast<IGCDBDataLong*>(node->GetData("a"))->Get(), 1);
    EXPECT_EQ(node->GetData("c"), nullptr);
  }
}


// The bound on depth is the loader's: a chain one level deeper than it is
// damage, however it is made, and the node is left empty as for any other
// refused block. Empty-named records add length but no depth.
TEST(VeskCDBNodeIO, RefusesTreesDeeperThanTheBound) {
  // ChainBlock builds a chain block of the given depth, optionally with a value "v" at the bottom.
  const uint32_t bound = static_cast<uint32_t>(kCDBMaxDepth);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool loads;
    std::string bottom;  // the item expected after a load
  } cases[] = {
      {"a chain at the bound", deep_tree::ChainBlock(bound, true), true, deep_tree::ChainPath(bound) + "/v"},
      {"one level past the bound", deep_tree::ChainBlock(bound + 1), false, ""},
      {"one level past the bound, with a value", deep_tree::ChainBlock(bound + 1, true), false, ""},
      {"80,000 levels", deep_tree::ChainBlock(80000, true), false, ""},
      {"80,000 empty names", deep_tree::ChainBlock(80000, true, deep_tree::ChainName::Empty), true, "v"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<IGCDBNode> root(new VeskCDBNode());
    IGCDBNode* node = root->GetOrCreateNode("inner");
    node->GetOrCreateLong("was")->Set(1);
    const int32_t loaded = LoadBytes(node, c.bytes);
    EXPECT_EQ(node->GetData("was"), nullptr);
    if (!c.loads) {
      EXPECT_EQ(loaded, 0);
      EXPECT_EQ(node->GetNode("a"), nullptr);
      continue;
    }
    EXPECT_EQ(loaded, static_cast<int32_t>(c.bytes.size()));
    IGCDBData* bottom = node->GetData(c.bottom.c_str());
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(static_cast<IGCDBDataLong*>(bottom)->Get(), 1);
  }
}

// A chain built in memory (a script can make one through a long path) is
// saved, numbered and dumped without a nested call per level. Its block is
// whole; the loader then refuses it as it refuses any tree that deep.
TEST(VeskCDBNodeIO, SavesAndDumpsChainsOfAnyDepth) {
  const uint32_t levels = 100000;
  ref_ptr<IGCDBNode> root(new VeskCDBNode());
  IGCDBNode* at = root.Get();
  // CreateChild nests one "a" per level, 100000 in all, deeper than the loader accepts.
  for (uint32_t i = 0; i < levels; ++i) at = at->CreateChild("a");
  at->GetOrCreateLong("v")->Set(1);

  std::vector<uint8_t> block = SaveBytes(root.Get());
  ASSERT_GE(block.size(), 16u);
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(block[at] | block[at + 1] << 8 | block[at + 2] << 16 | block[at + 3] << 24);
  };
  EXPECT_EQ(word(4), levels + 2);  // the root, the chain and the item
  // The item's record names the deepest node as its parent.
  EXPECT_EQ(word(16 + 24 * (levels + 1) + 8), levels);
  ref_ptr<IGCDBNode> again(new VeskCDBNode());
  // A whole block that is deeper than the bound is refused like any damaged one.
  EXPECT_EQ(LoadBytes(again.Get(), block), 0);

  // The dump's indentation stops growing after a hundred levels, so its
  // length is linear in the tree's size. Expected length counted here line
  // by line.
  const std::string dump = DumpText(root.Get());
  const size_t bound = static_cast<size_t>(kCDBDumpIndentLevels);
  size_t expected = 0;
  for (size_t level = 0; level <= levels; ++level)
    expected += std::min(level, bound) * 6 + 2 + (level == 0 ? 0 : 1) + 1;
  // The item sits below every chain level, so its indentation is at the bound.
  expected += bound * 6 + std::strlen("- v=1\n");
  EXPECT_EQ(dump.size(), expected);
  // The first 13 characters are the root line "+/\n" (3) and level one at six spaces, "+/a\n" (6 +
  // 4).
  EXPECT_EQ(dump.substr(0, 3 + 6 + 4), "+/\n      +/a\n");
  EXPECT_EQ(dump.substr(dump.size() - 6 - 6), std::string(6, ' ') + "- v=1\n");
}

TEST(VeskCDBNodeIO, DumpsAtAnyStartingDepthWithBoundedIndentation) {
  ref_ptr<IGCDBNode> node(new VeskCDBNode("n"));
  node->GetOrCreateLong("v")->Set(2);
  const std::string indent(static_cast<size_t>(kCDBDumpIndentLevels) * 6, ' ');
  // Every starting depth past the bound, up to INT32_MAX, gives the same output as bound + 1: one
  // bound-wide indent for both the node and its item.
  for (int32_t depth : {kCDBDumpIndentLevels + 1, kCDBMaxDepth, INT32_MAX}) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(DumpText(node.Get(), depth), indent + "+/n\n" + indent + "- v=2\n");
  }
}

}  // namespace
