// Files of any size that take no disk, for the cases of files larger than
// the 32-bit sizes of the engine's streams: the file is cut to the size
// (truncate), so its bytes are a hole the system reads as zeros.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

// A size just past what 32 bits hold: cut to 32 bits it reads as 100.
inline constexpr uint64_t kJustOver4GiB = (uint64_t{1} << 32) + 100;

// Makes (or replaces) the file at the host path with the given bytes at
// its start (a string or a vector of bytes; none by default), grown to size
// bytes with zeros none of which are on disk; false when the file cannot be
// made so.
template <class Bytes = std::string_view>
inline bool MakeSparseFile(const std::filesystem::path& path, uint64_t size, const Bytes& start = {})
{
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(std::data(start)), std::streamsize(std::size(start)));
        if (!file)
            return false;
    }
    std::error_code ec;
    std::filesystem::resize_file(path, size, ec);
    return !ec;
}
