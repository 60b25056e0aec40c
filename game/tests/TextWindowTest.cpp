// The text window and its companions on the harness (10 ms a frame) with
// flat-colour pictures and the real scenario player of the director tests.
// Expected values: the speaker and viewpoint tables, the alpha rule
// 255 - (255 - a) / 2 for the buttons, the wait cursor's frame durations
// (70, 70, 90, 120, 160, 140, 100, 70 ms, changing at the first frame past
// each), the name window's linear fades (400 ms in, 100 ms out).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "director/tests/DirectorFakes.h"
#include "director/tests/FakeScPlayer.h"
#include "director/tests/HarnessPainter.h"
#include "game/AvgDirector.h"
#include "scenario/VeskScenario.h"
#include "storage/StorageCreators.h"
#include "storage/VeskMemStream.h"
#include "game/AvgTextWindow.h"
#include "game/GameFontSets.h"
#include "game/GamePicture.h"
#include "game/GameRequests.h"
#include "game/GameScenarioPlayer.h"
#include "game/GameUiSeams.h"
#include "game/tests/GameWindowSupport.h"
#include "platform/null/ManualClock.h"
#include "platform/tests/OtherAccount.h"
#include "scenario/SaveFileOpen.h"
#include "tests/support/SparseFile.h"

namespace {

bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

class TextWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGamePictureLogForTesting();
        player = ref_ptr<FakeScPlayer>(new FakeScPlayer());
        SetScenarioPlayer(player.Get());
        fonts = RegisterAllTextSets("FFFFFFFF");
        WriteGamePicture(harness, "pic/parts/frame/textframe.pgx", 800, 600, {0},
                         {{"%name", {60, 410, 260, 440}},
                          {"%text", {60, 460, 740, 580}},
                          {"%textwin_pos", {40, 450, 760, 590}},
                          {"%namewin_pos", {50, 400, 270, 445}},
                          {"%log_win", {500, 410, 740, 440}},
                          {"%menubtn", {600, 560, 620, 580}, 0},
                          {"%menubtn", {622, 560, 642, 580}, 1},
                          {"%menubtn", {644, 560, 664, 580}, 2},
                          {"%menubtn", {666, 560, 686, 580}, 3},
                          {"%menubtn", {688, 560, 708, 580}, 4},
                          {"%menubtn", {710, 560, 730, 580}, 5}});
        WriteGamePicture(harness, "pic/parts/frame/textwin.pgx", 1440, 140, {0x203040, 0x402030}, {});
        WriteGamePicture(harness, "pic/parts/frame/namewin.pgx", 440, 45, {0x305060, 0x603050}, {});
        for (const char* b : {"menu", "qsave", "qload", "auto", "log", "skip", "stop", "left", "right", "play"})
            WriteGamePicture(harness, std::string("pic/parts/frame/btn_") + b + ".pgx", 100, 20,
                             {0x101010, 0x202020, 0x303030, 0x404040, 0x505050}, {});
        WriteGamePicture(harness, "pic/parts/frame/log_win.pgx", 240, 30, {0x111111},
                         {{"%btn", {0, 0, 20, 20}, 0, "stop"},
                          {"%btn", {30, 0, 50, 20}, 1, "prev"},
                          {"%btn", {60, 0, 80, 20}, 2, "next"},
                          {"%btn", {90, 0, 110, 20}, 3, "play"}});
        WriteGamePicture(harness, "parts/frame/waitcur.pgx", 50, 10,
                         {0x010101, 0x020202, 0x030303, 0x040404, 0x050505}, {});
    }
    void TearDown() override
    {
        if (window.IsValid() && window->HasParent())
            window->Detach();
        window.Release();
        SetScenarioPlayer(nullptr);
        player.Release();
    }
    void MakeWindow()
    {
        window = ref_ptr<AVG_TextWindow>(new AVG_TextWindow(nullptr));
        harness.Root()->AddChild(window.Get(), 10);
    }
    IGCDBNode* Config() { return player->GetConfigNode(); }
    IGCDBNode* Viewpoint() { return player->Root()->GetOrCreateNode("avg/viewpoint"); }

    ScopedManualClock clock{int64_t{1'000'000'000'000}};
    DirectorHarness harness{10};
    ScopedFontMaker maker;
    std::vector<ref_ptr<IGFont>> fonts;
    ref_ptr<FakeScPlayer> player;
    ref_ptr<AVG_TextWindow> window;
};

