// The name checks: which names pass, and which box (caption, text, style,
// owner) each refusal shows; only the first failure of a call is told. The
// byte values of the boundary case are the CP932 codes: "ワ" 83 8F, "ン"
// 83 93, "純" 8F 83.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/null/ScriptedMessageBoxes.h"
#include "screens/NameEntryChecks.h"

namespace {

const char kHalfWidth[] = "半角文字が含まれています";
const char kSymbol[] = "使用できない記号です";
const char kReserved[] = "使用できない名前です";

HWND FakeOwner()
{
    return reinterpret_cast<HWND>(uintptr_t(0x1234));
}

TEST(CheckNameText, RefusesWithTheFirstFailureOnly)
{
    static const char* const kList[] = {"ともえ", "純"};
    struct Case {
        const char* name;
        bool withList;
        const char* caption; // null: passes
    };
    const Case cases[] = {
        {"山田", true, nullptr},
        {"", true, nullptr},
        {nullptr, true, nullptr},
        {"aあいう", false, kHalfWidth},
        {"山 田", false, kHalfWidth},
        {"\x82", false, kHalfWidth}, // a lead byte with no trail
        {"＠太", false, kSymbol},
        {"太＜", false, kSymbol},
        {"＞", false, kSymbol},
        {"＝", false, kSymbol},
        {"≪", false, kSymbol},
        {"≫", false, kSymbol},
        {"ともえ", false, nullptr},
        {"ともえ", true, kReserved},
        {"あともえみ", true, kReserved},
        {"純一", true, kReserved},
        {"ワン", true, nullptr}, // 83 8F 83 93 holds 8F 83 across its halves
        {"a＠ともえ", true, kHalfWidth},
        {"＠ともえ", true, kSymbol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        ScriptedMessageBoxes boxes;
        const bool passed = CheckNameText(FakeOwner(), c.name, c.withList ? kList : nullptr, c.withList ? 2 : 0);
        EXPECT_EQ(passed, c.caption == nullptr);
        if (c.caption == nullptr) {
            EXPECT_TRUE(boxes.shown().empty());
            continue;
        }
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].caption, c.caption);
        EXPECT_EQ(boxes.shown()[0].owner, FakeOwner());
        EXPECT_EQ(boxes.shown()[0].type, 48u);
    }
}

TEST(CheckNameText, BoxTextsAreTheGamesOwn)
{
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"a", "名前は全角文字で入力してください"},
        {"≫", "次の記号は名前に使用できません\n  ＜,＞,＠,＝"},
        {"りん", "この名前は使用できません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageBoxes boxes;
        static const char* const kList[] = {"りん"};
        EXPECT_FALSE(CheckNameText(nullptr, c.name, kList, 1));
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, c.text);
    }
}

TEST(NameEntryReservedCheck, EachFieldAgainstItsOwnList)
{
    struct Case {
        const char* given;
        const char* family;
        bool passes;
        size_t boxes;
    };
    const Case cases[] = {
        {"太郎", "山田", true, 0},
        {"ともえ", "山田", false, 1},
        {"太郎", "七瀬", false, 1},
        {"七瀬", "山田", true, 0},   // a family name in the given field
        {"太郎", "かのん", true, 0}, // a given name in the family field
        {"こはく", "早乙女", false, 1}, // the family is not checked once the given fails
        {"りん", "山田", false, 1},
        {"はるとき", "山田", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.given) + "/" + c.family);
        ScriptedMessageBoxes boxes;
        EXPECT_EQ(NameEntryReservedCheck(nullptr, c.given, c.family), c.passes);
        EXPECT_EQ(boxes.shown().size(), c.boxes);
    }
}

} // namespace
