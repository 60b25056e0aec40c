// Every road that writes into the save folder, on a started game whose
// per-user folders lie in a temporary folder, with the save folder made a
// regular file, deleted (with the folder above it) or unwritable after the
// start: where the file lands, which notice the game shows, and that the
// working folder stays empty. A save goes into the folder the load screen
// lists or nowhere; only a save that was written is reported done. The
// session's keeper writes there too.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "director/tests/FakeScPlayer.h"
#include "game/AppClass.h"
#include "game/AvgDirector.h"
#include "game/GameRequests.h"
#include "game/GameUiSeams.h"
#include "kernel/IGApp.h"
#include "kernel/VeskDiagnostics.h"
#include "platform/Cp932.h"
#include "platform/DriveType.h"
#include "platform/Files.h"
#include "platform/InstanceLock.h"
#include "platform/MessageBox.h"
#include "platform/SessionEnd.h"
#include "platform/null/ManualClock.h"
#include "platform/tests/TempFolder.h"
#include "scenario/IGScPlayer.h"
#include "scenario/VeskScenario.h"
#include "screens/AVGSaveLoadScreen.h"
#include "screens/SaveSlotRules.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskUserFolder.h"
#include "tests/support/DesktopNames.h"

namespace {

namespace fs = std::filesystem;

VeskObject* MakeFolder(const char* manufacturer, const char* product)
{
    auto* folder = new VeskSpecialFolder;
    folder->SetIdentity(manufacturer, product);
    return folder;
}

std::string g_logFolder;

bool CanMakeFileIn(const std::string& folder)
{
    const std::string probe = folder + "/probe";
    if (!FileCreateNew(probe.c_str(), "x", 1))
        return false;
    fs::remove(probe);
    return true;
}

class SaveFolderRoadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldFolder = fs::current_path();
        fs::create_directories(m_temp.path() / "work");
        fs::create_directories(m_temp.path() / "logs");
        fs::current_path(m_temp.path() / "work");
        setenv("XDG_CONFIG_HOME", m_temp.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", m_temp.File("data").c_str(), 1);
        setenv("HOME", m_temp.path().c_str(), 1);
        SetSpecialFolderMaker(&MakeFolder);
        g_logFolder = m_temp.File("logs");
        SetLogPathResolver([](const char* name) { return g_logFolder + "/" + name; });
        GetGameUiSeams() = GameUiSeams{};
        GetGameUiSeams().askYesNo = [](const char*, int32_t, int32_t) { return true; };
        GetGameUiSeams().postNotice = [this](const char* text, int32_t, int32_t) { notices.push_back(text); };
        SetMessageBoxHookForTesting([this](HWND, const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        GlobalErrorReporter.enabled = true;
    }
    void TearDown() override
    {
        if (app.IsValid())
            app->ReleasePlayer();
        SetCurrentApp(nullptr);
        app.Release();
        GlobalErrorReporter.enabled = false;
        SetMessageBoxHookForTesting({});
        GetGameUiSeams() = GameUiSeams{};
        SetLogPathResolver(nullptr);
        ResetLogFileForTesting(SystemLog);
        fs::current_path(m_oldFolder);
    }

    void Start(const char* saveDest = "<savedgame>")
    {
        m_temp.Write("config.cfg", std::string("[config]\r\nsavedest=") + saveDest + "\r\n");
        app = ref_ptr<AppClass>(new AppClass);
        AppIdentity identity;
        identity.manufacturer = "Ondrel Soft";
        identity.product = "Zelvaran";
        app->SetAppIdentity(&identity, nullptr);
        // As while it runs: the save roads ask the running application for
        // its folders.
        SetCurrentApp(app.Get());
        app->LoadSettings(m_temp.File("config.cfg"));
        ASSERT_EQ(app->OnInit(), S_OK);
        player = dynamic_cast<VeskScenario*>(app->GetPlayer());
        ASSERT_NE(player, nullptr);
        player->CaptureSaveState();
    }
    std::string Saves() const { return m_temp.File("data/Ondrel Soft/Zelvaran"); }
    std::vector<std::string> WorkingFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_temp.path() / "work"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    TempFolder m_temp;
    fs::path m_oldFolder;
    ref_ptr<AppClass> app;
    VeskScenario* player = nullptr;
    std::vector<std::string> notices;
    std::vector<std::string> boxes;
};

struct Road {
    const char* name;
    const char* file;   // the file it writes into the save folder
    const char* saved;  // its notice when written (null: none)
    const char* failed; // its notice when not written (null: none)
    std::function<void(VeskScenario*)> run;
};

const Road kRoads[] = {
    // The save screen's write into the path its slot names (its notice
    // follows the result, as the screen's own tests show).
    {"slot save", "save01.sav", nullptr, nullptr,
     [](VeskScenario* player) {
         player->WriteSaveFile(SaveFolderFilePath(SaveSlotFileName(0, 0)).c_str(), nullptr);
     }},
    {"quick save", "qsave01.sav", "クイックセーブデータ 1番にセーブしました。", "セーブに失敗しました。",
     [](VeskScenario* player) { SysCmdQuickSave("qsave", "1", player); }},
    {"auto save", "auto*.sav", "オートセーブしました。", nullptr,
     [](VeskScenario* player) {
         ref_ptr<AvgDirector> director(new AvgDirector(0));
         director->Attach(player);
         player->GetPageNode()->GetOrCreateLong("exec_ptr/lineno")->Set(42);
         ref_ptr<IGCDBNode> menu(new VeskCDBNode());
         director->RunMenu(menu.Get());
         director->Detach();
     }},
    {"global save", "gsave.dat", nullptr, nullptr, [](VeskScenario* player) { player->SaveGlobalData(); }},
    {"suspend save", "abort*.sav", nullptr, nullptr,
     [](VeskScenario* player) {
         VeskScenarioTestAccess::RunDepth(*player) = 1;
         player->SaveAbortData();
         VeskScenarioTestAccess::RunDepth(*player) = 0;
     }},
};

bool HasFile(const std::string& folder, const std::string& pattern)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return false;
    const std::string prefix = pattern.substr(0, pattern.find('*'));
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (pattern.find('*') == std::string::npos ? name == pattern : name.rfind(prefix, 0) == 0)
            return true;
    }
    return false;
}

} // namespace

