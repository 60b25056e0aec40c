// Save and load end to end with the real player: a CSV script sets a local
// and a global variable and asks for the save screen through the game's
// "save" request; the test saves into slot 12 and lets the script end. A
// fresh player on the same folders opens the load screen (on page 1, where
// slot 12 is), refuses two damaged copies with the notice, and loads slot
// 12: the page, both variables and the history come back.
#include "screens/tests/SaveScreenFixture.h"

#include <deque>
#include <functional>
#include <set>

#include "director/tests/DirectorFakes.h"
#include "director/tests/TestDirector.h"
#include "game/GameRequests.h"
#include "game/GameTree.h"
#include "game/GameUiSeams.h"
#include "kernel/IGInput.h"
#include "screens/AVGSaveList.h"
#include "screens/AVGSaveLoadScreen.h"
#include "screens/PatternButtonEx.h"
#include "storage/VeskFileStream.h"

namespace {

using savetest::SaveScreenTest;

template <class T>
void Collect(VeskJob* job, std::vector<T*>* out)
{
    if (T* t = dynamic_cast<T*>(job))
        out->push_back(t);
    JobEnum it = job->BeginChildren();
    while (VeskJob* child = job->NextChild(it))
        Collect(child, out);
    job->EndChildren(it);
}

class SaveLoadEndToEndTest : public SaveScreenTest {
protected:
    void SetUp() override
    {
        SaveScreenTest::SetUp();
        fakes = InstallFakeSeams();
        GetGameUiSeams().runSaveLoadScreen = RunSaveLoadScreen;
        harness.onFrame = [this](int32_t) { OnFrame(); };
    }
    void TearDown() override
    {
        GetGameUiSeams() = GameUiSeams{};
        RemoveFakeSeams();
        SaveScreenTest::TearDown();
    }

    AVGSaveList* Shown()
    {
        std::vector<AVGSaveList*> lists;
        Collect(harness.Root(), &lists);
        for (AVGSaveList* list : lists)
            if (list->IsVisible())
                return list;
        return nullptr;
    }
    PatternButtonEx* PageButton(int p)
    {
        std::vector<PatternButtonEx*> all;
        Collect(harness.Root(), &all);
        for (PatternButtonEx* b : all)
            if (dynamic_cast<AVGSaveDataItem*>(b) == nullptr && b->GetPosition()->x == savetest::PageRect(p).left &&
                b->GetPosition()->y == savetest::PageRect(p).top)
                return b;
        return nullptr;
    }
    bool ScreenReady()
    {
        return Shown() != nullptr && !harness.Fader()->IsFading() && FindOnRoot<AvgCommonYesNo>(harness) == nullptr;
    }
    void Then(std::function<bool()> step) { steps.push_back(std::move(step)); }
    void Click(std::function<VeskUIButton*()> button)
    {
        Then([this, button] {
            button()->SetFocus();
            harness.Input().Hold(ActionDecide);
            return true;
        });
        Then([this] {
            harness.Input().ReleaseHold(ActionDecide);
            return true;
        });
        Then([] { return true; });
    }
    void Close()
    {
        Then([this] {
            harness.Input().Hold(0x10000020);
            return true;
        });
        Then([this] {
            harness.Input().ReleaseHold(0x10000020);
            return true;
        });
    }
    void OnFrame()
    {
        for (const auto& window : mng->GetQueue())
            if (seen.insert(window.Get()).second)
                notices++;
        if (AvgCommonYesNo* box = OpenQuestion(); box != nullptr && box->GetResult() == -1) {
            (answerYes ? box->GetYesButton() : box->GetNoButton())->SetOn(true);
            return;
        }
        if (Shown() != nullptr) {
            if (!steps.empty() && ScreenReady() && steps.front()())
                steps.pop_front();
            return;
        }
        // The script's pages wait for the reader.
        if (director.IsValid() && director->text.IsValid() && director->text->waitCursor)
            harness.Input().Tap(0x10000010);
    }

