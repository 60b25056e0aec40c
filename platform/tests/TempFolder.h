// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

class TempFolder
{
public:
    // Under the system's folder for temporaries unless a parent is given.
    explicit TempFolder(const std::filesystem::path& parent = std::filesystem::temp_directory_path())
    {
        // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates that
        // folder. The std::string buffer is written through data().
        std::string pattern = (parent / "vesk-platform-XXXXXX").string();
        // A failure is recorded as a non-fatal test failure, and construction carries on.
        if (!mkdtemp(pattern.data()))
            ADD_FAILURE() << "cannot make a temporary folder";
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing. A folder that cannot be
        // removed is left behind.
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    void Write(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream writes the bytes as they are, and closes at the end of the
        // statement.
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(path_ / name, std::ios::binary);
        // Reads the whole file. A missing file yields an empty string.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path path_;
};
