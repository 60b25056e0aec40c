// A cursor over a CP932 (Shift-JIS) byte string with the few primitive reads
// that every mark-up reader of the engine is written from: match a literal,
// read up to a delimiter, read an integer, skip blanks. Used by the tag-list
// reader (image saver options, font styles), the text sprite's inline
// mark-up and the scenario's cell and macro readers.
//
// A character is one byte, or two when the first is a CP932 lead byte; its
// code is the byte, or lead * 256 + trail. A lead byte that is the last byte
// of the text stands alone: it never pairs with the terminating NUL.
//
// Also here: the "%x" and "%d" number reads the readers apply to attribute
// values, with 32-bit wrap-around instead of overflow.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Win32Types.h"

// Skips characters 32 and 9, and 10 and 13 too unless sameLine. Returns 0
// when a character other than the NUL follows, 0x80004005 at the NUL (or for
// a null cursor). The full-width space is not a blank.
HRESULT SkipBlanks(const char*& cursor, bool sameLine);

// Reads the text as the C library's "%x" conversion does (leading white
// space, optional sign, optional "0x"), keeping the low 32 bits of the value.
// False when no hexadecimal digit follows; *out is then untouched.
bool ScanHex32(const char* text, uint32_t* out);
// The same for "%d" (leading white space, optional sign, decimal digits).
bool ScanDec32(const char* text, int32_t* out);

class VeskTextScanner {
public:
    // Over text (null reads as an empty text). With copy, the scanner keeps
    // its own copy of the text; scanners copied from it (PostIncrement) share
    // that copy and keep it alive.
    explicit VeskTextScanner(const char* text = nullptr, bool copy = false);
    VeskTextScanner(const VeskTextScanner&) = default;
    VeskTextScanner& operator=(const VeskTextScanner&) = default;
    virtual ~VeskTextScanner();

    // Starts over on a new text. Returns 0.
    HRESULT Reset(const char* text, bool copy = false);

    // Moves past the character at the cursor (never beyond the end).
    VeskTextScanner& Advance();
    VeskTextScanner& operator++() { return Advance(); }
    // A copy taken before the move, then the move.
    VeskTextScanner PostIncrement();
    VeskTextScanner operator++(int) { return PostIncrement(); }

    bool IsEnd() const { return cursor_ == end_; }
    // Code of the character at the cursor; 0 at the end.
    uint32_t Peek() const;
    // The character at the cursor as one or two bytes; empty at the end.
    std::string PeekChar() const;
    // Compares the literal with the text at the cursor, character by
    // character; case-insensitive mode upper-cases single-byte characters
    // and compares double-byte ones exactly. On a full match the cursor
    // moves past the literal, else it stays.
    bool Match(const char* literal, bool caseSensitive = true);
    // SkipBlanks at the cursor with the scanner's same-line setting.
    HRESULT SkipSpaces();
    // Skips LF and CR; true when at least one was skipped.
    bool SkipNewlines();
    // Blanks, optional sign, decimal digits (wrapping at 32 bits). Failure of
    // the blank skip is returned as is; no digit gives 0x80004005 with
    // *out = 0.
    HRESULT ReadInt(int* out);
    // Reads up to the first place where the delimiter matches and leaves the
    // cursor on it. Without a match the cursor stays, *out is empty and the
    // result is 0x80004005.
    HRESULT ReadUntil(const char* delimiter, std::string* out, bool caseSensitive = true);
    std::string ReadUntilString(const char* delimiter, bool caseSensitive = true);

    // When on, SkipSpaces stops at line ends.
    void SetSameLine(bool on) { sameLine_ = on; }
    bool SameLine() const { return sameLine_; }

    const char* Cursor() const { return cursor_; }
    void SetCursor(const char* cursor) { cursor_ = cursor; }
    const char* Start() const { return start_; }
    const char* End() const { return end_; }
    const char* Text() const { return text_; }
    bool OwnsCopy() const { return ownsCopy_; }

    // Length in bytes of the character at p of a text ending at end (0 at
    // the end).
    static size_t CharLength(const char* p, const char* end);

private:
    const char* cursor_ = nullptr;
    const char* start_ = nullptr;
    const char* end_ = nullptr;
    bool sameLine_ = false;
    const char* text_ = nullptr;
    bool ownsCopy_ = false;
    std::shared_ptr<std::string> copy_;
};
