// A game played by AppClass::PlayGame on the director's headless stage:
// the fixture title with a two-page script, the real player and the game's
// director; the reader advances whenever a page waits; fades recorded.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "director/harness/DirectorHarness.h"
#include "director/tests/DirectorFakes.h"
#include "game/AppClass.h"
#include "game/AvgTextWindow.h"
#include "game/GameRequests.h"
#include "game/GameUiSeams.h"
#include "game/tests/FixtureTitle.h"
#include "kernel/IGApp.h"
#include "platform/Files.h"
#include "platform/null/ManualClock.h"
#include "platform/tests/TempFolder.h"
#include "scenario/IGScPlayer.h"
#include "scenario/VeskScenario.h"
#include "scenario/tests/ScenarioStateFixture.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskUserFolder.h"

namespace {

VeskObject* MakeFolder(const char* manufacturer, const char* product)
{
    auto* folder = new VeskSpecialFolder;
    folder->SetIdentity(manufacturer, product);
    return folder;
}

class PlayApp : public AppClass {
public:
    // With framesOnStage the game's own frames (and a fade's, one per
    // 25 ms) are the stage's, as when the game runs; else a fade is only
    // recorded.
    void RunFade(int32_t ms) override
    {
        fades.push_back(ms);
        for (int32_t t = 0; framesOnStage && t < ms; t += 25)
            PumpFrame();
    }
    void PumpFrame() override
    {
        if (IGApp* stage = GetCurrentApp(); framesOnStage && stage != nullptr && stage != this)
            stage->PumpFrame();
        else
            AppClass::PumpFrame();
    }
    std::vector<int32_t> fades;
    bool framesOnStage = false;
};

// The first text window on the root job, or null.
AVG_TextWindow* TextWindowOf(VeskJob* job)
{
    AVG_TextWindow* found = nullptr;
    JobEnum it = job->BeginChildren();
    while (VeskJob* child = job->NextChild(it)) {
        if (found == nullptr)
            found = dynamic_cast<AVG_TextWindow*>(child);
        if (found == nullptr)
            found = TextWindowOf(child);
    }
    job->EndChildren(it);
    return found;
}

class PlayGameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldFolder = std::filesystem::current_path();
        ASSERT_TRUE(WriteFixtureTitle(m_temp.path().string()));
        // Two pages, then the end of the script (exit code "").
        const std::string script = "%line%,%seq%,%name%,%text%\r\n1,@t02_entory_trial_web,,\r\n"
                                   "2,,ともえ,一枚目\r\n3,,,二枚目\r\n";
        ASSERT_TRUE(FileReplace(m_temp.File("data.qvd/t02_entory_trial_web.csv").c_str(),
                                reinterpret_cast<const uint8_t*>(script.data()), script.size()));
        std::filesystem::copy_file(m_temp.File("config.org"), m_temp.File("config.cfg"));
        std::filesystem::current_path(m_temp.path());
        setenv("XDG_CONFIG_HOME", m_temp.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", m_temp.File("data").c_str(), 1);
        setenv("HOME", m_temp.path().c_str(), 1);
        SetSpecialFolderMaker(&MakeFolder);
        GetGameUiSeams() = GameUiSeams{};
        GetGameUiSeams().askYesNo = [this](const char* text, int32_t, int32_t) {
            asked.push_back(text);
            return true;
        };
        fakes = InstallFakeSeams();
        AppIdentity identity;
        identity.manufacturer = "Ondrel Soft";
        identity.product = "Zelvaran";
        app->SetAppIdentity(&identity, nullptr);
        app->LoadSettings("config.cfg");
        ASSERT_EQ(app->OnInit(), S_OK);
    }
    void TearDown() override
    {
        harness.onFrame = nullptr;
        app->ReleasePlayer();
        app.Release();
        RemoveFakeSeams();
        GetGameUiSeams() = GameUiSeams{};
        std::filesystem::current_path(m_oldFolder);
    }
    int32_t Line() { return app->GetPlayer()->GetPageNode()->GetOrCreateLong("exec_ptr/lineno")->Get(); }

    TempFolder m_temp;
    std::filesystem::path m_oldFolder;
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness{25};
    std::shared_ptr<InstalledFakes> fakes;
    ref_ptr<PlayApp> app{new PlayApp};
    std::vector<std::string> asked;
};

} // namespace