TEST_F(TextWindowTest, SpeakerKeysChooseTheirRows)
{
    MakeWindow();
    struct Case {
        const char* name;
        const char* display;
        const char* key;
        const GUID* body;
        const GUID* nameSet;
        const GUID* ruby;
    };
    const Case cases[] = {
        {"narration", "", "", &GUID_TextSetNarration, &GUID_NameSetNarration, &GUID_RubySetNarration},
        {"at mark", "誰か", "＠謎", &GUID_TextSetAtMark, &GUID_NameSetAtMark, &GUID_RubySetAtMark},
        {"hero", "はると", "主人公", &GUID_TextSetHero, &GUID_NameSetHero, &GUID_RubySetHero},
        {"first heroine", "ともえ", "ともえ", &GUID_TextSetHeroineA, &GUID_NameSetHeroineA, &GUID_RubySetHeroineA},
        {"second heroine", "かのん", "かのん", &GUID_TextSetHeroineB, &GUID_NameSetHeroineB,
         &GUID_RubySetHeroineB},
        {"third heroine is another", "ひより", "ひより", &GUID_TextSetNarration, &GUID_NameSetNarration,
         &GUID_RubySetOther},
        {"other", "店員", "店員", &GUID_TextSetNarration, &GUID_NameSetNarration, &GUID_RubySetOther},
        // 83 86 83 81 97 9D: the bytes 81 97 straddle two characters.
        {"no at mark across characters", "ユメ理", "ユメ理", &GUID_TextSetNarration, &GUID_NameSetNarration,
         &GUID_RubySetOther},
        {"display name as key", "かのん", "", &GUID_TextSetHeroineB, &GUID_NameSetHeroineB,
         &GUID_RubySetHeroineB},
        {"empty name styles by key", "", "主人公", &GUID_TextSetHero, &GUID_NameSetHero, &GUID_RubySetHero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->SetName(c.display, c.key);
        EXPECT_TRUE(SameGuid(window->GetBodyStyle().bodySet, *c.body));
        EXPECT_TRUE(SameGuid(window->GetBodyStyle().rubySet, *c.ruby));
        EXPECT_TRUE(SameGuid(window->GetNameStyle().bodySet, *c.nameSet));
        EXPECT_TRUE(SameGuid(window->GetNameStyle().rubySet, *c.ruby));
        EXPECT_EQ(window->GetBodyStyle().lineGap, 6);
    }
}

// A page of 20,000 characters and a name of 2,000 in the window: both are
// laid out whole (the overflow is known), but glyph sprites are made only
// for what can be seen: the body's lines down to the frame's bottom edge,
// the name's characters inside the name window's clip.
TEST_F(TextWindowTest, LongTextsMakeGlyphSpritesOnlyForTheirBoxes)
{
    MakeWindow();
    std::string name, page;
    for (int i = 0; i < 2000; ++i)
        name += "名";
    for (int i = 0; i < 20000; ++i)
        page += "文";
    window->SetName(name.c_str(), "");
    window->SetText(page.c_str());
    harness.PumpFrames(2);
    struct Case {
        const char* name;
        VeskTextSprite* text;
        size_t glyphs;
        size_t most;
    };
    // The body's box shows four lines of 30 characters, the name's one of
    // nine (IPA Gothic at 24 pixels).
    const Case cases[] = {{"body", window->GetBodyText(), 20000, 200}, {"name", window->GetNameText(), 2000, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.text->GetGlyphCount(), c.glyphs);
        size_t sprites = 0;
        for (size_t i = 0; i < c.text->GetGlyphCount(); ++i)
            sprites += c.text->GetGlyph(i)->sprite.IsValid() ? 1 : 0;
        EXPECT_GT(sprites, 0u);
        EXPECT_LE(sprites, c.most);
    }
    EXPECT_FALSE(window->TextFits());
    EXPECT_FALSE(window->NameFits());
}

// The body text has no clip: a page running past its box is drawn below
// it, down to the frame's bottom edge. With the text box at 300..380 (110
// pixels of lines below the top margin) the fifth line lies past the box
// and on screen, the last line of a long page far below the frame.
TEST_F(TextWindowTest, APagePastTheTextBoxIsDrawnBelowIt)
{
    WriteGamePicture(harness, "pic/parts/frame/textframe.pgx", 800, 600, {0},
                     {{"%name", {60, 250, 260, 280}},
                      {"%text", {60, 300, 740, 380}},
                      {"%textwin_pos", {40, 290, 760, 390}},
                      {"%namewin_pos", {50, 240, 270, 285}},
                      {"%log_win", {500, 250, 740, 280}},
                      {"%menubtn", {600, 560, 620, 580}, 0},
                      {"%menubtn", {622, 560, 642, 580}, 1},
                      {"%menubtn", {644, 560, 664, 580}, 2},
                      {"%menubtn", {666, 560, 686, 580}, 3},
                      {"%menubtn", {688, 560, 708, 580}, 4},
                      {"%menubtn", {710, 560, 730, 580}, 5}});
    MakeWindow();
    std::string page;
    for (int i = 0; i < 2000; ++i)
        page += "文";
    window->SetName("", "");
    window->SetText(page.c_str());
    harness.PumpFrames(2);
    VeskTextSprite* body = window->GetBodyText();
    body->ShowAll();
    harness.PumpFrames(2);
    EXPECT_FALSE(window->TextFits());
    const std::deque<LineRecord>& lines = body->GetLines();
    ASSERT_GT(lines.size(), 10u);
    // Lines that start inside the frame (the body at y 300, lines below its
    // top margin of 10) are drawn, those past its edge are not.
    size_t drawnPastTheBox = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        const GlyphRecord* first = body->GetGlyph(lines[l].first);
        SCOPED_TRACE(testing::Message() << "line " << l << " at " << first->rect.top);
        const bool onScreen = 300 + first->rect.top < 600;
        ASSERT_EQ(first->sprite.IsValid(), onScreen);
        if (onScreen && first->rect.top >= 80) {
            ++drawnPastTheBox;
            EXPECT_TRUE(first->sprite->IsRealized());
            EXPECT_TRUE(first->sprite->IsVisible());
            EXPECT_EQ(first->sprite->GetGlyphAlpha(), 255);
        }
    }
    EXPECT_GE(drawnPastTheBox, 5u);
}

TEST_F(TextWindowTest, ViewpointRowsAndFrameMode)
{
    MakeWindow();
    Viewpoint()->GetOrCreateLong("frametype")->Set(1);
    struct Case {
        int32_t person;
        const GUID* text;
        const GUID* ruby;
    };
    const Case cases[] = {{0, &GUID_TextSetNarration, &GUID_RubySetNarration},
                          {2, &GUID_TextSetHeroineB, &GUID_RubySetHeroineB},
                          {3, &GUID_TextSetViewpoint3, &GUID_RubySetViewpoint3},
                          {7, &GUID_TextSetNarration, &GUID_RubySetNarration},
                          {-1, &GUID_TextSetNarration, &GUID_RubySetNarration}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.person);
        Viewpoint()->GetOrCreateLong("person")->Set(c.person);
        window->SetName("", "主人公");
        EXPECT_TRUE(SameGuid(window->GetBodyStyle().bodySet, *c.text));
        EXPECT_TRUE(SameGuid(window->GetNameStyle().bodySet, *c.text));
        EXPECT_TRUE(SameGuid(window->GetBodyStyle().rubySet, *c.ruby));
    }
    // The frame mode follows "frametype" 0 and 1 one frame late; 2 keeps it.
    EXPECT_EQ(window->GetFrameMode(), 0);
    harness.PumpFrame();
    EXPECT_EQ(window->GetFrameMode(), 1);
    Viewpoint()->GetOrCreateLong("frametype")->Set(2);
    harness.PumpFrame();
    EXPECT_EQ(window->GetFrameMode(), 1);
    Viewpoint()->GetOrCreateLong("frametype")->Set(0);
    harness.PumpFrame();
    EXPECT_EQ(window->GetFrameMode(), 0);
}

TEST_F(TextWindowTest, WindowAlphaGoesToFrameNameWindowAndButtons)
{
    struct Case {
        int32_t value;
        uint8_t frame;
        uint8_t buttons;
    };
    // 300 and -1 come from a damaged settings file: kept within a byte.
    const Case cases[] = {{200, 200, 228}, {0, 0, 128}, {255, 255, 255}, {300, 255, 255}, {-1, 0, 128}};
    MakeWindow();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Config()->GetOrCreateLong("view/textwindow_alpha")->Set(c.value);
        window->ApplyWindowAlpha();
        EXPECT_EQ(window->GetFrame()->GetAlpha(), c.frame);
        EXPECT_EQ(window->GetNameWindow()->GetWindowAlpha(), c.frame);
        for (size_t k = 0; k < 6; ++k)
            EXPECT_EQ(window->GetMenuButton(k)->GetLook()->GetAlpha(), c.buttons);
    }
    // A value that is not a Long changes nothing.
    Config()->DeleteData("view/textwindow_alpha");
    Config()->GetOrCreateString("view/textwindow_alpha")->Set("10");
    window->ApplyWindowAlpha();
    EXPECT_EQ(window->GetFrame()->GetAlpha(), 0);
}

