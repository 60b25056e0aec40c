// Configuration database: key hash, key paths (Shift-JIS aware), typed
// items and node operations. Expected hashes from the worked values of the
// key-hash rule; the rest from the path rules.
#include <gtest/gtest.h>

#include <functional>

#include "kernel/ref_ptr.h"
#include "storage/CDBKeyPath.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"
#include "storage/tests/StorageTestEnv.h"
#include "tests/support/DeepTree.h"

namespace {

// Fixed worked values of the hash rule; any change to the rule shows up here.
TEST(CDBKeyPath, HashesTheWorkedValues) {
  EXPECT_EQ(CDBKeyHash(""), 0x04DBA7A9u);
  EXPECT_EQ(CDBKeyHash("a"), 0xD73A874Au);
  EXPECT_EQ(CDBKeyHash("config"), 0xAD349D5Fu);
}

// Each segment keeps its own trailing separator, backslash comes out as '/', and a leading
// separator is a segment "/" of its own.
TEST(CDBKeyPath, SegmentsPathsByteByByte) {
  struct Case {
    const char* name;
    std::string path;
    std::vector<std::string> segments;
  } cases[] = {
      {"backslash", "a\\b", {"a/", "b"}},
      {"leading separator", "/x", {"/", "x"}},
      {"single", "x", {"x"}},
      {"trailing", "a/b/", {"a/", "b/"}},
      // "表" is 95 5C: its trail byte is no separator.
      {"trail byte 0x5C", "表/x", {"表/", "x"}},
      {"lone lead byte", std::string("a/\x95"), {"a/", std::string("\x95")}},
  };
  // Both segmenters must agree: NextPathSegment consumes the front of a string, while
  // NextPathSegmentAt advances an index that must finish at the path's length.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rest = c.path, segment;
    std::vector<std::string> got;
    while (NextPathSegment(rest, segment)) got.push_back(segment);
    EXPECT_EQ(got, c.segments);
    size_t at = 0;
    got.clear();
    while (NextPathSegmentAt(c.path, at, segment)) got.push_back(segment);
    EXPECT_EQ(got, c.segments);
    EXPECT_EQ(at, c.path.size());
  }
}

// The node part keeps its trailing '/' and the key is what follows the last separator, so a path
// ending in '/' gives an empty key. A backslash after "a" counts as a separator, while 表's 0x5C
// trail byte does not.
TEST(CDBKeyPath, SplitsDataPaths) {
  struct Case {
    const char* path;
    const char* node;
    const char* key;
  } cases[] = {
      {"a/b/c", "a/b/", "c"}, {"c", "", "c"}, {"/c", "/", "c"}, {"a/b/", "a/b/", ""},
      {"a\\表", "a/", "表"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string node, key;
    SplitDataPath(c.path, node, key);
    EXPECT_EQ(node, c.node);
    EXPECT_EQ(key, c.key);
  }
  std::string p = "表";
  EnsureTrailingSeparator(p);
  EXPECT_EQ(p, "表/");
  // 表 is a valid key even though its trail byte equals '\\', while a real '/' or '\\' makes a name
  // invalid.
  EXPECT_TRUE(CDBIsValidKeyName("表"));
  EXPECT_FALSE(CDBIsValidKeyName("a/b"));
  EXPECT_FALSE(CDBIsValidKeyName("\\"));
}

class VeskCDBNodeTest : public ::testing::Test {
protected:
  // Each test gets a fresh, unnamed root.
  ref_ptr<IGCDBNode> root{new VeskCDBNode()};
};

TEST_F(VeskCDBNodeTest, CreatesNodesAndItemsAlongAPath) {
  // Intermediate nodes a and b are created on the way, and a new long starts at 0. A second call
  // returns the same item, and a backslash path reaches it too.
  IGCDBDataLong* c = root->GetOrCreateLong("a/b/c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Get(), 0);
  EXPECT_STREQ(c->GetName(), "c");
  IGCDBNode* b = root->GetNode("a/b");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->GetName(), "b");
  EXPECT_EQ(b->GetParent(), root->GetNode("a"));
  EXPECT_EQ(root->GetOrCreateLong("a/b/c"), c);
  EXPECT_EQ(root->GetData("a\\b\\c"), c);
  // Another kind under the same key replaces the item.
  IGCDBDataString* s = root->GetOrCreateString("a/b/c");
  ASSERT_NE(s, nullptr);
  // 0x10 is the type reported by the item GetOrCreateString made; the new string starts empty.
  EXPECT_EQ(root->GetData("a/b/c")->GetType(), 0x10);
  EXPECT_STREQ(s->Get(), "");
}

TEST_F(VeskCDBNodeTest, ResolvesRootedAndEmptyPaths) {
  root->GetOrCreateLong("a/x")->Set(7);
  IGCDBNode* b = root->GetOrCreateNode("q/b");
  // An empty path is the node itself, a leading '/' resolves from the root, and empty segments
  // such as "//" are skipped.
  EXPECT_EQ(b->GetNode(""), b);
  EXPECT_EQ(b->GetNode("/a"), root->GetNode("a"));
  EXPECT_EQ(static_cast<IGCDBDataLong*>(b->GetData("/a/x"))->Get(), 7);
  EXPECT_EQ(root->GetNode("a//q/b"), b);
  EXPECT_EQ(b->GetRoot(), root.Get());
  // A path ending in '/' makes an item with an empty name under node x.
  IGCDBDataLong* empty = root->GetOrCreateLong("x/");
  EXPECT_EQ(root->GetData("x/"), empty);
  EXPECT_STREQ(empty->GetName(), "");
}

TEST_F(VeskCDBNodeTest, HandlesShiftJisNamesWithTrailByte5C) {
  // 表's second byte is 0x5C, but it is not read as a separator, so this is node 表 holding item 表,
  // not three segments.
  IGCDBDataLong* item = root->GetOrCreateLong("表/表");
  ASSERT_NE(item, nullptr);
  item->Set(3);
  IGCDBNode* node = root->GetNode("表");
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->GetName(), "表");
  EXPECT_EQ(root->GetNode("表/"), node);
  EXPECT_EQ(node->GetData("表"), item);
  EXPECT_EQ(root->GetChild("表"), node);
}

