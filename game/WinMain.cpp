#include "game/WinMain.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "director/DirectorSeams.h"
#include "director/SceneEffectMakers.h"
#include "director/VeskStandMng.h"
#include "director/VeskStxSprite.h"
#include "game/AppClass.h"
#include "game/GameRules.h"
#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "platform/Cp932.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/InstanceLock.h"
#include "platform/Profile.h"
#include "platform/SessionEnd.h"
#include "platform/Win32.h"
#include "scenario/ScreenshotName.h"
#include "scenario/VeskScenario.h"
#include "screens/ConfigSaveFolder.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sprite/VeskSpriteBg.h"
#include "sprite/VeskFont.h"
#include "sound/VeskPcmDevice.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskUserFolder.h"

namespace {

const char kInstanceLockName[] = "ZelvaranTrialWeb_APP";
const char kManufacturer[] = "Ondrel Soft";
const char kProduct[] = "Zelvaran体験版";

// The special folder of the application this entry starts, while it
// lives: the lines logged before it runs (the save folder's choice, the
// clean-up of left-overs) belong in its log folder too. A log file, once
// opened, stays where it was opened for the rest of the session.
VeskSpecialFolder* g_entryFolder = nullptr;

struct EntryFolder {
    explicit EntryFolder(VeskSpecialFolder* folder) { g_entryFolder = folder; }
    ~EntryFolder() { g_entryFolder = nullptr; }
};

// Settings read from the working folder (a copy of the game kept whole in
// its own folder): the logs go beside them when there is no log folder.
bool g_logsBesideLocalSettings = false;

// Log files go to the log folder of the running application's special
// folder, or of the one being started. Without one (no state folder can be
// used, or none is chosen yet) they go nowhere on disk, the lines to
// standard error: the working folder is no place for them, unless the
// settings themselves are kept there.
std::string LogPath(const char* fileName)
{
    auto* app = static_cast<VeskApp*>(GetCurrentApp());
    VeskSpecialFolder* folder = app != nullptr ? app->GetSpecialFolder() : g_entryFolder;
    const std::string path = folder != nullptr ? folder->GetLogPath(fileName) : std::string(fileName);
    if (path == fileName && !g_logsBesideLocalSettings)
        return std::string();
    return path;
}

// Where the game keeps, for the desktop's session manager, the folder it
// was started in: the user's state folder, of the running application or
// of the one being started.
std::string SessionRecordFolderPath()
{
    auto* app = static_cast<VeskApp*>(GetCurrentApp());
    VeskSpecialFolder* folder = app != nullptr ? app->GetSpecialFolder() : g_entryFolder;
    return folder != nullptr ? folder->GetStatePath("") : std::string();
}

// The same folder for a start that only discards a session's record,
// which makes no application.
std::string DiscardedRecordFolderPath()
{
    ref_ptr<VeskSpecialFolder> folder(new VeskSpecialFolder);
    folder->SetIdentity(kManufacturer, kProduct);
    return folder->GetStatePath("");
}

// The platform's notices about the machine go to the device log.
void DeviceNotice(const char* text)
{
    WriteLog(DeviceLog, "%s", text);
}

VeskObject* MakeSpecialFolder(const char* manufacturer, const char* product)
{
    auto* folder = new VeskSpecialFolder;
    folder->SetIdentity(manufacturer, product);
    return folder;
}

// A settings file as the start-up finds it. One that holds nothing (no
// section and no key: no bytes, only blanks, only comments, a byte-order
// mark alone, only NUL bytes: emptied by another program, by an editor
// that died before it wrote, or never filled in) counts as missing,
// wherever it lies: taken as found, it would give none of the seed's
// settings and be written at the quit as a file of only the keys written
// then. One that is there but cannot be read (too large to be a settings
// file, not this account's to read, in a folder this account may not
// enter, a pipe, a link to a file on a disk not mounted now) is the
// player's all the same: it is never passed over, copied over or written.
// The bytes of one that holds settings are kept for the settings to take,
// so that the start reads it once.
struct SettingsFile {
    std::string path;
    ProfileFileState state = ProfileFileState::Missing;
    std::string why; // the system's reason, when it cannot be read
    std::string bytes;
    FileStamp stamp;