TEST_F(TextWindowTest, ClickedButtonsPostOneRequestPerFrameInKindOrder)
{
    auto log = RecordRequests(player.Get(), {"system", "qsave", "qload", "history", "skip_to_menu"});
    MakeWindow();
    window->SetName("", "");
    harness.PumpFrame();
    window->GetMenuButton(5)->SetOn(true);
    window->GetMenuButton(1)->SetOn(true);
    std::vector<std::string> perFrame;
    for (int i = 0; i < 3; ++i) {
        harness.PumpFrame();
        player->CallRequest();
        perFrame.push_back(log->empty() ? "" : log->back());
        log->clear();
    }
    EXPECT_EQ(perFrame, (std::vector<std::string>{"qsave:", "skip_to_menu:start", ""}));
}

TEST_F(TextWindowTest, ButtonsEnableByHistorySkipAndReadFlag)
{
    MakeWindow();
    window->SetName("", "");
    IGCDBNode* game = player->GetGameNode();
    struct Case {
        const char* name;
        int32_t history;
        int32_t skipMode;
        const char* messageSkip;
        int32_t readFlag;
        bool menu;
        bool skip;
    };
    const Case cases[] = {
        {"free", 0, 0, "all", 0, true, true},
        {"history browsed", 1, 0, "all", 0, false, false},
        {"skipping to the menu", 0, 5, "all", 0, false, false},
        {"read-only skip on an unread page", 0, 0, "readonly", 0, true, false},
        {"read-only skip on a read page", 0, 0, "readonly", 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game->GetOrCreateLong("/system/history/active")->Set(c.history);
        player->skipMode = c.skipMode;
        Config()->GetOrCreateString("control/message_skip")->Set(c.messageSkip);
        player->Page()->GetOrCreateLong("page_setting/page_skip/readflag")->Set(c.readFlag);
        harness.PumpFrame();
        EXPECT_EQ(window->GetMenuButton(0)->IsEnabled(), c.menu);
        EXPECT_EQ(window->GetMenuButton(5)->IsEnabled(), c.skip);
    }
    // The history button waits for two records.
    game->GetOrCreateLong("/system/history/active")->Set(0);
    player->skipMode = 0;
    harness.PumpFrame();
    EXPECT_FALSE(window->GetMenuButton(4)->IsEnabled());
}

TEST_F(TextWindowTest, AutoButtonFollowsThePlayStateAndPostsOnlyOnClicks)
{
    auto log = RecordRequests(player.Get(), {"autoplay", "autoplay_end"});
    MakeWindow();
    window->SetName("", "");
    AVG_TextWindowMenuBtn* autoButton = window->GetMenuButton(3);
    player->Root()->GetOrCreateLong("avg/auto_play/state")->Set(1);
    harness.PumpFrame();
    player->CallRequest();
    EXPECT_TRUE(autoButton->IsOn());
    EXPECT_TRUE(log->empty());
    // A click switching it off while playing asks to end.
    autoButton->SetOn(false);
    player->CallRequest();
    EXPECT_EQ(*log, (std::vector<std::string>{"autoplay_end:"}));
    log->clear();
    player->Root()->GetOrCreateLong("avg/auto_play/state")->Set(0);
    autoButton->SetOn(true);
    player->CallRequest();
    EXPECT_EQ(*log, (std::vector<std::string>{"autoplay:"}));
}

TEST_F(TextWindowTest, ToolbarQueuesCommandsWhileHistoryIsBrowsed)
{
    MakeWindow();
    IGCDBNode* game = player->GetGameNode();
    game->GetOrCreateLong("/system/history/active")->Set(1);
    harness.PumpFrame();
    AVG_TextwinToolbar* toolbar = window->GetToolbar();
    EXPECT_TRUE(toolbar->IsShownState());
    toolbar->GetButton(2)->SetOn(true);
    toolbar->GetButton(0)->SetOn(true);
    harness.PumpFrames(3);
    IGCDBNode* history = game->GetOrCreateNode("/system/history");
    EXPECT_EQ(history->GetOrCreateLong("input/stop")->Get(), 1);
    EXPECT_EQ(history->GetOrCreateLong("input/next")->Get(), 1);
    EXPECT_EQ(history->GetOrCreateLong("input/prev")->Get(), 0);
    EXPECT_EQ(toolbar->PopCommand(), "");
    game->GetOrCreateLong("/system/history/active")->Set(0);
    harness.PumpFrame();
    EXPECT_FALSE(toolbar->IsShownState());
}

TEST_F(TextWindowTest, ToolbarCommandsComeInClickOrderOnePerPop)
{
    ref_ptr<AVG_TextwinToolbar> toolbar(new AVG_TextwinToolbar("pic/parts/frame/log_win.pgx", 4));
    harness.Root()->AddChild(toolbar.Get(), 0);
    toolbar->Show();
    toolbar->GetButton(3)->SetOn(true);
    toolbar->GetButton(1)->SetOn(true);
    harness.PumpFrame();
    EXPECT_EQ(toolbar->PopCommand(), "prev");
    EXPECT_EQ(toolbar->PopCommand(), "play");
    EXPECT_EQ(toolbar->PopCommand(), "");
    toolbar->SetButtonEnabled(7, false);
    toolbar->Detach();
}

TEST_F(TextWindowTest, WaitCursorStepsThroughItsFrames)
{
    const uint32_t start = harness.Now();
    ref_ptr<AvgWaitCursor> cursor(new AvgWaitCursor());
    harness.Root()->AddChild(cursor.Get(), 0);
    std::vector<std::pair<uint32_t, int32_t>> changes;
    int32_t last = cursor->GetFrameIndex();
    while (harness.Now() < start + 950) {
        harness.PumpFrame();
        if (cursor->GetFrameIndex() != last) {
            last = cursor->GetFrameIndex();
            changes.push_back({harness.Now() - start, last});
        }
    }
    const std::vector<std::pair<uint32_t, int32_t>> expected = {{80, 1},  {160, 2}, {260, 3}, {390, 4},
                                                                {560, 5}, {710, 6}, {820, 7}, {900, 0}};
    EXPECT_EQ(changes, expected);
    cursor->Detach();
}

TEST_F(TextWindowTest, NameWindowFadesInAndOut)
{
    Config()->GetOrCreateLong("view/textwindow_alpha")->Set(200);
    MakeWindow();
    AVG_NameWindow* nameWindow = window->GetNameWindow();
    window->SetName("Ａ", "主人公");
    uint32_t openAt = 0;
    for (int i = 0; i < 60 && nameWindow->IsEffectRunning(); ++i) {
        harness.PumpFrame();
        if (openAt == 0)
            openAt = harness.Now();
        if (harness.Now() == openAt + 200) {
            EXPECT_EQ(nameWindow->GetFrame()->GetAlpha(), 100);
            EXPECT_EQ(window->GetNameText()->GetAlpha(), 127);
            // The name frame over black at alpha 100: c x 100 / 256, within 1.
            const uint32_t got = harness.PixelAt(52, 402);
            const uint32_t colour = 0x305060;
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR(int32_t((got >> shift) & 0xFF), int32_t(((colour >> shift) & 0xFF) * 100 >> 8), 1);
            // The whole frame: the text window's frame at its alpha 200, the
            // name window at 100 (one blend each, c x (a + (a >> 7)) >> 8),
            // the name's white ink at 127 over it: no brighter than
            // 0xFF x 128 / 256 plus the frame below.
            auto blend = [](uint32_t c, uint32_t a) {
                uint32_t out = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    out |= ((((c >> shift) & 0xFF) * (a + (a >> 7))) >> 8) << shift;
                return out;
            };
            ExpectedFrame expected(0);
            expected.Rect(40, 450, 760, 590, blend(0x203040, 200));
            expected.Rect(50, 400, 270, 445, blend(0x305060, 100));
            expected.Rect(60, 410, 260, 440, kDontCare);
            expected.Rect(600, 560, 730, 580, kDontCare);
            EXPECT_TRUE(FrameMatches(harness, expected, 1));
            int32_t brightest = 0;
            for (int32_t y = 410; y < 440; ++y)
                for (int32_t x = 60; x < 260; ++x)
                    brightest = std::max(brightest, int32_t(harness.PixelAt(x, y) & 0xFF));
            EXPECT_GT(brightest, 0x60);
            EXPECT_LE(brightest, 0x80 + int32_t(blend(0x305060, 100) & 0xFF) + 1);
        }
    }
    EXPECT_EQ(nameWindow->GetFrame()->GetAlpha(), 200);
    window->SetName("", "");
    harness.PumpFrame();
    const uint32_t closeAt = harness.Now();
    harness.PumpFrames(5);
    ASSERT_EQ(harness.Now(), closeAt + 50);
    EXPECT_EQ(nameWindow->GetFrame()->GetAlpha(), 100);
    EXPECT_EQ(window->GetNameText()->GetAlpha(), 127);
    harness.PumpFrames(10);
    EXPECT_FALSE(nameWindow->GetFrame()->IsVisible());

    // A skipped open ends at full window alpha at once.
    window->SetName("Ａ", "主人公");
    nameWindow->SkipEffect(1);
    harness.PumpFrame();
    EXPECT_FALSE(nameWindow->IsEffectRunning());
    EXPECT_EQ(nameWindow->GetFrame()->GetAlpha(), 200);
    EXPECT_EQ(window->GetNameText()->GetAlpha(), 255);
}

// A changed text size re-shows the page at once; the name and speaker are
// set before the text, so that the text keeps the speaker's style; the
// typewriter delay stays for the next page.
TEST_F(TextWindowTest, ChangedTextSizeReshowsThePageInTheSpeakersStyle)
{
    MakeWindow();
    window->SetName("ともえ", "ともえ");
    window->SetText("こんにちは");
    Config()->GetOrCreateLong("view/textsize_adj")->Set(2);
    window->ApplyTextFont();
    EXPECT_TRUE(window->GetBodyText()->IsAllShown());
    EXPECT_TRUE(SameGuid(window->GetBodyStyle().bodySet, GUID_TextSetHeroineA));
    EXPECT_EQ(window->GetBodyText()->GetCharDelay(), 50);
    ASSERT_GT(window->GetBodyText()->GetGlyphCount(), 0u);
    EXPECT_TRUE(SameGuid(window->GetBodyText()->GetGlyph(0)->attribute->style.bodySet, GUID_TextSetHeroineA));
}

// A text-size change while nothing is on the page (a choice after a page
// that was cleared at its end) shows nothing again, so the next page starts
// clean; a page continuing the one before keeps both texts.
TEST_F(TextWindowTest, ChangedTextSizeShowsAgainOnlyWhatTheWindowHolds)
{
    MakeWindow();
    window->SetName("ともえ", "ともえ");
    window->SetText("「ほら、ここ」");
    const size_t oneLine = window->GetBodyText()->GetGlyphCount();
    ASSERT_GT(oneLine, 0u);
    window->ClearText();

    window->SetName("ともえ", "ともえ");
    window->SetText("「誰のところに先に行く？」");
    window->ClearText();
    Config()->GetOrCreateLong("view/textsize_adj")->Set(1);
    window->ApplyTextFont();
    EXPECT_EQ(window->GetBodyText()->GetGlyphCount(), 0u);
    window->SetName("ともえ", "ともえ");
    window->SetText("「ほら、ここ」");
    EXPECT_EQ(window->GetBodyText()->GetGlyphCount(), oneLine);

    window->SetText("「ほら、ここ」");
    Config()->GetOrCreateLong("view/textsize_adj")->Set(2);
    window->ApplyTextFont();
    EXPECT_EQ(window->GetBodyText()->GetGlyphCount(), 2 * oneLine);
    EXPECT_TRUE(window->GetBodyText()->IsAllShown());
}

} // namespace

