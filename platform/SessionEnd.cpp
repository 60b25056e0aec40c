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
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"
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

// The first line of a record: what tells the program's records from other
// files of a record's name in the state folder (the player's
// "session-notes.txt"), which a start never removes. The folder follows it
// to the end of the file, with no line end of its own: a folder's name may
// hold one. Records written before the mark held the folder alone; they
// are still read, for a restore of a session saved before.
constexpr std::string_view kRecordMark = "vesk session start folder\n";

// The longest folder a record holds: the working folder as getcwd gives it
// into the program's buffer. A file larger than a record can be is no
// record, and is never read further.
constexpr size_t kLongestFolder = 4095;
constexpr size_t kLargestRecord = kRecordMark.size() + kLongestFolder;

// How many records of start folders a start keeps.
constexpr size_t kKeptRecords = 10;

// The folder the program keeps its records in, on disk (the bytes the
// system spells it with, found as every game path is); empty when there is
// none. The records in it are the layer's own files: named exactly, never
// found regardless of case, where the name of another client's record may
// differ from this one's only in case.
std::string RecordFolderOnDisk()
{
    const std::string folder = g_recordFolder != nullptr ? g_recordFolder() : std::string();
    return folder.empty() ? std::string() : FileResolvePath(folder.c_str());
}

// The name of the record of a client's start folder; empty when the id
// cannot name one. Never the name of a temporary the file layer writes
// beside a file (it takes the form of a record's name): that is not a
// record, however it came to be asked for.
std::string RecordName(const std::string& clientId)
{
    if (!platform_session_end::IsClientId(clientId))
        return std::string();
    std::string name = kRecordPrefix + clientId;
    return FileIsReplaceTemporaryName(name) ? std::string() : name;
}

// The path on disk of that record, exactly; empty when there is none.
std::string RecordPath(const std::string& clientId)
{
    const std::string name = RecordName(clientId);
    const std::string folder = name.empty() ? std::string() : RecordFolderOnDisk();
    if (folder.empty())
        return std::string();
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

enum class RecordForm { None, Marked, Unmarked };

// What a record read holds, and which file it was read from.
struct Record {
    RecordForm form = RecordForm::None;
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t written = 0;
};

// The bytes of a record: the mark and the folder, or (written before the
// mark) the folder alone; the folder a whole absolute path, no longer than
// a working folder can be, with no NUL in it.
RecordForm RecordFormOf(std::string_view bytes, std::string* folder)
{
    const bool marked = bytes.substr(0, kRecordMark.size()) == kRecordMark;
    const std::string_view path = marked ? bytes.substr(kRecordMark.size()) : bytes;
    if (path.empty() || path[0] != '/' || path.size() > kLongestFolder || path.find('\0') != std::string_view::npos)
        return RecordForm::None;
    folder->assign(path);
    return marked ? RecordForm::Marked : RecordForm::Unmarked;
}

// Reads the file of that name in the folder (a descriptor, or AT_FDCWD
// with the whole path) as a record: only a regular file of this account
// with no other name, reached through no link and no larger than a record
// can be. Nothing else is opened (a named pipe is never waited on, a device
// never touched), and no more than a record's bytes are read. False, and
// record->form None, for anything else.
bool ReadRecordAt(int folder, const std::string& name, Record* record)
{
    *record = Record();
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // What was opened is what counts, whatever lay at the name before.
    bool fits = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
                st.st_size <= off_t(kLargestRecord);
    std::string bytes(kLargestRecord + 1, '\0');
    size_t count = 0;
    while (fits && count < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + count, bytes.size() - count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fits = n == 0;
            break;
        }
        count += size_t(n);
    }
    close(fd);
    // A file that grew past a record's size while read is none either.
    if (!fits || count > kLargestRecord)
        return false;
    record->form = RecordFormOf(std::string_view(bytes.data(), count), &record->folder);
    record->device = st.st_dev;
    record->inode = st.st_ino;
    record->written = uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec);
    return record->form != RecordForm::None;
}

