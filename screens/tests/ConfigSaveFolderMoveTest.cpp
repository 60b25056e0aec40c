// The settings sheet's move of the save folder, driven as the reader would
// drive the system page: the lock that moves with the folder, the global
// save and the suspended game of the folder moved to, the refusals (the
// folder held, its global save unusable, the settings file unwritable) and
// what each leaves in the folders, the folder left at start, the box that
// counts as unchanged, and the folder the session leaves.
#include <fstream>
#include <iterator>
#include <map>

#include "platform/Files.h"
#include "platform/InstanceLock.h"
#include "platform/tests/NamedPipe.h"
#include "platform/tests/NoLocksIn.h"
#include "platform/tests/PermissionsHold.h"
#include "platform/tests/ReadOnlyFolder.h"
#include "scenario/SaveDataFile.h"
#include "scenario/tests/ScenarioStateFixture.h"
#include "screens/tests/ConfigDialogFixture.h"
#include "storage/VeskSealStream.h"

// Whether another copy of the game (another lock object here) could take
// the save folder's lock in the folder.
static bool LockFreeIn(const std::string& folder)
{
    InstanceLock other;
    return other.AcquireInFolder(folder, "ZelvaranTrialWeb_APP") == InstanceLock::Result::Acquired;
}

// A global save file as the game writes it: the tree sealed.
static void WriteGlobalSave(const std::string& path, IGCDBNode* tree)
{
    ref_ptr<VeskSealStream> seal(new VeskSealStream());
    tree->Save(seal.Get());
    ASSERT_NE(seal->SaveToFile(path.c_str()), 0);
}

// The tree of a global save file (empty when there is none to read).
static ref_ptr<IGCDBNode> ReadGlobalSave(const std::string& path)
{
    ref_ptr<IGCDBNode> tree = CreateCDBNode();
    ref_ptr<VeskSealStream> seal(new VeskSealStream());
    if (seal->LoadFile(path.c_str(), true)) {
        seal->Seek(0);
        tree->Load(seal.Get());
    }
    return tree;
}

// What a session or an earlier play leaves in a global save: a label's read
// mark and the hero's names.
static void Play(IGCDBNode* global, int32_t mark, const char* first, const char* last)
{
    SetTreeInt(global, "labels/t02_entory_trial_web", mark);
    SetTreeString(global, "namemod/last_enter/first", first);
    SetTreeString(global, "namemod/last_enter/last", last);
}

static std::string Played(IGCDBNode* global)
{
    return std::to_string(TreeInt(global, "labels/t02_entory_trial_web")) + " " +
           TreeString(global, "namemod/last_enter/first") + " " + TreeString(global, "namemod/last_enter/last");
}

// Every name in a folder with its bytes ("<folder>", "<pipe>" or
// "<link to ...>" for what is no regular file).
static std::map<std::string, std::string> FilesIn(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_symlink()) {
            files[entry.path().filename().string()] = "<link to " + std::filesystem::read_symlink(entry).string() + ">";
            continue;
        }
        if (entry.is_directory() || entry.is_fifo()) {
            files[entry.path().filename().string()] = entry.is_fifo() ? "<pipe>" : "<folder>";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// The save folder's lock moves with the folder the sheet applies. A folder
// another copy of the game holds, or whose lock file cannot be locked (a
// folder planted under its name), is refused with a message naming it; the
// sheet stays open, and the lock, the settings file and the folder stay as
// they were.
TEST_F(ConfigDialogTest, AFolderAnotherCopyHoldsIsRefusedAndTheLockMovesWithIt)
{
    const char kName[] = "ZelvaranTrialWeb_APP";
    ASSERT_EQ(Folder()->LockSaveFolder(kName), InstanceLock::Result::Acquired);
    const std::string start = Folder()->GetFolder();
    const std::string held = temp.File("held");
    const std::string planted = temp.File("planted");
    const std::string free = temp.File("free");
    for (const std::string& f : {held, planted, free})
        std::filesystem::create_directories(f);
    ASSERT_TRUE(std::filesystem::create_directory(InstanceLock::FolderLockFilePath(planted, kName)));
    InstanceLock other;
    ASSERT_EQ(other.AcquireInFolder(held, kName), InstanceLock::Result::Acquired);
    const struct {
        const char* name;
        std::string path;
        const char* said;
    } cases[] = {
        {"held by another copy", held, "別に起動しているゲームがセーブデータの保存先として使用中です"},
        {"a lock file that is a folder", planted, "ロックできませんでした"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t boxesBefore = boxes.shown().size();
        bool stillOpen = false;
        Run("system", {[&] { Click(2, 1305); },
                       [&] { Type(2, 1307, c.path); },
                       [&] { Press(IDOK); },
                       [&] {
                           stillOpen = PropSheetCurrentPage(dialog->GetSheet()) == Page(2);
                       },
                       [&] { Press(IDCANCEL); }});
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        const std::string text = boxes.shown().back().text;
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
        EXPECT_NE(text.find("\t" + c.path + "/"), std::string::npos) << text;
        EXPECT_EQ(SaveDest(), "<mygame>");
        EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kMyGames);
        EXPECT_FALSE(LockFreeIn(start)) << "the lock stays in the folder in force";
    }
    EXPECT_NE(boxes.shown().back().text.find("(Is a directory)"), std::string::npos);

    // A free folder: taken, and the lock goes with it.
    Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, free); }, [&] { Press(IDOK); }});
    EXPECT_EQ(SaveDest(), free);
    EXPECT_FALSE(LockFreeIn(free));
    EXPECT_TRUE(LockFreeIn(start));

    // A standard folder another copy holds is refused in the same way.
    if (Folder()->SupportsSavedGames()) {
        const std::string savedGames = temp.File("data/Ondrel Soft/Zelvaran");
        std::filesystem::create_directories(savedGames);
        InstanceLock third;
        ASSERT_EQ(third.AcquireInFolder(savedGames, kName), InstanceLock::Result::Acquired);
        const size_t boxesBefore = boxes.shown().size();
        Run("system", {[&] { Click(2, 1304); }, [&] { Press(IDOK); }, [&] { Press(IDCANCEL); }});
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        EXPECT_NE(boxes.shown().back().text.find("別に起動しているゲーム"), std::string::npos);
        EXPECT_EQ(SaveDest(), free);
        EXPECT_FALSE(LockFreeIn(free));
    }
}

