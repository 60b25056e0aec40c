// Start-up shared by the scenario harnesses: the storage start-up, the
// scenario player's factory, and a published stream manager (with nothing
// to find), so that the player's table loading looks and finds nothing.
#pragma once

#include "fuzz/FuzzStorageSetup.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "scenario/VeskScenario.h"
#include "storage/IGStreamMng.h"

inline int SetUpScenarioForFuzzing() {
  SetUpStorageForFuzzing();
  VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
  return 0;
}
