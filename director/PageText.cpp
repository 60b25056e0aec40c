/*
 * Page text rules as free functions over byte strings. ApplyPageFlag splits a pageflag with
 * PageFlagFields, matches its first field case-insensitively and sets the flow. ReadPageFlowFrom
 * runs the reader-setting step before it and the auto-play step after it, so that order decides
 * which rule wins. The voice and path walks step one or two bytes per character, so a trail byte
 * is never taken for a separator.
 */
#include "director/PageText.h"

#include "platform/CrtNumbers.h"

namespace {

bool IsLeadByte(uint8_t c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The length (1 or 2) of the character at i; a lead byte at the end stands
// alone.
size_t CharLength(const std::string& s, size_t i)
{
    return IsLeadByte(uint8_t(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Equality ignoring ASCII case only; both strings must end together, so "pagex" is not "page".
bool SameWord(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Fields of a "pageflag" text: split at commas, at most eleven; an empty
// field ends the list; the eleventh ends at white space. Fields may be of
// any length.
std::vector<std::string> PageFlagFields(const char* text)
{
    std::vector<std::string> fields;
    const std::string s = text;
    size_t start = 0;
    while (fields.size() < 11) {
        // The eleventh field is the first blank-delimited token after the tenth comma; an
        // all-blank tail adds nothing.
        if (fields.size() == 10) {
            size_t i = start;
            while (i < s.size() && IsBlank(s[i]))
                ++i;
            size_t end = i;
            while (end < s.size() && !IsBlank(s[end]))
                ++end;
            if (end > i)
                fields.push_back(s.substr(i, end - i));
            break;
        }
        const size_t comma = s.find(',', start);
        const std::string field = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // "p,,5" stops here and yields only ["p"].
        if (field.empty())
            break;
        fields.push_back(field);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return fields;
}

// Acts as a minimum: a limit of 6 with n=1 becomes 1, while a limit of 0 stays 0.
void LowerLimit(PageFlow& flow, int32_t n)
{
    if (flow.skipLimit > n)
        flow.skipLimit = n;
}

// The automatic advance and wait from a field: "auto", a number, or absent.
void TimeField(PageFlow& flow, const std::vector<std::string>& f, size_t index)
{
    // Cleared first, so no earlier automatic advance survives. autoWait stays untouched when the
    // field is absent, which keeps the 700 set for "wait".
    flow.autoAdvance = 0;
    if (index >= f.size())
        return;
    if (SameWord(f[index], "auto")) {
        flow.autoAdvance = 1;
        flow.autoWait = 0;
        return;
    }
    flow.autoWait = CrtAtoi(f[index].c_str());
}

} // namespace

void ApplyPageFlag(PageFlow& flow, const char* pageFlag)
{
    if (pageFlag == nullptr)
        return;
    const std::vector<std::string> f = PageFlagFields(pageFlag);
    if (f.empty())
        return;
    const std::string& key = f[0];
    auto has = [&](size_t i, const char* word) { return i < f.size() && SameWord(f[i], word); };
    // "s" and "stop" also cap the skip limit at 1; all three start a new page that waits for a
    // click.
    if (SameWord(key, "page") || SameWord(key, "s") || SameWord(key, "stop")) {
        flow.skippable = 1;
        if (!SameWord(key, "page"))
            LowerLimit(flow, 1);
        TimeField(flow, f, 1);
        flow.pageBreak = 1;
        flow.clickWait = 1;
    } else if (SameWord(key, "p") || SameWord(key, "pause")) {
        const bool noSkip = has(1, "false");
        flow.skippable = noSkip ? 0 : 1;
        if (noSkip)
            LowerLimit(flow, 1);
        TimeField(flow, f, 2);
        flow.pageBreak = 0;
        flow.clickWait = 1;
    } else if (SameWord(key, "w") || SameWord(key, "wait")) {
        flow.skippable = 0;
        LowerLimit(flow, 0);
        flow.autoWait = 700;
        TimeField(flow, f, 1);
        flow.clickWait = 0;
    } else if (SameWord(key, "a") || SameWord(key, "auto")) {
        const bool skip = has(1, "true");
        flow.skippable = skip ? 1 : 0;
        if (!skip)
            LowerLimit(flow, 0);
        flow.autoAdvance = 1;
        flow.autoWait = 0;
        flow.pageBreak = 1;
        flow.clickWait = 0;
    }
}

PageFlow ReadPageFlowFrom(const std::string& messageSkip, int32_t readFlag, const char* pageFlag, bool autoPlay)
{
    PageFlow flow;
    // An unread page under "readonly" starts at skip level 2; the page flag may lower it further.
    if (messageSkip == "readonly" && readFlag == 0) {
        flow.skippable = 1;
        flow.skipLimit = 2;
    }
    ApplyPageFlag(flow, pageFlag);
    // A click-wait page without a timed end advances automatically: "p" gets autoAdvance 1, while
    // "p,true,900" keeps its 900 ms.
    if (autoPlay && flow.clickWait == 1 && flow.autoWait == 0)
        flow.autoAdvance = 1;
    return flow;
}

int32_t AutoPlayTime(const std::string& text, int32_t speed)
{
    // Example at speed 0: "AB" gives 90+90+1700 = 1880; a speed of 9 counts as 5.
    const int32_t s = speed < -5 ? -5 : (speed > 5 ? 5 : speed);
    int32_t sum = 0;
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = uint8_t(text[i]);
        int32_t code = lead;
        if (IsLeadByte(lead)) {
            // A lead byte without its trail byte counts on its own and ends
            // the text.
            if (i + 1 >= text.size())
                code = lead * 256;
            else
                code = lead * 256 + uint8_t(text[i + 1]);
            i += 2;
        } else {
            i += 1;
        }
        if (code < 0x00FF)
            sum += (5 * s + 40) + (5 * s + 50);
        else if (code <= 0x824E)
            sum += 5 * s + 50;
        else if (code <= 0x829D)
            sum += 5 * s + 40;
        else if (code <= 0x939D)
            sum += 10 * s + 70;
        else
            sum += 10 * s + 140;
    }
    return sum + 300 * s + 1700;
}

std::vector<std::string> SplitVoiceNames(const std::string& voices)
{
    std::vector<std::string> names;
    std::string current;
    for (size_t i = 0; i < voices.size();) {
        const size_t n = CharLength(voices, i);
        // Only a whole two-byte character can match the separator. A trailing separator leaves a
        // last empty name, and empty text gives one empty name.
        if (n == 2 && uint8_t(voices[i]) == 0x81 && uint8_t(voices[i + 1]) == 0x97) {
            names.push_back(current);
            current.clear();
        } else {
            current.append(voices, i, n);
        }
        i += n;
    }
    names.push_back(current);
    return names;
}

std::string InsertPostfix(const std::string& file, const std::string& postfix)
{
    // The last '.' of the whole string is used: "a.b.png" with "_s" gives "a.b_s.png".
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos)
        return file;
    return file.substr(0, dot) + postfix + file.substr(dot);
}

std::string LargeStandPath(const std::string& path)
{
    size_t cut = 0;
    // Only one-byte characters cut, so a trail byte equal to '\' does not; "chr/st.png" gives
    // "chr/l_st.png".
    for (size_t i = 0; i < path.size();) {
        const size_t n = CharLength(path, i);
        if (n == 1 && (path[i] == '/' || path[i] == '\\'))
            cut = i + 1;
        i += n;
    }
    return path.substr(0, cut) + "l_" + path.substr(cut);
}

OverlayFields ParseOverlayText(const std::string& text)
{
    OverlayFields overlay;
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() < 4) {
        // After three commas the fourth field is the rest of the text, commas included, and
        // fields[0] always exists. "ov.png, 10, 20" leaves alpha at 255.
        const size_t comma = fields.size() < 3 ? text.find(',', start) : std::string::npos;
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
        while (start < text.size() && text[start] == ' ')
            ++start;
    }
    overlay.file = fields[0];
    if (fields.size() > 1)
        overlay.x = CrtAtoi(fields[1].c_str());
    if (fields.size() > 2)
        overlay.y = CrtAtoi(fields[2].c_str());
    if (fields.size() > 3)
        overlay.alpha = CrtAtoi(fields[3].c_str());
    return overlay;
}

bool IsStandLayerName(const char* name, int32_t* slot)
{
    // The slot is written only on a match.
    if (name == nullptr || name[0] != 's' || name[1] != 't')
        return false;
    *slot = CrtAtoi(name + 2);
    return true;
}