namespace {

// One page on the harness, compared with the painter: flat frame and name
// window at the window alpha over black (one blend: c x (a + 1) / 256),
// white ink only inside the text areas, the body's base line from the
// "%text" top + 10 with the ruby above its base, and the typewriter's
// starts (50 ms per 20 pixels of advance).
TEST_F(TextWindowTest, GoldenPage)
{
    Config()->GetOrCreateLong("view/textwindow_alpha")->Set(200);
    MakeWindow();
    window->SetName("Ａ", "主人公");
    window->SetText("漢字＜かんじ＞あいう");
    window->SetEffect("text_effect");
    harness.PumpFrame();
    const uint32_t start = harness.Now();
    VeskTextSprite* body = window->GetBodyText();
    auto started = [&] {
        int32_t n = 0;
        for (size_t i = 0; i < body->GetGlyphCount(); ++i) {
            GlyphRecord* g = body->GetGlyph(i);
            if ((g->flags & (GlyphRuby | GlyphLineBreak)) == 0 && int32_t(harness.Now() - start) >= g->startTime)
                ++n;
        }
        return n;
    };
    // Base glyphs start one after another, 50 ms per 20 pixels of the
    // previous glyph's advance (from the font's metrics).
    int32_t expectedStart = 0;
    for (size_t i = 0; i < body->GetGlyphCount(); ++i) {
        GlyphRecord* g = body->GetGlyph(i);
        if ((g->flags & (GlyphRuby | GlyphLineBreak)) != 0)
            continue;
        SCOPED_TRACE(i);
        EXPECT_EQ(g->startTime, expectedStart);
        expectedStart += g->metrics.advance * 50 / 20;
    }
    while (harness.Now() < start + 140)
        harness.PumpFrame();
    EXPECT_EQ(started(), 3);
    while (harness.Now() < start + 600 && window->IsEffectRunning())
        harness.PumpFrame();
    EXPECT_FALSE(window->IsEffectRunning());
    EXPECT_TRUE(body->IsAllShown());
    harness.PumpFrames(45);

    auto blend = [](uint32_t c, uint32_t a) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8)
            out |= ((((c >> shift) & 0xFF) * (a + (a >> 7))) >> 8) << shift;
        return out;
    };
    ExpectedFrame expected(0);
    expected.Rect(40, 450, 760, 590, blend(0x203040, 200));
    expected.Rect(50, 400, 270, 445, blend(0x305060, 200));
    expected.Rect(60, 410, 260, 440, kDontCare);  // name text
    expected.Rect(60, 460, 740, 580, kDontCare);  // body text
    expected.Rect(600, 560, 730, 580, kDontCare); // menu buttons
    EXPECT_TRUE(FrameMatches(harness, expected, 1));

    // Ink (bright pixels) of the body: none above "%text" top; the base
    // line's glyphs from top + 10; above that only the ruby over 漢字.
    int32_t baseInk = 0;
    int32_t rubyInk = 0;
    int32_t rubyRight = 0;
    for (int32_t y = 455; y < 580; ++y)
        for (int32_t x = 60; x < 740; ++x) {
            if ((harness.PixelAt(x, y) & 0xFF) < 0xC0)
                continue;
            ASSERT_GE(y, 460) << x;
            if (y >= 470) {
                ++baseInk;
            } else {
                ++rubyInk;
                rubyRight = std::max(rubyRight, x);
            }
        }
    EXPECT_GT(baseInk, 0);
    EXPECT_GT(rubyInk, 0);
    // 漢字 is two glyphs of about 22 pixels: its ruby ends over them.
    EXPECT_LT(rubyRight, 60 + 2 * 24 + 2);
    // Name ink inside the name window.
    int32_t nameInk = 0;
    for (int32_t y = 400; y < 445; ++y)
        for (int32_t x = 50; x < 270; ++x)
            if ((harness.PixelAt(x, y) & 0xFF) >= 0xC0)
                ++nameInk;
    EXPECT_GT(nameInk, 0);

    // The wait cursor sits at the text end, in the body's coordinates.
    window->ShowWaitCursor(true);
    harness.PumpFrame();
    const POINT end = *body->GetTextEndPos();
    const POINT at = window->GetWaitCursor()->GetPosition()->ToPoint();
    EXPECT_EQ(at.x, end.x);
    EXPECT_EQ(at.y, end.y);
    EXPECT_TRUE(window->IsWaitCursorShown());
}

} // namespace

