#include "tools/vesk-data/DebugCommands.h"

#include <fstream>
#include <istream>
#include <iterator>

#include "platform/CopyData.h"

namespace {

// Reads at most one byte more than a message may hold, so that a larger
// input is known as such without reading all of it.
bool ReadMessage(std::istream& in, std::string& bytes)
{
    bytes.clear();
    char buffer[65536];
    while (in && bytes.size() <= kCopyDataMaxBytes) {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, size_t(in.gcount()));
    }
    return !in.bad();
}

}  // namespace

int RunDebugCommand(const std::vector<std::string>& a, std::istream& in, std::string* error)
{
    if (a.size() != 4 || a[1] != "send" || a[2].empty()) {
        *error = "usage: vesk-data debug send NAME FILE";
        return 2;
    }
    std::string bytes;
    if (a[3] == "-") {
        if (!ReadMessage(in, bytes)) {
            *error = "cannot read standard input";
            return 1;
        }
    } else {
        std::ifstream file(a[3], std::ios::binary);
        if (!file || !ReadMessage(file, bytes)) {
            *error = "cannot read " + a[3];
            return 1;
        }
    }
    if (bytes.size() > kCopyDataMaxBytes) {
        *error = "message over 1 MiB: " + a[3];
        return 1;
    }
    if (SendCopyData(a[2].c_str(), bytes.data(), bytes.size()) != 0) {
        *error = "no endpoint answers: " + a[2];
        return 1;
    }
    return 0;
}
