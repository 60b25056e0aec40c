// The director's manager job: once per frame the reader's input actions
// become requests posted to the player, and the music is lowered while a
// voice plays.
#include "director/VeskScDirector.h"
#include "kernel/IGInput.h"
#include "kernel/VeskEasing.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "sound/IGMusicMng.h"
#include "storage/IGCDBNode.h"

namespace {

// Reads the integer at a path, creating the entry when it is absent. A null node or a null entry
// gives 0.
int32_t GetOrCreateInt(IGCDBNode* node, const char* path)
{
    if (node == nullptr)
        return 0;
    IGCDBDataLong* item = node->GetOrCreateLong(path);
    return item != nullptr ? item->Get() : 0;
}

// Ramp phases.
enum : int32_t { kNormal = 0, kLowered = 1, kGoingDown = 2, kGoingUp = 3 };

} // namespace

// DuckMusic uses m_ramp, whose state is the ramp phase; PostActions uses m_wheel to time the
// history action.
VeskScDirector::ManagerJob::ManagerJob(VeskScDirector* director)
    : m_director(director), m_ramp(std::make_unique<VeskTimeCounter>()), m_wheel(std::make_unique<VeskTimeCounter>())
{
}

VeskScDirector::ManagerJob::~ManagerJob() = default;

// With no player nothing happens that frame. Input becomes requests only while no request is
// running, so a press made during a running request is not queued. The music ramp advances every
// frame either way.
void VeskScDirector::ManagerJob::Run()
{
    IGScPlayer* player = m_director != nullptr ? m_director->GetPlayer() : nullptr;
    if (player == nullptr)
        return;
    if (!player->IsRequestRunning())
        PostActions(player);
    DuckMusic();
}

void VeskScDirector::ManagerJob::PostActions(IGScPlayer* player)
{
    // Without an input service there is nothing to turn into requests.
    IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
    if (input == nullptr)
        return;
    auto pressed = [&](int32_t action) { return (input->GetState(action) & ActionTriggered) != 0; };
    IGCDBNode* root = player->GetRootNode();
    // While the skip-to-menu state is 0, its action posts the start request if skipping is
    // enabled. Once the state is nonzero, any triggered input (with enable set) puts it back to 0.
    if (GetOrCreateInt(root, "avg/skip_to_menu/state") == 0) {
        if (pressed(0x10000018) && GetOrCreateInt(root, "avg/skip_to_menu/enable") != 0)
            player->PostRequest("skip_to_menu", "start");
    } else if (input->AnyTriggered() && GetOrCreateInt(root, "avg/skip_to_menu/enable") != 0) {
        SetTreeInt(root, "avg/skip_to_menu/state", 0);
    }
    // The chain is else-if, so at most one of these requests is posted per frame. When several
    // actions trigger together, the earlier one in the chain wins.
    if (pressed(0x10000013))
        player->PostRequest("system", "free");
    else if (pressed(0x1000001B))
        player->PostRequest("system", "fix");
    else if (pressed(0x10000017))
        player->PostRequest("win_hide", nullptr);
    else if (pressed(0x10000014)) {
        // History opens on this action only once more than 300 ms have passed since the next
        // action last reset m_wheel. The reset keeps the counter's state.
        if (m_wheel->Get() > 300)
            player->PostRequest("history", nullptr);
    } else if (pressed(0x10000016))
        m_wheel->Set(0, m_wheel->GetState());
    else if (pressed(0x10000015))
        player->PostRequest("history", nullptr);
    else if (pressed(0x10000019))
        player->PostRequest("autoplay", nullptr);
    else if (pressed(0x1000001A))
        player->PostRequest("mute", nullptr);
    else if (pressed(0x1000001D))
        player->PostRequest("qsave", nullptr);
    else if (pressed(0x1000001E))
        player->PostRequest("qload", nullptr);
}

void VeskScDirector::ManagerJob::DuckMusic()
{
    // Run calls this only after it has found a player, so m_director is non-null here.
    IGScPlayer* player = m_director->GetPlayer();
    IGMusicMng* music = VeskIfSingleton<IGMusicMng>::Get(INSTID_MusicMng);
    if (music == nullptr)
        return;
    const std::string setting = TreeString(player->GetConfigNode(), "sound/music_over_voice");
    IGScVoiceMng* voices = m_director->GetVoiceMng();
    // "down" and "down_more" give the same lowering. Any other setting, a missing voice manager or
    // no voice playing leaves the music as it is.
    const bool lower = (setting == "down_more" || setting == "down") && voices != nullptr && voices->IsPlaying();
    // The phases cycle kNormal, kGoingDown, kLowered, kGoingUp and back to kNormal. Each Set
    // restarts the counter's elapsed time.
    switch (m_ramp->GetState()) {
    case kNormal:
        if (lower) {
            // The volume before the ramp is kept, so both the drop and the return are relative to
            // it. For example, a saved 0 ends at −1000.
            m_savedVolume = music->GetVolume();
            m_ramp->Set(0, kGoingDown);
        }
        break;
    case kGoingDown: {
        const int32_t t = m_ramp->Get();
        // EaseValue maps t in 0..700 onto 0..1000, and that amount is taken off the saved volume.
        if (t < 700) {
            music->SetVolume(m_savedVolume - EaseValue(0, 700, t, 0, 1000));
        } else {
            m_ramp->Set(0, kLowered);
            music->SetVolume(m_savedVolume - 1000);
        }
        break;
    }
    case kLowered:
        // The lowered level is written every frame, so a volume change made elsewhere is
        // overwritten while the music is lowered.
        music->SetVolume(m_savedVolume - 1000);
        // Only this phase looks at lower. A drop that has started always runs its full 700 ms, and
        // a rise always finishes before a new drop can begin.
        if (!lower)
            m_ramp->Set(0, kGoingUp);
        break;
    case kGoingUp: {
        const int32_t t = m_ramp->Get();
        if (t < 700) {
            music->SetVolume(m_savedVolume - EaseValue(0, 700, t, 1000, 0));
        } else {
            m_ramp->Set(0, kNormal);
            // Restores exactly the saved volume. The next voice saves the volume afresh in
            // kNormal.
            music->SetVolume(m_savedVolume);
        }
        break;
    }
    default:
        break;
    }
}
