// Configuration pages of the scenario player: the defaults of the four
// pages (view, control, system, sound), the backup kept while the
// configuration dialog is open, applying the settings that belong to the
// engine (buttons and keys, cursor hiding, frame pacing, save folder, screen
// mode), and the observer job that mirrors skip state, automatic play,
// volumes, cursor placement and the screenshot key every frame.
#include "scenario/VeskScenario.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/IGDisplay.h"
#include "graphics/IGSceneFader.h"
#include "kernel/IGApp.h"
#include "kernel/IGInput.h"
#include "kernel/FloatToInt.h"
#include "kernel/IGMouse.h"
#include "kernel/VeskApp.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskResult.h"
#include "kernel/VeskRootJob.h"
#include "kernel/VeskSpriteJob.h"
#include "scenario/ScenarioTree.h"
#include "sound/IGMusicMng.h"
#include "sound/IGPcmDevice.h"
#include "sound/IGSeMng.h"
#include "storage/StorageCreators.h"
#include "storage/VeskUserFolder.h"

namespace {

// One text setting that SetDefaultConfig writes into the defaults node: the slash-separated path
// under the configuration root and the value stored there.
struct StringDefault {
    const char* key;
    const char* value;
};

// Same as StringDefault, but the value is written as an integer with SetTreeInt.
struct IntegerDefault {
    const char* key;
    int32_t value;
};

const StringDefault kStringDefaults[] = {
    {"view/screen", "window"},
    {"view/screen_effect", "normal"},
    {"view/text_speed", "normal"},
    {"view/textfont", "ＭＳ ゴシック"},
    {"control/message_skip", "readonly"},
    {"control/screen_replay", "enable"},
    {"control/voice_auto_replay", "enable"},
    {"control/mouse_move", "disable"},
    {"control/mouse_hide", "5sec"},
    {"control/right_button", "system_menu"},
    {"control/middle_button", "autoplay"},
    {"system/cpu_share", "0"},
    {"system/jpeg_quality", "standard"},
    {"sound/music_over_voice", "disable"},
    {"sound/stop_voice_pageend", "enable"},
};

// The sound entries are levels for LevelVolume, not decibels: the bgm default of -4 becomes -50 ×
// 16 = -800, and se and voice at -2 become -200.
const IntegerDefault kIntegerDefaults[] = {
    {"view/textwindow_alpha", 200},
    {"view/textsize_adj", 0},
    {"control/autoplay_speed", 0},
    {"sound/master", 0},
    {"sound/bgm", -4},
    {"sound/se", -2},
    {"sound/voice", -2},
};

// Input actions of the player.
enum : int32_t {
    kActionAdvance = 0x10000010,
    kActionSkipHeld = 0x10000011,
    kActionMessageSkip = 0x10000012,
    kActionSystemAtCursor = 0x10000013,
    kActionHistory = 0x10000014,
    kActionHistoryBack = 0x10000015,
    kActionNext = 0x10000016,
    kActionHideWindow = 0x10000017,
    kActionSkipToMenu = 0x10000018,
    kActionAutoPlay = 0x10000019,
    kActionMute = 0x1000001A,
    kActionSystem = 0x1000001B,
    kActionScreenshot = 0x1000001C,
    kActionQuickSave = 0x1000001D,
    kActionQuickLoad = 0x1000001E,
    kActionCancel = 0x10000020,
};

// Bindings with repeat -1 skip both RemoveAction and SetRepeat in SetupInputActions, but their
// keys are still added in its second loop.
struct ActionBinding {
    int32_t action;
    int32_t repeat;  // -1: the repeat flag is left alone
    int32_t keys[3];
};

// Keys: Win32 virtual-key codes (0x88, 0x89 the wheel); 0 ends a list.
const ActionBinding kBindings[] = {
    {kActionAdvance, 1, {0x0D, 0x01, 0}},
    {kActionSkipHeld, 0, {0x10, 0, 0}},
    {kActionMessageSkip, 0, {0x11, 0x60, 0}},
    {kActionSystemAtCursor, 0, {0, 0, 0}},
    {kActionHistory, 0, {0x22, 0x21, 0x88}},
    {kActionHistoryBack, 1, {0x21, 0x88, 0}},
    {kActionNext, 1, {0x22, 0x89, 0}},
    {kActionHideWindow, 0, {0x20, 0x6B, 0}},
    {kActionSkipToMenu, 0, {0x09, 0, 0}},
    {kActionAutoPlay, 0, {0x50, 0, 0}},
    {kActionMute, 0, {0, 0, 0}},
    {kActionSystem, -1, {0x1B, 0x6D, 0x6B}},
    {kActionScreenshot, -1, {0x2C, 0, 0}},
    {kActionQuickSave, -1, {0x70, 0, 0}},
    {kActionQuickLoad, -1, {0x74, 0, 0}},
    {kActionCancel, 0, {0x1B, 0x02, 0}},
};

// The action a mouse-button setting names; 0 for any other value.
int32_t ButtonAction(const std::string& setting)
{
    // Names are matched exactly and case-sensitively, so any other spelling gives 0 and binds
    // nothing.
    static const struct {
        const char* name;
        int32_t action;
    } kNames[] = {
        {"system_menu", kActionSystemAtCursor}, {"window_hide", kActionHideWindow},
        {"message_skip", kActionMessageSkip},   {"skip_to_menu", kActionSkipToMenu},
        {"autoplay", kActionAutoPlay},          {"mute_switch", kActionMute},
    };
    for (const auto& entry : kNames) {
        if (setting == entry.name)
            return entry.action;
    }
    // SetupInputActions treats 0 as false and then adds no mouse key for that setting.
    return 0;
}

// The cursor-hiding delay a setting names; -1 for an unknown value.
int32_t HideDelay(const std::string& setting)
{
    // Delays are in milliseconds and are passed unchanged to IGMouse::SetHideDelay.
    if (setting == "2sec")
        return 2000;
    if (setting == "5sec")
        return 5000;
    if (setting == "10sec")
        return 10000;
    if (setting == "disable")
        return 0;
    // -1 makes ApplyHideDelay return early, so the mouse keeps whatever delay it had.
    return -1;
}

void ApplyHideDelay(IGCDBNode* config)
{
    const int32_t delay = HideDelay(TreeString(config, "control/mouse_hide"));
    if (delay < 0)
        return;
    // Without a mouse singleton the setting is read but not applied.
    if (IGMouse* mouse = VeskIfSingleton<IGMouse>::Get(INSTID_Mouse))
        mouse->SetHideDelay(delay);
}

// -50 v² for a level clamped to -10 .. 0 (hundredths of a decibel).
int32_t LevelVolume(int32_t level)
{
    // For example, level -3 gives -50 × 9 = -450, level 2 clamps to 0 and gives 0, and level -12
    // clamps to -10 and gives -5000.
    const int32_t v = std::clamp(level, -10, 0);
    return -50 * v * v;
}

IGDisplay* CurrentDisplay()
{
    return VeskIfSingleton<IGDisplay>::Get(INSTID_Display);
}

// The middle of a sprite's side: its start truncated, plus half its size
// rounded toward zero. A position beyond the int32 range (or NaN) from a
// degenerate transform gives the nearest end of the range (or 0), never an
// undefined conversion or sum.
int32_t MiddleOf(float start, int32_t size)
{
    // The sum is done in 64 bits, so a start at INT32_MAX plus half a size cannot overflow before
    // the clamp. For example, start 10.7 and size 31 give 10 + 15 = 25.
    const int64_t middle = int64_t(TruncToInt32(start)) + size / 2;
    return int32_t(std::clamp<int64_t>(middle, INT32_MIN, INT32_MAX));
}

}  // namespace

