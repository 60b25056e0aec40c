#include "tests/e2e/FileCheck.h"

#include <fstream>
#include <iterator>

#include "platform/Cp932.h"

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool ReadBytes(const fs::path& file, std::string* bytes)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A relative path that stays inside its folder.
bool IsInside(const std::string& name)
{
    const fs::path path(name);
    if (name.empty() || path.is_absolute() || path.has_root_name())
        return false;
    for (const fs::path& part : path)
        if (part == "..")
            return false;
    return true;
}

// The line of bytes around offset, in UTF-8, its CR shown as "\r".
std::string LineAt(const std::string& bytes, size_t offset)
{
    const size_t start = offset == 0 ? 0 : bytes.rfind('\n', offset - 1);
    const size_t from = start == std::string::npos || offset == 0 ? 0 : start + 1;
    size_t to = bytes.find('\n', offset);
    to = to == std::string::npos ? bytes.size() : to;
    std::string line = Cp932ToUtf8(std::string_view(bytes).substr(from, to - from));
    std::string shown;
    for (char c : line)
        shown += c == '\r' ? std::string("\\r") : std::string(1, c);
    return shown + (to < bytes.size() ? "\\n" : "(end)");
}

} // namespace

FileCheckResult CheckFileLine(const std::string& words, const fs::path& caseDir, const fs::path& outDir,
                              std::string* why, const fs::path& dump, const std::string& dumpPrefix)
{
    const std::string line = Trim(words);
    std::string name;
    std::string expected;
    bool equals = false;
    if (line.size() > 7 && line.compare(line.size() - 7, 7, " exists") == 0) {
        name = Trim(line.substr(0, line.size() - 7));
    } else if (const size_t at = line.rfind(" equals "); at != std::string::npos) {
        name = Trim(line.substr(0, at));
        expected = Trim(line.substr(at + 8));
        equals = true;
        if (expected.empty() || expected.find('/') != std::string::npos || expected == "..") {
            *why = "bad expected file: " + expected;
            return FileCheckResult::BadLine;
        }
    } else {
        *why = "bad %file line (NAME equals EXPECTED, or NAME exists): " + line;
        return FileCheckResult::BadLine;
    }
    if (!IsInside(name)) {
        *why = "bad file name: " + name;
        return FileCheckResult::BadLine;
    }

    std::string got;
    const bool there = fs::is_regular_file(outDir / name) && ReadBytes(outDir / name, &got);
    if (!equals) {
        if (there)
            return FileCheckResult::Pass;
        *why = name + " was not written";
        return FileCheckResult::Fail;
    }
    std::string text;
    if (!ReadBytes(caseDir / expected, &text)) {
        *why = "no expected file " + (caseDir / expected).string();
        return FileCheckResult::BadLine;
    }
    if (!there) {
        *why = name + " was not written";
        return FileCheckResult::Fail;
    }
    const std::string want = Utf8ToCp932(text);
    if (got == want)
        return FileCheckResult::Pass;
    size_t offset = 0;
    while (offset < got.size() && offset < want.size() && got[offset] == want[offset])
        ++offset;
    size_t lineNumber = 1;
    for (size_t i = 0; i < offset; ++i)
        lineNumber += got[i] == '\n' ? 1 : 0;
    if (!dump.empty()) {
        std::error_code ec;
        fs::create_directories(dump, ec);
        std::ofstream(dump / (dumpPrefix + expected), std::ios::binary) << Cp932ToUtf8(got);
    }
    *why = name + " differs from " + expected + " at byte " + std::to_string(offset) + " (line " +
           std::to_string(lineNumber) + "): written \"" + LineAt(got, offset) + "\", expected \"" +
           LineAt(want, offset) + "\"";
    return FileCheckResult::Fail;
}