TEST_F(SaveFolderRoadsTest, ASaveGoesIntoTheSaveFolderOrFailsWithItsNotice)
{
    enum class State { File, Deleted, Unwritable };
    const struct {
        const char* name;
        State state;
    } states[] = {
        {"the folder replaced by a file", State::File},
        {"the folder deleted with its parent", State::Deleted},
        {"the folder unwritable", State::Unwritable},
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    VeskSpecialFolder* folder = app->GetSpecialFolder();
    for (const auto& st : states) {
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(st.name) + ", " + road.name);
            folder->ChooseMode(VeskSpecialFolder::kSavedGames, nullptr);
            std::string saves = Saves();
            fs::create_directories(saves);
            bool written = false;
            if (st.state == State::File) {
                fs::remove_all(saves);
                m_temp.Write("data/Ondrel Soft/Zelvaran", "a file");
            } else if (st.state == State::Deleted) {
                fs::remove_all(m_temp.File("data/Ondrel Soft"));
                written = true;
            } else {
                // The permissions, or for the superuser (whom they do not
                // stop) a custom folder in the kernel's /sys.
                fs::permissions(saves, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                fs::perm_options::remove);
                if (CanMakeFileIn(saves)) {
                    fs::permissions(saves, fs::perms::owner_write, fs::perm_options::add);
                    if (CanMakeFileIn("/sys")) {
                        ADD_FAILURE() << "no folder this user cannot write";
                        continue;
                    }
                    saves = "/sys";
                    folder->SetMode(VeskSpecialFolder::kCustom, saves.c_str());
                }
            }
            // As the game keeps them from the start (and the settings
            // dialog after a change).
            VeskScenarioTestAccess::SaveFolder(*player) = folder->GetPath("");
            player->GetRootNode()->GetOrCreateString("global_savedata/filename")->Set(folder->GetPath("gsave.dat").c_str());
            notices.clear();

            road.run(player);

            EXPECT_EQ(HasFile(saves, road.file), written);
            const char* notice = written ? road.saved : road.failed;
            EXPECT_EQ(notices, notice != nullptr ? std::vector<std::string>{notice} : std::vector<std::string>{});
            EXPECT_TRUE(WorkingFolder().empty()) << WorkingFolder().front();

            std::error_code ec;
            fs::permissions(Saves(), fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(m_temp.File("data"), ec);
        }
    }
}

