// The game director over the real player with test trees; popups and the
// system menu as recording fakes.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "director/tests/FakeScPlayer.h"
#include "game/AvgDirector.h"
#include "game/GameFontSets.h"
#include "game/GameScenarioPlayer.h"
#include "game/GameUiSeams.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/tests/TempFolder.h"
#include "sprite/IGFont.h"
#include "sprite/IGFontMaker.h"
#include "storage/IGCDBNode.h"

namespace {

// Returns the string stored at path, or "(none)" when the item is missing or holds another type,
// so an absent value fails a comparison against "" instead of passing it.
std::string StringAt(IGCDBNode* tree, const char* path)
{
    IGCDBData* item = tree->GetData(path);
    return item != nullptr && item->GetType() == CDB_TYPE_STRING ? static_cast<IGCDBDataString*>(item)->Get()
                                                                 : "(none)";
}

// Each test drives one AvgDirector attached to a FakeScPlayer; the popup and system-menu seams are
// replaced by lambdas that append one line per call to log, so a test checks what the director
// asked of the UI by comparing log.
class AvgDirectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The seams are one shared object reached by reference, so it is reset to its defaults
        // before the recorders go in, and nothing an earlier test installed survives.
        GameUiSeams& seams = GetGameUiSeams();
        seams = GameUiSeams{};
        // Logged as text, duration and priority joined by colons, e.g. "notice:…:3000:300".
        seams.postNotice = [this](const char* text, int32_t ms, int32_t priority) {
            log.push_back(std::string("notice:") + text + ":" + std::to_string(ms) + ":" + std::to_string(priority));
        };
        seams.openSystemMenu = [this](bool free) { log.push_back(free ? "system:free" : "system:standard"); };
        director->Attach(player.Get());
    }
    void TearDown() override
    {
        // The seams are cleared after the detach because their lambdas capture this and would
        // otherwise outlive the fixture.
        director->Detach();
        GetGameUiSeams() = GameUiSeams{};
    }

    // Declared before director, so the director is destroyed first.
    ref_ptr<FakeScPlayer> player{new FakeScPlayer};
    ref_ptr<AvgDirector> director{new AvgDirector(0)};
    std::vector<std::string> log;
};

} // namespace

