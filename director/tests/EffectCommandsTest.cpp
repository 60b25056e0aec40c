// The effect command interpreter on the fake player and stand manager:
// what each command writes or calls, its messages (in order), check-only,
// the blocking commands, the macro call, the splitters and the mended spots.
#include <gtest/gtest.h>

#include "director/SceneText.h"
#include "director/tests/DirectorFixture.h"
#include "director/tests/EffectFakes.h"
#include "kernel/VeskGlobals.h"
#include "platform/null/ScriptedMessageBoxes.h"
#include "scenario/ScenarioTree.h"
#include "storage/StorageCreators.h"

namespace {

using Params = std::vector<std::pair<const char*, const char*>>;

// Adds a fake sound effect manager to the fixture. SetUp pumps one frame and then discards the
// player's errors and the stand log, so that whatever that first frame produced never reaches the
// checks.
class EffectCommands : public DirectorTest {
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        se = ref_ptr<FakeSeMng>(new FakeSeMng());
        VeskIfSingleton<IGSeMng>::Set(INSTID_SeMng, se.Get());
        harness.PumpFrame();
        player->TakeErrors();
        fakes->stands->log.clear();
    }
    void TearDown() override
    {
        // The base TearDown runs first, so the sound effect manager is still registered while the
        // director ends and detaches.
        DirectorTest::TearDown();
        VeskIfSingleton<IGSeMng>::Set(INSTID_SeMng, nullptr);
    }
    // Builds a node that belongs to no page, with the name under "command" and each pair written
    // as param/<key>.
    ref_ptr<IGCDBNode> Command(const char* name, const Params& params)
    {
        ref_ptr<IGCDBNode> node = CreateCDBNode();
        SetTreeString(node.Get(), "command", name);
        IGCDBNode* p = node->GetOrCreateNode("param");
        for (auto& [k, v] : params)
            SetTreeString(p, k, v);
        return node;
    }
    // Runs the command against the player's current page. checkOnly is passed straight through.
    HRESULT Exec(const char* name, const Params& params, bool checkOnly = false)
    {
        ref_ptr<IGCDBNode> node = Command(name, params);
        return director->ExecEffectCommand(node.Get(), player->Page(), checkOnly);
    }
    // The messages reported since the last call, each without its position.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> out;
        const std::string text = player->TakeErrors();
        size_t i = 0;
        // Splits the taken text at each newline. For example, "[a.txt 3] msg\r\n" gives "msg": the
        // text up to the first "] " is dropped, a trailing CR is removed and empty lines are
        // skipped.
        while (i < text.size()) {
            size_t end = text.find('\n', i);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(i, end - i);
            // Only the first "] " counts, so a later "] " inside a message stays in it.
            const size_t mark = line.find("] ");
            if (mark != std::string::npos)
                line = line.substr(mark + 2);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                out.push_back(line);
            // When the last line has no newline, end is the text's size and end + 1 passes it,
            // which ends the loop.
            i = end + 1;
        }
        return out;
    }
    ref_ptr<FakeSeMng> se;
};

