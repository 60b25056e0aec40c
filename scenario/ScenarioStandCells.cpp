// Stand cell reader (see ScenarioStandCells.h).
#include "scenario/ScenarioStandCells.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::vector<std::string> ScanStandCell(const std::string& text, size_t count)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (parts.size() < count) {
        if (parts.size() + 1 < count) {
            // A comma is one byte no trail byte of a double-byte character
            // can be, so the text may be walked byte by byte.
            const size_t comma = text.find(',', at);
            const size_t end = comma == std::string::npos ? text.size() : comma;
            if (end == at)
                break;
            parts.push_back(text.substr(at, end - at));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        } else {
            while (at < text.size() && IsBlank(text[at]))
                ++at;
            size_t end = at;
            while (end < text.size() && !IsBlank(text[end]))
                ++end;
            if (end == at)
                break;
            parts.push_back(text.substr(at, end - at));
        }
    }
    return parts;
}
