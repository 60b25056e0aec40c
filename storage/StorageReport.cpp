// Storage's messages (see StorageReport.h).
#include "storage/StorageReport.h"

void ReportStorageError(const char* format, const char* text) {
  (void)format;
  (void)text;
}
