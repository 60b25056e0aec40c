/*
 * Runs the sound output. Init creates the DirectSound object and a primary buffer, then a 50 ms
 * window timer whose messages drive the root job; Uninit stops every live sound and undoes the
 * rest. Memory and streamed sounds are entered in m_sounds when created and leave it through
 * RemoveSound. Without an output object, null sounds are handed out and not entered. Every sound's
 * level passes through VolumeCombine with the master level.
 */
#include "sound/VeskPcmDevice.h"

#include <algorithm>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "platform/Timer.h"
#include "platform/Window.h"
#include "sound/VeskNullPcm.h"
#include "sound/VeskPcmMem.h"
#include "sound/VeskPcmStream.h"

// Levels run from 0 (full) down to -10000 (silent) and combine as scales of 10000: -5000 with
// -5000 gives 5000*5000/10000 - 10000 = -7500, and 0 with any level leaves that level.
int32_t VolumeCombine(int32_t a, int32_t b)
{
    // Worked in 64 bits: levels outside the range must not overflow.
    const int64_t merged = (int64_t(a) + 10000) * (int64_t(b) + 10000) / 10000 - 10000;
    return int32_t(std::clamp<int64_t>(merged, -10000, 0));
}

VeskPcmDevice::VeskPcmDevice() = default;

VeskPcmDevice::~VeskPcmDevice()
{
    Uninit();
}

HRESULT VeskPcmDevice::Init(IGWindow* window)
{
    m_window = ref_ptr<IGWindow>(window);
    m_primary.Release();
    m_directSound.Release();
    CoInitialize(nullptr);
    // Each failed step calls Uninit so no half-built output object remains, and Init reports
    // failure.
    if (CreateDirectSound(m_directSound.ReleaseAndGetAddressOf()) < 0 || !m_directSound) {
        Uninit();
        return VESK_E_FAIL;
    }
    if (m_directSound->Initialize(nullptr) < 0) {
        Uninit();
        return VESK_E_FAIL;
    }
    HWND hwnd = m_window.IsValid() ? m_window->GetHandle() : nullptr;
    if (m_directSound->SetCooperativeLevel(hwnd, DSSCL_PRIORITY) < 0) {
        Uninit();
        return VESK_E_FAIL;
    }
    DSBUFFERDESC desc{};
    desc.dwSize = 20;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    // If the primary buffer cannot be made, Uninit drops the output, so later sounds are null
    // sounds; Init itself still goes on.
    if (CreateSoundBuffer(&desc, m_primary.ReleaseAndGetAddressOf()) >= 0)
        SetPrimaryFormat(16, 44100, 2);
    else
        Uninit();

    // The callback is hooked into the window's messages; the timer set below posts WM_TIMER to
    // that same window.
    m_callback = MakeMemberCallback(&VeskPcmDevice::OnTimerMessage, this);
    if (m_window.IsValid())
        m_window->AddMessageCallback(m_callback.Get());
    if (hwnd != nullptr)
        m_timer = uint32_t(SetTimer(hwnd, 0, 50, nullptr));
    // The root job that every stream's feeding job is attached under; PlayEx fails while it is
    // missing.
    CreateInstance(CLSID_VeskRootJob, &m_rootJob);
    return S_OK;
}

LRESULT VeskPcmDevice::OnTimerMessage(HWND, UINT message, WPARAM, LPARAM, VeskWindowCallbackInfo&)
{
    // Any timer of the window counts: the id is not checked.
    if (message == WM_TIMER && m_rootJob.IsValid())
        m_rootJob->UpdateFrame();
    return 0;
}

HRESULT VeskPcmDevice::Uninit()
{
    // Stop may make a sound release others; walk a copy.
    const auto sounds = m_sounds;
    for (const auto& entry : sounds) {
        // Sounds already removed by an earlier Stop are skipped.
        if (m_sounds.count(entry.first))
            entry.second->Stop();
    }
    m_rootJob.Release();
    // The timer was set with id 0; SetTimer's result is not its id.
    if (m_timer != 0) {
        KillTimer(m_window.IsValid() ? m_window->GetHandle() : nullptr, 0);
        m_timer = 0;
    }
    if (m_window.IsValid() && m_callback.IsValid())
        m_window->RemoveMessageCallback(m_callback.Get());
    m_primary.Release();
    m_directSound.Release();
    return S_OK;
}

HRESULT VeskPcmDevice::SetPrimaryFormat(int32_t bits, int32_t rate, int32_t channels)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = WORD(channels);
    format.nSamplesPerSec = DWORD(rate);
    // 16-bit stereo gives 4-byte frames and 44100*4 = 176,400 bytes per second.
    format.nBlockAlign = WORD(bits / 8 * channels);
    format.nAvgBytesPerSec = DWORD(rate) * format.nBlockAlign;
    format.wBitsPerSample = WORD(bits);
    format.cbSize = 18;
    if (m_primary)
        m_primary->SetFormat(&format);
    return S_OK;
}

HRESULT VeskPcmDevice::SetVolume(int32_t volume)
{
    // An unchanged level needs nothing done. Otherwise each live sound applies its own level
    // again, which combines with the new master level.
    if (volume == m_masterVolume)
        return S_OK;
    m_masterVolume = volume;
    const auto sounds = m_sounds;
    for (const auto& entry : sounds) {
        if (m_sounds.count(entry.first))
            entry.second->SetVolume(entry.second->GetVolume());
    }
    return S_OK;
}

HRESULT VeskPcmDevice::CreatePcmMem(IGPcmMem** out)
{
    if (out == nullptr)
        return VESK_E_FAIL;
    IGPcmMem* sound;
    // Without output, a null sound stands in and is not entered in m_sounds.
    if (!m_directSound) {
        sound = new VeskNullPcmMem;
    } else {
        auto* mem = new VeskPcmMem(this);
        m_sounds[mem] = mem;
        sound = mem;
    }
    // The caller receives one reference and owns it.
    sound->AddRef();
    *out = sound;
    return S_OK;
}

HRESULT VeskPcmDevice::CreatePcmStream(IGPcmStream** out)
{
    if (out == nullptr)
        return VESK_E_FAIL;
    IGPcmStream* sound;
    if (!m_directSound) {
        sound = new VeskNullPcmStream;
    } else {
        auto* stream = new VeskPcmStream(this);
        m_sounds[stream] = stream;
        sound = stream;
    }
    sound->AddRef();
    *out = sound;
    return S_OK;
}

HRESULT VeskPcmDevice::CreateSoundBuffer(DSBUFFERDESC* desc, IDirectSoundBuffer** out)
{
    if (!m_directSound)
        return DSERR_UNINITIALIZED;
    // Every buffer made here is forced to software mixing and loses the static flag, whatever the
    // caller asked for.
    if (desc != nullptr)
        desc->dwFlags = (desc->dwFlags & ~DSBCAPS_STATIC) | DSBCAPS_LOCSOFTWARE;
    return m_directSound->CreateSoundBuffer(desc, out, nullptr);
}

void VeskPcmDevice::RemoveSound(IGPcmBase* sound)
{
    // Erasing a sound that is not in the map does nothing.
    m_sounds.erase(sound);
}
