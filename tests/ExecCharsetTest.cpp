// Engine texts must be Shift-JIS bytes at run time, whatever the source
// file's encoding: file names, captions and log lines depend on it.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

TEST(ExecCharset, JapaneseLiteralIsShiftJis)
{
    const std::string text = "表示(&V)";
    const unsigned char expected[] = {0x95, 0x5C, 0x8E, 0xA6, 0x28, 0x26, 0x56, 0x29};
    ASSERT_EQ(text.size(), sizeof expected);
    EXPECT_EQ(0, std::memcmp(text.data(), expected, sizeof expected));
}

TEST(ExecCharset, AsciiIsUnchanged)
{
    EXPECT_STREQ("VESK2 APP", "VESK2 APP");
    EXPECT_EQ('\\', 0x5C);
}
