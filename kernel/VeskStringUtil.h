// String and command-line utilities over byte strings (Shift-JIS or ASCII):
//   FormatString      printf formatting into a new string of exactly the
//                     formatted length (no fixed buffer, no truncation);
//   TrimWhitespace    a copy without leading and trailing blanks
//                     (space, tab, LF, FF, CR; not VT);
//   ParseCommandLine  the option map of the process's arguments: one
//                     leading '/' or '-' removed, split at the first '=',
//                     a later option of the same name wins;
//   HasOption         looks an option name up without regard to case.
// The bytes looked for all lie below 0x40, so they never occur as the
// second byte of a Shift-JIS character.
#pragma once

#include <cstdarg>
#include <map>
#include <string>
#include <vector>

using OptionMap = std::map<std::string, std::string>;

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args);
std::string TrimWhitespace(const std::string& text);
// From the process's own arguments.
OptionMap ParseCommandLine();
// From an argument list without the program name.
OptionMap ParseCommandLine(const std::vector<std::string>& arguments);
bool HasOption(const OptionMap& options, std::string name);