// A move the settings file cannot record (its folder made read-only during
// play) is refused as a folder that cannot be used is: a box names the
// settings file and why, the sheet stays open, and the folder in force, its
// lock, the global save's path and the settings all stay as they were, so
// that the saves go on where the next start looks for them.
TEST_F(ConfigDialogTest, AMoveTheSettingsCannotRecordIsRefused)
{
    namespace fs = std::filesystem;
    const char kName[] = "ZelvaranTrialWeb_APP";
    fs::create_directories(temp.File("settings"));
    temp.Write("settings/config.cfg", "[config]\r\nsavedest=<mygame>\r\n");
    app->GetSettingsFile() = ConfigInfo(temp.File("settings/config.cfg"));
    ASSERT_EQ(Folder()->LockSaveFolder(kName), InstanceLock::Result::Acquired);
    const std::string start = Folder()->GetFolder();
    const std::string chosen = temp.File("chosen");
    fs::create_directories(chosen);
    const std::string globalSave = TreeString(root.Get(), "global_savedata/filename");
    auto readOnly = std::make_unique<ReadOnlyFolder>(temp.File("settings"));
    if (!readOnly->holds())
        GTEST_SKIP() << "no folder can be made read-only here";
    struct Case {
        const char* name;
        std::vector<std::function<void()>> choose;
        bool needsSavedGames;
    };
    const Case cases[] = {
        {"a folder typed", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, chosen); }}, false},
        {"the saved-games folder", {[&] { Click(2, 1304); }}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsSavedGames && !Folder()->SupportsSavedGames())
            continue;
        const size_t boxesBefore = boxes.shown().size();
        ResetLogFileForTesting(SystemLog);
        std::filesystem::remove(temp.File("logs/" + SystemLog.fileName));
        bool stillOpen = false;
        std::vector<std::function<void()>> steps = c.choose;
        steps.push_back([&] { Press(IDOK); });
        steps.push_back([&] { stillOpen = PropSheetCurrentPage(dialog->GetSheet()) == Page(2); });
        steps.push_back([&] { Press(IDCANCEL); });
        Run("system", steps);
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        const std::string text = boxes.shown().back().text;
        EXPECT_NE(text.find("セーブデータの保存先を設定ファイルに書き込めませんでした。"), std::string::npos) << text;
        // The file, then why (the system's words: permission denied, or
        // not permitted where the folder is held by the file system).
        const std::string named = "\t" + temp.File("settings/config.cfg") + "\n\t(";
        const size_t why = text.find(named);
        ASSERT_NE(why, std::string::npos) << text;
        EXPECT_GT(text.size(), why + named.size() + 1);
        EXPECT_EQ(text.back(), ')');
        // The system log says it too.
        ResetLogFileForTesting(SystemLog);
        const std::string log = temp.Read("logs/" + SystemLog.fileName);
        EXPECT_NE(log.find("settings: config/savedest could not be written into the settings file " +
                           temp.File("settings/config.cfg") + " ("),
                  std::string::npos)
            << log;
        EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kMyGames);
        EXPECT_EQ(Folder()->GetFolder(), start);
        EXPECT_FALSE(LockFreeIn(start)) << "the lock stays in the folder in force";
        if (std::string(c.name) == "a folder typed") {
            EXPECT_TRUE(FilesIn(chosen).empty()) << "the lock file the move made there goes with it";
        }
        EXPECT_TRUE(LockFreeIn(chosen));
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), globalSave);
        EXPECT_EQ(temp.Read("settings/config.cfg"), "[config]\r\nsavedest=<mygame>\r\n");
    }
    readOnly.reset();
    // Once the file can be written again, the same move is taken.
    Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, chosen); }, [&] { Press(IDOK); }});
    EXPECT_EQ(SaveDest(), chosen);
    EXPECT_FALSE(LockFreeIn(chosen));
    EXPECT_TRUE(LockFreeIn(start));
}

// A move the sheet refuses while no lock is held (the folder in force
// could not be made at start, nor while the sheet is open) leaves that
// folder in force, and the one the lock is kept for: once it can be made,
// the next save takes its lock there. The folder the other copy holds keeps
// what it wrote.
TEST_F(ConfigDialogTest, ARefusedMoveWhileNothingIsHeldLeavesTheFolderInForceLocked)
{
    const char kName[] = "ZelvaranTrialWeb_APP";
    const std::string inForce = Folder()->GetFolder();
    const std::string inTheWay = inForce.substr(0, inForce.size() - 1);
    ASSERT_TRUE(FileRemoveTree(inForce.c_str()));
    ASSERT_TRUE(FileReplace(inTheWay.c_str(), "x", 1));
    ASSERT_EQ(Folder()->LockSaveFolder(kName), InstanceLock::Result::Failed);
    const std::string held = temp.File("held");
    std::filesystem::create_directories(held);
    temp.Write("held/gsave.dat", "the other copy's read marks");
    InstanceLock other;
    ASSERT_EQ(other.AcquireInFolder(held, kName), InstanceLock::Result::Acquired);

    const size_t boxesBefore = boxes.shown().size();
    Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, held); }, [&] { Press(IDOK); },
                   [&] { Press(IDCANCEL); }});
    ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
    EXPECT_NE(boxes.shown().back().text.find("別に起動しているゲーム"), std::string::npos);
    EXPECT_EQ(SaveDest(), "<mygame>");
    EXPECT_EQ(Folder()->GetMode(), VeskSpecialFolder::kMyGames);
    EXPECT_EQ(Folder()->GetFolder(), inForce);

    ASSERT_TRUE(FileRemoveTree(inTheWay.c_str()));
    EXPECT_EQ(Folder()->GetPath("qsave01.sav"), inForce + "qsave01.sav");
    EXPECT_FALSE(LockFreeIn(inForce)) << "the folder in force is locked once it is made";
    EXPECT_EQ(temp.Read("held/gsave.dat"), "the other copy's read marks");
}

