/*
 * Sends CP932 traces and notices to standard error as UTF-8. Debugger output is gated by an
 * environment flag; notices go to the installed handler if there is one, else to debugger output,
 * so without the flag they are dropped.
 */
#include "platform/Debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Cp932.h"

void OutputDebugStringA(const char* text)
{
    // Read once, on the first call; only the exact value "1" turns output on, and later changes to
    // the variable are not seen.
    static const bool enabled = [] {
        const char* v = std::getenv("VESK_DEBUG_OUTPUT");
        return v && std::strcmp(v, "1") == 0;
    }();
    if (!enabled || !text)
        return;
    std::string utf8 = Cp932ToShownUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

void WriteLogLineToStandardError(const char* logName, const char* text)
{
    const std::string line =
        Cp932ToShownUtf8(logName != nullptr ? logName : "") + ": " + Cp932ToShownUtf8(text != nullptr ? text : "") + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

namespace {

PlatformNoticeHandler g_noticeHandler = nullptr;

} // namespace

void SetPlatformNoticeHandler(PlatformNoticeHandler handler)
{
    g_noticeHandler = handler;
}

void PlatformNotice(const char* text)
{
    if (text == nullptr)
        return;
    if (g_noticeHandler != nullptr) {
        g_noticeHandler(text);
        return;
    }
    OutputDebugStringA(text);
    OutputDebugStringA("\n");
}
