// Sealed-stream loading on arbitrary bytes, then sealing the result again;
// and the same bytes loaded from a stream that claims to hold 3.75 GB, as an
// archive entry with a lying descriptor would. Neither the plain length nor
// the source's size may be believed before the bytes are there: the run's
// allocation limit catches a load that took memory for either.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/ref_ptr.h"
#include "storage/VeskMemStream.h"
#include "storage/VeskSealStream.h"
#include "tests/support/LyingStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ref_ptr<VeskMemStream> source(new VeskMemStream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size)));
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  const bool loaded = seal->Load(source.Get());
  if (loaded) {
    if (source->Tell() > size) __builtin_trap();
    ref_ptr<VeskMemStream> again(new VeskMemStream());
    seal->Save(again.Get());
  }
  // Read from what arrives, the claim changes nothing.
  ref_ptr<LyingStream> lying(new LyingStream(std::vector<uint8_t>(data, data + size), 0xF0000000u));
  ref_ptr<VeskSealStream> claimed(new VeskSealStream());
  if (claimed->Load(lying.Get()) != loaded) __builtin_trap();
  return 0;
}
