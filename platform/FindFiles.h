// Listing, testing and deleting files by game path, for the save-file
// listing and the automatic saves of the scenario player. Paths are CP932
// game paths as in Files.h; names come back as CP932.
#pragma once

#include "platform/GamePath.h"
#include "platform/Win32Types.h"

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

struct WIN32_FIND_DATAA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    // Any name the system takes, as the engine spells it.
    CHAR cFileName[kEngineNameBufferSize];
    CHAR cAlternateFileName[14];
};

// Starts a listing of the regular files of one folder whose names match
// the pattern's last name ('*' any run, '?' one character, letters in any
// case), e.g. "save\\*.sav". Files come in byte order of their CP932 names;
// folders are left out. Fills data with the first file;
// INVALID_HANDLE_VALUE when there is none.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
// The next file of the listing; FALSE when there are no more.
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
// Ends a listing; FALSE for INVALID_HANDLE_VALUE or null.
BOOL FindClose(HANDLE find);

// FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_NORMAL for something at the
// path, INVALID_FILE_ATTRIBUTES when nothing is there; read-only as
// FileAttributesOf says; never FILE_ATTRIBUTE_SYSTEM.
DWORD GetFileAttributesA(const char* path);

// The attributes of something on disk: a folder (isFolder) or a file, its
// permission bits (st_mode) and whether this user may write it
// (access(W_OK), so a read-only mount included). FILE_ATTRIBUTE_READONLY
// (in place of NORMAL) for a file whose owner's write bit is clear, by its
// own permission alone (not by its folder or mount); with
// FILE_ATTRIBUTE_DIRECTORY for a folder this user cannot write in.
DWORD FileAttributesOf(bool isFolder, uint32_t permissionBits, bool writable);

// Removes a file for good (no trash); FALSE when it cannot be removed or is
// a folder.
BOOL DeleteFileA(const char* path);

// Whether a name matches a pattern of '*' and '?', letters in any case
// (both CP932).
bool FileNameMatches(const char* pattern, const char* name);
