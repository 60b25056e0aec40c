// What a case expects of a file the game left behind: its settings file,
// save files. One "%file" line of expected.txt:
//
//   %file PATH<TAB>CHECK
//
// PATH is relative to the driver's output folder (the game's home and user
// folders lie there) and may hold '*' in its last part, standing for any
// run of characters (a time-stamped save name). CHECK is one of
//   exists        at least one file matches
//   size>N        every match is longer than N bytes
//   line TEXT     every match has a line equal to TEXT (CR LF or LF)
//   equals FILE   every match holds exactly the text of FILE, a UTF-8 file
//                 of the case folder, in the game's encoding: FILE is turned
//                 into CP932 and the bytes are compared, line ends included
//                 (a report as committed)
// and a check other than "exists" also needs at least one match. With a
// dump folder, a match that differs from FILE is written there in UTF-8 as
// DUMP_PREFIX + FILE: the text to commit once it is seen to be right.
#pragma once

#include <filesystem>
#include <string>

enum class FileCheckResult { Holds, Fails, Bad };

// Judges one "%file" line's argument (the text after "%file "); on Fails or
// Bad, *why tells what.
FileCheckResult CheckFile(const std::filesystem::path& outDir, const std::string& argument, std::string* why,
                          const std::filesystem::path& caseDir = {}, const std::filesystem::path& dump = {},
                          const std::string& dumpPrefix = {});

// Whether the name matches the pattern, '*' standing for any run of
// characters (bytes).
bool MatchesNamePattern(const std::string& pattern, const std::string& name);
