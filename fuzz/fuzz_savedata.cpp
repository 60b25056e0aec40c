// The save-file reader on arbitrary bytes: header (without an application
// name), info block, thumbnail bytes and the body down to its tree, as a
// load reads them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzStorageSetup.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/ref_ptr.h"
#include "scenario/SaveDataFile.h"
#include "secure/IGSecureMng.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskMemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int ready = SetUpStorageForFuzzing();
  (void)ready;
  if (size > (1u << 20)) return 0;
  static ref_ptr<IGSecureMng> registry = [] {
    ref_ptr<IGSecureMng> mng;
    CreateInstance(CLSID_VeskSecureMng, &mng);
    return mng;
  }();
  ref_ptr<VeskMemStream> in(new VeskMemStream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size)));
  SaveDataHeader header;
  SaveDataFault fault = SaveDataFault::None;
  if (FAILED(ReadSaveHeaderFrom(in.Get(), &header, nullptr, &fault))) return 0;
  std::vector<uint8_t> info, jpeg;
  if (FAILED(ReadSaveInfoBytes(in.Get(), header, &info))) return 0;
  if (in->Tell() > size) __builtin_trap();
  if (FAILED(ReadSaveThumbnailBytes(in.Get(), &jpeg))) return 0;
  if (in->Tell() > size) __builtin_trap();
  ref_ptr<IGCDBNode> tree;
  ReadSaveBody(in.Get(), header, registry.Get(), &tree, &fault);
  return 0;
}
