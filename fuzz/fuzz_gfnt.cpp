// Font files on arbitrary bytes: LoadFontFile, then every indexed code's
// coverage bits and image.
#include <cstddef>
#include <cstdint>

#include "graphics/VeskBg.h"
#include "kernel/ref_ptr.h"
#include "sprite/VeskFont.h"
#include "storage/VeskMemStream.h"
#include "fuzz/FuzzStorageSetup.h"

namespace {
// Made on the first input, after every static object of the libraries.
int SetUp() {
  AddGraphicsFactoryRows();
  AddFontFactoryRows();
  return SetUpStorageForFuzzing();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int kSetUp = SetUp();
  (void)kSetUp;
  if (size > (1u << 20)) return 0;
  ref_ptr<IGStream> stream(new VeskMemStream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size)));
  ref_ptr<VeskFont> font(new VeskFont());
  if (FAILED(font->LoadFontFile(stream.Get()))) return 0;
  for (const VeskFontFileIndex& e : font->GetFileIndex()) {
    ref_ptr<IGBuffer> bits;
    GlyphMetrics m{};
    if (SUCCEEDED(font->GetGlyphBits(e.code, bits.ReleaseAndGetAddressOf(), &m)) &&
        bits->GetSize() != static_cast<uint32_t>(m.advance) * static_cast<uint32_t>(m.cellHeight))
      __builtin_trap();
    ref_ptr<IGBg> image;
    font->GetGlyphImage(e.code, image.ReleaseAndGetAddressOf(), &m);
  }
  return 0;
}
