#include "screens/ConfigSaveFolder.h"

#include "platform/Cp932.h"
#include "platform/DriveType.h"
#include "platform/Files.h"
#include "platform/FindFiles.h"
#include "platform/Shell.h"
#include "platform/Window.h"
#include "storage/FolderPath.h"

std::string CutSaveFolderText(const std::string& text)
{
    if (text.size() <= kSaveFolderTextLimit)
        return text;
    size_t end = 0;
    while (end < text.size()) {
        const size_t width = IsDBCSLeadByte(BYTE(text[end])) && end + 1 < text.size() ? 2 : 1;
        if (end + width > kSaveFolderTextLimit)
            break;
        end += width;
    }
    return text.substr(0, end);
}

std::string ShownFolderText(const std::string& path)
{
    bool endsInSeparator = false;
    for (size_t i = 0; i < path.size(); ++i) {
        const bool pair = IsDBCSLeadByte(BYTE(path[i])) && i + 1 < path.size();
        endsInSeparator = !pair && (path[i] == '\\' || path[i] == '/');
        if (pair)
            ++i;
    }
    std::string shown = FileResolveGamePath(path.c_str());
    if (endsInSeparator && !shown.empty() && shown.back() != '/')
        shown += '/';
    return shown;
}

bool NamesTheRootFolder(const std::string& path)
{
    return NormalFolderPath(path) == "/";
}

bool IsUsableSaveFolder(const std::string& path)
{
    // A text past the box's limit was never typed into it (a damaged or
    // hand-edited setting).
    if (path.empty() || path.size() > kSaveFolderTextLimit)
        return false;
    // The folder the saves would really go to: its "." and ".." steps
    // settled by text, as the folder object keeps it. Every test is of
    // that folder. The root is the whole disk, as a bare drive name is:
    // however it is written, the saves are not spread over it.
    const std::string folder = NormalFolderPath(path);
    if (folder == "/")
        return false;
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM))
        return false;
    return GetDriveTypeA(folder.c_str()) == DRIVE_FIXED;
}

int SaveFolderBrowseCallback(HWND browser, UINT message, LPARAM lParam, LPARAM)
{
    if (message != BFFM_SELCHANGED)
        return 0;
    char path[MAX_PATH] = {};
    auto* list = static_cast<LPITEMIDLIST>(PointerFromLParam(lParam));
    if (!SHGetPathFromIDListA(list, path) || !IsUsableSaveFolder(path))
        SendMessageA(browser, BFFM_ENABLEOK, 0, 0);
    return 0;
}
