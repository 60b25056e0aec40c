// Save slots, pages, thumbnails and the preview on the harness with the real
// player reading save files the test writes with the save codec. Expected
// values: the digit patterns and offsets, title styles and zoom alphas given
// for the slots (zoom in 255 * (1 - (t - 300)^2 / 90000), out the ease-out
// curve 1 over 200 ms).
#include "screens/tests/SaveScreenFixture.h"

#include "screens/AVGSaveList.h"
#include "screens/SaveDataPreview.h"
#include "screens/SaveSlotRules.h"
#include "sprite/VeskBgInfo.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

namespace {

using savetest::kCellH;
using savetest::kCellW;
using savetest::kFrameLoad;
using savetest::kInfo;
using savetest::kInfoText;
using savetest::kInfoThumb;
using savetest::kInfoTitle;
using savetest::kSlotDate;
using savetest::kSlotNum;
using savetest::kSlotTitle;
using savetest::SaveScreenTest;

class SaveSlotsTest : public SaveScreenTest {
protected:
    ref_ptr<AVGSaveDataItem> ReadSlot(int number, const std::string& path)
    {
        ref_ptr<AVGSaveDataItem> item(new AVGSaveDataItem(number));
        item->SetFileName(path);
        item->SaveSlotReadInfo();
        return item;
    }
    // The file's last write at s seconds after 1970 UTC.
    static void SetWriteTime(const char* name, int64_t s)
    {
        const auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(s));
        std::filesystem::last_write_time(name, std::filesystem::file_time_type::clock::from_sys(sys));
    }
    static RECT Source(VeskSpriteBg* sprite)
    {
        RECT r{-1, -1, -1, -1};
        sprite->GetSourceRect(&r);
        return r;
    }
    static std::string Text(VeskTextSprite* text)
    {
        std::string out;
        for (size_t i = 0; i < text->GetGlyphCount(); ++i) {
            const uint16_t c = text->GetGlyph(i)->code;
            if (c > 0xFF)
                out += char(c >> 8);
            out += char(c & 0xFF);
        }
        return out;
    }
};

