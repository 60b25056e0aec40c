// Path texts of the stream manager: normalising, splitting off the first
// segment, the multibyte upper-casing of version 2.1 archive paths, and the
// confinement test. Shift-JIS aware; pure text functions.
#pragma once

#include <string>

// Runs of '/' or '\' become one '/', except that a pair at the very start
// becomes "//"; double-byte characters are copied whole.
void NormalizeStreamPath(std::string& text);
// Moves the first segment of rest into segment, with its separator as '/';
// false (both empty) when rest is empty.
bool SplitFirstSegment(std::string& rest, std::string& segment);
// Upper-cases 'a'..'z' and the full-width letters (0x8281-0x829A).
void UpperCaseStreamPath(std::string& text);
// The text after the last '|' (outside double-byte characters).
std::string AfterLastBar(const std::string& path);
// True when a normalised path stays inside the folder it is walked from:
// not absolute, no drive name, no "//" server path, no ".." segment.
bool IsConfinedStreamPath(const std::string& normalised);