// A quick save on the first page, a quick load from the second: the run
// ends, fades 1000 ms and goes on from the saved page in the same call (no
// title between), the pending load request taken; the script's end fades
// again and counts no ending.
TEST_F(PlayGameTest, LoadDuringARunFadesAndGoesOnWithoutTheTitle)
{
    std::vector<int32_t> waits;
    bool saved = false;
    bool loaded = false;
    int32_t lastWaitLine = -1;
    harness.onFrame = [&](int32_t) {
        AVG_TextWindow* window = TextWindowOf(harness.Root());
        if (window == nullptr || !window->IsWaitCursorShown() || window->IsEffectRunning())
            return;
        IGScPlayer* player = app->GetPlayer();
        const int32_t line = Line();
        if (line != lastWaitLine || waits.empty())
            waits.push_back(line);
        lastWaitLine = line;
        if (line == 2 && !saved) {
            saved = true;
            player->PostRequest("qsave", "1");
            return;
        }
        if (line == 3 && !loaded) {
            loaded = true;
            lastWaitLine = -1;
            player->PostRequest("qloadex", "qsave01.sav");
            return;
        }
        harness.Input().Tap(0x10000010);
    };
    EXPECT_EQ(app->PlayGame(nullptr), S_OK);
    harness.onFrame = nullptr;
    // Pages 2, 3, then 2 again (the loaded page) and 3 to the end.
    EXPECT_EQ(waits, (std::vector<int32_t>{2, 3, 2, 3}));
    EXPECT_EQ(app->fades, (std::vector<int32_t>{1000, 1000}));
    EXPECT_EQ(asked, (std::vector<std::string>{"クイックロードします。よろしいですか？"}));
    EXPECT_FALSE(app->GetPlayer()->HasLoadRequest());
    EXPECT_EQ(GetExitCount(), 0);
}

// A run that ends without "$exit": a row whose line cell is empty ends the
// label section, the call stack empties and the run ends with the exit code
// "" it began with; PlayGame fades 1000 ms and returns to the title. The
// rows after the blank one are never shown, and no page is left waiting.
TEST_F(PlayGameTest, ARunEndingAtABlankRowGoesBackToTheTitle)
{
    const struct {
        const char* name;
        const char* blank;
    } cases[] = {
        {"a row of empty cells", ",,,"},
        {"an empty line", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string script = std::string("%line%,%seq%,%name%,%text%\r\n1,@t02_entory_trial_web,,\r\n") +
                                   "2,,ともえ,一枚目\r\n" + c.blank + "\r\n4,,,二枚目\r\n";
        ASSERT_TRUE(FileReplace(m_temp.File("data.qvd/t02_entory_trial_web.csv").c_str(),
                                reinterpret_cast<const uint8_t*>(script.data()), script.size()));
        app->ReleasePlayer();
        ASSERT_EQ(app->OnInit(), S_OK);
        app->fades.clear();
        std::vector<int32_t> waits;
        harness.onFrame = [&](int32_t) {
            AVG_TextWindow* window = TextWindowOf(harness.Root());
            if (window == nullptr || !window->IsWaitCursorShown() || window->IsEffectRunning())
                return;
            if (waits.empty() || waits.back() != Line())
                waits.push_back(Line());
            harness.Input().Tap(0x10000010);
        };
        EXPECT_EQ(app->PlayGame(nullptr), S_OK);
        harness.onFrame = nullptr;
        EXPECT_EQ(waits, std::vector<int32_t>{2});
        EXPECT_EQ(app->fades, std::vector<int32_t>{1000});
        EXPECT_TRUE(app->GetPlayer()->IsCallStackEmpty());
        harness.PumpFrame();
        EXPECT_EQ(TextWindowOf(harness.Root()), nullptr) << "the page's window is gone";
        EXPECT_EQ(GetExitCount(), 0);
    }
}

// Every capture is taken inside a run, so a save holds the position it was
// made at. One whose call stack is empty (captured here outside any run)
// would end the loaded game at once and show the title without a word; it
// fails to load with the game's message, as a save whose position cannot
// be entered does, and nothing is run.
TEST_F(PlayGameTest, ASaveWithoutAPositionFailsToLoadWithTheGamesMessage)
{
    std::vector<std::string> shown;
    GetGameUiSeams().showMessageBox = [&](const char* text, int32_t, int32_t) { shown.push_back(text); };
    IGScPlayer* player = app->GetPlayer();
    ASSERT_TRUE(player->IsCallStackEmpty());
    ASSERT_EQ(player->CaptureSaveState(), S_OK);
    // Where the game looks for it (the working folder when this run has no
    // save folder of its own).
    ASSERT_EQ(player->WriteSaveFile((GameSaveFolder() + "save01.sav").c_str(), nullptr), S_OK);
    // A page shown would be read on, so that a run ends and the test with it.
    bool ran = false;
    harness.onFrame = [&](int32_t) {
        ran = true;
        harness.Input().Tap(0x10000010);
    };
    EXPECT_EQ(app->PlayGame("save01.sav"), VESK_E_FAIL);
    harness.onFrame = nullptr;
    EXPECT_EQ(shown, std::vector<std::string>{"ロードに失敗しました。\nファイルが壊れている可能性があります"});
    EXPECT_FALSE(ran);
    EXPECT_TRUE(app->fades.empty());
}

namespace {

// The suspend saves in the folder: the line each goes on from (-1 when it
// does not read), then removed.
std::vector<int32_t> TakeSuspendSaves(IGScPlayer* player, const std::string& folder)
{
    std::vector<int32_t> lines;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("abort", 0) != 0)
            continue;
        SaveDataHeader header;
        ref_ptr<IGCDBNode> body;
        int32_t line = -1;
        // Where the game goes on: the line of the call stack's top.
        if (SUCCEEDED(player->ReadSaveDataFile(entry.path().c_str(), &header, body.ReleaseAndGetAddressOf())))
            for (int32_t i = 0; IGCDBNode* frame = body->GetNode(("sequence/" + std::to_string(i)).c_str()); ++i)
                line = frame->GetOrCreateLong("lineno")->Get();
        lines.push_back(line);
        std::filesystem::remove(entry.path());
    }
    return lines;
}

} // namespace

