// VeskCDBNode and its data items: the tree, key paths and typed creation.
#include "storage/VeskCDBNode.h"

#include <cstring>

#include "kernel/VeskBuffer.h"
#include "storage/StorageReport.h"

namespace {

// The key pairs the name's hash with the name itself, so the tables order by hash first, and two
// names that share a hash still get separate entries because the string part differs.
std::pair<uint32_t, std::string> MakeKey(const std::string& name) {
  return {CDBKeyHash(name), name};
}

}  // namespace

// ---- Items ---------------------------------------------------------------

HRESULT VeskCDBDataLongArray::Set(int32_t value, int32_t index) {
  // A negative index fails; an index past the end grows the array with zeros, so Set(7, 3) on an
  // empty array gives {0, 0, 0, 7} and a count of 4.
  if (index < 0) return E_FAIL;
  if (static_cast<size_t>(index) >= values_.size()) values_.resize(static_cast<size_t>(index) + 1, 0);
  values_[static_cast<size_t>(index)] = value;
  return 0;
}

// Reading also grows the array: Get(5) on a two-element array returns 0 and leaves GetCount at 6.
// Only a negative index returns 0 without growing it.
int32_t VeskCDBDataLongArray::Get(int32_t index) {
  if (index < 0) return 0;
  if (static_cast<size_t>(index) >= values_.size()) values_.resize(static_cast<size_t>(index) + 1, 0);
  return values_[static_cast<size_t>(index)];
}

// A null text is stored as the empty string, and any gap before the index is filled with empty
// strings.
HRESULT VeskCDBDataStringArray::Set(const char* text, int32_t index) {
  if (index < 0) return E_FAIL;
  if (static_cast<size_t>(index) >= values_.size()) values_.resize(static_cast<size_t>(index) + 1);
  values_[static_cast<size_t>(index)] = text ? text : "";
  return 0;
}

// The pointer is into the stored string, so it is valid only until this element is set again or
// the array grows and its strings move.
const char* VeskCDBDataStringArray::Get(int32_t index) {
  if (index < 0) return "";
  if (static_cast<size_t>(index) >= values_.size()) values_.resize(static_cast<size_t>(index) + 1);
  return values_[static_cast<size_t>(index)].c_str();
}

// The item keeps the given buffer itself, so later changes to that buffer show through. A null
// buffer leaves the item with none, and GetSize then returns 0.
HRESULT VeskCDBDataBinary::SetBuffer(IGBuffer* buffer) {
  buffer_ = ref_ptr<IGBuffer>(buffer);
  return 0;
}

// A new buffer is filled first and only then replaces the old one, so a failed creation leaves the
// previous value in place.
HRESULT VeskCDBDataBinary::SetData(const void* data, uint32_t size) {
  ref_ptr<IGBuffer> buffer = CreateBuffer();
  if (!buffer.IsValid()) return E_FAIL;
  buffer->SetSize(size);
  if (size > 0 && data != nullptr) std::memcpy(buffer->GetData(), data, size);
  buffer_ = buffer;
  return 0;
}

// The caller receives its own reference through CopyTo; an item without a buffer yields null and
// E_FAIL.
HRESULT VeskCDBDataBinary::GetBuffer(IGBuffer** out) {
  if (out == nullptr) return E_FAIL;
  if (!buffer_.IsValid()) {
    *out = nullptr;
    return E_FAIL;
  }
  return buffer_.CopyTo(out);
}

// Either out-pointer may be null, and only the non-null ones are written.
HRESULT VeskCDBDataBinary::GetData(void** data, uint32_t* size) {
  if (!buffer_.IsValid()) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    return E_FAIL;
  }
  if (data) *data = buffer_->GetData();
  if (size) *size = buffer_->GetSize();
  return 0;
}

uint32_t VeskCDBDataBinary::GetSize() { return buffer_.IsValid() ? buffer_->GetSize() : 0; }

void* VeskCDBDataBinary::GetData() { return buffer_.IsValid() ? buffer_->GetData() : nullptr; }