TEST_F(SaveSlotsTest, DigitsShowTheSlotNumberAtTheNumberRectangle)
{
    const struct {
        int number, first, second;
    } cases[] = {{7, 0, 7}, {50, 5, 0}, {23, 2, 3}, {60, 6, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        auto item = ReadSlot(c.number, "none.sav");
        ASSERT_NE(item->GetDigit(0), nullptr);
        ASSERT_NE(item->GetDigit(1), nullptr);
        EXPECT_EQ(Source(item->GetDigit(0)).left, 8 * c.first);
        EXPECT_EQ(Source(item->GetDigit(1)).left, 8 * c.second);
        EXPECT_EQ(item->GetDigit(0)->GetPosition()->x, kSlotNum.left);
        EXPECT_EQ(item->GetDigit(1)->GetPosition()->x, kSlotNum.left + 9);
        EXPECT_EQ(item->GetDigit(1)->GetPosition()->y, kSlotNum.top);
        EXPECT_FALSE(item->GetInfo().exists);
        EXPECT_TRUE(item->GetInfo().read);
        EXPECT_EQ(item->GetDateText(), nullptr);
    }
    // The automatic-save page's slots have no number and no digits.
    auto automatic = ReadSlot(0, "none.sav");
    EXPECT_EQ(automatic->GetDigit(0), nullptr);
    EXPECT_EQ(automatic->GetDigit(1), nullptr);
}

TEST_F(SaveSlotsTest, TitleStyleAndOffsetFollowItsLengthInBytes)
{
    // 16, 17, 22 and 23 bytes (full-width characters count two).
    const struct {
        const char* title;
        size_t bytes;
        int dy;
    } cases[] = {{"あいうえおかきく", 16, 0}, {"あいうえおかきくA", 17, 2}, {"あいうえおかきくけこab", 22, 2},
                 {"あいうえおかきくけこさ1", 23, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        WriteFile("save05.sav", SaveBytes(c.title, "本文", 0, 0, 0, 0));
        auto item = ReadSlot(5, "save05.sav");
        ASSERT_TRUE(item->GetInfo().exists);
        ASSERT_NE(item->GetTitleText(), nullptr);
        EXPECT_EQ(std::string(c.title).size(), c.bytes);
        EXPECT_EQ(Text(item->GetTitleText()), c.title);
        EXPECT_EQ(item->GetTitleText()->GetPosition()->y, kSlotTitle.top + c.dy);
        EXPECT_EQ(item->GetTitleText()->GetPosition()->x, kSlotTitle.left);
        EXPECT_EQ(item->GetDateText()->GetPosition()->y, kSlotDate.top);
    }
}

TEST_F(SaveSlotsTest, DateTextIsTheFileLastWriteInLocalTime)
{
    WriteFile("save01.sav", SaveBytes("章", "本文", 0, 0, 0, 0));
    // 2024-03-05 22:07:00 UTC.
    SetWriteTime("save01.sav", 1709676420);
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "JST-9", 1);
    tzset();
    auto item = ReadSlot(1, "save01.sav");
    EXPECT_EQ(Text(item->GetDateText()), "03月06日07時07分");
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(SaveSlotsTest, DamagedFileCountsAsUsedButShowsOnlyItsNumber)
{
    auto bytes = SaveBytes("章", "本文", 0, 32, 24, 0x00FF00);
    bytes[3] ^= 0x01; // the header's magic
    WriteFile("save03.sav", bytes);
    auto item = ReadSlot(3, "save03.sav");
    EXPECT_TRUE(item->GetInfo().exists);
    EXPECT_FALSE(item->GetInfo().info.IsValid());
    EXPECT_EQ(item->GetThumb(), nullptr);
    EXPECT_EQ(item->GetDateText(), nullptr);
    EXPECT_EQ(item->GetTitleText(), nullptr);
    EXPECT_NE(item->GetDigit(0), nullptr);
}

// A save its owner cannot read (mode 000 or 200) is there all the same:
// the slot shows the file's date, and that it cannot be read where the
// chapter title goes; never an empty slot. Expected texts: the date of the
// time set here (UTC), the slot's own words.
TEST_F(SaveSlotsTest, AFileThatCannotBeReadShowsItsDateAndThatItCannotBeRead)
{
    namespace fs = std::filesystem;
    WriteFile("save04.sav", SaveBytes("章", "本文", 0, 32, 24, 0x00FF00));
    // 2024-03-05 22:07:00 UTC.
    SetWriteTime("save04.sav", 1709676420);
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // The slot pictures, read once as the screen does before any slot.
    ReadSlot(1, "save01.sav");
    const struct {
        const char* name;
        fs::perms mode;
    } cases[] = {{"mode 000", fs::perms::none}, {"mode 200", fs::perms::owner_write}};
    bool noAccount = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        savetest::OpenToTheAccount(saves.path());
        fs::permissions("save04.sav", c.mode);
        const int failed = InChildAs(savetest::AccountPermissionsHoldFor(), [&] {
            if (std::ifstream("save04.sav").is_open())
                return 64; // the account reads it after all
            auto item = ReadSlot(4, "save04.sav");
            int bits = 0;
            if (!item->GetInfo().exists || !item->GetInfo().unreadable)
                bits |= 1;
            if (item->GetDateText() == nullptr || Text(item->GetDateText()) != "03月05日22時07分")
                bits |= 2;
            if (item->GetTitleText() == nullptr || Text(item->GetTitleText()) != "読み込めません")
                bits |= 4;
            if (item->GetThumb() != nullptr || item->GetDigit(1) == nullptr)
                bits |= 8;
            return bits;
        });
        if (failed == kNoAccount) {
            noAccount = true;
            break;
        }
        EXPECT_EQ(failed, 0) << "1: not a file that is there and cannot be read; 2: no date; 4: not told it "
                                "cannot be read; 8: a picture, or no number; 64: the account could read it";
    }
    fs::permissions("save04.sav", fs::perms::owner_read | fs::perms::owner_write);
    if (old != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    if (noAccount)
        GTEST_SKIP() << "a save its owner cannot read: no other account can be had";
}

TEST_F(SaveSlotsTest, ASecondReadDropsWhatTheNewSaveDoesNotHave)
{
    WriteFile("save02.sav", SaveBytes("章", "本文", 0, 32, 24, 0x00FF00));
    ref_ptr<AVGSaveDataItem> item(new AVGSaveDataItem(2));
    item->SetFileName("save02.sav");
    harness.Root()->AddChild(item.Get(), 0);
    item->SaveSlotReadInfo();
    ref_ptr<ThumbSprite> old(item->GetThumb());
    ASSERT_TRUE(old.IsValid());
    ref_ptr<VeskSpriteBg> oldDigit(item->GetDigit(0));
    // The slot is saved again without a picture.
    WriteFile("save02.sav", SaveBytes("章", "本文", 0, 0, 0, 0));
    item->SaveSlotReadInfo();
    harness.PumpFrame();
    EXPECT_EQ(item->GetThumb(), nullptr);
    EXPECT_FALSE(old->HasParent());
    EXPECT_FALSE(oldDigit->HasParent());
    EXPECT_NE(item->GetDigit(0), oldDigit.Get());
    // One set of parts: look, two digits, date and title.
    int children = 0;
    JobEnum it = item->BeginChildren();
    while (item->NextChild(it) != nullptr)
        ++children;
    item->EndChildren(it);
    EXPECT_EQ(children, 5);
}

TEST_F(SaveSlotsTest, PageReadsItsSlotsOnlyOnceVisible)
{
    std::vector<std::string> paths;
    for (int s = 0; s < 10; ++s)
        paths.push_back(SaveSlotFileName(1, s));
    WriteFile(paths[2], SaveBytes("章", "本文", 0, 0, 0, 0));
    ref_ptr<AVGSaveList> list(new AVGSaveList(10, 1));
    // A list of nine or eleven paths stays empty.
    list->SetFiles(std::vector<std::string>(paths.begin(), paths.end() - 1), 2, 5, kCellW, kCellH);
    EXPECT_EQ(list->GetItem(0), nullptr);
    list->SetFiles(paths, 2, 5, kCellW, kCellH);
    ASSERT_NE(list->GetItem(9), nullptr);
    EXPECT_EQ(list->GetItem(0)->GetInfo().number, 11);
    EXPECT_EQ(list->GetItem(9)->GetInfo().number, 20);
    EXPECT_EQ(list->GetItem(3)->GetPosition()->x, kCellW);
    EXPECT_EQ(list->GetItem(3)->GetPosition()->y, kCellH);
    list->SetVisible(false);
    harness.Root()->AddChild(list.Get(), 0);
    harness.PumpFrames(2);
    EXPECT_FALSE(list->GetItem(0)->GetInfo().read);
    list->SetVisible(true);
    harness.PumpFrame();
    for (int s = 0; s < 10; ++s)
        EXPECT_TRUE(list->GetItem(s)->GetInfo().read);
    EXPECT_TRUE(list->GetItem(2)->GetInfo().exists);
    EXPECT_FALSE(list->GetItem(3)->GetInfo().exists);
    EXPECT_NE(list->RefreshItem(13), nullptr);
    EXPECT_EQ(list->RefreshItem(51), nullptr);
}

TEST_F(SaveSlotsTest, AutomaticPageListsNewestFirstAndLeavesTheRestEmpty)
{
    // Three automatic saves (two written at the same instant) and a plain
    // save that is not of the kind.
    auto kindBytes = [](const char* kind) { return SaveBytes("章", "本文", 0, 0, 0, 0, "vesk-test", kind); };
    WriteFile("auto1.sav", kindBytes("autosave"));
    WriteFile("auto2.sav", kindBytes("autosave"));
    WriteFile("auto3.sav", kindBytes("autosave"));
    WriteFile("save01.sav", SaveBytes("章", "本文", 0, 0, 0, 0));
    auto at = [](const char* name, int64_t s) { SetWriteTime(name, s); };
    at("auto1.sav", 1700000000);
    at("auto2.sav", 1700000500);
    at("auto3.sav", 1700000500);
    ref_ptr<AVGSaveList> list(new AVGSaveList(10, 6));
    list->SetAutoSaveFiles("autosave", 2, 5, kCellW, kCellH);
    ASSERT_NE(list->GetItem(9), nullptr);
    auto name = [&](int i) { return std::filesystem::path(list->GetItem(i)->GetInfo().path).filename().string(); };
    EXPECT_EQ(name(0), "auto3.sav");
    EXPECT_EQ(name(1), "auto2.sav");
    EXPECT_EQ(name(2), "auto1.sav");
    EXPECT_EQ(list->GetItem(3)->GetInfo().path, "");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(list->GetItem(i)->GetInfo().number, 0);
}

// The page orders by the clock's present: an automatic save written later
// than now (stamped 2100 here) counts as older than every other and is
// listed last, not first.
TEST_F(SaveSlotsTest, AutomaticPageListsSavesWrittenLaterThanNowLast)
{
    clock.clock().SetWallTimeSeconds(1700001000);
    auto kindBytes = [](const char* kind) { return SaveBytes("章", "本文", 0, 0, 0, 0, "vesk-test", kind); };
    const struct {
        const char* name;
        int64_t written;
    } files[] = {{"auto1.sav", 1700000000}, {"auto2.sav", 4102444800}, {"auto3.sav", 1700000500}};
    for (const auto& f : files) {
        WriteFile(f.name, kindBytes("autosave"));
        SetWriteTime(f.name, f.written);
    }
    ref_ptr<AVGSaveList> list(new AVGSaveList(10, 6));
    list->SetAutoSaveFiles("autosave", 2, 5, kCellW, kCellH);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i)
        names.push_back(std::filesystem::path(list->GetItem(i)->GetInfo().path).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"auto3.sav", "auto1.sav", "auto2.sav"}));
}