// A custom folder the start-up left for the default one stays left when
// the sheet is confirmed unchanged, also once what kept it out is gone (its
// lock file, planted by another program, removed; the folder made, as a
// disk mounted after the start): no box, the sheet closes, the default
// folder stays in force with its lock, the setting stays as written, and
// the folder's own global save and suspended game are not touched (the
// session's global save went on in the default folder). The next start
// tries it again.
TEST_F(ConfigDialogTest, AFolderLeftAtStartStaysLeftWhenNothingChanged)
{
    const char kName[] = "ZelvaranTrialWeb_APP";
    const struct {
        const char* name;
        bool lockInTheWay;  // at start; else the folder was not there
        bool goneSinceStart; // what kept it out is gone when the sheet opens
    } cases[] = {
        {"its lock file in the way", true, false},
        {"its lock file removed since the start", true, true},
        {"not there at the start, made since", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string left = temp.File(std::string("left-") + (c.lockInTheWay ? "lock" : "missing") +
                                           (c.goneSinceStart ? "-gone" : ""));
        std::filesystem::create_directories(left);
        // Another program's folder at the lock file's name.
        const std::string lockFile = InstanceLock::FolderLockFilePath(left, kName);
        if (c.lockInTheWay) {
            ASSERT_TRUE(std::filesystem::create_directory(lockFile));
        }
        app->GetSettingsFile().WriteValue("config/savedest", left);
        // As the start-up left it: the default folder in force, its lock
        // held; the custom path kept when the folder was there.
        if (c.lockInTheWay)
            Folder()->SetMode(VeskSpecialFolder::kCustom, left.c_str());
        Folder()->ChooseMode(VeskSpecialFolder::kMyGames, nullptr);
        ASSERT_EQ(Folder()->LockSaveFolder(kName), InstanceLock::Result::Acquired);
        const std::string inForce = Folder()->GetFolder();
        const std::string globalSave = inForce + "gsave.dat";
        SetTreeString(root.Get(), "global_savedata/filename", globalSave.c_str());
        // What the folder holds of its own play.
        ref_ptr<IGCDBNode> own = CreateCDBNode();
        Play(own.Get(), 7, "浜辺", "渚");
        ASSERT_NO_FATAL_FAILURE(WriteGlobalSave(left + "/gsave.dat", own.Get()));
        temp.Write(left + "/abort202401010000000.sav", "its suspended game");
        if (c.lockInTheWay && c.goneSinceStart)
            std::filesystem::remove(lockFile);
        const std::map<std::string, std::string> before = FilesIn(left);
        Play(player->GetGlobalNode(), 3, "砂浜", "波");

        const size_t boxesBefore = boxes.shown().size();
        bool stillOpen = false;
        Run("system", {[&] { Press(IDOK); },
                       [&] { stillOpen = dialog->GetSheet() != nullptr && IsWindow(dialog->GetSheet()); },
                       [&] {
                           if (stillOpen)
                               Press(IDCANCEL);
                       }});
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(boxes.shown().size(), boxesBefore);
        EXPECT_EQ(SaveDest(), left);
        EXPECT_EQ(Folder()->GetFolder(), inForce);
        EXPECT_FALSE(LockFreeIn(inForce));
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), globalSave);
        EXPECT_EQ(Played(player->GetGlobalNode()), "3 砂浜 波");
        EXPECT_EQ(Played(ReadGlobalSave(globalSave).Get()), "3 砂浜 波");
        EXPECT_EQ(FilesIn(left), before) << "the folder left is not touched";
        if (c.goneSinceStart) {
            EXPECT_TRUE(LockFreeIn(left)) << "the next start can take it";
        }
    }
}

// A move through the sheet onto a folder that holds a global save of its
// own (a backup, an earlier install's folder): the session takes it as a
// start there would, before anything is written there, and the player is
// told once, in a box naming both folders. The folder's read marks and
// names stay (the settings the player confirmed in the sheet go with the
// session); the session's own stay in the global save of the folder it
// came from. The next start there reads the folder's.
TEST_F(ConfigDialogTest, AMoveOntoAFolderWithAGlobalSaveTakesItAndTellsThePlayer)
{
    namespace fs = std::filesystem;
    const char kName[] = "ZelvaranTrialWeb_APP";
    const std::string appName = "Zelvaran (Zelvaran Trial) Ondrel Soft";
    SetTreeString(root.Get(), "app/name", appName.c_str());
    SetTreeString(player->GetGlobalNode(), "app/name", appName.c_str());
    const std::string typed = temp.File("backup");
    const std::string savedGames = temp.File("data/Ondrel Soft/Zelvaran");
    struct Case {
        const char* name;
        std::string folder; // holding the global save
        std::vector<std::function<void()>> choose;
        bool needsSavedGames;
    };
    const Case cases[] = {
        {"a folder typed", typed, {[&] { Click(2, 1305); }, [&] { Type(2, 1307, typed); }}, false},
        {"a folder typed, applied before OK",
         typed,
         {[&] { Click(2, 1305); }, [&] { Type(2, 1307, typed); }, [&] { Press(ID_APPLY_NOW); }},
         false},
        {"the saved-games folder", savedGames, {[&] { Click(2, 1304); }}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsSavedGames && !Folder()->SupportsSavedGames())
            continue;
        // The session in its own folder, with its own play and settings.
        app->GetSettingsFile().WriteValue("config/savedest", "<mygame>");
        Folder()->ChooseMode(VeskSpecialFolder::kMyGames, nullptr);
        ASSERT_EQ(Folder()->LockSaveFolder(kName), InstanceLock::Result::Acquired);
        const std::string from = Folder()->GetFolder();
        SetTreeString(root.Get(), "global_savedata/filename", (from + "gsave.dat").c_str());
        Play(player->GetGlobalNode(), 3, "砂浜", "波");
        SetTreeInt(Config(), "sound/se", -2);
        fs::remove(from + "gsave.dat");
        // The folder's own.
        fs::remove_all(c.folder);
        fs::create_directories(c.folder);
        ref_ptr<IGCDBNode> own = CreateCDBNode();
        SetTreeString(own.Get(), "app/name", appName.c_str());
        Play(own.Get(), 7, "浜辺", "渚");
        SetTreeInt(own.Get(), "config/v2.0/sound/se", -9);
        ASSERT_NO_FATAL_FAILURE(WriteGlobalSave(c.folder + "/gsave.dat", own.Get()));

        const size_t boxesBefore = boxes.shown().size();
        std::string playedOnApply;
        // A setting changed in the same sheet.
        std::vector<std::function<void()>> steps = {[&] { ShowPageNow(3); }, [&] { Slide(3, 1402, -6, true); },
                                                    [&] { ShowPageNow(2); }};
        steps.insert(steps.end(), c.choose.begin(), c.choose.end());
        steps.push_back([&] { playedOnApply = Played(player->GetGlobalNode()); });
        steps.push_back([&] { Press(IDOK); });
        Run("system", steps);

        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        const ScriptedMessageBoxes::Shown& told = boxes.shown().back();
        EXPECT_EQ(told.caption, app->GetIdentity().caption);
        EXPECT_EQ(told.type, MB_OK | MB_ICONINFORMATION);
        EXPECT_NE(told.text.find("ゲームの記録（既読のテキスト、主人公の名前など）を読み込みました"), std::string::npos)
            << told.text;
        EXPECT_NE(told.text.find("\t" + c.folder + "/\n"), std::string::npos) << told.text;
        EXPECT_NE(told.text.find("これまでの記録は元のフォルダに残っています。\n\t" + WithSlashes(from)),
                  std::string::npos)
            << told.text;
        if (std::string(c.name).find("applied") != std::string::npos) {
            EXPECT_EQ(playedOnApply, "7 浜辺 渚") << "taken on the apply";
        }
        // The session goes on with the folder's play and its own settings.
        EXPECT_EQ(Played(player->GetGlobalNode()), "7 浜辺 渚");
        EXPECT_EQ(ConfigInt("sound/se"), -6);
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), Folder()->GetPath("gsave.dat"));
        EXPECT_EQ(WithSlashes(Folder()->GetFolder()), c.folder + "/");
        // On disk: the folder's play in its global save, with the settings
        // confirmed; the session's in the folder it came from.
        ref_ptr<IGCDBNode> there = ReadGlobalSave(c.folder + "/gsave.dat");
        EXPECT_EQ(Played(there.Get()), "7 浜辺 渚");
        EXPECT_EQ(TreeInt(there.Get(), "config/v2.0/sound/se"), -6);
        EXPECT_EQ(Played(ReadGlobalSave(from + "gsave.dat").Get()), "3 砂浜 波");
        EXPECT_FALSE(LockFreeIn(c.folder));
        EXPECT_TRUE(LockFreeIn(from));
    }
}

