// The end-to-end checker's "%file" lines: a file the game wrote, judged
// after the run. The words after "%file" are one of
//
//   NAME equals EXPECTED   the file NAME (relative to the driver's output
//                          folder; it may hold spaces) holds exactly the
//                          text of EXPECTED, a UTF-8 file of the case
//                          folder, in the game's encoding: EXPECTED is
//                          turned into CP932 and the bytes are compared,
//                          line ends included (ASCII stays as it is)
//   NAME exists            the file NAME is there
// With a dump folder, a file that differs from EXPECTED is also written
// there in UTF-8 as DUMP_PREFIX + EXPECTED: the text to commit once it is
// seen to be right.
#pragma once

#include <filesystem>
#include <string>

enum class FileCheckResult {
    Pass,
    Fail,    // why tells what differs
    BadLine, // the line or the case is wrong (why tells what)
};

FileCheckResult CheckFileLine(const std::string& words, const std::filesystem::path& caseDir,
                              const std::filesystem::path& outDir, std::string* why,
                              const std::filesystem::path& dump = {}, const std::string& dumpPrefix = {});