// Saves kept on a file server whose clock runs a few seconds ahead: the
// names record this machine's local time, the file times the server's.
// The save just written is the newest and stays first; the clock alone
// would call its time later than now and list it last. Local time is UTC
// here; three saves ten seconds apart, the server three seconds ahead.
TEST_F(SaveSlotsTest, AutomaticPageKeepsTheNewestFirstWhenTheDisksClockRunsAhead)
{
    const char* oldTz = std::getenv("TZ");
    const std::string savedTz = oldTz != nullptr ? oldTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const int64_t now = 1700001000;
    clock.clock().SetWallTimeSeconds(now);
    auto kindBytes = [](const char* kind) { return SaveBytes("章", "本文", 0, 0, 0, 0, "vesk-test", kind); };
    std::vector<std::string> newestFirst;
    for (int64_t written : {now - 2, now - 12, now - 22}) {
        const std::time_t t = static_cast<std::time_t>(written);
        std::tm local{};
        gmtime_r(&t, &local);
        char name[64];
        std::strftime(name, sizeof name, "auto%Y%m%d%H%M%S0.sav", &local);
        WriteFile(name, kindBytes("autosave"));
        SetWriteTime(name, written + 3);
        newestFirst.push_back(name);
    }
    ref_ptr<AVGSaveList> list(new AVGSaveList(10, 6));
    list->SetAutoSaveFiles("autosave", 2, 5, kCellW, kCellH);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i)
        names.push_back(std::filesystem::path(list->GetItem(i)->GetInfo().path).filename().string());
    if (oldTz != nullptr)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(names, newestFirst);
}

