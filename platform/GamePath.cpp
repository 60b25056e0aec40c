// Separators of game paths (see GamePath.h).
#include "platform/GamePath.h"

#include <climits>

#include "platform/Cp932.h"

// The header's limits are checked against the system's at compile time, so buffer sizes derived
// from them (2 x 4095 + 1 = 8191) cannot drift from PATH_MAX.
static_assert(kSystemPathLimit + 1 == PATH_MAX && kSystemNameLimit == NAME_MAX, "the system's limits");

namespace {

// The length of the character at path[i]: two for a lead byte with a byte
// after it, else one.
size_t CharLength(std::string_view path, size_t i)
{
    // A lead byte at the very end counts as one, so loops stepping by this length land exactly on
    // path.size() and never read past it.
    return IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size() ? 2 : 1;
}

// Where the last character starts (path not empty).
size_t LastCharStart(std::string_view path)
{
    size_t last = 0;
    // The walk goes forward from the start because whether a byte is a lead or a trail byte
    // depends on the bytes before it; for a lead byte followed by 0x5C the steps are 0 then 2, so
    // last is 0.
    for (size_t i = 0; i < path.size(); i += CharLength(path, i))
        last = i;
    return last;
}

} // namespace

bool GamePathIsSeparator(unsigned char c)
{
    return c == '\\' || c == '/';
}

bool GamePathEndsInSeparator(std::string_view path)
{
    if (path.empty())
        return false;
    const size_t last = LastCharStart(path);
    // A two-byte final character fails the first test, so its trail byte is never read as a
    // separator.
    return last + 1 == path.size() && GamePathIsSeparator(static_cast<unsigned char>(path[last]));
}

bool GamePathEndsInLoneLeadByte(std::string_view path)
{
    if (path.empty())
        return false;
    const size_t last = LastCharStart(path);
    // A lone lead byte reaches here as a one-byte character because CharLength found no byte after
    // it.
    return last + 1 == path.size() && IsDBCSLeadByte(static_cast<BYTE>(path[last]));
}

size_t GamePathLastSeparator(std::string_view path)
{
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < path.size(); i += CharLength(path, i))
        if (GamePathIsSeparator(static_cast<unsigned char>(path[i])))
            found = i;
    return found;
}

std::vector<std::string> GamePathNames(std::string_view path, bool* absolute)
{
    std::vector<std::string> names;
    *absolute = !path.empty() && GamePathIsSeparator(static_cast<unsigned char>(path[0]));
    std::string name;
    for (size_t i = 0; i < path.size();) {
        const size_t n = CharLength(path, i);
        // Only a one-byte character can split; for "a\\\\b" the two separators give the names
        // {"a", "b"} and no empty name.
        if (n == 1 && GamePathIsSeparator(static_cast<unsigned char>(path[i]))) {
            if (!name.empty())
                names.push_back(name);
            name.clear();
        } else {
            name.append(path, i, n);
        }
        i += n;
    }
    if (!name.empty())
        names.push_back(name);
    return names;
}

std::string GamePathToSystem(std::string_view path)
{
    std::string slashed(path);
    // Only separator bytes that start a character become '/'; a 0x5C trail byte stays inside its
    // name.
    for (size_t i = 0; i < slashed.size(); i += CharLength(slashed, i))
        if (slashed[i] == '\\')
            slashed[i] = '/';
    return Cp932ToSystemName(slashed);
}

bool GamePathAddSeparator(std::string& folder, char separator)
{
    // A separator added after a lone lead byte would become its trail byte, so the folder is left
    // as it is.
    if (GamePathEndsInLoneLeadByte(folder))
        return false;
    if (!folder.empty() && !GamePathEndsInSeparator(folder))
        folder += separator;
    return true;
}
