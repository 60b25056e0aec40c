// A golden frame through a CSV script and the player's run: the real player
// (initialised, script appended) runs the script with the test director on
// the harness, the reader advancing whenever a page waits; the last frame
// is the painter's grey window box over the empty scene.
#include <gtest/gtest.h>

#include "director/tests/DirectorFakes.h"
#include "director/tests/HarnessPainter.h"
#include "director/tests/TestDirector.h"
#include "kernel/VeskGlobals.h"
#include "platform/null/ManualClock.h"
#include "scenario/VeskScenario.h"
#include "storage/StorageCreators.h"
#include "storage/VeskMemStream.h"

namespace {

// Counts the pages the player hands over.
class CountingDirector final : public TestDirector {
public:
    VESK_SC_SEQ_RESULT ShowTextPage() override
    {
        ++pages;
        return TestDirector::ShowTextPage();
    }
    int pages = 0;
};

TEST(ScriptRunGolden, CsvScriptRunsThroughTheDirectorToItsLastFrame)
{
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness;
    auto fakes = InstallFakeSeams();
    ref_ptr<IGCDBNode> root = CreateCDBNode();
    root->GetOrCreateLong("global_savedata/init")->Set(1);
    ref_ptr<VeskScenario> player(new VeskScenario());
    ASSERT_EQ(player->Init(root.Get(), false), S_OK);
    std::string csv = "%line%,%seq%,%text%\r\n1,@start,\r\n2,,hello\r\n3,,second";
    ref_ptr<IGStream> stream(new VeskMemStream(csv.data(), uint32_t(csv.size())));
    ASSERT_EQ(player->AppendFile(stream.Get(), "main"), S_OK);
    ref_ptr<CountingDirector> director(new CountingDirector());
    director->Begin();
    director->text->textEffectMs = 0;
    // The reader advances whenever the page waits.
    harness.onFrame = [&](int32_t) {
        if (director->text->waitCursor)
            harness.Input().Tap(0x10000010);
    };
    ASSERT_EQ(player->Start("start"), S_OK);
    EXPECT_EQ(player->Run(director.Get()), S_OK);
    harness.onFrame = nullptr;
    // The scene before the first page and the two text rows.
    EXPECT_GE(director->pages, 2);
    // The last page leaves its window shown over the empty (black) scene.
    harness.PumpFrame();
    ExpectedFrame expected(0);
    expected.Rect(0, 450, 800, 600, FakeTextWindow::kColour);
    EXPECT_TRUE(FrameMatches(harness, expected));
    director->End();
    player->Term();
    RemoveFakeSeams();
}

} // namespace
