// The save/load screen run by the test through the harness's frames: the
// test focuses a slot or button and presses the decide key, answers the
// questions, and watches the notices. Texts are the screen's own, compared
// byte for byte; the golden frame is the test painter's (flat colours at the
// layer rectangles the fixture's pictures carry), text rectangles left out.
#include "screens/tests/SaveScreenFixture.h"

#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <set>

#include "game/GameTree.h"
#include "kernel/IGInput.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "screens/AVGSaveList.h"
#include "screens/AVGSaveLoadScreen.h"
#include "screens/PatternButtonEx.h"
#include "scenario/SaveFileOpen.h"
#include "tests/support/SparseFile.h"

namespace {

using savetest::kCellH;
using savetest::kCellW;
using savetest::kClose;
using savetest::kCloseOff;
using savetest::kList;
using savetest::kPageOff;
using savetest::kPageOn;
using savetest::kScreenColour;
using savetest::kSlotDate;
using savetest::kSlotNum;
using savetest::kSlotOff;
using savetest::kSlotThumb;
using savetest::kSlotTitle;
using savetest::SaveScreenTest;

constexpr int32_t kCancel = 0x10000020;

template <class T>
void CollectJobs(VeskJob* job, std::vector<T*>* out)
{
    if (T* t = dynamic_cast<T*>(job))
        out->push_back(t);
    JobEnum it = job->BeginChildren();
    while (VeskJob* child = job->NextChild(it))
        CollectJobs(child, out);
    job->EndChildren(it);
}

std::string GlyphText(VeskTextSprite* text)
{
    std::string out;
    for (size_t i = 0; i < text->GetGlyphCount(); ++i) {
        const GlyphRecord* g = text->GetGlyph(i);
        if (g->flags & GlyphLineBreak) {
            out += '\n';
            continue;
        }
        if (g->code > 0xFF)
            out += char(g->code >> 8);
        out += char(g->code & 0xFF);
    }
    return out;
}

struct Notice {
    std::string text;
    int32_t ms;
    int32_t priority;
};

class SaveLoadScreenTest : public SaveScreenTest {
protected:
    void SetUp() override
    {
        SaveScreenTest::SetUp();
        harness.onFrame = [this](int32_t) { OnFrame(); };
    }

    // One step of the script per frame: a step returns true when done.
    void Then(std::function<bool()> step) { steps.push_back(std::move(step)); }

    void OnFrame()
    {
        for (const auto& window : mng->GetQueue())
            if (seen.insert(window.Get()).second)
                notices.push_back({GlyphText(window->GetText()), window->GetDisplayMs(), window->GetPriority()});
        if (AvgCommonYesNo* box = OpenQuestion(); box != nullptr && box->GetResult() == -1 && !answers.empty()) {
            questions.push_back(box->GetMessage());
            (answers.front() ? box->GetYesButton() : box->GetNoButton())->SetOn(true);
            answers.pop_front();
            return;
        }
        if (!steps.empty() && Ready() && steps.front()())
            steps.pop_front();
    }