// A move onto a folder whose global save cannot be taken whole (damaged,
// another application's, unreadable, a link to a damaged file, a pipe) is
// refused: a box names the file and why, the sheet stays open, and the
// folder is left as it was: no copy is made, nothing is written over its
// files, and the lock file the move made there to read its global save
// goes again with the move (one an earlier session left there stays). The
// session's folder, lock, global save and settings stay as they were. The
// superuser has the permissions hold for it while a case runs.
TEST_F(ConfigDialogTest, AMoveOntoAFolderWhoseGlobalSaveCannotBeTakenIsRefusedAndLeavesItAsItWas)
{
    namespace fs = std::filesystem;
    const char kName[] = "ZelvaranTrialWeb_APP";
    const std::string appName = "Zelvaran (Zelvaran Trial) Ondrel Soft";
    SetTreeString(root.Get(), "app/name", appName.c_str());
    SetTreeString(player->GetGlobalNode(), "app/name", appName.c_str());
    ASSERT_EQ(Folder()->LockSaveFolder(kName), InstanceLock::Result::Acquired);
    const std::string from = Folder()->GetFolder();
    SetTreeString(root.Get(), "global_savedata/filename", (from + "gsave.dat").c_str());
    Play(player->GetGlobalNode(), 3, "砂浜", "波");
    const std::string target = temp.File("target");
    const std::string elsewhere = temp.File("elsewhere");
    fs::create_directories(elsewhere);
    temp.Write("elsewhere/notasave", "not a sealed tree either");
    enum class Kind { Damaged, OtherApplication, Unreadable, LinkToDamaged, Pipe };
    const struct {
        const char* name;
        Kind kind;
        bool earlierLockFile;
        const char* why;
    } cases[] = {
        {"damaged", Kind::Damaged, false, "(ファイルが壊れています)"},
        {"another application's", Kind::OtherApplication, false, "(このゲームのデータではありません)"},
        {"unreadable", Kind::Unreadable, false, "(ファイルを読み込めません)"},
        {"a link to a damaged file", Kind::LinkToDamaged, false, "(ファイルが壊れています)"},
        {"a pipe", Kind::Pipe, false, "(ファイルを読み込めません)"},
        {"damaged, with an earlier session's lock file", Kind::Damaged, true, "(ファイルが壊れています)"},
    };
    std::string skipped; // a row this account cannot set up
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PermissionsHold hold;
        fs::remove_all(target);
        fs::create_directories(target);
        const std::string file = target + "/gsave.dat";
        switch (c.kind) {
        case Kind::Damaged:
            temp.Write("target/gsave.dat", "not a sealed tree");
            break;
        case Kind::OtherApplication:
        case Kind::Unreadable: {
            ref_ptr<IGCDBNode> own = CreateCDBNode();
            SetTreeString(own.Get(), "app/name", "Another Game");
            Play(own.Get(), 7, "浜辺", "渚");
            ASSERT_NO_FATAL_FAILURE(WriteGlobalSave(file, own.Get()));
            break;
        }
        case Kind::LinkToDamaged:
            fs::create_symlink(elsewhere + "/notasave", file);
            break;
        case Kind::Pipe:
            ASSERT_TRUE(MakeNamedPipe(file));
            break;
        }
        if (c.earlierLockFile) {
            InstanceLock earlier;
            ASSERT_EQ(earlier.AcquireInFolder(target, kName), InstanceLock::Result::Acquired);
        }
        // The bytes as they are, read before the mode is taken away.
        const std::map<std::string, std::string> before = FilesIn(target);
        if (c.kind == Kind::Unreadable) {
            fs::permissions(file, fs::perms::none);
            if (std::ifstream(file).good()) {
                fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
                skipped = c.name; // the permissions do not hold for this account
                continue;
            }
        }
        const size_t boxesBefore = boxes.shown().size();
        bool stillOpen = false;
        Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, target); }, [&] { Press(IDOK); },
                       [&] { stillOpen = PropSheetCurrentPage(dialog->GetSheet()) == Page(2); },
                       [&] { Press(IDCANCEL); }});
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        const std::string text = boxes.shown().back().text;
        EXPECT_NE(text.find("指定されたフォルダにあるゲームの記録を読み込めないため、保存先に指定できません。"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\t" + file + "\n\t" + c.why), std::string::npos) << text;
        if (c.kind == Kind::Unreadable)
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(FilesIn(target), before) << "the folder is left as it was";
        EXPECT_EQ(temp.Read("elsewhere/notasave"), "not a sealed tree either");
        EXPECT_EQ(SaveDest(), "<mygame>");
        EXPECT_EQ(Folder()->GetFolder(), from);
        EXPECT_FALSE(LockFreeIn(from));
        EXPECT_TRUE(LockFreeIn(target));
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), from + "gsave.dat");
        EXPECT_EQ(Played(player->GetGlobalNode()), "3 砂浜 波");
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the row \"" << skipped << "\" needs an account the permissions hold for";
}

// The sheet over a session of the game, whose global save and those of the
// folders it moves to are this game's (their application names agree).
class SaveFolderMoveTest : public ConfigDialogTest {
protected:
    void SetUp() override
    {
        ConfigDialogTest::SetUp();
        if (IsSkipped())
            return;
        SetTreeString(root.Get(), "app/name", kAppName);
        SetTreeString(player->GetGlobalNode(), "app/name", kAppName);
    }

    // The session in a folder, as a start there leaves it: the settings
    // name it, it is in force with its lock, and the session's global save
    // is its. The global save's path.
    std::string StartIn(const std::string& folder)
    {
        app->GetSettingsFile().WriteValue("config/savedest", folder.empty() ? "<mygame>" : folder);
        if (folder.empty())
            Folder()->ChooseMode(VeskSpecialFolder::kMyGames, nullptr);
        else
            Folder()->SetMode(VeskSpecialFolder::kCustom, folder.c_str());
        EXPECT_EQ(Folder()->LockSaveFolder(kLockName), InstanceLock::Result::Acquired);
        const std::string globalSave = Folder()->GetPath("gsave.dat");
        SetTreeString(root.Get(), "global_savedata/filename", globalSave.c_str());
        return globalSave;
    }