class ThumbZoomTest : public SaveSlotsTest {
protected:
    void SetUp() override
    {
        SaveSlotsTest::SetUp();
        thumb = ref_ptr<ThumbSprite>(new ThumbSprite());
        thumb->SetPosition(100, 100, 0);
        thumb->SetArea(80, 60);
        thumb->SetPicture(MakeImage(800, 600, false, 0xFF0000FFu).Get(), 0);
        harness.Root()->AddChild(thumb.Get(), 0);
        harness.PumpFrame();
    }
    // Rests the mouse on the thumbnail until the zoom starts; the time then.
    void RestUntilZoom()
    {
        harness.Input().SetMousePosition(120, 120);
        for (int i = 0; i < 200 && thumb->GetZoomState() != ThumbSprite::ZoomFadingIn; ++i)
            harness.PumpFrame();
        ASSERT_EQ(thumb->GetZoomState(), ThumbSprite::ZoomFadingIn);
    }
    ref_ptr<ThumbSprite> thumb;
};

TEST_F(ThumbZoomTest, RestingOpensTheEnlargedViewWithItsFadeAndLeavingClosesIt)
{
    const uint32_t start = harness.Now();
    RestUntilZoom();
    // The rest must pass 700 ms (the first frame over only starts the clock).
    EXPECT_GT(harness.Now() - start, 700u);
    std::map<int32_t, int32_t> in;
    for (int i = 0; i < 40; ++i) {
        harness.PumpFrame();
        // The zoom clock runs from the frame it was started.
        in[(i + 1) * 10] = thumb->GetZoomSprite()->GetAlpha();
    }
    EXPECT_EQ(in[80] >= 0, true);
    const struct {
        int t, alpha;
    } fadeIn[] = {{80, 255 * (90000 - 220 * 220) / 90000}, {150, 191}, {300, 255}, {400, 255}};
    for (const auto& c : fadeIn) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(in[c.t], c.alpha);
    }
    EXPECT_EQ(thumb->GetZoomState(), ThumbSprite::ZoomShown);
    EXPECT_TRUE(thumb->GetZoomSprite()->IsVisible());
    // The enlarged view shows the saved picture at (80, 60).
    EXPECT_EQ(harness.PixelAt(80, 60), 0x0000FFu);
    EXPECT_EQ(harness.PixelAt(719, 539), 0x0000FFu);

    harness.Input().SetMousePosition(700, 10);
    for (int i = 0; i < 100 && thumb->GetZoomState() != ThumbSprite::ZoomFadingOut; ++i)
        harness.PumpFrame();
    ASSERT_EQ(thumb->GetZoomState(), ThumbSprite::ZoomFadingOut);
    std::map<int32_t, int32_t> out;
    for (int i = 0; i < 25; ++i) {
        harness.PumpFrame();
        out[(i + 1) * 10] = thumb->GetZoomSprite()->GetAlpha();
    }
    EXPECT_EQ(out[50], 143);
    EXPECT_EQ(out[100], 63);
    EXPECT_EQ(out[150], 15);
    EXPECT_EQ(thumb->GetZoomState(), ThumbSprite::ZoomHidden);
    EXPECT_FALSE(thumb->GetZoomSprite()->IsVisible());
}

