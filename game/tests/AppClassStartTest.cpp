// The game's start-up on a fresh settings file and per-user folders in a
// temporary folder: the root tree, the archive search paths, the save
// folder choice, the extra archives and the global save.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/AppClass.h"
#include "game/GameProduct.h"
#include "game/GameRules.h"
#include "game/GameScenarioPlayer.h"
#include "kernel/IGApp.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "platform/Cp932.h"
#include "platform/DriveType.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Profile.h"
#include "platform/Window.h"
#include "platform/null/ManualClock.h"
#include "platform/tests/FolderWatch.h"
#include "platform/tests/ProfileSizeLimit.h"
#include "platform/tests/TempFolder.h"
#include "scenario/IGScPlayer.h"
#include "scenario/SaveDataFile.h"
#include "storage/IGCDBNode.h"
#include "storage/IGStream.h"
#include "storage/IGStreamMng.h"
#include "screens/ConfigSaveFolder.h"
#include "storage/VeskUserFolder.h"

namespace {

VeskObject* MakeFolder(const char* manufacturer, const char* product)
{
    auto* folder = new VeskSpecialFolder;
    folder->SetIdentity(manufacturer, product);
    return folder;
}

std::string StringAt(IGCDBNode* tree, const char* path)
{
    IGCDBData* item = tree != nullptr ? tree->GetData(path) : nullptr;
    if (item == nullptr || item->GetType() != CDB_TYPE_STRING)
        return "(none)";
    return static_cast<IGCDBDataString*>(item)->Get();
}

int32_t IntAt(IGCDBNode* tree, const char* path)
{
    IGCDBData* item = tree != nullptr ? tree->GetData(path) : nullptr;
    if (item == nullptr || item->GetType() != CDB_TYPE_LONG)
        return INT_MIN;
    return static_cast<IGCDBDataLong*>(item)->Get();
}

class AppClassStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldFolder = std::filesystem::current_path();
        std::filesystem::current_path(m_temp.path());
        setenv("XDG_CONFIG_HOME", m_temp.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", m_temp.File("data").c_str(), 1);
        setenv("HOME", m_temp.path().c_str(), 1);
        SetSpecialFolderMaker(&MakeFolder);
    }
    void TearDown() override { std::filesystem::current_path(m_oldFolder); }

    // A started application over the settings text.
    template <class App = AppClass>
    ref_ptr<App> Start(const std::string& settings)
    {
        return Start(ref_ptr<App>(new App), settings);
    }
    template <class App>
    ref_ptr<App> Start(ref_ptr<App> app, const std::string& settings)
    {
        m_temp.Write("config.cfg", settings);
        AppIdentity identity;
        identity.manufacturer = "Ondrel Soft";
        identity.product = "Zelvaran";
        app->SetAppIdentity(&identity, nullptr);
        app->LoadSettings("config.cfg");
        m_result = app->OnInit();
        return app;
    }

    std::string Setting(const char* section, const char* key)
    {
        char value[256] = {};
        GetPrivateProfileStringA(section, key, "", value, sizeof value, "config.cfg");
        return value;
    }

    TempFolder m_temp;
    std::filesystem::path m_oldFolder;
    HRESULT m_result = -1;
};

} // namespace

