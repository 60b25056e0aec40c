// Start-up shared by the harnesses whose parsers reach the interface
// manager (scramblers, buffers, storage classes): error reports stay quiet,
// every factory row goes in, then the manager is made.
#pragma once

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskGlobals.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/VeskArchive2.h"

inline int SetUpStorageForFuzzing() {
  GlobalErrorReporter.enabled = false;
  AddSecureFactoryRows();
  AddStorageFactoryRows();
  CreateInterfaceMng();
  return 0;
}