    std::shared_ptr<InstalledFakes> fakes;
    ref_ptr<TestDirector> director;
    std::deque<std::function<bool()>> steps;
    std::set<void*> seen;
    int notices = 0;
    bool answerYes = true;
};

TEST_F(SaveLoadEndToEndTest, SavedInSlotTwelveLoadsIntoAFreshPlayerAndDamagedCopiesAreRefused)
{
    RegisterGameRequests(player.Get(), false);
    // The variables, as the game's tables define them: a local and a global.
    player->DefineFlag("hp", true, 0, true);
    player->DefineFlag("clear", false, 0, true);
    const std::string csv = "%line%,%seq%,%text%\r\n1,@start,\r\n2,\"$fcdb_set_local flags/hp,5\",\r\n"
                            "3,\"$fcdb_set_global flags/clear,9\",\r\n4,,最初のページ\r\n5,\"$request save\",\r\n"
                            "6,$request_proc,\r\n7,,次のページ";
    ref_ptr<IGStream> script(new VeskMemStream(const_cast<char*>(csv.data()), uint32_t(csv.size())));
    ASSERT_EQ(player->AppendFile(script.Get(), "main"), S_OK);
    director = ref_ptr<TestDirector>(new TestDirector());
    director->Begin();
    director->text->textEffectMs = 0;
    // On the save screen: page 1, slot 12 (index 1), yes; then close.
    Click([this] { return PageButton(1); });
    // The new page's slots are shown (and can take the focus) a frame later.
    Then([] { return true; });
    Click([this] { return Shown()->GetItem(1); });
    Then([this] { return Exists("save12.sav"); });
    Close();
    ASSERT_EQ(player->Start("start"), S_OK);
    harness.quitAtFrame = harness.FrameCount() + 5000;
    try {
        EXPECT_EQ(player->Run(director.Get()), S_OK);
    } catch (const VeskAppQuitException&) {
        ADD_FAILURE() << "the run did not end; " << steps.size() << " steps left, " << notices << " notices";
    }
    harness.quitAtFrame = 0;
    EXPECT_TRUE(steps.empty());
    ASSERT_TRUE(Exists("save12.sav"));
    director->End();
    director.Release();
    RegisterGameRequests(player.Get(), true);
    SetScenarioPlayer(nullptr);
    player->Term();

    // Two damaged copies: a header byte and a body byte flipped.
    std::vector<uint8_t> bytes;
    {
        std::ifstream in("save12.sav", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto header = bytes;
    header[4] ^= 0x20;
    WriteFile("save13.sav", header);
    auto body = bytes;
    const uint32_t stored = uint32_t(body[540]) | uint32_t(body[541]) << 8 | uint32_t(body[542]) << 16 |
                            uint32_t(body[543]) << 24;
    body[body.size() - stored] ^= 0xFF;
    WriteFile("save14.sav", body);

    // A fresh player on the same folders.
    ref_ptr<VeskScenario> fresh(new VeskScenario());
    ASSERT_EQ(fresh->Init(root.Get(), false), S_OK);
    ref_ptr<IGStream> again(new VeskMemStream(const_cast<char*>(csv.data()), uint32_t(csv.size())));
    ASSERT_EQ(fresh->AppendFile(again.Get(), "main"), S_OK);
    fresh->DefineFlag("hp", true, 0, true);
    fresh->DefineFlag("clear", false, 0, true);
    VeskScenarioTestAccess::SaveFolder(*fresh) = saves.path().string() + "/";
    ASSERT_EQ(fresh->LoadGlobalData(), S_OK);
    SetScenarioPlayer(fresh.Get());
    EXPECT_EQ(fresh->GetFlag("clear"), 9);
    notices = 0;
    int firstNumber = 0;
    bool headerCopyBare = false;
    Then([&] {
        firstNumber = Shown()->GetItem(0)->GetInfo().number;
        headerCopyBare = Shown()->GetItem(2)->GetDateText() == nullptr && Shown()->GetItem(2)->GetInfo().exists;
        return true;
    });
    Click([this] { return Shown()->GetItem(2); }); // header flipped: refused
    Click([this] { return Shown()->GetItem(3); }); // body flipped: refused
    Then([&] { return notices >= 2; });
    Click([this] { return Shown()->GetItem(1); }); // slot 12: yes
    harness.quitAtFrame = harness.FrameCount() + 5000;
    std::string chosen;
    try {
        chosen = RunSaveLoadScreen(1);
    } catch (const VeskAppQuitException&) {
        ADD_FAILURE() << "the load screen did not close; " << steps.size() << " steps left";
    }
    harness.quitAtFrame = 0;
    EXPECT_EQ(firstNumber, 11);
    EXPECT_TRUE(headerCopyBare);
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(std::filesystem::path(chosen).filename(), "save12.sav");
    // Nothing of the refused copies reached the fresh game.
    EXPECT_EQ(fresh->GetFlag("hp"), 0);

    ref_ptr<VeskFileStream> stream(new VeskFileStream);
    ASSERT_TRUE(stream->Open(chosen.c_str(), "rb"));
    ASSERT_EQ(fresh->LoadGame(stream.Get()), S_OK);
    EXPECT_EQ(fresh->GetFlag("hp"), 5);
    EXPECT_EQ(fresh->GetFlag("clear"), 9);
    EXPECT_EQ(FindTreeString(fresh->GetPageNode(), "text/text"), "最初のページ");
    EXPECT_GE(fresh->GetHistoryCount(), 1);
    SetScenarioPlayer(player.Get());
    fresh->Term();
}

} // namespace
