// A script file of arbitrary bytes: appended to a fresh player and run from
// its own label "__label_0__" with the recording director, under a budget
// of pages and frames (a run that pumps frames by itself is left).
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzScenarioSetup.h"
#include "kernel/IGApp.h"
#include "kernel/ref_ptr.h"
#include "scenario/VeskCountingApp.h"
#include "scenario/VeskRecordingDirector.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return SetUpScenarioForFuzzing(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  ref_ptr<VeskScenario> player(new VeskScenario());
  ref_ptr<IGCDBNode> root(new VeskCDBNode());
  root->GetOrCreateLong("global_savedata/init")->Set(1);
  if (FAILED(player->Init(root.Get(), false))) return 0;
  ref_ptr<VeskMemStream> source(new VeskMemStream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size)));
  player->AppendFile(source.Get(), "fuzz");
  if (SUCCEEDED(player->Start("__label_0__"))) {
    ref_ptr<VeskRecordingDirector> director(new VeskRecordingDirector());
    director->pageLimit = 64;
    ref_ptr<VeskCountingApp> app(new VeskCountingApp());
    app->quitAtFrame = 16;
    app->onFrame = [&](int32_t) {
      if (player->GetGuardFrameCount() > 0) throw VeskAppQuitException();
    };
    SetCurrentApp(app.Get());
    try {
      player->Run(director.Get());
    } catch (const VeskAppQuitException&) {
    }
    SetCurrentApp(nullptr);
    if (player->GetRunDepth() != 0 || player->GetDirector() != nullptr) __builtin_trap();
  }
  player->Term();
  return 0;
}
