// Start-up shared by the harnesses whose parsers reach the interface
// manager (scramblers, buffers, storage classes): error reports stay quiet,
// every factory row goes in, then the manager is made.
#pragma once

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/ref_ptr.h"
#include "secure/IGSecureMng.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/VeskArchive2.h"

// The scrambler registry is one object that lives while someone holds it,
// and making it registers every scrambler: archives, sealed streams and
// saves would make it again for each input. One reference is kept for the
// process (it holds no state an input changes).
inline void KeepSecureRegistry()
{
  static ref_ptr<IGSecureMng>* kept = new ref_ptr<IGSecureMng>();
  if (!kept->IsValid())
    CreateInstance(CLSID_VeskSecureMng, kept);
}

inline int SetUpStorageForFuzzing() {
  GlobalErrorReporter.enabled = false;
  // Refused archive entries are named in the system log: not a file per run.
  SystemLog.enabled = false;
  AddSecureFactoryRows();
  AddStorageFactoryRows();
  CreateInterfaceMng();
  KeepSecureRegistry();
  return 0;
}
