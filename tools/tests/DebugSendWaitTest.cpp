// The data tool driving the scenario player's debug wait mode: the program
// vesk-data, run as its own process, sends command files to the mode's
// endpoint; the rows run with the recording director and a message
// without the line break after its start marker ends the mode. Runs on
// Qt's offscreen platform and again on a virtual X server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/null/ScriptedMessageBoxes.h"
#include "scenario/VeskCountingApp.h"
#include "scenario/VeskRecordingDirector.h"
#include "scenario/VeskScenario.h"
#include "scenario/tests/ScenarioServiceFakes.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sprite/VeskFontMaker.h"
#include "storage/StorageCreators.h"
#include "storage/VeskArchive2.h"

namespace fs = std::filesystem;

namespace {

// Markers that frame each message the debug wait mode reads.
const std::string kStart = "###AVG_DEBUG_EXCEL_DATA_BEGIN###";
const std::string kEnd = "###AVG_DEBUG_EXCEL_DATA_END###";

TEST(DebugSendWait, DataToolDrivesTheDebugWaitMode)
{
    if (!PlatformHasDisplay())
        GTEST_SKIP() << "no display and no offscreen Qt platform";
    // Factory rows are added and the manager created only if none exists yet; the manager is
    // released at the end under the same condition.
    const bool ownManager = GetInterfaceMng() == nullptr;
    if (ownManager) {
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddGraphicsFactoryRows();
        AddScenarioFactoryRows();
        CreateInterfaceMng();
    }
    const fs::path folder = fs::path(FileMakeTempFolder());
    ASSERT_FALSE(folder.empty());
    // The endpoint is created under the temporary folder, so the old value is saved for restoring
    // after the inner block.
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    {
        // The inner block makes the services, boxes and references go away before the environment
        // is restored and the folder is removed.
        ScriptedMessageBoxes boxes;
        // With error reporting on, the bad message shows a box; ScriptedMessageBoxes records it
        // instead of blocking the test.
        GlobalErrorReporter.enabled = true;
        ref_ptr<FakeMusicMng> music(new FakeMusicMng());
        ScopedService<IGMusicMng> musicService(INSTID_MusicMng, music.Get());
        ref_ptr<FakeCounter> counter(new FakeCounter());
        ScopedService<IGCounter> counterService(INSTID_SystemCounter, counter.Get());
        ref_ptr<VeskFontMaker> fontMaker(new VeskFontMaker());
        ScopedInstance fontMakerService(INSTID_FontMakerFirst, fontMaker.Get());

        ref_ptr<IGWindow> window;
        ASSERT_EQ(GetInterfaceMng()->CreateInstance(CLSID_VeskWindow,
                                                    reinterpret_cast<IUnknown**>(window.ReleaseAndGetAddressOf())),
                  S_OK);
        ASSERT_EQ(window->CreateBasic("Game", 0, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr), S_OK);
        // The player works with the main window; the test expects its title to read the endpoint
        // name during the mode and "Game" again afterwards.
        VeskIfSingleton<IGWindow>::Set(INSTID_MainWindow, window.Get());

        ref_ptr<IGCDBNode> root = CreateCDBNode();
        root->GetOrCreateLong("global_savedata/init")->Set(1);
        ref_ptr<VeskScenario> player(new VeskScenario());
        ASSERT_EQ(player->Init(root.Get(), false), S_OK);
        ref_ptr<VeskRecordingDirector> director(new VeskRecordingDirector());
        ref_ptr<VeskCountingApp> app(new VeskCountingApp());
        SetCurrentApp(app.Get());

        // Writes the bytes to a file and runs vesk-data as a separate process through the shell
        // with the path quoted; the result is the shell's status, 0 when the send succeeded.
        auto send = [&](const std::string& name, const std::string& bytes) {
            const fs::path file = folder / name;
            std::ofstream(file, std::ios::binary) << bytes;
            const std::string command =
                std::string(VESK_DATA_PROGRAM) + " debug send VeskScenarioTest '" + file.string() + "'";
            return std::system(command.c_str());
        };
        // A start marker followed by a line break: an exec_this block whose two rows are split by
        // a blank line; the director should see two pages, the last ending in a2.
        const std::string rows =
            kStart + "\r\nexec_this\r\nbegin\r\n%line%,%seq%,%text%\r\n1,,a1\r\n\r\n2,,a2\r\nEND\r\n" + kEnd;
        // No line break after the start marker, which ends the mode and raises one error box.
        const std::string bad = kStart + "exec_this" + kEnd;
        int sent = 0;
        std::string titleDuring;
        app->quitAtFrame = 20000;
        // Runs every frame and dispatches queued messages, so the copy-data message reaches the
        // endpoint. The first frame records the title and sends the rows. The bad message waits
        // until the fake music manager has recorded exactly one stop, which the test takes as the
        // sign the rows have played.
        app->onFrame = [&](int32_t) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&m);
            if (sent == 0) {
                char title[64] = {0};
                GetWindowTextA(window->GetHandle(), title, sizeof title);
                titleDuring = title;
                EXPECT_EQ(send("rows.txt", rows), 0);
                sent = 1;
            } else if (sent == 1 && music->stops.size() == 1) {
                EXPECT_EQ(send("bad.txt", bad), 0);
                sent = 2;
            }
        };
        // Returns only when the mode ends, after every send this test makes from its frame
        // callback.
        EXPECT_EQ(player->DebugWait(director.Get()), S_OK);
        EXPECT_EQ(titleDuring, "VeskScenarioTest");
        ASSERT_EQ(director->pages, 2);
        EXPECT_EQ(director->events.back().substr(director->events.back().size() - 3), "\ta2");
        EXPECT_EQ(boxes.shown().size(), 1u);  // the bad data
        char title[64] = {0};
        GetWindowTextA(window->GetHandle(), title, sizeof title);
        EXPECT_STREQ(title, "Game");
        // Nobody listens any more.
        EXPECT_NE(send("late.txt", rows), 0);

        // The app is cleared and the player and window torn down while the scoped services are
        // still in place.
        SetCurrentApp(nullptr);
        GlobalErrorReporter.enabled = false;
        player->Term();
        VeskIfSingleton<IGWindow>::Set(INSTID_MainWindow, nullptr);
        window->Destroy();
    }
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(folder);
    // Releases the manager only if this test created it.
    if (ownManager)
        ReleaseInterfaceMng();
}

}  // namespace
