// Storage's messages to the user, through the engine's global error
// reporter. Storage shows almost nothing: only a bad CDB key name.
#pragma once

// Shows "キー名として異常です %s" with the name on the global error reporter.
void ReportBadKeyName(const char* name);