TEST_F(AppClassStartTest, BuildsTheRootTreeOverTheGameArchive)
{
    ref_ptr<AppClass> app = Start("[archive]\r\ndata=other.qvd\r\n");
    ASSERT_EQ(m_result, 0);
    IGScPlayer* player = app->GetPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(GetScenarioPlayer(), player);
    IGCDBNode* root = player->GetRootNode();
    // The settings named another archive; the game's is used all the same.
    for (const char* key : {"folder/scenario", "folder/pic", "folder/se", "folder/voice", "folder/music"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(StringAt(root, key), "data.qvd");
    }
    EXPECT_EQ(StringAt(root, "folder/parts"), "data.qvd/parts/");
    EXPECT_EQ(StringAt(root, "app/productname"), "Zelvaran体験版");
    EXPECT_EQ(StringAt(root, "app/productname_a"), "Zelvaran Trial");
    EXPECT_EQ(StringAt(root, "app/manufacture"), "Ondrel Soft");
    EXPECT_EQ(IntAt(root, "savedata/thumbnail"), 1);
    EXPECT_EQ(IntAt(root, "savedata/thumbnail_size_cx"), 800);
    EXPECT_EQ(IntAt(root, "savedata/thumbnail_size_cy"), 600);
    EXPECT_EQ(IntAt(root, "savedata/history/autosave"), 10);
    EXPECT_EQ(IntAt(root, "savedata/history/abort"), 1);
    const std::string global = StringAt(root, "global_savedata/filename");
    EXPECT_EQ(global, app->GetSpecialFolder()->GetPath("gsave.dat"));
    // No global save yet: the names last entered start empty.
    EXPECT_EQ(StringAt(player->GetGlobalNode(), "namemod/last_enter/first"), "");
    EXPECT_EQ(StringAt(player->GetGlobalNode(), "namemod/last_enter/last"), "");

    app.Release();
    EXPECT_EQ(GetScenarioPlayer(), nullptr);
}

TEST_F(AppClassStartTest, AnEmptySaveDestinationIsWrittenBackOnceAndThenKept)
{
    {
        ref_ptr<AppClass> app = Start("[config]\r\nsavedest=\r\n");
        const std::string written = Setting("config", "savedest");
        const bool savedGames = app->GetSpecialFolder()->SupportsSavedGames();
        EXPECT_EQ(written, savedGames ? "<savedgame>" : "<mygame>");
        EXPECT_EQ(app->GetSpecialFolder()->GetMode(),
                  savedGames ? VeskSpecialFolder::kSavedGames : VeskSpecialFolder::kMyGames);
    }
    // A named folder is taken as it is.
    const std::string custom = m_temp.File("saves");
    std::filesystem::create_directories(custom);
    ref_ptr<AppClass> app = Start("[config]\r\nsavedest=" + custom + "\r\n");
    EXPECT_EQ(app->GetSpecialFolder()->GetMode(), VeskSpecialFolder::kCustom);
    EXPECT_EQ(Setting("config", "savedest"), custom);
    EXPECT_EQ(app->GetSpecialFolder()->GetPath("x").rfind(custom, 0), 0u);
}

// The start records the standard folder it chose for an empty setting;
// a settings file that cannot take it (the key would take the file past
// the size bound, 256 bytes here for the game's 64 MiB) stays as it was,
// and the system log names the key, the file and the system's reason
// (EFBIG's text, as the settings reader gives it). The saves go to the
// standard folder all the same.
TEST_F(AppClassStartTest, ASaveDestinationTheBoundRefusesIsLogged)
{
    const ProfileSizeLimit limit(256);
    std::string settings = "[config]\r\nsavedest=\r\n";
    while (settings.size() < 254)
        settings += ";";
    settings += "\r\n";
    ResetLogFileForTesting(SystemLog);
    ref_ptr<AppClass> app = Start(settings);
    ResetLogFileForTesting(SystemLog);
    ASSERT_EQ(m_result, 0);
    EXPECT_EQ(m_temp.Read("config.cfg"), settings);
    const bool savedGames = app->GetSpecialFolder()->SupportsSavedGames();
    EXPECT_EQ(app->GetSpecialFolder()->GetMode(),
              savedGames ? VeskSpecialFolder::kSavedGames : VeskSpecialFolder::kMyGames);
    const std::string line = "settings: config/savedest could not be written into the settings file config.cfg (" +
                             SystemErrorText(EFBIG) + ")\r\n";
    EXPECT_NE(m_temp.Read("system.log").find(line), std::string::npos) << m_temp.Read("system.log");
}

// A program ended between writing a new suspend save and deleting the old
// one left two; the start-up keeps the one whose name records the later
// time, whatever the file times say, and no other save.
TEST_F(AppClassStartTest, OnlyTheNewestSuspendSaveOutlivesTheStart)
{
    const std::string saves = m_temp.File("saves");
    std::filesystem::create_directories(saves);
    const std::string appName = std::string(kProductName) + " (" + kProductNameAscii + ") " + kMakerName;
    const auto write = [&](const char* name, const char* kind, std::chrono::hours age) {
        SaveDataHeader header;
        InitSaveHeader(&header, appName.c_str(), kind);
        const std::string path = saves + "/" + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header.bytes), sizeof header.bytes);
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
    };
    write("abort202001010000000.sav", "abort", std::chrono::hours(1));
    write("abort202101010000000.sav", "abort", std::chrono::hours(2));
    write("auto201901010000000.sav", "autosave", std::chrono::hours(3));

    // The player takes its save folder from the running application.
    ref_ptr<AppClass> app(new AppClass);
    SetCurrentApp(app.Get());
    Start(app, "[config]\r\nsavedest=" + saves + "\r\n");
    SetCurrentApp(nullptr);
    ASSERT_EQ(m_result, 0);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(saves))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"abort202101010000000.sav", "auto201901010000000.sav"}));
}

