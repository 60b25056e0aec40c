// The configuration database (CDB): a tree of named nodes, each holding
// named data items of five kinds. Configuration pages, save data, the
// scenario's variables, image and character information and the archive
// index are CDB trees. Items are reached by key paths relative to a node
// ("savedata/thumbnail_size_cx") or from the root ("/config/screen/x");
// '/' and '\' both separate segments, Shift-JIS aware.
//
// Ownership: a node holds one reference to each child and item. Lookups and
// creations hand out borrowed pointers, valid while the item stays in the
// tree; a caller that keeps one takes its own reference.
#pragma once

#include <cstdint>

#include "kernel/IUnknown.h"

struct IGBuffer;
struct IGStream;

// Type codes of data items (and -1 for a node record of the binary form).
enum : int32_t {
  CDB_TYPE_NONE = 0,
  CDB_TYPE_LONG = 1,
  CDB_TYPE_LONG_ARRAY = 2,
  CDB_TYPE_STRING = 0x10,
  CDB_TYPE_STRING_ARRAY = 0x20,
  CDB_TYPE_BINARY = 0x100,
  CDB_TYPE_NODE = -1,
};

struct IGCDBData : IUnknown {
  virtual const char* GetName() = 0;
  // E_FAIL (and a report to the user) for a name holding a separator.
  virtual HRESULT SetName(const char* name) = 0;
  virtual int32_t GetType() = 0;
};

struct IGCDBDataLong : IGCDBData {
  virtual HRESULT Set(int32_t value) = 0;
  virtual int32_t Get() = 0;
  virtual ~IGCDBDataLong() = default;
};

struct IGCDBDataString : IGCDBData {
  // Copies the text.
  virtual HRESULT Set(const char* text) = 0;
  // Valid until the next change.
  virtual const char* Get() = 0;
  virtual ~IGCDBDataString() = default;
};

// Arrays grow with zeros (or empty strings) to index + 1 elements when an
// index at or beyond the count is set or read. Indices are non-negative.
struct IGCDBDataLongArray : IGCDBData {
  virtual HRESULT Set(int32_t value, int32_t index) = 0;
  virtual int32_t Get(int32_t index) = 0;
  virtual int32_t GetCount() = 0;
  virtual ~IGCDBDataLongArray() = default;
};

struct IGCDBDataStringArray : IGCDBData {
  virtual HRESULT Set(const char* text, int32_t index) = 0;
  virtual const char* Get(int32_t index) = 0;
  virtual int32_t GetCount() = 0;
  virtual ~IGCDBDataStringArray() = default;
};

struct IGCDBDataBinary : IGCDBData {
  // Shares the buffer (a reference is added; nothing copied); null drops it.
  virtual HRESULT SetBuffer(IGBuffer* buffer) = 0;
  // Copies size bytes into a new buffer.
  virtual HRESULT SetData(const void* data, uint32_t size) = 0;
  // The buffer with a reference added for the caller; E_FAIL and null when
  // there is none.
  virtual HRESULT GetBuffer(IGBuffer** out) = 0;
  // The buffer's bytes and size; E_FAIL with both 0 when there is none.
  virtual HRESULT GetData(void** data, uint32_t* size) = 0;
  virtual uint32_t GetSize() = 0;
  virtual void* GetData() = 0;
  virtual ~IGCDBDataBinary() = default;
};

// Opaque iteration handle of BeginNodes / BeginData.
typedef struct CDBIterator* CDBHandle;

struct IGCDBNode : IUnknown {
  virtual const char* GetName() = 0;
  // Null at a root.
  virtual IGCDBNode* GetParent() = 0;
  // The node at path, or null; an empty path is this node.
  virtual IGCDBNode* GetNode(const char* path) = 0;
  // The node at path, creating missing nodes; never null for a valid path.
  virtual IGCDBNode* GetOrCreateNode(const char* path) = 0;
  virtual IGCDBNode* GetRoot() = 0;
  // Removes the node at path; E_FAIL when a node on the path is missing.
  virtual HRESULT DeleteNode(const char* path) = 0;
  // Replaces this subtree's content by a copy of source's; the name stays.
  virtual HRESULT CopyFrom(IGCDBNode* source) = 0;
  // The item at path, or null.
  virtual IGCDBData* GetData(const char* path) = 0;
  // Removes the item at path; always 0.
  virtual HRESULT DeleteData(const char* path) = 0;
  // The item at path of that kind; an item of another kind under the same
  // key is replaced. Creates missing nodes.
  virtual IGCDBDataLong* GetOrCreateLong(const char* path) = 0;
  virtual IGCDBDataString* GetOrCreateString(const char* path) = 0;
  virtual IGCDBDataBinary* GetOrCreateBinary(const char* path) = 0;
  virtual IGCDBDataLongArray* GetOrCreateLongArray(const char* path) = 0;
  virtual IGCDBDataStringArray* GetOrCreateStringArray(const char* path) = 0;
  // Iteration over children / items; the tree must not change until End.
  virtual CDBHandle BeginNodes() = 0;
  virtual IGCDBNode* NextNode(CDBHandle handle) = 0;
  virtual HRESULT EndNodes(CDBHandle handle) = 0;
  virtual CDBHandle BeginData() = 0;
  virtual IGCDBData* NextData(CDBHandle handle) = 0;
  virtual HRESULT EndData(CDBHandle handle) = 0;
  // The binary "CDBD" form: Save/SaveToBuffer return the block's length;
  // Load/LoadFromBuffer return it, or 0 for data that is not a block or
  // holds a tree deeper than kCDBMaxDepth (VeskCDBNode.h).
  virtual int32_t SaveToBuffer(IGBuffer** out) = 0;
  virtual int32_t Save(IGStream* stream) = 0;
  virtual int32_t LoadFromBuffer(IGBuffer* buffer) = 0;
  virtual int32_t Load(IGStream* stream) = 0;
  // The indented text dump of this subtree; depth 0 counts as 1. Lines
  // are indented at most kCDBDumpIndentLevels levels (VeskCDBNode.h).
  virtual void Dump(IGStream* stream, int32_t depth) = 0;
  virtual ~IGCDBNode() = default;
  virtual IGCDBNode* GetChild(const char* name) = 0;
  // Null when a child of that name exists.
  virtual IGCDBNode* CreateChild(const char* name) = 0;
  virtual HRESULT RemoveChild(const char* name) = 0;
};
