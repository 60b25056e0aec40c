// Conversion between the engine's CP932 (Shift-JIS) texts and the UTF-8
// that Qt, file names and the terminal use, and the lead-byte test that
// every walk over a CP932 text needs. Used by the layer itself wherever a
// text leaves or enters the engine, and by engine code that walks names.
#pragma once

#include <string>
#include <string_view>

#include "platform/Win32Types.h"

// CP932 bytes to UTF-8. A byte (or pair) that has no character becomes
// U+FFFD; the conversion never fails and never stops early.
std::string Cp932ToUtf8(std::string_view cp932);

// UTF-8 to CP932 bytes. A character that CP932 lacks, or a malformed UTF-8
// byte, becomes '?'.
std::string Utf8ToCp932(std::string_view utf8);

// True for the first byte of a CP932 double-byte character (0x81-0x9F,
// 0xE0-0xFC), whatever the process locale.
inline BOOL IsDBCSLeadByte(BYTE b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
