// CopyFrom between two separate trees copies directly; its result must be
// exactly that of saving the source and loading the block into the target
// (the way a copy within one tree still goes). Compared by the saved bytes
// of the two results, over trees of every kind of value.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/ref_ptr.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"
#include "storage/tests/StorageTestEnv.h"

namespace {

std::vector<uint8_t> Bytes(IGCDBNode* node) {
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  node->Save(s.Get());
  std::vector<uint8_t> v(s->GetSize());
  s->Seek(0);
  if (!v.empty()) s->Read(v.data(), static_cast<uint32_t>(v.size()));
  return v;
}

// The target (a root, or the node "dst" of a tree) as the round trip
// through the binary form leaves it.
std::vector<uint8_t> ThroughTheBlock(IGCDBNode* source, const std::function<void(IGCDBNode*)>& prefill,
                                     bool named = false) {
  ref_ptr<IGCDBNode> root(new VeskCDBNode());
  IGCDBNode* target = named ? root->GetOrCreateNode("dst") : root.Get();
  prefill(target);
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  source->Save(s.Get());
  s->Seek(0);
  target->Load(s.Get());
  return Bytes(target);
}

TEST(CDBCopy, DirectCopyEqualsTheRoundTripThroughTheBlock) {
  struct Case {
    const char* name;
    std::function<void(IGCDBNode*)> build;
    std::function<void(IGCDBNode*)> prefill;  // the target's contents before the copy
    HRESULT result = 0;
  };
  // A chain of nodes "a" that deep, with an item at the bottom.
  auto chain = [](uint32_t levels) {
    return [levels](IGCDBNode* t) {
      IGCDBNode* at = t;
      for (uint32_t i = 0; i < levels; ++i) at = at->CreateChild("a");
      at->GetOrCreateLong("v")->Set(1);
    };
  };
  auto none = [](IGCDBNode*) {};
  const Case cases[] = {
      {"empty", none, none},
      {"every kind, nested",
       [](IGCDBNode* t) {
         t->GetOrCreateLong("a")->Set(-7);
         t->GetOrCreateString("b/c")->Set("text \x82\xa0");
         IGCDBDataLongArray* la = t->GetOrCreateLongArray("b/d/la");
         la->Set(1, 0);
         la->Set(-2, 1);
         la->Set(3, 5);
         IGCDBDataStringArray* sa = t->GetOrCreateStringArray("b/sa");
         sa->Set("one", 0);
         sa->Set("", 1);
         sa->Set("three", 3);
         t->GetOrCreateBinary("bin")->SetData("\x01\x00\x02", 3);
         t->GetOrCreateBinary("b/empty_bin")->SetData(nullptr, 0);
         t->GetOrCreateBinary("b/no_buffer");
         t->GetOrCreateLongArray("b/empty_la");
         t->GetOrCreateStringArray("b/empty_sa");
         t->GetOrCreateNode("b/empty_node/deeper");
       },
       none},
      {"one name as node and as items of several kinds",
       [](IGCDBNode* t) {
         t->GetOrCreateLong("x/v")->Set(1);
         t->GetOrCreateLong("x")->Set(2);
         t->GetOrCreateString("x")->Set("s");
       },
       none},
      {"a target with contents of its own",
       [](IGCDBNode* t) {
         t->GetOrCreateLong("keep/no")->Set(5);
         t->GetOrCreateString("page/text")->Set("line");
       },
       [](IGCDBNode* t) {
         t->GetOrCreateLong("old")->Set(9);
         t->GetOrCreateString("keep/no")->Set("other kind");
       }},
      {"many items",
       [](IGCDBNode* t) {
         for (int i = 0; i < 300; ++i) {
           t->GetOrCreateLong(("game/var" + std::to_string(i)).c_str())->Set(i * 3);
           if (i % 7 == 0) t->GetOrCreateString(("page/s" + std::to_string(i) + "/name").c_str())->Set("stand");
         }
       },
       none},
      {"a chain at the depth bound", chain(kCDBMaxDepth), none},
      // Refused as the loader refuses its block: the target ends empty.
      {"a chain past the depth bound", chain(kCDBMaxDepth + 1),
       [](IGCDBNode* t) { t->GetOrCreateLong("old")->Set(9); }, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<IGCDBNode> source(new VeskCDBNode());
    c.build(source.Get());
    const std::vector<uint8_t> before = Bytes(source.Get());
    const std::vector<uint8_t> expected = ThroughTheBlock(source.Get(), c.prefill);

    ref_ptr<IGCDBNode> target(new VeskCDBNode());
    c.prefill(target.Get());
    EXPECT_EQ(target->CopyFrom(source.Get()), c.result);
    EXPECT_EQ(Bytes(target.Get()), expected);
    EXPECT_EQ(Bytes(source.Get()), before) << "the source changed";

    // From a subtree of another tree into a node of a third.
    ref_ptr<IGCDBNode> outer(new VeskCDBNode());
    c.build(outer->GetOrCreateNode("deep/src"));
    ref_ptr<IGCDBNode> third(new VeskCDBNode());
    IGCDBNode* into = third->GetOrCreateNode("dst");
    c.prefill(into);
    EXPECT_EQ(into->CopyFrom(outer->GetNode("deep/src")), c.result);
    EXPECT_EQ(Bytes(into), ThroughTheBlock(source.Get(), c.prefill, true));
    EXPECT_STREQ(into->GetName(), "dst");
  }
}

}  // namespace
