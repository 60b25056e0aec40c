// Game-data archive opening on arbitrary bytes, then reading every entry of
// the index, in pieces and whole, and opening every entry as an archive in
// its turn. A seed archive made by vesk-data lets the fuzzer get past the
// scrambled header, and seeds with lying descriptors start it at sizes and
// offsets beyond the file (scripts/fuzz.sh). An entry's size is what every
// reader sizes its buffer from: an entry opened must lie within the bytes
// given, and the whole read below takes exactly that size, which the run's
// allocation limit checks.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzStorageSetup.h"
#include "kernel/ref_ptr.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskMemStream.h"

namespace {

void ReadAllEntries(IGArchive* archive, IGCDBNode* node, const std::string& prefix, int depth, size_t size,
                    int nesting);

void ReadArchive(IGStream* stream, size_t size, int nesting) {
  ref_ptr<IGArchive> archive(new VeskArchive2());
  if (FAILED(archive->Open(stream))) return;
  ref_ptr<IGCDBNode> index;
  if (FAILED(archive->GetIndex(index.ReleaseAndGetAddressOf()))) return;
  ReadAllEntries(archive.Get(), index.Get(), "", 0, size, nesting);
}

void ReadAllEntries(IGArchive* archive, IGCDBNode* node, const std::string& prefix, int depth, size_t size,
                    int nesting) {
  if (depth > 8) return;
  CDBHandle h = node->BeginData();
  std::vector<std::string> names;
  while (IGCDBData* item = node->NextData(h)) names.push_back(prefix + item->GetName());
  node->EndData(h);
  for (const std::string& name : names) {
    ref_ptr<IGStream> entry;
    if (FAILED(archive->OpenEntry(name.c_str(), entry.ReleaseAndGetAddressOf()))) continue;
    if (entry->GetSize() > size) __builtin_trap();
    uint8_t buffer[4096];
    uint32_t total = 0;
    for (int i = 0; i < 64; ++i) {
      uint32_t got = entry->Read(buffer, sizeof buffer);
      total += got;
      if (got == 0) break;
    }
    if (total > entry->GetSize()) __builtin_trap();
    entry->Seek(entry->GetSize() / 2);
    entry->Read(buffer, 0);
    entry->Read(buffer, 1);
    // As a reader that trusts the size: one buffer of it, read whole.
    std::vector<uint8_t> whole(entry->GetSize());
    entry->Seek(0);
    if (entry->Read(whole.data(), static_cast<uint32_t>(whole.size())) > whole.size()) __builtin_trap();
    if (nesting < 2) {
      entry->Seek(0);
      ReadArchive(entry.Get(), size, nesting + 1);
    }
  }
  h = node->BeginNodes();
  std::vector<IGCDBNode*> children;
  while (IGCDBNode* child = node->NextNode(h)) children.push_back(child);
  node->EndNodes(h);
  for (IGCDBNode* child : children)
    ReadAllEntries(archive, child, prefix + child->GetName() + "/", depth + 1, size, nesting);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return SetUpStorageForFuzzing(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  ref_ptr<VeskMemStream> source(new VeskMemStream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size)));
  ReadArchive(source.Get(), size, 0);
  return 0;
}
