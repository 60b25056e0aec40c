// Screenshots of the scenario player: the current frame as a JPEG file with
// an EXIF block in the screenshot folder, named by the local time and an
// attempt digit (ScreenshotName.h).
#include "scenario/VeskScenario.h"

#include "scenario/ScenarioTree.h"

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/IGBg.h"
#include "kernel/IGApp.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskGlobals.h"
#include "platform/Clock.h"
#include "platform/FindFiles.h"
#include "platform/Files.h"
#include "scenario/ScenarioImageHooks.h"
#include "scenario/ScreenshotName.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskUserFolder.h"

namespace {

int32_t QualityOf(const std::string& setting)
{
    if (setting == "economy")
        return 20;
    if (setting == "standard")
        return 50;
    if (setting == "fine")
        return 80;
    return 100;
}

// The saver's option text, from the application strings of the root tree.
std::string BuildScreenshotOptions(IGCDBNode* root, int32_t quality, int32_t time)
{
    const std::string productA = TreeString(root, "app/productname_a");
    std::string text;
    char number[64];
    std::snprintf(number, sizeof(number), "<jpeg quality=%d baseline=enable method=float>", quality);
    text += number;
    text += "<exif description=\"'" + productA + "' screenshot.\"";
    text += " maker=\"" + TreeString(root, "app/manufacture") + "\"";
    text += " software=\"" + productA + "\"";
    text += " copyright=\"" + TreeString(root, "app/copyright") + "\"";
    text += " artist=\"" + TreeString(root, "app/manufactureURL") + "\"";
    text += " usercomment=\"この画像は「" + TreeString(root, "app/productname") + "」のスクリーンキャプチャーです。\"";
    std::snprintf(number, sizeof(number), " time=%d", time);
    text += number;
    text += ">";
    return text;
}

} // namespace

void VeskScenario::SaveScreenshot()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The screenshot folder of the running application, or beside the saves.
    std::string folder;
    auto* app = dynamic_cast<VeskApp*>(GetCurrentApp());
    if (app && app->GetSpecialFolder()) {
        folder = app->GetSpecialFolder()->GetScreenshotPath("");
    } else if (!m_saveFolder.empty()) {
        folder = m_saveFolder + "screenshot\\";
        if (!FileCreateFolder(folder.c_str()))
            folder.clear();
    }
    // No folder to write into (no home known, or the folder cannot be
    // made): a bare name would land in the working folder, the game's
    // install folder, where nobody looks for it.
    if (folder.empty()) {
        WriteLog(SystemLog, "screenshot: there is no folder to write it into");
        return;
    }
    std::string path;
    for (int n = 0; n < 10; ++n) {
        const std::string candidate = folder + ScreenshotFileName(now, n);
        // Anything at the name takes it, a link that leads nowhere too: the
        // picture could not be made there.
        if (!FileNameTaken(candidate.c_str())) {
            path = candidate;
            break;
        }
    }
    // Ten screenshots in this second already: an eleventh would overwrite
    // one of them.
    if (path.empty()) {
        WriteLog(SystemLog, "screenshot: all ten names of this second are taken");
        return;
    }
    IGCDBNode* config = GetConfigNode();
    const int32_t quality = QualityOf(TreeString(config, "system/jpeg_quality"));
    const ScenarioImageHooks& hooks = GetScenarioImageHooks();
    if (!hooks.saveJpeg)
        return;
    IGBg* frame = ScenarioFramePicture();
    if (!frame)
        return;
    const std::string options = BuildScreenshotOptions(m_root.Get(), quality, time32(nullptr));
    std::vector<uint8_t> jpeg;
    if (!hooks.saveJpeg(frame, options.c_str(), &jpeg) || jpeg.empty())
        return;
    // A folder whose path leaves no room for the name, a full disk: the
    // player pressed the key and finds no picture, so the log says why.
    if (!FileCreateNew(path.c_str(), jpeg.data(), jpeg.size()))
        WriteLog(SystemLog, "screenshot: %s could not be written: %s", path.c_str(), FileLastFault().c_str());
}
