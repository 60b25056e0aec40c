// The storage classes' rows of the engine factory table.
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEngineFactoryTable.h"
#include "kernel/VeskFactory.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskStreamMng.h"

void AddStorageFactoryRows() {
  // Static, so the rows persist after the call returns. Each row pairs a row id and a class GUID
  // with the function that makes that class's factory.
  static const EngineFactoryRow rows[] = {
      {kRowVeskCDBNode, &CLSID_VeskCDBNode, &MakeEngineFactory<VeskFactory<VeskCDBNode>>, nullptr},
      {kRowVeskArchive2, &CLSID_VeskArchive2, &MakeEngineFactory<VeskFactory<VeskArchive2>>, nullptr},
      {kRowVeskStreamMng, &CLSID_VeskStreamMng, &MakeEngineFactory<VeskFactory<VeskStreamMng>>, nullptr},
  };
  // The count comes from the array itself, so a row added above is registered with no other
  // change.
  AddEngineFactoryRows(rows, sizeof rows / sizeof rows[0]);
}