// Builds a fresh node on each call and replaces m_configDefaults with it. RestoreConfig only
// copies from this node, so it does nothing until this has run.
HRESULT VeskScenario::SetDefaultConfig()
{
    ref_ptr<IGCDBNode> defaults = CreateCDBNode();
    for (const StringDefault& entry : kStringDefaults)
        SetTreeString(defaults.Get(), entry.key, entry.value);
    for (const IntegerDefault& entry : kIntegerDefaults)
        SetTreeInt(defaults.Get(), entry.key, entry.value);
    m_configDefaults = defaults;
    return S_OK;
}

// Before taking the copy, writes the real display mode into view/screen so the dialog and the
// backup match the screen. A depth of 0 (no display, or none reported) counts as 32. Full screen
// at 16 bits gives "full16", any other full-screen depth gives "full32", and a window gives
// "window" whatever its depth.
HRESULT VeskScenario::BackupConfig()
{
    IGCDBNode* config = GetConfigNode();
    if (config == nullptr)
        return S_OK;
    int depth = 0;
    bool fullScreen = false;
    if (IGDisplay* display = CurrentDisplay())
        display->GetMode(nullptr, nullptr, &depth, &fullScreen);
    if (depth == 0)
        depth = 32;
    const char* screen = !fullScreen ? "window" : (depth == 16 ? "full16" : "full32");
    SetTreeString(config, "view/screen", screen);

    // The copy lives in m_configBackup until ApplyConfig releases it.
    ref_ptr<IGCDBNode> backup = CreateCDBNode();
    backup->CopyFrom(config);
    m_configBackup = backup;
    return S_OK;
}

// Resets the live configuration to the stored defaults, not to the backup; the engine sees the
// change only after ApplyConfig.
HRESULT VeskScenario::RestoreConfig()
{
    IGCDBNode* config = GetConfigNode();
    if (config != nullptr && m_configDefaults.IsValid())
        config->CopyFrom(m_configDefaults.Get());
    return S_OK;
}

