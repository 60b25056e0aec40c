// A game played: a new game or a save file run under a fresh game director
// until the script ends, then what its exit code asks for (the title, a
// new game, the memory screen, the ending, or the next run with a file the
// reader asked to load).
#include <string>

#include "director/DirectorSeams.h"
#include "director/ScreenFade.h"
#include "game/AppClass.h"
#include "game/AvgDirector.h"
#include "game/GameRequests.h"
#include "game/GameUiSeams.h"
#include "kernel/IGWindow.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskMenubar.h"
#include "scenario/IGScPlayer.h"
#include "sound/IGMusicMng.h"
#include "storage/IGCDBNode.h"
#include "storage/IGStream.h"

namespace {

const char kFirstLabel[] = "t02_entory_trial_web";


std::string ExitCode(IGScPlayer* player)
{
    IGCDBNode* root = player->GetRootNode();
    IGCDBData* item = root != nullptr ? root->GetData("exit/code") : nullptr;
    if (item == nullptr || item->GetType() != CDB_TYPE_STRING)
        return {};
    const char* text = static_cast<IGCDBDataString*>(item)->Get();
    return text != nullptr ? text : "";
}

} // namespace

void AppClass::SetMenubarMode(int32_t mode)
{
    IGWindow* window = GetWindow();
    if (VeskMenubar* menubar = window != nullptr ? window->GetMenubar() : nullptr)
        menubar->SetMode(mode);
}

HRESULT AppClass::PlayGame(const char* saveFile)
{
    IGScPlayer* player = GetPlayer();
    if (player == nullptr)
        return VESK_E_FAIL;
    SetupFonts();
    if (m_musicMng.IsValid())
        m_musicMng->Stop(2000);

    ref_ptr<IGStream> stream;
    if (saveFile != nullptr)
        stream = OpenSaveFile(saveFile);

    // A quit between two runs (while a load is carried out: the fades, the
    // new director's start) keeps the game in play as a quit inside a run
    // does; the player knows which one that is, and a run that wrote it
    // already leaves nothing to write.
    try {
        for (;;) {
            if (stream.IsValid()) {
                player->Start(nullptr);
                if (FAILED(player->LoadGame(stream.Get()))) {
                    ShowGameMessage(kLoadFailedNotice);
                    player->SaveGlobalData();
                    return VESK_E_FAIL;
                }
                if (IGCDBNode* page = player->GetPageNode()) {
                    IGCDBNode* continual = page->GetOrCreateNode("effect/continual");
                    page->GetOrCreateNode("effect/initial")->CopyFrom(continual);
                }
            } else {
                if (FAILED(player->Start(kFirstLabel))) {
                    ShowGameMessage("シナリオ不適合です。ゲームを開始できません。");
                    return VESK_E_FAIL;
                }
                InitNewGame();
            }
            stream.Release();

            ref_ptr<AvgDirector> director(new AvgDirector(0));
            director->Begin();
            player->GetRootNode()->GetOrCreateString("exit/code")->Set("");
            SetMenubarMode(4);
            player->Run(director.Get());
            SetMenubarMode(2);
            const std::string code = ExitCode(player);
            PumpFrame();
            CaptureScreenForFade();
            PumpFrame();
            director->End();
            ref_ptr<IGStream> returned = director->TakeReturnStream();
            director.Release();

            bool ended = false;
            if (code == "_AbortSubtitle_for_Memory_") {
                RunFade(700);
                player->Start(nullptr);
                const GameUiSeams& seams = GetGameUiSeams();
                if (seams.runMemoryScreen)
                    seams.runMemoryScreen();
                // Nothing fills the return stream yet: an empty one goes on to
                // the load check instead of reporting a failure every time.
                if (returned.IsValid() && returned->GetSize() > 0)
                    player->SetLoadRequest(returned.Get());
                else
                    WriteLog(SystemLog, "memory screen: no stream to return to");
            } else if (code == "@@_Abort_for_Newgame_") {
                if (m_musicMng.IsValid())
                    m_musicMng->Stop(1000);
                RunFade(1000);
                player->EnableRequests(true);
                player->ClearLoadRequest();
                continue;
            } else if (code.empty() || code == "bad") {
                if (m_musicMng.IsValid())
                    m_musicMng->Stop(1000);
                RunFade(1000);
                player->EnableRequests(true);
            } else {
                IncrementExitCount();
                ShowEnding(0, 0);
                if (m_musicMng.IsValid())
                    m_musicMng->Stop(1000);
                player->EnableRequests(true);
                ended = true;
            }

            if (!ended && player->HasLoadRequest()) {
                player->GetLoadRequest(stream.ReleaseAndGetAddressOf());
                player->ClearLoadRequest();
                if (stream.IsValid())
                    continue;
            }
            break;
        }
    } catch (const VeskAppQuitException&) {
        player->SaveAbortData();
        throw;
    }
    player->SaveGlobalData();
    return S_OK;
}