// A save folder that cannot be made at start (a regular file stands in its
// place): one message box names it with the reason, the game plays on, and
// every save is refused with its notice; none lands anywhere else. A
// folder that names nothing at all (no home) refuses them the same way.
TEST_F(SaveFolderRoadsTest, AnUnusableFolderIsNamedOnceAtStartAndEverySaveRefused)
{
    fs::create_directories(m_temp.File("data/Ondrel Soft"));
    m_temp.Write("data/Ondrel Soft/Zelvaran", "a file");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(Saves() + "/"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Not a directory"), std::string::npos) << boxes[0];
    EXPECT_EQ(app->GetSpecialFolder()->GetMode(), VeskSpecialFolder::kSavedGames);

    for (bool named : {true, false}) {
        if (!named)
            app->GetSpecialFolder()->SetIdentity("Ondrel Soft", "Zelvaran");
        VeskScenarioTestAccess::SaveFolder(*player) = app->GetSpecialFolder()->GetPath("");
        player->GetRootNode()->GetOrCreateString("global_savedata/filename")->Set(
            app->GetSpecialFolder()->GetPath("gsave.dat").c_str());
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(named ? "the folder a file, " : "no folder named, ") + road.name);
            notices.clear();
            road.run(player);
            EXPECT_FALSE(HasFile(Saves(), road.file));
            EXPECT_EQ(notices, road.failed != nullptr ? std::vector<std::string>{road.failed}
                                                      : std::vector<std::string>{});
            EXPECT_TRUE(WorkingFolder().empty()) << WorkingFolder().front();
        }
    }
    // (The director's own boxes of the automatic save's road aside.)
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const std::string& box) { return box.find("フォルダが使えません") != std::string::npos; }),
              1)
        << "named once";
}

// Homes, XDG folders and localized documents folders whose names the code
// page cannot hold (or holds only as other characters), that end in a
// character whose second byte is 0x5C, hold backslashes or are long: the
// start names no unusable folder, every road writes into the folder the
// desktop named, and nothing is made beside it. A folder that cannot be
// made is named in the start-up's box as the desktop shows it, and in the
// log readably.
TEST_F(SaveFolderRoadsTest, EveryRoadReachesAFolderOfAnyName)
{
    enum class Place { Home, Xdg, XdgNamed, Documents, Blocked };
    const struct {
        const char* name;
        Place place;
    } places[] = {
        {"the home", Place::Home},
        {"XDG_DATA_HOME and XDG_CONFIG_HOME", Place::Xdg},
        {"XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_STATE_HOME the named folders", Place::XdgNamed},
        {"the documents folder of user-dirs.dirs", Place::Documents},
        {"the home, its save folder blocked by a file", Place::Blocked},
    };
    const std::string game = "Ondrel Soft/Zelvaran";
    for (const DesktopName& n : DesktopPaths()) {
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(n.name) + ", " + place.name);
            const std::string top = m_temp.File("top");
            fs::remove_all(top);
            fs::create_directories(top);
            const std::string named = top + "/" + n.bytes;
            fs::create_directories(named);
            unsetenv("XDG_DATA_HOME");
            unsetenv("XDG_CONFIG_HOME");
            unsetenv("XDG_STATE_HOME");
            std::string saves = named + "/.local/share/" + game;
            setenv("HOME", named.c_str(), 1);
            if (place.place == Place::Xdg) {
                setenv("HOME", m_temp.path().c_str(), 1);
                setenv("XDG_DATA_HOME", (named + "/data").c_str(), 1);
                setenv("XDG_CONFIG_HOME", (named + "/config").c_str(), 1);
                saves = named + "/data/" + game;
            } else if (place.place == Place::XdgNamed) {
                // Each variable ends in the name itself: the game's folders
                // go inside it.
                setenv("HOME", m_temp.path().c_str(), 1);
                for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
                    setenv(variable, named.c_str(), 1);
                saves = named + "/" + game;
            } else if (place.place == Place::Documents) {
                fs::create_directories(named + "/.config");
                std::ofstream(named + "/.config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/" << n.bytes << "\"\n";
                saves = named + "/" + n.bytes + "/My Games/" + game;
            } else if (place.place == Place::Blocked) {
                fs::create_directories(named + "/.local/share/Ondrel Soft");
                std::ofstream(named + "/.local/share/" + game) << "a file";
            }
            boxes.clear();
            ResetLogFileForTesting(SystemLog);
            fs::remove(m_temp.File("logs/system.log"));
            ASSERT_NO_FATAL_FAILURE(Start(place.place == Place::Documents ? "<mygame>" : "<savedgame>"));
            EXPECT_EQ(FileResolvePath(app->GetSpecialFolder()->GetFolder().c_str()), saves);
            if (place.place == Place::XdgNamed) {
                // The settings and the logs' folders, as the entry point
                // asks for them.
                EXPECT_EQ(FileResolvePath(app->GetSpecialFolder()->GetAppDataPath("config.cfg").c_str()),
                          named + "/" + game + "/config.cfg");
                EXPECT_EQ(FileResolvePath(app->GetSpecialFolder()->GetStatePath("system.log").c_str()),
                          named + "/" + game + "/system.log");
            }

            if (place.place == Place::Blocked) {
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_NE(Cp932ToShownUtf8(boxes[0]).find(Cp932ToShownUtf8(SystemNameToCp932(saves)) + "/"),
                          std::string::npos)
                    << boxes[0];
                const std::string log = m_temp.Read("logs/system.log");
                // The folder as the engine names it, spelled out.
                const std::string logged = Cp932ForLog(app->GetSpecialFolder()->GetFolder());
                EXPECT_NE(log.find("start: the folder " + logged + " cannot be used"), std::string::npos) << log;
                EXPECT_EQ(Cp932ForLog(logged), logged) << "no escape is left in the log";
                EXPECT_TRUE(fs::is_regular_file(saves));
            } else {
                EXPECT_TRUE(boxes.empty()) << boxes.front();
                VeskScenarioTestAccess::SaveFolder(*player) = app->GetSpecialFolder()->GetPath("");
                player->GetRootNode()->GetOrCreateString("global_savedata/filename")->Set(
                    app->GetSpecialFolder()->GetPath("gsave.dat").c_str());
                for (const Road& road : kRoads) {
                    SCOPED_TRACE(road.name);
                    notices.clear();
                    road.run(player);
                    EXPECT_TRUE(HasFile(saves, road.file));
                    EXPECT_EQ(notices, road.saved != nullptr ? std::vector<std::string>{road.saved}
                                                             : std::vector<std::string>{});
                }
            }
            // One folder under the top, and in the folder that holds the
            // named one: the one the desktop named.
            EXPECT_EQ(std::distance(fs::directory_iterator(top), fs::directory_iterator()), 1);
            const fs::path parent = fs::path(named).parent_path();
            EXPECT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator()), 1);
            EXPECT_TRUE(WorkingFolder().empty()) << WorkingFolder().front();
            app->ReleasePlayer();
            SetCurrentApp(nullptr);
            app.Release();
        }
    }
}

