// Our own INI reader and writer. The file is read whole on every call (the
// program reads and writes a handful of keys), parsed into lines that keep
// their exact bytes, and written back with only the lines the call changes.
#include "platform/Profile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/KernelSupport.h"

namespace {

std::mutex g_profileLock;

// Host path: CP932 to UTF-8, '\' to '/'.
std::string HostPath(const char* fileName)
{
    std::string path = Cp932ToUtf8(fileName);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string data;
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return data;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Case-insensitive for ASCII letters; the trail byte of a double-byte
// character is never folded (it may fall in the letter range).
bool NamesEqual(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && lstrcmpiA(a.c_str(), b) == 0;
}

enum class LineKind { Other, Section, Key };

struct Line
{
    std::string text; // without its line end
    std::string end;  // "\r\n", "\n" or "" (last line without one)
    LineKind kind = LineKind::Other;
    std::string name; // section or key name, trimmed
    std::string value; // key value, trimmed, quotes not yet removed
};

std::vector<Line> ParseLines(const std::string& data)
{
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.text = data.substr(pos);
            pos = data.size();
        } else {
            line.text = data.substr(pos, nl - pos);
            line.end.push_back('\n');
            pos = nl + 1;
        }
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.end.insert(0, 1, '\r');
        }
        std::string_view t = Trim(line.text);
        if (!t.empty() && t.front() == '[') {
            t.remove_prefix(1);
            size_t close = t.find(']');
            line.kind = LineKind::Section;
            line.name = std::string(Trim(t.substr(0, close)));
        } else if (!t.empty() && t.front() != ';') {
            size_t eq = t.find('=');
            line.kind = LineKind::Key;
            line.name = std::string(Trim(t.substr(0, eq)));
            if (eq != std::string_view::npos)
                line.value = std::string(Trim(t.substr(eq + 1)));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string StripQuotes(const std::string& v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Lines [begin, end) of each section named `section`, first one first.
struct SectionRange
{
    size_t header;
    size_t end;
};

std::vector<SectionRange> FindSections(const std::vector<Line>& lines, const char* section)
{
    std::vector<SectionRange> found;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::Section || !NamesEqual(lines[i].name, section))
            continue;
        size_t j = i + 1;
        while (j < lines.size() && lines[j].kind != LineKind::Section)
            ++j;
        found.push_back({i, j});
    }
    return found;
}

// Copies a single text; cut to size-1.
DWORD CopyValue(const std::string& text, char* buffer, DWORD size)
{
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// Copies a list of names as NUL-separated texts ending with a second NUL.
// When they do not fit, the last one is cut and size-2 is returned.
DWORD CopyList(const std::vector<std::string>& names, char* buffer, DWORD size)
{
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    size_t pos = 0;
    for (const std::string& name : names) {
        if (pos + name.size() + 2 > size) {
            size_t n = size - 2 - pos;
            std::memcpy(buffer + pos, name.data(), n);
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + pos, name.data(), name.size());
        pos += name.size();
        buffer[pos++] = '\0';
    }
    buffer[pos] = '\0';
    if (pos == 0 && size >= 2)
        buffer[1] = '\0';
    return static_cast<DWORD>(pos);
}

std::string Join(const std::vector<Line>& lines)
{
    std::string out;
    for (const Line& l : lines)
        out += l.text + l.end;
    return out;
}

} // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName)
{
    if (!buffer || size == 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_profileLock);
    std::optional<std::string> data;
    if (fileName)
        data = ReadWholeFile(HostPath(fileName));
    std::vector<Line> lines = data ? ParseLines(*data) : std::vector<Line>();

    if (!section) {
        std::vector<std::string> names;
        for (const Line& l : lines)
            if (l.kind == LineKind::Section)
                names.push_back(l.name);
        return CopyList(names, buffer, size);
    }
    std::vector<SectionRange> sections = FindSections(lines, section);
    if (!key) {
        std::vector<std::string> names;
        for (const SectionRange& s : sections)
            for (size_t i = s.header + 1; i < s.end; ++i)
                if (lines[i].kind == LineKind::Key)
                    names.push_back(lines[i].name);
        return CopyList(names, buffer, size);
    }
    for (const SectionRange& s : sections)
        for (size_t i = s.header + 1; i < s.end; ++i)
            if (lines[i].kind == LineKind::Key && NamesEqual(lines[i].name, key))
                return CopyValue(StripQuotes(lines[i].value), buffer, size);

    std::string_view def = defaultValue ? defaultValue : "";
    while (!def.empty() && def.back() == ' ')
        def.remove_suffix(1);
    return CopyValue(std::string(def), buffer, size);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName)
{
    if (!section || !fileName)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_profileLock);
    const std::string path = HostPath(fileName);
    std::optional<std::string> data = ReadWholeFile(path);
    if (!data) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0)
            return FALSE; // there but unreadable: never replace it blindly
        data = std::string();
    }
    std::vector<Line> lines = ParseLines(*data);
    // New lines end like the file's first line; a new file gets CR LF.
    std::string eol = "\r\n";
    for (const Line& l : lines)
        if (!l.end.empty()) {
            eol = l.end;
            break;
        }

    std::vector<SectionRange> sections = FindSections(lines, section);
    if (!key) {
        // Delete every line of the (first) section, header included.
        if (!sections.empty())
            lines.erase(lines.begin() + sections[0].header, lines.begin() + sections[0].end);
    } else {
        std::optional<size_t> keyLine;
        for (const SectionRange& s : sections) {
            for (size_t i = s.header + 1; i < s.end && !keyLine; ++i)
                if (lines[i].kind == LineKind::Key && NamesEqual(lines[i].name, key))
                    keyLine = i;
            if (keyLine)
                break;
        }
        if (!value) {
            if (keyLine)
                lines.erase(lines.begin() + *keyLine);
        } else if (keyLine) {
            Line& l = lines[*keyLine];
            l.text = l.name + "=" + value;
        } else if (!sections.empty()) {
            // After the section's last non-empty line.
            size_t at = sections[0].end;
            while (at > sections[0].header + 1 && Trim(lines[at - 1].text).empty())
                --at;
            Line l;
            l.text = std::string(key) + "=" + value;
            l.end = eol;
            lines.insert(lines.begin() + at, l);
        } else {
            if (!lines.empty() && !Trim(lines.back().text).empty()) {
                Line blank;
                blank.end = eol;
                lines.push_back(blank);
            }
            Line header;
            header.text = std::string("[") + section + "]";
            header.end = eol;
            Line l;
            l.text = std::string(key) + "=" + value;
            l.end = eol;
            lines.push_back(header);
            lines.push_back(l);
        }
    }
    // A last line without a line end gets one once something follows it.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].end.empty())
            lines[i].end = eol;
    std::string out = Join(lines);
    if (out == *data)
        return TRUE;
    return FileReplaceOnDisk(path, out.data(), out.size()) ? TRUE : FALSE;
}
