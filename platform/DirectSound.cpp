// The DirectSound objects over the mixer.
#include "platform/DirectSound.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/SoundMixer.h"
#include "platform/null/PulledSound.h"

namespace {

using platform_sound::MixVoice;
using platform_sound::SdlOutput;
using platform_sound::SoundMixer;

// Only Initialize reads this, so a change made through SetSoundOutputForTesting affects objects
// initialised afterwards and not ones already open.
SoundOutput g_output = SoundOutput::Device;
// This is the mixer of the one object initialised for pulled output, or null; PullSoundFrames
// mixes from it, and that object's destructor clears it.
SoundMixer* g_pulledMixer = nullptr;

class DirectSoundObject;

// Accepts PCM with one or two channels, 8 or 16 bits and a rate inside the DSBFREQUENCY range;
// nAvgBytesPerSec and cbSize are not checked.
bool FormatPlayable(const WAVEFORMATEX& f)
{
    if (f.wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (f.nChannels < 1 || f.nChannels > 2)
        return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16)
        return false;
    if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX)
        return false;
    // The block must be exactly one frame: stereo 16-bit gives 2 * 16 / 8 = 4, and mono 8-bit
    // gives 1.
    return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

// GetFormat of both buffer kinds: with no room given, says how much it needs.
HRESULT CopyFormatOut(const WAVEFORMATEX& have, WAVEFORMATEX* format, DWORD size, DWORD* written)
{
    if (!format) {
        if (!written)
            return DSERR_INVALIDPARAM;
        *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    // A caller's record shorter than 18 bytes receives a truncated prefix, and written reports the
    // bytes actually copied.
    const DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
    std::memcpy(format, &have, n);
    if (written)
        *written = n;
    return DS_OK;
}

// A secondary buffer keeps its samples in m_voice, which stays registered with the mixer for the
// buffer's whole life; every read or write of m_voice takes the mixer's mutex because the mixer
// may run on another thread.
class SoundBuffer final : public IDirectSoundBuffer {
public:
    SoundBuffer(DirectSoundObject* owner, SoundMixer* mixer, DWORD flags, const WAVEFORMATEX& format,
                DWORD bytes);
    ~SoundBuffer() override;

    ULONG AddRef() override { return ++m_count; }
    // At zero the object deletes itself; the destructor then unregisters the voice and releases
    // the device object.
    ULONG Release() override
    {
        const ULONG left = --m_count;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetCaps(DSBCAPS* caps) override
    {
        if (!caps || caps->dwSize < sizeof(DSBCAPS))
            return DSERR_INVALIDPARAM;
        // Reports the flags exactly as they were given at creation, unfiltered.
        caps->dwFlags = m_flags;
        caps->dwBufferBytes = m_bytes;
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override
    {
        std::lock_guard<std::mutex> lock(m_mixer->Mutex());
        // The position is fixed point with the frame index in the upper 32 bits; the fraction is
        // dropped and the frame is turned into bytes, so frame 250 with blockAlign 4 gives 1000.
        // The play and write cursors are the same value.
        const DWORD at = DWORD(m_voice.position >> 32) * m_format.nBlockAlign;
        if (play)
            *play = at;
        if (write)
            *write = at;
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override
    {
        return CopyFormatOut(m_format, format, size, written);
    }
    HRESULT GetVolume(LONG* volume) override { return ReadLevel(DSBCAPS_CTRLVOLUME, m_volume, volume); }
    HRESULT GetPan(LONG* pan) override { return ReadLevel(DSBCAPS_CTRLPAN, m_pan, pan); }
    HRESULT GetFrequency(DWORD* frequency) override
    {
        if (!(m_flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        if (!frequency)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Mutex());
        *frequency = m_voice.rate;
        return DS_OK;
    }
    HRESULT GetStatus(DWORD* status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Mutex());
        *status = m_voice.playing ? (DSBSTATUS_PLAYING | (m_voice.looping ? DSBSTATUS_LOOPING : 0)) : 0;
        return DS_OK;
    }
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                 DWORD* secondBytes, DWORD) override
    {
        // Only one lock may be open at a time; offset must lie inside the buffer and bytes may be
        // at most the whole buffer, so the wrapped tail never exceeds the bytes before offset.
        if (!first || !firstBytes || m_locked || offset >= m_bytes || bytes == 0 || bytes > m_bytes)
            return DSERR_INVALIDPARAM;
        // Example: a 1000-byte buffer locked at 900 for 300 bytes gives head 100 and tail 200, and
        // the copy holds buffer bytes 900..999 followed by 0..199.
        const DWORD head = std::min(bytes, m_bytes - offset);
        const DWORD tail = bytes - head;
        if (tail > 0 && (!second || !secondBytes))
            return DSERR_INVALIDPARAM;
        m_lockOffset = offset;
        // The caller writes into this private copy rather than into the mixed samples, and Unlock
        // copies it back under the mutex.
        m_copy.assign(bytes, 0);
        {
            std::lock_guard<std::mutex> lock(m_mixer->Mutex());
            std::memcpy(m_copy.data(), m_voice.data.data() + offset, head);
            if (tail > 0)
                std::memcpy(m_copy.data() + head, m_voice.data.data(), tail);
        }
        *first = m_copy.data();
        *firstBytes = head;
        if (second)
            *second = tail > 0 ? m_copy.data() + head : nullptr;
        if (secondBytes)
            *secondBytes = tail;
        m_locked = true;
        return DS_OK;
    }
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) override
    {
        // For the first piece, only the pointer handed out by Lock is accepted.
        if (!m_locked || first != m_copy.data())
            return DSERR_INVALIDPARAM;
        const DWORD head = std::min<DWORD>(firstBytes, DWORD(m_copy.size()));
        // The first piece never writes past the buffer's end, whatever firstBytes says; in the
        // example above headRoom is 100.
        const DWORD headRoom = std::min<DWORD>(head, m_bytes - m_lockOffset);
        DWORD tail = 0;
        // The second piece is written back only when it is the pointer Lock gave out, at copy +
        // headRoom, and it is clamped to the rest of the copy; otherwise only the first piece
        // lands.
        if (second != nullptr && second == m_copy.data() + headRoom)
            tail = std::min<DWORD>(secondBytes, DWORD(m_copy.size()) - headRoom);
        {
            std::lock_guard<std::mutex> lock(m_mixer->Mutex());
            std::memcpy(m_voice.data.data() + m_lockOffset, m_copy.data(), headRoom);
            if (tail > 0)
                std::memcpy(m_voice.data.data(), m_copy.data() + headRoom, tail);
        }
        m_locked = false;
        // Clearing and shrinking frees the copy, so a large lock does not keep its memory after
        // Unlock.
        m_copy.clear();
        m_copy.shrink_to_fit();
        return DS_OK;
    }
    HRESULT Play(DWORD, DWORD, DWORD flags) override
    {
        std::lock_guard<std::mutex> lock(m_mixer->Mutex());
        // Calling Play on a buffer that is already playing only changes whether it loops; the
        // window is reset only when playback starts. The position is not reset, so Play after Stop
        // carries on from where playback stopped.
        if (!m_voice.playing)
            m_voice.window.valid = false;
        m_voice.looping = (flags & DSBPLAY_LOOPING) != 0;
        m_voice.playing = true;
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD position) override
    {
        if (position >= m_bytes)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Mutex());
        // Rounds down to a whole frame and clears the fraction: 1001 with blockAlign 4 becomes
        // frame 250, which is byte 1000.
        m_voice.position = uint64_t(position / m_format.nBlockAlign) << 32;
        m_voice.window.valid = false;
        return DS_OK;
    }
    // A secondary buffer's format is fixed when the buffer is created.
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
    HRESULT SetVolume(LONG volume) override
    {
        return WriteLevel(DSBCAPS_CTRLVOLUME, DSBVOLUME_MIN, DSBVOLUME_MAX, volume, m_volume);
    }
    HRESULT SetPan(LONG pan) override { return WriteLevel(DSBCAPS_CTRLPAN, DSBPAN_LEFT, DSBPAN_RIGHT, pan, m_pan); }
    HRESULT SetFrequency(DWORD frequency) override
    {
        if (!(m_flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        // DSBFREQUENCY_ORIGINAL (0) is replaced by the rate of the buffer's format before the
        // range check.
        if (frequency == DSBFREQUENCY_ORIGINAL)
            frequency = m_format.nSamplesPerSec;
        if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)
            return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> lock(m_mixer->Mutex());
        m_voice.rate = frequency;
        return DS_OK;
    }
    HRESULT Stop() override
    {
        std::lock_guard<std::mutex> lock(m_mixer->Mutex());
        // The position is kept; see Play.
        m_voice.playing = false;
        m_voice.window.valid = false;
        return DS_OK;
    }

private:
    // Volume and pan: each needs its control flag and stays within its range.
    HRESULT ReadLevel(DWORD control, LONG have, LONG* out) const
    {
        if (!(m_flags & control))
            return DSERR_CONTROLUNAVAIL;
        if (!out)
            return DSERR_INVALIDPARAM;
        *out = have;
        return DS_OK;
    }
    // The level is stored only after the control flag and range checks pass; both channel gains
    // are then recomputed from the volume and the pan.
    HRESULT WriteLevel(DWORD control, LONG lowest, LONG highest, LONG level, LONG& into)
    {
        if (!(m_flags & control))
            return DSERR_CONTROLUNAVAIL;
        if (level < lowest || level > highest)
            return DSERR_INVALIDPARAM;
        into = level;
        UpdateGains();
        return DS_OK;
    }

    void UpdateGains()
    {
        // The pan lowers the far side only.
        const int64_t left = int64_t(m_volume) - (m_pan > 0 ? m_pan : 0);
        // Positive pan attenuates the left channel and negative pan the right: volume -1000 with
        // pan 2000 gives left -3000 and right -1000.
        const int64_t right = int64_t(m_volume) + (m_pan < 0 ? m_pan : 0);
        const float gl = platform_sound::GainOfLevel(left);
        const float gr = platform_sound::GainOfLevel(right);
        // The gains are computed before the lock is taken, so the mutex covers only the two
        // stores.
        std::lock_guard<std::mutex> lock(m_mixer->Mutex());
        m_voice.gainLeft = gl;
        m_voice.gainRight = gr;
    }

    // Starts at zero; the creator's AddRef makes it one.
    ULONG m_count = 0;
    // This buffer counts the owner once, which keeps the device object and its mixer alive while
    // the voice is registered.
    DirectSoundObject* m_owner;
    SoundMixer* m_mixer;
    DWORD m_flags;
    WAVEFORMATEX m_format;
    DWORD m_bytes;
    LONG m_volume = 0;
    LONG m_pan = 0;
    MixVoice m_voice;
    // True between a successful Lock and its Unlock; m_lockOffset and m_copy are meaningful only
    // during that time.
    bool m_locked = false;
    DWORD m_lockOffset = 0;
    std::vector<uint8_t> m_copy;
};

// The primary buffer: it takes its format and nothing else matters.
class PrimaryBuffer final : public IDirectSoundBuffer {
public:
    ULONG AddRef() override { return ++m_count; }
    ULONG Release() override
    {
        const ULONG left = --m_count;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetCaps(DSBCAPS* caps) override
    {
        if (!caps)
            return DSERR_INVALIDPARAM;
        caps->dwFlags = DSBCAPS_PRIMARYBUFFER;
        caps->dwBufferBytes = 0;
        return DS_OK;
    }
    HRESULT GetCurrentPosition(DWORD*, DWORD*) override { return DSERR_INVALIDCALL; }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override
    {
        return CopyFormatOut(m_format, format, size, written);
    }
    HRESULT GetVolume(LONG*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetPan(LONG*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetFrequency(DWORD*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetStatus(DWORD* status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
        return DS_OK;
    }
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_INVALIDCALL; }
    // Play and Stop succeed and change nothing.
    HRESULT Play(DWORD, DWORD, DWORD) override { return DS_OK; }
    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
    HRESULT SetFormat(const WAVEFORMATEX* format) override
    {
        if (!format)
            return DSERR_INVALIDPARAM;
        // Any format is stored without a check; only GetFormat returns it.
        m_format = *format;
        return DS_OK;
    }
    HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Stop() override { return DS_OK; }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }

private:
    // The destructor is private, so the object is deleted only through Release.
    ~PrimaryBuffer() override = default;
    ULONG m_count = 0;
    // 44.1 kHz 16-bit stereo: frames are 4 bytes, and 44100 * 4 = 176400 bytes a second.
    WAVEFORMATEX m_format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
};

class DirectSoundObject final : public IDirectSound {
public:
    ULONG AddRef() override { return ++m_count; }
    ULONG Release() override
    {
        const ULONG left = --m_count;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) override
    {
        // dwSize must cover at least the first four DWORD fields, and aggregation through outer is
        // refused.
        if (!desc || !out || outer || desc->dwSize < sizeof(DWORD) * 4)
            return DSERR_INVALIDPARAM;
        if (!m_initialized)
            return DSERR_UNINITIALIZED;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            // A primary buffer takes neither a size nor a format.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat)
                return DSERR_INVALIDPARAM;
            auto* primary = new PrimaryBuffer;
            // Each new buffer starts counted once for the caller.
            primary->AddRef();
            *out = primary;
            return DS_OK;
        }
        if (!desc->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        // The format is copied, so the caller's record need not outlive the call.
        const WAVEFORMATEX format = *desc->lpwfxFormat;
        if (!FormatPlayable(format))
            return DSERR_BADFORMAT;
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        // The buffer gets a raw pointer to this object's mixer and keeps the mixer alive by
        // counting this object.
        auto* buffer = new SoundBuffer(this, m_mixer.get(), desc->dwFlags, format, desc->dwBufferBytes);
        buffer->AddRef();
        *out = buffer;
        return DS_OK;
    }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return m_initialized ? DS_OK : DSERR_UNINITIALIZED; }
    HRESULT Initialize(const void* device) override
    {
        // Only the default device, given as null, is supported.
        if (device)
            return DSERR_NODRIVER;
        if (m_initialized)
            return DSERR_ALREADYINITIALIZED;
        switch (g_output) {
        case SoundOutput::None:
            return DSERR_NODRIVER;
        case SoundOutput::Pulled:
            // Only one object at a time may use pulled output; a second object gets DSERR_NODRIVER
            // until the first is destroyed.
            if (g_pulledMixer)
                return DSERR_NODRIVER;
            g_pulledMixer = m_mixer.get();
            m_pulled = true;
            break;
        case SoundOutput::Device:
            m_sdl = platform_sound::OpenSdlOutput(m_mixer.get());
            if (!m_sdl)
                return DSERR_NODRIVER;
            break;
        }
        // This is set only on success, so a failed Initialize can be tried again.
        m_initialized = true;
        return DS_OK;
    }

private:
    ~DirectSoundObject()
    {
        if (m_sdl)
            platform_sound::CloseSdlOutput(m_sdl);
        // Clears the global only if it still names this object's mixer.
        if (m_pulled && g_pulledMixer == m_mixer.get())
            g_pulledMixer = nullptr;
    }

    ULONG m_count = 0;
    bool m_initialized = false;
    bool m_pulled = false;
    SdlOutput* m_sdl = nullptr;
    // Each object owns its mixer, and buffers reach it through raw pointers.
    std::unique_ptr<SoundMixer> m_mixer = std::make_unique<SoundMixer>();

    friend class SoundBuffer;
};

SoundBuffer::SoundBuffer(DirectSoundObject* owner, SoundMixer* mixer, DWORD flags, const WAVEFORMATEX& format,
                         DWORD bytes)
    : m_owner(owner), m_mixer(mixer), m_flags(flags), m_format(format), m_bytes(bytes)
{
    // The mixer belongs to the device object: keep it alive.
    m_owner->AddRef();
    // The buffer is filled with silence: 8-bit samples are unsigned with their midpoint at 0x80,
    // and 16-bit samples are signed with silence at zero.
    m_voice.data.assign(bytes, format.wBitsPerSample == 8 ? 0x80 : 0);
    m_voice.channels = format.nChannels;
    m_voice.bits = format.wBitsPerSample;
    m_voice.blockAlign = format.nBlockAlign;
    // Rounds down to whole frames: 1002 bytes with blockAlign 4 give 250 frames.
    m_voice.frames = bytes / format.nBlockAlign;
    m_voice.rate = format.nSamplesPerSec;
    std::lock_guard<std::mutex> lock(m_mixer->Mutex());
    // From here the mixer holds a pointer to m_voice, which the destructor removes.
    m_mixer->AddVoice(&m_voice);
}

SoundBuffer::~SoundBuffer()
{
    {
        std::lock_guard<std::mutex> lock(m_mixer->Mutex());
        // The voice is removed before the owner is released, because that release may destroy the
        // mixer.
        m_mixer->RemoveVoice(&m_voice);
    }
    m_owner->Release();
}

} // namespace

HRESULT CoInitialize(void*)
{
    // Returns 0 with nothing to set up.
    return 0;
}

HRESULT CreateDirectSound(IDirectSound** out)
{
    if (!out)
        return DSERR_INVALIDPARAM;
    // The object starts uninitialised: CreateSoundBuffer and SetCooperativeLevel answer
    // DSERR_UNINITIALIZED until Initialize succeeds.
    auto* object = new DirectSoundObject;
    object->AddRef();
    *out = object;
    return DS_OK;
}

void SetSoundOutputForTesting(SoundOutput output)
{
    g_output = output;
}

bool PullSoundFrames(int16_t* out, uint32_t frames)
{
    // Returns false, leaving out unwritten, when no object is initialised for pulled output.
    if (!g_pulledMixer)
        return false;
    g_pulledMixer->Mix(out, frames);
    return true;
}
