/*
 * Runs the modal save or load screen: the background, a close button, one toggle button and one
 * AVGSaveList per page, and a preview of the focused slot. Each frame, the loop handles a clicked
 * slot, switches pages, and watches the close button and the cancel action. Saving writes the file
 * after a question and re-reads its slot; loading checks the file and, once confirmed, keeps its
 * path and leaves the loop. On exit the screen cross-fades out, and the player's global data is
 * saved.
 */
#include "screens/AVGSaveLoadScreen.h"

#include <cstdio>
#include <vector>

#include "director/ScreenFade.h"
#include "director/SfCrossFade.h"
#include "game/AvgCommonYesNo.h"
#include "game/AvgPopupMng.h"
#include "game/GamePicture.h"
#include "game/GameRequests.h"
#include "game/GameScenarioPlayer.h"
#include "graphics/IGSceneFader.h"
#include "kernel/IGInput.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "platform/Files.h"
#include "scenario/IGScPlayer.h"
#include "screens/AVGSaveList.h"
#include "screens/PatternButtonEx.h"
#include "screens/SaveDataPreview.h"
#include "screens/SaveSlotRules.h"
#include "sprite/VeskBgInfo.h"
#include "storage/VeskUserFolder.h"

namespace {

constexpr const char* kScreenPicture = "pic/parts/save/load.pgx";
constexpr const char* kClosePicture = "pic/parts/save/btn_close.pgx";
constexpr const char* kPagePicture = "pic/parts/save/btn_page.pgx";
constexpr int32_t kCancelAction = 0x10000020;
constexpr int32_t kQuestionPriority = 100000;
constexpr int32_t kNoticePriority = 1001;

// Whether a file is at the slot's name, whether or not it can be read and
// whatever its size: the player's file all the same, saved over only after
// the question that says so. A save too large for the game is refused by
// the load as a damaged one is; one this account cannot read, as a load
// that fails.
bool FileIsThere(const std::string& path)
{
    return FileGetKind(path.c_str()) == FilePathKind::File;
}

void FadeWithCross(int32_t ms)
{
    RunScreenFade(ref_ptr<IGFaderPlugin>(new SfCrossFade(4)).Get(), ms);
}

// Null when there is no player or no global node. Otherwise the item is created if missing.
IGCDBDataLong* LastSaveItem(IGScPlayer* player)
{
    IGCDBNode* global = player != nullptr ? player->GetGlobalNode() : nullptr;
    return global != nullptr ? global->GetOrCreateLong("/vornmere/system/lastsave") : nullptr;
}

} // namespace

// Without a VeskApp or its special folder, the name is returned as it is.
std::string SaveFolderFilePath(const std::string& name)
{
    auto* app = dynamic_cast<VeskApp*>(GetCurrentApp());
    VeskSpecialFolder* folder = app != nullptr ? app->GetSpecialFolder() : nullptr;
    return folder != nullptr ? folder->GetPath(name.c_str()) : name;
}