    explicit SettingsFile(std::string at) : path(std::move(at))
    {
        state = CheckPrivateProfileFile(path.c_str(), &why, &bytes, &stamp);
    }
    bool HoldsSettings() const { return state == ProfileFileState::HoldsSettings; }
    bool Unread() const
    {
        return state == ProfileFileState::Unreadable || state == ProfileFileState::NotAFile ||
               state == ProfileFileState::LinksNowhere || state == ProfileFileState::TooLarge;
    }
    // Why it is not read, as the player is told: the system's reason, or
    // the game's own words for what the system has none for.
    std::string Reason() const
    {
        switch (state) {
        case ProfileFileState::TooLarge:
            return "設定ファイルとしては大きすぎます";
        case ProfileFileState::NotAFile:
            return "通常のファイルではありません";
        case ProfileFileState::LinksNowhere:
            return "リンク先のファイルが見つかりません";
        default:
            return why;
        }
    }
    // The settings it holds, its bytes handed over.
    ConfigInfo TakeSettings() { return ConfigInfo(path, std::move(bytes), stamp); }
};

// A file of the game's own folder (the working folder), named as the disk
// writes it: the game's files are found regardless of case.
std::string InGameFolder(const char* name)
{
    const std::string onDisk = FileResolveGamePath(name);
    return onDisk.empty() ? std::string(name) : onDisk;
}

// Copies the seed's settings to the per-user place: only a seed that holds
// settings, read as every settings file is (one too large or unreadable
// is not copied).
void CopySeed(const std::string& from, const std::string& to)
{
    std::string text;
    if (ReadPrivateProfileText(from.c_str(), &text))
        FileReplace(to.c_str(), text.data(), text.size());
}

// Settings files that are there but could not be read, told once at the
// start in one box and in the log: the run goes on with the seed's
// settings or the defaults, and writes none of them anywhere.
void ReportUnreadSettings(const std::vector<SettingsFile>& unread)
{
    std::string text = "設定ファイルを読み込めませんでした。今回は初期設定でゲームを続けます"
                       "（セーブデータも初期設定の保存先に保存されます）。今回の設定の変更は保存されません。";
    const std::string working = FileGetWorkingFolder();
    for (const SettingsFile& file : unread) {
        std::string full = file.path;
        if (!GamePathIsSeparator(static_cast<unsigned char>(full.front())))
            full = working + "/" + full;
        const std::string shown = ShownFolderText(full);
        if (file.state == ProfileFileState::TooLarge)
            WriteLog(SystemLog, "start: the settings file %s is larger than the %llu bytes a settings file may have; "
                     "it is not read, the default settings hold for this run, and nothing is written to it",
                     shown.c_str(), static_cast<unsigned long long>(kSettingsFileSizeLimit));
        else if (file.state == ProfileFileState::LinksNowhere)
            WriteLog(SystemLog, "start: the settings file %s is a link to a file that is not there (%s); "
                     "the default settings hold for this run, and nothing is written to it",
                     shown.c_str(), file.why.c_str());
        else
            WriteLog(SystemLog, "start: the settings file %s cannot be read (%s); "
                     "the default settings hold for this run, and nothing is written to it",
                     shown.c_str(), file.why.c_str());
        text += "\n\t" + shown + "\n\t(" + file.Reason() + ")";
    }
    ReportError(GlobalErrorReporter, "%s", text.c_str());
}

// A program ended between writing a file's replacement and renaming it
// over the file leaves the temporary beside it, which no later write looks
// at. Each folder the game writes into is cleared of the temporaries of
// the names it writes there, and of nothing else (a custom save folder may
// be any folder, shared with the player's other programs), only while this
// copy holds the lock that keeps the player's other copies out of it: a
// temporary such a copy is writing is no left-over.
struct OwnFolder {
    std::string folder;
    std::function<bool(const std::string&)> isOwnName;
};

void RemoveLeftOverTemporaries(const std::vector<OwnFolder>& folders)
{
    for (const OwnFolder& own : folders) {
        std::vector<std::string> removed;
        if (!own.folder.empty())
            FileRemoveReplaceTemporaries(own.folder.c_str(), own.isOwnName, &removed);
        for (const std::string& name : removed)
            WriteLog(SystemLog, "start-up: %s in %s, left by an interrupted write, removed", name.c_str(),
                     own.folder.c_str());
    }
}

// The home's lock not had: the player's other copies are kept out of the
// saves by the save folder's lock alone, and the settings folder is not
// cleared of left-overs.
void LogHomeLockNotHad(const InstanceLock& lock)
{
    const std::string path = SystemNameToCp932(InstanceLock::LockFilePath(kInstanceLockName));
    WriteLog(SystemLog,
             "start: the home's lock%s%s cannot be had (%s); the settings folder is not cleared, and the save "
             "folder's lock guards the saves",
             path.empty() ? "" : " file ", path.c_str(), lock.fault().c_str());
}

// The name of the save folder's lock file (ASCII: the name is escaped).
std::string LockFileName(const std::string& saveFolder)
{
    const std::string path = InstanceLock::FolderLockFilePath(saveFolder, kInstanceLockName);
    return path.substr(path.rfind('/') + 1);
}

} // namespace