// The notice says that a save was written, and only then: a save folder
// that cannot be written, none at all, or a limit of 0 (nothing is due)
// show nothing.
TEST_F(AvgDirectorTest, SavesAutomaticallyOnlyWhenTheLineMovedOutsideAReplay)
{
    // The save folder starts out absent; its appearance after RunMenu is the evidence that a save
    // was written.
    TempFolder temp;
    const std::string saves = temp.File("saves") + "/";
    // A regular file named afile makes "afile/" a folder path that cannot be created, which is the
    // unwritable case.
    temp.Write("afile", "not a folder");
    const std::string blocked = temp.File("afile") + "/";
    player->CaptureSaveState();
    // Each case sets the five inputs the save decision reads: current line, the line the last load
    // stood on, the replay flag, the save folder and the autosave limit; saved expects both the
    // notice and the folder.
    struct Case {
        const char* name;
        int32_t line;
        int32_t lastLoad;
        int32_t replay;
        std::string folder;
        int32_t limit;
        bool saved;
    };
    const Case cases[] = {
        {"line moved", 42, 0, 0, saves, 10, true},
        {"menu where the loaded game stands", 42, 42, 0, saves, 10, false},
        {"scene replay", 42, 0, 1, saves, 10, false},
        {"the save folder a regular file", 42, 0, 0, blocked, 10, false},
        {"no save folder", 42, 0, 0, "", 10, false},
        {"a limit of 0", 42, 0, 0, saves, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // log is cleared here and the folder at the loop end, so each case is judged only on its
        // own effects.
        log.clear();
        VeskScenarioTestAccess::SaveFolder(*player) = c.folder;
        // Every value is overwritten in place, so nothing from the previous case remains.
        player->Root()->GetOrCreateLong("savedata/history/autosave")->Set(c.limit);
        player->Page()->GetOrCreateLong("exec_ptr/lineno")->Set(c.line);
        player->GetGameNode()->GetOrCreateLong("autosave/lastload_lineno")->Set(c.lastLoad);
        player->Root()->GetOrCreateLong("avg/memory/ismemory")->Set(c.replay);
        ref_ptr<IGCDBNode> menu(new VeskCDBNode());
        // No menu window: the loop ends at once, after the save decision.
        director->RunMenu(menu.Get());
        EXPECT_EQ(log, c.saved ? std::vector<std::string>{"notice:オートセーブしました。:3000:300"}
                               : std::vector<std::string>{});
        EXPECT_EQ(std::filesystem::exists(temp.File("saves")), c.saved);
        // The next case must again start with no folder, or its existence check would be
        // meaningless.
        std::filesystem::remove_all(temp.File("saves"));
    }
}

TEST_F(AvgDirectorTest, ChapterLabelsMatchWithoutCaseByCharacter)
{
    // Titles are keyed by label under the "chapter" table; entering a matching label copies that
    // title to game/chaptor/title, and an unmatched one leaves the title as it was.
    IGCDBNode* chapters = player->Tables()->GetOrCreateNode("chapter");
    chapters->GetOrCreateString("Chap_One/title")->Set("第一章");
    // "ア" (0x83 0x41) and "ヂ" (0x83 0x61): the trail bytes differ only as
    // 'A' and 'a' do, yet they are different characters.
    chapters->GetOrCreateString("\x83\x41/title")->Set("katakana");
    player->GetGameNode()->GetOrCreateString("game/chaptor/title")->Set("before");

    // "nothing" matches no key, so the seeded "before" stays.
    director->OnEnterLabel("nothing");
    EXPECT_EQ(StringAt(player->GetGameNode(), "game/chaptor/title"), "before");
    // "chap_one" finds "Chap_One" despite the different capitals.
    director->OnEnterLabel("chap_one");
    EXPECT_EQ(StringAt(player->GetGameNode(), "game/chaptor/title"), "第一章");
    // Differs from the "ア" key only in a trail byte, so it matches nothing and the previous
    // chapter's title stays.
    director->OnEnterLabel("\x83\x61");
    EXPECT_EQ(StringAt(player->GetGameNode(), "game/chaptor/title"), "第一章");
    director->OnEnterLabel("\x83\x41");
    EXPECT_EQ(StringAt(player->GetGameNode(), "game/chaptor/title"), "katakana");

    // Case is ignored but length is not: "ABC" against "abcd" fails.
    EXPECT_TRUE(SameLabel("ABC", "abc"));
    EXPECT_FALSE(SameLabel("ABC", "abcd"));
    EXPECT_FALSE(SameLabel("\x83\x41", "\x83\x61"));
}

TEST_F(AvgDirectorTest, SequenceCommandsOfTheGame)
{
    // checked is the expected result of the checking call (second argument true), run that of the
    // running call (false); the three game commands return 1 from both, while "$other" returns 0
    // only when checked.
    struct Case {
        const char* command;
        std::vector<std::string> params;
        int32_t checked;
        int32_t run;
    };
    const Case cases[] = {
        {"$set_title", {"序章"}, 1, 1},
        {"$set_title", {}, 1, 1}, // no parameters at all: an empty title
        {"$warning", {}, 1, 1},
        {"$staffroll", {"x"}, 1, 1},
        {"$other", {}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ref_ptr<IGCDBNode> node(new VeskCDBNode());
        node->GetOrCreateString("sequence/command")->Set(c.command);
        // With no parameters the "sequence/param" array is never created, which is what the second
        // row needs.
        if (!c.params.empty()) {
            IGCDBDataStringArray* params = node->GetOrCreateStringArray("sequence/param");
            // Each parameter goes to its own index of the string array, in order.
            for (size_t i = 0; i < c.params.size(); ++i)
                params->Set(c.params[i].c_str(), static_cast<int32_t>(i));
        }
        EXPECT_EQ(director->OnSequenceCommand(node.Get(), true), c.checked);
        EXPECT_EQ(director->OnSequenceCommand(node.Get(), false), c.run);
        // Only $set_title writes the chapter title; with no parameter it writes an empty string,
        // which StringAt returns as "" rather than "(none)".
        if (std::string(c.command) == "$set_title") {
            EXPECT_EQ(StringAt(player->GetGameNode(), "game/chaptor/title"), c.params.empty() ? "" : c.params[0]);
        }
    }
}

TEST_F(AvgDirectorTest, DefaultNamesClearTheNameFlagAndKeepTheLastEntered)
{
    // Defaults live in the game node, the names entered last time in the global node.
    IGCDBNode* game = player->GetGameNode();
    IGCDBNode* global = player->GetGlobalNode();
    game->GetOrCreateString("namemod/default/first")->Set("太郎");
    game->GetOrCreateString("namemod/default/last")->Set("山田");
    global->GetOrCreateString("namemod/last_enter/first")->Set("次郎");
    global->GetOrCreateString("namemod/last_enter/last")->Set("鈴木");
    std::vector<int32_t> answers = {2, 0};
    std::vector<std::string> texts;
    // Each question is recorded and answered with the next queued value in order, so the queue
    // also fixes how many questions the director may ask.
    GetGameUiSeams().runNameEntryQuery = [&](const char* text) {
        texts.push_back(text);
        const int32_t answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    };
    // Set to 1 beforehand so the test can see it cleared.
    game->GetOrCreateLong("namemod/enable")->Set(1);
    // The first question shows the last-entered names, last then first with a full-width space;
    // answer 2 brings a second question with the defaults, and answer 0 takes them, clearing
    // enable and leaving the global names untouched.
    EXPECT_TRUE(director->RunNameEntry());
    EXPECT_EQ(texts, (std::vector<std::string>{"主人公の名前を決定してください。\n現在の名前は「鈴木　次郎」です。",
                                               "主人公の名前を決定してください。\n現在の名前は「山田　太郎」です。"}));
    EXPECT_EQ(game->GetOrCreateLong("namemod/enable")->Get(), 0);
    EXPECT_EQ(StringAt(global, "namemod/last_enter/first"), "次郎");
    EXPECT_EQ(StringAt(global, "namemod/last_enter/last"), "鈴木");

    // Taking other names sets them everywhere.
    answers = {0};
    // A single answer 0 accepts the last-entered names: enable becomes 1 and both are copied to
    // namemod/current.
    EXPECT_TRUE(director->RunNameEntry());
    EXPECT_EQ(game->GetOrCreateLong("namemod/enable")->Get(), 1);
    EXPECT_EQ(StringAt(game, "namemod/current/first"), "次郎");
    EXPECT_EQ(StringAt(game, "namemod/current/last"), "鈴木");
}

// The title's debug wait asks for the name with a director that no player
// has attached yet: the question comes all the same and the names go to the
// running application's player.
TEST_F(AvgDirectorTest, NameEntryOfAnUnattachedDirectorUsesTheApplicationsPlayer)
{
    // Never attached, so it has no player of its own.
    ref_ptr<AvgDirector> loose(new AvgDirector(1));
    // Makes player the application's player; it is unset right after the call so no later test
    // sees it.
    SetScenarioPlayer(player.Get());
    IGCDBNode* global = player->GetGlobalNode();
    global->GetOrCreateString("namemod/last_enter/first")->Set("次郎");
    global->GetOrCreateString("namemod/last_enter/last")->Set("鈴木");
    std::vector<std::string> texts;
    GetGameUiSeams().runNameEntryQuery = [&](const char* text) {
        texts.push_back(text);
        return 0;
    };
    EXPECT_TRUE(loose->RunNameEntry());
    SetScenarioPlayer(nullptr);
    // The question still shows the global node's names, and answer 0 writes them to that player's
    // game node.
    EXPECT_EQ(texts, (std::vector<std::string>{"主人公の名前を決定してください。\n現在の名前は「鈴木　次郎」です。"}));
    EXPECT_EQ(player->GetGameNode()->GetOrCreateLong("namemod/enable")->Get(), 1);
    EXPECT_EQ(StringAt(player->GetGameNode(), "namemod/current/first"), "次郎");
}

TEST_F(AvgDirectorTest, SystemRequestGoesWithTheDirector)
{
    // The attached director handles the "system" request on CallRequest: the sequence continues
    // and the free form of the system menu opens.
    player->PostRequest("system", "free");
    EXPECT_EQ(player->CallRequest(), VESK_SC_SEQ_CONTINUE);
    EXPECT_EQ(log, std::vector<std::string>{"system:free"});
    // Detached, the director no longer receives the request, so log stays as it was.
    director->Detach();
    player->PostRequest("system", "");
    player->CallRequest();
    EXPECT_EQ(log, std::vector<std::string>{"system:free"});
    // Reattached so TearDown's Detach is balanced.
    director->Attach(player.Get());
}

TEST_F(AvgDirectorTest, SettingsChangeRegistersEveryTextSetAgain)
{
    // The font maker is a process-wide singleton, the same one the director registers into.
    IGFontMaker* maker = VeskIfSingleton<IGFontMaker>::Get(INSTID_FontMakerFirst);
    ASSERT_NE(maker, nullptr);
    // Even with an empty font name and the size adjustment below, setup must still register every
    // set.
    player->GetConfigNode()->GetOrCreateString("view/textfont")->Set("");
    // A damaged global save: far outside the dialog's range.
    player->GetConfigNode()->GetOrCreateLong("view/textsize_adj")->Set(1000);
    director->SetupTextStyles();
    // The 24 sets the director must register: five groups of text, name and ruby, then glow, menu,
    // other-ruby and viewpoint sets.
    const GUID* textSets[] = {&GUID_TextSetNarration, &GUID_NameSetNarration, &GUID_RubySetNarration,
                              &GUID_TextSetHero, &GUID_NameSetHero, &GUID_RubySetHero,
                              &GUID_TextSetHeroineA, &GUID_NameSetHeroineA, &GUID_RubySetHeroineA,
                              &GUID_TextSetHeroineB, &GUID_NameSetHeroineB, &GUID_RubySetHeroineB,
                              &GUID_TextSetAtMark, &GUID_NameSetAtMark, &GUID_RubySetAtMark,
                              &GUID_GlowSetBody, &GUID_GlowSetRuby, &GUID_MenuItemSet, &GUID_MenuItemJumpSet,
                              &GUID_RubySetOther, &GUID_TextSetViewpoint3, &GUID_RubySetViewpoint3,
                              &GUID_TextSetViewpoint4, &GUID_RubySetViewpoint4};
    // Held so that no new font can take an old one's address.
    std::vector<ref_ptr<IGFont>> before;
    for (const GUID* set : textSets) {
        ref_ptr<IGFont> font;
        FontStyleDesc style{};
        // A non-negative result and a valid font show the set is registered.
        ASSERT_GE(maker->GetFontInfo(*set, font.ReleaseAndGetAddressOf(), &style), 0);
        ASSERT_TRUE(font.IsValid());
        before.push_back(font);
    }
    // Only the font name changes; OnConfigChanged must still give every set a new font object.
    player->GetConfigNode()->GetOrCreateString("view/textfont")->Set("ＭＳ 明朝");
    director->OnConfigChanged();
    for (size_t i = 0; i < std::size(textSets); ++i) {
        ref_ptr<IGFont> font;
        FontStyleDesc style{};
        ASSERT_GE(maker->GetFontInfo(*textSets[i], font.ReleaseAndGetAddressOf(), &style), 0);
        // The index is printed so a failing set can be found in textSets.
        EXPECT_NE(font.Get(), before[i].Get()) << i;
    }
}
