// Two Win32 services the engine kernel needs beyond the rest of the layer:
// the process's argument list (what the C runtime split from the command
// line) and the case-insensitive string comparison.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The process's arguments, the program name first, as CP932 texts.
std::vector<std::string> GetProcessArguments();
// The same arguments byte for byte as the system spells them (UTF-8 names
// unconverted), for what hands them back to the system.
std::vector<std::string> GetProcessArgumentsAsSpelled();

// Compares two CP932 texts without regard to the case of ASCII letters
// (the second byte of a double-byte character is never folded): <0, 0, >0.
int lstrcmpiA(const char* a, const char* b);

// The same comparison of two texts of known length (a NUL byte is compared
// like any other; the shorter text sorts first).
int CompareNoCase(std::string_view a, std::string_view b);
