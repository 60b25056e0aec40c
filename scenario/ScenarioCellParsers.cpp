// The scenario player's cell parsers (see ScenarioCellParsers.h).
#include "scenario/ScenarioCellParsers.h"

#include "kernel/VeskResult.h"
#include "kernel/VeskTextScanner.h"
#include "scenario/ScriptMarks.h"
#include "scenario/VeskScenario.h"

namespace {

// Bytes of the character at i: 2 for a lead byte with a trail before the
// end, else 1.
size_t CharLength(const std::string& text, size_t i)
{
    return (IsSjisLeadByte(uint8_t(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

// The text must begin with '$', which stays part of the command; "$cmd a, b" gives command "$cmd"
// and params "a" and "b", and "$cmd a," gives "a" and an empty last param.
HRESULT SplitCsvCells(VeskScenario* player, const std::string& text, ParsedCommand& out)
{
    if (text.empty() || text[0] != '$')
        return VESK_E_FAIL;
    out.command.clear();
    out.params.clear();

    // Logs the whole cell when a player is given and returns the cell syntax code; out may then
    // hold the params read so far.
    auto syntaxError = [&]() {
        if (player != nullptr)
            player->ScriptErrorf("書式エラー [%s]", text.c_str());
        return VESK_E_CELL_SYNTAX;
    };

    size_t i = 0;
    const size_t n = text.size();
    // The command runs to the first space; a tab does not end it.
    while (i < n && text[i] != ' ') {
        // Stepping by whole characters keeps a Shift JIS trail byte equal to a space, quote, comma
        // or backslash from being read as one.
        const size_t len = CharLength(text, i);
        out.command.append(text, i, len);
        i += len;
    }
    while (i < n && IsBlank(text[i]))
        ++i;
    // A command with nothing after it is valid and has no params.
    if (i >= n)
        return S_OK;

    for (;;) {
        std::string param;
        if (i < n && text[i] == '"') {
            ++i;
            for (;;) {
                // The end of the text inside quotes, or a backslash as the last byte, is a syntax
                // error.
                if (i >= n)
                    return syntaxError();
                if (text[i] == '"')
                    break;
                // The backslash is dropped and the character after it kept as is, so a backslash
                // before a quote puts the quote in the value.
                if (text[i] == '\\') {
                    ++i;
                    if (i >= n)
                        return syntaxError();
                }
                const size_t len = CharLength(text, i);
                param.append(text, i, len);
                i += len;
            }
            out.params.push_back(param);
            ++i;
            while (i < n && IsBlank(text[i]))
                ++i;
            // The text may end right after the closing quote.
            if (i >= n)
                return S_OK;
            continue;
        }
        // Unquoted: up to ',' or the end.
        while (i < n && text[i] != ',') {
            // A quote inside an unquoted param is an error; blanks before a comma stay in the
            // param.
            if (text[i] == '"')
                return syntaxError();
            if (text[i] == '\\') {
                ++i;
                if (i >= n)
                    return syntaxError();
            }
            const size_t len = CharLength(text, i);
            param.append(text, i, len);
            i += len;
        }
        out.params.push_back(param);
        if (i >= n)
            return S_OK;
        ++i;  // the comma
        while (i < n && IsBlank(text[i]))
            ++i;
    }
}

std::vector<std::string> SplitCommaList(const std::string& text)
{
    // Starts with one empty item, so "" gives one empty item and "a,,b" gives "a", "" and "b";
    // blanks are kept and backslashes are not special.
    std::vector<std::string> items(1);
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ',') {
            items.emplace_back();
            ++i;
            continue;
        }
        const size_t len = CharLength(text, i);
        items.back().append(text, i, len);
        i += len;
    }
    return items;
}

namespace {

// The separators of an effect cell: blanks and line ends.
bool IsTagSpace(uint32_t code)
{
    return code == ' ' || code == '\t' || code == '\n' || code == '\r';
}

// Reads a quoted value after its opening quote; the closing quote is
// consumed. Errors: the end inside the value, the end right after a
// backslash.
int ReadQuoted(VeskTextScanner& scan, uint32_t quote, std::string& value, int endError, int escapeError)
{
    // Returns -1 once the closing quote is consumed, else the error number the caller passed for
    // that case; a backslash is dropped and the next character taken as is.
    for (;;) {
        if (scan.IsEnd())
            return endError;
        const uint32_t code = scan.Peek();
        if (code == quote) {
            scan.Advance();
            return -1;
        }
        if (code == '\\') {
            scan.Advance();
            if (scan.IsEnd())
                return escapeError;
        }
        value += scan.PeekChar();
        scan.Advance();
    }
}

// One tag at the cursor (after the blanks before it); -1 when read, else
// the error number.
int ReadEffectTag(VeskTextScanner& scan, MarkupTag& tag)
{
    // Error numbers: 0 when no '<' starts the tag, 1 for an empty "<>", 2 when the text ends in
    // the name, 4 in a key and 12 right after one.
    if (scan.Peek() != '<')
        return 0;
    scan.Advance();
    scan.SkipSpaces();
    if (scan.Peek() == '>')
        return 1;
    while (!scan.IsEnd() && !IsTagSpace(scan.Peek()) && scan.Peek() != '>') {
        tag.name += scan.PeekChar();
        scan.Advance();
    }
    if (scan.IsEnd())
        return 2;
    for (;;) {
        scan.SkipSpaces();
        if (scan.Peek() == '>') {
            scan.Advance();
            return -1;
        }
        std::string key;
        while (!scan.IsEnd() && scan.Peek() != '=' && !IsTagSpace(scan.Peek()) && scan.Peek() != '>') {
            key += scan.PeekChar();
            scan.Advance();
        }
        if (scan.IsEnd())
            return 4;
        scan.SkipSpaces();
        if (scan.IsEnd())
            return 12;
        // A key without '=' gets the value "true", so "<fade slow>" sets slow to "true".
        std::string value = "true";
        if (scan.Peek() == '=') {
            scan.Advance();
            scan.SkipSpaces();
            value.clear();
            const uint32_t first = scan.Peek();
            if (first == '"' || first == '\'') {
                scan.Advance();
                // Double and single quotes have their own error pairs, 6 and 7 or 8 and 9.
                const int error = first == '"' ? ReadQuoted(scan, '"', value, 6, 7)
                                               : ReadQuoted(scan, '\'', value, 8, 9);
                if (error >= 0)
                    return error;
            } else {
                for (;;) {
                    // An unquoted value ends at a blank or '>'; the text ending inside it is 10,
                    // and after a trailing backslash 11.
                    if (scan.IsEnd())
                        return 10;
                    const uint32_t code = scan.Peek();
                    if (IsTagSpace(code) || code == '>')
                        break;
                    if (code == '\\') {
                        scan.Advance();
                        if (scan.IsEnd())
                            return 11;
                    }
                    value += scan.PeekChar();
                    scan.Advance();
                }
            }
        }
        tag.attributes[key] = value;
    }
}

}  // namespace

HRESULT ParseEffectCell(VeskScenario* player, const std::string& text, std::vector<MarkupTag>& tags)
{
    // Tags are appended without clearing tags, so on an error those read before it remain; "<a><b"
    // keeps a and then fails with 2 for b.
    VeskTextScanner scan(text.c_str(), true);
    for (;;) {
        scan.SkipSpaces();
        if (scan.IsEnd())
            return S_OK;
        MarkupTag tag;
        const int error = ReadEffectTag(scan, tag);
        if (error >= 0) {
            if (player != nullptr)
                player->ScriptErrorf("コマンド書式エラー(%d)", error);
            return VESK_E_CELL_SYNTAX;
        }
        tags.push_back(std::move(tag));
    }
}