namespace {

// Without the application's save folder the quick-save file is looked for
// in the current folder; the test works in the harness's data folder.
TEST_F(TextWindowTest, QuickLoadFollowsTheQuickSaveFileWithin800Ms)
{
    struct RestoreFolder {
        std::filesystem::path path = std::filesystem::current_path();
        ~RestoreFolder() { std::filesystem::current_path(path); }
    } restore;
    const std::filesystem::path folder = std::filesystem::absolute(harness.DataFolder());
    std::filesystem::current_path(folder);
    const std::filesystem::path file = folder / "qsave01.sav";
    { std::ofstream(file) << "x"; }
    MakeWindow();
    window->SetName("", "");
    AVG_TextWindowMenuBtn* quickLoad = window->GetMenuButton(2);
    IGCDBNode* exist = player->Root();
    harness.PumpFrame();
    EXPECT_EQ(exist->GetOrCreateLong("savedata/quicksave/1/exist")->Get(), 1);
    EXPECT_TRUE(quickLoad->IsEnabled());

    std::filesystem::remove(file);
    const uint32_t removed = harness.Now();
    while (quickLoad->IsEnabled() && harness.Now() < removed + 1000)
        harness.PumpFrame();
    EXPECT_FALSE(quickLoad->IsEnabled());
    EXPECT_LE(harness.Now() - removed, 820u);
}

// What is at the quick save's name, whether the quick-load button offers
// it, and what its click then does, run as the player would (the handler
// of the game's quick load, its questions and notices recorded): a file of
// any mode is offered and either loads (asked first) or says why it cannot;
// a folder or nothing there is not offered, and a load of it would have
// nothing to say. The files belong to the account that loads, another one
// where the superuser runs the tests (whom no mode stops), in a child
// process; the button's look at the name is the same for every account.
TEST_F(TextWindowTest, QuickLoadOffersEveryQuickSaveThereAndItsClickLoadsItOrSaysWhyNot)
{
    namespace fs = std::filesystem;
    enum Outcome { kNothing, kAsked, kToldUnreadable, kToldDamaged, kOther };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool offered;
        Outcome outcome;
        bool ownerRules; // the outcome holds for the file's owner, not the superuser
    };
    const auto file = [](fs::perms mode) {
        return [mode](const fs::path& path) {
            std::ofstream(path) << "saved";
            fs::permissions(path, mode);
        };
    };
    const fs::perms r = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const Case cases[] = {
        {"mode 000", file(fs::perms::none), true, kToldUnreadable, true},
        {"mode 200", file(fs::perms::owner_write), true, kToldUnreadable, true},
        {"mode 400", file(fs::perms::owner_read), true, kAsked, false},
        {"mode 444", file(r), true, kAsked, false},
        {"mode 644", file(r | fs::perms::owner_write), true, kAsked, false},
        {"too large to be a save", [](const fs::path& path) { MakeSparseFile(path, kSaveFileSizeLimit + 1); }, true,
         kToldDamaged, false},
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }, false, kNothing, false},
        {"a link that leads nowhere", [](const fs::path& path) { fs::create_symlink("gone.sav", path); }, false,
         kNothing, false},
        {"nothing", [](const fs::path&) {}, false, kNothing, false},
    };

    MakeWindow();
    window->SetName("", "");
    harness.PumpFrame();
    AVG_TextWindowMenuBtn* quickLoad = window->GetMenuButton(2);
    RegisterGameRequests(player.Get(), false);
    std::vector<std::string> told;
    GameUiSeams& seams = GetGameUiSeams();
    seams.askYesNo = [&told](const char* text, int32_t, int32_t) {
        told.push_back(std::string("ask:") + text);
        return true;
    };
    seams.postNotice = [&told](const char* text, int32_t, int32_t) { told.push_back(std::string("notice:") + text); };
    struct Restore {
        fs::path folder = fs::current_path();
        ~Restore()
        {
            fs::current_path(folder);
            GetGameUiSeams() = GameUiSeams{};
        }
    } restore;
    // Without the application's save folder the quick save is looked for in
    // the working folder.
    TempFolderForAccounts folder;
    fs::current_path(folder.path());
    const fs::path quickSave = folder.path() / "qsave01.sav";
    const bool superuser = geteuid() == 0;
    const bool otherAccount = superuser && InChildAs(kAccountA, [] { return 0; }) == 0;
    const uid_t account = otherAccount ? kAccountA : geteuid();
    std::vector<std::string> skipped;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(quickSave);
        if (otherAccount)
            lchown(quickSave.c_str(), kAccountA, kAccountA);
        harness.PumpFrames(90);
        EXPECT_EQ(quickLoad->IsEnabled(), c.offered);

        // A click on the button: offered, it posts the quick load.
        harness.Mouse().MoveTo(654, 570, false);
        harness.Mouse().buttons[0] = MouseButtonPressed | MouseButtonReleased;
        harness.PumpFrame();
        harness.Mouse().buttons[0] = 0;
        harness.PumpFrames(2);
        EXPECT_EQ(player->HasPendingRequest(), c.offered);
        if (!player->HasPendingRequest())
            player->PostRequest("qload", nullptr);

        if (c.ownerRules && superuser && !otherAccount) {
            skipped.push_back(c.name);
        } else {
            const int outcome = InChildAs(account, [&] {
                told.clear();
                const VESK_SC_SEQ_RESULT result = player->CallRequest();
                const std::vector<std::string> asked{"ask:クイックセーブデータ 1番をロードします。\nよろしいですか？"};
                if (told.empty() && result == VESK_SC_SEQ_CONTINUE && !player->HasLoadRequest())
                    return kNothing;
                if (told == asked && result == VESK_SC_SEQ_EXIT && player->HasLoadRequest())
                    return kAsked;
                if (result != VESK_SC_SEQ_CONTINUE || player->HasLoadRequest() || told.size() != 1)
                    return kOther;
                if (told[0] == std::string("notice:") + kLoadUnreadableNotice)
                    return kToldUnreadable;
                if (told[0] == std::string("notice:") + kLoadFailedNotice)
                    return kToldDamaged;
                return kOther;
            });
            EXPECT_EQ(outcome, c.outcome) << "0: nothing, 1: asked and loaded, 2: told it cannot be read, "
                                             "3: told it may be damaged, 4: something else";
        }
        player->ClearRequest();
        std::error_code ec;
        fs::remove_all(quickSave, ec);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the cases of modes 000 and 200 need another account than the superuser's, who reads "
                        "anything, and none can be had here";
}

} // namespace

