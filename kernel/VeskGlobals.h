// The process-wide globals. They are built before the program's entry point,
// in this order, and destroyed in the reverse order at process exit (also
// after FatalError):
//   ConfigPageMap, HeroGivenName, HeroFamilyName, SystemLog,
//   GlobalErrorReporter, DeviceLog, MenubarMngContainerRelease (the
//   menu-bar manager's singleton container reference), LocalVorbisAcm.
// The singletons' container references (VeskIfSingleton) are constant
// initialised, so they are set up before all of these and released after.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskIfSingleton.h"
#include "sound/VeskLocalACMHolder.h"

class AVGConfigPropPage;

// The configuration dialog's pages by key; plain pointers, owned elsewhere.
extern std::map<int32_t, AVGConfigPropPage*> ConfigPageMap;
// The hero's names, set and read by the hero-name entry.
extern std::string HeroGivenName;
extern std::string HeroFamilyName;
// "system.log" and "device.log".
extern LogFile SystemLog;
extern LogFile DeviceLog;
// The reporter of every recoverable error: caption "エラー", enabled.
extern ErrorReporter GlobalErrorReporter;

class VeskMenubarMng;
// Releases VeskIfSingleton<VeskMenubarMng>'s container reference at exit.
extern VeskIfSingletonExitRelease<VeskMenubarMng> MenubarMngContainerRelease;
// The process-local conversion driver "vorbis.acm" (empty when it does not
// load, which the decoder then does without).
extern VeskLocalACMHolder LocalVorbisAcm;
