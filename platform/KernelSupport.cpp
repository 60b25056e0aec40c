/*
 * Reads the running process's arguments from the kernel's record, splits them at zero bytes and,
 * for the engine, converts each to CP932. It also compares CP932 texts without regard to ASCII
 * case, leaving the second byte of each double-byte character unfolded. lstrcmpiA is that
 * comparison with null pointers taken as empty texts.
 */
#include "platform/KernelSupport.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/Cp932.h"

std::vector<std::string> GetProcessArgumentsAsSpelled()
{
    // The kernel keeps the argument vector of the running process here, each
    // argument ended by a zero byte.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    // Each zero byte ends one argument: "a\0bc\0" gives "a" and "bc", with no empty argument after
    // the last zero. An empty argument in the middle ("a\0\0b\0") is kept as "". A file that
    // cannot be read gives an empty list.
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::vector<std::string> GetProcessArguments()
{
    std::vector<std::string> args = GetProcessArgumentsAsSpelled();
    // An argument may name a file: it comes back byte for byte.
    for (std::string& arg : args)
        arg = SystemNameToCp932(arg);
    return args;
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::max(a.size(), b.size());
    bool trail = false;
    // trail is true when the byte at i is the second byte of a double-byte character, and such a
    // byte is never folded. For example, CP932 0x83 0x41: 0x83 is a lead byte, so 0x41 stays 'A'
    // rather than 'a'. Bytes compare as unsigned, so 0x80 and above sort after ASCII. When one
    // text is a prefix of the other, the shorter sorts first: "ab" against "abc" returns -1 at i
    // == 2.
    for (size_t i = 0; i < n; ++i) {
        if (i == a.size())
            return -1;
        if (i == b.size())
            return 1;
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (!trail) {
            if (ca >= 'A' && ca <= 'Z')
                ca = static_cast<unsigned char>(ca - 'A' + 'a');
            if (cb >= 'A' && cb <= 'Z')
                cb = static_cast<unsigned char>(cb - 'A' + 'a');
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        trail = !trail && IsDBCSLeadByte(ca);
    }
    return 0;
}

// A null pointer compares as an empty text, so lstrcmpiA(nullptr, "") is 0.
int lstrcmpiA(const char* a, const char* b)
{
    return CompareNoCase(a != nullptr ? a : "", b != nullptr ? b : "");
}