// The save folder named in the settings file is taken only when it passes
// the settings dialog's own test of a folder; anything else (a hand-edited
// or damaged setting) gives the default folder and a line in the system
// log, and the setting stays as it was written. A folder typed with ".."
// steps is taken in its normal form, so that a save written into it is
// found inside it again when it is loaded.
TEST_F(AppClassStartTest, TheSaveFolderSettingIsCheckedWhenRead)
{
    const std::string saves = m_temp.File("saves");
    const std::string stick = m_temp.File("stick");
    std::filesystem::create_directories(saves);
    std::filesystem::create_directories(stick);
    m_temp.Write("afile", "not a folder");
    const std::string file = m_temp.File("afile");
    std::filesystem::create_symlink("/", m_temp.File("to-root"));
    // A setting cut or edited so that it ends in a lead byte (0xF9, 0x82)
    // with no trail byte: the disk holds a folder of the name that half a
    // character would be shown as (U+FFFD), so only the rule refuses it.
    for (const char* name : {"x", "w"})
        std::filesystem::create_directories(m_temp.File(name) + reinterpret_cast<const char*>(u8"\uFFFD"));
    // Decided by these mounts, not by where the machine's temporary folder
    // happens to lie.
    SetMountsForTesting({{"/", "ext4", false}, {stick, "vfat", true}});
    struct Case {
        const char* name;
        std::string dest;
        bool taken;         // else the default folder
        const char* reason; // told when refused
    };
    const Case cases[] = {
        {"a folder", saves, true, ""},
        {"into a missing folder and back", saves + "/x/..", true, ""},
        {"current steps and backslashes", saves + "\\.\\", true, ""},
        {"a regular file", file, false, "フォルダではありません"},
        {"a folder below a regular file", file + "/saves", false, "フォルダが見つかりません"},
        {"a missing folder", m_temp.File("none"), false, "フォルダが見つかりません"},
        {"a 64 KB name", "/" + std::string(64 << 10, 'a'), false, "指定が長すぎます"},
        {"the parent of the working folder", "..", false, "絶対パスで指定されていません"},
        {"relative", "saves", false, "絶対パスで指定されていません"},
        {"relative into a folder and back", "saves/x/..", false, "絶対パスで指定されていません"},
        {"the root", "/", false, "ルートフォルダ"},
        {"the root through the process's view of it", "/proc/self/root", false, "ルートフォルダ"},
        {"the root through a link", m_temp.File("to-root"), false, "ルートフォルダ"},
        {"a removable disk", stick, false, "取り外しのできるドライブにあります"},
        {"half an escape at the end", m_temp.File("x") + "\xF9", false, "フォルダ名が文字の途中で切れています"},
        {"half a double-byte character at the end", m_temp.File("w") + "\x82", false,
         "フォルダ名が文字の途中で切れています"},
    };
    std::vector<std::string> boxes;
    SetMessageBoxHookForTesting([&boxes](HWND, const std::string& text, const std::string&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    GlobalErrorReporter.enabled = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetLogFileForTesting(SystemLog);
        std::filesystem::remove(m_temp.File("system.log"));
        boxes.clear();
        ref_ptr<AppClass> app = Start("[config]\r\nsavedest=" + c.dest + "\r\n");
        ASSERT_EQ(m_result, 0);
        // A refused folder is told once, with why and where the saves go
        // instead (the default folder, as the disk names it).
        EXPECT_EQ(boxes.size(), c.taken ? 0u : 1u);
        if (!c.taken && !boxes.empty()) {
            const std::string& box = boxes.front();
            EXPECT_EQ(box.rfind("設定ファイルで指定されたセーブデータの保存先フォルダが使えません。\n\t", 0), 0u) << box;
            EXPECT_NE(box.find(c.reason), std::string::npos) << box;
            // (Its last byte aside: half a character is shown as U+FFFD.)
            EXPECT_NE(box.find(c.dest.substr(0, std::min<size_t>(40, c.dest.size() - 1))), std::string::npos)
                << box.substr(0, 200);
            EXPECT_NE(box.find("かわりに次のフォルダにセーブします。\n\t" +
                               ShownFolderText(app->GetSpecialFolder()->GetFolder())),
                      std::string::npos)
                << box.substr(0, 200);
            // A text longer than any folder the system takes is cut.
            EXPECT_LT(box.size(), kSaveFolderTextLimit + 1024) << "the setting is cut in the box";
        }
        VeskSpecialFolder* folder = app->GetSpecialFolder();
        const bool savedGames = folder->SupportsSavedGames();
        const std::string folderPath = folder->GetPath("");
        if (c.taken) {
            EXPECT_EQ(folder->GetMode(), VeskSpecialFolder::kCustom);
            EXPECT_EQ(folderPath, saves + "\\");
            // A save written there is a file of the save folder when loaded.
            EXPECT_EQ(SaveFolderFile(folderPath, folder->GetPath("qsave01.sav")), saves + "\\qsave01.sav");
        } else {
            EXPECT_EQ(folder->GetMode(), savedGames ? VeskSpecialFolder::kSavedGames : VeskSpecialFolder::kMyGames);
            VeskSpecialFolder standard;
            standard.SetIdentity("Ondrel Soft", "Zelvaran");
            standard.SetMode(folder->GetMode(), nullptr);
            EXPECT_EQ(folderPath, standard.GetPath(""));
        }
        // Unchanged (a value is read up to the settings reader's length).
        const std::string kept = app->GetSettingsFile().ReadValue("config/savedest");
        EXPECT_TRUE(!kept.empty() && c.dest.compare(0, kept.size(), kept) == 0) << kept.substr(0, 80);
        // The global save follows the folder in force.
        EXPECT_EQ(StringAt(app->GetPlayer()->GetRootNode(), "global_savedata/filename"), folderPath + "gsave.dat");
        std::ifstream log(m_temp.File("system.log"), std::ios::binary);
        const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_EQ(logged.find("config/savedest") != std::string::npos, !c.taken) << logged.substr(0, 400);
        EXPECT_LT(logged.size(), kSaveFolderTextLimit + 1024) << "the setting is cut in the log";
        app.Release();
    }
    GlobalErrorReporter.enabled = false;
    SetMessageBoxHookForTesting({});
    SetMountsForTesting({});
    ResetLogFileForTesting(SystemLog);
}

// A home whose folders can be made but whose files cannot (a path that
// leaves no room for a file's name) is an unusable folder like any other:
// named at start in the box of unusable folders, with the system's reason.
TEST_F(AppClassStartTest, AFolderThatTakesNoFileIsNamedAtStart)
{
    // The save folder comes to 4,085 bytes: made, and no name fits below it.
    const std::string tail = "/Ondrel Soft/Zelvaran";
    std::string data = m_temp.File("long");
    while (data.size() + tail.size() + 200 < 4085)
        data += "/" + std::string(199, 'd');
    data += "/" + std::string(4085 - tail.size() - data.size() - 1, 'e');
    ASSERT_EQ((data + tail).size(), 4085u);
    ASSERT_TRUE(FileMakeFolders((data + tail).c_str())) << FileLastFault();
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    std::vector<std::string> boxes;
    SetMessageBoxHookForTesting([&boxes](HWND, const std::string& text, const std::string&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    GlobalErrorReporter.enabled = true;
    ref_ptr<AppClass> app = Start("[config]\r\nsavedest=<savedgame>\r\n");
    GlobalErrorReporter.enabled = false;
    SetMessageBoxHookForTesting({});
    ASSERT_EQ(m_result, 0);
    if (!app->GetSpecialFolder()->SupportsSavedGames())
        GTEST_SKIP() << "no saved-games folder on this system version";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("セーブデータや設定を保存するフォルダが使えません。", 0), 0u);
    EXPECT_NE(boxes[0].find(data.substr(0, 100)), std::string::npos);
    EXPECT_NE(boxes[0].find("(File name too long)"), std::string::npos);
    // Nothing was left behind by the trial.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data + tail)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 0u);
}

// The start tries whether the settings folder takes a file (a trial file
// made and removed at once). A game ended between the two leaves the
// trial there: its name must be one that the next start's clean-up of
// that folder takes, as it takes the settings file's own temporaries.
TEST_F(AppClassStartTest, TheTrialInTheSettingsFolderIsOneItsCleanUpTakes)
{
    const std::string folder = m_temp.File("settings");
    std::filesystem::create_directories(folder);
    m_temp.Write("settings/config.cfg", "[config]\r\nsavedest=<mygame>\r\n");
    FolderWatch watch(folder);
    if (!watch.watching())
        GTEST_SKIP() << "the system reports nothing made in a folder";
    ref_ptr<AppClass> app(new AppClass);
    AppIdentity identity;
    identity.manufacturer = "Ondrel Soft";
    identity.product = "Zelvaran";
    app->SetAppIdentity(&identity, nullptr);
    app->LoadSettings(m_temp.File("settings/config.cfg"));
    ASSERT_EQ(app->OnInit(), 0);
    const std::vector<std::string> made = watch.NamesMade();
    EXPECT_FALSE(made.empty()) << "no trial was made in the settings folder";
    for (const std::string& name : made) {
        SCOPED_TRACE(name);
        if (name == "config.cfg")
            continue;
        // Left behind, as a game ended before the removal leaves it.
        m_temp.Write("settings/" + name, "");
        std::vector<std::string> removed;
        FileRemoveReplaceTemporaries(folder.c_str(), &IsSettingsFolderFileName, &removed);
        EXPECT_EQ(removed, std::vector<std::string>{name});
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + name));
    }
}

