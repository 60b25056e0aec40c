// Text macros: emotion marks, rubies, emphasis dots, escapes, the hero's
// name and renaming, and texts that end inside a mark. Expected pieces are
// worked by hand from the macro rules; "x[r]" is a piece x with ruby r.
#include <gtest/gtest.h>

#include "ScenarioPlayerFixture.h"
#include "scenario/ScenarioTextMacros.h"
#include "scenario/ScenarioTree.h"

namespace {

struct Expansion {
    HRESULT result;
    std::vector<std::string> pieces;
};

Expansion Expand(const std::string& text, IGScPlayer* player)
{
    Expansion e;
    e.result = ExpandTextMacros(
        [&](const char* piece, const char* ruby) {
            e.pieces.push_back(ruby ? std::string(piece) + "[" + ruby + "]" : std::string(piece));
        },
        text.c_str(), player);
    return e;
}

}  // namespace

TEST(ScenarioTextMacros, ReplacesEmotionMarks)
{
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"（驚）（怒）（汗）（泣）（照）（笑）（俯）", "\x98\x80\x98\x81\x98\x82\x98\x83\x98\x84\x98\x85\x98\x86"},
        {"あ――い", "あ\x98\x87い"},
        {"（あ）（驚", "（あ）（驚"},
        {"―", "―"},
        {"表（笑）", "表\x98\x85"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        ReplaceEmotionMarks(text);
        EXPECT_EQ(text, c.expected);
    }
}

using TextMacros = ScenarioPlayerTest;

TEST_F(TextMacros, ExpandsMarksIntoPieces)
{
    ASSERT_EQ(player->Start(nullptr), S_OK);
    const struct {
        const char* name;
        std::string text;
        Expansion expected;
    } cases[] = {
        {"plain text", "あいう", {S_OK, {"あい", "う"}}},
        {"kanji stretch with a reading", "かな漢字＜かんじ＞です", {S_OK, {"かな", "漢字[かんじ]", "で", "す"}}},
        {"base text and reading", "あ＜本文＝ほんぶん＞", {S_OK, {"あ", "本文[ほんぶん]"}}},
        {"emphasis dots", "x≪漢字≫y", {S_OK, {"x", "漢[●]", "字[●]", "y"}}},
        {"line break", "あ\\nい", {S_OK, {"あ\n", "い"}}},
        {"escaped bracket", "\\＜あ＞", {S_OK, {"＜あ", "＞"}}},
        {"trail byte 0x5C is no escape", "表示", {S_OK, {"表示"}}},
        {"fallback name without renaming", "＜太郎＠名＞です", {S_OK, {"太郎", "で", "す"}}},
        {"emotion mark", "（驚）", {S_OK, {"\x98\x80"}}},
        {"ends after a backslash", "ab\\", {VESK_E_FAIL, {}}},
        {"bracket not closed", "あ＜い", {VESK_E_FAIL, {}}},
        {"dots not closed", "x≪い", {VESK_E_FAIL, {"x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Expansion got = Expand(c.text, player.Get());
        EXPECT_EQ(got.result, c.expected.result);
        EXPECT_EQ(got.pieces, c.expected.pieces);
    }
}

TEST_F(TextMacros, RenamesTheHero)
{
    ASSERT_EQ(player->Start(nullptr), S_OK);
    IGCDBNode* game = player->GetGameNode();
    SetTreeInt(game, "namemod/enable", 1);
    SetTreeString(game, "namemod/default/first", "一");
    SetTreeString(game, "namemod/default/last", "山田");
    SetTreeString(game, "namemod/current/first", "一郎");
    SetTreeString(game, "namemod/current/last", "佐藤");
    const struct {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        // The chosen name holds the default one: what was put in is never
        // matched again.
        {"一二三", {"一郎二三"}},
        {"山田一です", {"佐藤一郎で", "す"}},
        {"＜太郎＠姓名＞", {"佐藤", "一郎"}},
        {"＜太郎＠名さん＞", {"一郎", "さ", "ん"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Expansion got = Expand(c.text, player.Get());
        EXPECT_EQ(got.result, S_OK);
        EXPECT_EQ(got.pieces, c.pieces);
    }

    // A default name written in kana is not replaced (the run never holds
    // more than one kana), and an empty default name never.
    SetTreeString(game, "namemod/default/first", "はな");
    SetTreeString(game, "namemod/current/first", "ゆき");
    SetTreeString(game, "namemod/default/last", "");
    EXPECT_EQ(Expand("はな", player.Get()).pieces, (std::vector<std::string>{"は", "な"}));
    EXPECT_EQ(Expand("abc", player.Get()).pieces, (std::vector<std::string>{"ab", "c"}));

    // Renaming off: names stay as written.
    SetTreeInt(game, "namemod/enable", 0);
    SetTreeString(game, "namemod/default/first", "一");
    SetTreeString(game, "namemod/current/first", "一郎");
    EXPECT_EQ(Expand("一二", player.Get()).pieces, std::vector<std::string>{"一二"});
    EXPECT_EQ(Expand("一二", nullptr).pieces, std::vector<std::string>{"一二"});
}
