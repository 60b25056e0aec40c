// Storage's messages to the user, through the engine's global error
// reporter. Storage shows almost nothing: only a bad CDB key name.
#pragma once

// Formats printf-style and shows the message on the global error reporter.
void ReportStorageError(const char* format, const char* text);
