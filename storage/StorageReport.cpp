// Storage's messages (see StorageReport.h).
#include "storage/StorageReport.h"

#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"

void ReportBadKeyName(const char* name) {
  // The name is passed as the argument to %s, never as the format itself.
  ReportError(GlobalErrorReporter, "キー名として異常です %s", name);
}