    std::vector<AVGSaveList*> Lists()
    {
        std::vector<AVGSaveList*> lists;
        CollectJobs(harness.Root(), &lists);
        return lists;
    }
    AVGSaveList* Shown()
    {
        for (AVGSaveList* list : Lists())
            if (list->IsVisible())
                return list;
        return nullptr;
    }
    // The screen is up, not fading and asks nothing.
    bool Ready() { return Shown() != nullptr && !harness.Fader()->IsFading() && FindOnRoot<AvgCommonYesNo>(harness) == nullptr; }
    // The screen's button at a top-left corner (page p at PageRect(p)).
    PatternButtonEx* ButtonAt(RECT r)
    {
        std::vector<PatternButtonEx*> all;
        CollectJobs(harness.Root(), &all);
        for (PatternButtonEx* b : all)
            if (dynamic_cast<AVGSaveDataItem*>(b) == nullptr && b->GetPosition()->x == r.left &&
                b->GetPosition()->y == r.top)
                return b;
        ADD_FAILURE() << "no button at " << r.left << ", " << r.top;
        return nullptr;
    }
    PatternButtonEx* Page(int p) { return ButtonAt(savetest::PageRect(p)); }
    // Focus a button and hold the decide key; Release lets it go (the
    // buttons fire on release).
    static bool Press(VeskUIButton* button, DirectorHarness& h)
    {
        button->SetFocus();
        h.Input().Hold(ActionDecide);
        return true;
    }
    void Release()
    {
        Then([this] {
            harness.Input().ReleaseHold(ActionDecide);
            return true;
        });
    }
    void Click(std::function<VeskUIButton*()> button)
    {
        Then([this, button] { return Press(button(), harness); });
        Release();
        // The screen sees the click after the frame that follows.
        Then([] { return true; });
    }
    void ClickSlot(int slot)
    {
        Click([this, slot] { return Shown()->GetItem(slot); });
    }
    // A click that opens a question: the next step waits until it was
    // answered and has gone.
    void ClickSlotAsked(int slot)
    {
        ClickSlot(slot);
        const size_t want = ++asked;
        Then([this, want] { return questions.size() >= want; });
    }
    // Escape (or the right button) down, then up: the release closes.
    void Close()
    {
        Then([this] {
            harness.Input().Hold(kCancel);
            return true;
        });
        Then([this] {
            harness.Input().ReleaseHold(kCancel);
            return true;
        });
    }
    // Runs the screen; its result.
    bool RunScreen(int mode, std::string* path = nullptr)
    {
        ref_ptr<AVGSaveLoadScreen> screen(new AVGSaveLoadScreen);
        // A screen that never closes ends the test instead of hanging it.
        harness.quitAtFrame = harness.FrameCount() + 3000;
        bool result = false;
        try {
            result = screen->Run(mode);
        } catch (const VeskAppQuitException&) {
            ADD_FAILURE() << "the screen did not close";
        }
        harness.quitAtFrame = 0;
        if (path != nullptr)
            *path = screen->GetChosenPath();
        EXPECT_TRUE(steps.empty()) << steps.size() << " steps left";
        return result;
    }
    int32_t LastSave() { return TreeLong(player->GetGlobalNode(), "/vornmere/system/lastsave"); }

    std::deque<std::function<bool()>> steps;
    std::deque<bool> answers;
    std::vector<std::string> questions;
    size_t asked = 0;
    std::set<void*> seen;
    std::vector<Notice> notices;
};

TEST_F(SaveLoadScreenTest, PagesByModeAndTheStartPageFromTheLastSlot)
{
    const struct {
        int mode;
        int32_t last; // 0: no item
        size_t pages;
        int start;
    } cases[] = {{0, 0, 5, 0}, {1, 23, 7, 2}, {1, 50, 7, 4}, {0, 51, 5, 0}, {1, -25, 7, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        player->GetGlobalNode()->DeleteData("/vornmere/system/lastsave");
        if (c.last != 0)
            SetTreeLong(player->GetGlobalNode(), "/vornmere/system/lastsave", c.last);
        std::filesystem::remove("gsave.dat");
        size_t lists = 0;
        int start = -1;
        Then([&] {
            lists = Lists().size();
            start = Lists().size() > 0 ? int(Shown()->GetItem(0)->GetInfo().number - 1) / 10 : -1;
            return true;
        });
        Close();
        std::string path = "x";
        EXPECT_TRUE(RunScreen(c.mode, &path));
        EXPECT_EQ(path, "");
        EXPECT_EQ(lists, c.pages);
        EXPECT_EQ(start, c.start);
        // The global save is written at every close.
        EXPECT_TRUE(Exists("gsave.dat"));
        harness.PumpFrame();
    }
}

TEST_F(SaveLoadScreenTest, SavingAsksWritesRereadsAndRemembersTheSlot)
{
    ASSERT_EQ(player->CaptureSaveState(), S_OK);
    SetTreeLong(player->GetGlobalNode(), "/vornmere/system/lastsave", 23);
    // Page 2: slot 23 is index 2. "No" first, then "yes".
    answers = {false, true};
    ClickSlotAsked(2);
    ClickSlotAsked(2);
    const AVGSaveDataInfo* after = nullptr;
    Then([&] {
        after = &Shown()->GetItem(2)->GetInfo();
        return true;
    });
    Close();
    EXPECT_TRUE(RunScreen(0));
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0], "セーブしてもよろしいですか？");
    EXPECT_EQ(questions[1], "セーブしてもよろしいですか？");
    EXPECT_TRUE(Exists("save23.sav"));
    EXPECT_EQ(LastSave(), 23);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "セーブしました。");
    EXPECT_EQ(notices[0].ms, 2000);
    EXPECT_EQ(notices[0].priority, 1001);
    ASSERT_NE(after, nullptr);

    // Again over the saved slot, into slot 24 this time after a "no" on 23.
    questions.clear();
    notices.clear();
    seen.clear();
    asked = 0;
    answers = {false, true};
    ClickSlotAsked(2);
    ClickSlotAsked(3);
    Close();
    EXPECT_TRUE(RunScreen(0));
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0], "上書きセーブしてもよろしいですか？");
    EXPECT_EQ(questions[1], "セーブしてもよろしいですか？");
    EXPECT_EQ(LastSave(), 24);
}

