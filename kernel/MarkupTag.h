// Lists of angle-bracket tags, such as
// "<font color=F2F8F9FF><edge size=1 color=1D3663FF>": the image savers read
// their option strings with ParseTagList, and the font styles are read from
// it. A text with anything but tags and blanks gives an empty list.
#pragma once

#include <map>
#include <string>
#include <vector>

struct MarkupTag {
    std::string name;
    // Attribute name to value text; an attribute without "=" holds "true".
    std::map<std::string, std::string> attributes;

    // The value text of the attribute, or null when the tag has none.
    // The pointer lives as long as the tag is not changed.
    const char* GetAttr(const std::string& attribute) const;
};

// The tags of the text in order; empty on any syntax error (tags read before
// the error are dropped too). Null reads as an empty text.
std::vector<MarkupTag> ParseTagList(const char* text);