namespace {

// The CP932 double-byte codes of a text (every character here is one).
std::vector<int32_t> Codes(const char* text)
{
    std::vector<int32_t> codes;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p[0] != 0 && p[1] != 0; p += 2)
        codes.push_back((p[0] << 8) | p[1]);
    return codes;
}

// The advance of each character as the font's own metrics give it.
std::vector<int32_t> Advances(IGFont* font, const char* text)
{
    std::vector<int32_t> advances;
    for (int32_t code : Codes(text)) {
        ref_ptr<IGBg> image;
        GlyphMetrics metrics{};
        EXPECT_EQ(font->GetGlyphImage(code, image.ReleaseAndGetAddressOf(), &metrics), S_OK);
        advances.push_back(metrics.advance);
    }
    return advances;
}

// An ink box: the bounds of the pixels of one set's colour.
struct InkBox {
    int32_t left = 800, top = 600, right = -1, bottom = -1, count = 0;
    void Add(int32_t x, int32_t y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
        ++count;
    }
};

// A pixel counts as ink of a pure colour (one channel of 0xRRGGBB) when
// that channel clearly leads the other two over the dark frame.
int32_t InkChannel(uint32_t c)
{
    const int32_t r = int32_t((c >> 16) & 0xFF), g = int32_t((c >> 8) & 0xFF), b = int32_t(c & 0xFF);
    if (r > 0x80 && r > g + 0x40 && r > b + 0x40)
        return 0;
    if (g > 0x80 && g > r + 0x40 && g > b + 0x40)
        return 1;
    if (b > 0x80 && b > r + 0x40 && b > g + 0x40)
        return 2;
    return -1;
}

} // namespace