TEST_F(SaveLoadScreenTest, AFailedSaveSaysSoAndChangesNothing)
{
    ASSERT_EQ(player->CaptureSaveState(), S_OK);
    // A folder where the file would go: the file cannot be written.
    std::filesystem::create_directory("save01.sav");
    answers = {true};
    ClickSlotAsked(0);
    Close();
    EXPECT_TRUE(RunScreen(0));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "セーブに失敗しました。");
    EXPECT_EQ(notices[0].ms, 3000);
    EXPECT_EQ(notices[0].priority, 1001);
    EXPECT_EQ(LastSave(), 0);
}

// The screen writes the global save as it closes (it carries the last slot
// saved). When that cannot be written, system.log says so and the screen
// shows nothing: after a slot save its 「セーブしました。」 stays the only
// word, and a screen closed without saving says nothing, in either mode.
TEST_F(SaveLoadScreenTest, AGlobalSaveThatCannotBeWrittenAtCloseIsLoggedAndShowsNothing)
{
    struct Case {
        const char* name;
        int mode;
        bool save;    // a slot save before the close
        bool blocked; // a folder where the global save file would go
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"save mode, after a slot save", 0, true, true, {"セーブしました。:2000:1001"}},
        {"save mode, closed without saving", 0, false, true, {}},
        {"load mode", 1, false, true, {}},
        {"written, after a slot save", 0, true, false, {"セーブしました。:2000:1001"}},
    };
    ASSERT_EQ(player->CaptureSaveState(), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("gsave.dat");
        if (c.blocked)
            std::filesystem::create_directory("gsave.dat");
        ResetLogFileForTesting(SystemLog);
        std::filesystem::remove(SystemLog.fileName);
        // Held, so that no new notice can take the place of an old one.
        const std::list<ref_ptr<AvgPopupWindow>> before = mng->GetQueue();
        for (const auto& window : before)
            seen.insert(window.Get());
        notices.clear();
        questions.clear();
        asked = 0;
        if (c.save) {
            answers = {true};
            ClickSlotAsked(0);
        }
        Close();
        RunScreen(c.mode);
        // What came up while the screen ran, and what it left queued.
        std::vector<std::string> shown;
        for (const Notice& n : notices)
            shown.push_back(n.text + ":" + std::to_string(n.ms) + ":" + std::to_string(n.priority));
        for (const auto& window : mng->GetQueue())
            if (seen.count(window.Get()) == 0)
                shown.push_back(GlyphText(window->GetText()) + ":" + std::to_string(window->GetDisplayMs()) + ":" +
                                std::to_string(window->GetPriority()));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(std::filesystem::is_regular_file("gsave.dat"), !c.blocked);
        ResetLogFileForTesting(SystemLog);
        std::ifstream logFile(SystemLog.fileName, std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
        EXPECT_EQ(log.find("global save: gsave.dat could not be written") != std::string::npos, c.blocked) << log;
    }
    std::filesystem::remove_all("gsave.dat");
}