// Removes the file of that name in the folder, if it is still the record
// that was read there.
void RemoveRecordAt(int folder, const std::string& name, const Record& record)
{
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == record.device &&
        st.st_ino == record.inode)
        unlinkat(folder, name.c_str(), 0);
}

// Removes the record of a client id: that name exactly, and only when it
// holds a record. One without the mark is taken too: the session manager
// gave the id, and the program wrote the record under it before records
// had a mark.
void RemoveRecordOf(const std::string& clientId)
{
    const std::string path = RecordPath(clientId);
    Record record;
    if (!path.empty() && ReadRecordAt(AT_FDCWD, path, &record))
        RemoveRecordAt(AT_FDCWD, path, record);
}

// Writes the record of a start folder (the mark, then the folder) at its
// path on disk.
void WriteRecord(const std::string& path, const std::string& folder)
{
    const std::string bytes = std::string(kRecordMark) + folder;
    FileReplaceOnDisk(path, bytes.data(), bytes.size());
}

// Keeps the newest records (by the time each was last written) and
// removes the others. Only the program's own records count and go: regular
// files of this account of a record's name, each with no other name and
// holding the mark and a folder. Everything else is left as it is: the
// player's file of such a name, a link, a folder, a named pipe, another
// account's file, a record written before the mark (which a restore
// writes anew, with it, and which the session manager discards by its
// id), and a temporary the file layer left beside a record (RecordName).
void KeepNewestRecords()
{
    const std::string folder = RecordFolderOnDisk();
    if (folder.empty())
        return;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return;
    const int folderFd = dirfd(listing);
    struct Kept {
        Record record;
        std::string name;
    };
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        if (platform_session_end::IsRecordName(entry->d_name))
            names.push_back(entry->d_name);
    }
    // No more names of a record than are kept: none can go, and none is
    // read.
    std::vector<Kept> records;
    for (size_t i = 0; names.size() > kKeptRecords && i < names.size(); ++i) {
        Record record;
        if (ReadRecordAt(folderFd, names[i], &record) && record.form == RecordForm::Marked)
            records.push_back({record, names[i]});
    }
    if (records.size() > kKeptRecords) {
        std::sort(records.begin(), records.end(), [](const Kept& a, const Kept& b) {
            return a.record.written != b.record.written ? a.record.written > b.record.written : a.name < b.name;
        });
        for (size_t i = kKeptRecords; i < records.size(); ++i)
            RemoveRecordAt(folderFd, records[i].name, records[i].record);
    }
    closedir(listing);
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
    return platform_session_end::DiscardRecordIfAsked(platform_session_end::StartArguments(), recordFolder);
}

bool platform_session_end::DiscardRecordIfAsked(const std::vector<std::string>& arguments,
                                                SessionRecordFolder recordFolder)
{
    const auto option = std::find(arguments.begin(), arguments.end(), "-discard-session");
    if (option == arguments.end())
        return false;
    g_recordFolder = recordFolder;
    if (option + 1 != arguments.end())
        RemoveRecordOf(*(option + 1));
    return true;
}

void ForgetStartFolderForSession()
{
    platform_session_end::StopTalkingToSessionManager();
    RemoveRecordOf(g_clientId);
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

bool platform_session_end::IsRecordName(const std::string& name)
{
    const size_t prefix = sizeof kRecordPrefix - 1;
    return name.compare(0, prefix, kRecordPrefix) == 0 && RecordName(name.substr(prefix)) == name;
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
    Record record;
    // Either form of record; a folder that is gone leaves the program where
    // the session manager started it.
    const bool entered = !path.empty() && ReadRecordAt(AT_FDCWD, path, &record) && chdir(record.folder.c_str()) == 0;
    // Written again (with the mark, if it had none), the record counts among
    // the newest a start keeps.
    if (entered)
        WriteRecord(path, record.folder);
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
    if (!previousId.empty() && previousId != id)
        RemoveRecordOf(previousId);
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
    Record recorded;
    if (ReadRecordAt(AT_FDCWD, path, &recorded) && recorded.form == RecordForm::Marked && recorded.folder == folder)
        return;
    WriteRecord(path, folder);
}