TEST_F(VeskCDBNodeTest, NodeNameEndingInALoneLeadByteKeepsNoSeparator) {
  // Expected from the path rules: "x\x95" gets a '/' appended, the lead
  // byte takes that '/' along into the segment "x\x95/", and stripping
  // removes the one final '/' byte: the child is "x\x95", as it would be
  // in a block written elsewhere.
  std::string segment = "x\x95/";
  StripTrailingSeparator(segment);
  EXPECT_EQ(segment, "x\x95");
  IGCDBNode* node = root->GetOrCreateNode("x\x95");
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->GetName(), "x\x95");
  EXPECT_EQ(root->GetChild("x\x95"), node);
  EXPECT_EQ(root->GetNode("x\x95"), node);
  EXPECT_EQ(root->DeleteNode("x\x95"), 0);
  EXPECT_EQ(root->GetChild("x\x95"), nullptr);
}

TEST_F(VeskCDBNodeTest, DeletesNodesAndItems) {
  root->GetOrCreateLong("a/b/c");
  // A missing intermediate node makes DeleteNode fail, while DeleteData on any missing item still
  // returns 0.
  EXPECT_EQ(root->DeleteNode("a/missing/x"), static_cast<HRESULT>(0x80004005u));
  EXPECT_EQ(root->DeleteData("a/missing/x"), 0);
  EXPECT_EQ(root->DeleteData("a/b/nothing"), 0);
  EXPECT_EQ(root->DeleteData("a/b/c"), 0);
  EXPECT_EQ(root->GetData("a/b/c"), nullptr);
  EXPECT_NE(root->GetNode("a/b"), nullptr);
  // Deleting "/" or "" returns 0 but clears nothing, since "a" still exists at the end.
  EXPECT_EQ(root->DeleteNode("/"), 0);
  EXPECT_EQ(root->DeleteNode(""), 0);
  EXPECT_EQ(root->DeleteNode("a/b"), 0);
  EXPECT_EQ(root->GetNode("a/b"), nullptr);
  EXPECT_NE(root->GetNode("a"), nullptr);
}

TEST_F(VeskCDBNodeTest, KeepsAChildThatIsStillHeld) {
  // CreateChild refuses a second child of the same name by returning null.
  IGCDBNode* child = root->CreateChild("kid");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(root->CreateChild("kid"), nullptr);
  ref_ptr<IGCDBNode> held(child);
  child->GetOrCreateLong("v")->Set(9);
  // RemoveChild detaches the child; the outside reference keeps it alive with no parent and its
  // items intact. Removing a name that does not exist returns 0.
  EXPECT_EQ(root->RemoveChild("kid"), 0);
  EXPECT_EQ(root->GetChild("kid"), nullptr);
  EXPECT_EQ(held->GetParent(), nullptr);
  EXPECT_EQ(static_cast<IGCDBDataLong*>(held->GetData("v"))->Get(), 9);
  EXPECT_EQ(root->RemoveChild("nobody"), 0);
}

TEST_F(VeskCDBNodeTest, RefusesNamesWithSeparators) {
  // A name with a separator cannot be created or looked up as a single child, and SetName rejects
  // a backslash but accepts 表.
  EXPECT_EQ(root->CreateChild("a/b"), nullptr);
  EXPECT_EQ(root->GetChild("a/b"), nullptr);
  IGCDBDataLong* item = root->GetOrCreateLong("ok");
  EXPECT_EQ(item->SetName("bad\\name"), static_cast<HRESULT>(0x80004005u));
  EXPECT_EQ(item->SetName("表"), 0);
}

