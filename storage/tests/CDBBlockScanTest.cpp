// Reading the numbered entries of a top-level node from a "CDBD" block
// without building its tree, and dropping the oldest of them. Blocks are
// saved from trees built here; expected runs and kept trees follow from the
// rules in CDBBlockScan.h (gap-free from "0", canonical decimal names,
// records mapped as the loader maps them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "storage/CDBBlockScan.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"
#include "storage/tests/StorageTestEnv.h"

namespace {

std::vector<uint8_t> SaveBytes(IGCDBNode* node) {
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  node->Save(s.Get());
  return ReadAll(s.Get());
}

ref_ptr<IGCDBNode> LoadBytes(std::vector<uint8_t>& bytes) {
  ref_ptr<IGCDBNode> tree(new VeskCDBNode());
  ref_ptr<VeskMemStream> s(new VeskMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_NE(tree->Load(s.Get()), 0);
  return tree;
}

// A tree whose node "list" holds the entries named, each with the item
// "text/value" := its name; "other/0" and the item "list/note" beside them.
ref_ptr<IGCDBNode> Tree(const std::vector<std::string>& names) {
  ref_ptr<IGCDBNode> tree(new VeskCDBNode());
  for (const std::string& name : names)
    tree->GetOrCreateString(("list/" + name + "/text/value").c_str())->Set(name.c_str());
  tree->GetOrCreateLong("other/0/x")->Set(7);
  tree->GetOrCreateLong("list/note")->Set(9);
  return tree;
}

std::string Value(IGCDBNode* tree, const std::string& entry) {
  IGCDBData* item = tree->GetData(("list/" + entry + "/text/value").c_str());
  return item ? static_cast<IGCDBDataString*>(item)->Get() : "<none>";
}

TEST(CDBBlockScan, FindsTheGapFreeRunOfEntries) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    uint32_t limit;
    uint32_t run;
  };
  const Case cases[] = {
      {"none", {}, 100, 0},
      {"three", {"0", "1", "2"}, 100, 3},
      {"the run stops at a gap", {"0", "1", "3", "4"}, 100, 2},
      {"no entry 0", {"1", "2"}, 100, 0},
      {"other names are no entries", {"0", "01", "x", "+2", "2"}, 100, 1},
      {"counting stops at the limit", {"0", "1", "2", "3"}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<IGCDBNode> tree = Tree(c.entries);
    const std::vector<uint8_t> bytes = SaveBytes(tree.Get());
    const CDBNumberedRun run = FindNumberedRun(bytes.data(), bytes.size(), "list", c.limit);
    EXPECT_TRUE(run.readable);
    EXPECT_EQ(run.length, c.run);
    // The same name deeper down is another node.
    EXPECT_EQ(FindNumberedRun(bytes.data(), bytes.size(), "text", c.limit).length, 0u);
  }
}

TEST(CDBBlockScan, KeepsTheLastEntriesRenumberedAndEverythingElse) {
  struct Case {
    const char* name;
    std::vector<std::string> entries;
    uint32_t keep;
    // Values of "list/0", "list/1", ... after the cut, then of the entries
    // named in `untouched`.
    std::vector<std::string> kept;
    std::vector<std::string> untouched;
  };
  const Case cases[] = {
      {"the newest two of five", {"0", "1", "2", "3", "4"}, 2, {"3", "4"}, {}},
      {"a short run stays", {"0", "1"}, 5, {"0", "1"}, {}},
      {"entries past a gap stay as they are", {"0", "1", "2", "7"}, 1, {"2"}, {"7"}},
      {"entries with other names stay", {"0", "1", "2", "x"}, 2, {"1", "2"}, {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<IGCDBNode> tree = Tree(c.entries);
    std::vector<uint8_t> bytes = SaveBytes(tree.Get());
    size_t size = bytes.size();
    ASSERT_TRUE(KeepLastNumberedEntries(bytes.data(), &size, "list", c.keep));
    bytes.resize(size);
    ref_ptr<IGCDBNode> kept = LoadBytes(bytes);
    std::vector<std::string> values;
    for (size_t i = 0; kept->GetNode(("list/" + std::to_string(i)).c_str()); ++i)
      values.push_back(Value(kept.Get(), std::to_string(i)));
    EXPECT_EQ(values, c.kept);
    for (const std::string& name : c.untouched) EXPECT_EQ(Value(kept.Get(), name), name);
    EXPECT_EQ(static_cast<IGCDBDataLong*>(kept->GetData("other/0/x"))->Get(), 7);
    EXPECT_EQ(static_cast<IGCDBDataLong*>(kept->GetData("list/note"))->Get(), 9);
  }
}

// Blocks the loader refuses are left to it: nothing is counted or cut.
TEST(CDBBlockScan, LeavesBlocksItCannotWalkAlone) {
  ref_ptr<IGCDBNode> tree = Tree({"0", "1", "2"});
  const std::vector<uint8_t> good = SaveBytes(tree.Get());
  struct Case {
    const char* name;
    size_t offset;  // of a little-endian word set to value
    uint32_t value;
  };
  // Record i starts at 16 + 24 i: name offset, 0, parent, type, ...
  const Case cases[] = {
      {"record count past the table", 4, 100000},
      {"table past the block", 8, 0x7FFFFFF0},
      {"name outside the pool", 16 + 24 * 1, 0xFFFF},
      {"parent after the record", 16 + 24 * 1 + 8, 5},
      {"second top record that is an item", 16 + 24 * 1 + 12, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 4; ++i) bytes[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
    if (c.offset == 16 + 24 * 1 + 12) {
      // Record 1 made a top record whose type is an item.
      for (int i = 0; i < 4; ++i) bytes[16 + 24 + 8 + i] = 0xFF;
    }
    EXPECT_FALSE(FindNumberedRun(bytes.data(), bytes.size(), "list", 10).readable);
    size_t size = bytes.size();
    const std::vector<uint8_t> before = bytes;
    EXPECT_FALSE(KeepLastNumberedEntries(bytes.data(), &size, "list", 1));
    EXPECT_EQ(size, before.size());
    EXPECT_EQ(bytes, before);
  }
}

}  // namespace
