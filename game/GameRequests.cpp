#include "game/GameRequests.h"

#include <cstdio>

#include "game/GameRules.h"
#include "game/GameUiSeams.h"
#include "kernel/IGApp.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskCallback.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "platform/Files.h"
#include "scenario/SaveFileOpen.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskUserFolder.h"

namespace {

std::string Format(const char* format, int32_t value)
{
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string QuickSavePath(int32_t slot)
{
    // A save folder that names nothing (no home is known) takes no save:
    // the bare name would put it in the working folder.
    if (GameHasNoSaveFolder())
        return std::string();
    return GameSaveFolder() + QuickSaveFileName(slot);
}

int32_t FlagValue(IGScPlayer* player, const char* name)
{
    return player != nullptr ? player->GetFlag(name) : 0;
}

} // namespace

std::string GameSaveFolder()
{
    auto* app = dynamic_cast<VeskApp*>(GetCurrentApp());
    VeskSpecialFolder* folder = app != nullptr ? app->GetSpecialFolder() : nullptr;
    return folder != nullptr ? folder->GetPath("") : std::string();
}

bool GameHasNoSaveFolder()
{
    auto* app = dynamic_cast<VeskApp*>(GetCurrentApp());
    VeskSpecialFolder* folder = app != nullptr ? app->GetSpecialFolder() : nullptr;
    return folder != nullptr && folder->GetFolder().empty();
}

namespace {

// OpenSaveFile, with the path in the save folder that was tried in *tried
// (empty when none was).
ref_ptr<IGStream> OpenSaveFileTried(const std::string& requested, std::string* tried)
{
    tried->clear();
    // A bare name would be looked for in the working folder.
    if (GameHasNoSaveFolder())
        return {};
    const std::string path = SaveFolderFile(GameSaveFolder(), requested);
    if (path.empty()) {
        if (!requested.empty())
            WriteLog(SystemLog, "save file outside the save folder refused: %s", requested.c_str());
        return {};
    }
    *tried = path;
    // Within a save's bound: a larger file is no save of the game's, and is
    // refused by its size, named in the system log.
    ref_ptr<VeskFileStream> stream = OpenSaveFileForReading(path);
    if (!stream.IsValid())
        return {};
    return ref_ptr<IGStream>(stream.Get());
}

// A quick load's save opened, or, when a file is there that does not open
// (this account cannot read it, or it is too large to be a save), the
// failure told as a load's is: otherwise the player takes the quick save
// for gone. Nothing is told for a slot with no file.
ref_ptr<IGStream> OpenQuickLoadSave(const std::string& requested)
{
    std::string path;
    ref_ptr<IGStream> stream = OpenSaveFileTried(requested, &path);
    if (!stream.IsValid() && !path.empty() && FileGetKind(path.c_str()) == FilePathKind::File)
        PostGameNotice(LoadFailureNotice(path));
    return stream;
}

} // namespace

ref_ptr<IGStream> OpenSaveFile(const std::string& requested)
{
    std::string tried;
    return OpenSaveFileTried(requested, &tried);
}

const char* LoadFailureNotice(const std::string& path)
{
    FILE* file = FileOpen(path.c_str(), "rb");
    if (file == nullptr)
        return kLoadUnreadableNotice;
    std::fclose(file);
    return kLoadFailedNotice;
}

VESK_SC_SEQ_RESULT SysCmdSave(const char*, const char*, IGScPlayer* player)
{
    const GameUiSeams& seams = GetGameUiSeams();
    if (seams.runSaveLoadScreen)
        seams.runSaveLoadScreen(0);
    if (player != nullptr)
        player->ClearRequest();
    return VESK_SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT SysCmdLoad(const char*, const char*, IGScPlayer* player)
{
    const GameUiSeams& seams = GetGameUiSeams();
    const std::string chosen = seams.runSaveLoadScreen ? seams.runSaveLoadScreen(1) : std::string();
    VESK_SC_SEQ_RESULT result = VESK_SC_SEQ_CONTINUE;
    if (!chosen.empty()) {
        // A chosen file that no longer opens leaves the game running instead
        // of ending it with nothing to load.
        ref_ptr<IGStream> stream = OpenSaveFile(chosen);
        if (stream.IsValid() && player != nullptr) {
            player->SetLoadRequest(stream.Get());
            result = VESK_SC_SEQ_EXIT;
        }
    }
    if (player != nullptr)
        player->ClearRequest();
    return result;
}

VESK_SC_SEQ_RESULT SysCmdConfig(const char*, const char*, IGScPlayer* player)
{
    const GameUiSeams& seams = GetGameUiSeams();
    if (seams.runConfigDialog)
        seams.runConfigDialog(nullptr);
    if (player != nullptr)
        player->ClearRequest();
    return VESK_SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT SysCmdVolume(const char*, const char*, IGScPlayer* player)
{
    const GameUiSeams& seams = GetGameUiSeams();
    if (seams.runConfigDialog)
        seams.runConfigDialog("sound");
    if (player != nullptr)
        player->ClearRequest();
    return VESK_SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT SysCmdReturn(const char*, const char* param, IGScPlayer* player)
{
    // The menu bar and the system menu ask before they post; a request with
    // a parameter (even an empty one) leaves at once.
    if (param != nullptr)
        return VESK_SC_SEQ_EXIT;
    const char* question = FlagValue(player, "%memory%") != 0 ? "回想をを終了します。よろしいですか？"
                                                               : "タイトルに戻ります。よろしいですか？";
    return AskGameYesNo(question) ? VESK_SC_SEQ_EXIT : VESK_SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT SysCmdQuickSave(const char*, const char* param, IGScPlayer* player)
{
    const int32_t slot = QuickSaveSlot(param);
    const std::string path = QuickSavePath(slot);
    if (FileGetKind(path.c_str()) == FilePathKind::File &&
        !AskGameYesNo(Format("クイックセーブデータ%2d番に上書きセーブします。\nよろしいですか？", slot).c_str()))
        return VESK_SC_SEQ_CONTINUE; // the pending request stays on this road
    if (player == nullptr)
        return VESK_SC_SEQ_CONTINUE;
    const HRESULT written = player->WriteSaveFile(path.c_str(), nullptr);
    if (written == 0) {
        const std::string key = Format("savedata/quicksave/%d/exist", slot);
        if (IGCDBNode* root = player->GetRootNode())
            root->GetOrCreateLong(key.c_str())->Set(1);
        player->ClearRequest();
        PostGameNotice(Format("クイックセーブデータ%2d番にセーブしました。", slot).c_str());
    } else {
        // A failed quick save says so, as a failed save on the save screen
        // does: otherwise the player cannot tell it from a slow one. The old
        // file and the slot's flag stay as they were.
        player->ClearRequest();
        PostGameNotice("セーブに失敗しました。");
    }
    return VESK_SC_SEQ_CONTINUE;
}

VESK_SC_SEQ_RESULT SysCmdQuickLoad(const char*, const char* param, IGScPlayer* player)
{
    const int32_t slot = QuickSaveSlot(param);
    ref_ptr<IGStream> stream = OpenQuickLoadSave(QuickSavePath(slot));
    VESK_SC_SEQ_RESULT result = VESK_SC_SEQ_CONTINUE;
    if (stream.IsValid() &&
        AskGameYesNo(Format("クイックセーブデータ%2d番をロードします。\nよろしいですか？", slot).c_str()) &&
        player != nullptr) {
        player->SetLoadRequest(stream.Get());
        result = VESK_SC_SEQ_EXIT;
    }
    if (player != nullptr)
        player->ClearRequest();
    return result;
}

VESK_SC_SEQ_RESULT SysCmdQuickLoadEx(const char*, const char* param, IGScPlayer* player)
{
    ref_ptr<IGStream> stream = OpenQuickLoadSave(param != nullptr ? param : "");
    VESK_SC_SEQ_RESULT result = VESK_SC_SEQ_CONTINUE;
    if (stream.IsValid() && AskGameYesNo("クイックロードします。よろしいですか？") && player != nullptr) {
        player->SetLoadRequest(stream.Get());
        result = VESK_SC_SEQ_EXIT;
    }
    if (player != nullptr)
        player->ClearRequest();
    return result;
}

void RegisterGameRequests(IGScPlayer* player, bool unregister)
{
    if (player == nullptr)
        return;
    using Handler = VESK_SC_SEQ_RESULT (*)(const char*, const char*, IGScPlayer*);
    static const struct {
        const char* name;
        Handler handler;
    } rows[] = {
        {"save", &SysCmdSave},          {"load", &SysCmdLoad},   {"config", &SysCmdConfig},
        {"volume", &SysCmdVolume},      {"return", &SysCmdReturn}, {"qsave", &SysCmdQuickSave},
        {"qload", &SysCmdQuickLoad},    {"qloadex", &SysCmdQuickLoadEx},
    };
    for (const auto& row : rows)
        player->RegisterRequest(row.name, unregister ? nullptr : MakeGlobalCallback(row.handler).Get());
}