int WinMain(HINSTANCE, HINSTANCE, const char* commandLine, int)
{
    // The session manager discarding what a client of a saved session
    // keeps: nothing of the game starts.
    if (DiscardSessionRecordIfAsked(&DiscardedRecordFolderPath))
        return 0;
    // Another copy runs: end at once, with no window and no message. The
    // home's lock lives in a folder private to this account, where no other
    // account can put anything in its way; one that cannot be had there
    // leaves the guarding of the saves to the save folder's lock below, and
    // the settings folder is then not cleared.
    InstanceLock instanceLock;
    if (instanceLock.Acquire(kInstanceLockName) == InstanceLock::Result::HeldElsewhere)
        return 0;
    // A logout, a shutdown or Ctrl+C ends the game as its own quit does.
    InstallSessionEndHandlers();

    AddSecureFactoryRows();
    AddStorageFactoryRows();
    AddGraphicsFactoryRows();
    AddFontFactoryRows();
    AddSpriteFactoryRows();
    AddSoundFactoryRows();
    AddScenarioFactoryRows();
    // The director's layers, effects, stands and character files.
    InstallSceneEffectMakers(GetDirectorSeams());
    InstallStandMaker(GetDirectorSeams());
    InstallStxMakers(GetDirectorSeams());
    SetSpecialFolderMaker(&MakeSpecialFolder);
    SetLogPathResolver(&LogPath);
    SetPlatformNoticeHandler(&DeviceNotice);

    VeskInterfaceMng interfaceMng;
    {
        AppIdentity identity;
        identity.windowClassName = "Zelvaran_APP_CLASS";
        identity.manufacturer = kManufacturer;
        identity.product = kProduct;
        identity.caption = "Zelvaran体験版";
        identity.confirmClose = true;

        ref_ptr<AppClass> app(new AppClass);
        app->SetAppIdentity(&identity, nullptr);
        app->SetCommandLine(commandLine != nullptr ? commandLine : "");

        VeskSpecialFolder* folder = app->GetSpecialFolder();
        const EntryFolder entryFolder(folder);
        // The title's files are found from the working folder. A session the
        // desktop's session manager restores may start the game from a
        // folder of its own: the game goes back to the folder it was started
        // in when the session was saved.
        KeepStartFolderForSession(&SessionRecordFolderPath);

        SetPrivateProfileSizeLimit(kSettingsFileSizeLimit);
        std::string found;
        ConfigInfo settings; // the settings of the file found, as read
        const auto take = [&](SettingsFile& file) {
            found = file.path;
            settings = file.TakeSettings();
        };
        std::string settingsFolder;
        std::string logFolder;
        std::string writtenBack; // where settings read from the seed go back to
        bool fromSeed = false;
        // Settings files there that could not be read; the run's settings
        // stand in for the first.
        std::vector<SettingsFile> unread;
        SettingsFile local(InGameFolder("config.cfg"));
        // The seed is looked at only where it is used (no per-user settings
        // yet, or settings that cannot be read), not on every start.
        std::optional<SettingsFile> seedFile;
        const auto seed = [&]() -> SettingsFile& {
            if (!seedFile)
                seedFile.emplace(InGameFolder("config.org"));
            return *seedFile;
        };
        if (local.HoldsSettings() || local.Unread()) {
            // A copy of the game kept whole in its own folder.
            if (local.HoldsSettings())
                take(local);
            else
                unread.push_back(local);
            settingsFolder = ".";
            g_logsBesideLocalSettings = true;
        } else if (folder != nullptr) {
            const std::string perUser = folder->GetAppDataPath("config.cfg");
            SettingsFile user(perUser);
            if (!user.HoldsSettings() && !user.Unread() && seed().HoldsSettings()) {
                CopySeed(seed().path, perUser);
                user = SettingsFile(perUser);
            }
            if (user.HoldsSettings() || user.Unread()) {
                if (user.HoldsSettings())
                    take(user);
                else
                    unread.push_back(user);
                settingsFolder = folder->GetAppDataPath("");
                // The logs beside the per-user settings, in this system's
                // place for them: the user's state folder.
                logFolder = folder->GetStatePath("");
            } else if (seed().state != ProfileFileState::Missing) {
                // The user's folder cannot be made or written (the start-up
                // names it): every setting of the seed holds for the run,
                // and they go back only where they belong, as a whole copy
                // of the seed once that folder can be written; never into
                // the working folder.
                if (seed().Unread()) {
                    unread.push_back(seed());
                } else {
                    take(seed());
                    writtenBack = perUser;
                    fromSeed = true;
                }
                logFolder = folder->GetStatePath("");
            }
        }
        if (found.empty() && unread.empty()) {
            ReportError(GlobalErrorReporter,
                        "アプリケーション設定ファイルが読み込めませんでした。プログラムを終了します。");
            return 0;
        }
        // A settings file that cannot be read: the run goes on with the
        // seed's settings, or the defaults when the seed cannot be read
        // either, and they hold for this run only. Written, they would
        // take the place of the player's own settings (a folder of saves
        // named there, found again once the file can be read).
        if (!unread.empty() && unread.front().path != seed().path) {
            if (seed().HoldsSettings())
                take(seed());
            else if (seed().Unread())
                unread.push_back(seed());
        }
        app->LoadSettings(std::move(settings));
        if (fromSeed)
            app->GetSettingsFile().MoveTo(writtenBack);
        if (!unread.empty())
            app->GetSettingsFile().HoldForThisRun(unread.front().path, unread.front().Reason());
        if (!logFolder.empty() && folder != nullptr)
            folder->SetLogFolder(logFolder.c_str());
        // The home's lock that could not be had is told once the log has
        // its folder: a lock file in the way, no private folder, a disk
        // without locks.
        if (!instanceLock.held())
            LogHomeLockNotHad(instanceLock);
        if (!unread.empty())
            ReportUnreadSettings(unread);
        // Copies started with other homes share no lock above but may share
        // a save folder, whose read marks and suspend save each would write
        // over the other's: the save folder holds the lock too, taken before
        // the window as the first one is. The folder is chosen (and made)
        // for that now rather than at the game's start-up.
        // The folder object holds that lock and moves it with the folder.
        app->ChooseSaveFolderOnce();
        std::string saveFolder = folder != nullptr ? folder->GetFolder() : std::string();
        bool saveFolderLocked = false;
        if (!saveFolder.empty()) {
            InstanceLock::Result locked = folder->LockSaveFolder(kInstanceLockName);
            // A lock file in the way (another account's private file, a
            // folder, a pipe, a link) counts as another copy holding the
            // folder, as nothing tells that none is behind it: nothing of
            // this copy's goes there. A folder of the player's choosing is
            // left as a refused one is, for the default folder.
            if (locked == InstanceLock::Result::Blocked &&
                folder->GetMode() == VeskSpecialFolder::kCustom) {
                app->UseDefaultSaveFolderInstead("ロックファイルが使えません: " + LockFileName(saveFolder) + ": " +
                                                 folder->GetSaveFolderLockFault());
                saveFolder = folder->GetFolder();
                locked = saveFolder.empty() ? InstanceLock::Result::Failed : folder->LockSaveFolder(kInstanceLockName);
            }
            switch (locked) {
            case InstanceLock::Result::Acquired:
                saveFolderLocked = true;
                break;
            case InstanceLock::Result::HeldElsewhere:
            case InstanceLock::Result::Blocked: {
                // Not the same player a second time (the home's lock above
                // turns that one away without a word): say which folder.
                // Another copy is told of only when one holds the lock; a
                // lock file that cannot be had (a folder, a link, a file
                // this account may not open) is told as what it is, by its
                // name and why, as nothing tells whether a copy is behind it.
                std::string text = locked == InstanceLock::Result::HeldElsewhere
                                       ? "セーブデータの保存先フォルダは、別に起動しているゲームが使用中です。"
                                         "プログラムを終了します。\n\t" +
                                             ShownFolderText(saveFolder)
                                       : "セーブデータの保存先フォルダのロックファイルが使えません。"
                                         "プログラムを終了します。\n\t" +
                                             ShownFolderText(saveFolder) + "\n\t(" + LockFileName(saveFolder) +
                                             ": " + folder->GetSaveFolderLockFault() + ")";
                ReportError(GlobalErrorReporter, "%s", text.c_str());
                return 0;
            }
            case InstanceLock::Result::Unsupported:
            case InstanceLock::Result::Failed:
                // A file system without locks: told once, and play goes on.
                // A folder that cannot be made is named at the game's start
                // with the others; its lock is taken once it is made.
                if (FileGetKind(saveFolder.c_str()) == FilePathKind::Folder)
                    ReportError(GlobalErrorReporter,
                                "セーブデータの保存先フォルダをロックできませんでした。"
                                "ゲームは続けられますが、同じフォルダを使う別のゲームを同時に起動しないでください。"
                                "\n\t%s\n\t(%s: %s)",
                                ShownFolderText(saveFolder).c_str(),
                                LockFileName(saveFolder).c_str(),
                                folder->GetSaveFolderLockFault().c_str());
                break;
            }
        }
        // The home's lock holds the player's own folders: the per-user
        // settings folder, the state folder (the logs and the session
        // records) and the working folder (the check's report, and the
        // settings and logs when they are kept there). The save folder's
        // lock holds the saves and the screenshots below them.
        std::vector<OwnFolder> cleared;
        if (instanceLock.held()) {
            const bool keptThere = g_logsBesideLocalSettings;
            if (!keptThere)
                cleared.push_back({settingsFolder, &IsSettingsFolderFileName});
            if (folder != nullptr)
                cleared.push_back({folder->GetStatePath(""), &IsStateFolderFileName});
            cleared.push_back({FileGetWorkingFolder(), [keptThere](const std::string& name) {
                                   return IsWorkingFolderFileName(name, keptThere);
                               }});
        }
        if (saveFolderLocked) {
            cleared.push_back({saveFolder, &IsSaveFolderFileName});
            cleared.push_back({saveFolder + kScreenshotFolderName, &IsScreenshotFileName});
        }
        RemoveLeftOverTemporaries(cleared);
        RegisterScenarioFactory();
        app->Run();
        app->SaveSettings(found);
        // The player's own quit: the session manager will not start the game
        // again, as it would after the session's end.
        if (!SessionEnding())
            ForgetStartFolderForSession();
    }
    return 0;
}