// ---- Node ----------------------------------------------------------------

VeskCDBNode::VeskCDBNode(const char* name) { name_.Set(name ? name : ""); }

// The children are let go of through DropAll's loop, not by one nested destructor per level.
VeskCDBNode::~VeskCDBNode() { DropAll(); }

namespace {

// Children let go of while a DropAll of this thread is already freeing
// nodes, or null. Freeing a child would let go of its own children in turn,
// one nested call per level, and a chain a few ten thousand levels deep
// would run out of stack; instead the outermost DropAll frees them one at a
// time, and a node freed meanwhile only hands its children to it.
thread_local std::vector<ref_ptr<VeskCDBNode>>* tFreeing = nullptr;

}  // namespace

// The outermost call gathers the children into its own vector and points tFreeing at it; every
// node freed while it runs goes through this method again, sees tFreeing set, and only appends its
// children. For a chain A→B→C, A queues B, freeing B queues C, and the loop then frees C, so the
// stack depth stays the same for any depth of tree.
void VeskCDBNode::DropAll() {
  data_.clear();
  std::vector<ref_ptr<VeskCDBNode>> own;
  std::vector<ref_ptr<VeskCDBNode>>* queue = tFreeing != nullptr ? tFreeing : &own;
  for (auto& entry : children_) {
    // The link is cleared because a child that others still hold outlives this node, and GetParent
    // must not lead to it.
    if (VeskCDBNode* child = entry.second.Get()) child->parent_ = nullptr;
    queue->push_back(entry.second);
  }
  children_.clear();
  if (queue != &own) return;
  tFreeing = &own;
  // Each pass frees at most one node, whose children land back on this vector.
  while (!own.empty()) {
    // Taken off the list before it is let go of: freeing it appends.
    ref_ptr<VeskCDBNode> next = own.back();
    own.pop_back();
  }
  tFreeing = nullptr;
}

// There is no name check here; the public callers check names before they reach it.
VeskCDBNode* VeskCDBNode::FindChild(const std::string& name) {
  auto it = children_.find(MakeKey(name));
  return it == children_.end() ? nullptr : it->second.Get();
}

// An invalid name is reported and gives null. The returned pointer carries no new reference.
IGCDBNode* VeskCDBNode::GetChild(const char* name) {
  std::string text = name ? name : "";
  if (!CDBIsValidKeyName(text)) {
    ReportBadKeyName(text.c_str());
    return nullptr;
  }
  return FindChild(text);
}

// Null for an invalid name or one already taken. The table holds the only reference it adds.
IGCDBNode* VeskCDBNode::CreateChild(const char* name) {
  std::string text = name ? name : "";
  if (!CDBIsValidKeyName(text)) {
    ReportBadKeyName(text.c_str());
    return nullptr;
  }
  if (FindChild(text)) return nullptr;
  // Held from the start: a child that memory for its entry ran out for is
  // freed, not lost.
  ref_ptr<VeskCDBNode> child(new VeskCDBNode(text.c_str()));
  child->parent_ = this;
  children_.emplace(MakeKey(text), child);
  return child.Get();
}

// Returns 0 in every case, even for an invalid or absent name.
HRESULT VeskCDBNode::RemoveChild(const char* name) {
  std::string text = name ? name : "";
  if (!CDBIsValidKeyName(text)) {
    ReportBadKeyName(text.c_str());
    return 0;
  }
  auto it = children_.find(MakeKey(text));
  if (it == children_.end()) return 0;
  // Keep the child alive until its entry is gone, so that a child whose
  // only reference is the table goes after the table no longer names it.
  ref_ptr<VeskCDBNode> child = it->second;
  if (child.IsValid()) child->parent_ = nullptr;
  children_.erase(it);
  return 0;
}

// A node without a parent, detached or not, is its own root.
IGCDBNode* VeskCDBNode::GetRoot() {
  IGCDBNode* node = this;
  while (IGCDBNode* parent = node->GetParent()) node = parent;
  return node;
}

