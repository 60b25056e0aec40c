// Our own INI reader and writer. The file is read whole on every call (the
// program reads and writes a handful of keys; the settings' copy is read
// again only when its file changed), up to a size bound: a file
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
    std::string why;                                    // a file there not read
    std::string data;
    FileStamp stamp; // when read
};

// What is at a name that is there but could not be read, for the player
// to be told what it is: a link to nothing (its disk not mounted now), a
// pipe, socket or device, or else a file that could not be read.
ProfileFileState UnreadableKind(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return (errno == ENOENT || errno == ENOTDIR) && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)
                   ? ProfileFileState::LinksNowhere
                   : ProfileFileState::Unreadable;
    return S_ISREG(st.st_mode) ? ProfileFileState::Unreadable : ProfileFileState::NotAFile;
}

// The whole text of the file at a host path. It is opened as every file of
// the game is, without waiting (a named pipe at the name holds no read),
// and then taken only when it is a regular file of at most the bound's
// bytes. Nothing at the name, or a folder, is missing; anything else that
// cannot be opened is there but unreadable.
WholeFile ReadWholeFile(const std::string& path)
{
    WholeFile file;
    switch (FileReadWholeOnDisk(path, PrivateProfileSizeLimit(), &file.data, nullptr, &file.stamp)) {
    case FileWholeRead::Read:
        file.read = true;
        break;
    case FileWholeRead::Missing:
        break;
    case FileWholeRead::Unreadable:
        file.why = FileLastFault();
        file.state = UnreadableKind(path);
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
        // A plain scan: find_first_of asks its set about every byte in a
        // call of its own, which a settings file of many megabytes of
        // comments, walked at every settings call, felt.
        size_t at = pos;
        while (at < data.size() && data[at] != '\r' && data[at] != '\n')
            ++at;
        if (at == data.size())
            at = std::string_view::npos;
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

std::string_view StripQuotes(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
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
// bytes the file is to hold afterwards. One walk finds where the change
// goes, and the new text is the file's bytes around it: no list of the
// lines is made (a file of millions of short comment lines would cost
// many times its own size).
std::string EditText(std::string_view file, const char* section, const char* key, const char* value)
{
    // A byte-order mark stays in front of the file, outside its lines.
    const std::string_view data = WithoutBom(file);
    const std::string_view bom = file.substr(0, file.size() - data.size());
    const auto offsetOf = [data](const Line& l) { return size_t(l.text.data() - data.data()); };
    // New lines end like the file's first line; a new file gets CR LF.
    std::string_view eol;
    // The first section of the name: where its header starts, where it
    // ends, and where the line after its last line that is not blank
    // starts (whether that line has a line end: the file's last one may
    // not).
    std::optional<size_t> header;
    size_t sectionEnd = data.size();
    size_t afterFilled = 0;
    bool filledEnds = true;
    bool inFirst = false;
    bool inSection = false;
    // The first line of the key in a section of the name.
    std::optional<Line> keyLine;
    // The file's last line.
    bool any = false;
    bool lastFilled = false;
    bool lastEnds = true;
    ForEachLine(data, [&](const Line& l) {
        const size_t at = offsetOf(l);
        if (eol.empty())
            eol = l.end;
        const bool filled = !Trim(l.text).empty();
        any = true;
        lastFilled = filled;
        lastEnds = !l.end.empty();
        if (l.kind == LineKind::Section) {
            if (inFirst)
                sectionEnd = at;
            inFirst = false;
            inSection = NamesEqual(l.name, section);
            if (inSection && !header) {
                header = at;
                inFirst = true;
            }
        } else if (key && inSection && !keyLine && l.kind == LineKind::Key && NamesEqual(l.name, key)) {
            keyLine = l;
        }
        if (inFirst && filled) {
            afterFilled = at + l.text.size() + l.end.size();
            filledEnds = !l.end.empty();
        }
        return true;
    });
    if (eol.empty())
        eol = "\r\n";

    std::string out(bom);
    if (!key) {
        // Delete every line of the (first) section, header included.
        if (!header)
            return std::string(file);
        out.reserve(file.size());
        out += data.substr(0, *header);
        out += data.substr(sectionEnd);
        return out;
    }
    if (keyLine) {
        // The key's line changed (its line end kept), or gone with its
        // line end.
        const size_t at = offsetOf(*keyLine);
        const size_t after = at + keyLine->text.size();
        out.reserve(file.size() + (value ? std::strlen(value) + keyLine->name.size() + 1 : 0));
        out += data.substr(0, at);
        if (value) {
            out += keyLine->name;
            out += '=';
            out += value;
            out += data.substr(after);
        } else {
            out += data.substr(after + keyLine->end.size());
        }
        return out;
    }
    if (!value)
        return std::string(file);
    const std::string line = std::string(key) + "=" + value;
    out.reserve(file.size() + line.size() + std::strlen(section) + 4 * eol.size() + 2);
    if (header) {
        // After the section's last line that is not blank; the file's last
        // line gets its line end once something follows it.
        out += data.substr(0, afterFilled);
        if (!filledEnds)
            out += eol;
        out += line;
        out += eol;
        out += data.substr(afterFilled);
        return out;
    }
    // The section appended, after a blank line.
    out += data;
    if (any && !lastEnds)
        out += eol;
    if (any && lastFilled)
        out += eol;
    out += "[";
    out += section;
    out += "]";
    out += eol;
    out += line;
    out += eol;
    return out;
}

// Whether a text may be written as a settings file: one larger than the
// size bound would be refused by the next read of it (the next start would
// lose every setting it holds). FileLastFault says why not.
bool FitsTheBound(const std::string& text)
{
    if (text.size() <= PrivateProfileSizeLimit())
        return true;
    FileSetLastFault(SystemErrorText(EFBIG));
    return false;
}

// Replaces the file at a host path with the text, only when it fits the
// bound. *stamp (when given) is the file's once written, or not known.
bool ReplaceWithinBound(const std::string& path, const std::string& text, FileStamp* stamp)
{
    if (stamp)
        *stamp = FileStamp{};
    if (!FitsTheBound(text) || !FileReplaceOnDisk(path, text.data(), text.size()))
        return false;
    // Looked at once written: the lock of the player's home keeps the
    // game's other copies from writing it meanwhile.
    if (stamp)
        *stamp = FileStampOnDisk(path);
    return true;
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
        // There but unreadable or too large (a link to nothing too): never
        // replace it blindly.
        if (file.state != ProfileFileState::Missing || stat(path.c_str(), &st) == 0)
            return FALSE;
        file.data.clear();
    }
    const std::string out = EditText(file.data, section, key, value);
    if (out == file.data)
        return TRUE;
    return ReplaceWithinBound(path, out, nullptr) ? TRUE : FALSE;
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

namespace {

// Whether a known stamp still describes the file at a host path: then the
// bytes kept with it are the file's, and it is not read again.
bool Unchanged(const std::string& path, const FileStamp* stamp)
{
    return stamp && stamp->known && FileStampOnDisk(path) == *stamp;
}

} // namespace

bool ReadPrivateProfileText(const char* fileName, std::string* text, FileStamp* stamp)
{
    if (!fileName || !text)
        return false;
    std::lock_guard<std::mutex> lock(g_profileLock);
    const std::string path = HostPath(fileName);
    if (Unchanged(path, stamp))
        return true;
    if (stamp)
        *stamp = FileStamp{};
    WholeFile file = ReadWholeFile(path);
    if (!file.read || HoldsNothing(file.data))
        return false;
    *text = std::move(file.data);
    if (stamp)
        *stamp = file.stamp;
    return true;
}

ProfileFileState CheckPrivateProfileFile(const char* fileName, std::string* why, std::string* text, FileStamp* stamp)
{
    if (why)
        why->clear();
    if (stamp)
        *stamp = FileStamp{};
    if (!fileName)
        return ProfileFileState::Missing;
    std::lock_guard<std::mutex> lock(g_profileLock);
    WholeFile file = ReadWholeFile(HostPath(fileName));
    if (!file.read) {
        if (why)
            *why = file.why;
        return file.state;
    }
    if (HoldsNothing(file.data))
        return ProfileFileState::HoldsNothing;
    if (text)
        *text = std::move(file.data);
    if (stamp)
        *stamp = file.stamp;
    return ProfileFileState::HoldsSettings;
}

ProfileEdit EditPrivateProfileFile(const char* section, const char* key, const char* value, const char* fileName,
                                   std::string* text, FileStamp* stamp)
{
    if (!section || !fileName || !text)
        return ProfileEdit::NoFile;
    std::lock_guard<std::mutex> lock(g_profileLock);
    const std::string path = HostPath(fileName);
    // The file as it stands: the copy itself while the file is still the
    // one it was taken from.
    WholeFile file;
    const bool kept = Unchanged(path, stamp);
    if (!kept) {
        if (stamp)
            *stamp = FileStamp{};
        file = ReadWholeFile(path);
        if (!file.read)
            return ProfileEdit::NoFile;
    }
    const std::string& bytes = kept ? *text : file.data;
    const FileStamp read = kept ? *stamp : file.stamp;
    // A file that holds no setting (emptied, or left with only comments)
    // is made whole again from the copy, never left as a file of the keys
    // written since.
    const bool fromCopy = !kept && HoldsNothing(bytes);
    std::string edited = EditText(fromCopy ? *text : bytes, section, key, value);
    if (edited == bytes) {
        if (stamp)
            *stamp = read;
        *text = std::move(edited);
        return ProfileEdit::Written;
    }
    if (ReplaceWithinBound(path, edited, stamp)) {
        *text = std::move(edited);
        return ProfileEdit::Written;
    }
    // The file stays as it was. The copy of a file that holds settings
    // stays its bytes, so that the file need not be read again; that of a
    // file that holds nothing keeps the value, for the file made whole
    // again by a later write.
    if (fromCopy) {
        *text = std::move(edited);
    } else {
        if (!kept)
            *text = std::move(file.data);
        if (stamp)
            *stamp = read;
    }
    return ProfileEdit::NotWritten;
}

bool MakePrivateProfileFile(const char* fileName, const std::string& text, FileStamp* stamp)
{
    if (stamp)
        *stamp = FileStamp{};
    if (!fileName || !FitsTheBound(text))
        return false;
    std::lock_guard<std::mutex> lock(g_profileLock);
    if (!FileMakeFolderOf(fileName) || !FileCreateNew(fileName, text.data(), text.size()))
        return false;
    if (stamp)
        *stamp = FileStampOnDisk(HostPath(fileName));
    return true;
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
