// Shared pieces of vesk-demo-build: the error every step reports (source
// file, line, reason), the path rules for names taken from the demo's text
// files, and reading a source's lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A build failure: "FILE:LINE: reason" (LINE 0 leaves it out); status 1 bad
// data, 2 bad command line.
struct DemoBuildError {
    std::string file;
    int line = 0;
    std::string reason;
    int status = 1;

    std::string Text() const;
};

[[noreturn]] void FailAt(const std::string& file, int line, const std::string& reason);

// True when `path` is relative, uses '/' only, and has no empty, "." or
// ".." part: it cannot reach outside the folder it is joined to.
bool IsConfinedPath(const std::string& path);

// A source named from `file`:`line`, relative to the demo folder: checked by
// IsConfinedPath, existing as a regular file whose real place is inside the
// demo folder (no link leads out). Returns the full path.
std::filesystem::path DemoSourcePath(const std::filesystem::path& demoDir, const std::string& name,
                                     const std::string& file, int line);

// The file's bytes; a failure names `file`.
std::string ReadWholeFile(const std::filesystem::path& path, const std::string& file);

// Lines of a UTF-8 text (LF or CR LF), a final newline ending the last.
std::vector<std::string> SplitLines(const std::string& text);

// Words separated by spaces or tabs.
std::vector<std::string> SplitWords(const std::string& line);

// A whole decimal number in [low, high]; FailAt otherwise.
int64_t ParseNumber(const std::string& word, int64_t low, int64_t high, const std::string& file, int line,
                    const char* what);

// Writes through a temporary file beside the target and a rename.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes);