// The trailing separator lets the last segment be read like the others. A lone "/" segment jumps
// to the root, so absolute paths work from any node. With create, each missing node is made; an
// invalid name stops the walk with null.
VeskCDBNode* VeskCDBNode::ResolvePath(const char* path, bool create) {
  std::string whole = path ? path : "";
  EnsureTrailingSeparator(whole);
  VeskCDBNode* cur = this;
  std::string segment;
  size_t at = 0;
  while (NextPathSegmentAt(whole, at, segment)) {
    if (segment == "/") {
      cur = static_cast<VeskCDBNode*>(GetRoot());
      continue;
    }
    StripTrailingSeparator(segment);
    VeskCDBNode* next = cur->FindChild(segment);
    if (next == nullptr) {
      if (!create) return nullptr;
      next = static_cast<VeskCDBNode*>(cur->CreateChild(segment.c_str()));
      if (next == nullptr) return nullptr;
    }
    cur = next;
  }
  return cur;
}

IGCDBNode* VeskCDBNode::GetNode(const char* path) { return ResolvePath(path, false); }

IGCDBNode* VeskCDBNode::GetOrCreateNode(const char* path) { return ResolvePath(path, true); }

// Only a walk whose last step entered a child removes anything, so "/" or a path ending at the
// root deletes nothing. Any segment not found gives E_FAIL.
HRESULT VeskCDBNode::DeleteNode(const char* path) {
  std::string whole = path ? path : "";
  EnsureTrailingSeparator(whole);
  if (whole.empty()) return 0;
  VeskCDBNode* cur = this;
  std::string segment;
  size_t at = 0;
  bool movedToChild = false;
  while (NextPathSegmentAt(whole, at, segment)) {
    if (segment == "/") {
      cur = static_cast<VeskCDBNode*>(GetRoot());
      movedToChild = false;
      continue;
    }
    StripTrailingSeparator(segment);
    VeskCDBNode* next = cur->FindChild(segment);
    if (next == nullptr) return E_FAIL;
    cur = next;
    movedToChild = true;
  }
  if (movedToChild && cur->parent_ != nullptr) {
    // The name is copied because removing the child may free it, and its name with it.
    std::string name = cur->name_.text;
    cur->parent_->RemoveChild(name.c_str());
  }
  return 0;
}

IGCDBData* VeskCDBNode::FindData(const std::string& key) {
  auto it = data_.find(MakeKey(key));
  return it == data_.end() ? nullptr : it->second.Get();
}

void VeskCDBNode::EraseData(const std::string& key) {
  auto it = data_.find(MakeKey(key));
  if (it == data_.end()) return;
  // The item stays alive until its entry has left the table.
  ref_ptr<IGCDBData> keep = it->second;
  data_.erase(it);
}

// The path is split into a node path and a key; nothing is created on the way.
IGCDBData* VeskCDBNode::GetData(const char* path) {
  std::string nodePath, key;
  SplitDataPath(path ? path : "", nodePath, key);
  VeskCDBNode* node = ResolvePath(nodePath.c_str(), false);
  return node ? node->FindData(key) : nullptr;
}

// With a node path, the call repeats on the found node with only the key; a node that is not found
// is ignored and 0 returned.
HRESULT VeskCDBNode::DeleteData(const char* path) {
  std::string nodePath, key;
  SplitDataPath(path ? path : "", nodePath, key);
  if (!nodePath.empty()) {
    VeskCDBNode* node = ResolvePath(nodePath.c_str(), false);
    if (node) node->DeleteData(key.c_str());
    return 0;
  }
  EraseData(key);
  return 0;
}

// Missing nodes on the way are created. An item already under the key, of any type, is replaced.
// On failure the item is not attached, and the caller's own reference decides whether it lives.
bool VeskCDBNode::AttachData(const std::string& path, IGCDBData* item) {
  std::string nodePath, key;
  SplitDataPath(path, nodePath, key);
  ref_ptr<IGCDBData> hold(item);
  VeskCDBNode* node = ResolvePath(nodePath.c_str(), true);
  if (node == nullptr) return false;
  auto& slot = node->data_[MakeKey(key)];
  slot = hold;
  item->SetName(key.c_str());
  return true;
}

