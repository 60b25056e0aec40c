// The text scanner's reads and the "%x"/"%d" number reads. Expected values
// follow the scanner's rules by hand; CP932 bytes are written out where a
// trail byte matters ("表" is 95 5C, "＜" is 81 83).
#include <gtest/gtest.h>

#include <climits>

#include "kernel/VeskResult.h"
#include "kernel/VeskTextScanner.h"

namespace {

// Peek returns a double-byte character as lead*256+trail, so 95 5C gives 0x955C. PeekChar is two
// bytes long only for such codes. A lead byte just before the terminating NUL is returned alone as
// 0x95. At the end Peek is 0 and PeekChar is empty, and one more Advance still leaves Cursor equal
// to End.
TEST(VeskTextScanner, WalksCharactersAndNeverPairsALeadByteWithTheNul)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint32_t> codes;
    };
    const Case cases[] = {
        {"ascii", "ab", {'a', 'b'}},
        {"double byte with backslash trail", "\x95\x5C" "a", {0x955C, 'a'}},
        {"half-width katakana is one byte", "\xB1", {0xB1}},
        {"lead byte at the end stands alone", "a\x95", {'a', 0x95}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeskTextScanner scan(c.text.c_str());
        std::vector<uint32_t> codes;
        while (!scan.IsEnd()) {
            codes.push_back(scan.Peek());
            EXPECT_EQ(scan.PeekChar().size(), codes.back() > 0xFF ? 2u : 1u);
            scan.Advance();
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(scan.Peek(), 0u);
        EXPECT_EQ(scan.PeekChar(), "");
        scan.Advance();
        EXPECT_EQ(scan.Cursor(), scan.End());
    }
}

TEST(VeskTextScanner, PostIncrementReturnsTheScannerBeforeTheMove)
{
    // With the second argument true, the scanner owns a copy of the text.
    VeskTextScanner scan("\x95\x5Cx", true);
    // Post-increment returns a scanner still at 0x955C that also owns a copy, while the original
    // moves past both bytes to 'x'.
    const VeskTextScanner before = scan++;
    EXPECT_EQ(before.Peek(), 0x955Cu);
    EXPECT_TRUE(before.OwnsCopy());
    EXPECT_EQ(before.Text(), scan.Text());
    EXPECT_EQ(scan.Peek(), uint32_t('x'));
}

TEST(VeskTextScanner, CopyOutlivesTheCallersText)
{
    std::string text = "abc";
    VeskTextScanner scan(text.c_str(), true);
    // The copy taken here keeps reading "abc" after the caller's string is overwritten and the
    // original is Reset to other text.
    VeskTextScanner later = scan++;
    text = "zzz";
    scan.Reset("q");
    EXPECT_EQ(later.Peek(), uint32_t('a'));
    EXPECT_EQ(std::string(later.Text()), "abc");
}

TEST(VeskTextScanner, MatchesLiteralsByCharacter)
{
    struct Case {
        const char* name;
        const char* text;
        const char* literal;
        bool caseSensitive;
        bool matches;
        size_t advance;
    };
    // Case folding applies only to ASCII; double-byte pairs are compared exactly, so 82 60 fails
    // against 82 81 even without case. A failed match leaves the cursor where it was, and a
    // success moves it by the literal's byte length. A lone lead byte does not match a pair. A 5C
    // trail byte is not a backslash, and an empty literal matches without moving.
    const Case cases[] = {
        {"full-width bracket", "\x81\x83x", "\x81\x83", true, true, 2},
        {"case-insensitive ascii", "ABCd", "abc", false, true, 3},
        {"case-sensitive mismatch", "ABC", "abc", true, false, 0},
        {"double byte compared exactly", "\x82\x60", "\x82\x81", false, false, 0},
        {"literal longer than text", "ab", "abc", true, false, 0},
        {"lone lead byte does not match a pair", "\x95", "\x95\x5C", true, false, 0},
        {"trail byte is not a backslash", "\x95\x5C", "\\", true, false, 0},
        {"empty literal", "a", "", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeskTextScanner scan(c.text);
        EXPECT_EQ(scan.Match(c.literal, c.caseSensitive), c.matches);
        EXPECT_EQ(size_t(scan.Cursor() - scan.Start()), c.advance);
    }
}

TEST(VeskTextScanner, ReadUntilStopsOnTheDelimiterOrStaysPut)
{
    VeskTextScanner scan("ab>c");
    std::string out = "junk";
    // On success the text before the delimiter replaces the old contents of out, and the cursor
    // stops on the delimiter itself.
    EXPECT_EQ(scan.ReadUntil(">", &out), S_OK);
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(scan.Peek(), uint32_t('>'));

    VeskTextScanner none("abc");
    out = "junk";
    // If there is no delimiter, the call fails, clears out and leaves the cursor where it started.
    EXPECT_EQ(none.ReadUntil(">", &out), VESK_E_FAIL);
    EXPECT_EQ(out, "");
    EXPECT_EQ(none.Peek(), uint32_t('a'));

    // The trail byte 5C of "表" is not a delimiter "\".
    VeskTextScanner sjis("\x95\x5C\\x");
    EXPECT_EQ(sjis.ReadUntilString("\\"), "\x95\x5C");

    VeskTextScanner caseless("xEnD");
    // Passing false makes the delimiter match ignore case, so "EnD" ends the read.
    EXPECT_EQ(caseless.ReadUntilString("end", false), "x");
}

TEST(VeskTextScanner, ReadIntTable)
{
    struct Case {
        const char* name;
        const char* text;
        HRESULT hr;
        int value;
        char next;
    };
    // ReadInt skips blanks, including CR and LF, and accepts one sign. The value wraps modulo
    // 2^32: 4294967297 = 2^32+1 gives 1, and 2147483648 gives INT_MIN. With no digit, the call
    // fails, sets the value to 0 and leaves the cursor on the first character after the blanks.
    const Case cases[] = {
        {"signed after blanks", "  -12x", S_OK, -12, 'x'},
        {"plus sign", "+7", S_OK, 7, 0},
        {"no digit", "  x", VESK_E_FAIL, 0, 'x'},
        {"wraps at 32 bits", "4294967297", S_OK, 1, 0},
        {"most negative", "-2147483648", S_OK, INT_MIN, 0},
        {"one past the largest wraps", "2147483648", S_OK, INT_MIN, 0},
        {"newline is a blank", "\r\n5", S_OK, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeskTextScanner scan(c.text);
        int value = 99;
        EXPECT_EQ(scan.ReadInt(&value), c.hr);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(*scan.Cursor(), c.next);
    }
    // Only blanks: the blank skip's failure, out untouched.
    VeskTextScanner blanks("  ");
    int value = 99;
    EXPECT_EQ(blanks.ReadInt(&value), VESK_E_FAIL);
    EXPECT_EQ(value, 99);
}

TEST(VeskTextScanner, SameLineStopsTheBlankSkipAtLineEnds)
{
    VeskTextScanner scan(" \n5");
    // In same-line mode SkipSpaces stops at '\n' instead of passing it.
    scan.SetSameLine(true);
    EXPECT_EQ(scan.SkipSpaces(), S_OK);
    EXPECT_EQ(scan.Peek(), uint32_t('\n'));
    // SkipNewlines returns true when it consumed a line end and false when there was none.
    EXPECT_TRUE(scan.SkipNewlines());
    EXPECT_FALSE(scan.SkipNewlines());
    EXPECT_EQ(scan.Peek(), uint32_t('5'));

    const char* full = "\x81\x40x"; // the full-width space is no blank
    const char* p = full;
    // Bytes 81 40 are not a blank, so the pointer stays put and the call still succeeds.
    EXPECT_EQ(SkipBlanks(p, false), S_OK);
    EXPECT_EQ(p, full);
    const char* tail = " \t\r\n";
    p = tail;
    // When only blanks remain, the call fails with the pointer on the terminating NUL.
    EXPECT_EQ(SkipBlanks(p, false), VESK_E_FAIL);
    EXPECT_EQ(*p, '\0');
}

TEST(ScanNumbers, HexAndDecimalWrapAt32Bits)
{
    struct HexCase {
        const char* text;
        bool ok;
        uint32_t value;
    };
    // ScanHex32 skips leading spaces and an optional "0x"; "0x" alone gives 0. "-1" gives
    // 0xFFFFFFFF. Digits beyond eight keep the low 32 bits, so "123456789" gives 0x23456789. A
    // failed scan leaves the value untouched.
    const HexCase hex[] = {
        {"F2F8F9FF", true, 0xF2F8F9FFu}, {"c0e0FFFF", true, 0xC0E0FFFFu},
        {" 0x1f", true, 0x1Fu},          {"0x", true, 0},
        {"-1", true, 0xFFFFFFFFu},       {"1FFFFFFFF", true, 0xFFFFFFFFu},
        {"123456789", true, 0x23456789u}, {"zz", false, 7}, {"", false, 7},
    };
    for (const HexCase& c : hex) {
        SCOPED_TRACE(c.text);
        uint32_t value = 7;
        EXPECT_EQ(ScanHex32(c.text, &value), c.ok);
        EXPECT_EQ(value, c.value);
    }
    struct DecCase {
        const char* text;
        bool ok;
        int32_t value;
    };
    // ScanDec32 stops at the first non-digit, so " 4x" gives 4. Values wrap to 32 bits, so
    // 4294967295 gives -1, and a lone "-" fails.
    const DecCase dec[] = {
        {"-2", true, -2},         {" 4x", true, 4},         {"4294967295", true, -1},
        {"99999999999", true, int32_t(99999999999LL & 0xFFFFFFFF)},
        {"-", false, 7},          {"x", false, 7},
    };
    for (const DecCase& c : dec) {
        SCOPED_TRACE(c.text);
        int32_t value = 7;
        EXPECT_EQ(ScanDec32(c.text, &value), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

} // namespace