// Each command writes its page keys, including its defaults. For example, m_fade with no params
// gives a fade-out of 700, and a vol of 99999999999 is clamped to 2147483647. In s_fade's param
// the later of two "file" pairs wins ("b"), and a key holding a slash or backslash never writes
// under another node.
TEST_F(EffectCommands, PageKeysPerCommand)
{
    struct Case {
        const char* command;
        Params params;
        std::vector<std::pair<const char*, std::string>> keys;  // page key, value ("#n" integer)
    } cases[] = {
        {"text_effect", {}, {{"page_setting/text_effect/name", "fade"}, {"page_setting/text_effect/time", "#150"}}},
        {"text_effect", {{"type", "none"}, {"time", "40"}},
         {{"page_setting/text_effect/name", "none"}, {"page_setting/text_effect/time", "#40"}}},
        {"text_speed", {{"time", "12"}}, {{"page_setting/text_speed/time", "#12"}}},
        {"m_fade", {},
         {{"page_setting/music_fade/fadein_time", "#0"},
          {"page_setting/music_fade/fadeout_time", "#700"},
          {"page_setting/music_fade/volchange_time", "#0"}}},
        {"voice_volume", {{"vol", "-2000"}}, {{"page_setting/voice_setting/volume", "#-2000"}}},
        {"voice_volume", {{"vol", "99999999999"}}, {{"page_setting/voice_setting/volume", "#2147483647"}}},
        {"hide", {}, {{"page_setting/window/hide", "#1"}}},
        {"s_fade", {{"type", "rule"}, {"time", "500"}, {"param", "file=a&vague=64&file=b"}},
         {{"page_setting/scene_fade/type", "rule"},
          {"page_setting/scene_fade/time", "#500"},
          {"page_setting/scene_fade/reload", "#1"},
          {"page_setting/scene_fade/nonwait", "#1"},
          {"page_setting/scene_fade/param/file", "b"},
          {"page_setting/scene_fade/param/vague", "64"}}},
        {"s_fade", {{"wa", "true"}}, {{"page_setting/scene_fade/type", "cross"}, {"page_setting/scene_fade/nonwait", "#0"}}},
        {"s_fade", {{"wa", "true"}, {"nw", "true"}}, {{"page_setting/scene_fade/nonwait", "#1"}}},
        {"s_fade", {{"param", "/exec_ptr=1&a\\b=2&=3&ok=4"}},
         {{"page_setting/scene_fade/param/ok", "4"}, {"/exec_ptr", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A fresh page for each case, so keys an earlier case wrote cannot satisfy a later one.
        player->NextPage();
        EXPECT_EQ(Exec(c.command, c.params), S_OK);
        for (auto& [key, value] : c.keys) {
            SCOPED_TRACE(key);
            // A value starting with '#' is compared as an integer read through TreeInt. Any other
            // value is compared as a string.
            if (!value.empty() && value[0] == '#') {
                EXPECT_EQ(TreeInt(player->Page(), key), std::stoi(value.substr(1)));
            } else {
                EXPECT_EQ(TreeString(player->Page(), key), value);
            }
        }
        EXPECT_EQ(Messages(), std::vector<std::string>{});
    }
    // A separator inside a key never reaches another part of the tree.
    EXPECT_EQ(player->Page()->GetNode("page_setting/scene_fade/param/a"), nullptr);
}

// A missing required parameter returns E_FAIL with its message. A malformed number or list only
// reports and still returns S_OK. An unknown, empty or upper-case command name passes silently.
TEST_F(EffectCommands, RequiredNumericAndListMessages)
{
    struct Case {
        const char* command;
        Params params;
        HRESULT result;
        std::vector<std::string> messages;
    } cases[] = {
        {"se", {}, E_FAIL, {"パラメータfileが指定されていません"}},
        {"se", {{"file", "a.wav"}, {"vol", "loud"}}, S_OK, {"パラメータは、数値である必要があります(se=loud)"}},
        {"wait", {{"time", "x"}, {"skip", "no"}}, S_OK, {"パラメータは、数値である必要があります(wait=x)"}},
        {"text_speed", {}, E_FAIL, {"パラメータtimeが指定されていません"}},
        {"yugami", {{"id", "y"}, {"lx", ""}, {"ly", "+5"}}, S_OK, {"パラメータは、数値である必要があります(yugami=)"}},
        {"se_auto_mute", {{"target_id", "t"}}, E_FAIL, {"パラメータtrue_nameが指定されていません"}},
        {"st_move", {{"char", "a"}}, E_FAIL, {"パラメータposが指定されていません"}},
        {"shake", {{"id", "s"}, {"time", "\"1,2"}, {"x", "1,2,3,4"}, {"edge", "e"}}, S_OK,
         {"書式エラー", "パラメータの書式が異常です(shake=\"1,2)", "パラメータの書式が異常です。要素が多すぎます(shake=1,2,3,4)",
          "パラメータは、数値である必要があります(shake=e)"}},
        {"unknown", {}, S_OK, {}},
        {"", {}, S_OK, {}},
        {"SE", {{"file", "a"}}, S_OK, {}},
    };
    // The check-only pass comes first, and both passes must give the same result and messages.
    for (bool checkOnly : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.command) + (checkOnly ? " (check)" : ""));
            player->NextPage();
            EXPECT_EQ(Exec(c.command, c.params, checkOnly), c.result);
            EXPECT_EQ(Messages(), c.messages);
            // yugami and shake store continual entries under the ids "y" and "s". Removing them
            // keeps the next case from finding them.
            player->DeleteContinualEffect("y");
            player->DeleteContinualEffect("s");
        }
}

TEST_F(EffectCommands, CheckOnlyChangesNothing)
{
    // Each command gets the same parameter set, which covers every required key any of them needs.
    // A failure here therefore means a write or a call, not a missing parameter.
    const char* commands[] = {"se", "se_loop", "shake", "yugami", "st_move", "wait_st_move", "s_fade", "st_fade",
                              "text_effect", "text_speed", "wait", "m_fade", "voice_volume", "hide", "macro",
                              "stop", "continue", "se_stop", "se_auto_mute"};
    for (const char* name : commands) {
        SCOPED_TRACE(name);
        player->NextPage();
        ref_ptr<IGCDBNode> node = Command(name, {{"file", "a"}, {"id", "x"}, {"time", "1000"}, {"char", "c"},
                                                 {"pos", "p"}, {"label", "l"}, {"target_id", "t"},
                                                 {"true_name", "n"}});
        // Now is read before and after, so a blocking command that pumped frames in check-only
        // mode would show up.
        const uint32_t before = harness.Now();
        EXPECT_EQ(director->ExecEffectCommand(node.Get(), player->Page(), true), S_OK);
        EXPECT_EQ(harness.Now(), before) << "no frame pumped";
        EXPECT_EQ(player->Page()->GetNode("page_setting"), nullptr);
        EXPECT_EQ(player->Page()->GetNode("effect"), nullptr);
        EXPECT_EQ(TreeString(node.Get(), "param/vol"), "") << "defaults not written";
    }
    EXPECT_TRUE(se->log.empty());
    EXPECT_TRUE(fakes->stands->log.empty());
    EXPECT_TRUE(player->macros.empty());
}

TEST_F(EffectCommands, OneShotSoundAndSkipLevel)
{
    // The file is played from "se/". The volume is read back through GetPlayVolume(1).
    EXPECT_EQ(Exec("se", {{"file", "bell.wav"}, {"vol", "-300"}}), S_OK);
    EXPECT_EQ(se->log, (std::vector<std::string>{"play se/bell.wav"}));
    EXPECT_EQ(se->GetPlayVolume(1), -300);
    // Skip mode 3 plays nothing. Mode 2, set next, plays again.
    player->skipMode = 3;
    EXPECT_EQ(Exec("se", {{"file", "bell.wav"}}), S_OK);
    EXPECT_EQ(se->log.size(), 1u) << "silent while skipping";
    player->skipMode = 2;
    // A play that fails is still logged but leaves no volume behind.
    se->missing.insert("se/none.wav");
    EXPECT_EQ(Exec("se", {{"file", "none.wav"}}), S_OK);
    EXPECT_EQ(se->log.size(), 2u);
    EXPECT_EQ(se->volumes.size(), 1u) << "a failed play sets no level";
    // With an id the sound is stored as a continual entry, with a default fade-out of 700, instead
    // of being played.
    EXPECT_EQ(Exec("se", {{"file", "x.wav"}, {"id", "bell"}}), S_OK);
    EXPECT_EQ(se->log.size(), 2u) << "with an id it is stored, not played";
    EXPECT_EQ(TreeString(player->Page(), "effect/continual/bell/param/fadeout"), "700");
}

TEST_F(EffectCommands, StandCommands)
{
    // st_move without time passes 700. st_fade without type passes "scene".
    EXPECT_EQ(Exec("st_move", {{"char", "ayu"}, {"pos", "0,0:100,0"}}), S_OK);
    EXPECT_EQ(Exec("st_move", {{"char", "ayu"}, {"pos", "p"}, {"time", "300"}}), S_OK);
    EXPECT_EQ(Exec("st_fade", {}), S_OK);
    EXPECT_EQ(Exec("st_fade", {{"type", "history"}}), S_OK);
    EXPECT_EQ(fakes->stands->log, (std::vector<std::string>{"SetMove(ayu,0,0:100,0,700,2,0)", "SetMove(ayu,p,300,2,0)",
                                                            "SetMoveMode(scene)", "SetMoveMode(history)"}));
    struct {
        Params params;
        int32_t level;
    } waits[] = {{{}, 2}, {{{"level", "text"}}, 1}, {{{"skip", "false"}}, 5}, {{{"skip", "false"}, {"level", "text"}}, 5}};
    for (auto& w : waits) {
        EXPECT_EQ(Exec("wait_st_move", w.params), S_OK);
        EXPECT_EQ(fakes->stands->waitLevel, w.level);
    }
}

// Skip mode 2 ends any wait. Mode 1 ends it only with level "text". With skip "no", mode 3 leaves
// the wait running to its full time and mode 5 ends it. The upper bounds allow a few frames of
// slack.
TEST_F(EffectCommands, WaitEndsOnTimeOrSkip)
{
    struct Case {
        const char* name;
        Params params;
        int32_t skipMode;
        uint32_t minMs, maxMs;
    } cases[] = {
        {"full time", {{"time", "500"}}, 0, 500, 550},
        {"shift held ends it", {{"time", "3000"}}, 2, 0, 30},
        {"advance only with level text", {{"time", "3000"}, {"level", "text"}}, 1, 0, 30},
        {"advance does not end a pause", {{"time", "300"}}, 1, 300, 350},
        {"only skip to menu without skip", {{"time", "300"}, {"skip", "no"}}, 3, 300, 350},
        {"skip to menu", {{"time", "3000"}, {"skip", "no"}}, 5, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->skipMode = c.skipMode;
        const uint32_t start = harness.Now();
        EXPECT_EQ(Exec("wait", c.params), S_OK);
        EXPECT_GE(harness.Now() - start, c.minMs);
        EXPECT_LE(harness.Now() - start, c.maxMs);
    }
}

TEST_F(EffectCommands, SFadeParseFailureIsBoxed)
{
    ScriptedMessageBoxes boxes;
    // The reporter is enabled only around the call, so this is the only box that shows. "vague"
    // has no '=', so the pair parse fails.
    GlobalErrorReporter.enabled = true;
    EXPECT_EQ(Exec("s_fade", {{"param", "file=a&vague"}, {"name", "n1"}}), E_FAIL);
    GlobalErrorReporter.enabled = false;
    EXPECT_EQ(Messages(), std::vector<std::string>{"パラメータ解析エラー"});
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "パラメータ解析エラー(n1 :&s)");
    // A failed parse writes no page_setting at all.
    EXPECT_EQ(player->Page()->GetNode("page_setting"), nullptr);
}

TEST_F(EffectCommands, MacroArgumentsAndPagesRestored)
{
    SetTreeString(player->Page(), "text/text", "current");
    SetTreeString(player->GetPrevPageNode(), "text/text", "previous");
    SetTreeString(player->GetGameNode(), "macro_ref/keep", "outer");
    ref_ptr<IGCDBNode> before = CreateCDBNode();
    before->CopyFrom(player->Page());
    std::string seenPage, seenPrior, seenNext;
    player->onMacro = [&]() {
        seenPage = TreeString(player->Page(), "text/text");
        seenPrior = TreeString(player->GetGameNode(), "macro_ref/page/prior/text/text");
        seenNext = TreeString(player->GetGameNode(), "macro_ref/page/next/text/text");
        SetTreeString(player->Page(), "text/text", "inside");
    };
    // A 5000-character argument must come through whole, with no cut at any fixed length.
    const std::string longArg(5000, 'x');
    EXPECT_EQ(Exec("macro", {{"label", "m"}, {"param", ("a b,two," + longArg + ",,five").c_str()}}), S_OK);
    ASSERT_EQ(player->macros.size(), 1u);
    // The label comes first, then nine arguments. After the empty fourth argument every later one
    // is empty, so "five" is lost.
    EXPECT_EQ(player->macros[0], (std::vector<std::string>{"m", "a b", "two", longArg, "", "", "", "", "", ""}));
    EXPECT_EQ(seenPage, "previous") << "the macro runs on a copy of the previous page";
    EXPECT_EQ(seenPrior, "previous");
    EXPECT_EQ(seenNext, "current");
    EXPECT_EQ(TreeString(player->Page(), "text/text"), "current") << "the page as before the call";
    // The macro ran on the previous page, so its own write stays there while the current page is
    // restored.
    EXPECT_EQ(TreeString(player->GetPrevPageNode(), "text/text"), "inside");
    EXPECT_EQ(TreeString(player->GetGameNode(), "macro_ref/keep"), "outer");
    // The temporary macro_ref/page node is removed, but sibling keys under macro_ref are kept.
    EXPECT_EQ(player->GetGameNode()->GetNode("macro_ref/page"), nullptr);
}

TEST_F(EffectCommands, MacroRewritingThePageDuringRunPageEffects)
{
    // The macro replaces the page (and its effect line) while the page's
    // commands are walked; the walk goes on over the commands it holds.
    IGCDBNode* line = player->Page()->GetOrCreateNode("effect/line");
    SetTreeString(line->GetOrCreateNode("1"), "command", "macro");
    SetTreeString(line->GetOrCreateNode("1"), "param/label", "m");
    SetTreeString(line->GetOrCreateNode("2"), "command", "hide");
    SetTreeString(line->GetOrCreateNode("3"), "command", "se_loop");
    SetTreeString(line->GetOrCreateNode("3"), "param/file", "a.wav");
    // Replaces the page's line with twenty "x" commands while the walk is still over the original
    // three.
    player->onMacro = [&]() {
        IGCDBNode* l = player->Page()->GetOrCreateNode("effect/line");
        for (int i = 0; i < 20; ++i)
            SetTreeString(l->GetOrCreateNode(std::to_string(i).c_str()), "command", "x");
    };
    EXPECT_EQ(director->RunPageEffects(player->Page()), S_OK);
    EXPECT_EQ(player->macros.size(), 1u);
    // hide and se_loop from the original line still ran after the macro. A se_loop without id is
    // found under "env_se".
    EXPECT_EQ(TreeInt(player->Page(), "page_setting/window/hide"), 1);
    EXPECT_NE(director->GetRunningEffect("env_se"), nullptr);
}

TEST_F(EffectCommands, UnknownStoredEntryReplacingARunningOne)
{
    EXPECT_EQ(Exec("se_loop", {{"file", "a.wav"}, {"id", "k"}}), S_OK);
    director->RunPageEffects(player->Page());
    ASSERT_NE(director->GetRunningEffect("k"), nullptr);
    // The same id stored again with a command the factory does not know.
    ref_ptr<IGCDBNode> other = Command("mystery", {});
    // Stores an entry with the same id whose command the factory cannot build.
    player->SetContinualEffect("k", other.Get());
    director->RunPageEffects(player->Page());
    // The running effect under "k" is dropped rather than kept alongside the unknown entry.
    EXPECT_EQ(director->GetRunningEffect("k"), nullptr);
    player->NextPage();
    director->RunPageEffects(player->Page());  // the record must not linger empty
    // The frames after the replaced entry must pass without error.
    harness.PumpFrames(40);
}

TEST_F(EffectCommands, StopAndContinue)
{
    EXPECT_EQ(Exec("yugami", {{"id", "y"}}), S_OK);
    // yugami stores its defaults, with lx defaulting to "100".
    EXPECT_EQ(TreeString(player->Page(), "effect/continual/y/param/lx"), "100");
    EXPECT_EQ(Exec("continue", {{"id", "y"}}), S_OK);
    EXPECT_EQ(TreeInt(player->Page(), "effect/continual/y/sys/continual"), 1);
    // Stopping an unknown id is S_OK and leaves the other entries alone.
    EXPECT_EQ(Exec("stop", {{"id", "nothing"}}), S_OK);
    EXPECT_NE(player->Page()->GetNode("effect/continual/y"), nullptr);
    EXPECT_EQ(Exec("stop", {{"id", "y"}}), S_OK);
    EXPECT_EQ(player->Page()->GetNode("effect/continual/y"), nullptr);
}

TEST(EffectSplitters, ParamListAndPairs)
{
    ScopedManualClock clock;
    // A bare director that is never begun or attached. Only the manual clock is needed for the
    // splitters.
    ref_ptr<VeskScDirector> director(new VeskScDirector());
    struct ListCase {
        const char* text;
        HRESULT result;
        std::vector<std::string> items;
    } lists[] = {
        {"", S_OK, {""}},
        {"1,2,3", S_OK, {"1", "2", "3"}},
        {" 1, \t2", S_OK, {"1", "2"}},
        {"\"a,b\",c", S_OK, {"a,b", "c"}},
        {"a,", S_OK, {"a", ""}},
        {"\"open", E_FAIL, {}},
        {"表,x", S_OK, {"表", "x"}},
    };
    for (const ListCase& c : lists) {
        SCOPED_TRACE(c.text);
        // out starts with "stale", so a match proves the call replaces the list rather than
        // appending to it.
        std::vector<std::string> out{"stale"};
        // An empty text gives one empty item. Blanks after a comma are trimmed, quotes keep
        // commas, a trailing comma adds an empty item, and an unclosed quote is E_FAIL. Multibyte
        // text passes through unchanged.
        EXPECT_EQ(director->SplitParamList(c.text, &out), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(out, c.items);
        }
    }
    struct PairCase {
        const char* text;
        HRESULT result;
        std::map<std::string, std::string> pairs;
    } pairs[] = {
        {"", S_OK, {}},
        {"a=1&b=2", S_OK, {{"a", "1"}, {"b", "2"}}},
        {"a=1&a=2", S_OK, {{"a", "2"}}},
        {"a=&=b", S_OK, {{"a", ""}, {"", "b"}}},
        {"a=1&", S_OK, {{"a", "1"}}},
        {"a=x=y", S_OK, {{"a", "x=y"}}},
        {"a=1&b", E_FAIL, {}},
        {"メ離=ソ", S_OK, {{"メ離", "ソ"}}},
    };
    for (const PairCase& c : pairs) {
        SCOPED_TRACE(c.text);
        std::map<std::string, std::string> out;
        // A later duplicate key wins. A key or value may be empty, a trailing '&' adds nothing,
        // and only the first '=' splits. A part without '=' is E_FAIL.
        EXPECT_EQ(director->ParseParamPairs(c.text, &out), c.result);
        if (c.result == S_OK) {
            EXPECT_EQ(out, c.pairs);
        }
    }
}

TEST(EffectSplitters, MacroArgumentsAsTheCFormat)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        V args;
    } cases[] = {
        {"", V(9)},
        {"a,b", {"a", "b", "", "", "", "", "", "", ""}},
        {",b", V(9)},
        {"a,,c", {"a", "", "", "", "", "", "", "", ""}},
        {"1,2,3,4,5,6,7,8,nine and more", {"1", "2", "3", "4", "5", "6", "7", "8", "nine"}},
        {"1,2,3,4,5,6,7,8,  x,y", {"1", "2", "3", "4", "5", "6", "7", "8", "x,y"}},
        {" a ,b", {" a ", "b", "", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // There are always nine results. An empty field ends the split, so ",b" gives all empty
        // strings and "a,,c" keeps only "a". The ninth field skips leading blanks and stops at the
        // next blank but keeps commas, so "  x,y" gives "x,y". Blanks inside earlier fields are
        // kept.
        EXPECT_EQ(SplitMacroArguments(c.text), c.args);
    }
}

}  // namespace
