/*
 * Keeps registered effects in m_registered and every current start in m_playing, keyed by play id.
 * StartSlot gives a start its play id, sets its volume, plays it and records it; StopSlot marks it
 * unused, stops it and removes it. Update, once per frame, advances m_frame, drops finished
 * non-looping starts and clears the per-frame start guard. Init must come before Register for
 * slots to get sounds.
 */
#include "sound/VeskSeMng.h"

#include "sound/IGPcmMem.h"
#include "sound/IGPcmStream.h"

VeskSeMng::VeskSeMng() = default;

VeskSeMng::~VeskSeMng()
{
    Uninit();
}

HRESULT VeskSeMng::Init(IGPcmDevice* device)
{
    Uninit();
    if (device != nullptr)
        m_device = ref_ptr<IGPcmDevice>(device);
    return S_OK;
}

HRESULT VeskSeMng::Uninit()
{
    m_nextPlayId = 0;
    m_frame = 1;
    m_volume = 0;
    m_defaultVolume = 0;
    m_enabled = true;
    // Registered entries survive; only plays, device and settings are reset.
    m_playing.clear();
    m_device.Release();
    return S_OK;
}

HRESULT VeskSeMng::GetDevice(IGPcmDevice** out)
{
    if (out == nullptr)
        return VESK_E_FAIL;
    return m_device.CopyTo(out);
}

HRESULT VeskSeMng::Register(int32_t id, const char* path, int32_t count)
{
    // operator[] reuses an existing entry, so registering an id again replaces its path and slots.
    Entry& entry = m_registered[id];
    entry.slots.clear();
    entry.path = path != nullptr ? path : "";
    if (count < 1)
        count = 1;
    for (int32_t i = 0; i < count; ++i)
        entry.slots.push_back(ref_ptr<PlayingInfo>(new PlayingInfo));
    if (!m_device.IsValid())
        return S_OK;
    ref_ptr<IGPcmMem> first;
    // A device or buffer failure still returns S_OK, leaving slots without sounds.
    if (m_device->CreatePcmMem(first.ReleaseAndGetAddressOf()) < 0)
        return S_OK;
    first->CreateSoundBufferFromFile(entry.path.c_str(), nullptr);
    entry.slots[0]->sound = ref_ptr<IGPcmBase>(first);
    for (int32_t i = 1; i < count; ++i) {
        ref_ptr<IGPcmMem> copy;
        // A failed copy leaves the slot without a sound; every use checks.
        if (first->Duplicate(copy.ReleaseAndGetAddressOf()) >= 0 && copy.IsValid())
            entry.slots[size_t(i)]->sound = ref_ptr<IGPcmBase>(copy);
    }
    return S_OK;
}

HRESULT VeskSeMng::Update()
{
    ++m_frame;
    for (auto it = m_playing.begin(); it != m_playing.end();) {
        ref_ptr<PlayingInfo> info = it->second;
        // The iterator moves on before StopSlot, which erases the current element and would
        // invalidate it.
        ++it;
        // Looping starts are never dropped here; they stay until stopped.
        if (!info->loop && (!info->sound.IsValid() || !info->sound->IsPlaying()))
            StopSlot(info);
    }
    for (auto& [id, entry] : m_registered)
        entry.startedThisFrame = false;
    return S_OK;
}

HRESULT VeskSeMng::PlayFile(const char* path, bool loop, int32_t* playId)
{
    if (playId)
        *playId = -1;
    if (!HasFreeVoice())
        return VESK_E_FAIL;
    ref_ptr<PlayingInfo> info(new PlayingInfo);
    info->loop = loop;
    info->inUse = true;
    info->volume = m_defaultVolume;
    if (!m_device.IsValid())
        return VESK_E_FAIL;
    ref_ptr<IGPcmStream> stream;
    HRESULT hr = m_device->CreatePcmStream(stream.ReleaseAndGetAddressOf());
    if (hr < 0)
        return hr;
    hr = stream->OpenFile(path, nullptr);
    if (hr < 0)
        return hr;
    info->sound = ref_ptr<IGPcmBase>(stream);
    return StartSlot(info, playId);
}

HRESULT VeskSeMng::Play(int32_t id, bool loop, int32_t* playId)
{
    if (playId)
        *playId = -1;
    auto found = m_registered.find(id);
    if (found == m_registered.end())
        return VESK_E_FAIL;
    Entry& entry = found->second;
    // A looping registered effect plays as a new stream by path, bypassing the slots and the
    // once-per-frame guard.
    if (loop)
        return PlayFile(entry.path.c_str(), true, playId);
    // A second non-looping request for the same id in one frame starts nothing and returns S_OK
    // with play id -1.
    if (entry.startedThisFrame)
        return S_OK;
    entry.startedThisFrame = true;
    ref_ptr<PlayingInfo> oldest;
    for (const ref_ptr<PlayingInfo>& slot : entry.slots) {
        if (!slot->inUse) {
            // The voice limit is checked only for a free slot; taking over a busy slot reuses its
            // voice.
            if (!HasFreeVoice())
                return VESK_E_FAIL;
            slot->volume = m_defaultVolume;
            return StartSlot(slot, playId);
        }
        // The busy slot with the smallest start frame is remembered: with busy slots started at
        // frames 5 and 3, the one from frame 3 is taken over.
        if (!oldest.IsValid() || uint32_t(slot->startFrame) < uint32_t(oldest->startFrame))
            oldest = slot;
    }
    // Reached only for an entry with no slots.
    if (!oldest.IsValid())
        return S_OK;
    // The taken-over start loses its old play id; StartSlot gives it a new one.
    StopSlot(oldest);
    return StartSlot(oldest, playId);
}

