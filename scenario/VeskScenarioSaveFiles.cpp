// Automatic saves, the global save and the save-file listing of the
// scenario player. Automatic saves get time-stamped names in the save
// folder, one per free name, and a per-kind limit of how many are kept;
// the global save holds what outlives a game (configuration, global
// variables) in a sealed file; the listing finds this application's save
// files, optionally of one kind.
#include "scenario/VeskScenario.h"

#include "scenario/ScenarioTree.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/VeskGlobals.h"
#include "kernel/VeskResult.h"
#include "platform/Clock.h"
#include "platform/Cp932.h"
#include "platform/FileTimes.h"
#include "platform/FindFiles.h"
#include "platform/Files.h"
#include "platform/SessionEnd.h"
#include "scenario/DamagedCopyName.h"
#include "scenario/SaveDataFile.h"
#include "scenario/SaveFileOpen.h"
#include "scenario/SaveFolderGuard.h"
#include "scenario/SaveFileAge.h"
#include "storage/IGCDBNode.h"
#include "storage/StreamRead.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskMemStream.h"
#include "storage/VeskSealStream.h"

namespace {

const char* PrefixOfKind(const std::string& kind)
{
    if (kind == "autosave")
        return "auto";
    if (kind == "abort")
        return "abort";
    return "etc";
}

// Whether the file is a save of this application (header checked) and, with
// a kind given, of that kind.
bool IsSaveOfKind(VeskScenario& player, const std::string& path, const std::string& kind)
{
    ref_ptr<VeskFileStream> file = OpenSaveFileForReading(path);
    if (!file.IsValid())
        return false;
    SaveDataHeader header;
    if (FAILED(player.ReadSaveHeader(file.Get(), &header)))
        return false;
    return kind.empty() || SaveHeaderKind(header) == kind;
}

// The automatic saves of a kind in the save folder: only the names the
// game gives them (AutoSaveNameStamp with the kind's prefix) whose header
// is of the kind, with the times they were written. Listed on its own, not
// through the shared search, which a screen may have open. A save that
// cannot be read is none of them, nor is another account's file in a
// folder they share: it is not the player's game, and is neither counted
// nor pruned (nor its readers lent to the player's).
std::vector<FoundSaveFile> ListAutoSaves(VeskScenario& player, const std::string& folder, const char* prefix,
                                         const std::string& kind)
{
    std::vector<FoundSaveFile> files;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((folder + "*.sav").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return files;
    do {
        if (AutoSaveNameStamp(found.cFileName, prefix).empty())
            continue;
        const std::string path = folder + found.cFileName;
        if (!IsSaveOfKind(player, path, kind))
            continue;
        if (!FileIsOwnFile(path.c_str()))
            continue;
        files.push_back({SaveFileTimeValue(found.ftLastWriteTime), path});
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return files;
}

// The saves oldest first by the times they were written (SaveFileOlder
// against now), those of one instant in name order.
void SortOldestFirst(std::vector<FoundSaveFile>* files, uint64_t now)
{
    std::sort(files->begin(), files->end(), [now](const FoundSaveFile& a, const FoundSaveFile& b) {
        if (a.lastWrite != b.lastWrite)
            return SaveFileOlder(a.lastWrite, b.lastWrite, now);
        return a.path < b.path;
    });
}

// The present that the saves listed are aged against (SaveFilesNow).
uint64_t SaveFilesNowFor(const std::vector<FoundSaveFile>& files)
{
    FILETIME clock;
    GetSystemTimeAsFileTime(&clock);
    return SaveFilesNow(files, SaveFileTimeValue(clock), AutoSaveTimeNow());
}

// Who may read the save that a new one of its kind replaces, when the new
// one takes a place among the limit's saves (the surplus deletion after
// the write then takes the oldest): of the saves it pushes out, the
// newest, the one the player had in its place (the suspended game, for a
// suspend save). Unknown when it replaces none.
FileReaders ReadersOfReplacedSave(std::vector<FoundSaveFile> files, int32_t limit)
{
    if (files.size() < static_cast<size_t>(limit))
        return {};
    SortOldestFirst(&files, SaveFilesNowFor(files));
    FILE* replaced = FileOpen(files[files.size() - static_cast<size_t>(limit)].path.c_str(), "rb");
    if (replaced == nullptr)
        return {};
    const FileReaders readers = FileReadersOf(replaced);
    std::fclose(replaced);
    return readers;
}

// What the log says of a global save that memory ran out for.
constexpr const char* kOutOfMemoryFault = "could not be read: out of memory";

// How reading the global save file went.
enum class GlobalSaveRead { Missing, Unreadable, OutOfMemory, TooLarge, Read };

// The whole global save file in bytes, and who may read it (a copy of
// them is readable to no more accounts). Missing when there is no file (or
// a folder of that name); Unreadable, with the reason, when a file is there
// but its bytes could not be had: it cannot be opened (a pipe in its place
// is refused, not waited on) or a read stopped short of its end;
// OutOfMemory when memory for them ran out. That is no fault of its
// content. TooLarge, with its size in *tooLarge, when it holds more than
// kGlobalSaveSizeLimit: no global save is ever that large, and none of its
// bytes is read.
GlobalSaveRead ReadGlobalSaveBytes(const std::string& path, std::vector<uint8_t>* bytes, const char** why,
                                   FileReaders* readers = nullptr, uint64_t* tooLarge = nullptr)
{
    ref_ptr<VeskFileStream> file(new VeskFileStream());
    file->SetSizeLimit(kGlobalSaveSizeLimit);
    FILE* opened = FileOpen(path.c_str(), "rb");
    if (opened == nullptr) {
        if (FileGetKind(path.c_str()) != FilePathKind::File)
            return GlobalSaveRead::Missing;
        *why = "cannot be opened";
        return GlobalSaveRead::Unreadable;
    }
    if (readers != nullptr)
        *readers = FileReadersOf(opened);
    if (!file->Adopt(opened, path.c_str())) {
        if (tooLarge != nullptr)
            *tooLarge = file->RefusedSize();
        return GlobalSaveRead::TooLarge;
    }
    const uint32_t size = file->GetSize();
    const HRESULT read = ReadStreamRest(file.Get(), bytes);
    if (read == E_OUTOFMEMORY) {
        *why = kOutOfMemoryFault;
        return GlobalSaveRead::OutOfMemory;
    }
    if (FAILED(read) || bytes->size() != size) {
        *why = "could not be read to its end";
        return GlobalSaveRead::Unreadable;
    }
    return GlobalSaveRead::Read;
}

// The last name of a path, for the texts that name a file beside another.
std::string LastName(const std::string& path)
{
    std::string folder;
    std::string name;
    FileSplitPath(path, &folder, &name);
    return name;
}

// A global save file that is there but cannot be taken is kept whole
// beside itself, under the first copy name nothing has yet
// (KeepDamagedCopy: "<name>.damaged", then "<name>.damaged2", ...), before
// the next save writes a new one, and the system log says so: the read
// marks, settings and names it held are not lost without a word, the copy
// of an earlier damage is never written over, and the copy can be mended
// or sent in. The player's own file is renamed; one behind a link of the
// player's (which may lie elsewhere) is copied from its bytes (null when
// it was too large to read: then it stays), readable to no more accounts
// than it. False when it could not be kept, with the reason for the
// player in *why.
bool KeepDamagedGlobalSave(const std::string& path, const std::vector<uint8_t>* bytes, const FileReaders& readers,
                           const std::string& fault, std::string* why)
{
    std::string kept;
    std::string reason;
    switch (KeepDamagedCopy(path, bytes, readers, &kept, &reason)) {
    case DamagedCopy::Kept:
        WriteLog(SystemLog, "global save: %s %s; it is kept as %s", path.c_str(), fault.c_str(), kept.c_str());
        return true;
    case DamagedCopy::KeptBefore:
        WriteLog(SystemLog, "global save: %s %s; it is kept already as %s", path.c_str(), fault.c_str(),
                 kept.c_str());
        return true;
    case DamagedCopy::Failed:
        WriteLog(SystemLog,
                 "global save: %s %s, and could not be kept as %s: %s; it is not written over until it is",
                 path.c_str(), fault.c_str(), kept.c_str(), reason.c_str());
        *why = "壊れたファイルの写しを " + LastName(kept) + " に残せないので、上書きしません: " + reason;
        return false;
    case DamagedCopy::TooLarge:
        WriteLog(SystemLog,
                 "global save: %s %s, and could not be kept as %s: it cannot be renamed (%s) and is too large to "
                 "copy; it is not written over until it is",
                 path.c_str(), fault.c_str(), kept.c_str(), reason.c_str());
        *why = "壊れたファイルは大きすぎて " + LastName(kept) +
               " に写せず、名前も変えられないので、上書きしません: " + reason;
        return false;
    case DamagedCopy::AllTaken:
        break;
    }
    const std::string first = DamagedCopyName(path, 1);
    const std::string last = DamagedCopyName(path, kDamagedCopyLimit);
    WriteLog(SystemLog,
             "global save: %s %s, and could not be kept: %s to %s are all taken; it is not written over until it is",
             path.c_str(), fault.c_str(), first.c_str(), last.c_str());
    *why = "壊れたファイルの写しに使う名前 (" + LastName(first) + " から " + LastName(last) +
           " まで) がすべて使われているので、上書きしません";
    return false;
}

// What the log says of a global save too large to read: its size and the
// bound it passed.
std::string TooLargeFault(uint64_t size)
{
    return "is too large (" + std::to_string(size) + " bytes, more than " + std::to_string(kGlobalSaveSizeLimit) +
           ")";
}

// The tree a global save file's bytes hold. S_OK; E_OUTOFMEMORY when
// memory for the unsealed bytes or the tree ran out, which is no fault of
// the file (a start with the memory reads it); VESK_E_FAIL when the bytes
// hold no sealed tree, with what was wrong in *fault.
HRESULT GlobalSaveTree(std::vector<uint8_t>& bytes, ref_ptr<IGCDBNode>* tree, const char** fault)
{
    try {
        ref_ptr<VeskMemStream> source(new VeskMemStream(bytes.data(), uint32_t(bytes.size())));
        ref_ptr<VeskSealStream> seal(new VeskSealStream());
        const HRESULT unsealed = seal->LoadChecked(source.Get());
        if (unsealed == E_OUTOFMEMORY)
            return E_OUTOFMEMORY;
        if (FAILED(unsealed)) {
            *fault = "is damaged";
            return VESK_E_FAIL;
        }
        seal->Seek(0);
        ref_ptr<IGCDBNode> loaded(new VeskCDBNode());
        if (loaded->Load(seal.Get()) == 0) {
            *fault = "holds no readable tree";
            return VESK_E_FAIL;
        }
        *tree = loaded;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Whether a new global save may replace the file at path. A file that was
// there at start but not taken (held) is its only copy: a damaged one is
// kept first (renamed or copied, KeepDamagedGlobalSave), one that could
// not be read at all is left for a later start. Once it is kept, or gone,
// it is held no longer. When it may not, the reason for the player in
// *why: for a file that could not be read, why it cannot be opened now, or
// else why the start could not read it (heldReason, when it has one).
bool MayWriteOverGlobalSave(const std::string& path, std::string* held, bool damaged, const std::string& heldReason,
                            std::string* why)
{
    if (path != *held)
        return true;
    if (FileGetKind(path.c_str()) == FilePathKind::File) {
        std::vector<uint8_t> bytes;
        const char* readFault = "";
        FileReaders readers;
        const GlobalSaveRead read = damaged ? ReadGlobalSaveBytes(path, &bytes, &readFault, &readers)
                                            : GlobalSaveRead::Unreadable;
        if (read != GlobalSaveRead::Read && read != GlobalSaveRead::TooLarge) {
            WriteLog(SystemLog, "global save: %s is not written over: no copy of it exists", path.c_str());
            // Why it cannot be read, as it stands now.
            std::string reason = !damaged                              ? heldReason
                                 : read == GlobalSaveRead::OutOfMemory ? SystemErrorText(ENOMEM)
                                                                       : std::string(readFault);
            if (FILE* file = FileOpen(path.c_str(), "rb"))
                std::fclose(file);
            else
                reason = FileLastFault();
            *why = "読み込めないファイルなので、上書きしません" + (reason.empty() ? std::string() : ": " + reason);
            return false;
        }
        if (!KeepDamagedGlobalSave(path, read == GlobalSaveRead::Read ? &bytes : nullptr, readers,
                                   "was refused at start", why))
            return false;
    }
    held->clear();
    return true;
}

// A global save that cannot be written loses the read marks, settings and
// names of the session at its end: the player is told once in the session,
// with the file and why, and plays on (the system log has each failure).
// Never while the session ends or its keeper writes: nothing may be shown
// then, and a later failure tells it.
HRESULT TellGlobalSaveNotWritten(bool* told, const std::string& path, const std::string& why)
{
    if (*told || SessionEnding() || DisplayLost() || SessionKeeping())
        return VESK_E_FAIL;
    *told = true;
    ReportError(GlobalErrorReporter,
                "グローバルセーブデータを保存できませんでした。"
                "このままでは、既読や設定の記録が次の起動に残りません。\n\t%s\n\t(%s)",
                FileResolveGamePath(path.c_str()).c_str(), why.c_str());
    return VESK_E_FAIL;
}

} // namespace

HRESULT VeskScenario::AutoSave(const char* kindText)
{
    const std::string kind = kindText ? kindText : "";
    const char* prefix = PrefixOfKind(kind);
    const std::string limitKey = "savedata/history/" + kind;
    const int32_t limit = m_root.IsValid() ? m_root->GetOrCreateLong(limitKey.c_str())->Get() : 0;
    // No limit means no automatic save of this kind: nothing is written and
    // none of its files is deleted. S_OK says that a save was written.
    if (limit <= 0)
        return S_FALSE;
    // No save folder could be named: the save is due and cannot be made
    // (never written into the working folder, where nothing reads it).
    if (m_saveFolder.empty()) {
        WriteLog(SystemLog, "auto save: there is no save folder to write into (%s)", kind.c_str());
        return VESK_E_FAIL;
    }

    ref_ptr<VeskMemStream> bytes(new VeskMemStream());
    HRESULT result = WriteSaveData(bytes.Get(), kind.c_str());
    std::string written;
    if (SUCCEEDED(result)) {
        std::vector<uint8_t> data(bytes->GetSize());
        bytes->Seek(0);
        if (!data.empty())
            bytes->Read(data.data(), static_cast<uint32_t>(data.size()));
        // The folder is made again (with the folders above it) before every
        // write: it may have gone since it was chosen.
        if (!FileMakeFolders(m_saveFolder.c_str())) {
            WriteLog(SystemLog, "auto save: the save folder %s cannot be made: %s (%s)", m_saveFolder.c_str(),
                     FileLastFault().c_str(), kind.c_str());
            return VESK_E_FAIL;
        }
        if (!KeepSaveFolderLockForWrite())
            return VESK_E_FAIL;
        // A save the player made private stays so: the new one is no more
        // open than the one it replaces.
        const FileReaders replaced = ReadersOfReplacedSave(ListAutoSaves(*this, m_saveFolder, prefix, kind), limit);
        SYSTEMTIME now;
        GetLocalTime(&now);
        std::string failed;
        std::string fault;
        for (int n = 0; n < 10 && written.empty() && failed.empty(); ++n) {
            char name[64];
            std::snprintf(name, sizeof(name), "%s%04d%02d%02d%02d%02d%02d%d.sav", prefix, now.wYear, now.wMonth,
                          now.wDay, now.wHour, now.wMinute, now.wSecond, n);
            const std::string path = m_saveFolder + name;
            // Anything of the name takes it, also a link that leads
            // nowhere: a new save is never made over it.
            if (FileNameTaken(path.c_str()))
                continue;
            Sleep(1);
            if (replaced.known ? FileCreateNew(path.c_str(), data.data(), data.size(), replaced)
                               : FileCreateNew(path.c_str(), data.data(), data.size()))
                written = name;
            else if (!FileNameTaken(path.c_str())) {
                // Not a name taken meanwhile: the write itself failed.
                failed = path;
                fault = FileLastFault();
            }
        }
        if (!failed.empty()) {
            WriteLog(SystemLog, "auto save: %s could not be written: %s (%s)", failed.c_str(), fault.c_str(),
                     kind.c_str());
            return VESK_E_FAIL;
        }
        if (written.empty()) {
            WriteLog(SystemLog, "auto save: all ten names of this second are taken (%s)", kind.c_str());
            return VESK_E_FAIL;
        }
        if (kind == "autosave" && m_game.IsValid())
            m_game->GetOrCreateString("game/lastautosave/filename")->Set(written.c_str());
    }

    // Surplus deletion: the oldest saves of this kind beyond the limit, the
    // one just written counting as the newest and never deleted. Only the
    // names the game gives its automatic saves of the kind count: a copy
    // the player made of one (under any other name) is theirs, never one
    // of the surplus. Age is the time each file was written, not its name:
    // a name is the local time of its writing, which may run ahead of the
    // real one (a clock that once ran fast, saves copied from another
    // machine, the hour that repeats when summer time ends), and then a
    // later name would make the save just written the first to go. A file
    // time later than now counts as the oldest (SaveFileOlder), or every
    // session would delete the save the one before it wrote; now is the
    // one every list of saves takes (SaveFilesNow), which the time the
    // file system gave the save just written raises. Files written at one
    // instant go in name order.
    const std::string writtenPath = written.empty() ? std::string() : m_saveFolder + written;
    std::vector<FoundSaveFile> files = ListAutoSaves(*this, m_saveFolder, prefix, kind);
    const uint64_t now = SaveFilesNowFor(files);
    size_t count = files.size();
    std::vector<FoundSaveFile> others;
    for (FoundSaveFile& file : files)
        if (file.path != writtenPath)
            others.push_back(std::move(file));
    SortOldestFirst(&others, now);
    for (size_t i = 0; i < others.size() && count > static_cast<size_t>(limit); ++i, --count)
        DeleteFileA(others[i].path.c_str());
    return result;
}

HRESULT VeskScenario::SaveAbortData()
{
    if (m_runDepth > 0 || m_gameHeld)
        AutoSave("abort");
    return S_OK;
}

void VeskScenario::HoldGame(ref_ptr<IGCDBNode> info)
{
    m_gameHeld = true;
    m_heldInfo = std::move(info);
}

void VeskScenario::ReleaseHeldGame()
{
    m_gameHeld = false;
    m_heldInfo.Release();
}

HRESULT VeskScenario::BeginFindSaveFiles(const char* filter)
{
    if (!m_saveFolder.empty())
        m_findFilter = filter ? filter : "";
    return S_OK;
}

bool VeskScenario::FindNextSaveFile(SaveFileEntry* out)
{
    // No save folder could be named (no home is known): there is nothing
    // to list, and the working folder is no save folder.
    if (m_saveFolder.empty())
        return false;
    WIN32_FIND_DATAA found;
    for (;;) {
        if (m_findHandle == INVALID_HANDLE_VALUE) {
            m_findHandle = FindFirstFileA((m_saveFolder + "*.sav").c_str(), &found);
            if (m_findHandle == INVALID_HANDLE_VALUE)
                return false;
        } else if (!FindNextFileA(m_findHandle, &found)) {
            return false;
        }
        m_findName = found.cFileName;
        m_findTime = found.ftLastWriteTime;
        const std::string path = m_saveFolder + m_findName;
        // A path that does not fit the entry is left out rather than cut.
        if (path.size() >= sizeof(out->path))
            continue;
        if (!IsSaveOfKind(*this, path, m_findFilter))
            continue;
        if (out) {
            std::memcpy(out->path, path.c_str(), path.size() + 1);
            out->lastWriteTime = m_findTime;
        }
        return true;
    }
}

HRESULT VeskScenario::EndFindSaveFiles()
{
    if (m_findHandle != INVALID_HANDLE_VALUE) {
        FindClose(m_findHandle);
        m_findHandle = INVALID_HANDLE_VALUE;
    }
    return S_OK;
}

HRESULT VeskScenario::SaveGlobalData()
{
    std::string why;
    if (SUCCEEDED(SaveGlobalDataUntold(&why)))
        return S_OK;
    if (why.empty())
        return VESK_E_FAIL;
    // Also called while the player ends: memory that runs out for the box
    // leaves it untold, never leaves the call.
    try {
        return TellGlobalSaveNotWritten(&m_globalSaveFailureTold,
                                        TreeString(m_root.Get(), "global_savedata/filename"), why);
    } catch (const std::bad_alloc&) {
        return VESK_E_FAIL;
    }
}

HRESULT VeskScenario::SaveGlobalDataUntold(std::string* why)
{
    std::string reason;
    const auto fail = [&](const std::string& text) {
        if (why)
            *why = text;
        return VESK_E_FAIL;
    };
    std::string path;
    int32_t written = 0;
    // Memory that runs out on the way fails the write (the player's end
    // writes too, where nothing may leave the call).
    try {
        path = TreeString(m_root.Get(), "global_savedata/filename");
        if (path.empty())
            return S_OK;
        if (!m_global.IsValid())
            return fail("");
        if (!MayWriteOverGlobalSave(path, &m_heldGlobalSave, m_heldGlobalSaveDamaged, m_heldGlobalSaveReason,
                                    &reason))
            return fail(reason);
        // The folder is made again (with the folders above it) before every
        // write: it may have gone since it was chosen.
        if (!FileMakeFolderOf(path.c_str())) {
            const std::string fault = FileLastFault();
            WriteLog(SystemLog, "global save: the folder of %s cannot be made: %s", path.c_str(), fault.c_str());
            return fail("フォルダを作れません: " + fault);
        }
        if (!KeepSaveFolderLockForWrite())
            return fail("保存先フォルダは、別に起動しているゲームが使用中です");
        // Never larger than the next start reads: such a file would be
        // refused whole, every read mark in it. The one there stays as it
        // was.
        ref_ptr<VeskSealStream> seal(new VeskSealStream());
        m_global->Save(seal.Get());
        written = seal->SaveToFile(path.c_str(), kGlobalSaveSizeLimit);
    } catch (const std::bad_alloc&) {
        FileSetLastFault(SystemErrorText(ENOMEM));
    }
    if (written == 0) {
        const std::string fault = FileLastFault();
        WriteLog(SystemLog, "global save: %s could not be written: %s", path.c_str(), fault.c_str());
        return fail(fault);
    }
    return S_OK;
}

HRESULT VeskScenario::LoadGlobalData()
{
    const std::string path = TreeString(m_root.Get(), "global_savedata/filename");
    if (path.empty())
        return VESK_E_FAIL;
    if (path == m_heldGlobalSave)
        m_heldGlobalSave.clear();
    std::vector<uint8_t> bytes;
    const char* why = "";
    FileReaders readers;
    uint64_t tooLarge = 0;
    const auto damaged = [&](const std::string& fault, const std::vector<uint8_t>* read) {
        std::string notKept;
        if (!KeepDamagedGlobalSave(path, read, readers, fault, &notKept)) {
            m_heldGlobalSave = path;
            m_heldGlobalSaveDamaged = true;
        }
        return VESK_E_FAIL;
    };
    // Not damage: the file may well be sound, and a later start may read
    // it. Nothing can copy it now, so it is left as it is, and the player
    // told why when the session would write over it (told: the system's
    // reason, where the start knows one that opening the file will not
    // give again).
    const auto notRead = [&](const char* fault, const std::string& told) {
        m_heldGlobalSave = path;
        m_heldGlobalSaveDamaged = false;
        m_heldGlobalSaveReason = told;
        WriteLog(SystemLog, "global save: %s %s; it is not written over", path.c_str(), fault);
        return VESK_E_FAIL;
    };
    // The session's tree as it was, while the file's is copied into it.
    ref_ptr<IGCDBNode> before;
    bool copying = false;
    try {
        switch (ReadGlobalSaveBytes(path, &bytes, &why, &readers, &tooLarge)) {
        case GlobalSaveRead::Missing:
            return VESK_E_FAIL; // the first start
        case GlobalSaveRead::TooLarge:
            return damaged(TooLargeFault(tooLarge), nullptr);
        case GlobalSaveRead::Unreadable:
            return notRead(why, std::string());
        case GlobalSaveRead::OutOfMemory:
            return notRead(kOutOfMemoryFault, SystemErrorText(ENOMEM));
        case GlobalSaveRead::Read:
            break;
        }
        ref_ptr<IGCDBNode> loaded;
        const HRESULT taken = GlobalSaveTree(bytes, &loaded, &why);
        if (taken == E_OUTOFMEMORY)
            return notRead(kOutOfMemoryFault, SystemErrorText(ENOMEM));
        if (FAILED(taken))
            return damaged(why, &bytes);
        // Another title's global save in this folder (two titles sharing
        // one save folder through their settings) is that title's only
        // copy of its read marks and settings: kept whole under its copy's
        // name, as a damaged one is, before this session's replaces it.
        if (TreeString(loaded.Get(), "app/name") != TreeString(m_root.Get(), "app/name"))
            return damaged("is another application's", &bytes);
        bytes = std::vector<uint8_t>();
        if (!m_global.IsValid())
            m_global = ref_ptr<IGCDBNode>(new VeskCDBNode());
        before = ref_ptr<IGCDBNode>(new VeskCDBNode());
        before->CopyFrom(m_global.Get());
        copying = true;
        m_global->CopyFrom(loaded.Get());
        return S_OK;
    } catch (const std::bad_alloc&) {
        // Wherever memory ran out in the read, the file is held as one
        // that could not be read; a copy that ran out half way leaves the
        // session's tree as it was (the start's settings), not a part of
        // the file's.
        bytes = std::vector<uint8_t>();
        if (copying)
            m_global = before;
        before.Release();
        return notRead(kOutOfMemoryFault, SystemErrorText(ENOMEM));
    }
}

// The same reading as LoadGlobalData's, for a folder not yet in force:
// nothing is kept, copied or held, since the caller may still leave the
// folder as it is; the system log says what was wrong.
HRESULT VeskScenario::ReadGlobalDataFile(const char* path, IGCDBNode** tree, std::string* why)
{
    const std::string file = path ? path : "";
    std::vector<uint8_t> bytes;
    const char* fault = "";
    const auto refuse = [&](const std::string& logged, const std::string& told) {
        WriteLog(SystemLog, "global save: %s %s; it is not taken", file.c_str(), logged.c_str());
        if (why)
            *why = told;
        return VESK_E_FAIL;
    };
    if (file.empty())
        return S_FALSE;
    uint64_t tooLarge = 0;
    switch (ReadGlobalSaveBytes(file, &bytes, &fault, nullptr, &tooLarge)) {
    case GlobalSaveRead::Missing:
        return S_FALSE;
    case GlobalSaveRead::Unreadable:
        return refuse(fault, "ファイルを読み込めません");
    case GlobalSaveRead::OutOfMemory:
        return refuse(kOutOfMemoryFault, "ファイルを読み込めません: " + SystemErrorText(ENOMEM));
    case GlobalSaveRead::TooLarge:
        return refuse(TooLargeFault(tooLarge), "ファイルが大きすぎます");
    case GlobalSaveRead::Read:
        break;
    }
    ref_ptr<IGCDBNode> loaded;
    const HRESULT taken = GlobalSaveTree(bytes, &loaded, &fault);
    if (taken == E_OUTOFMEMORY)
        return refuse(kOutOfMemoryFault, "ファイルを読み込めません: " + SystemErrorText(ENOMEM));
    if (FAILED(taken))
        return refuse(fault, "ファイルが壊れています");
    if (TreeString(loaded.Get(), "app/name") != TreeString(m_root.Get(), "app/name"))
        return refuse("is another application's", "このゲームのデータではありません");
    if (tree)
        loaded.CopyTo(tree);
    return S_OK;
}
