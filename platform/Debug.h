// The debugger output channel. Engine traces go here; they are shown on
// standard error (as UTF-8) only when VESK_DEBUG_OUTPUT=1, else dropped.
#pragma once

void OutputDebugStringA(const char* text);

// A line of a log that has no place on disk (no folder of the user's can
// take it), on standard error as UTF-8 after the log's name: "NAME: TEXT".
// Both CP932.
void WriteLogLineToStandardError(const char* logName, const char* text);

// Notices of the layer about the machine (a desktop service that is not
// there, say): the program installs a handler that writes them to its
// device log; without one they go to the debugger output. The text is
// CP932. Handlers run from the layer's message dispatch, never from a Qt
// event handler.
using PlatformNoticeHandler = void (*)(const char* text);
void SetPlatformNoticeHandler(PlatformNoticeHandler handler);
void PlatformNotice(const char* text);
