// The one rule for the separators of a game path (CP932 bytes, '\' or '/'
// between names): every test, join and split walks a lead byte and its
// trail byte together (IsDBCSLeadByte), so a name that ends in a character
// whose second byte is 0x5C (表, ソ, 十, 能, ...) is one whole name and gets
// its separator. A text that ends in a lead byte with no trail byte (cut or
// edited by hand) names no folder: a separator put after it would become
// its trail byte and join it to the next name. Pure text functions, used by
// the file layer and by every place that builds or takes apart a path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The longest path the system takes, in bytes on disk (its PATH_MAX less
// the end zero), and the longest name (NAME_MAX).
inline constexpr size_t kSystemPathLimit = 4095;
inline constexpr size_t kSystemNameLimit = 255;
// Buffers that hold any path or name the system takes as the engine spells
// it: each byte escaped (two bytes, see Cp932.h), and the end zero.
inline constexpr size_t kEnginePathBufferSize = 2 * kSystemPathLimit + 1;
inline constexpr size_t kEngineNameBufferSize = 2 * kSystemNameLimit + 1;

// True for the bytes that separate names where a character starts.
bool GamePathIsSeparator(unsigned char c);

// True when the last character of the path is a separator (a trail byte
// 0x5C is none).
bool GamePathEndsInSeparator(std::string_view path);

// True when the path ends in a lead byte that has no trail byte.
bool GamePathEndsInLoneLeadByte(std::string_view path);

// Where the last separator is; npos when there is none.
size_t GamePathLastSeparator(std::string_view path);

// The names between the separators, in order; runs of separators give no
// empty names. *absolute tells whether the path starts with a separator.
std::vector<std::string> GamePathNames(std::string_view path, bool* absolute);

// Puts the separator after the folder unless it is empty or ends in one
// already. False, and the folder unchanged, when it ends in a lone lead
// byte.
bool GamePathAddSeparator(std::string& folder, char separator = '\\');

// The path as the system spells it, every name as it stands (none looked
// up on the disk): '/' between names, each name's bytes as
// Cp932ToSystemName gives them (a backslash that rode escaped stays in
// its name).
std::string GamePathToSystem(std::string_view path);