TEST_F(AppClassStartTest, ExtraArchivesAreSearchedUnderTheirAliasNames)
{
    // "ext1" names the segment "bonus" (the bytes after the NUL are not
    // part of the name); "ext2" has no alias entry; "ext3" an empty one; a
    // trailing comma adds nothing.
    std::filesystem::create_directories(m_temp.path() / "ext1");
    std::filesystem::create_directories(m_temp.path() / "ext2");
    std::filesystem::create_directories(m_temp.path() / "ext3");
    m_temp.Write("ext1/alias", std::string("bonus\0junk", 10));
    m_temp.Write("ext1/extra.txt", "from ext1");
    m_temp.Write("ext3/alias", "");
    ref_ptr<AppClass> app = Start("[archive]\r\nadd=ext1,ext2,ext3,\r\n");
    IGStreamMng* streams = VeskIfSingleton<IGStreamMng>::Get(CLSID_VeskStreamMng);
    ASSERT_NE(streams, nullptr);
    ref_ptr<IGStream> stream;
    ASSERT_GE(streams->Open("bonus/extra.txt", stream.ReleaseAndGetAddressOf()), 0);
    ASSERT_TRUE(stream.IsValid());
    char text[16] = {};
    EXPECT_EQ(stream->Read(text, sizeof text), 9u);
    EXPECT_STREQ(text, "from ext1");
}

