/*
 * Win32-style module calls over the dynamic loader: dlopen, dlsym and dlclose, with file names
 * converted between CP932 and the system's spelling in both directions. GetModuleFileNameA finds
 * the executable's path through /proc/self/exe and any other library's through its link map.
 */
#include "platform/Module.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/Cp932.h"

HMODULE LoadLibraryA(const char* path)
{
    if (!path || path[0] != '/')
        return nullptr;
    std::string utf8 = Cp932ToSystemName(path);
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at first
    // call; RTLD_LOCAL keeps its symbols from serving libraries loaded later.
    return reinterpret_cast<HMODULE>(dlopen(utf8.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void* GetProcAddress(HMODULE module, const char* name)
{
    if (!module || !name)
        return nullptr;
    return dlsym(reinterpret_cast<void*>(module), name);
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module)
        return FALSE;
    return dlclose(reinterpret_cast<void*>(module)) == 0 ? TRUE : FALSE;
}

HMODULE GetModuleHandleA(const char* name)
{
    if (name)
        return nullptr;
    // Opened once, on the first call; later calls return the same handle without raising its
    // reference count.
    static void* self = dlopen(nullptr, RTLD_NOW);
    return reinterpret_cast<HMODULE>(self);
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size)
{
    std::string path;
    if (!module) {
        std::vector<char> link(4096);
        // readlink adds no NUL and reports the length; a target of 4095 bytes or more comes back
        // cut.
        ssize_t n = readlink("/proc/self/exe", link.data(), link.size() - 1);
        if (n <= 0)
            return 0;
        path.assign(link.data(), static_cast<size_t>(n));
    } else if (module == GetModuleHandleA(nullptr)) {
        // The executable's own handle is answered as for nullptr.
        return GetModuleFileNameA(nullptr, buffer, size);
    } else {
        link_map* map = nullptr;
        if (dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &map) != 0 || !map ||
            !map->l_name)
            return 0;
        path = map->l_name;
    }
    path = SystemNameToCp932(path);
    if (!buffer || size == 0)
        return 0;
    // A cut path, e.g. size 8 and a 10-byte path: 7 bytes and a NUL are copied, and 8 is returned.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}
