// Mark-up readers on arbitrary bytes: the tag-list grammar, the font-style
// grammar and the text scanner's reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/MarkupTag.h"
#include "kernel/VeskTextScanner.h"
#include "sprite/FontStyleDesc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* c = text.c_str();  // stops at the first NUL, as the readers do
  for (const MarkupTag& tag : ParseTagList(c)) {
    uint32_t hex = 0;
    int32_t dec = 0;
    for (const auto& [name, value] : tag.attributes) {
      if (tag.GetAttr(name) == nullptr) __builtin_trap();
      ScanHex32(value.c_str(), &hex);
      ScanDec32(value.c_str(), &dec);
    }
  }
  FontStyleDesc style;
  ReadFontStyle(c, &style);
  VeskTextScanner scan(c, true);
  while (!scan.IsEnd()) {
    const char* before = scan.Cursor();
    int value = 0;
    if (scan.ReadInt(&value) < 0) scan.Advance();
    scan.ReadUntilString(">", false);
    scan.Match("<", false);
    scan.SkipNewlines();
    if (scan.Cursor() == before) scan.Advance();
    if (scan.Cursor() > scan.End()) __builtin_trap();
  }
  return 0;
}
