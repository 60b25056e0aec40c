/*
 * Shared helpers of the demo build. Every failure is a DemoBuildError thrown by FailAt and turned
 * into one message by Text. A source is read by resolving its name through DemoSourcePath, reading
 * it with ReadWholeFile, and cutting it up with SplitLines, SplitWords and ParseNumber. Each of
 * these reports the source name and line. Outputs are written beside their target as a ".part"
 * file and then renamed into place.
 */
#include "tools/demo-build/DemoSource.h"

#include "tools/HostFileBytes.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

std::string DemoBuildError::Text() const
{
    if (line > 0)
        return file + ":" + std::to_string(line) + ": " + reason;
    return file.empty() ? reason : file + ": " + reason;
}

void FailAt(const std::string& file, int line, const std::string& reason)
{
    // FailAt always carries status 1, the bad-data status.
    throw DemoBuildError{file, line, reason, 1};
}

bool IsConfinedPath(const std::string& path)
{
    // Absolute paths, backslashes and embedded NULs are refused before the parts are looked at.
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    // Each '/'-separated part is checked in turn. "sound/a.snd" passes. "a/../b" fails on "..",
    // "a//b" fails on the empty middle part, and "a/" fails on its empty last part.
    while (true) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

fs::path DemoSourcePath(const fs::path& demoDir, const std::string& name, const std::string& file, int line)
{
    if (!IsConfinedPath(name))
        FailAt(file, line, "\"" + name + "\" is not a relative path inside the demo folder");
    const fs::path full = demoDir / fs::path(name);
    std::error_code ec;
    // is_regular_file follows links, so a link to a file passes here and is judged by the
    // canonical comparison below.
    if (!fs::is_regular_file(full, ec))
        FailAt(file, line, "no source file \"" + name + "\"");
    const fs::path real = fs::canonical(full, ec);
    const fs::path root = fs::canonical(demoDir, ec);
    // The trailing "/" keeps a sibling folder from matching as a prefix. With root "/x/demo", the
    // real path "/x/demo2/a" does not start with "/x/demo/" and is refused.
    const std::string r = real.string(), d = root.string() + "/";
    if (ec || r.compare(0, d.size(), d) != 0)
        FailAt(file, line, "\"" + name + "\" leads outside the demo folder");
    // The joined path is returned, not the canonical one.
    return full;
}

std::string ReadWholeFile(const fs::path& path, const std::string& file)
{
    // The demo's sources are texts and pictures of kilobytes; the data
    // they become holds 32-bit sizes.
    std::string bytes;
    uint64_t size = 0;
    // The cap is UINT32_MAX bytes. On TooLarge, size holds the file's size for the message.
    switch (ReadHostFileBytes(path, UINT32_MAX, &bytes, &size)) {
    case HostFileRead::Read:
        return bytes;
    case HostFileRead::TooLarge:
        FailAt(file, 0, "too large (" + std::to_string(size) + " bytes)");
    case HostFileRead::ReadError:
        FailAt(file, 0, "read error");
    // A folder and an unopenable file share the "cannot open" message below.
    case HostFileRead::IsFolder:
    case HostFileRead::CannotOpen:
        break;
    }
    FailAt(file, 0, "cannot open");
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // A final newline adds no empty line: "a\nb\n" gives {"a","b"}, "a\n\nb" gives {"a","","b"},
    // and empty text gives no lines. Only one CR before each LF is dropped.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    // Runs of spaces and tabs, leading or trailing, make no empty words: " a\t\tb " gives
    // {"a","b"}.
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        if (j > i)
            words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

int64_t ParseNumber(const std::string& word, int64_t low, int64_t high, const std::string& file, int line,
                    const char* what)
{
    // A leading '-' counts as a sign only when something follows it. With at most 12 digits, stoll
    // cannot overflow. "+5", " 5", "" and "-" all fail the digit test and reach the range message.
    size_t i = word.size() > 1 && word[0] == '-' ? 1 : 0;
    bool ok = i < word.size() && word.size() - i <= 12;
    for (size_t k = i; ok && k < word.size(); ++k)
        ok = word[k] >= '0' && word[k] <= '9';
    const int64_t value = ok ? std::stoll(word) : 0;
    if (!ok || value < low || value > high)
        FailAt(file, line,
               std::string(what) + " must be a number from " + std::to_string(low) + " to " + std::to_string(high) +
                   ", not \"" + word + "\"");
    return value;
}

void WriteFileAtomically(const fs::path& path, const std::string& bytes)
{
    std::error_code ec;
    // A failure here shows up below as "cannot write".
    fs::create_directories(path.parent_path(), ec);
    fs::path temp = path;
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // The stream is closed before it is checked, so errors while flushing count as write
        // failures too.
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            FailAt(path.string(), 0, "cannot write");
        }
    }
    // The rename puts the new bytes in place in one step, so the target holds either the old or
    // the new content. On failure the temporary file is removed.
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        FailAt(path.string(), 0, "cannot replace");
    }
}
