// Our own INI reader and writer. The file is read whole on every call (the
// program reads and writes a handful of keys), up to a size bound: a file
// larger than any settings file (made so by mistake or by another account
// that can write a shared game folder, possibly sparse: its bytes cost
// nothing on disk) is not read, so that no call allocates or walks more
// than the bound. The text is walked line by line as views into its
// bytes: a read stops at the key it looks for and copies nothing else, so
// a large file costs one pass over its bytes. A write keeps every line's
// exact bytes and changes only the lines the call changes.
#include "platform/Profile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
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
#include "platform/GamePath.h"
#include "platform/KernelSupport.h"

namespace {

std::mutex g_profileLock;

// Host path: the bytes the system spells the game path with (a backslash
// inside a name from the system stays in it).
std::string HostPath(const char* fileName)
{
    return GamePathToSystem(fileName);
}

std::atomic<uint64_t> g_sizeLimit{kDefaultPrivateProfileSizeLimit};

// What a read of a whole file found: its bytes, or why there are none.
struct WholeFile
{
    bool read = false;
    ProfileFileState state = ProfileFileState::Missing; // when not read
    std::string why;                                    // Unreadable, TooLarge
    std::string data;
};

// The whole text of the file at a host path. It is opened as every file of
// the game is, without waiting (a named pipe at the name holds no read),
// and then taken only when it is a regular file of at most the bound's
// bytes. Nothing at the name, or a folder, is missing; anything else that
// cannot be opened is there but unreadable.
WholeFile ReadWholeFile(const std::string& path)
{
    WholeFile file;
    switch (FileReadWholeOnDisk(path, PrivateProfileSizeLimit(), &file.data)) {
    case FileWholeRead::Read:
        file.read = true;
        break;
    case FileWholeRead::Missing:
        break;
    case FileWholeRead::Unreadable:
        file.state = ProfileFileState::Unreadable;
        file.why = FileLastFault();
        break;
    case FileWholeRead::TooLarge:
        file.state = ProfileFileState::TooLarge;
        file.why = FileLastFault();
        break;
    }
    return file;
}

// A UTF-8 byte-order mark, which an editor that saves as UTF-8 may put in
// front of the file: no part of the first line, which may well be a
// section's header.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view WithoutBom(std::string_view data)
{
    if (data.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        data.remove_prefix(kUtf8Bom.size());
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
bool NamesEqual(std::string_view a, const char* b)
{
    return CompareNoCase(a, b) == 0;
}

enum class LineKind { Other, Section, Key };

// One line of the file, as views into the file's bytes (or into text a
// write made).
struct Line
{
    std::string_view text;  // without its line end
    std::string_view end;   // "\r\n", "\n" or "" (last line without one)
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key name, trimmed
    std::string_view value; // key value, trimmed, quotes not yet removed
};

Line ReadLine(std::string_view text, std::string_view end)
{
    Line line;
    line.text = text;
    line.end = end;
    std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '[') {
        t.remove_prefix(1);
        size_t close = t.find(']');
        line.kind = LineKind::Section;
        line.name = Trim(t.substr(0, close));
    } else if (!t.empty() && t.front() != ';') {
        size_t eq = t.find('=');
        line.kind = LineKind::Key;
        line.name = Trim(t.substr(0, eq));
        if (eq != std::string_view::npos)
            line.value = Trim(t.substr(eq + 1));
    }
    return line;
}

// Calls visit(line) for every line of data in order, until it returns
// false.
// A line ends in CR LF, LF or CR alone (as an old editor saves it).
template <class Visit>
void ForEachLine(std::string_view data, Visit visit)
{
    size_t pos = 0;
    while (pos < data.size()) {
        const size_t at = data.find_first_of("\r\n", pos);
        std::string_view text;
        std::string_view end;
        if (at == std::string_view::npos) {
            text = data.substr(pos);
            pos = data.size();
        } else {
            const size_t endSize = data.compare(at, 2, "\r\n") == 0 ? 2 : 1;
            text = data.substr(pos, at - pos);
            end = data.substr(at, endSize);
            pos = at + endSize;
        }
        if (!visit(ReadLine(text, end)))
            return;
    }
}

std::vector<Line> ParseLines(std::string_view data)
{
    std::vector<Line> lines;
    // Counted first: growing the list line by line copied it over and over.
    size_t ends = 0;
    for (size_t i = 0; i < data.size(); ++i)
        ends += data[i] == '\n' || (data[i] == '\r' && (i + 1 == data.size() || data[i + 1] != '\n'));
    lines.reserve(ends + 1);
    ForEachLine(data, [&](const Line& line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

std::string_view StripQuotes(std::string_view v)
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
DWORD CopyValue(std::string_view text, char* buffer, DWORD size)
{
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// Copies a list of names as NUL-separated texts ending with a second NUL.
// When they do not fit, the last one is cut and size-2 is returned.
DWORD CopyList(const std::vector<std::string_view>& names, char* buffer, DWORD size)
{
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    size_t pos = 0;
    for (std::string_view name : names) {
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
    size_t size = 0;
    for (const Line& l : lines)
        size += l.text.size() + l.end.size();
    std::string out;
    out.reserve(size);
    for (const Line& l : lines) {
        out += l.text;
        out += l.end;
    }
    return out;
}

// The read of GetPrivateProfileStringA over a file's bytes.
DWORD ReadFromText(std::string_view bytes, const char* section, const char* key, const char* defaultValue,
                   char* buffer, DWORD size)
{
    // Every section of the name counts, in file order; the first key found
    // wins.
    std::vector<std::string_view> names;
    bool inSection = false;
    std::optional<std::string_view> found;
    ForEachLine(WithoutBom(bytes), [&](const Line& l) {
        if (l.kind == LineKind::Section) {
            if (!section)
                names.push_back(l.name);
            else
                inSection = NamesEqual(l.name, section);
            return true;
        }
        if (!inSection || l.kind != LineKind::Key)
            return true;
        if (!key) {
            names.push_back(l.name);
            return true;
        }
        if (!NamesEqual(l.name, key))
            return true;
        found = l.value;
        return false;
    });
    if (!section || !key)
        return CopyList(names, buffer, size);
    if (found)
        return CopyValue(StripQuotes(*found), buffer, size);

    std::string_view def = defaultValue ? defaultValue : "";
    while (!def.empty() && def.back() == ' ')
        def.remove_suffix(1);
    return CopyValue(def, buffer, size);
}

// The change of WritePrivateProfileStringA made to a file's bytes: the
// bytes the file is to hold afterwards.
std::string EditText(std::string_view file, const char* section, const char* key, const char* value)
{
    // A byte-order mark stays in front of the file, outside its lines.
    const std::string_view data = WithoutBom(file);
    const std::string_view bom = file.substr(0, file.size() - data.size());
    std::vector<Line> lines = ParseLines(data);
    // The texts of changed and added lines; a deque keeps them in place.
    std::deque<std::string> made;
    auto madeText = [&made](std::string text) -> std::string_view { return made.emplace_back(std::move(text)); };
    // New lines end like the file's first line; a new file gets CR LF.
    std::string_view eol = "\r\n";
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
            l.text = madeText(std::string(l.name) + "=" + value);
        } else if (!sections.empty()) {
            // After the section's last non-empty line.
            size_t at = sections[0].end;
            while (at > sections[0].header + 1 && Trim(lines[at - 1].text).empty())
                --at;
            Line l;
            l.text = madeText(std::string(key) + "=" + value);
            l.end = eol;
            lines.insert(lines.begin() + at, l);
        } else {
            if (!lines.empty() && !Trim(lines.back().text).empty()) {
                Line blank;
                blank.end = eol;
                lines.push_back(blank);
            }
            Line header;
            header.text = madeText(std::string("[") + section + "]");
            header.end = eol;
            Line l;
            l.text = madeText(std::string(key) + "=" + value);
            l.end = eol;
            lines.push_back(header);
            lines.push_back(l);
        }
    }
    // A last line without a line end gets one once something follows it.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].end.empty())
            lines[i].end = eol;
    return std::string(bom) + Join(lines);
}

} // namespace

void SetPrivateProfileSizeLimit(uint64_t bytes)
{
    g_sizeLimit = bytes;
}

uint64_t PrivateProfileSizeLimit()
{
    return g_sizeLimit;
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName)
{
    if (!buffer || size == 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_profileLock);
    WholeFile file;
    if (fileName)
        file = ReadWholeFile(HostPath(fileName));
    return ReadFromText(file.read ? std::string_view(file.data) : std::string_view(), section, key, defaultValue,
                        buffer, size);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName)
{
    if (!section || !fileName)
        return FALSE;
    std::lock_guard<std::mutex> lock(g_profileLock);
    const std::string path = HostPath(fileName);
    WholeFile file = ReadWholeFile(path);
    if (!file.read) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0)
            return FALSE; // there but unreadable or too large: never replace it blindly
        file.data.clear();
    }
    const std::string out = EditText(file.data, section, key, value);
    if (out == file.data)
        return TRUE;
    return FileReplaceOnDisk(path, out.data(), out.size()) ? TRUE : FALSE;
}

namespace {

// No section and no key: no bytes, only blanks and line ends, only
// comments, a byte-order mark alone, only NUL bytes (what a system crash
// right after a write can leave: the file's length, its blocks never
// written). No setting at all is read from such a file, and a write into
// it would make a file of only the keys written.
bool HoldsNothing(std::string_view text)
{
    if (text.find_first_not_of('\0') == std::string_view::npos)
        return true;
    bool holds = false;
    ForEachLine(WithoutBom(text), [&holds](const Line& line) {
        holds = line.kind != LineKind::Other;
        return !holds;
    });
    return !holds;
}

} // namespace

bool ReadPrivateProfileText(const char* fileName, std::string* text)
{
    if (!fileName || !text)
        return false;
    std::lock_guard<std::mutex> lock(g_profileLock);
    WholeFile file = ReadWholeFile(HostPath(fileName));
    if (!file.read || HoldsNothing(file.data))
        return false;
    *text = std::move(file.data);
    return true;
}

ProfileFileState CheckPrivateProfileFile(const char* fileName, std::string* why)
{
    if (why)
        why->clear();
    if (!fileName)
        return ProfileFileState::Missing;
    std::lock_guard<std::mutex> lock(g_profileLock);
    const WholeFile file = ReadWholeFile(HostPath(fileName));
    if (!file.read) {
        if (why)
            *why = file.why;
        return file.state;
    }
    return HoldsNothing(file.data) ? ProfileFileState::HoldsNothing : ProfileFileState::HoldsSettings;
}

ProfileEdit EditPrivateProfileFile(const char* section, const char* key, const char* value, const char* fileName,
                                   std::string* text)
{
    if (!section || !fileName || !text)
        return ProfileEdit::NoFile;
    std::lock_guard<std::mutex> lock(g_profileLock);
    const std::string path = HostPath(fileName);
    const WholeFile file = ReadWholeFile(path);
    if (!file.read)
        return ProfileEdit::NoFile;
    // A file that holds no setting (emptied, or left with only comments)
    // is made whole again from the copy, never left as a file of the keys
    // written since.
    if (HoldsNothing(file.data))
        *text = EditText(*text, section, key, value);
    else
        *text = EditText(file.data, section, key, value);
    if (*text == file.data)
        return ProfileEdit::Written;
    return FileReplaceOnDisk(path, text->data(), text->size()) ? ProfileEdit::Written : ProfileEdit::NotWritten;
}

DWORD GetPrivateProfileStringFromText(std::string_view text, const char* section, const char* key,
                                      const char* defaultValue, char* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    return ReadFromText(text, section, key, defaultValue, buffer, size);
}

void WritePrivateProfileStringToText(std::string* text, const char* section, const char* key, const char* value)
{
    if (!text || !section)
        return;
    *text = EditText(*text, section, key, value);
}
