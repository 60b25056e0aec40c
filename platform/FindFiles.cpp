// POSIX side of the file listing and deletion (see FindFiles.h).
#include "platform/FindFiles.h"
#include "platform/FileTimes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Cp932.h"
#include "platform/Files.h"
#include "platform/HandleObject.h"

namespace {

struct FoundFile
{
    std::string name; // CP932
    FILETIME written;
    uint64_t size;
};

struct FindHandle final : HANDLE__
{
    DWORD Wait(DWORD) override { return WAIT_FAILED; }
    std::vector<FoundFile> files;
    size_t next = 0;
};

bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Glob match over folded UTF-8; '?' takes one whole character.
bool Match(const char* p, const char* n)
{
    while (*p) {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            if (!*p)
                return true;
            for (const char* s = n; *s; ++s) {
                if (IsUtf8Continuation(static_cast<unsigned char>(*s)))
                    continue;
                if (Match(p, s))
                    return true;
            }
            return false;
        }
        if (!*n)
            return false;
        if (*p == '?') {
            ++p;
            ++n;
            while (*n && IsUtf8Continuation(static_cast<unsigned char>(*n)))
                ++n;
            continue;
        }
        if (*p != *n)
            return false;
        ++p;
        ++n;
    }
    return *n == 0;
}

FILETIME ToFileTime(const struct timespec& ts)
{
    return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

void Fill(const FoundFile& f, WIN32_FIND_DATAA* data)
{
    std::memset(data, 0, sizeof(*data));
    data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    data->ftCreationTime = f.written;
    data->ftLastAccessTime = f.written;
    data->ftLastWriteTime = f.written;
    data->nFileSizeHigh = static_cast<DWORD>(f.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(f.size);
    std::memcpy(data->cFileName, f.name.data(), f.name.size());
}

} // namespace

bool FileNameMatches(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return false;
    const std::string p = FileFoldName(Cp932ToSystemName(pattern));
    const std::string n = FileFoldName(Cp932ToSystemName(name));
    return Match(p.c_str(), n.c_str());
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data)
{
    if (!pattern || !data)
        return INVALID_HANDLE_VALUE;
    std::string folder, mask;
    FileSplitPath(pattern, &folder, &mask);
    if (mask.empty())
        return INVALID_HANDLE_VALUE;
    std::string dir = folder.empty() ? std::string(".") : FileResolvePath(folder.c_str());
    if (dir.empty())
        return INVALID_HANDLE_VALUE;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return INVALID_HANDLE_VALUE;
    const std::string foldedMask = FileFoldName(Cp932ToSystemName(mask));
    auto handle = new FindHandle;
    while (dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (entry == "." || entry == "..")
            continue;
        if (!Match(foldedMask.c_str(), FileFoldName(entry).c_str()))
            continue;
        struct stat st;
        if (::stat((dir + "/" + entry).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Every name comes back (see Cp932.h), so it opens again as listed;
        // cFileName holds any name the system takes.
        std::string name = SystemNameToCp932(entry);
        if (name.size() >= sizeof data->cFileName)
            continue;
        handle->files.push_back(FoundFile{name, ToFileTime(st.st_mtim), static_cast<uint64_t>(st.st_size)});
    }
    ::closedir(d);
    std::sort(handle->files.begin(), handle->files.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
    if (handle->files.empty()) {
        delete handle;
        return INVALID_HANDLE_VALUE;
    }
    Fill(handle->files[0], data);
    handle->next = 1;
    return handle;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data)
{
    auto handle = dynamic_cast<FindHandle*>(find == INVALID_HANDLE_VALUE ? nullptr : find);
    if (!handle || !data || handle->next >= handle->files.size())
        return FALSE;
    Fill(handle->files[handle->next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    auto handle = dynamic_cast<FindHandle*>(find == INVALID_HANDLE_VALUE ? nullptr : find);
    if (!handle)
        return FALSE;
    delete handle;
    return TRUE;
}

DWORD FileAttributesOf(bool isFolder, uint32_t permissionBits, bool writable)
{
    // A file's read-only attribute is its own: the owner's write bit,
    // whoever runs the program (root may write anyway; the attribute still
    // says so). A file in a folder or on a mount that cannot be written is
    // whole and readable, and the game takes it as any other file.
    if (!isFolder)
        return (permissionBits & S_IWUSR) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    // A folder is read-only when this user cannot write in it (a read-only
    // mount included), so that no save folder is chosen where nothing can
    // be saved. Nothing here is a system file.
    return writable ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY;
}

DWORD GetFileAttributesA(const char* path)
{
    const FilePathKind kind = FileGetKind(path);
    if (kind == FilePathKind::Missing)
        return INVALID_FILE_ATTRIBUTES;
    const std::string onDisk = FileResolvePath(path);
    struct stat st {};
    if (::stat(onDisk.c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    return FileAttributesOf(kind == FilePathKind::Folder, st.st_mode, ::access(onDisk.c_str(), W_OK) == 0);
}

BOOL DeleteFileA(const char* path)
{
    if (FileGetKind(path) != FilePathKind::File)
        return FALSE;
    return ::unlink(FileResolvePath(path).c_str()) == 0 ? TRUE : FALSE;
}