// One colour per kind of set (bodies red, ruby green, names blue) on the
// real 24 and 10 pixel fonts: each kind's ink stays in the box its font's
// advances give. Body from the "%text" left and top + 10, as wide as the
// advances of 漢字あいう; the ruby かんじ from the top, above the ink of 漢字
// and centred over it within 2 pixels; the name in the name area. Starts: 50 ms per 20 pixels of the
// previous glyph's advance; the ruby starts halfway into its first base
// glyph (27 ms for an advance of 22).
TEST_F(TextWindowTest, InkOfEachSetStaysInTheBoxOfItsFontsAdvances)
{
    ref_ptr<IGFont> text;
    ref_ptr<IGFont> ruby;
    ASSERT_EQ(CreateInstance(CLSID_VeskFont, &text), S_OK);
    ASSERT_EQ(CreateInstance(CLSID_VeskFont, &ruby), S_OK);
    ASSERT_EQ(text->CreateFromFace(24, "ＭＳ ゴシック", 4), S_OK);
    ASSERT_EQ(ruby->CreateFromFace(10, "ＭＳ ゴシック", 4), S_OK);
    for (const GUID* set : kGameFontSets) {
        const bool isRuby = set == &GUID_RubySetNarration || set == &GUID_RubySetHero ||
                            set == &GUID_RubySetHeroineA || set == &GUID_RubySetHeroineB ||
                            set == &GUID_RubySetAtMark || set == &GUID_RubySetOther ||
                            set == &GUID_RubySetViewpoint3 || set == &GUID_RubySetViewpoint4;
        const bool isName = set == &GUID_NameSetNarration || set == &GUID_NameSetHero ||
                            set == &GUID_NameSetHeroineA || set == &GUID_NameSetHeroineB ||
                            set == &GUID_NameSetAtMark;
        const bool isGlow = set == &GUID_GlowSetBody || set == &GUID_GlowSetRuby;
        const char* style = isGlow   ? "<font color=00000000>"
                            : isRuby ? "<font color=00FF00FF>"
                            : isName ? "<font color=0000FFFF>"
                                     : "<font color=FF0000FF>";
        ASSERT_EQ(ParseFontStyle(*set, isRuby || set == &GUID_GlowSetRuby ? ruby.Get() : text.Get(), style), S_OK);
    }
    Config()->GetOrCreateLong("view/textwindow_alpha")->Set(255);
    MakeWindow();
    window->SetName("Ａ", "主人公");
    window->SetText("漢字＜かんじ＞あいう");
    window->SetEffect("text_effect");
    harness.PumpFrame();

    const std::vector<int32_t> base = Advances(text.Get(), "漢字あいう");
    const std::vector<int32_t> rubyAdvances = Advances(ruby.Get(), "かんじ");
    VeskTextSprite* body = window->GetBodyText();
    std::vector<int32_t> baseStarts;
    std::vector<int32_t> rubyStarts;
    for (size_t i = 0; i < body->GetGlyphCount(); ++i) {
        GlyphRecord* g = body->GetGlyph(i);
        if (g->flags & GlyphRuby)
            rubyStarts.push_back(g->startTime);
        else if ((g->flags & GlyphLineBreak) == 0)
            baseStarts.push_back(g->startTime);
    }
    std::vector<int32_t> expectedStarts;
    int32_t t = 0;
    for (int32_t advance : base) {
        expectedStarts.push_back(t);
        t += advance * 50 / 20;
    }
    EXPECT_EQ(baseStarts, expectedStarts);
    ASSERT_EQ(rubyStarts.size(), 3u);
    for (int32_t start : rubyStarts)
        EXPECT_EQ(start, base[0] * 50 / 20 / 2);
    if (base[0] == 22) {
        EXPECT_EQ(baseStarts, (std::vector<int32_t>{0, 55, 110, 165, 220}));
        EXPECT_EQ(rubyStarts.front(), 27);
    }

    for (int i = 0; i < 80 && window->IsEffectRunning(); ++i)
        harness.PumpFrame();
    harness.PumpFrames(2);
    DumpComparedFrame(harness);
    InkBox ink[3];
    for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x)
            if (const int32_t channel = InkChannel(harness.PixelAt(x, y)); channel >= 0)
                ink[channel].Add(x, y);

    int32_t baseWidth = 0;
    for (int32_t advance : base)
        baseWidth += advance;
    SCOPED_TRACE(::testing::Message() << "base width " << baseWidth);
    ASSERT_GT(ink[0].count, 0);
    EXPECT_GE(ink[0].left, 60);
    EXPECT_LE(ink[0].right, 60 + baseWidth - 1);
    EXPECT_GE(ink[0].top, 470);
    EXPECT_LE(ink[0].bottom, 470 + 24 - 1);
    // Each base glyph inks its own cell.
    int32_t x = 60;
    for (size_t i = 0; i < base.size(); ++i) {
        SCOPED_TRACE(i);
        int32_t count = 0;
        for (int32_t y = 470; y < 494; ++y)
            for (int32_t cx = x; cx < x + base[i]; ++cx)
                if (InkChannel(harness.PixelAt(cx, y)) == 0)
                    ++count;
        EXPECT_GT(count, 0);
        x += base[i];
    }

    // The ruby's ink lies above its base glyphs' ink, from the "%text" top.
    ASSERT_GT(ink[1].count, 0);
    EXPECT_GE(ink[1].top, 460);
    int32_t baseInkTop = 600;
    for (int32_t y = 460; y < 494; ++y)
        for (int32_t cx = 60; cx < 60 + base[0] + base[1]; ++cx)
            if (InkChannel(harness.PixelAt(cx, y)) == 0)
                baseInkTop = std::min(baseInkTop, y);
    EXPECT_LT(ink[1].bottom, baseInkTop);
    const int32_t rubyWidth = rubyAdvances[0] + rubyAdvances[1] + rubyAdvances[2];
    EXPECT_LE(ink[1].right - ink[1].left + 1, rubyWidth);
    // Centre of the ruby's ink against the centre of 漢字 (2 x the centre, to
    // stay in whole pixels).
    EXPECT_NEAR(ink[1].left + ink[1].right + 1, 2 * 60 + base[0] + base[1], 2 * 2);

    ASSERT_GT(ink[2].count, 0);
    EXPECT_GE(ink[2].left, 60);
    EXPECT_LE(ink[2].right, 259);
    EXPECT_GE(ink[2].top, 410);
    EXPECT_LE(ink[2].bottom, 439);
}

