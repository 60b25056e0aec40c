/*
 * Wraps picture access so that callers get zeroed rectangles instead of failures. A missing layer
 * entry is logged once per path, layer and index, tracked in a process-wide set that the test hook
 * clears.
 */
#include "game/GamePicture.h"

#include <set>

#include "graphics/IGBgMng.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "sprite/VeskBgInfo.h"

namespace {

std::set<std::string>& LoggedEntries()
{
    static std::set<std::string> logged;
    return logged;
}

} // namespace

ref_ptr<IGBg> LoadGamePicture(const char* path)
{
    return LoadImageByName(path, 5);
}

RECT GamePictureLayer(IGBg* picture, const char* path, const char* layer, int index)
{
    RECT rect{0, 0, 0, 0};
    if (picture == nullptr)
        return rect;
    if (SUCCEEDED(GetImageLayerRect(picture, layer, index, &rect)))
        return rect;
    // The failed call may have written into rect, so it is zeroed again.
    rect = RECT{0, 0, 0, 0};
    const std::string key = std::string(path != nullptr ? path : "") + "|" + layer + "|" + std::to_string(index);
    // insert returns false for a key already seen, so repeated lookups of one missing entry log
    // only once; a null path is logged as empty.
    if (LoggedEntries().insert(key).second)
        WriteLog(SystemLog, "%s: レイヤー%s(%d)がありません", path != nullptr ? path : "", layer, index);
    return rect;
}

SIZE GamePictureSize(IGBg* picture)
{
    SIZE size{0, 0};
    if (picture != nullptr)
        picture->GetSize(&size.cx, &size.cy);
    return size;
}

RECT GamePicturePattern(IGBg* picture, int index)
{
    RECT rect{0, 0, 0, 0};
    if (picture == nullptr)
        return rect;
    VeskBgInfo info(picture);
    if (FAILED(info.GetPatternRect(index, &rect)))
        rect = RECT{0, 0, 0, 0};
    return rect;
}

void ResetGamePictureLogForTesting()
{
    LoggedEntries().clear();
}
