// The signal side of the session's end: the handlers of SIGTERM, SIGHUP and
// SIGINT, the request they mark and the pipe that wakes the main thread;
// the keeper that writes the session where it ends without the quit; and
// the record of the folder the program was started in, for the session
// manager's restore.
#include "platform/SessionEnd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "platform/FindFiles.h"
#include "platform/Files.h"
#include "platform/GamePath.h"
#include "platform/KernelSupport.h"

namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handlers use atomics that take no lock");

std::atomic<int> g_signals{0};
std::atomic<bool> g_ending{false};
std::atomic<bool> g_requested{false};
std::atomic<int> g_wakeWrite{-1};
int g_wakeRead = -1;
bool g_installed = false;
SessionKeeper g_keeper = nullptr;
bool g_keeping = false;
std::atomic<bool> g_displayLost{false};
std::string g_sessionManager;
SessionRecordFolder g_recordFolder = nullptr;
std::string g_startFolder;
bool g_startFolderTaken = false;
std::string g_clientId;

void WakeMainThread()
{
    const int fd = g_wakeWrite.load();
    if (fd < 0)
        return;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    const ssize_t written = write(fd, &byte, 1);
    (void)written;
}

// Async-signal-safe only: atomics, write, signal and raise.
void OnSignal(int signalNumber)
{
    const int savedErrno = errno;
    if (g_signals.fetch_add(1) > 0) {
        // The ending has begun. A logout or a shutdown sends SIGTERM and
        // right after it SIGHUP, and waits for the ending (it sends SIGKILL
        // itself when the program takes too long): those leave it to
        // finish. Ctrl+C pressed again asks not to wait: SIGINT's default
        // action ends the process as soon as this handler returns (the
        // signal is held off until then).
        if (signalNumber == SIGINT) {
            std::signal(SIGINT, SIG_DFL);
            std::raise(SIGINT);
        }
        errno = savedErrno;
        return;
    }
    g_ending.store(true);
    g_requested.store(true);
    WakeMainThread();
    errno = savedErrno;
}

void DrainWakeups()
{
    if (g_wakeRead < 0)
        return;
    char bytes[64];
    while (read(g_wakeRead, bytes, sizeof bytes) > 0) {
    }
}

// The working folder as the system spells it; empty when it cannot be
// told (removed, or a path too long for the system).
std::string WorkingFolder()
{
    std::string folder(4096, '\0');
    if (getcwd(folder.data(), folder.size()) == nullptr)
        return std::string();
    folder.resize(folder.find('\0'));
    return folder;
}

const char kRecordPrefix[] = "session-";

// How many records of start folders a start keeps.
constexpr size_t kKeptRecords = 10;

// The folder the program keeps its records in (CP932, with its separator);
// empty when there is none.
std::string RecordFolder()
{
    std::string folder = g_recordFolder != nullptr ? g_recordFolder() : std::string();
    if (!folder.empty())
        GamePathAddSeparator(folder);
    return folder;
}

// The file that records the start folder of a client, in the folder the
// program gave (CP932); empty when there is none.
std::string RecordPath(const std::string& clientId)
{
    if (g_recordFolder == nullptr || !platform_session_end::IsClientId(clientId))
        return std::string();
    const std::string folder = RecordFolder();
    return folder.empty() ? std::string() : folder + kRecordPrefix + clientId;
}

// Keeps the newest records (by the time each was last written) and
// removes the others; only files named as a record is, nothing else in
// the folder.
void KeepNewestRecords()
{
    const std::string folder = RecordFolder();
    if (folder.empty())
        return;
    struct Record {
        uint64_t written;
        std::string name;
    };
    std::vector<Record> records;
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA((folder + kRecordPrefix + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = data.cFileName;
        const size_t prefix = sizeof kRecordPrefix - 1;
        if (name.compare(0, prefix, kRecordPrefix) == 0 && platform_session_end::IsClientId(name.substr(prefix)))
            records.push_back({(uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                   data.ftLastWriteTime.dwLowDateTime,
                               name});
    } while (FindNextFileA(find, &data));
    FindClose(find);
    if (records.size() <= kKeptRecords)
        return;
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return a.written != b.written ? a.written > b.written : a.name < b.name;
    });
    for (size_t i = kKeptRecords; i < records.size(); ++i)
        DeleteFileA((folder + records[i].name).c_str());
}

// The record's bytes: the folder as the system spells it, nothing else.
bool ReadRecord(const std::string& path, std::string* folder)
{
    FILE* file = FileOpen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char bytes[4096];
    const size_t count = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    folder->assign(bytes, count);
    return count < sizeof bytes;
}

void TakeStartFolder()
{
    g_startFolder = WorkingFolder();
    g_startFolderTaken = true;
}

} // namespace

void InstallSessionEndHandlers()
{
    if (g_installed)
        return;
    g_installed = true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_wakeRead = fds[0];
        g_wakeWrite.store(fds[1]);
    }
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    // The program's own calls that a signal interrupts (file writes above
    // all) go on as if nothing had happened.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction previous = {};
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
    // The toolkit's own client of the session manager sends the restart
    // command cut wherever a value holds more than ASCII, and a name that is
    // not UTF-8 not at all: the layer talks to the session manager itself,
    // and the toolkit, made later, finds no session manager to talk to.
    if (!platform_session_end::WindowSystemMade()) {
        if (const char* address = std::getenv("SESSION_MANAGER"); address != nullptr && *address != '\0') {
            g_sessionManager = address;
            unsetenv("SESSION_MANAGER");
        }
    }
    platform_session_end::WatchInWindowSystem();
}