TEST_F(SaveLoadScreenTest, LoadingRefusesDamagedFilesAndHandsBackTheChosenPath)
{
    WriteFile("save01.sav", SaveBytes("章", "本文", 0, 0, 0, 0));
    auto body = SaveBytes("章", "本文", 0, 0, 0, 0);
    // The first byte of the stored body (its length is in the header).
    const uint32_t stored = uint32_t(body[540]) | uint32_t(body[541]) << 8 | uint32_t(body[542]) << 16 |
                            uint32_t(body[543]) << 24;
    body[body.size() - stored] ^= 0xFF;
    WriteFile("save02.sav", body);
    answers = {false, true};
    ClickSlot(3); // empty: nothing asked
    ClickSlot(1); // damaged: refused with a notice
    ClickSlotAsked(0); // "no"
    ClickSlot(0);      // "yes": the screen closes
    std::string path;
    EXPECT_FALSE(RunScreen(1, &path));
    EXPECT_EQ(path, "save01.sav");
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0], "ロードしてもよろしいですか？");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "ロードに失敗しました。\nファイルが壊れている可能性があります");
    EXPECT_EQ(notices[0].ms, 3000);
    EXPECT_EQ(notices[0].priority, 1001);
    // Loading never changes the last slot.
    EXPECT_EQ(LastSave(), 0);
}

// A save of the player's grown with a hole past the save's bound (the
// bound and a byte; 4 GiB and 100 bytes, which no stream opens either) is
// the player's file all the same: the load refuses it as it refuses a
// damaged one, with the same notice, and the save asks to save over it;
// a "no" leaves it whole. Expected sizes: the grown file's.
TEST_F(SaveLoadScreenTest, ASaveLargerThanTheBoundIsRefusedAsADamagedOneAndSavedOverOnlyWhenAsked)
{
    ASSERT_EQ(player->CaptureSaveState(), S_OK);
    const struct {
        const char* name;
        uint64_t size;
    } cases[] = {
        {"the bound and a byte", kSaveFileSizeLimit + 1},
        {"4 GiB and 100 bytes", (uint64_t{1} << 32) + 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeSparseFile("save01.sav", c.size, SaveBytes("章", "本文", 0, 0, 0, 0)));
        questions.clear();
        notices.clear();
        asked = 0;
        ClickSlot(0);
        Close();
        std::string path;
        EXPECT_TRUE(RunScreen(1, &path));
        EXPECT_EQ(path, "");
        EXPECT_TRUE(questions.empty());
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].text, "ロードに失敗しました。\nファイルが壊れている可能性があります");

        answers = {false};
        ClickSlotAsked(0);
        Close();
        EXPECT_TRUE(RunScreen(0));
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "上書きセーブしてもよろしいですか？");
        EXPECT_EQ(std::filesystem::file_size("save01.sav"), c.size);
    }
}

