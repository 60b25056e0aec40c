/*
 * Judges one %file line against the files a game run left in the output folder. CheckFile splits
 * the argument at its first tab into a relative path and a check. It rejects absolute paths, ".."
 * parts and '*' outside the last part, then parses the check into one of four kinds. The last path
 * part may hold '*' wildcards, which MatchesNamePattern tests against the folder's regular files,
 * and every match in sorted order must pass. For "equals", the case file is read as UTF-8, turned
 * into CP932 and compared byte for byte; a differing file is dumped back in UTF-8.
 */
#include "tests/e2e/FileCheck.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Cp932.h"

namespace fs = std::filesystem;

// Here '*' stands for any run of characters, even none, and every other character must match
// exactly; there is no other wildcard.
bool MatchesNamePattern(const std::string& pattern, const std::string& name)
{
    // Greedy match with one back-up point: the last '*' seen.
    size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

namespace {

// A file that cannot be opened simply has no line, so this returns false.
bool HasLine(const fs::path& file, const std::string& text)
{
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The comparison is exact, with no trimming beyond one trailing CR.
        if (line == text)
            return true;
    }
    return false;
}

bool ReadBytes(const fs::path& file, std::string* bytes)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only a read error fails here; an empty file gives true with no bytes.
    return !in.bad();
}

// The line of bytes around offset, in UTF-8, its CR shown as "\r".
std::string LineAt(const std::string& bytes, size_t offset)
{
    // Starting the search at offset - 1 keeps a '\n' at offset inside the line it ends. Offset may
    // equal the size when one text is a prefix of the other, and then the last line is shown.
    const size_t start = offset == 0 ? std::string::npos : bytes.rfind('\n', offset - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    size_t to = bytes.find('\n', offset);
    to = to == std::string::npos ? bytes.size() : to;
    std::string shown;
    for (char c : Cp932ToUtf8(std::string_view(bytes).substr(from, to - from)))
        shown += c == '\r' ? std::string("\\r") : std::string(1, c);
    // "\n" marks a line ended by a newline, "(end)" one ended by the end of the bytes.
    return shown + (to < bytes.size() ? "\\n" : "(end)");
}

// Where got first differs from want, as "at byte N (line L): written "...",
// expected "..."".
std::string Difference(const std::string& got, const std::string& want)
{
    size_t offset = 0;
    // Stops at the first differing byte or at the shorter text's end; for "ab\ncd" against
    // "ab\nce" the offset is 4.
    while (offset < got.size() && offset < want.size() && got[offset] == want[offset])
        ++offset;
    size_t line = 1;
    for (size_t i = 0; i < offset; ++i)
        line += got[i] == '\n' ? 1 : 0;
    return "at byte " + std::to_string(offset) + " (line " + std::to_string(line) + "): written \"" +
           LineAt(got, offset) + "\", expected \"" + LineAt(want, offset) + "\"";
}

} // namespace

FileCheckResult CheckFile(const fs::path& outDir, const std::string& argument, std::string* why,
                          const fs::path& caseDir, const fs::path& dump, const std::string& dumpPrefix)
{
    const size_t tab = argument.find('\t');
    // A tab at 0 would leave the path empty.
    if (tab == std::string::npos || tab == 0) {
        *why = "a %file line is PATH<TAB>CHECK";
        return FileCheckResult::Bad;
    }
    const fs::path relative(argument.substr(0, tab));
    const std::string check = argument.substr(tab + 1);
    if (relative.is_absolute()) {
        *why = "the path must be relative to the output folder";
        return FileCheckResult::Bad;
    }
    if (relative.parent_path().string().find('*') != std::string::npos) {
        *why = "'*' only in the path's last part";
        return FileCheckResult::Bad;
    }
    for (const fs::path& part : relative)
        if (part == "..") {
            *why = "no \"..\" in the path";
            return FileCheckResult::Bad;
        }

    enum { Exists, Size, Line, Equals } kind = Exists;
    uintmax_t minimum = 0;
    std::string text;
    std::string dumpName;
    if (check == "exists") {
        kind = Exists;
    } else if (check.rfind("size>", 0) == 0 && check.size() > 5 &&
               check.find_first_not_of("0123456789", 5) == std::string::npos && check.size() < 5 + 19) {
        kind = Size;
        minimum = std::strtoull(check.c_str() + 5, nullptr, 10);
    } else if (check.rfind("line ", 0) == 0) {
        kind = Line;
        text = check.substr(5);
    } else if (check.rfind("equals ", 0) == 0) {
        kind = Equals;
        const std::string expected = check.substr(7);
        // The expected file must sit directly in the case folder.
        if (expected.empty() || expected.find('/') != std::string::npos || expected == "." || expected == "..") {
            *why = "equals names a file of the case folder";
            return FileCheckResult::Bad;
        }
        std::string utf8;
        if (caseDir.empty() || !ReadBytes(caseDir / expected, &utf8)) {
            *why = "no expected file " + (caseDir / expected).string();
            return FileCheckResult::Bad;
        }
        // The output file's bytes are CP932, so the UTF-8 expectation is converted before
        // comparing.
        text = Utf8ToCp932(utf8);
        dumpName = dumpPrefix + expected;
    } else {
        *why = "unknown check \"" + check + "\" (exists, size>N, line TEXT, equals FILE)";
        return FileCheckResult::Bad;
    }

    const fs::path folder = outDir / relative.parent_path();
    const std::string pattern = relative.filename().string();
    std::vector<fs::path> matches;
    std::error_code ec;
    if (pattern.find('*') == std::string::npos) {
        if (fs::is_regular_file(folder / pattern, ec))
            matches.push_back(folder / pattern);
    } else {
        // A missing folder only sets ec and yields no matches, so it is reported below as "no
        // file" (Fails), not Bad.
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.is_regular_file(ec) && MatchesNamePattern(pattern, entry.path().filename().string()))
                matches.push_back(entry.path());
    }
    // Sorting makes the first reported failure the same on every run.
    std::sort(matches.begin(), matches.end());
    if (matches.empty()) {
        *why = "no file " + relative.string();
        return FileCheckResult::Fails;
    }
    // An "exists" check does nothing per file: having any match is enough.
    for (const fs::path& file : matches) {
        const std::string name = fs::relative(file, outDir, ec).string();
        if (kind == Size) {
            const uintmax_t size = fs::file_size(file, ec);
            // The size must be strictly greater than the minimum; an unreadable size also fails.
            if (ec || size <= minimum) {
                *why = name + " has " + (ec ? std::string("no size") : std::to_string(size) + " bytes") +
                       ", not more than " + std::to_string(minimum);
                return FileCheckResult::Fails;
            }
        } else if (kind == Line && !HasLine(file, text)) {
            *why = name + " has no line \"" + text + "\"";
            return FileCheckResult::Fails;
        } else if (kind == Equals) {
            std::string got;
            if (!ReadBytes(file, &got)) {
                *why = name + " cannot be read";
                return FileCheckResult::Fails;
            }
            if (got != text) {
                if (!dump.empty()) {
                    fs::create_directories(dump, ec);
                    // Only the first differing match reaches this point, because the function
                    // returns right after, so dumpName is written once.
                    std::ofstream(dump / dumpName, std::ios::binary) << Cp932ToUtf8(got);
                }
                *why = name + " differs " + Difference(got, text);
                return FileCheckResult::Fails;
            }
        }
    }
    return FileCheckResult::Holds;
}