    // A folder's own global save, from an earlier play there.
    void WriteOwnGlobalSave(const std::string& folder, int32_t mark, const char* first, const char* last)
    {
        ref_ptr<IGCDBNode> own = CreateCDBNode();
        SetTreeString(own.Get(), "app/name", kAppName);
        Play(own.Get(), mark, first, last);
        WriteGlobalSave(folder + "/gsave.dat", own.Get());
    }

    // A folder of the test, made.
    std::string MadeFolder(const std::string& name)
    {
        std::filesystem::create_directories(temp.File(name));
        return temp.File(name);
    }

    // Whether the sheet is still open (a refusal keeps it so).
    bool SheetOpen() { return dialog->GetSheet() != nullptr && IsWindow(dialog->GetSheet()); }

    static constexpr char kLockName[] = "ZelvaranTrialWeb_APP";
    static constexpr char kAppName[] = "Zelvaran (Zelvaran Trial) Ondrel Soft";
};

// What the box shows is what counts. After an apply that moved the folder,
// the box shows the folder now in force, as the disk names it, and that is
// what a later apply takes as unchanged: the folder the box first showed,
// typed back as it was shown, is a move back to it (the settings name it,
// its lock is the session's, its global save the one written from now on,
// and the session's own is in it for the next start). Left as the apply
// showed it, nothing moves again.
TEST_F(SaveFolderMoveTest, AFolderTypedBackAfterAnApplyIsAMoveBack)
{
    const struct {
        const char* name;
        bool typedBack;
    } cases[] = {
        {"the first folder typed back as the box first showed it", true},
        {"the box left as the apply showed it", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string x = MadeFolder("x" + std::to_string(n));
        const std::string y = MadeFolder("y" + std::to_string(n++));
        StartIn(x);
        Play(player->GetGlobalNode(), 3, "砂浜", "波");

        std::string atOpen;
        std::string afterApply;
        bool movedOnApply = false;
        Run("system", {[&] { atOpen = Text(2, 1307); }, [&] { Type(2, 1307, y); }, [&] { Press(ID_APPLY_NOW); },
                       [&] {
                           afterApply = Text(2, 1307);
                           movedOnApply = WithSlashes(Folder()->GetFolder()) == y + "/";
                       },
                       [&] {
                           if (c.typedBack)
                               Type(2, 1307, atOpen);
                       },
                       [&] { Press(IDOK); }});
        EXPECT_EQ(atOpen, x + "/");
        EXPECT_TRUE(movedOnApply);
        EXPECT_EQ(afterApply, y + "/") << "the box shows the folder in force";
        const std::string inForce = c.typedBack ? x : y;
        const std::string left = c.typedBack ? y : x;
        EXPECT_EQ(WithSlashes(Folder()->GetFolder()), inForce + "/");
        EXPECT_EQ(SaveDest(), c.typedBack ? atOpen : y);
        EXPECT_FALSE(LockFreeIn(inForce));
        EXPECT_TRUE(LockFreeIn(left));
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), Folder()->GetPath("gsave.dat"));
        // The next start, in the folder the settings name, reads the
        // session's play.
        EXPECT_EQ(Played(ReadGlobalSave(inForce + "/gsave.dat").Get()), "3 砂浜 波");
    }
}

// A folder the settings file names comes into force only by a move. The
// file changed during play (by hand, by another program) to name another
// folder Y that holds a global save of its own: OK on the page left
// unchanged leaves the folder in force as it is, with its lock and its
// global save, without a box, and writes nothing into Y (its read marks
// stay 9; the session's 5 go into the folder in force). The settings keep
// what the file says: the next start takes Y, with its own marks.
TEST_F(SaveFolderMoveTest, AFolderTheSettingsFileNamesDuringPlayComesIntoForceOnlyByAMove)
{
    const struct {
        const char* name;
        bool whileOpen;
    } cases[] = {
        {"changed before the sheet opens", false},
        {"changed while the sheet is open", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string x = MadeFolder("x" + std::to_string(n));
        const std::string y = MadeFolder("y" + std::to_string(n++));
        const std::string globalSave = StartIn(x);
        Play(player->GetGlobalNode(), 5, "砂浜", "波");
        ASSERT_NO_FATAL_FAILURE(WriteOwnGlobalSave(y, 9, "浜辺", "渚"));
        const std::map<std::string, std::string> before = FilesIn(y);
        const auto nameY = [&] { temp.Write("config.cfg", "[config]\r\nsavedest=" + y + "\r\n"); };
        if (!c.whileOpen)
            nameY();

        const size_t boxesBefore = boxes.shown().size();
        Run("system", {[&] {
                           if (c.whileOpen)
                               nameY();
                       },
                       [&] { Press(IDOK); }});
        EXPECT_EQ(boxes.shown().size(), boxesBefore);
        EXPECT_EQ(WithSlashes(Folder()->GetFolder()), x + "/");
        EXPECT_EQ(FilesIn(y), before) << "nothing of the session's goes into Y";
        EXPECT_FALSE(LockFreeIn(x));
        EXPECT_TRUE(LockFreeIn(y));
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), globalSave);
        EXPECT_EQ(Played(player->GetGlobalNode()), "5 砂浜 波");
        EXPECT_EQ(Played(ReadGlobalSave(globalSave).Get()), "5 砂浜 波");
        EXPECT_EQ(SaveDest(), y);
        // The next start takes Y, and reads its own marks.
        EXPECT_EQ(Played(ReadGlobalSave(y + "/gsave.dat").Get()), "9 浜辺 渚");
    }
}