// A save its owner cannot read (mode 000 or 200) is the player's file all
// the same: the load refuses it with the notice of a load that fails and
// asks nothing, and a save into its slot asks the overwrite question
// first; a "no" leaves the file as it was. Run as another account where
// the superuser runs the tests.
TEST_F(SaveLoadScreenTest, ASaveThatCannotBeReadIsRefusedByTheLoadAndSavedOverOnlyWhenAsked)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(player->CaptureSaveState(), S_OK);
    const struct {
        const char* name;
        fs::perms mode;
    } cases[] = {{"mode 000", fs::perms::none}, {"mode 200", fs::perms::owner_write}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("save01.sav", SaveBytes("章", "本文", 0, 0, 0, 0));
        const uintmax_t size = fs::file_size("save01.sav");
        savetest::OpenToTheAccount(saves.path());
        fs::permissions("save01.sav", c.mode);
        const int failed = InChildAs(savetest::AccountPermissionsHoldFor(), [&] {
            if (std::ifstream("save01.sav").is_open())
                return 64; // the account reads it after all
            int bits = 0;
            ClickSlot(0);
            Close();
            std::string path;
            if (!RunScreen(1, &path) || !path.empty() || !questions.empty())
                bits |= 1;
            if (notices.size() != 1 || notices[0].text != "ロードに失敗しました。\nファイルを読み込めません")
                bits |= 2;
            answers = {false};
            ClickSlotAsked(0);
            Close();
            RunScreen(0);
            if (questions.size() != 1 || questions[0] != "上書きセーブしてもよろしいですか？")
                bits |= 4;
            if (fs::file_size("save01.sav") != size)
                bits |= 8;
            return bits;
        });
        if (failed == kNoAccount)
            GTEST_SKIP() << "a save its owner cannot read: no other account can be had";
        EXPECT_EQ(failed, 0) << "1: the load asked or chose it; 2: not the notice of a load that fails; 4: not "
                                "the overwrite question; 8: the file changed; 64: the account could read it";
        fs::permissions("save01.sav", fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(SaveLoadScreenTest, PageButtonsSwitchPagesAndTheCurrentOneIsLocked)
{
    std::vector<int> firstNumbers;
    auto note = [&] {
        firstNumbers.push_back(Shown()->GetItem(0)->GetInfo().number);
        return true;
    };
    Then(note);
    Click([&] { return Page(0); }); // the current page: locked
    Then(note);
    Click([&] { return Page(5); }); // quick saves
    Then(note);
    Click([&] { return Page(3); });
    Then(note);
    Then([&] {
        EXPECT_FALSE(Page(5)->IsOn());
        EXPECT_TRUE(Page(3)->IsOn());
        EXPECT_TRUE(Page(3)->IsInputLocked());
        EXPECT_FALSE(Page(5)->IsInputLocked());
        return true;
    });
    Close();
    EXPECT_TRUE(RunScreen(1));
    const std::vector<int> want{1, 1, 51, 31};
    EXPECT_EQ(firstNumbers, want);
}

// A cancel released while a button holds the capture (the decide key still
// down on a page button) does not close the screen; once let go it does.
TEST_F(SaveLoadScreenTest, CancelDuringACaptureDoesNotClose)
{
    bool captured = false;
    bool open = false;
    Then([&] { return Press(Page(2), harness); });
    Then([&] {
        harness.Input().Hold(kCancel);
        return true;
    });
    Then([&] {
        captured = harness.Root()->GetCapture() != nullptr;
        harness.Input().ReleaseHold(kCancel);
        return true;
    });
    Then([] { return true; });
    Then([&] {
        open = Shown() != nullptr;
        return true;
    });
    Release();
    Then([] { return true; });
    Close();
    EXPECT_TRUE(RunScreen(1));
    EXPECT_TRUE(captured);
    EXPECT_TRUE(open);
}

// After the fade: page 0 in load mode with a used slot (a 160 x 120 green
// picture), an empty slot and a damaged one.
TEST_F(SaveLoadScreenTest, GoldenFrameOfTheLoadScreenWithUsedEmptyAndDamagedSlots)
{
    WriteFile("save01.sav", SaveBytes("章", "本文", 0, 160, 120, 0x00C000));
    auto damaged = SaveBytes("章", "本文", 0, 160, 120, 0x00C000);
    damaged[2] ^= 0x01;
    WriteFile("save03.sav", damaged);
    // The stored JPEG as the test decodes it: a flat picture.
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(GetScenarioImageHooks().saveJpeg(MakeImage(160, 120, false, 0xFF00C000u).Get(), "<jpeg quality=95>",
                                                 &jpeg));
    ref_ptr<IGBg> decoded = GetScenarioImageHooks().loadJpeg(jpeg.data(), uint32_t(jpeg.size()), 160, 120);
    ASSERT_TRUE(decoded.IsValid());
    const uint32_t thumb = PixelAt(decoded.Get(), 80, 60) & 0xFFFFFF;

    bool matched = false;
    // Steps run before a frame's tree: the frame compared is the last one.
    Then([] { return true; });
    Then([&] {
        ExpectedFrame expected(kScreenColour);
        expected.Rect(kClose.left, kClose.top, kClose.left + 50, kClose.top + 30, kCloseOff);
        for (int p = 0; p < 7; ++p) {
            const RECT r = savetest::PageRect(p);
            expected.Rect(r.left, r.top, r.left + 50, r.top + 30, p == 0 ? kPageOn : kPageOff);
        }
        for (int s = 0; s < 10; ++s) {
            const int x = kList.left + kCellW * (s % 2), y = kList.top + kCellH * (s / 2);
            expected.Rect(x, y, x + 240, y + 80, kSlotOff);
            const int n = s + 1;
            expected.Rect(x + kSlotNum.left, y + kSlotNum.top, x + kSlotNum.left + 8, y + kSlotNum.top + 12,
                          savetest::DigitColour(n / 10));
            expected.Rect(x + kSlotNum.left + 9, y + kSlotNum.top, x + kSlotNum.left + 17, y + kSlotNum.top + 12,
                          savetest::DigitColour(n % 10));
            if (s == 0) {
                expected.Rect(x + kSlotThumb.left, y + kSlotThumb.top, x + kSlotThumb.right, y + kSlotThumb.bottom,
                              thumb);
                expected.Rect(x + kSlotDate.left, y + kSlotDate.top, x + kSlotDate.right, y + kSlotDate.bottom,
                              kDontCare);
                expected.Rect(x + kSlotTitle.left, y + kSlotTitle.top, x + kSlotTitle.right, y + kSlotTitle.bottom,
                              kDontCare);
            }
        }
        matched = FrameMatches(harness, expected);
        return true;
    });
    Close();
    EXPECT_TRUE(RunScreen(1));
    EXPECT_TRUE(matched);
}

// The quick-save page shows 51 to 60 with the digits of each number.
TEST_F(SaveLoadScreenTest, GoldenFrameOfTheQuickSavePageDigits)
{
    bool matched = false;
    Click([&] { return Page(5); });
    // The focus away from the slots (the key focus stays on the close
    // button); the frame after is compared.
    Then([&] {
        ButtonAt(kClose)->SetFocus();
        return true;
    });
    Then([] { return true; });
    Then([&] {
        ExpectedFrame expected(kDontCare);
        for (int s = 0; s < 10; ++s) {
            const int x = kList.left + kCellW * (s % 2), y = kList.top + kCellH * (s / 2);
            const int n = 51 + s;
            expected.Rect(x, y, x + 240, y + 80, kSlotOff);
            expected.Rect(x + kSlotNum.left, y + kSlotNum.top, x + kSlotNum.left + 8, y + kSlotNum.top + 12,
                          savetest::DigitColour(n / 10));
            expected.Rect(x + kSlotNum.left + 9, y + kSlotNum.top, x + kSlotNum.left + 17, y + kSlotNum.top + 12,
                          savetest::DigitColour(n % 10));
        }
        const RECT quick = savetest::PageRect(5);
        expected.Rect(quick.left, quick.top, quick.left + 50, quick.top + 30, kPageOn);
        matched = FrameMatches(harness, expected);
        return true;
    });
    Close();
    EXPECT_TRUE(RunScreen(1));
    EXPECT_TRUE(matched);
}

} // namespace