TEST_F(VeskCDBNodeTest, ArraysGrowOnReadAndWrite) {
  IGCDBDataLongArray* a = root->GetOrCreateLongArray("arr");
  // Reading index 5 grows the array to 6 default entries, and writing index 8 grows it to 9;
  // string arrays grow the same way, with empty strings.
  EXPECT_EQ(a->Get(5), 0);
  EXPECT_EQ(a->GetCount(), 6);
  a->Set(42, 8);
  EXPECT_EQ(a->GetCount(), 9);
  EXPECT_EQ(a->Get(8), 42);
  IGCDBDataStringArray* s = root->GetOrCreateStringArray("strs");
  EXPECT_STREQ(s->Get(2), "");
  EXPECT_EQ(s->GetCount(), 3);
  s->Set("two", 2);
  EXPECT_STREQ(s->Get(2), "two");
}

TEST_F(VeskCDBNodeTest, BinaryItemsShareOrCopyBuffers) {
  IGCDBDataBinary* b = root->GetOrCreateBinary("bin");
  // The outputs start as non-null sentinels so the checks prove that a failed call zeroes them.
  void* data = reinterpret_cast<void*>(1);
  uint32_t size = 5;
  EXPECT_EQ(b->GetData(&data, &size), static_cast<HRESULT>(0x80004005u));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  IGBuffer* out = reinterpret_cast<IGBuffer*>(1);
  EXPECT_EQ(b->GetBuffer(&out), static_cast<HRESULT>(0x80004005u));
  EXPECT_EQ(out, nullptr);
  b->SetData("abc", 3);
  EXPECT_EQ(b->GetSize(), 3u);
  ASSERT_EQ(b->GetBuffer(&out), 0);
  ref_ptr<IGBuffer> shared;
  *shared.ReleaseAndGetAddressOf() = out;
  IGCDBDataBinary* other = root->GetOrCreateBinary("other");
  other->SetBuffer(out);
  EXPECT_EQ(other->GetData(), b->GetData());
}

TEST_F(VeskCDBNodeTest, IteratesEveryChildAndItemOnce) {
  for (const char* name : {"n1", "n2", "n3"}) root->GetOrCreateNode(name);
  for (const char* name : {"d1", "d2"}) root->GetOrCreateLong(name);
  std::vector<std::string> names;
  // The handle walk visits each child once, in no fixed order, hence the sort. Past the end,
  // NextNode keeps returning null, and each Begin is paired with its End.
  CDBHandle h = root->BeginNodes();
  while (IGCDBNode* n = root->NextNode(h)) names.push_back(n->GetName());
  EXPECT_EQ(root->NextNode(h), nullptr);
  root->EndNodes(h);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"n1", "n2", "n3"}));
  names.clear();
  h = root->BeginData();
  while (IGCDBData* d = root->NextData(h)) names.push_back(d->GetName());
  root->EndData(h);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"d1", "d2"}));
}


// Freeing a node frees its subtree without a nested call per level, by
// every way a subtree is let go of; a node of the chain still held
// elsewhere survives as a root with its own subtree whole.
TEST(VeskCDBNode, FreesChainsOfAnyDepth) {
  const uint32_t levels = 200000;
  // held keeps the middle node of the chain alive, so half the chain must survive each way of
  // dropping it.
  const uint32_t heldAt = levels / 2;
  struct Case {
    const char* name;
    std::function<void(ref_ptr<IGCDBNode>&)> drop;
  } cases[] = {
      {"the last reference", [](ref_ptr<IGCDBNode>& root) { root = ref_ptr<IGCDBNode>(); }},
      {"removing the top child", [](ref_ptr<IGCDBNode>& root) { EXPECT_EQ(root->RemoveChild("a"), 0); }},
      {"deleting the top node by path", [](ref_ptr<IGCDBNode>& root) { EXPECT_EQ(root->DeleteNode("a"), 0); }},
      {"loading over it",
       [](ref_ptr<IGCDBNode>& root) {
         // Loading a one-level chain into the root replaces its contents, letting go of the old
         // deep chain.
         std::vector<uint8_t> block = deep_tree::ChainBlock(1);
         ref_ptr<VeskMemStream> s(new VeskMemStream(block.data(), static_cast<uint32_t>(block.size())));
         EXPECT_EQ(root->Load(s.Get()), static_cast<int32_t>(block.size()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<IGCDBNode> root(new VeskCDBNode());
    ref_ptr<IGCDBNode> held;
    IGCDBNode* at = root.Get();
    for (uint32_t i = 1; i <= levels; ++i) {
      at = at->CreateChild("a");
      if (i == heldAt) held = ref_ptr<IGCDBNode>(at);
    }
    at->GetOrCreateLong("v")->Set(1);
    c.drop(root);
    EXPECT_EQ(held->GetParent(), nullptr);
    IGCDBNode* deepest = held.Get();
    // Walks the remaining levels - heldAt children below held to check the surviving half is whole
    // down to the item.
    for (uint32_t i = heldAt; i < levels && deepest != nullptr; ++i) deepest = deepest->GetChild("a");
    ASSERT_NE(deepest, nullptr);
    IGCDBData* bottom = deepest->GetData("v");
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(static_cast<IGCDBDataLong*>(bottom)->Get(), 1);
    // Releasing held frees the surviving half inside the case, by the same non-nested path.
    held = ref_ptr<IGCDBNode>();
  }
}

}  // namespace