// Settings held for the run (the settings file in the game's folder too
// large to read): the start could not record its choice of the standard
// folder, so the file names none. The page shows that folder in force as
// it is (its radio button, the box disabled), and an OK with the folder
// unchanged, however it is spelled, goes through: the sound page's change
// takes effect, the folder in force keeps its lock, nothing goes into the
// file. A real move is refused in a box naming the file whole, as the
// start names it; the folder it was to go to is left as it was, and the
// folder in force stays locked.
TEST_F(SaveFolderMoveTest, SettingsHeldForTheRunTakeAnOkThatMovesNothing)
{
    namespace fs = std::filesystem;
    const std::string working = FileGetWorkingFolder();
    ASSERT_TRUE(FileSetWorkingFolder(temp.path().c_str()));
    temp.Write("config.cfg", "the settings file, too large to read");
    ConfigInfo held;
    held.HoldForThisRun("config.cfg", "設定ファイルとしては大きすぎます");
    app->GetSettingsFile() = held;
    // As the start leaves it: the standard folder in force, with its lock.
    const int32_t standard =
        Folder()->SupportsSavedGames() ? VeskSpecialFolder::kSavedGames : VeskSpecialFolder::kMyGames;
    Folder()->ChooseMode(standard, nullptr);
    ASSERT_EQ(Folder()->LockSaveFolder(kLockName), InstanceLock::Result::Acquired);
    const std::string inForce = WithSlashes(Folder()->GetFolder());
    const std::string globalSave = Folder()->GetPath("gsave.dat");
    SetTreeString(root.Get(), "global_savedata/filename", globalSave.c_str());
    fs::create_directory_symlink(inForce, temp.File("link"));

    struct Case {
        const char* name;
        std::vector<std::function<void()>> choose;
    };
    const Case cases[] = {
        {"the page left as it shows", {}},
        {"the standard folder typed as a custom one", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, inForce); }}},
        {"a link to it typed", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, temp.File("link")); }}},
    };
    int volume = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder()->ChooseMode(standard, nullptr);
        ASSERT_EQ(Folder()->LockSaveFolder(kLockName), InstanceLock::Result::Acquired);
        --volume;
        const size_t boxesBefore = boxes.shown().size();
        int checked = 0;
        bool edit = true;
        std::string shown;
        bool stillOpen = false;
        std::vector<std::function<void()>> steps = {[&] {
            for (int id = 1303; id <= 1305; ++id) {
                if (SendDlgItemMessageA(Page(2), id, BM_GETCHECK, 0, 0) == BST_CHECKED)
                    checked = checked == 0 ? id : -1;
            }
            edit = IsWindowEnabled(Item(2, 1307));
            shown = Text(2, 1307);
        }};
        steps.insert(steps.end(), c.choose.begin(), c.choose.end());
        steps.push_back([&] { ShowPageNow(3); });
        steps.push_back([&] { Slide(3, 1400, volume, true); });
        steps.push_back([&] { Press(IDOK); });
        steps.push_back([&] {
            stillOpen = SheetOpen();
            if (stillOpen)
                Press(IDCANCEL);
        });
        Run("system", steps);
        EXPECT_EQ(checked, standard == VeskSpecialFolder::kSavedGames ? 1304 : 1303);
        EXPECT_FALSE(edit);
        EXPECT_EQ(shown, inForce);
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(boxes.shown().size(), boxesBefore) << (boxes.shown().empty() ? "" : boxes.shown().back().text);
        EXPECT_EQ(ConfigInt("sound/master"), volume) << "the change takes effect";
        EXPECT_EQ(FileCanonicalPath(Folder()->GetFolder().c_str()), FileCanonicalPath(inForce.c_str()));
        EXPECT_FALSE(LockFreeIn(inForce)) << "the folder in force stays locked";
        EXPECT_TRUE(fs::exists(InstanceLock::FolderLockFilePath(inForce, kLockName)));
        EXPECT_EQ(temp.Read("config.cfg"), "the settings file, too large to read");
        EXPECT_EQ(SaveDest(), "");
        EXPECT_EQ(FileCanonicalPath(TreeString(root.Get(), "global_savedata/filename").c_str()),
                  FileCanonicalPath(globalSave.c_str()));
    }

    // A real move: refused, naming the file whole.
    const std::string elsewhere = MadeFolder("elsewhere");
    const std::string globalSaveBefore = TreeString(root.Get(), "global_savedata/filename");
    const size_t boxesBefore = boxes.shown().size();
    bool stillOpen = false;
    Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, elsewhere); }, [&] { Press(IDOK); },
                   [&] {
                       stillOpen = SheetOpen();
                       if (stillOpen)
                           Press(IDCANCEL);
                   }});
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
    EXPECT_EQ(boxes.shown().back().text,
              "セーブデータの保存先を設定ファイルに書き込めませんでした。保存先は変更されません。\n\t" +
                  temp.File("config.cfg") + "\n\t(設定ファイルとしては大きすぎます)");
    EXPECT_TRUE(FilesIn(elsewhere).empty()) << "nothing of the move stays there";
    EXPECT_TRUE(LockFreeIn(elsewhere));
    EXPECT_FALSE(LockFreeIn(inForce)) << "the folder in force stays locked";
    EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), globalSaveBefore);
    EXPECT_EQ(temp.Read("config.cfg"), "the settings file, too large to read");
    ASSERT_TRUE(FileSetWorkingFolder(working.c_str()));
}

// A suspend save as the game writes its header (all that the listing of
// suspended games reads): of the application named, of the kind "abort".
static void WriteSuspendSave(const std::string& path, const char* appName)
{
    SaveDataHeader header;
    InitSaveHeader(&header, appName, "abort");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header.bytes), SaveDataHeader::kSize);
}

// A move onto a folder holding a suspended game: the move's box says the
// folder holds one, from when (the time its name records), and that the
// session's next suspend (the quit's too) replaces it; with a global save
// there as well, after what it says of that. The move itself deletes
// nothing of it. A copy the player made under a name of their own is no
// game a suspend replaces, and the box does not speak of it.
TEST_F(SaveFolderMoveTest, AMoveOntoAFolderWithASuspendedGameSaysItWillBeReplaced)
{
    const std::string said = "保存先のフォルダには、中断したゲーム（2024/01/01 09:30:00 に中断）があります。";
    const std::string replaced = "\n今のゲームを中断すると（ゲームを終了したときも含みます）、"
                                 "この中断したゲームは今のゲームに置き換えられます。";
    const struct {
        const char* name;
        bool globalSave;
        const char* suspendSave;
        bool told;
    } cases[] = {
        {"a suspended game and a global save", true, "abort202401010930000.sav", true},
        {"a suspended game alone", false, "abort202401010930000.sav", true},
        {"the player's copy of a suspended game", false, "abort-before-the-storm.sav", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartIn("");
        const std::string target = MadeFolder("suspended" + std::to_string(n++));
        if (c.globalSave) {
            ASSERT_NO_FATAL_FAILURE(WriteOwnGlobalSave(target, 7, "浜辺", "渚"));
        }
        WriteSuspendSave(target + "/" + c.suspendSave, kAppName);
        const std::string suspended = temp.Read(target + "/" + c.suspendSave);

        const size_t boxesBefore = boxes.shown().size();
        Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, target); }, [&] { Press(IDOK); }});
        EXPECT_EQ(WithSlashes(Folder()->GetFolder()), target + "/");
        EXPECT_EQ(temp.Read(target + "/" + c.suspendSave), suspended) << "the move deletes nothing of it";
        if (!c.told) {
            EXPECT_EQ(boxes.shown().size(), boxesBefore);
            continue;
        }
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        const ScriptedMessageBoxes::Shown& told = boxes.shown().back();
        EXPECT_EQ(told.type, MB_OK | MB_ICONWARNING);
        EXPECT_EQ(told.caption, app->GetIdentity().caption);
        if (c.globalSave) {
            EXPECT_EQ(told.text.rfind("保存先のフォルダにあったゲームの記録", 0), 0u) << told.text;
            EXPECT_NE(told.text.find("\n" + said + replaced), std::string::npos) << told.text;
        } else {
            EXPECT_EQ(told.text, said + "\n\t" + target + "/" + replaced);
        }
    }
}

