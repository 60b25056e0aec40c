// The page voices: levels, names and streams.
#include "director/VeskScVoiceMng.h"

#include <algorithm>

#include "director/SceneText.h"
#include "kernel/FloatToInt.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "sound/IGPcmDevice.h"

namespace {

// ((10000 - 50 * step²) * (level + 10000)) / 10000 - 10000, taken wide (the
// adjustment is a script number) and saturated.
int32_t ApplyStep(int32_t step, int64_t level)
{
    // Step 0 leaves the level unchanged. Step −10 gives the factor 10000 − 5000 = 5000, so level 0
    // becomes 5000 × 10000 / 10000 − 10000 = −5000.
    const int64_t value = ((10000 - 50 * int64_t(step) * step) * (level + 10000)) / 10000 - 10000;
    return TruncToInt32(double(value));
}

}

// Either pointer may be null. A null device means the published device is fetched at each
// PlayVoice.
VeskScVoiceMng::VeskScVoiceMng(IGScPlayer* player, IGPcmDevice* device) : m_player(player), m_device(device) {}

VeskScVoiceMng::~VeskScVoiceMng()
{
    // Stops and drops every stream, so none outlives the manager.
    StopAll(0);
}

int32_t VeskScVoiceMng::VoiceLevel(const char* speaker, int32_t adjustment)
{
    IGCDBNode* config = m_player != nullptr ? m_player->GetConfigNode() : nullptr;
    // The reader's voice step, clamped to −10..0, scales the page's adjustment.
    const int32_t l = std::clamp(TreeInt(config, "sound/voice"), -10, 0);
    int32_t level = ApplyStep(l, adjustment);
    if (speaker == nullptr)
        return level;
    int32_t d = 0;
    // The speaker's own step counts only when it is stored as a long. Otherwise the fixed fallback
    // entry is read, and it is created at 0 when absent, so the configuration holds it from then
    // on.
    IGCDBData* own = config != nullptr ? config->GetData((std::string("sound/name/") + speaker).c_str()) : nullptr;
    if (own != nullptr && own->GetType() == CDB_TYPE_LONG) {
        d = static_cast<IGCDBDataLong*>(own)->Get();
    } else if (config != nullptr) {
        IGCDBData* other = config->GetData("sound/name/その他");
        if (other == nullptr)
            SetTreeInt(config, "sound/name/その他", 0);
        else
            d = TreeInt(config, "sound/name/その他");
    }
    // The speaker step applies on top of the already scaled level. With both steps at −10 and
    // adjustment 0: −5000, then 5000 × 5000 / 10000 − 10000 = −7500.
    d = std::clamp(d, -10, 0);
    return ApplyStep(d, level);
}

std::string VeskScVoiceMng::VariantPath(const std::string& path)
{
    // Works on whole characters so multibyte characters are never cut. k ends as the index of the
    // last '.', 'w', 'a' or 'v'.
    const std::vector<std::string> chars = SplitCharacters(path);
    int64_t k = -1;
    for (size_t i = 0; i < chars.size(); ++i) {
        const std::string& c = chars[i];
        if (c == "." || c == "w" || c == "a" || c == "v")
            k = int64_t(i);
    }
    // For "voice/abc.wav" the last 'v' is at 12, so characters 0..8 are kept, giving
    // "voice/abcb.wav". When k is below 3, "b.wav" is appended to the whole path.
    if (k < 3)
        return path + "b.wav";
    std::string out;
    for (int64_t i = 0; i < k - 3; ++i)
        out += chars[size_t(i)];
    return out + "b.wav";
}

void VeskScVoiceMng::PlayVoice(const char* voices, const char* trueNames, int32_t adjustment)
{
    // Streams of an earlier page stop at once.
    StopAll(0);
    IGPcmDevice* device = m_device != nullptr ? m_device : VeskIfSingleton<IGPcmDevice>::Get(INSTID_PcmDevice);
    const std::vector<std::string> voiceList = SplitAtSpeakerMark(voices != nullptr ? voices : "");
    const std::vector<std::string> speakers = SplitAtSpeakerMark(trueNames != nullptr ? trueNames : "");
    IGCDBNode* game = m_player != nullptr ? m_player->GetGameNode() : nullptr;
    const bool namemod = TreeInt(game, "namemod/enable") != 0;
    for (size_t i = 0; i < voiceList.size(); ++i) {
        // Speakers pair with voices by position. A voice with no speaker gets only the reader
        // step.
        const int32_t level = VoiceLevel(i < speakers.size() ? speakers[i].c_str() : nullptr, adjustment);
        const std::string path = "voice/" + voiceList[i];
        // A missing device, a failed stream or a failed open skips just that entry, so m_streams
        // may end with fewer streams than there are voices.
        if (device == nullptr)
            continue;
        ref_ptr<IGPcmStream> stream;
        if (FAILED(device->CreatePcmStream(stream.ReleaseAndGetAddressOf())) || !stream.IsValid())
            continue;
        bool opened = false;
        // With namemod set, the variant name is tried first and the plain path is the fallback.
        if (namemod)
            opened = SUCCEEDED(stream->OpenFile(VariantPath(path).c_str(), nullptr));
        if (!opened)
            opened = SUCCEEDED(stream->OpenFile(path.c_str(), nullptr));
        if (!opened)
            continue;
        // The stream is levelled but not started; PlayAll starts every kept stream.
        stream->SetVolume(level);
        m_streams.push_back(stream);
    }
}

void VeskScVoiceMng::PlayAll()
{
    for (ref_ptr<IGPcmStream>& stream : m_streams)
        stream->Play(false);
}

bool VeskScVoiceMng::IsPlaying()
{
    for (ref_ptr<IGPcmStream>& stream : m_streams)
        if (stream->IsPlaying())
            return true;
    return false;
}

void VeskScVoiceMng::StopAll(int32_t fadeMs)
{
    for (ref_ptr<IGPcmStream>& stream : m_streams) {
        // A negative fade time becomes 0.
        stream->SetFadeOutTime(uint32_t(std::max(fadeMs, 0)));
        stream->Stop();
    }
    // Emptied here, so IsPlaying is false afterwards.
    m_streams.clear();
}
