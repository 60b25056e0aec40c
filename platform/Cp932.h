// Conversion between the engine's CP932 (Shift-JIS) texts and the UTF-8
// that Qt, file names and the terminal use, and the lead-byte test that
// every walk over a CP932 text needs. Used by the layer itself wherever a
// text leaves or enters the engine, and by engine code that walks names.
//
// Names that come from the system (paths, folder and file names, the
// environment's folders, a folder typed or chosen by the player) may hold
// what CP932 cannot: letters outside it, characters whose round trip
// through it gives other characters, bytes that are not UTF-8 at all. They
// ride through the engine in a reversible escape: every such byte becomes
// one double-byte character of the code page's user-defined area, lead
// byte 0xF9, trail byte the byte itself (0x80-0xFC) or '@', '^', '_' for
// 0xFD, 0xFE, 0xFF. A backslash in a name from the system is a character
// of that name (only '/' separates names here), so it rides in the same
// escape, trail byte '`': in the engine a backslash separates names. Walks
// that take a lead byte with its trail byte stay right, the escape never
// holds a separator, a letter or a wildcard, and only this layer makes and
// undoes it.
#pragma once

#include <string>
#include <string_view>

#include "platform/Win32Types.h"

// CP932 bytes to UTF-8. A byte (or pair) that has no character becomes
// U+FFFD; the conversion never fails and never stops early.
std::string Cp932ToUtf8(std::string_view cp932);

// UTF-8 to CP932 bytes. A character that CP932 lacks, or a malformed UTF-8
// byte, becomes '?'. For the engine's own texts (typed names, messages);
// names from the system go through SystemNameToCp932.
std::string Utf8ToCp932(std::string_view utf8);

// A name or path as the system spells it (any bytes; UTF-8 where it is
// text; '/' between names) into the engine: each character CP932 holds and
// gives back unchanged becomes its CP932 bytes, every other byte (and a
// backslash) its escape. Cp932ToSystemName gives the same bytes back.
std::string SystemNameToCp932(std::string_view name);

// The system's text for an error number (strerror: in the desktop's
// language, UTF-8 on this system) as a text of the engine, through the
// same escape as a name, so that boxes show it and the logs spell it
// readably.
std::string SystemErrorText(int error);

// An engine path or name to the bytes the system spells it with: escapes
// undone, the rest converted as Cp932ToUtf8 does.
std::string Cp932ToSystemName(std::string_view cp932);

// A text as a person is shown it (windows, boxes, the terminal): as
// Cp932ToSystemName, with each byte that is not UTF-8 shown as U+FFFD, as
// the desktop shows such a name. Always well-formed UTF-8.
std::string Cp932ToShownUtf8(std::string_view cp932);

// A text for the engine's log files, which stay CP932: each escaped
// character spelled "<U+00FC>", each escaped byte that is not UTF-8
// "<0xFF>"; everything else unchanged.
std::string Cp932ForLog(std::string_view cp932);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view bytes);

// True for the first byte of a CP932 double-byte character (0x81-0x9F,
// 0xE0-0xFC), whatever the process locale.
inline BOOL IsDBCSLeadByte(BYTE b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
