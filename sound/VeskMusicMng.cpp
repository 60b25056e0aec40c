/*
 * Plays background music as a list of channels with the newest at the front. The front channel is
 * the current track, and the rest are older tracks left to fade out. PlayFile, PlayStream and Play
 * (which looks a name up in m_names) each fade the current track, push a new channel and start it
 * through StartCurrent, which opens a new IGPcmStream from the device. Update runs after every
 * play request and once per frame; it removes each channel whose stream is missing or has stopped,
 * so failed and finished tracks leave the list. Volume, sub-volume and the enable switch act only
 * on the front channel's stream.
 */
#include "sound/VeskMusicMng.h"

#include <cstring>

namespace {

// Paths compare without regard to the case of ASCII letters; the trail
// byte of a double-byte character is never folded.
bool SamePathIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    // trail is set after a byte in 0x81–0x9F or 0xE0–0xFC, so the next byte compares exactly: 0x83
    // 0x41 against 0x83 0x61 gives false, while "A.WAV" against "a.wav" gives true.
    bool trail = false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (trail) {
            if (x != y)
                return false;
            trail = false;
            continue;
        }
        if (x != y) {
            if (x >= 'A' && x <= 'Z')
                x = static_cast<unsigned char>(x + 32);
            if (y >= 'A' && y <= 'Z')
                y = static_cast<unsigned char>(y + 32);
            if (x != y)
                return false;
        }
        trail = (x >= 0x81 && x <= 0x9F) || (x >= 0xE0 && x <= 0xFC);
    }
    return true;
}

} // namespace

VeskMusicMng::VeskMusicMng() = default;

VeskMusicMng::~VeskMusicMng()
{
    // Channels are cleared first, so their streams are released before the device that made them.
    m_channels.clear();
    m_names.clear();
    m_device.Release();
}

HRESULT VeskMusicMng::Init(IGPcmDevice* device)
{
    // Uninit runs first, so a second Init also forgets registered names and resets both volumes
    // and the enable switch.
    Uninit();
    // A null device leaves m_device empty, and every later start then fails in StartCurrent with
    // VESK_E_FAIL.
    if (device != nullptr)
        m_device = ref_ptr<IGPcmDevice>(device);
    return S_OK;
}

HRESULT VeskMusicMng::Uninit()
{
    m_device.Release();
    m_names.clear();
    m_channels.clear();
    m_volume = 0;
    m_subVolume = 0;
    m_enabled = true;
    return S_OK;
}

HRESULT VeskMusicMng::GetDevice(IGPcmDevice** out)
{
    if (out == nullptr)
        return VESK_E_FAIL;
    return m_device.CopyTo(out);
}

HRESULT VeskMusicMng::Register(const char* name, const char* path)
{
    // A null name is kept under the empty key, and registering a name again replaces its path.
    const std::string key = name != nullptr ? name : "";
    if (path != nullptr)
        m_names[key] = path;
    else
        m_names.erase(key);
    return S_OK;
}

HRESULT VeskMusicMng::Play(const char* name, bool loop, int32_t fadeInMs, int32_t fadeOutMs, int32_t startSample)
{
    auto it = m_names.find(name != nullptr ? name : "");
    // An unknown name stops the current track with fadeOutMs and returns the S_OK from Stop.
    if (it == m_names.end())
        return Stop(fadeOutMs);
    const std::string path = it->second;
    return PlayFile(path.c_str(), loop, fadeInMs, fadeOutMs, startSample);
}

void VeskMusicMng::DropOldChannels()
{
    // Channels are removed from the back, the oldest end. This runs before the new channel is
    // pushed, so the list holds at most three: the new track and two fading ones. With four
    // channels listed, two are dropped.
    while (m_channels.size() > 2)
        m_channels.pop_back();
}