// A logout at any moment of a quick load, frame by frame from the request
// on until the loaded page waits: the session's keeper (the X server's end,
// the session manager's checkpoint) and the quit (SIGTERM and SIGHUP, which
// the frame pump throws) each write one suspend save of the game in play:
// the one that ran (its page, line 3) until the loaded one has replaced it,
// then the loaded one (line 2), never nothing. The fades pump their frames
// as the game does.
TEST_F(PlayGameTest, ALogoutAtAnyMomentOfAQuickLoadKeepsTheGameInPlay)
{
    const std::string saves = m_temp.File("saves") + "/";
    std::filesystem::create_directories(saves);
    auto prepare = [&] {
        app->framesOnStage = true;
        VeskScenarioTestAccess::SaveFolder(*dynamic_cast<VeskScenario*>(app->GetPlayer())) = saves;
    };
    // The reader's part: a quick save on the first page, a quick load from
    // the second; *posted is the frame of the quick load's request.
    auto reader = [&](bool* saved, int32_t* posted, int32_t frame) {
        AVG_TextWindow* window = TextWindowOf(harness.Root());
        if (window == nullptr || !window->IsWaitCursorShown() || window->IsEffectRunning())
            return false;
        if (Line() == 2 && !*saved) {
            *saved = true;
            app->GetPlayer()->PostRequest("qsave", "1");
        } else if (Line() == 3 && *posted == 0) {
            *posted = frame;
            app->GetPlayer()->PostRequest("qloadex", "qsave01.sav");
        } else {
            harness.Input().Tap(0x10000010);
        }
        return true;
    };

    // The keeper at every frame of one game; the loaded page's first wait
    // ends the window.
    prepare();
    bool saved = false;
    int32_t posted = 0;
    int32_t loadedWait = 0;
    std::vector<int32_t> kept; // the line kept, frame by frame
    harness.onFrame = [&](int32_t frame) {
        if (posted != 0 && loadedWait == 0) {
            app->KeepSession();
            const std::vector<int32_t> lines = TakeSuspendSaves(app->GetPlayer(), saves);
            kept.push_back(lines.size() == 1 ? lines[0] : -1);
        }
        const bool waits = reader(&saved, &posted, frame);
        if (waits && posted != 0 && frame > posted && loadedWait == 0 && Line() == 2)
            loadedWait = frame;
    };
    EXPECT_EQ(app->PlayGame(nullptr), S_OK);
    harness.onFrame = nullptr;
    ASSERT_GT(loadedWait, posted + 40) << "the load's frames, the fade's among them";
    const auto firstLoaded = std::find(kept.begin(), kept.end(), 2);
    ASSERT_NE(firstLoaded, kept.end());
    EXPECT_GT(firstLoaded - kept.begin(), 40) << "the running game is kept through the fade";
    EXPECT_TRUE(std::all_of(kept.begin(), firstLoaded, [](int32_t line) { return line == 3; }));
    EXPECT_TRUE(std::all_of(firstLoaded, kept.end(), [](int32_t line) { return line == 2; }));

    // The quit at each of those frames (every fifth in the fade), one game
    // each: the quit passes on, and one suspend save of the game in play is
    // left.
    const int32_t window = loadedWait - posted;
    for (int32_t at = 1; at <= window; at += (at > 5 && at < window - 5) ? 5 : 1) {
        SCOPED_TRACE("frame " + std::to_string(at) + " after the request");
        harness.onFrame = nullptr;
        app->ReleasePlayer();
        ASSERT_EQ(app->OnInit(), S_OK);
        prepare();
        std::filesystem::remove(m_temp.File("qsave01.sav"));
        saved = false;
        posted = 0;
        bool quit = false;
        harness.onFrame = [&](int32_t frame) {
            if (posted != 0 && frame == posted + at) {
                quit = true;
                throw VeskAppQuitException();
            }
            reader(&saved, &posted, frame);
        };
        EXPECT_THROW(app->PlayGame(nullptr), VeskAppQuitException);
        harness.onFrame = nullptr;
        ASSERT_TRUE(quit);
        const std::vector<int32_t> lines = TakeSuspendSaves(app->GetPlayer(), saves);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], kept[size_t(at - 1)]);
    }
}
