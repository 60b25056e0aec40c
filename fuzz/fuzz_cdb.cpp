// "CDBD" loading on arbitrary bytes, then saving and dumping what loaded,
// and loading the saved block again.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzStorageSetup.h"
#include "kernel/ref_ptr.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

// Runs once before any input, setting up the storage the loads below rely on.
extern "C" int LLVMFuzzerInitialize(int*, char***) { return SetUpStorageForFuzzing(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 1 MiB are skipped, so the uint32_t size cast below cannot truncate.
  if (size > (1u << 20)) return 0;
  ref_ptr<VeskMemStream> source(new VeskMemStream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size)));
  ref_ptr<IGCDBNode> root(new VeskCDBNode());
  // A Load result of 0 means nothing loaded, and such an input is dropped.
  if (root->Load(source.Get()) == 0) return 0;
  ref_ptr<VeskMemStream> saved(new VeskMemStream());
  int32_t n = root->Save(saved.Get());
  ref_ptr<VeskMemStream> dump(new VeskMemStream());
  root->Dump(dump.Get(), 0);
  // Rewinds the saved stream so that the second Load reads it from its first byte.
  saved->Seek(0);
  ref_ptr<IGCDBNode> again(new VeskCDBNode());
  // The reload must give the same count that Save returned, so saving and reloading what loaded
  // must agree.
  if (again->Load(saved.Get()) != n) __builtin_trap();
  return 0;
}