namespace {

// Two nested blends over black: the sprite at its own alpha under the
// window's, each level combined as ((a + (a >> 7)) x parent) >> 8.
uint32_t UnderWindowAlpha(uint32_t colour, int32_t own, int32_t window)
{
    const int32_t a = ((own + (own >> 7)) * window) >> 8;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((((colour >> shift) & 0xFF) * uint32_t(a + (a >> 7))) >> 8) << shift;
    return out;
}

bool Near(uint32_t got, uint32_t want, int32_t tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int32_t((got >> shift) & 0xFF) - int32_t((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

} // namespace

// The real text window in the game's director fading in (700 ms) and
// hidden by "win_hide": every frame composed shows the frame (alpha 200)
// and the name window under the window's alpha of that frame, within one
// step per blend; a menu button's pixel follows the same rule with the
// buttons' alpha 228 over the frame. The alphas themselves are the
// director's (its own tests hold their curve).
TEST_F(TextWindowTest, DirectorFadesTheRealWindowWithItsParts)
{
    Config()->GetOrCreateLong("view/textwindow_alpha")->Set(200);
    ref_ptr<AvgDirector> director(new AvgDirector(0));
    director->Attach(player.Get());
    director->Begin();
    VeskScTextWindow* text = director->GetTextWindow();
    auto* window = dynamic_cast<AVG_TextWindow*>(text);
    ASSERT_NE(window, nullptr);
    text->SetVisible(true);
    window->SetName("Ａ", "主人公");
    window->GetNameWindow()->SkipEffect(1);
    harness.PumpFrames(3);
    // The button's own colour: the pattern whose blend matches the full
    // window.
    const uint32_t frameFull = UnderWindowAlpha(0x203040, 200, 255);
    uint32_t buttonColour = 0;
    for (uint32_t candidate : {0x101010u, 0x202020u, 0x303030u, 0x404040u, 0x505050u}) {
        const int32_t b = 228 + (228 >> 7);
        uint32_t over = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int32_t d = int32_t((frameFull >> shift) & 0xFF);
            const int32_t s = int32_t((candidate >> shift) & 0xFF);
            over |= uint32_t(d + (((s - d) * b) >> 8)) << shift;
        }
        if (Near(harness.PixelAt(610, 570), over, 2))
            buttonColour = candidate;
    }
    ASSERT_NE(buttonColour, 0u) << std::hex << harness.PixelAt(610, 570);

    int32_t checkedFrames = 0;
    int32_t previousAlpha = -1;
    bool previousVisible = false;
    harness.onFrame = [&](int32_t) {
        // The frame just composed used the alpha read at the previous frame.
        if (previousAlpha >= 0 && previousVisible) {
            SCOPED_TRACE(::testing::Message() << "window alpha " << previousAlpha);
            const uint32_t frame = UnderWindowAlpha(0x203040, 200, previousAlpha);
            EXPECT_TRUE(Near(harness.PixelAt(45, 585), frame, 2)) << std::hex << harness.PixelAt(45, 585);
            EXPECT_TRUE(Near(harness.PixelAt(52, 442), UnderWindowAlpha(0x305060, 200, previousAlpha), 2))
                << std::hex << harness.PixelAt(52, 442);
            const int32_t b = ((228 + (228 >> 7)) * previousAlpha) >> 8;
            uint32_t button = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int32_t d = int32_t((frame >> shift) & 0xFF);
                const int32_t s = int32_t((buttonColour >> shift) & 0xFF);
                button |= uint32_t(d + (((s - d) * (b + (b >> 7))) >> 8)) << shift;
            }
            EXPECT_TRUE(Near(harness.PixelAt(610, 570), button, 3)) << std::hex << harness.PixelAt(610, 570);
            ++checkedFrames;
        }
        previousAlpha = text->GetAlpha();
        previousVisible = text->IsVisible();
    };
    text->SetVisible(false);
    director->FadeTextWindow(false, 700);
    EXPECT_GE(checkedFrames, 60);
    EXPECT_EQ(text->GetAlpha(), 255);

    // "win_hide": out, a fresh press, back in.
    checkedFrames = 0;
    int32_t hiddenFrames = 0;
    auto checks = harness.onFrame;
    harness.onFrame = [&](int32_t frame) {
        checks(frame);
        if (player->Root()->GetOrCreateLong("avg/window_hide/state")->Get() == 1 && ++hiddenFrames == 3)
            harness.Input().Tap(0x10000010);
    };
    EXPECT_EQ(director->OnWinHide("win_hide", nullptr, player.Get()), 1);
    harness.onFrame = nullptr;
    EXPECT_GE(checkedFrames, 20);
    EXPECT_EQ(text->GetAlpha(), 255);
    director->End();
    director->Detach();
}

// A CSV script run by the real player through the game's director: the
// first page waits with the real text window over the empty (black) scene,
// the painter's frame (window frame and name window at alpha 200, nothing
// else outside the text areas and buttons), the speaker's name and the text
// inked inside their areas only.
TEST_F(TextWindowTest, CsvPageThroughTheGameDirectorGolden)
{
    auto fakes = InstallFakeSeams();
    ref_ptr<IGCDBNode> root = CreateCDBNode();
    root->GetOrCreateLong("global_savedata/init")->Set(1);
    ref_ptr<VeskScenario> real(new VeskScenario());
    ASSERT_EQ(real->Init(root.Get(), false), S_OK);
    SetScenarioPlayer(real.Get());
    real->GetConfigNode()->GetOrCreateLong("view/textwindow_alpha")->Set(200);
    std::string csv = "%line%,%seq%,%name%,%text%\r\n1,@start,,\r\n2,,ともえ,「こんにちは」\r\n3,,,二枚目";
    ref_ptr<IGStream> stream(new VeskMemStream(csv.data(), uint32_t(csv.size())));
    ASSERT_EQ(real->AppendFile(stream.Get(), "main"), S_OK);
    ref_ptr<AvgDirector> director(new AvgDirector(0));
    director->Begin();

    auto blend = [](uint32_t c, uint32_t a) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8)
            out |= ((((c >> shift) & 0xFF) * (a + (a >> 7))) >> 8) << shift;
        return out;
    };
    ExpectedFrame expected(0);
    expected.Rect(40, 450, 760, 590, blend(0x203040, 200));
    expected.Rect(50, 400, 270, 445, blend(0x305060, 200));
    // The texts with their edges (the real styles draw a 1-pixel edge, up
    // to 2 pixels around the areas), the wait cursor and the buttons.
    expected.Rect(58, 408, 262, 442, kDontCare);
    expected.Rect(58, 458, 742, 582, kDontCare);
    expected.Rect(600, 560, 730, 580, kDontCare);
    int compared = 0;
    int waited = 0;
    int32_t nameInk = 0;
    int32_t bodyInk = 0;
    int32_t strayInk = 0;
    harness.onFrame = [&](int32_t) {
        auto* window = dynamic_cast<AVG_TextWindow*>(director->GetTextWindow());
        if (window == nullptr || !window->IsWaitCursorShown() || window->IsEffectRunning() ||
            harness.Fader()->IsFading())
            return;
        // A few frames into the wait, so that the name window has settled.
        if (compared == 0 && ++waited == 5) {
            ++compared;
            EXPECT_TRUE(FrameMatches(harness, expected, 1));
            for (int32_t y = 0; y < 600; ++y)
                for (int32_t x = 0; x < 800; ++x) {
                    const uint32_t c = harness.PixelAt(x, y);
                    if (((c >> 16) & 0xFF) < 0xC0 && ((c >> 8) & 0xFF) < 0xC0 && (c & 0xFF) < 0xC0)
                        continue;
                    if (x >= 60 && x < 260 && y >= 410 && y < 440)
                        ++nameInk;
                    else if (x >= 60 && x < 740 && y >= 460 && y < 580)
                        ++bodyInk;
                    else
                        ++strayInk;
                }
        }
        if (compared > 0)
            harness.Input().Tap(0x10000010);
    };
    ASSERT_EQ(real->Start("start"), S_OK);
    EXPECT_EQ(real->Run(director.Get()), S_OK);
    harness.onFrame = nullptr;
    EXPECT_EQ(compared, 1);
    EXPECT_GT(nameInk, 0);
    EXPECT_GT(bodyInk, 0);
    EXPECT_EQ(strayInk, 0);
    director->End();
    real->Term();
    SetScenarioPlayer(player.Get());
    RemoveFakeSeams();
}
