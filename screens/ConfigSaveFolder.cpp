#include "screens/ConfigSaveFolder.h"

#include "platform/Cp932.h"
#include "platform/DriveType.h"
#include "platform/Files.h"
#include "platform/FindFiles.h"
#include "platform/GamePath.h"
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
    std::string shown = FileResolveGamePath(path.c_str());
    if (GamePathEndsInSeparator(path))
        GamePathAddSeparator(shown, '/');
    return shown;
}

std::string ShownFileText(const std::string& path)
{
    if (path.empty() || GamePathIsSeparator(static_cast<unsigned char>(path.front())))
        return ShownFolderText(path);
    return ShownFolderText(FileGetWorkingFolder() + "/" + path);
}

bool NamesTheRootFolder(const std::string& path)
{
    return NormalFolderPath(path) == "/";
}

bool IsUsableSaveFolder(const std::string& path)
{
    return SaveFolderRefusal(path).empty();
}

std::string SaveFolderRefusal(const std::string& path)
{
    // A text past the box's limit was never typed into it (a damaged or
    // hand-edited setting).
    if (path.empty())
        return "フォルダが指定されていません";
    if (path.size() > kSaveFolderTextLimit)
        return "指定が長すぎます";
    // Half a character at the end names no folder: a separator after it
    // would join it to the next name.
    if (GamePathEndsInLoneLeadByte(path))
        return "フォルダ名が文字の途中で切れています";
    // The folder the saves would really go to: its "." and ".." steps
    // settled by text, as the folder object keeps it. Every test is of
    // that folder. The root is the whole disk, as a bare drive name is:
    // however it is written or reached (a link to it), the saves are not
    // spread over it.
    const std::string folder = NormalFolderPath(path);
    if (folder == "/")
        return "ドライブ全体（ルートフォルダ）は指定できません";
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return "フォルダが見つかりません";
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "フォルダではありません";
    if (folder[0] == '/' && FileCanonicalPath(folder.c_str()) == "/")
        return "ドライブ全体（ルートフォルダ）は指定できません";
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM))
        return "書き込みが禁止されています";
    // What the system counts: the path on disk, whatever the engine's
    // spelling of it takes, of the saves and of the screenshots below.
    std::string screenshots = folder;
    GamePathAddSeparator(screenshots);
    screenshots += kScreenshotFolderName;
    if (!FileNameFitsIn(folder.c_str(), kLongestSaveFileName) ||
        !FileNameFitsIn(screenshots.c_str(), kLongestScreenshotName))
        return "指定が長すぎます";
    switch (GetDriveTypeA(folder.c_str())) {
    case DRIVE_FIXED:
        return {};
    case DRIVE_NO_ROOT_DIR:
        return "絶対パスで指定されていません";
    case DRIVE_REMOVABLE:
        return "取り外しのできるドライブにあります";
    case DRIVE_REMOTE:
        return "ネットワーク上のドライブにあります";
    case DRIVE_CDROM:
        return "CD/DVDドライブにあります";
    case DRIVE_RAMDISK:
        return "メモリ上の一時的なドライブにあります";
    default:
        return "ローカルの固定ディスクにありません";
    }
}

int SaveFolderBrowseCallback(HWND browser, UINT message, LPARAM lParam, LPARAM)
{
    if (message != BFFM_SELCHANGED)
        return 0;
    char path[kEnginePathBufferSize] = {};
    auto* list = static_cast<LPITEMIDLIST>(PointerFromLParam(lParam));
    if (!SHGetPathFromIDListA(list, path) || !IsUsableSaveFolder(path))
        SendMessageA(browser, BFFM_ENABLEOK, 0, 0);
    return 0;
}
