/*
 * Parses the messages of the debug wait mode as Shift-JIS text, stepping one character at a time
 * so a trail byte is never read as part of a marker or a line break. IsCompleteDebugMessage only
 * checks the framing. ParseDebugCommand reads the one command after the start marker and CR LF and
 * does not look for the end marker itself. For "exec_this" it hands the rows to CollectRows, which
 * stops at a line reading "end".
 */
#include "scenario/DebugCommand.h"

#include <cstring>
#include <limits>

namespace {

bool IsLeadByte(unsigned char c)
{
    // The Shift-JIS lead byte ranges; each starts a two-byte character.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The width of the character at i: 2 for a lead byte followed by a byte of
// the text, else 1.
size_t CharWidth(const std::string& text, size_t i)
{
    // A lead byte as the last byte counts as 1, so loops stepping by this never pass the end.
    return (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

bool HasAt(const std::string& text, size_t at, const char* what)
{
    const size_t n = std::strlen(what);
    // Checking at against the size first keeps the unsigned subtraction from wrapping.
    return at <= text.size() && text.size() - at >= n && text.compare(at, n, what) == 0;
}

bool HasAtIgnoringCase(const std::string& text, size_t at, const char* what)
{
    const size_t n = std::strlen(what);
    if (at > text.size() || text.size() - at < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[at + i];
        // Only ASCII letters are folded, so what must be written in lower case.
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != what[i])
            return false;
    }
    return true;
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The script text of "exec_this" from pos (just after "begin" CR LF). False
// when the text ends before an "end" CR LF line.
bool CollectRows(const std::string& text, size_t pos, std::string& rows)
{
    bool lineStart = true;
    while (pos < text.size()) {
        // "end" counts only at the start of a line, in any letter case, and only with its CR LF.
        if (lineStart && HasAtIgnoringCase(text, pos, "end\r\n"))
            return true;
        if (IsLineBreak(text[pos])) {
            // "a\r\n\r\nb" yields "a\r\nb", because every run of breaks becomes one CR LF.
            while (pos < text.size() && IsLineBreak(text[pos]))
                ++pos;
            rows += "\r\n";
            lineStart = true;
            continue;
        }
        const size_t width = CharWidth(text, pos);
        // A two-byte character is copied whole and its trail byte is never tested as a break.
        rows.append(text, pos, width);
        pos += width;
        lineStart = false;
    }
    return false;
}

}  // namespace

bool IsCompleteDebugMessage(const std::string& bytes)
{
    const size_t start = std::strlen(kDebugStartMarker);
    // A message holding only the start marker is refused.
    if (!HasAt(bytes, 0, kDebugStartMarker) || bytes.size() <= start)
        return false;
    // Stepping by character width matches the end marker only at a character boundary.
    for (size_t i = 0; i < bytes.size(); i += CharWidth(bytes, i)) {
        if (HasAt(bytes, i, kDebugEndMarker))
            return true;
    }
    return false;
}

DebugCommand ParseDebugCommand(const std::string& text)
{
    DebugCommand command;
    const size_t start = std::strlen(kDebugStartMarker);
    if (!HasAt(text, 0, kDebugStartMarker) || !HasAt(text, start, "\r\n")) {
        command.kind = DebugCommand::kBadData;
        return command;
    }
    size_t pos = start + 2;

    if (HasAt(text, pos, "exec_this\r\n")) {
        pos += std::strlen("exec_this\r\n");
        if (!HasAt(text, pos, "begin\r\n")) {
            command.kind = DebugCommand::kMissingBegin;
            return command;
        }
        pos += std::strlen("begin\r\n");
        if (CollectRows(text, pos, command.rows)) {
            command.kind = DebugCommand::kRunRows;
        } else {
            command.kind = DebugCommand::kMissingEnd;
            command.rows.clear();
        }
        return command;
    }

    if (HasAt(text, pos, "exec_from,")) {
        pos += std::strlen("exec_from,");
        const size_t comma = text.find(',', pos);
        // Without a second comma the rest is the file name and the row stays 0.
        const size_t nameEnd = comma == std::string::npos ? text.size() : comma;
        command.file = text.substr(pos, nameEnd - pos);
        pos = comma == std::string::npos ? text.size() : comma + 1;
        int64_t row = 0;
        constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            row = row * 10 + (text[pos] - '0');
            // Clamping on every digit keeps row*10+9 well inside 64 bits, so "exec_from,a.csv,12x"
            // gives row 12 and any long digit run gives the 32-bit maximum.
            if (row > kMax)
                row = kMax;
            ++pos;
        }
        command.row = int32_t(row);
        command.kind = DebugCommand::kRunFrom;
        return command;
    }

    // A well-framed message whose command is neither "exec_this" nor "exec_from,".
    command.kind = DebugCommand::kUnknown;
    return command;
}
