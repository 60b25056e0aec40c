/*
 * Makes the six text-frame buttons and keeps their enabled state in step with the game. MakeLook
 * gives every kind the same push pattern table except automatic play, which is a toggle. After the
 * base update, UpdateLook enables each kind from the history state, the skip mode, the quick-save
 * flag, the history count or the read flag. Every 800 counter units the quick-load button rewrites
 * the flag "savedata/quicksave/1/exist", which UpdateLook then reads. The automatic-play button
 * mirrors "avg/auto_play/state", and OnClick posts a request only when the button and that state
 * disagree.
 */
#include "game/AvgTextWindowMenuBtn.h"

#include <cstdio>

#include "game/GamePicture.h"
#include "game/GameRules.h"
#include "game/GameScenarioPlayer.h"
#include "game/GameTree.h"
#include "kernel/VeskApp.h"
#include "platform/FindFiles.h"
#include "scenario/IGScPlayer.h"
#include "sprite/VeskSpritePattern.h"
#include "storage/VeskUserFolder.h"

namespace {

constexpr int32_t kAutoKind = 3;
constexpr int32_t kQuickLoadKind = 2;

ref_ptr<VeskSpriteParts> MakeLook(int32_t kind, const char* imagePath)
{
    ref_ptr<IGBg> image = LoadGamePicture(imagePath);
    // The toggle table gives five distinct patterns (0 to 4), where the push table reuses patterns
    // 1 and 3.
    const PatternStateTable push{0, 1, 2, 1, 3, 3};
    const PatternStateTable toggle{0, 1, 2, 3, 4, 4};
    const PatternStateTable& table = kind == kAutoKind ? toggle : push;
    return ref_ptr<VeskSpriteParts>(new VeskSpritePatternEx(image.Get(), 0, &table, true));
}

IGCDBNode* RootTree()
{
    IGScPlayer* player = GetScenarioPlayer();
    return player != nullptr ? player->GetRootNode() : nullptr;
}

} // namespace

// Example: n = 1 gives "qsave01.sav" and n = 123 gives "qsave123.sav", since %02d sets only a
// minimum width. When the app is not a VeskApp or has no folder, the bare file name is returned.
std::string QuickSavePath(int32_t n)
{
    char name[32];
    std::snprintf(name, sizeof name, "qsave%02d.sav", int(n));
    auto* app = dynamic_cast<VeskApp*>(GetCurrentApp());
    VeskSpecialFolder* folder = app != nullptr ? app->GetSpecialFolder() : nullptr;
    return folder != nullptr ? folder->GetPath(name) : std::string(name);
}

AVG_TextWindowMenuBtn::AVG_TextWindowMenuBtn(int32_t kind, const char* imagePath)
    : VeskBasicButton(nullptr, kind == kAutoKind ? ButtonToggle : ButtonPush, kind != kAutoKind), m_kind(kind)
{
    // The quick-load button checks the file at once, so it does not have to wait for the first
    // 800-unit refresh.
    SetLook(MakeLook(kind, imagePath).Get());
    if (kind == kQuickLoadKind)
        RefreshQuickSave();
    else if (kind == kAutoKind)
        TreeLong(RootTree(), "avg/auto_play/state");
    // Starts the refresh counter that UpdateLook compares against 800.
    m_refresh.Set(0, 0);
}

AVG_TextWindowMenuBtn::~AVG_TextWindowMenuBtn() = default;

void AVG_TextWindowMenuBtn::RefreshQuickSave()
{
    // Offered for any file there: its click loads it or says why it cannot,
    // never turns the page as if no quick save were there.
    const bool there = IsQuickSaveThere(GetFileAttributesA(QuickSavePath(1).c_str()));
    // Only slot 1 is checked and flagged.
    SetTreeLong(RootTree(), "savedata/quicksave/1/exist", there ? 1 : 0);
}

void AVG_TextWindowMenuBtn::UpdateLook()
{
    VeskBasicButton::UpdateLook();
    IGScPlayer* player = GetScenarioPlayer();
    IGCDBNode* root = RootTree();
    // "free" means no history browsing and a skip mode below 5. Kinds 0, 1, 2, 4 and 5 all require
    // it.
    const bool history = player != nullptr && TreeLong(player->GetGameNode(), "/system/history/active") != 0;
    const bool skipToMenu = player != nullptr && player->GetSkipMode() >= 5;
    const bool free = !history && !skipToMenu;
    switch (m_kind) {
    case 0:
    case 1:
        SetEnabled(free);
        break;
    case 2:
        SetEnabled(free && TreeLong(root, "savedata/quicksave/1/exist") == 1);
        break;
    case 4:
        // Needs more than one history entry; a count of exactly 1 keeps the button disabled.
        SetEnabled(free && player != nullptr && player->GetHistoryCount() > 1);
        break;
    case 5: {
        bool enabled = free;
        const std::string mode = player != nullptr ? FindTreeString(player->GetConfigNode(), "control/message_skip") : "";
        // Only when message_skip starts with 'r' does the skip also need the page's readflag to
        // equal 1.
        if (!mode.empty() && mode[0] == 'r')
            enabled = enabled && TreeLong(player->GetPageNode(), "page_setting/page_skip/readflag") == 1;
        SetEnabled(enabled);
        break;
    }
    case kAutoKind: {
        const bool playing = TreeLong(root, "avg/auto_play/state") == 1;
        // The automatic-play button is never disabled; it only turns on or off to match the stored
        // play state.
        if (playing && IsOff())
            SetOn(true);
        else if (!playing && IsOn())
            SetOn(false);
        break;
    }
    default:
        break;
    }
    // Once the counter passes 800 it restarts from 0. Only the quick-load kind does anything on
    // that tick.
    if (m_refresh.Get() > 800) {
        m_refresh.Set(0, 0);
        if (m_kind == kQuickLoadKind)
            RefreshQuickSave();
    }
}

void AVG_TextWindowMenuBtn::OnClick()
{
    if (m_kind != kAutoKind)
        return;
    IGScPlayer* player = GetScenarioPlayer();
    if (player == nullptr)
        return;
    // Following the play state (SetOn above) lands here too; the state then
    // already agrees with the button and nothing is posted.
    const bool playing = TreeLong(player->GetRootNode(), "avg/auto_play/state") == 1;
    // Example: the state is 1 and the player turned the button off, so "autoplay_end" is posted.
    // The state is 0 and the button is on, so "autoplay" is posted.
    if (playing && IsOff())
        player->PostRequest("autoplay_end", nullptr);
    else if (!playing && IsOn())
        player->PostRequest("autoplay", nullptr);
}

HRESULT AVG_TextWindowMenuBtn::SetAlpha(uint8_t alpha)
{
    // Without a look, alpha is ignored and S_OK returned.
    if (VeskSpriteParts* look = GetLook())
        return look->SetAlpha(alpha);
    return S_OK;
}

// The look shows or hides; the button itself follows, so that a hidden
// button cannot be clicked where it would be.
HRESULT AVG_TextWindowMenuBtn::SetVisible(bool visible)
{
    VeskBasicButton::SetVisible(visible);
    if (VeskSpriteParts* look = GetLook())
        return look->SetVisible(visible);
    return S_OK;
}