HRESULT VeskSeMng::StartSlot(const ref_ptr<PlayingInfo>& info, int32_t* playId)
{
    info->startFrame = m_frame;
    info->inUse = true;
    // Play ids rise by one per start, from 0 after Uninit.
    info->playId = m_nextPlayId++;
    // When disabled the start is still recorded with a play id but stays silent; Update drops it
    // if it is not looping.
    if (m_enabled && info->sound.IsValid()) {
        info->sound->SetVolume(VolumeCombine(m_volume, info->volume));
        info->sound->Play(info->loop);
    }
    m_playing[info->playId] = info;
    if (playId)
        *playId = info->playId;
    return S_OK;
}

void VeskSeMng::StopSlot(const ref_ptr<PlayingInfo>& info)
{
    ref_ptr<PlayingInfo> keep = info; // the map may hold the last reference
    keep->inUse = false;
    if (keep->sound.IsValid() && keep->sound->IsPlaying())
        keep->sound->Stop();
    m_playing.erase(keep->playId);
}

HRESULT VeskSeMng::Stop(int32_t playId)
{
    auto it = m_playing.find(playId);
    if (it != m_playing.end()) {
        ref_ptr<PlayingInfo> info = it->second;
        StopSlot(info);
    }
    return S_OK;
}

bool VeskSeMng::IsPlaying(int32_t playId)
{
    auto it = m_playing.find(playId);
    if (it == m_playing.end() || !it->second->sound.IsValid())
        return false;
    return it->second->sound->IsPlaying();
}

HRESULT VeskSeMng::StopRegistered(int32_t id)
{
    auto found = m_registered.find(id);
    if (found == m_registered.end())
        return VESK_E_FAIL;
    // Every slot is stopped, idle ones too; erasing their stale play ids finds nothing.
    const auto slots = found->second.slots;
    for (const ref_ptr<PlayingInfo>& slot : slots)
        StopSlot(slot);
    return S_OK;
}

bool VeskSeMng::IsRegisteredPlaying(int32_t id)
{
    auto found = m_registered.find(id);
    if (found == m_registered.end())
        return false;
    for (const ref_ptr<PlayingInfo>& slot : found->second.slots)
        if (slot->sound.IsValid() && slot->sound->IsPlaying())
            return true;
    return false;
}

HRESULT VeskSeMng::StopAll()
{
    // Stop always erases the first entry, so the loop shrinks the map until it is empty.
    while (!m_playing.empty())
        Stop(m_playing.begin()->first);
    return S_OK;
}

HRESULT VeskSeMng::SetVolume(int32_t volume)
{
    // An unchanged volume returns early without touching any sound.
    if (volume == m_volume)
        return S_OK;
    m_volume = volume;
    // Only recorded starts are updated; idle slots get the new master volume when StartSlot next
    // runs.
    for (auto& [playId, info] : m_playing)
        if (info->sound.IsValid())
            info->sound->SetVolume(VolumeCombine(volume, info->volume));
    return S_OK;
}

HRESULT VeskSeMng::SetPlayVolume(int32_t playId, int32_t volume)
{
    auto it = m_playing.find(playId);
    // An unknown play id is ignored with S_OK.
    if (it == m_playing.end())
        return S_OK;
    it->second->volume = volume;
    if (it->second->sound.IsValid())
        it->second->sound->SetVolume(VolumeCombine(m_volume, volume));
    return S_OK;
}

int32_t VeskSeMng::GetPlayVolume(int32_t playId)
{
    auto it = m_playing.find(playId);
    if (it == m_playing.end() || !it->second->sound.IsValid())
        return 0;
    // Returns the sound's combined volume, not the per-play volume stored by SetPlayVolume.
    return it->second->sound->GetVolume();
}

HRESULT VeskSeMng::SetPlayPan(int32_t playId, int32_t pan)
{
    auto it = m_playing.find(playId);
    if (it != m_playing.end() && it->second->sound.IsValid())
        it->second->sound->SetPan(pan);
    return S_OK;
}

size_t VeskSeMng::SlotCountForTesting(int32_t id) const
{
    auto found = m_registered.find(id);
    return found == m_registered.end() ? 0 : found->second.slots.size();
}

IGPcmBase* VeskSeMng::SlotSoundForTesting(int32_t id, size_t slot) const
{
    auto found = m_registered.find(id);
    if (found == m_registered.end() || slot >= found->second.slots.size())
        return nullptr;
    return found->second.slots[slot]->sound.Get();
}