// A save folder of any name typed into the settings (the settings file
// holds it as the engine spells it): twelve automatic and twelve suspend
// saves, a second apart, leave the ten and the one their limits keep, all
// of them inside the folder under the game's own names, and nothing beside
// it.
TEST_F(SaveFolderRoadsTest, ThePruningKeepsItsLimitsInATypedFolderOfAnyName)
{
    const Road& autoSave = kRoads[2];
    const Road& suspendSave = kRoads[4];
    ASSERT_STREQ(autoSave.file, "auto*.sav");
    ASSERT_STREQ(suspendSave.file, "abort*.sav");
    // Every folder on a fixed disk, as a typed folder must be.
    SetMountsForTesting({{"/", "ext4", false}});
    for (const DesktopName& n : DesktopPaths()) {
        SCOPED_TRACE(n.name);
        const std::string top = m_temp.File("top");
        fs::remove_all(top);
        const std::string named = top + "/" + n.bytes;
        fs::create_directories(named);
        boxes.clear();
        ASSERT_NO_FATAL_FAILURE(Start(SystemNameToCp932(named).c_str()));
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        ASSERT_EQ(FileResolvePath(app->GetSpecialFolder()->GetFolder().c_str()), named);
        VeskScenarioTestAccess::SaveFolder(*player) = app->GetSpecialFolder()->GetPath("");
        player->GetRootNode()->GetOrCreateLong("savedata/history/autosave")->Set(10);
        player->GetRootNode()->GetOrCreateLong("savedata/history/abort")->Set(1);
        {
            ScopedManualClock clock(0);
            // 2024-01-01 00:00:00 UTC.
            clock.clock().SetWallTimeSeconds(1'704'067'200);
            for (int i = 0; i < 12; ++i) {
                autoSave.run(player);
                suspendSave.run(player);
                clock.clock().AdvanceMilliseconds(1000);
            }
        }
        size_t autos = 0;
        size_t suspends = 0;
        for (const auto& entry : fs::directory_iterator(named)) {
            const std::string name = entry.path().filename().string();
            autos += name.rfind("auto", 0) == 0;
            suspends += name.rfind("abort", 0) == 0;
        }
        EXPECT_EQ(autos, 10u);
        EXPECT_EQ(suspends, 1u);
        const fs::path parent = fs::path(named).parent_path();
        EXPECT_EQ(std::distance(fs::directory_iterator(parent), fs::directory_iterator()), 1) << "beside the folder";
        EXPECT_TRUE(WorkingFolder().empty()) << WorkingFolder().front();
        app->ReleasePlayer();
        SetCurrentApp(nullptr);
        app.Release();
    }
    SetMountsForTesting({});
}

// The save folder deleted during play is made again by the next save, and
// its lock is taken there again with it: a second copy of the game (with
// another home) cannot then share it. When that copy made the folder again
// first and holds its lock, this one writes nothing there on any road, and
// says so where the road has a notice.
TEST_F(SaveFolderRoadsTest, AFolderMadeAgainTakesItsLockAgainOrIsLeftToTheCopyHoldingIt)
{
    const char kName[] = "ZelvaranTrialWeb_APP";
    ASSERT_NO_FATAL_FAILURE(Start());
    VeskSpecialFolder* folder = app->GetSpecialFolder();
    ASSERT_EQ(folder->LockSaveFolder(kName), InstanceLock::Result::Acquired);
    const auto freeForAnother = [&] {
        InstanceLock other;
        return other.AcquireInFolder(Saves(), kName) == InstanceLock::Result::Acquired;
    };
    for (bool takenByAnother : {false, true}) {
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(takenByAnother ? "held by another copy, " : "made again, ") + road.name);
            fs::remove_all(m_temp.File("data/Ondrel Soft"));
            InstanceLock another;
            if (takenByAnother) {
                fs::create_directories(Saves());
                ASSERT_EQ(another.AcquireInFolder(Saves(), kName), InstanceLock::Result::Acquired);
            }
            VeskScenarioTestAccess::SaveFolder(*player) = folder->GetFolder();
            player->GetRootNode()->GetOrCreateString("global_savedata/filename")->Set(
                (folder->GetFolder() + "gsave.dat").c_str());
            notices.clear();

            road.run(player);

            EXPECT_EQ(HasFile(Saves(), road.file), !takenByAnother);
            const char* notice = takenByAnother ? road.failed : road.saved;
            EXPECT_EQ(notices, notice != nullptr ? std::vector<std::string>{notice} : std::vector<std::string>{});
            if (!takenByAnother) {
                EXPECT_FALSE(freeForAnother()) << "the lock was not taken again";
            }
        }
    }
}

