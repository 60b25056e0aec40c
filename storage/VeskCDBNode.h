// VeskCDBNode: the configuration-database node, and the five kinds of data
// item. See IGCDBNode.h for the interface and CDBKeyPath.h for the path
// rules. The binary "CDBD" form and the text dump are in VeskCDBNodeIO.cpp.
//
// Each node keeps its children and its items in tables keyed by key name,
// ordered by the name's hash and then by the name's bytes; iteration and
// Save visit them in that order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kernel/IGBuffer.h"
#include "kernel/ref_ptr.h"
#include "storage/CDBKeyPath.h"
#include "storage/IGCDBNode.h"

// How many levels a stored tree may reach below the node it is loaded into;
// far above any tree the program writes. A deeper block is damaged data and
// is refused by every reader (and a copy refuses such a tree as well, as the
// round trip through a block would).
constexpr int32_t kCDBMaxDepth = 1000;
// The text dump indents six spaces a level up to this many levels and no
// further, so that a dump is never more than a constant times as long as
// the tree (a chain of 10,000 levels would otherwise print 300 MB).
constexpr int32_t kCDBDumpIndentLevels = 100;

// Common part of every item: the key name and the type code.
template <class Derived, class Iface, int32_t kType>
class VeskCDBDataBase : public VeskCounterMember<Derived, Iface> {
public:
  const char* GetName() override { return name_.text.c_str(); }
  HRESULT SetName(const char* name) override { return name_.Set(name ? name : ""); }
  int32_t GetType() override { return kType; }

protected:
  keyName name_;
};

class VeskCDBDataLong : public VeskCDBDataBase<VeskCDBDataLong, IGCDBDataLong, CDB_TYPE_LONG> {
public:
  HRESULT Set(int32_t value) override {
    value_ = value;
    return 0;
  }
  int32_t Get() override { return value_; }

private:
  int32_t value_ = 0;
};

class VeskCDBDataString
    : public VeskCDBDataBase<VeskCDBDataString, IGCDBDataString, CDB_TYPE_STRING> {
public:
  HRESULT Set(const char* text) override {
    value_ = text ? text : "";
    return 0;
  }
  const char* Get() override { return value_.c_str(); }

private:
  std::string value_;
};

class VeskCDBDataLongArray
    : public VeskCDBDataBase<VeskCDBDataLongArray, IGCDBDataLongArray, CDB_TYPE_LONG_ARRAY> {
public:
  VeskCDBDataLongArray() { values_.reserve(10); }
  HRESULT Set(int32_t value, int32_t index) override;
  int32_t Get(int32_t index) override;
  int32_t GetCount() override { return static_cast<int32_t>(values_.size()); }

private:
  std::vector<int32_t> values_;
};

class VeskCDBDataStringArray
    : public VeskCDBDataBase<VeskCDBDataStringArray, IGCDBDataStringArray, CDB_TYPE_STRING_ARRAY> {
public:
  VeskCDBDataStringArray() { values_.reserve(10); }
  HRESULT Set(const char* text, int32_t index) override;
  const char* Get(int32_t index) override;
  int32_t GetCount() override { return static_cast<int32_t>(values_.size()); }

private:
  std::vector<std::string> values_;
};

class VeskCDBDataBinary
    : public VeskCDBDataBase<VeskCDBDataBinary, IGCDBDataBinary, CDB_TYPE_BINARY> {
public:
  HRESULT SetBuffer(IGBuffer* buffer) override;
  HRESULT SetData(const void* data, uint32_t size) override;
  HRESULT GetBuffer(IGBuffer** out) override;
  HRESULT GetData(void** data, uint32_t* size) override;
  uint32_t GetSize() override;
  void* GetData() override;

private:
  ref_ptr<IGBuffer> buffer_;
};

class VeskCDBNode : public VeskCounterMember<VeskCDBNode, IGCDBNode> {
public:
  explicit VeskCDBNode(const char* name = "");
  ~VeskCDBNode() override;

  const char* GetName() override { return name_.text.c_str(); }
  IGCDBNode* GetParent() override { return parent_; }
  IGCDBNode* GetNode(const char* path) override;
  IGCDBNode* GetOrCreateNode(const char* path) override;
  IGCDBNode* GetRoot() override;
  HRESULT DeleteNode(const char* path) override;
  HRESULT CopyFrom(IGCDBNode* source) override;
  IGCDBData* GetData(const char* path) override;
  HRESULT DeleteData(const char* path) override;
  IGCDBDataLong* GetOrCreateLong(const char* path) override;
  IGCDBDataString* GetOrCreateString(const char* path) override;
  IGCDBDataBinary* GetOrCreateBinary(const char* path) override;
  IGCDBDataLongArray* GetOrCreateLongArray(const char* path) override;
  IGCDBDataStringArray* GetOrCreateStringArray(const char* path) override;
  CDBHandle BeginNodes() override;
  IGCDBNode* NextNode(CDBHandle handle) override;
  HRESULT EndNodes(CDBHandle handle) override;
  CDBHandle BeginData() override;
  IGCDBData* NextData(CDBHandle handle) override;
  HRESULT EndData(CDBHandle handle) override;
  int32_t SaveToBuffer(IGBuffer** out) override;
  int32_t Save(IGStream* stream) override;
  int32_t LoadFromBuffer(IGBuffer* buffer) override;
  int32_t Load(IGStream* stream) override;
  void Dump(IGStream* stream, int32_t depth) override;
  IGCDBNode* GetChild(const char* name) override;
  IGCDBNode* CreateChild(const char* name) override;
  HRESULT RemoveChild(const char* name) override;

private:
  using Key = std::pair<uint32_t, std::string>;
  template <class Item>
  Item* GetOrCreateTyped(const char* path, int32_t type);
  VeskCDBNode* ResolvePath(const char* path, bool create);
  VeskCDBNode* FindChild(const std::string& name);
  bool AttachData(const std::string& path, IGCDBData* item);
  void DropAll();
  IGCDBData* FindData(const std::string& key);
  void EraseData(const std::string& key);

  keyName name_;
  VeskCDBNode* parent_ = nullptr;  // holds no reference
  std::map<Key, ref_ptr<IGCDBData>> data_;
  std::map<Key, ref_ptr<VeskCDBNode>> children_;

  friend struct CDBNodeIO;
};