// 150 ms into the zoom (alpha 191): a white enlarged view over the black
// scene, mixed as the pixel pipeline mixes a sprite of constant alpha
// (d + floor((s - d) * alpha / 256): 190); the dimming boxes over black stay
// black; the small picture at (100, 100) lies under the view.
TEST_F(SaveSlotsTest, GoldenFrameOfTheEnlargedViewAtHalfTheFade)
{
    ref_ptr<ThumbSprite> thumb(new ThumbSprite());
    thumb->SetPosition(100, 100, 0);
    thumb->SetArea(80, 60);
    thumb->SetPicture(MakeImage(800, 600, false, 0xFFFFFFFFu).Get(), 0);
    harness.Root()->AddChild(thumb.Get(), 0);
    harness.Input().SetMousePosition(120, 120);
    for (int i = 0; i < 200 && thumb->GetZoomState() != ThumbSprite::ZoomFadingIn; ++i)
        harness.PumpFrame();
    ASSERT_EQ(thumb->GetZoomState(), ThumbSprite::ZoomFadingIn);
    harness.PumpFrames(15);
    ASSERT_EQ(thumb->GetZoomSprite()->GetAlpha(), 191);
    ExpectedFrame expected(0);
    auto mix = [](uint32_t d, uint32_t s) { return uint32_t(int32_t(d) + (int32_t(s) - int32_t(d)) * 191 / 256); };
    expected.Rect(80, 60, 720, 540, mix(0, 255) * 0x010101u);
    expected.Rect(100, 100, 180, 160, mix(255, 255) * 0x010101u);
    EXPECT_TRUE(FrameMatches(harness, expected));
    thumb->Detach();
    harness.PumpFrame();
}

TEST_F(ThumbZoomTest, LeavingWithinTheRestNeverOpensTheView)
{
    for (int round = 0; round < 5; ++round) {
        harness.Input().SetMousePosition(120, 120);
        harness.PumpFrames(60); // 600 ms
        harness.Input().SetMousePosition(700, 10);
        harness.PumpFrames(3);
    }
    EXPECT_EQ(thumb->GetZoomState(), ThumbSprite::ZoomHidden);
    EXPECT_FALSE(thumb->GetZoomSprite()->IsVisible());
}

