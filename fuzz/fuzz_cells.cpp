// The cell parsers and the text macros on arbitrary text: the sequence
// cell split, the comma list, the effect cell's tags, the emotion marks and
// the macro expansion with renaming on and off.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzScenarioSetup.h"
#include "kernel/ref_ptr.h"
#include "scenario/ScenarioCellParsers.h"
#include "scenario/ScenarioTextMacros.h"
#include "scenario/ScenarioTree.h"
#include "storage/VeskCDBNode.h"

namespace {

ref_ptr<VeskScenario> g_player;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpScenarioForFuzzing();
  g_player = ref_ptr<VeskScenario>(new VeskScenario());
  ref_ptr<IGCDBNode> root(new VeskCDBNode());
  root->GetOrCreateLong("global_savedata/init")->Set(1);
  g_player->Init(root.Get(), false);
  g_player->Start(nullptr);
  IGCDBNode* game = g_player->GetGameNode();
  // Given name 一 (88 EA) chosen as 一郎 (88 EA 98 59), family name 山 (8E 52)
  // as 佐藤 (8D B2 93 A1).
  SetTreeInt(game, "namemod/enable", 1);
  SetTreeString(game, "namemod/default/first", "\x88\xEA");
  SetTreeString(game, "namemod/current/first", "\x88\xEA\x98\x59");
  SetTreeString(game, "namemod/default/last", "\x8E\x52");
  SetTreeString(game, "namemod/current/last", "\x8D\xB2\x93\xA1");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  ParsedCommand parsed;
  SplitCsvCells(nullptr, "$" + text, parsed);
  (void)SplitCommaList(text);
  std::vector<MarkupTag> tags;
  ParseEffectCell(nullptr, text, tags);

  std::string marks = text;
  ReplaceEmotionMarks(marks);
  size_t total = 0;
  auto sink = [&](const char* piece, const char* ruby) {
    total += std::char_traits<char>::length(piece);
    if (ruby != nullptr) total += std::char_traits<char>::length(ruby);
  };
  ExpandTextMacros(sink, text.c_str(), nullptr);
  ExpandTextMacros(sink, text.c_str(), g_player.Get());
  return 0;
}
