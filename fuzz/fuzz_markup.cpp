// Mark-up readers on arbitrary bytes: the tag-list grammar, the font-style
// grammar, the text scanner's reads, and the text sprite's inline mark-up
// and layout over a font whose advances and the sprite's size come from the
// input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/MarkupTag.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskTextScanner.h"
#include "sprite/FontStyleDesc.h"
#include "sprite/VeskFont.h"
#include "sprite/VeskFontMaker.h"
#include "sprite/VeskTextSprite.h"
#include "fuzz/FuzzStorageSetup.h"

namespace {

// Every code is a cell of an advance picked by the code from 16 values.
class TableFont final : public VeskCountWord<TableFont, IGFont> {
 public:
  uint8_t advances[16] = {};
  HRESULT CreateFromFace(int32_t, const char*, int32_t) override { return S_OK; }
  HRESULT CreateFromLogFont(int32_t, const LOGFONTA*, int32_t) override { return S_OK; }
  HRESULT LoadFontFile(IGStream*) override { return VESK_E_FAIL; }
  HRESULT LoadFontFile(const char*) override { return VESK_E_FAIL; }
  void Reset() override {}
  const SIZE* GetCellSize() override { return &cell_; }
  bool CanRender(int32_t) override { return true; }
  bool IsReady() override { return true; }
  const char* GetFaceName() override { return "table"; }
  HRESULT SetGaiji(uint16_t, IGBg*, const GlyphMetrics*) override { return S_OK; }
  HRESULT SaveFontFile(const char*, bool) override { return VESK_E_FAIL; }
  HRESULT GetGlyphImage(int32_t code, IGBg** image, GlyphMetrics* metrics) override {
    const int16_t advance = advances[code & 15];
    if (advance == 0 || image) return VESK_E_FAIL;
    if (metrics) *metrics = {advance, 12, 10, 0, advance};
    return S_OK;
  }
  HRESULT GetGlyphBits(int32_t, IGBuffer**, GlyphMetrics*) override { return VESK_E_FAIL; }

 private:
  SIZE cell_ = {12, 12};
};

ref_ptr<TableFont> g_font;

// Made on the first input, after every static object of the libraries.
int SetUp() {
  AddGraphicsFactoryRows();
  AddFontFactoryRows();
  SetUpStorageForFuzzing();
  ref_ptr<VeskFontMaker> maker(new VeskFontMaker());
  g_font = ref_ptr<TableFont>(new TableFont());
  FontStyleDesc style{};
  ReadFontStyle("<font>", &style);
  maker->RegisterFont(GUID_DefaultTextFontSet, g_font.Get(), &style);
  maker->RegisterFont(GUID_DefaultRubyFontSet, g_font.Get(), &style);
  GetInterfaceMng()->SetInstance(INSTID_FontMakerFirst, maker.Get());
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int kSetUp = SetUp();
  (void)kSetUp;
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

  // The first 20 bytes set the sprite and the font; the rest is the text.
  if (size < 20) return 0;
  for (int i = 0; i < 16; ++i) g_font->advances[i] = data[i] % 48;
  ref_ptr<VeskTextSprite> sprite(new VeskTextSprite());
  sprite->SetSize(data[16] * 4 - 64, data[17] * 2);
  sprite->SetMargins(data[18] % 16, data[18] / 16, data[19] % 16, data[19] / 16);
  sprite->SetJustify(data[18] & 1);
  sprite->SetAutoSize(data[19] & 1, data[19] & 2);
  sprite->SetCharDelay(data[16] & 0x3F);
  const std::string body(reinterpret_cast<const char*>(data + 20), size - 20);
  sprite->SetText(body.c_str());
  sprite->Layout();
  sprite->Layout();
  return 0;
}