HRESULT VeskMusicMng::PlayFile(const char* path, bool loop, int32_t fadeInMs, int32_t fadeOutMs, int32_t startSample)
{
    const std::string wanted = path != nullptr ? path : "";
    // Asking again for the current track does not restart it when the path is equal ignoring ASCII
    // case and the channel is not a stream channel; loop, fades and startSample are then ignored.
    // After Stop the front is inactive, so the same path starts over.
    if (!m_channels.empty() && m_channels.front().active &&
        SamePathIgnoringCase(m_channels.front().path, wanted) && !m_channels.front().source.IsValid()) {
        Update();
        return S_OK;
    }
    DropOldChannels();
    // This marks the old front inactive and fades its stream before the new channel takes the
    // front.
    Stop(fadeOutMs);
    MusicChannel channel;
    channel.loop = loop;
    channel.startSample = startSample;
    channel.path = wanted;
    m_channels.push_front(std::move(channel));
    const HRESULT hr = StartCurrent(fadeInMs);
    // The new channel is dropped here at once if its stream failed to open or start, along with
    // any finished old channels.
    Update();
    return hr;
}

HRESULT VeskMusicMng::PlayStream(IGStream* source, bool loop, int32_t fadeInMs, int32_t fadeOutMs,
                                 int32_t startSample)
{
    // Channels match by stream pointer, and a null source never matches.
    if (!m_channels.empty() && m_channels.front().active && m_channels.front().source.Get() == source &&
        source != nullptr) {
        Update();
        return S_OK;
    }
    DropOldChannels();
    Stop(fadeOutMs);
    MusicChannel channel;
    channel.loop = loop;
    channel.startSample = startSample;
    channel.source = ref_ptr<IGStream>(source);
    m_channels.push_front(std::move(channel));
    StartCurrent(fadeInMs);
    Update();
    // Unlike PlayFile, this ignores the result of StartCurrent.
    return S_OK;
}

HRESULT VeskMusicMng::StartCurrent(int32_t fadeInMs)
{
    if (m_channels.empty())
        return S_OK;
    // With music disabled, the new front gets no stream, so the following Update removes it, and
    // re-enabling does not bring that track back.
    if (!m_enabled) {
        FadeOutCurrent(0);
        return S_OK;
    }
    MusicChannel& current = m_channels.front();
    // A channel stopped with Stop is not restarted here, not even by SetEnable(true).
    if (!current.active)
        return S_OK;
    // The channel's earlier stream is released, so a restart begins again at startSample instead
    // of resuming.
    current.stream.Release();
    if (!m_device.IsValid())
        return VESK_E_FAIL;
    ref_ptr<IGPcmStream> stream;
    HRESULT hr = m_device->CreatePcmStream(stream.ReleaseAndGetAddressOf());
    if (hr < 0)
        return hr;
    hr = current.source.IsValid() ? stream->Open(current.source.Get(), nullptr)
                                  : stream->OpenFile(current.path.c_str(), nullptr);
    if (hr < 0)
        return hr;
    // The stream is stored only after it opened; on failure the channel keeps no stream and Update
    // drops it.
    current.stream = stream;
    // Example: a volume of -5000 and a sub-volume of -5000 give (5000 x 5000) / 10000 - 10000 =
    // -7500.
    stream->SetVolume(VolumeCombine(m_volume, m_subVolume));
    stream->SetFadeInTime(uint32_t(fadeInMs));
    stream->SetPosition(uint32_t(current.startSample));
    return stream->Play(current.loop);
}

void VeskMusicMng::FadeOutCurrent(int32_t fadeOutMs)
{
    if (m_channels.empty())
        return;
    // A counted copy keeps the stream alive across the calls below.
    ref_ptr<IGPcmStream> stream = m_channels.front().stream;
    // Only a stream that is still playing is faded: its fade-out time is set, then Stop is called.
    if (stream.IsValid() && stream->IsPlaying()) {
        stream->SetFadeOutTime(uint32_t(fadeOutMs));
        stream->Stop();
    }
}

HRESULT VeskMusicMng::Stop(int32_t fadeOutMs)
{
    if (m_channels.empty())
        return S_OK;
    // An inactive front makes IsPlaying report false at once and lets PlayFile restart the same
    // path; the channel stays listed until its stream stops.
    m_channels.front().active = false;
    FadeOutCurrent(fadeOutMs);
    return S_OK;
}

