// The text scanner and the number reads of the mark-up readers.
#include "kernel/VeskTextScanner.h"

#include <cstring>

#include "kernel/VeskResult.h"
#include "platform/Cp932.h"

namespace {

// This set includes the vertical tab, which SkipBlanks below does not skip.
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads an optional sign, leaving p after it; true for '-'.
bool ReadSign(const char*& p)
{
    // The post-increment moves p past the sign whichever sign it is.
    if (*p == '+' || *p == '-')
        return *p++ == '-';
    return false;
}

} // namespace

HRESULT SkipBlanks(const char*& cursor, bool sameLine)
{
    if (!cursor)
        return VESK_E_FAIL;
    // The NUL is none of the skipped characters, so the loop always stops at the end of the text.
    for (;;) {
        const char c = *cursor;
        if (c == ' ' || c == '\t' || (!sameLine && (c == '\n' || c == '\r')))
            ++cursor;
        else
            break;
    }
    return *cursor ? S_OK : VESK_E_FAIL;
}

bool ScanHex32(const char* text, uint32_t* out)
{
    if (!text)
        return false;
    const char* p = text;
    while (IsCSpace(*p))
        ++p;
    const bool negative = ReadSign(p);
    bool anyDigit = false;
    // The prefix is looked for only after the sign, so "-0x10" reads 16 and is then negated.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        // "0x" without a digit after it reads as the single digit 0.
        anyDigit = true;
        p += 2;
    }
    uint32_t value = 0;
    // Unsigned accumulation wraps, so more than eight digits keep only the low 32 bits:
    // "123456789" gives 0x23456789.
    for (int d; (d = HexDigit(*p)) >= 0; ++p) {
        value = value * 16u + uint32_t(d);
        anyDigit = true;
    }
    if (!anyDigit)
        return false;
    *out = negative ? 0u - value : value;
    return true;
}

bool ScanDec32(const char* text, int32_t* out)
{
    if (!text)
        return false;
    const char* p = text;
    while (IsCSpace(*p))
        ++p;
    const bool negative = ReadSign(p);
    if (*p < '0' || *p > '9')
        return false;
    // The value is accumulated unsigned and then cast, so "2147483648" wraps to -2147483648 and
    // "-5" yields 0u - 5, which casts to -5.
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + uint32_t(*p - '0');
    *out = int32_t(negative ? 0u - value : value);
    return true;
}

VeskTextScanner::VeskTextScanner(const char* text, bool copy)
{
    Reset(text, copy);
}

VeskTextScanner::~VeskTextScanner() = default;

// Any earlier copy is dropped first. With copy, every pointer refers into the shared string.
// Without copy, the caller's text must outlive the scanner.
HRESULT VeskTextScanner::Reset(const char* text, bool copy)
{
    copy_.reset();
    ownsCopy_ = false;
    if (!text)
        text = "";
    if (copy) {
        copy_ = std::make_shared<std::string>(text);
        text = copy_->c_str();
        ownsCopy_ = true;
    }
    text_ = text;
    start_ = text;
    cursor_ = text;
    end_ = text + std::strlen(text);
    return S_OK;
}

size_t VeskTextScanner::CharLength(const char* p, const char* end)
{
    // A length of 0 at or past end is what keeps Advance from leaving the text and makes Peek
    // return 0.
    if (!p || p >= end)
        return 0;
    if (IsDBCSLeadByte(BYTE(*p)) && end - p >= 2)
        return 2;
    return 1;
}

VeskTextScanner& VeskTextScanner::Advance()
{
    cursor_ += CharLength(cursor_, end_);
    return *this;
}

VeskTextScanner VeskTextScanner::PostIncrement()
{
    VeskTextScanner before(*this);
    Advance();
    return before;
}

uint32_t VeskTextScanner::Peek() const
{
    const size_t n = CharLength(cursor_, end_);
    if (n == 0)
        return 0;
    if (n == 1)
        return BYTE(cursor_[0]);
    return uint32_t(BYTE(cursor_[0])) << 8 | BYTE(cursor_[1]);
}

std::string VeskTextScanner::PeekChar() const
{
    // A null cursor, which only SetCursor can set, gives an empty string because CharLength
    // returns 0 for it.
    return std::string(cursor_ ? cursor_ : "", CharLength(cursor_, end_));
}

bool VeskTextScanner::Match(const char* literal, bool caseSensitive)
{
    if (!literal)
        return false;
    const char* litEnd = literal + std::strlen(literal);
    // The comparison walks a local pointer, and cursor_ is set only after the whole literal has
    // matched. An empty literal matches without moving.
    const char* p = cursor_;
    const char* l = literal;
    while (l < litEnd) {
        const size_t ln = CharLength(l, litEnd);
        const size_t tn = CharLength(p, end_);
        // The character lengths must agree, so a single byte never matches half of a double-byte
        // character. At the end of the text tn is 0 and the match fails.
        if (tn != ln)
            return false;
        if (ln == 1) {
            const char a = caseSensitive ? *p : AsciiUpper(*p);
            const char b = caseSensitive ? *l : AsciiUpper(*l);
            if (a != b)
                return false;
        } else if (p[0] != l[0] || p[1] != l[1]) {
            return false;
        }
        p += tn;
        l += ln;
    }
    cursor_ = p;
    return true;
}

HRESULT VeskTextScanner::SkipSpaces()
{
    return SkipBlanks(cursor_, sameLine_);
}

bool VeskTextScanner::SkipNewlines()
{
    bool skipped = false;
    // Unlike SkipSpaces, this loop ignores the same-line setting and skips no spaces.
    while (!IsEnd() && (*cursor_ == '\n' || *cursor_ == '\r')) {
        ++cursor_;
        skipped = true;
    }
    return skipped;
}

HRESULT VeskTextScanner::ReadInt(int* out)
{
    // When the skip reaches the NUL, the function returns before *out is written, so *out is left
    // as it was.
    const HRESULT hr = SkipSpaces();
    if (hr < 0)
        return hr;
    *out = 0;
    // If a sign has no digit after it, the cursor stays past the sign.
    const bool negative = ReadSign(cursor_);
    if (*cursor_ < '0' || *cursor_ > '9')
        return VESK_E_FAIL;
    uint32_t value = 0;
    for (; *cursor_ >= '0' && *cursor_ <= '9'; ++cursor_)
        value = value * 10u + uint32_t(*cursor_ - '0');
    *out = int32_t(negative ? 0u - value : value);
    return S_OK;
}

HRESULT VeskTextScanner::ReadUntil(const char* delimiter, std::string* out, bool caseSensitive)
{
    out->clear();
    const char* from = cursor_;
    // The delimiter is tried at each character start, advancing by whole characters, so it is
    // never matched from a trail byte. An empty delimiter matches at once and gives an empty
    // result.
    for (;;) {
        const char* here = cursor_;
        if (Match(delimiter, caseSensitive)) {
            // Match has moved past the delimiter, so the cursor is put back onto it.
            cursor_ = here;
            out->assign(from, size_t(here - from));
            return S_OK;
        }
        if (IsEnd())
            break;
        Advance();
    }
    cursor_ = from;
    return VESK_E_FAIL;
}

// The result code is discarded, so a missing delimiter and an empty span both give "".
std::string VeskTextScanner::ReadUntilString(const char* delimiter, bool caseSensitive)
{
    std::string text;
    ReadUntil(delimiter, &text, caseSensitive);
    return text;
}