// With cancel, the backup is copied back first, so the engine steps below always apply what the
// tree holds afterwards. The backup is released either way, and global data is saved only on a
// non-cancel call.
HRESULT VeskScenario::ApplyConfig(bool cancel)
{
    IGCDBNode* config = GetConfigNode();
    if (config == nullptr)
        return S_OK;
    // Cancelling without a backup leaves the configuration as it is.
    if (cancel && m_configBackup.IsValid())
        config->CopyFrom(m_configBackup.Get());

    SetupInputActions();
    ApplyHideDelay(config);

    // A missing app, or one that is not a VeskApp, skips both frame pacing and the save-folder
    // update.
    auto* app = dynamic_cast<VeskApp*>(GetCurrentApp());
    // Each cpu_share value maps to an active and an inactive period passed to SetFramePeriods. The
    // default "0" gives 5 and 20, and a value not in the table leaves the periods unchanged.
    static const struct {
        const char* value;
        int32_t active;
        int32_t inactive;
    } kPacing[] = {
        {"-2", 50, 100}, {"-1", 15, 50}, {"0", 5, 20}, {"1", 5, 10}, {"2", 0, 5}, {"max", 0, 0},
    };
    const std::string share = TreeString(config, "system/cpu_share");
    for (const auto& row : kPacing) {
        if (share == row.value && app != nullptr)
            app->SetFramePeriods(row.active, row.inactive);
    }

    if (app != nullptr) {
        if (VeskSpecialFolder* folder = app->GetSpecialFolder())
            m_saveFolder = folder->GetPath("");
    }

    // The mode is set only when the current one differs, keeping the current width and height. A
    // full-screen 24-bit mode counts as matching "full32". Any other screen value leaves the
    // display alone.
    if (IGDisplay* display = CurrentDisplay()) {
        int width = 0;
        int height = 0;
        int depth = 0;
        bool fullScreen = false;
        display->GetMode(&width, &height, &depth, &fullScreen);
        const std::string screen = TreeString(config, "view/screen");
        if (screen == "full16") {
            if (!(fullScreen && depth == 16))
                display->SetMode(width, height, 16, true);
        } else if (screen == "full32") {
            if (!(fullScreen && (depth == 32 || depth == 24)))
                display->SetMode(width, height, 32, true);
        } else if (screen == "window") {
            if (fullScreen)
                display->SetMode(width, height, 0, false);
        }
    }

    // The director hears of the change only after the input, cursor, pacing and display settings
    // have been applied.
    if (m_director.IsValid())
        m_director->OnConfigChanged();
    m_configBackup.Release();
    if (!cancel)
        SaveGlobalData();
    return S_OK;
}

// Rebuilds every binding in order: it clears and sets repeat per action, then adds the fixed keys,
// then binds the right (0x02) and middle (0x04) buttons to the actions their settings name. For
// example, right_button "system_menu" gives kActionSystemAtCursor its only key.
HRESULT VeskScenario::SetupInputActions()
{
    IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
    if (input == nullptr)
        return S_OK;
    for (const ActionBinding& binding : kBindings) {
        if (binding.repeat < 0)
            continue;
        input->RemoveAction(binding.action);
        input->SetRepeat(binding.action, binding.repeat);
    }
    // Some keys serve more than one action: 0x1B for System and Cancel, and 0x21 and 0x88 for
    // History and HistoryBack.
    for (const ActionBinding& binding : kBindings) {
        for (int32_t key : binding.keys) {
            if (key != 0)
                input->AddKey(binding.action, key);
        }
    }
    IGCDBNode* config = GetConfigNode();
    if (const int32_t right = ButtonAction(TreeString(config, "control/right_button")))
        input->AddKey(right, 0x02);
    if (const int32_t middle = ButtonAction(TreeString(config, "control/middle_button")))
        input->AddKey(middle, 0x04);
    return S_OK;
}

