#include "director/SceneText.h"

#include "platform/Cp932.h"

std::vector<std::string> SplitCharacters(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const size_t n = (IsDBCSLeadByte(BYTE(text[i])) && i + 1 < text.size()) ? 2 : 1;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::vector<std::string> SplitAtSpeakerMark(const std::string& text)
{
    static const std::string mark = "＠";
    std::vector<std::string> parts(1);
    for (const std::string& c : SplitCharacters(text)) {
        if (c == mark)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}