bool SessionEnding()
{
    return g_ending.load();
}

void SetSessionKeeper(SessionKeeper keeper)
{
    g_keeper = keeper;
    if (keeper != nullptr)
        platform_session_end::WatchDisplay();
}

bool DisplayLost()
{
    return g_displayLost.load();
}

bool SessionKeeping()
{
    return g_keeping;
}

void platform_session_end::KeepSession()
{
    // A keeper that ends up here again (the display lost while it writes
    // for the session manager) has its writing under way already.
    if (g_keeper == nullptr || g_keeping)
        return;
    g_keeping = true;
    g_keeper();
    g_keeping = false;
}

bool platform_session_end::HasKeeper()
{
    return g_keeper != nullptr;
}

void platform_session_end::MarkDisplayLost()
{
    g_displayLost.store(true);
}

bool platform_session_end::TakeRequest()
{
    if (!g_requested.load(std::memory_order_relaxed))
        return false;
    DrainWakeups();
    return g_requested.exchange(false);
}

void platform_session_end::RequestFromSessionManager()
{
    g_ending.store(true);
    g_requested.store(true);
}

bool platform_session_end::Installed()
{
    return g_installed;
}

int platform_session_end::WakeDescriptor()
{
    return g_wakeRead;
}

void KeepStartFolderForSession(SessionRecordFolder recordFolder)
{
    g_recordFolder = recordFolder;
    platform_session_end::EnterRecordedStartFolder(platform_session_end::StartArguments());
    KeepNewestRecords();
}

bool DiscardSessionRecordIfAsked(SessionRecordFolder recordFolder)
{
    const std::vector<std::string>& arguments = platform_session_end::StartArguments();
    const auto option = std::find(arguments.begin(), arguments.end(), "-discard-session");
    if (option == arguments.end())
        return false;
    g_recordFolder = recordFolder;
    const std::string path = option + 1 != arguments.end() ? RecordPath(*(option + 1)) : std::string();
    if (!path.empty())
        DeleteFileA(path.c_str());
    return true;
}

void ForgetStartFolderForSession()
{
    platform_session_end::StopTalkingToSessionManager();
    const std::string path = RecordPath(g_clientId);
    if (!path.empty())
        DeleteFileA(path.c_str());
}

const std::string& platform_session_end::SessionManagerAddress()
{
    return g_sessionManager;
}

const std::vector<std::string>& platform_session_end::StartArguments()
{
    static const std::vector<std::string> arguments = GetProcessArgumentsAsSpelled();
    return arguments;
}

bool platform_session_end::IsClientId(const std::string& id)
{
    if (id.empty() || id.size() > 200 || id[0] == '.')
        return false;
    for (const char c : id) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             c == '-' || c == '.' || c == '_';
        if (!allowed)
            return false;
    }
    return true;
}

namespace {

bool IsSessionOption(const std::string& argument)
{
    return argument == "-session" || argument == "--session";
}

} // namespace

std::string platform_session_end::RestoredClientId(const std::vector<std::string>& arguments)
{
    std::string id;
    for (size_t i = 1; i + 1 < arguments.size(); ++i) {
        if (!IsSessionOption(arguments[i]))
            continue;
        const std::string& value = arguments[++i];
        id = value.substr(0, value.find('_'));
    }
    return IsClientId(id) ? id : std::string();
}

std::vector<std::string> platform_session_end::StartOptions(const std::vector<std::string>& arguments)
{
    std::vector<std::string> options;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (IsSessionOption(arguments[i]))
            ++i;
        else
            options.push_back(arguments[i]);
    }
    return options;
}

bool platform_session_end::IsShellWord(const std::string& value)
{
    if (value.empty())
        return false;
    // Bytes beyond ASCII (a name in UTF-8) are letters to the shell; of
    // ASCII, only what no shell gives a meaning to anywhere in a word.
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = byte >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || std::string_view("/._-+,:@%").find(c) != std::string_view::npos;
        if (!plain)
            return false;
    }
    return true;
}

bool platform_session_end::EnterRecordedStartFolder(const std::vector<std::string>& arguments)
{
    const std::string path = RecordPath(RestoredClientId(arguments));
    std::string folder;
    // Only a whole absolute path; a folder that is gone leaves the program
    // where the session manager started it.
    const bool entered = !path.empty() && ReadRecord(path, &folder) && !folder.empty() && folder[0] == '/' &&
                         folder.find('\0') == std::string::npos && chdir(folder.c_str()) == 0;
    // Written again, the record counts among the newest a start keeps.
    if (entered)
        FileReplace(path.c_str(), folder.data(), folder.size());
    TakeStartFolder();
    return entered;
}

const std::string& platform_session_end::StartFolder()
{
    if (!g_startFolderTaken)
        TakeStartFolder();
    return g_startFolder;
}

void platform_session_end::SetClientId(const std::string& id, const std::string& previousId)
{
    if (!previousId.empty() && previousId != id) {
        const std::string path = RecordPath(previousId);
        if (!path.empty())
            DeleteFileA(path.c_str());
    }
    g_clientId = id;
}

const std::string& platform_session_end::ClientId()
{
    return g_clientId;
}

void platform_session_end::RecordStartFolder()
{
    const std::string path = RecordPath(g_clientId);
    const std::string& folder = StartFolder();
    if (path.empty() || folder.empty())
        return;
    std::string recorded;
    if (ReadRecord(path, &recorded) && recorded == folder)
        return;
    FileReplace(path.c_str(), folder.data(), folder.size());
}
