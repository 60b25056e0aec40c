// What the title's results ask for: a new game, the suspended game, a saved
// game, the settings, the memory screen, quitting, the script check and the
// debug wait.
#include <string>

#include "director/ScreenFade.h"
#include "game/AppClass.h"
#include "game/AvgDirector.h"
#include "game/GameScenarioPlayer.h"
#include "game/GameUiSeams.h"
#include "scenario/IGScPlayer.h"
#include "scenario/SuspendSaves.h"
#include "storage/IGCDBNode.h"
#include "storage/StorageCreators.h"

namespace {

// Sets the string at path in tree, creating it when missing; a null tree is left alone.
void SetString(IGCDBNode* tree, const char* path, const char* value)
{
    if (tree != nullptr)
        tree->GetOrCreateString(path)->Set(value);
}

} // namespace

void AppClass::RunTitleLoop()
{
    // The first title menu gets 0; each later one gets the result just carried out.
    int32_t previous = 0;
    for (;;) {
        const int32_t result = RunTitleMenu(previous);
        if (!RunTitleResult(result))
            return;
        previous = result;
    }
}

bool AppClass::RunTitleResult(int32_t result)
{
    IGScPlayer* player = GetPlayer();
    const GameUiSeams& seams = GetGameUiSeams();
    // Each case's true keeps the title loop going.
    switch (result) {
    case 1:
        RunFade(1200);
        PlayGame(nullptr);
        return true;
    case 2: {
        // The newest suspend save. When there is none (empty path), only the fade runs and the
        // title comes back.
        const std::string path = NewestSuspendSave(player, nullptr);
        RunFade(1200);
        if (!path.empty())
            PlayGame(path.c_str());
        return true;
    }
    case 3: {
        RunFade(1200);
        // No save-load screen, or no file chosen (empty): no game is played.
        const std::string chosen = seams.runSaveLoadScreen ? seams.runSaveLoadScreen(1) : std::string();
        if (!chosen.empty())
            PlayGame(chosen.c_str());
        return true;
    }
    // Back to the title at once, with no fade.
    case 4:
    case 9:
        return true;
    case 5:
    case 6:
        RunFade(600);
        if (seams.runConfigDialog)
            seams.runConfigDialog(result == 5 ? nullptr : "sound");
        return true;
    case 7:
        RunFade(600);
        return true;
    case 8:
        RunFade(700);
        // The player is restarted with no label before the memory screen, as PlayGame does for its
        // memory exit code.
        if (player != nullptr)
            player->Start(nullptr);
        if (seams.runMemoryScreen)
            seams.runMemoryScreen();
        return true;
    case 10:
        if (player != nullptr)
            player->EnableRequests(true);
        return true;
    case 14:
        RunFade(1200);
        ReleasePlayer();
        // The only result that ends the title loop; the player is shut down and dropped first.
        return false;
    case 15:
    case 16:
        RunFade(700);
        // 16 checks the scripts without the file-existence check, 15 with it.
        RunCheckMode(result == 16);
        return true;
    case 17:
    case 18:
        RunFade(700);
        RunNameEntry(result == 18);
        return true;
    default:
        // Any other result: the picture is frozen for the cross fade, then the title comes back.
        CaptureScreenForFade();
        RunFade(700);
        return true;
    }
}

HRESULT AppClass::RunCheckMode(bool withoutFileCheck)
{
    IGScPlayer* player = GetPlayer();
    if (player == nullptr)
        return S_OK;
    ref_ptr<AvgDirector> director(new AvgDirector(1));
    director->Begin();
    director->SetupTextStyles();
    // The check reads this value: 1 with the file-existence check, 0 without.
    player->GetRootNode()->GetOrCreateLong("check_avg/behavior/check_fileexist")->Set(withoutFileCheck ? 0 : 1);
    player->CheckScript(director.Get());
    director->End();
    return S_OK;
}

void AppClass::RunNameEntry(bool askName)
{
    bool asked = false;
    // Left only when there is no player. Each pass wraps one DebugWait in a fresh director (1) and
    // the menu bar's script mode.
    for (;;) {
        IGScPlayer* player = GetPlayer();
        if (player == nullptr)
            return;
        ref_ptr<AvgDirector> director(new AvgDirector(1));
        director->Begin();
        SetMenubarMode(4);
        IGCDBNode* game = player->GetGameNode();
        if (askName) {
            // The name entry runs on the first pass only; later passes keep the names entered.
            if (!asked) {
                SetString(game, "namemod/default/first", "");
                SetString(game, "namemod/default/last", "");
                ref_ptr<IGCDBNode> command = CreateCDBNode();
                command->GetOrCreateString("sequence/command")->Set("$name_entry");
                director->OnSequenceCommand(command.Get(), false);
                asked = true;
                // The root tree's "namemod" takes the game tree's names, as entered.
                player->GetRootNode()->GetOrCreateNode("namemod")->CopyFrom(game->GetOrCreateNode("namemod"));
            }
        } else {
            SetString(game, "namemod/default/first", "");
            SetString(game, "namemod/default/last", "");
            // Without the question, the last-entered names in the global tree are cleared as well
            // as the defaults.
            SetString(player->GetGlobalNode(), "namemod/last_enter/first", "");
            SetString(player->GetGlobalNode(), "namemod/last_enter/last", "");
            player->GetRootNode()->GetOrCreateNode("namemod")->CopyFrom(game->GetOrCreateNode("namemod"));
        }
        player->DebugWait(director.Get());
        director->End();
        SetMenubarMode(2);
    }
}

HRESULT AppClass::ReleasePlayer()
{
    if (m_player.IsValid()) {
        m_player->Term();
        // The global scenario player is cleared only when it is this one.
        if (GetScenarioPlayer() == m_player.Get())
            SetScenarioPlayer(nullptr);
    }
    // Harmless when there was no player.
    m_player.Release();
    return S_OK;
}
