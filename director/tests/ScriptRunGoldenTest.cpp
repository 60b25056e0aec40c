// Golden frames through a CSV script and the player's run: the real player
// (initialised, script appended, its page builder filling the planes) runs
// the script with the test director on the harness, the reader advancing
// whenever a page waits; the frames are the painter's.
#include <gtest/gtest.h>

#include "director/tests/DirectorFakes.h"
#include "director/tests/HarnessPainter.h"
#include "graphics/IGSceneFader.h"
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

// The same road with a picture column: the row's event picture at (100, 0)
// and its text; the frame of the waiting page is the painter's: black
// columns 0-99, the blue picture, the grey window box.
TEST(ScriptRunGolden, CsvPageWithAnEventPicture)
{
    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness;
    auto fakes = InstallFakeSeams();
    ASSERT_TRUE(WriteFlatPicture(harness, "pic/cg1.pgx", 800, 600, 0x0000FF));
    ref_ptr<IGCDBNode> root = CreateCDBNode();
    root->GetOrCreateLong("global_savedata/init")->Set(1);
    ref_ptr<VeskScenario> player(new VeskScenario());
    ASSERT_EQ(player->Init(root.Get(), false), S_OK);
    player->GetTableNode()->GetOrCreateString("cg/1/filename")->Set("cg1.pgx");
    player->GetTableNode()->GetOrCreateString("cg/1/defzoom")->Set("1");
    std::string csv = "%line%,%seq%,%cg%,%text%\r\n1,@start,,\r\n2,,\"1,100,0\",hello";
    ref_ptr<IGStream> stream(new VeskMemStream(csv.data(), uint32_t(csv.size())));
    ASSERT_EQ(player->AppendFile(stream.Get(), "main"), S_OK);
    ref_ptr<TestDirector> director(new TestDirector());
    director->Begin();
    director->text->textEffectMs = 0;

    ExpectedFrame expected(0);
    expected.Rect(100, 0, 800, 600, 0x0000FF);
    expected.Rect(0, 450, 800, 600, FakeTextWindow::kColour);
    int compared = 0;
    bool matched = false;
    harness.onFrame = [&](int32_t) {
        if (!director->text->waitCursor || harness.Fader()->IsFading() || compared > 0)
            return;
        ++compared;
        matched = FrameMatches(harness, expected);
        harness.Input().Tap(0x10000010);
    };
    ASSERT_EQ(player->Start("start"), S_OK);
    EXPECT_EQ(player->Run(director.Get()), S_OK);
    harness.onFrame = nullptr;
    EXPECT_EQ(compared, 1);
    EXPECT_TRUE(matched);
    director->End();
    player->Term();
    RemoveFakeSeams();
}

} // namespace