// A move onto a folder whose global save this account cannot replace (a
// folder in its place here, or a link to one, which every write refuses as
// it refuses a folder; another account's file in a shared folder with the
// sticky bit is the scenario's, run as another account) is refused before
// anything changes, as a damaged one is: every session there would fail
// to write its read marks. The box names the file and why, the sheet stays
// open, the folder is left as it was, and the session's global save goes
// on in the folder in force, where the next start reads it.
TEST_F(SaveFolderMoveTest, AMoveOntoAGlobalSaveThisAccountCannotReplaceIsRefused)
{
    const std::string globalSave = StartIn("");
    const std::string from = Folder()->GetFolder();
    const std::string elsewhere = MadeFolder("elsewhere");
    temp.Write("elsewhere/inside", "another program's");
    const struct {
        const char* name;
        bool link;
    } cases[] = {
        {"a folder at the name", false},
        {"a link to a folder at the name", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = MadeFolder("target" + std::to_string(n++));
        if (c.link) {
            std::filesystem::create_directory_symlink(elsewhere, target + "/gsave.dat");
        } else {
            std::filesystem::create_directories(target + "/gsave.dat");
            temp.Write(target + "/gsave.dat/inside", "another program's");
        }
        Play(player->GetGlobalNode(), 3 + n, "砂浜", "波");
        const std::map<std::string, std::string> before = FilesIn(target);
        const std::map<std::string, std::string> beforeElsewhere = FilesIn(elsewhere);
        const size_t boxesBefore = boxes.shown().size();
        bool stillOpen = false;
        Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, target); }, [&] { Press(IDOK); },
                       [&] { stillOpen = SheetOpen(); }, [&] { Press(IDCANCEL); }});
        EXPECT_TRUE(stillOpen);
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        EXPECT_EQ(boxes.shown().back().text,
                  "指定されたフォルダにあるゲームの記録は、このユーザーでは書き換えられないため、"
                  "保存先に指定できません。別のフォルダを指定してください。\n\t" +
                      target + "/gsave.dat\n\t(Is a directory)");
        EXPECT_EQ(FilesIn(target), before);
        EXPECT_EQ(FilesIn(elsewhere), beforeElsewhere);
        EXPECT_EQ(temp.Read(target + "/gsave.dat/inside"), "another program's");
        EXPECT_EQ(SaveDest(), "<mygame>");
        EXPECT_EQ(Folder()->GetFolder(), from);
        EXPECT_FALSE(LockFreeIn(from));
        EXPECT_TRUE(LockFreeIn(target));
        // The session's read marks go on into the folder in force, and the
        // next start there reads them.
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), globalSave);
        ASSERT_EQ(player->SaveGlobalData(), S_OK);
        EXPECT_EQ(Played(ReadGlobalSave(globalSave).Get()), std::to_string(3 + n) + " 砂浜 波");
    }
}

// A move away from a folder that became unwritable during play: the
// session's global save cannot be written there, so the player is asked
// before the move goes on, and told that what this session recorded stays
// in neither folder when the folder moved to has a global save of its own
// (or only in that folder when it has none). Staying (the default) refuses
// the move: the sheet stays open, nothing changes in either folder, and the
// session keeps its marks, which reach the folder once it can be written
// again. Going on moves as any move does.
TEST_F(SaveFolderMoveTest, AMoveAwayFromAFolderThatBecameUnwritableAsksFirst)
{
    const struct {
        const char* name;
        bool globalSaveThere;
        int answer;
        const char* lost;
    } cases[] = {
        {"a folder with a global save, staying", true, IDCANCEL, "今回のプレイで記録した内容はどちらのフォルダにも残りません。"},
        {"a folder without one, staying", false, IDCANCEL, "今回のプレイで記録した内容は新しい保存先にだけ記録され、"},
        {"a folder with a global save, going on", true, IDOK, "どちらのフォルダにも残りません。"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string globalSave = StartIn("");
        const std::string from = Folder()->GetFolder();
        // What the start read there; lines 3 to 7 read since.
        Play(player->GetGlobalNode(), 2, "砂浜", "波");
        ASSERT_EQ(player->SaveGlobalData(), S_OK);
        Play(player->GetGlobalNode(), 7, "砂浜", "波");
        const std::string target = MadeFolder("to" + std::to_string(n++));
        if (c.globalSaveThere) {
            ASSERT_NO_FATAL_FAILURE(WriteOwnGlobalSave(target, 9, "浜辺", "渚"));
        }
        const std::map<std::string, std::string> before = FilesIn(target);
        auto readOnly = std::make_unique<ReadOnlyFolder>(WithSlashes(from));
        if (!readOnly->holds())
            GTEST_SKIP() << "no folder can be made read-only here";

        boxes.Answer(c.answer);
        const size_t boxesBefore = boxes.shown().size();
        bool stillOpen = false;
        Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, target); }, [&] { Press(IDOK); },
                       [&] {
                           stillOpen = SheetOpen();
                           if (stillOpen)
                               Press(IDCANCEL);
                       }});
        ASSERT_GE(boxes.shown().size(), boxesBefore + 1);
        const ScriptedMessageBoxes::Shown& asked = boxes.shown()[boxesBefore];
        EXPECT_EQ(asked.type, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
        EXPECT_EQ(asked.text.rfind("これまでのゲームの記録（既読のテキスト、主人公の名前など）を元のフォルダに"
                                   "保存できませんでした。\n\t" +
                                       WithSlashes(globalSave) + "\n\t(",
                                   0),
                  0u)
            << asked.text;
        EXPECT_NE(asked.text.find(c.lost), std::string::npos) << asked.text;
        EXPECT_NE(asked.text.find("\n保存先を変更しますか？"), std::string::npos) << asked.text;
        if (c.answer == IDOK) {
            EXPECT_FALSE(stillOpen);
            EXPECT_EQ(SaveDest(), target);
            EXPECT_EQ(Played(player->GetGlobalNode()), "9 浜辺 渚") << "as the player was told";
            continue;
        }
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(boxes.shown().size(), boxesBefore + 1) << "no other box";
        EXPECT_EQ(SaveDest(), "<mygame>");
        EXPECT_EQ(Folder()->GetFolder(), from);
        EXPECT_FALSE(LockFreeIn(from));
        EXPECT_EQ(FilesIn(target), before) << "nothing of the move stays there";
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), globalSave);
        EXPECT_EQ(Played(player->GetGlobalNode()), "7 砂浜 波");
        // Writable again: the session's marks reach the folder, and the
        // next start reads them.
        readOnly.reset();
        ASSERT_EQ(player->SaveGlobalData(), S_OK);
        EXPECT_EQ(Played(ReadGlobalSave(globalSave).Get()), "7 砂浜 波");
    }
}