// Runs once per frame and works through six steps in order: skip mode, automatic play, volumes,
// moving the cursor to a newly focused sprite, cursor hiding and the screenshot key.
void VeskScenario::ObserveJob::Update()
{
    VeskScenario* player = m_player;
    IGCDBNode* root = player->GetRootNode();
    IGCDBNode* config = player->GetConfigNode();
    IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
    VeskRootJob* rootJob = GetRoot();
    // Falls back to the root-job singleton when this job is not in a tree.
    if (rootJob == nullptr)
        rootJob = VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob);
    VeskJob* focus = rootJob ? rootJob->GetFocus() : nullptr;

    // 1. Skip mode.
    int32_t mode = 0;
    // While a request runs, automatic play and skip-to-menu are switched off and the skip mode
    // stays 0.
    if (player->IsRequestRunning()) {
        SetTreeInt(root, "avg/auto_play/state", 0);
        SetTreeInt(root, "avg/skip_to_menu/state", 0);
    } else {
        // A button the pointer only rests on leaves the keys to the page.
        if ((rootJob == nullptr || rootJob->GetKeyFocus() == nullptr) && input != nullptr) {
            // Later checks overwrite earlier ones: advance or next triggered gives 1, skip held
            // gives 2, message skip held gives 3, and a pending request forces 3. Holding both
            // skip keys therefore gives 3.
            if ((input->GetState(kActionAdvance) & ActionTriggered) ||
                (input->GetState(kActionNext) & ActionTriggered))
                mode = 1;
            if (input->GetState(kActionSkipHeld) & ActionHeld)
                mode = 2;
            if (input->GetState(kActionMessageSkip) & ActionHeld)
                mode = 3;
        }
        if (player->HasPendingRequest())
            mode = 3;
        // Any manual skip clears skip-to-menu, so mode 5 only arises when no key or request set a
        // mode this frame.
        if (mode > 0)
            SetTreeInt(root, "avg/skip_to_menu/state", 0);
        if (TreeInt(root, "avg/skip_to_menu/enable") != 0) {
            if (TreeInt(root, "avg/skip_to_menu/state") != 0)
                mode = 5;
        } else {
            SetTreeInt(root, "avg/skip_to_menu/state", 0);
        }
    }
    // Written every frame, so a skip lasts only as long as its key or request.
    player->m_skipMode = mode;

    // 2. Automatic play.
    if (TreeInt(root, "avg/auto_play/enable") == 0 || TreeInt(root, "avg/skip_to_menu/state") == 1)
        SetTreeInt(root, "avg/auto_play/state", 0);

    // 3. Volumes.
    if (config != nullptr) {
        // GetOrCreateLong adds sound/mute when it is missing. Muted output gets -10000, below
        // LevelVolume's lowest value of -5000; music and effects keep their own levels. No voice
        // volume is set here.
        IGCDBDataLong* mute = config->GetOrCreateLong("sound/mute");
        if (IGPcmDevice* device = VeskIfSingleton<IGPcmDevice>::Get(INSTID_PcmDevice)) {
            const bool muted = mute != nullptr && mute->Get() != 0;
            device->SetVolume(muted ? -10000 : LevelVolume(TreeInt(config, "sound/master")));
        }
        if (IGMusicMng* music = VeskIfSingleton<IGMusicMng>::Get(INSTID_MusicMng))
            music->SetVolume(LevelVolume(TreeInt(config, "sound/bgm")));
        if (IGSeMng* se = VeskIfSingleton<IGSeMng>::Get(INSTID_SeMng))
            se->SetVolume(LevelVolume(TreeInt(config, "sound/se")));
    }

    // 4. Cursor to the focused element.
    if (TreeString(config, "control/mouse_move") == "enable" && focus != nullptr && focus != m_lastFocus) {
        // The cursor moves only on a focus change, outside a fade, while the app is active, and
        // only onto a sprite job with navigation.
        IGDisplay* display = CurrentDisplay();
        IGSceneFader* fader = display ? display->GetSceneFader() : nullptr;
        const bool fading = fader != nullptr && fader->IsFading();
        IGApp* app = GetCurrentApp();
        auto* sprite = dynamic_cast<VeskSpriteJob*>(focus);
        if (!fading && app != nullptr && app->IsActive() && sprite != nullptr &&
            sprite->GetNavigation() != nullptr) {
            if (const SpriteState* state = sprite->GetState()) {
                int32_t x = 0;
                int32_t y = 0;
                // For a transformed sprite, the centre is the sum of the corner coordinates times
                // 0.25, which is their mean when there are four corners.
                if (state->matrixFlag) {
                    float sx = 0;
                    float sy = 0;
                    for (const VeskVector3& corner : state->corners) {
                        sx += corner.x;
                        sy += corner.y;
                    }
                    x = TruncToInt32(sx * 0.25f);
                    y = TruncToInt32(sy * 0.25f);
                } else {
                    x = MiddleOf(state->position.x, state->width);
                    y = MiddleOf(state->position.y, state->height);
                }
                if (IGMouse* mouse = VeskIfSingleton<IGMouse>::Get(INSTID_Mouse)) {
                    mouse->WakeCursor();
                    mouse->MoveTo(x, y, true);
                }
            }
        }
    }
    // Updated even when the cursor did not move, so a focus that arrived during a fade is not
    // moved to once the fade ends.
    m_lastFocus = focus;

    // 5. Cursor hiding.
    ApplyHideDelay(config);

    // 6. Screenshot key.
    if (input != nullptr && (input->GetState(kActionScreenshot) & ActionTriggered))
        player->SaveScreenshot();
}