TEST_F(ThumbZoomTest, LeavingTheTreeTakesTheViewOffTheScreen)
{
    RestUntilZoom();
    harness.PumpFrames(40);
    ASSERT_TRUE(thumb->GetZoomSprite()->IsVisible());
    thumb->Detach();
    harness.PumpFrame();
    EXPECT_FALSE(thumb->GetZoomSprite()->IsVisible());
    EXPECT_EQ(harness.PixelAt(400, 300), 0u);
}

TEST_F(SaveSlotsTest, ConcealPictureShowsInTheSlotButNotInTheEnlargedView)
{
    player->GetTableNode()->GetOrCreateString("cg/4/conceal")->Set("parts/conceal.pgx");
    WriteGamePicture(harness, "pic/parts/conceal.pgx", 800, 600, {0xFF0000}, {});
    ref_ptr<ThumbSprite> thumb(new ThumbSprite());
    thumb->SetArea(80, 60);
    thumb->SetPicture(MakeImage(800, 600, false, 0xFF00FF00u).Get(), 4);
    harness.Root()->AddChild(thumb.Get(), 0);
    harness.PumpFrame();
    EXPECT_EQ(harness.PixelAt(40, 30), 0xFF0000u);
    ref_ptr<IGBg> big;
    RECT source;
    ASSERT_EQ(thumb->GetZoomSprite()->GetBg(&big, &source), S_OK);
    EXPECT_EQ(PixelAt(big.Get(), 320, 240) & 0xFFFFFF, 0x00FF00u);
    // CG 0 (none) takes no overlay even when an entry 0 exists.
    player->GetTableNode()->GetOrCreateString("cg/0/conceal")->Set("parts/conceal.pgx");
    thumb->SetPicture(MakeImage(800, 600, false, 0xFF00FF00u).Get(), 0);
    harness.PumpFrame();
    EXPECT_EQ(harness.PixelAt(40, 30), 0x00FF00u);
}

class PreviewTest : public SaveSlotsTest {
protected:
    ref_ptr<SaveDataPreview> Make(bool isLoad)
    {
        ref_ptr<IGBg> screen = LoadGamePicture("pic/parts/save/load.pgx");
        ref_ptr<SaveDataPreview> preview(new SaveDataPreview(screen.Get(), isLoad));
        harness.Root()->AddChild(preview.Get(), 0);
        return preview;
    }
    static bool Shown(VeskSprite* s) { return s->HasParent() && s->IsVisible(); }
};

TEST_F(PreviewTest, EmptyAndDamagedSlotsByMode)
{
    auto bytes = SaveBytes("章", "本文", 0, 32, 24, 0x00FF00);
    bytes[5] ^= 0x10; // the header's magic
    WriteFile("save04.sav", bytes);
    auto empty = ReadSlot(1, "none.sav");
    auto damaged = ReadSlot(4, "save04.sav");
    ASSERT_TRUE(damaged->GetInfo().exists);
    for (const AVGSaveDataItem* item : {empty.Get(), damaged.Get()}) {
        SCOPED_TRACE(item->GetInfo().number);
        auto save = Make(false);
        save->Show(&item->GetInfo());
        harness.PumpFrame();
        EXPECT_TRUE(Shown(save->GetFrame()));
        EXPECT_FALSE(save->GetThumb()->IsVisible());
        EXPECT_FALSE(save->GetTitleLine()->IsVisible());
        EXPECT_FALSE(save->GetPageText()->IsVisible());
        save->Detach();
        auto load = Make(true);
        load->Show(&item->GetInfo());
        harness.PumpFrame();
        EXPECT_FALSE(load->GetFrame()->HasParent());
        EXPECT_FALSE(load->GetThumb()->HasParent());
        load->Detach();
    }
}

