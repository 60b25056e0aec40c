// Message boxes without a person: the headless answer from the
// environment and the scripted answers tests use.
#include "platform/MessageBox.h"
#include "platform/null/ScriptedMessageBoxes.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Saves VESK_HEADLESS_ANSWER before each test and puts it back after, since the cases below
// overwrite it.
class HeadlessAnswer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* v = std::getenv("VESK_HEADLESS_ANSWER");
        saved_ = v ? v : "";
        // saved_ alone cannot tell an unset variable from an empty one, so this flag decides
        // whether TearDown sets or unsets it.
        hadValue_ = v != nullptr;
    }
    void TearDown() override
    {
        if (hadValue_)
            setenv("VESK_HEADLESS_ANSWER", saved_.c_str(), 1);
        else
            unsetenv("VESK_HEADLESS_ANSWER");
    }
    std::string saved_;
    bool hadValue_ = false;
};

TEST_F(HeadlessAnswer, PicksDefaultOrNamedButton)
{
    struct Case
    {
        const char* name;
        const char* setting;
        UINT type;
        int expected;
    };
    // The expected answers follow the default button MB_DEFBUTTONn picks, falling back to the
    // first button when n is past the last. An unknown word or a button the box lacks also gets
    // the default.
    const Case cases[] = {
        {"ok box", "default", MB_OK | MB_ICONERROR, IDOK},
        {"yes/no first", "default", MB_YESNO, IDYES},
        {"yes/no second", "default", MB_YESNO | MB_DEFBUTTON2, IDNO},
        {"yes/no/cancel third", "default", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {"default past the last button", "default", MB_OKCANCEL | MB_DEFBUTTON3, IDOK},
        {"named no", "no", MB_YESNO | MB_ICONQUESTION, IDNO},
        {"named cancel", "cancel", MB_OKCANCEL, IDCANCEL},
        {"named button the box lacks", "yes", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {"unknown word", "maybe", MB_YESNO, IDYES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("VESK_HEADLESS_ANSWER", c.setting, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(MessageBoxA(nullptr, "本文", "エラー", c.type), c.expected);
        std::string err = testing::internal::GetCapturedStderr();
        // Each box is also written to stderr as "caption: text" on one line.
        EXPECT_EQ(err, std::string(reinterpret_cast<const char*>(u8"エラー: 本文\n")));
    }
}

TEST(ScriptedMessageBoxes, AnswersFromScriptAndRecords)
{
    // One scripted answer for three boxes: the second also expects IDNO, which its MB_DEFBUTTON2
    // makes the default. The MB_OK box expects IDOK.
    ScriptedMessageBoxes boxes({IDNO});
    EXPECT_EQ(MessageBoxA(nullptr, "終了しますか？", "確認", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "x", nullptr, MB_OK), IDOK);
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[0].text, "終了しますか？");
    EXPECT_EQ(boxes.shown()[0].caption, "確認");
    EXPECT_EQ(boxes.shown()[0].type, MB_YESNO);
    // A null caption is recorded as "Error".
    EXPECT_EQ(boxes.shown()[2].caption, "Error");
}

} // namespace