HRESULT VeskMusicMng::Update()
{
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        // Any channel goes when its stream is missing or not playing, the current one included, so
        // after a non-looping track ends the list empties.
        if (!it->stream.IsValid() || !it->stream->IsPlaying())
            it = m_channels.erase(it);
        else
            ++it;
    }
    return S_OK;
}

bool VeskMusicMng::IsPlaying()
{
    if (m_channels.empty())
        return false;
    const MusicChannel& current = m_channels.front();
    return current.active && current.stream.IsValid() && current.stream->IsPlaying();
}

HRESULT VeskMusicMng::SetVolume(int32_t volume) { return ChangeVolume(m_volume, volume); }

HRESULT VeskMusicMng::SetSubVolume(int32_t volume) { return ChangeVolume(m_subVolume, volume); }

// Both volumes meet in the playing stream; a change reaches it at once.
HRESULT VeskMusicMng::ChangeVolume(int32_t& slot, int32_t volume)
{
    if (volume == slot)
        return S_OK;
    slot = volume;
    // Only a current stream that is playing takes the new level. Older fading channels keep
    // theirs, and a later StartCurrent applies the level to its new stream.
    if (IsPlaying())
        m_channels.front().stream->SetVolume(VolumeCombine(m_volume, m_subVolume));
    return S_OK;
}

HRESULT VeskMusicMng::SetEnable(bool enable)
{
    if (enable == m_enabled)
        return S_OK;
    m_enabled = enable;
    // Both directions use a fixed 500 ms fade. Enabling restarts the front channel if it is still
    // listed and active; disabling fades its stream but leaves the channel active.
    if (enable)
        StartCurrent(500);
    else
        FadeOutCurrent(500);
    return S_OK;
}

HRESULT VeskMusicMng::GetLevel(PcmLevelInfo* info)
{
    // A null record gives 1, not an error code.
    if (info == nullptr)
        return 1;
    // With no current stream the record is left untouched. The front is used even when Stop made
    // it inactive and it is fading.
    if (m_channels.empty() || !m_channels.front().stream.IsValid())
        return S_OK;
    // A local record is filled and only the requested parts are copied back, so fields the caller
    // did not ask for keep their values.
    PcmLevelInfo level;
    level.flags = info->flags;
    m_channels.front().stream->GetLevel(&level);
    if (info->flags & PcmLevelChannels)
        info->channels = level.channels;
    if (info->flags & PcmLevelCurrent)
        std::memcpy(info->current, level.current, sizeof level.current);
    if (info->flags & PcmLevelMean) {
        std::memcpy(info->mean10, level.mean10, sizeof level.mean10);
        std::memcpy(info->mean50, level.mean50, sizeof level.mean50);
        std::memcpy(info->mean100, level.mean100, sizeof level.mean100);
    }
    if (info->flags & PcmLevelPeak) {
        std::memcpy(info->peak10, level.peak10, sizeof level.peak10);
        std::memcpy(info->peak50, level.peak50, sizeof level.peak50);
        std::memcpy(info->peak100, level.peak100, sizeof level.peak100);
    }
    if (info->flags & PcmLevelPosition)
        info->position = level.position;
    return S_OK;
}

int32_t VeskMusicMng::GetPosition()
{
    if (m_channels.empty() || !m_channels.front().stream.IsValid())
        return 0;
    PcmLevelInfo info;
    info.flags = PcmLevelPosition;
    // The position is in milliseconds; 0 comes back when GetLevel does not return S_OK.
    return GetLevel(&info) == S_OK ? info.position : 0;
}

int32_t VeskMusicMng::GetLength()
{
    if (m_channels.empty() || !m_channels.front().stream.IsValid())
        return 0;
    // Like GetLevel, this reports the front stream even when it is inactive.
    return m_channels.front().stream->GetLength();
}