TEST_F(PreviewTest, UsedSlotShowsDateTitleAndPageTextAndOnlyTextsWithoutPicture)
{
    WriteFile("save01.sav", SaveBytes("第一章", "ページ", 0, 32, 24, 0x00FF00));
    WriteFile("save02.sav", SaveBytes("第二章", "ほか", 0, 0, 0, 0));
    auto withPicture = ReadSlot(1, "save01.sav");
    auto without = ReadSlot(2, "save02.sav");
    auto preview = Make(true);
    preview->Show(&withPicture->GetInfo());
    harness.PumpFrame();
    EXPECT_TRUE(Shown(preview->GetThumb()));
    EXPECT_EQ(Text(preview->GetTitleLine()), SaveSlotDateText(withPicture->GetInfo().lastWrite) + "　　第一章");
    EXPECT_EQ(Text(preview->GetPageText()), "ページ");
    EXPECT_EQ(preview->GetPageText()->GetLayoutValue(), 9);
    // Shown again, the same read changes nothing: the small picture stays.
    ref_ptr<IGBg> small;
    RECT source;
    preview->GetThumb()->GetBg(&small, &source);
    preview->Show(&withPicture->GetInfo());
    ref_ptr<IGBg> again;
    preview->GetThumb()->GetBg(&again, &source);
    EXPECT_EQ(small.Get(), again.Get());

    preview->Show(&without->GetInfo());
    harness.PumpFrame();
    EXPECT_FALSE(preview->GetThumb()->IsVisible());
    EXPECT_TRUE(Shown(preview->GetTitleLine()));
    EXPECT_EQ(Text(preview->GetPageText()), "ほか");
}

// A save whose page text runs far past the panel (200,000 characters, a
// 600 KB cell): the text is laid out whole, but only the lines that start
// in the page text's box get glyph sprites, so the screen keeps answering.
TEST_F(PreviewTest, APageTextFarPastThePanelMakesSpritesOnlyForItsBox)
{
    std::string page;
    for (int i = 0; i < 200000; ++i)
        page += i % 2 != 0 ? "あ" : "い";
    WriteFile("save01.sav", SaveBytes("章", page.c_str(), 0, 0, 0, 0));
    auto item = ReadSlot(1, "save01.sav");
    auto preview = Make(true);
    preview->Show(&item->GetInfo());
    harness.PumpFrames(2);
    VeskTextSprite* text = preview->GetPageText();
    ASSERT_EQ(text->GetGlyphCount(), 200000u);
    size_t sprites = 0;
    for (size_t i = 0; i < text->GetGlyphCount(); ++i)
        sprites += text->GetGlyph(i)->sprite.IsValid() ? 1 : 0;
    EXPECT_GT(sprites, 0u);
    EXPECT_LT(sprites, 1000u);
    EXPECT_TRUE(text->IsOverflowed());
}

// The preview in load mode over a used slot: the frame's load pattern at
// "%info", the small picture at "%info_thumb" (the stored JPEG as the test
// decodes it, a flat colour), the texts left out.
TEST_F(PreviewTest, GoldenFrameOfTheLoadModePreview)
{
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(GetScenarioImageHooks().saveJpeg(MakeImage(160, 120, false, 0xFF00C000u).Get(), "<jpeg quality=95>",
                                                 &jpeg));
    ref_ptr<IGBg> decoded = GetScenarioImageHooks().loadJpeg(jpeg.data(), uint32_t(jpeg.size()), 160, 120);
    ASSERT_TRUE(decoded.IsValid());
    const uint32_t thumb = PixelAt(decoded.Get(), 80, 60) & 0xFFFFFF;
    WriteFile("save01.sav", SaveBytes("章", "本文", 0, 160, 120, 0x00C000));
    auto item = ReadSlot(1, "save01.sav");
    auto preview = Make(true);
    preview->Show(&item->GetInfo());
    harness.PumpFrames(2);
    ExpectedFrame expected(0);
    expected.Rect(kInfo.left, kInfo.top, kInfo.left + 250, kInfo.top + 340, kFrameLoad);
    expected.Rect(kInfoThumb.left, kInfoThumb.top, kInfoThumb.right, kInfoThumb.bottom, thumb);
    // The title line's glyphs may reach below its rectangle (it is not
    // clipped), down to the page text.
    expected.Rect(kInfoTitle.left, kInfoTitle.top, kInfoTitle.right, kInfoText.top, kDontCare);
    expected.Rect(kInfoText.left, kInfoText.top, kInfoText.right, kInfoText.bottom, kDontCare);
    EXPECT_TRUE(FrameMatches(harness, expected));
}

} // namespace
