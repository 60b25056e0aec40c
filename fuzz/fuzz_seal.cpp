// Sealed-stream loading on arbitrary bytes, then sealing the result again.
#include <cstddef>
#include <cstdint>

#include "kernel/ref_ptr.h"
#include "storage/VeskMemStream.h"
#include "storage/VeskSealStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ref_ptr<VeskMemStream> source(new VeskMemStream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size)));
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  if (seal->Load(source.Get())) {
    if (source->Tell() > size) __builtin_trap();
    ref_ptr<VeskMemStream> again(new VeskMemStream());
    seal->Save(again.Get());
  }
  return 0;
}
