// Script error reports and the state dump of the scenario player.
// Stand-ins until the error reporter of the player is written: messages go
// to the global error reporter unchanged.
#include "scenario/VeskScenario.h"

#include "kernel/VeskResult.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "kernel/VeskGlobals.h"

void VeskScenario::ReportScriptError(const char* message)
{
    ReportError(GlobalErrorReporter, "%s", message ? message : "");
}

HRESULT VeskScenario::DumpStateToFile(const char*, int32_t) { return S_OK; }
HRESULT VeskScenario::DumpState(IGStream*, int32_t) { return S_OK; }

void VeskScenario::SetErrorOutput(IGStream* stream, bool showBox)
{
    m_errorOutput.Assign(stream);
    m_showErrors = showBox ? 1 : 0;
}

void VeskScenario::ScriptErrorf(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ReportScriptError(text);
}

void VeskScenario::ReportErrorf(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ReportError(GlobalErrorReporter, "%s", text);
}