// Returns true when the screen closes without a file to load, which is every way out in save mode,
// and false when a load was confirmed, with the path kept in m_path.
bool AVGSaveLoadScreen::Run(int mode)
{
    const bool isLoad = mode == 1;
    IGScPlayer* player = GetScenarioPlayer();
    VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob);
    IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);

    ref_ptr<IGBg> image = LoadGamePicture(kScreenPicture);
    ref_ptr<VeskSpriteBg> screen = CreateSpriteBg();
    // Without a background sprite, the screen acts as if closed at once.
    if (!screen.IsValid())
        return true;
    if (image.IsValid()) {
        screen->SetBg(image.Get());
        VeskBgInfo info(image.Get());
        // Pattern 0 is the load look and 1 the save look, used only when the picture has more than
        // one pattern.
        if (info.GetPatternCount() > 1)
            screen->SetPattern(isLoad ? 0 : 1);
    }

    const PatternStateTable closeStates{0, 1, 2, 2, -1, -1};
    ref_ptr<IGBg> closePicture = LoadGamePicture(kClosePicture);
    ref_ptr<PatternButtonEx> close(
        new PatternButtonEx(closePicture.Get(), isLoad ? 0 : 1, &closeStates, true, ButtonOneShot, true));
    const RECT closeRect = GamePictureLayer(image.Get(), kScreenPicture, "%close", 0);
    close->SetPosition(closeRect.left, closeRect.top, 0);
    screen->AddChild(close.Get(), 50);

    const int pageCount = isLoad ? kSavePageCount : kSavePageCountSave;
    const PatternStateTable pageStates{0, 1, 2, 2, 3, 3};
    ref_ptr<IGBg> pagePicture = LoadGamePicture(kPagePicture);
    ref_ptr<PatternButtonEx> pageButtons[kSavePageCount];
    for (int p = 0; p < pageCount; ++p) {
        pageButtons[p] = ref_ptr<PatternButtonEx>(
            new PatternButtonEx(pagePicture.Get(), isLoad ? p : p + 7, &pageStates, true, ButtonToggle, true));
        const RECT r = GamePictureLayer(image.Get(), kScreenPicture, "%page", p);
        pageButtons[p]->SetPosition(r.left, r.top, 0);
        screen->AddChild(pageButtons[p].Get(), 0);
    }

    const RECT grid = GamePictureLayer(image.Get(), kScreenPicture, "%grid", 0);
    const int cellW = grid.right - grid.left;
    const int cellH = grid.bottom - grid.top;
    const RECT listRect = GamePictureLayer(image.Get(), kScreenPicture, "%list", 0);
    ref_ptr<AVGSaveList> lists[kSavePageCount];
    for (int p = 0; p < pageCount; ++p) {
        lists[p] = ref_ptr<AVGSaveList>(new AVGSaveList(kSaveSlotsPerPage, p));
        // The automatic-save page lists what the player finds of that kind; the other pages name
        // one slot file each in the save folder.
        if (p == kAutoSavePage) {
            lists[p]->SetAutoSaveFiles("autosave", 2, 5, cellW, cellH);
        } else {
            std::vector<std::string> paths;
            for (int s = 0; s < kSaveSlotsPerPage; ++s)
                paths.push_back(SaveFolderFilePath(SaveSlotFileName(p, s)));
            lists[p]->SetFiles(paths, 2, 5, cellW, cellH);
        }
        lists[p]->SetPosition(listRect.left, listRect.top, 0);
        lists[p]->SetVisible(false);
        screen->AddChild(lists[p].Get(), 0);
    }

    ref_ptr<SaveDataPreview> preview(new SaveDataPreview(image.Get(), isLoad));
    screen->AddChild(preview.Get(), 0);

    IGCDBDataLong* lastSave = LastSaveItem(player);
    // The opening page is derived from the number of the last slot saved, taken as 0 when there is
    // no such item.
    int current = SaveScreenStartPage(lastSave != nullptr ? lastSave->Get() : 0);

    // The screen is captured before the new screen is attached, so the cross-fade runs from the
    // old picture to the new one.
    CaptureScreenForFade();
    if (root != nullptr)
        root->AddChild(screen.Get(), 1000);
    PumpOneFrame();

    lists[current]->SetVisible(true);
    pageButtons[current]->SetOn(true);
    // The current page's toggle is held on and locked, so clicking it again cannot turn it off.
    pageButtons[current]->SetInputLock(true);
    FadeWithCross(200);

    bool result = true;
    for (;;) {
        AVGSaveList* list = lists[current].Get();
        const AVGSaveDataInfo* clicked = list->GetClickedInfo();
        const AVGSaveDataInfo* focused = list->GetFocusedInfo();
        if (focused != nullptr)
            preview->Show(focused);
        if (clicked != nullptr) {
            // Path and number are copied because the slot's record is rewritten when it is read
            // again below.
            const std::string path = clicked->path;
            const int32_t number = clicked->number;
            if (!isLoad) {
                const bool exists = FileIsThere(path);
                const char* question = exists ? "上書きセーブしてもよろしいですか？" : "セーブしてもよろしいですか？";
                if (AskYesNo(question, 0, kQuestionPriority, nullptr)) {
                    // Without a player, the save counts as failed and shows the failure notice.
                    const HRESULT hr = player != nullptr ? player->WriteSaveFile(path.c_str(), nullptr) : E_FAIL;
                    if (SUCCEEDED(hr)) {
                        // The slot re-reads its file, so both it and the preview show the new save
                        // at once.
                        preview->Show(list->RefreshItem(number));
                        if (IGCDBDataLong* item = LastSaveItem(player))
                            item->Set(number);
                        PostPopupNotice("セーブしました。", 2000, kNoticePriority);
                    } else {
                        PostPopupNotice("セーブに失敗しました。", 3000, kNoticePriority);
                    }
                }
            } else if (FileIsThere(path)) {
                // A damaged file, or one that cannot be read, is refused
                // here: once the caller has stopped the running game to
                // load it, nothing is left.
                SaveDataHeader header{};
                ref_ptr<IGCDBNode> body;
                // The whole data file is read before the question, so a file that cannot be loaded
                // is reported here, not after the game has stopped.
                const bool readable = player != nullptr &&
                                      SUCCEEDED(player->ReadSaveDataFile(path.c_str(), &header,
                                                                         body.ReleaseAndGetAddressOf()));
                if (!readable) {
                    PostPopupNotice(LoadFailureNotice(path), 3000, kNoticePriority);
                } else if (AskYesNo("ロードしてもよろしいですか？", 0, kQuestionPriority, nullptr)) {
                    // Confirming ends the loop with the path kept for GetChosenPath.
                    m_path = path;
                    result = false;
                    break;
                }
            }
        }

        // Any other page button found on becomes the current page. The old one is turned off and
        // unlocked; the new one is shown, held and locked, and loses focus.
        for (int p = 0; p < pageCount; ++p) {
            if (p == current || !pageButtons[p].IsValid() || !pageButtons[p]->IsOn())
                continue;
            lists[current]->SetVisible(false);
            pageButtons[current]->SetOn(false);
            pageButtons[current]->SetInputLock(false);
            current = p;
            lists[current]->SetVisible(true);
            pageButtons[current]->SetOn(true);
            pageButtons[current]->KillFocus();
            pageButtons[current]->SetInputLock(true);
        }

        if (close->IsOn())
            break;
        // Cancel counts only when nothing holds the root's capture. Its release turns the close
        // button on, and the next frame's check then closes the screen.
        if ((root == nullptr || root->GetCapture() == nullptr) && input != nullptr &&
            (input->GetState(kCancelAction) & ActionReleased))
            close->SetOn(true);
        PumpOneFrame();
    }

    // Captured again before detaching, so the fade out starts from the screen as last shown.
    CaptureScreenForFade();
    screen->Detach();
    FadeWithCross(400);
    // The global save carries the last slot saved (and the settings and
    // read marks). A failure to write it is the player's to log, and the
    // screen says nothing: a notice would take back the slot save it has
    // just reported done, or report a save that was never made.
    if (player != nullptr)
        player->SaveGlobalData();
    return result;
}

std::string RunSaveLoadScreen(int32_t mode)
{
    ref_ptr<AVGSaveLoadScreen> screen(new AVGSaveLoadScreen);
    // An empty string means the screen closed without a file to load.
    if (screen->Run(mode))
        return {};
    return screen->GetChosenPath();
}