TEST_F(AppClassStartTest, NewGameKeysAndTheEndingsCount)
{
    ref_ptr<AppClass> app = Start("");
    IGScPlayer* player = app->GetPlayer();
    ASSERT_NE(player, nullptr);
    {
        ScopedManualClock clock(0);
        // 2024-01-01 00:00:00 UTC.
        clock.clock().SetWallTimeSeconds(1'704'067'200);
        app->InitNewGame();
    }
    IGCDBNode* game = player->GetGameNode();
    EXPECT_EQ(StringAt(game, "game/uid"), "7689C00001DA3C45");
    EXPECT_EQ(StringAt(game, "game/chaptor/title"), "");
    EXPECT_EQ(IntAt(game, "autosave/lastload_lineno"), 0);
    EXPECT_EQ(IntAt(game, "namemod/enable"), 0);

    player->GetGlobalNode()->GetOrCreateLong("exitcount")->Set(0);
    IncrementExitCount();
    EXPECT_EQ(GetExitCount(), 1);
    player->GetGlobalNode()->GetOrCreateLong("exitcount")->Set(9999);
    IncrementExitCount();
    EXPECT_EQ(GetExitCount(), 9999);
    // A damaged global save: the largest count does not wrap round.
    player->GetGlobalNode()->GetOrCreateLong("exitcount")->Set(INT32_MAX);
    IncrementExitCount();
    EXPECT_EQ(GetExitCount(), 9999);
}

// A new game gives the hero the demo scripts' names as his defaults, which
// the name question's DEFAULT button offers.
TEST_F(AppClassStartTest, ANewGameGivesTheHeroTheScriptsNames)
{
    ref_ptr<AppClass> app = Start("");
    IGScPlayer* player = app->GetPlayer();
    ASSERT_NE(player, nullptr);
    app->InitNewGame();
    IGCDBNode* game = player->GetGameNode();
    EXPECT_EQ(StringAt(game, "namemod/default/last"), "浜野");
    EXPECT_EQ(StringAt(game, "namemod/default/first"), "はると");
}

namespace {

// The title menu answers from a script (ending with the quit result); the
// fades are recorded instead of run.
class ScriptedTitleApp : public AppClass {
public:
    int32_t RunTitleMenu(int32_t previous) override
    {
        log.push_back("title " + std::to_string(previous));
        if (results.empty())
            return 14;
        const int32_t result = results.front();
        results.erase(results.begin());
        return result;
    }
    void RunFade(int32_t ms) override { log.push_back("fade " + std::to_string(ms)); }

    std::vector<int32_t> results;
    std::vector<std::string> log;
};

} // namespace

TEST_F(AppClassStartTest, TitleResultsFadeAsTheyAskAndQuitEndsTheLoop)
{
    ref_ptr<ScriptedTitleApp> app = Start<ScriptedTitleApp>("");
    ASSERT_NE(app->GetPlayer(), nullptr);
    app->GetPlayer()->EnableRequests(false);
    app->results = {4, 9, 10, 7, 0, -3, 11, 19, 2};
    app->RunTitleLoop();
    EXPECT_EQ(app->log, (std::vector<std::string>{
                            "title 0", "title 4", "title 9",                  // 4 and 9: no fade
                            "title 10", "fade 600",                           // 10: no fade; 7: 600
                            "title 7", "fade 700", "title 0", "fade 700",     // 0, -3: 700
                            "title -3", "fade 700", "title 11", "fade 700",   // 11, 19: 700
                            "title 19", "fade 1200",                          // 2: 1200, no abort save
                            "title 2", "fade 1200"}));                        // 14: quit
    // The quit result shut the player down and dropped it.
    EXPECT_EQ(app->GetPlayer(), nullptr);
    EXPECT_EQ(GetScenarioPlayer(), nullptr);
}

TEST_F(AppClassStartTest, RequestsResultEnablesThePlayersRequests)
{
    ref_ptr<ScriptedTitleApp> app = Start<ScriptedTitleApp>("");
    IGScPlayer* player = app->GetPlayer();
    ASSERT_NE(player, nullptr);
    player->EnableRequests(false);
    EXPECT_TRUE(app->RunTitleResult(10));
    EXPECT_TRUE(player->AreRequestsEnabled());
    EXPECT_TRUE(app->log.empty());
}

namespace {

std::vector<std::pair<UINT, WPARAM>> g_standInSeen;

LRESULT StandInDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND || message == WM_KEYDOWN)
        g_standInSeen.emplace_back(message, wParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

// The modeless dialog named in the root tree gets its keys first: Escape
// becomes its Cancel command. With the dialog inactive, or its id naming a
// window destroyed since, the message goes the engine's way (dispatched to
// the window as it is).
TEST_F(AppClassStartTest, MessagesGoToTheActiveDialogNamedByItsWindowId)
{
    if (!PlatformHasDisplay())
        GTEST_SKIP() << "no display and no offscreen Qt platform";
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = StandInDialogProc;
    wc.lpszClassName = "StandInDialog";
    RegisterClassExA(&wc);
    HWND dialog = CreateWindowExA(0, "StandInDialog", "dialog", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    ref_ptr<AppClass> app = Start("");
    ASSERT_EQ(m_result, 0);
    IGCDBNode* root = app->GetPlayer()->GetRootNode();
    const int32_t id = static_cast<int32_t>(GetWindowId(dialog));

    struct Case {
        const char* name;
        int32_t active;
        int32_t hwnd;
        UINT expected;
    };
    const Case cases[] = {
        {"active dialog", 1, id, WM_COMMAND},
        {"inactive dialog", 0, id, WM_KEYDOWN},
        {"no window id", 1, 0, WM_KEYDOWN},
        {"unknown id", 1, id + 1000, WM_KEYDOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->GetOrCreateLong("win_dialog/active")->Set(c.active);
        root->GetOrCreateLong("win_dialog/hwnd")->Set(c.hwnd);
        g_standInSeen.clear();
        MSG msg{};
        msg.hwnd = dialog;
        msg.message = WM_KEYDOWN;
        msg.wParam = VK_ESCAPE;
        app->PreTranslateMessage(&msg);
        ASSERT_FALSE(g_standInSeen.empty());
        EXPECT_EQ(g_standInSeen.front().first, c.expected);
        if (c.expected == WM_COMMAND) {
            EXPECT_EQ(LOWORD(g_standInSeen.front().second), IDCANCEL);
        }
    }
    // Destroyed: its id names nothing any more; nothing is dispatched to it.
    root->GetOrCreateLong("win_dialog/active")->Set(1);
    root->GetOrCreateLong("win_dialog/hwnd")->Set(id);
    DestroyWindow(dialog);
    g_standInSeen.clear();
    MSG msg{};
    msg.hwnd = dialog;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_ESCAPE;
    app->PreTranslateMessage(&msg);
    EXPECT_TRUE(g_standInSeen.empty());
}
