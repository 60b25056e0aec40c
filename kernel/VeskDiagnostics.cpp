// Log channels, debug print, error boxes, and the process-wide globals (kept
// in this one file so that their construction order is the order below).
#include "kernel/VeskDiagnostics.h"

#include <cstdarg>
#include <cstdlib>

#include "kernel/IGInterfaceMng.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskMenubarMng.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskStringUtil.h"
#include "platform/Cp932.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

// Construction order matters: see VeskGlobals.h.
std::map<int32_t, AVGConfigPropPage*> ConfigPageMap;
std::string HeroGivenName = "";
std::string HeroFamilyName = "";
LogFile SystemLog("system.log", false);
ErrorReporter GlobalErrorReporter{true, "エラー"};
LogFile DeviceLog("device.log", false);
// The automatic menu-bar manager's singleton container reference: released
// at exit after the audio codec driver and before DeviceLog.
VeskIfSingletonExitRelease<VeskMenubarMng> MenubarMngContainerRelease;
// Next in the order: the process-local audio codec driver, whose driver must
// be closed and removed first at exit.
VeskLocalACMHolder LocalVorbisAcm("vorbis.acm");

namespace {

LogPathResolver g_logPathResolver = nullptr;

// The owner of the error boxes is the engine window published under the
// main-window instance GUID; none before it is published.
HWND GetErrorOwnerWindow()
{
    IGInterfaceMng* mng = GetInterfaceMng();
    if (mng == nullptr)
        return nullptr;
    IUnknown* found = nullptr;
    if (FAILED(mng->GetInstance(INSTID_MainWindow, &found)) || found == nullptr)
        return nullptr;
    HWND hwnd = static_cast<IGWindow*>(found)->GetHandle();
    found->Release();
    return hwnd;
}

} // namespace

LogFile::LogFile(const char* fileName, bool echo) : fileName(fileName), echo(echo) {}

LogFile::~LogFile()
{
    if (m_file != nullptr)
        std::fclose(m_file);
}

void ResetLogFileForTesting(LogFile& channel)
{
    if (channel.m_file != nullptr)
        std::fclose(channel.m_file);
    channel.m_file = nullptr;
}

LogPathResolver SetLogPathResolver(LogPathResolver resolver)
{
    const LogPathResolver before = g_logPathResolver;
    g_logPathResolver = resolver;
    return before;
}

void WriteLog(LogFile& channel, const char* format, ...)
{
    if (!channel.enabled)
        return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatStringV(format, args);
    va_end(args);

    if (channel.m_file == nullptr) {
        const std::string path =
            g_logPathResolver != nullptr ? g_logPathResolver(channel.fileName.c_str()) : channel.fileName;
        // The name is a game path (CP932, '\\' between names); the file
        // layer maps it onto the disk and makes a fresh file there, whatever
        // lies at the name (a link, a file of other names: the state folder
        // may be shared). No place on disk for the log (the
        // resolver names none), or a failed open, sends this line to
        // standard error, never to a file of the working folder; the next
        // line tries again.
        if (!path.empty())
            channel.m_file = FileOpen(path.c_str(), "wb");
    }
    if (channel.m_file != nullptr) {
        // Names from the system that CP932 lacks are spelled out, so that
        // the file stays readable as the CP932 text it is.
        const std::string line = Cp932ForLog(text);
        std::fwrite(line.data(), 1, line.size(), channel.m_file);
        std::fwrite("\r\n", 1, 2, channel.m_file);
        std::fflush(channel.m_file);
    } else {
        WriteLogLineToStandardError(channel.fileName.c_str(), text.c_str());
    }
    if (channel.echo)
        OutputDebugStringA(text.c_str());
}

void DebugPrint(const bool& flag, const char* format, ...)
{
    if (!flag)
        return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatStringV(format, args);
    va_end(args);
    OutputDebugStringA(text.c_str());
    OutputDebugStringA("\n");
}

void ReportError(ErrorReporter& reporter, const char* format, ...)
{
    if (!reporter.enabled)
        return;
    va_list args;
    va_start(args, format);
    const std::string text = FormatStringV(format, args);
    va_end(args);
    MessageBoxA(GetErrorOwnerWindow(), text.c_str(), reporter.caption.c_str(), MB_OK);
}

void FatalError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatStringV(format, args);
    va_end(args);
    MessageBoxA(nullptr, text.c_str(), "システムエラー", MB_OK);
    MessageBoxA(nullptr, "システムを終了します", "システムエラー", MB_OK);
    std::exit(-1);
}