// The lock of the folder in force that cannot be had again once a move is
// taken back: its disk keeps no locks, or it cannot be made now (roads the
// start tells of and plays on).
enum class Unlockable { WithoutLocks, CannotBeMade };

static const char* UnlockableName(Unlockable how)
{
    return how == Unlockable::WithoutLocks ? "OnADiskWithoutLocks" : "ThatCannotBeMade";
}

void PrintTo(Unlockable how, std::ostream* out)
{
    *out << UnlockableName(how);
}

class SaveFolderMoveFromAnUnlockableFolderTest : public SaveFolderMoveTest,
                                                 public ::testing::WithParamInterface<Unlockable> {
};

// A move refused, or one the player stays from, while the lock of the
// folder in force cannot be had leaves no lock in the folder it was to go
// to, on every road: its listing is as it was, and another copy can take
// its lock. The session stays in the folder in force, whose lock is taken
// by the first write once it can be had.
TEST_P(SaveFolderMoveFromAnUnlockableFolderTest, ARefusedMoveLeavesNoLockWhereItWasToGo)
{
    namespace fs = std::filesystem;
    // The settings file in a folder of its own, which a road makes
    // read-only.
    fs::create_directories(temp.File("settings"));
    temp.Write("settings/config.cfg", "[config]\r\nsavedest=<mygame>\r\n");
    app->GetSettingsFile() = ConfigInfo(temp.File("settings/config.cfg"));
    const std::string inForce = Folder()->GetFolder();
    const std::string inTheWay = inForce.substr(0, inForce.size() - 1);
    std::unique_ptr<NoLocksIn> noLocks;
    if (GetParam() == Unlockable::WithoutLocks) {
        noLocks = std::make_unique<NoLocksIn>(inForce);
        ASSERT_EQ(Folder()->LockSaveFolder(kLockName), InstanceLock::Result::Unsupported);
    } else {
        ASSERT_TRUE(FileRemoveTree(inForce.c_str()));
        ASSERT_TRUE(FileReplace(inTheWay.c_str(), "x", 1));
        ASSERT_EQ(Folder()->LockSaveFolder(kLockName), InstanceLock::Result::Failed);
    }
    const std::string globalSave = Folder()->GetPath("gsave.dat");
    SetTreeString(root.Get(), "global_savedata/filename", globalSave.c_str());

    enum class Road { Refused, Stayed, Unrecorded };
    const struct {
        const char* name;
        Road road;
        int answer; // to the question, when the player is asked; else to the box that refuses
        const char* said;
    } roads[] = {
        {"a damaged global save there", Road::Refused, IDOK, "指定されたフォルダにあるゲームの記録を読み込めないため"},
        {"the player stays, the session's global save not written", Road::Stayed, IDCANCEL, "保存先を変更しますか？"},
        {"the settings file cannot record it", Road::Unrecorded, IDOK,
         "セーブデータの保存先を設定ファイルに書き込めませんでした。"},
    };
    int n = 0;
    std::string skipped; // a road this system cannot set up
    for (const auto& r : roads) {
        SCOPED_TRACE(r.name);
        const std::string target = MadeFolder("target" + std::to_string(n++));
        if (r.road == Road::Refused)
            temp.Write(target + "/gsave.dat", "not a sealed tree");
        // The session's global save cannot be written where it is: the
        // folder cannot be made, or a folder lies at its name.
        const bool folderAtGlobalSave = r.road == Road::Stayed && GetParam() == Unlockable::WithoutLocks;
        if (folderAtGlobalSave) {
            fs::remove(WithSlashes(globalSave));
            fs::create_directory(WithSlashes(globalSave));
        }
        std::unique_ptr<ReadOnlyFolder> readOnly;
        if (r.road == Road::Unrecorded) {
            readOnly = std::make_unique<ReadOnlyFolder>(temp.File("settings"));
            if (!readOnly->holds()) {
                skipped = r.name;
                continue;
            }
        }
        const std::map<std::string, std::string> before = FilesIn(target);
        boxes.Answer(r.answer);
        bool stillOpen = false;
        Run("system", {[&] { Click(2, 1305); }, [&] { Type(2, 1307, target); }, [&] { Press(IDOK); },
                       [&] {
                           stillOpen = SheetOpen();
                           if (stillOpen)
                               Press(IDCANCEL);
                       }});
        readOnly.reset();
        if (folderAtGlobalSave)
            fs::remove(WithSlashes(globalSave));
        EXPECT_TRUE(stillOpen);
        ASSERT_FALSE(boxes.shown().empty());
        EXPECT_NE(boxes.shown().back().text.find(r.said), std::string::npos) << boxes.shown().back().text;
        EXPECT_EQ(SaveDest(), "<mygame>");
        EXPECT_EQ(Folder()->GetFolder(), inForce);
        EXPECT_EQ(FilesIn(target), before) << "nothing of the move stays there";
        EXPECT_TRUE(LockFreeIn(target)) << "nor its lock";
        EXPECT_EQ(TreeString(root.Get(), "global_savedata/filename"), globalSave);
    }

    // What kept the lock from the folder in force gone: the next write
    // takes it there.
    noLocks.reset();
    if (GetParam() == Unlockable::CannotBeMade) {
        ASSERT_TRUE(FileRemoveTree(inTheWay.c_str()));
    }
    EXPECT_EQ(Folder()->GetPath("qsave01.sav"), inForce + "qsave01.sav");
    EXPECT_FALSE(LockFreeIn(inForce)) << "the lock is kept for the folder in force";
    if (!skipped.empty())
        GTEST_SKIP() << "the road \"" << skipped << "\": no folder can be made read-only here";
}

INSTANTIATE_TEST_SUITE_P(FolderInForce, SaveFolderMoveFromAnUnlockableFolderTest,
                         ::testing::Values(Unlockable::WithoutLocks, Unlockable::CannotBeMade),
                         [](const ::testing::TestParamInfo<Unlockable>& info) {
                             return std::string(UnlockableName(info.param));
                         });
