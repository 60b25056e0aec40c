// The tag-list reader over the text scanner.
#include "kernel/MarkupTag.h"

#include <optional>

#include "kernel/VeskTextScanner.h"

// Null when the tag lacks the attribute. Otherwise the text of the map's own string, so it lasts
// only while the tag and that entry do.
const char* MarkupTag::GetAttr(const std::string& attribute) const
{
    const auto it = attributes.find(attribute);
    return it == attributes.end() ? nullptr : it->second.c_str();
}

namespace {

// The characters up to (not including) the first one of stops; nothing when
// the text ends first.
std::optional<std::string> ReadNameUntil(VeskTextScanner& scan, const char* stops)
{
    std::string name;
    for (;;) {
        if (scan.IsEnd())
            return std::nullopt;
        const std::string ch = scan.PeekChar();
        // Only single-byte characters are compared with stops, so a multi-byte character always
        // joins the name. The name may come back empty, as for "<a =x>".
        if (ch.size() == 1) {
            for (const char* s = stops; *s; ++s)
                if (ch[0] == *s)
                    return name;
        }
        name += ch;
        scan.Advance();
    }
}

// A value: quoted up to the closing quote (consumed), or bare up to a space
// or '>' (left in place). A backslash takes the next character literally.
std::optional<std::string> ReadValue(VeskTextScanner& scan)
{
    char quote = 0;
    if (scan.Peek() == '"' || scan.Peek() == '\'') {
        quote = char(scan.Peek());
        scan.Advance();
    }
    std::string value;
    for (;;) {
        if (scan.IsEnd())
            return std::nullopt;
        const uint32_t code = scan.Peek();
        if (quote && code == uint32_t(BYTE(quote))) {
            scan.Advance();
            return value;
        }
        if (!quote && (code == ' ' || code == '>'))
            return value;
        // The backslash is dropped and the character after it is kept even when it is the quote or
        // a space, so a\"b inside double quotes gives a"b.
        if (code == '\\') {
            scan.Advance();
            if (scan.IsEnd())
                return std::nullopt;
        }
        value += scan.PeekChar();
        scan.Advance();
    }
}

bool ParseTags(VeskTextScanner& scan, std::vector<MarkupTag>& tags)
{
    for (;;) {
        scan.SkipSpaces();
        if (scan.IsEnd())
            return true;
        // Anything outside a tag, such as bare text between tags, fails the whole parse.
        if (!scan.Match("<"))
            return false;
        scan.SkipSpaces();
        if (scan.Peek() == '>')
            return false;
        MarkupTag tag;
        auto name = ReadNameUntil(scan, " >");
        if (!name)
            return false;
        tag.name = std::move(*name);
        for (;;) {
            scan.SkipSpaces();
            if (scan.Match(">"))
                break;
            auto attribute = ReadNameUntil(scan, "= >");
            if (!attribute)
                return false;
            scan.SkipSpaces();
            if (scan.IsEnd())
                return false;
            // An attribute without '=' reads "true", and a repeated attribute keeps its last
            // value. For example, <img src="a b" hidden src=c> gives src "c" and hidden "true".
            std::string value = "true";
            if (scan.Match("=")) {
                scan.SkipSpaces();
                auto read = ReadValue(scan);
                if (!read)
                    return false;
                value = std::move(*read);
            }
            tag.attributes[*attribute] = std::move(value);
        }
        tags.push_back(std::move(tag));
    }
}

} // namespace

std::vector<MarkupTag> ParseTagList(const char* text)
{
    VeskTextScanner scan(text, false);
    std::vector<MarkupTag> tags;
    // One malformed tag empties the whole list, so an empty result comes both from bad text and
    // from text with no tags.
    if (!ParseTags(scan, tags))
        tags.clear();
    return tags;
}
