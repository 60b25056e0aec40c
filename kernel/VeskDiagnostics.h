// Diagnostics: log channels, the debug print, the recoverable error box and
// the fatal error.
//
//   WriteLog     appends one line (text + CR LF, Shift-JIS bytes unchanged
//                but for what names from the system hold that Shift-JIS
//                lacks, spelled "<U+00FC>"; no time stamp) to a log channel;
//                the file is made anew at its name at the channel's first
//                line of the run, as the saves are (a link or a file of
//                other names there is replaced, never written into), and
//                flushed after every line. The display
//                writes SystemLog and DeviceLog.
//   DebugPrint   sends a line to the debugger output when the caller's flag
//                is set.
//   ReportError  shows a recoverable error in a box ("エラー" for the global
//                reporter) and returns when the user closed it.
//   FatalError   shows the text and then "システムを終了します" (both captioned
//                "システムエラー") and ends the process with exit code -1,
//                running the exit-time destruction of the globals.
#pragma once

#include <cstdio>
#include <string>

#include "platform/Win32Types.h"

// One log channel: a file named fileName in the log folder (or the current
// directory), opened at the first line.
class LogFile {
public:
    LogFile(const char* fileName, bool echo);
    ~LogFile();

    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool enabled = true;
    std::string fileName;
    bool echo = false;

private:
    friend void WriteLog(LogFile& channel, const char* format, ...);
    // Closes the file (for tests that reuse a channel).
    friend void ResetLogFileForTesting(LogFile& channel);
    std::FILE* m_file = nullptr;
};

struct ErrorReporter {
    bool enabled = true;
    std::string caption;
};

void WriteLog(LogFile& channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DebugPrint(const bool& flag, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ReportError(ErrorReporter& reporter, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

void ResetLogFileForTesting(LogFile& channel);

// Where a channel's file goes. The running application installs a resolver
// that answers its per-user folder object's log path for a file name (the log folder
// the game set, followed by the name); an empty answer means no place on
// disk, and each line goes to standard error instead. Without a resolver
// (no application running) a log file goes to the current directory under
// its bare name. A program of the command line installs one that
// answers nothing: its lines go to standard error, and no folder of the
// user's gets a file. Gives the resolver installed before.
using LogPathResolver = std::string (*)(const char* fileName);
LogPathResolver SetLogPathResolver(LogPathResolver resolver);