// The session's keeper, which the session manager's save request and the
// display's loss run, writes what the quit writes and the game plays on:
// the global save, the suspend save only while a game runs, and the
// settings (the window's place, the screen mode); nothing is shown.
TEST_F(SaveFolderRoadsTest, TheSessionsKeeperWritesWhatTheQuitWritesAndPlaysOn)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const struct {
        const char* name;
        int32_t runDepth;
        bool suspendSave;
    } cases[] = {{"at the title", 0, false}, {"while a game runs", 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(Saves(), ec);
        m_temp.Write("config.cfg", "[config]\r\nsavedest=<savedgame>\r\n");
        VeskScenarioTestAccess::RunDepth(*player) = c.runDepth;

        platform_session_end::KeepSession();

        VeskScenarioTestAccess::RunDepth(*player) = 0;
        EXPECT_TRUE(HasFile(Saves(), "gsave.dat"));
        EXPECT_EQ(HasFile(Saves(), "abort*.sav"), c.suspendSave);
        const std::string settings = m_temp.Read("config.cfg");
        EXPECT_NE(settings.find("pos=0,0"), std::string::npos) << settings;
        EXPECT_NE(settings.find("screen=window"), std::string::npos) << settings;
        EXPECT_FALSE(app->IsQuitRequested());
        EXPECT_TRUE(notices.empty()) << notices.front();
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_TRUE(WorkingFolder().empty()) << WorkingFolder().front();
    }
}