namespace {

// Null for the node and none types and for any unknown code.
IGCDBData* NewItem(int32_t type) {
  switch (type) {
    case CDB_TYPE_LONG: return new VeskCDBDataLong();
    case CDB_TYPE_STRING: return new VeskCDBDataString();
    case CDB_TYPE_BINARY: return new VeskCDBDataBinary();
    case CDB_TYPE_LONG_ARRAY: return new VeskCDBDataLongArray();
    case CDB_TYPE_STRING_ARRAY: return new VeskCDBDataStringArray();
    default: return nullptr;
  }
}

}  // namespace

// An existing item of the asked type is returned as it is. An item of another type is replaced by
// a fresh, empty one, and its value is lost. The result is held only by the node's table.
template <class Item>
Item* VeskCDBNode::GetOrCreateTyped(const char* path, int32_t type) {
  IGCDBData* existing = GetData(path);
  if (existing && existing->GetType() == type) return static_cast<Item*>(existing);
  IGCDBData* item = NewItem(type);
  if (item == nullptr) return nullptr;
  // Keep the new item alive while it is attached (its count starts at 0).
  ref_ptr<IGCDBData> hold(item);
  if (!AttachData(path ? path : "", item)) return nullptr;
  return static_cast<Item*>(item);
}

IGCDBDataLong* VeskCDBNode::GetOrCreateLong(const char* path) {
  return GetOrCreateTyped<IGCDBDataLong>(path, CDB_TYPE_LONG);
}
IGCDBDataString* VeskCDBNode::GetOrCreateString(const char* path) {
  return GetOrCreateTyped<IGCDBDataString>(path, CDB_TYPE_STRING);
}
IGCDBDataBinary* VeskCDBNode::GetOrCreateBinary(const char* path) {
  return GetOrCreateTyped<IGCDBDataBinary>(path, CDB_TYPE_BINARY);
}
IGCDBDataLongArray* VeskCDBNode::GetOrCreateLongArray(const char* path) {
  return GetOrCreateTyped<IGCDBDataLongArray>(path, CDB_TYPE_LONG_ARRAY);
}
IGCDBDataStringArray* VeskCDBNode::GetOrCreateStringArray(const char* path) {
  return GetOrCreateTyped<IGCDBDataStringArray>(path, CDB_TYPE_STRING_ARRAY);
}

// Iteration: a snapshot of the table's members, in table order.
struct CDBIterator {
  // Plain pointers let one iterator type serve both nodes and items.
  std::vector<void*> members;
  size_t next = 0;
};

// The list is taken once, so later changes to the table do not change what this walk returns. The
// handle lives on the heap until EndNodes.
CDBHandle VeskCDBNode::BeginNodes() {
  auto* it = new CDBIterator();
  for (auto& entry : children_) it->members.push_back(static_cast<IGCDBNode*>(entry.second.Get()));
  return it;
}

// Null at the end of the list or for a null handle.
IGCDBNode* VeskCDBNode::NextNode(CDBHandle handle) {
  if (!handle || handle->next >= handle->members.size()) return nullptr;
  return static_cast<IGCDBNode*>(handle->members[handle->next++]);
}

HRESULT VeskCDBNode::EndNodes(CDBHandle handle) {
  delete handle;
  return 0;
}

CDBHandle VeskCDBNode::BeginData() {
  auto* it = new CDBIterator();
  for (auto& entry : data_) it->members.push_back(entry.second.Get());
  return it;
}

// Null at the end of the list or for a null handle.
IGCDBData* VeskCDBNode::NextData(CDBHandle handle) {
  if (!handle || handle->next >= handle->members.size()) return nullptr;
  return static_cast<IGCDBData*>(handle->members[handle->next++]);
}

HRESULT VeskCDBNode::EndData(CDBHandle handle) {
  delete handle;
  return 0;
}
