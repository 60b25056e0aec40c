// Small text helpers of the scenario engine: comparisons without regard to
// ASCII letter case, as the script headers, tables and file names use them,
// the separator at the end of a folder path, and the names that may become
// keys of the player's trees.
#pragma once

#include <string>

#include "platform/GamePath.h"
#include "scenario/ScriptMarks.h"
#include "storage/CDBKeyPath.h"

inline char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

inline bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// Appends "/" unless the value is empty or already ends in '/' or '\' (a
// trail byte 0x5C of a double-byte character is no separator: the rule of
// platform/GamePath.h). A lead byte at the very end stands alone.
inline std::string EnsureTrailingSlash(const std::string& value)
{
    if (value.empty() || GamePathEndsInSeparator(value))
        return value;
    return value + "/";
}

// A name from a script that the player puts into a tree path as one key
// (a continual effect's id, a character's clothing record): a separator
// outside a double-byte character would lead the path into other nodes or
// to the tree's root, and an empty name names the parent node itself or
// nobody.
inline bool IsTreeKeyName(const std::string& name)
{
    return !name.empty() && CDBIsValidKeyName(name);
}

// Reported, with the cell, for a character name that cannot be the key of
// its clothing record.
inline constexpr char kBadStandName[] = "立ち絵の名前が不正です";
