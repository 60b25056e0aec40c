/*
 * Character-level splits of Shift-JIS text. SplitCharacters cuts the text into one- or two-byte
 * characters, and the mark and name functions compare those pieces, so a trail byte never matches
 * a one-byte mark.
 */
#include "director/SceneText.h"

#include "platform/Cp932.h"

std::vector<std::string> SplitCharacters(const std::string& text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        // A lead byte at the end stands alone.
        const size_t n = (IsDBCSLeadByte(BYTE(text[i])) && i + 1 < text.size()) ? 2 : 1;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

std::vector<std::string> SplitAtSpeakerMark(const std::string& text)
{
    return SplitAtCharacter(text, "＠");
}

std::vector<std::string> SplitAtCharacter(const std::string& text, const std::string& mark)
{
    std::vector<std::string> parts(1);
    for (const std::string& c : SplitCharacters(text)) {
        // There is always at least one part: "a＠＠b" gives a, an empty part and b, and empty text
        // gives one empty part.
        if (c == mark)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::vector<std::string> SplitMacroArguments(const std::string& text)
{
    std::vector<std::string> args(9);
    size_t i = 0;
    // Nine slots are always returned: up to eight comma fields, then the first blank-delimited
    // token as the ninth. An empty field ends the split and leaves the remaining slots empty.
    for (int n = 0; n < 8; ++n) {
        const size_t end = text.find(',', i);
        const size_t stop = end == std::string::npos ? text.size() : end;
        if (stop == i)
            return args;
        args[size_t(n)] = text.substr(i, stop - i);
        if (end == std::string::npos)
            return args;
        i = end + 1;
    }
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < text.size() && blank(text[i]))
        ++i;
    size_t stop = i;
    while (stop < text.size() && !blank(text[stop]))
        ++stop;
    args[8] = text.substr(i, stop - i);
    return args;
}


bool IsPlainItemName(const std::string& name)
{
    if (name.empty())
        return false;
    for (const std::string& c : SplitCharacters(name))
        if (c == "/" || c == "\\")
            return false;
    return true;
}
