// Reading a whole file named by a host path, for the tools (vesk-data,
// vesk-demo-build): bounded before a byte is read, so that a file larger
// than what the format or the engine's streams hold (their sizes are
// 32-bit) is refused at once, by its size as the system gives it (64-bit),
// never read for minutes into memory and never cut to 32 bits. A file
// that cannot say its size (a pipe) is read up to the bound and refused
// past it. Each tool words the refusal its own way, naming the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

enum class HostFileRead { Read, CannotOpen, IsFolder, TooLarge, ReadError };

// The bytes of the file at path into *bytes (a std::string or a vector of
// bytes), at most limit of them; *size, when given, the size that was
// refused.
template <class Bytes>
HostFileRead ReadHostFileBytes(const std::filesystem::path& path, uint64_t limit, Bytes* bytes,
                               uint64_t* size = nullptr)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status))
        return HostFileRead::IsFolder;
    if (std::filesystem::is_regular_file(status)) {
        const uintmax_t claimed = std::filesystem::file_size(path, ec);
        if (!ec && claimed > limit) {
            if (size != nullptr)
                *size = claimed;
            return HostFileRead::TooLarge;
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return HostFileRead::CannotOpen;
    bytes->clear();
    char piece[65536];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        const auto got = static_cast<uint64_t>(in.gcount());
        if (bytes->size() + got > limit) {
            if (size != nullptr)
                *size = bytes->size() + got;
            bytes->clear();
            return HostFileRead::TooLarge;
        }
        bytes->insert(bytes->end(), piece, piece + got);
    }
    return in.bad() ? HostFileRead::ReadError : HostFileRead::Read;
}
