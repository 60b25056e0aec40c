// The scenario player's cell parsers (see ScenarioCellParsers.h).
#include "scenario/ScenarioCellParsers.h"

#include "kernel/VeskResult.h"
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

HRESULT SplitCsvCells(VeskScenario* player, const std::string& text, ParsedCommand& out)
{
    if (text.empty() || text[0] != '$')
        return VESK_E_FAIL;
    out.command.clear();
    out.params.clear();

    auto syntaxError = [&]() {
        if (player != nullptr)
            player->ScriptErrorf("書式エラー [%s]", text.c_str());
        return VESK_E_CELL_SYNTAX;
    };

    size_t i = 0;
    const size_t n = text.size();
    // The command runs to the first space; a tab does not end it.
    while (i < n && text[i] != ' ') {
        const size_t len = CharLength(text, i);
        out.command.append(text, i, len);
        i += len;
    }
    while (i < n && IsBlank(text[i]))
        ++i;
    if (i >= n)
        return S_OK;

    for (;;) {
        std::string param;
        if (i < n && text[i] == '"') {
            ++i;
            for (;;) {
                if (i >= n)
                    return syntaxError();
                if (text[i] == '"')
                    break;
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
