// Sound output in the shape of DirectSound, as far as the sound device and
// its sounds use it: one device object, a primary buffer whose format is
// accepted and ignored, and secondary buffers of PCM that are mixed into
// one 44.1 kHz 16-bit stereo output.
//
// A secondary buffer holds 8-bit unsigned or 16-bit signed PCM, one or two
// channels, 100 to 200000 Hz; anything else is refused. It plays once or
// loops; volume, pan and frequency answer DSERR_CONTROLUNAVAIL unless the
// buffer was asked for with the matching control flag. Lock hands out a
// copy of the region (two pieces when it wraps) that Unlock writes back, so
// the mixer can run on another thread.
//
// Output: with the program's back end an SDL audio device pulls the mixer
// on its own thread; with the hand-pulled back end (platform/null/
// PulledSound.h) tests pull exact samples. Without any device Initialize
// fails. Objects count references; the creator's reference is released
// with Release. Calls come from the main thread.
#pragma once

#include <cstdint>

#include "platform/Win32Types.h"

#pragma pack(push, 2)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

#define WAVE_FORMAT_PCM 1u

struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
};

struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};

#define DSBCAPS_PRIMARYBUFFER 0x00000001u
#define DSBCAPS_STATIC 0x00000002u
#define DSBCAPS_LOCSOFTWARE 0x00000008u
#define DSBCAPS_CTRLFREQUENCY 0x00000020u
#define DSBCAPS_CTRLPAN 0x00000040u
#define DSBCAPS_CTRLVOLUME 0x00000080u
#define DSBCAPS_GLOBALFOCUS 0x00008000u

#define DSBPLAY_LOOPING 0x00000001u
#define DSBSTATUS_PLAYING 0x00000001u
#define DSBSTATUS_LOOPING 0x00000004u
#define DSSCL_PRIORITY 2u

#define DSBVOLUME_MIN (-10000)
#define DSBVOLUME_MAX 0
#define DSBPAN_LEFT (-10000)
#define DSBPAN_RIGHT 10000
#define DSBFREQUENCY_ORIGINAL 0u
#define DSBFREQUENCY_MIN 100u
#define DSBFREQUENCY_MAX 200000u
#define DSBSIZE_MIN 4u
#define DSBSIZE_MAX 0x0FFFFFFFu

#define DS_OK ((HRESULT)0)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001Eu)
#define DSERR_INVALIDPARAM ((HRESULT)0x80070057u)
#define DSERR_INVALIDCALL ((HRESULT)0x88780032u)
#define DSERR_BADFORMAT ((HRESULT)0x88780064u)
#define DSERR_NODRIVER ((HRESULT)0x88780078u)
#define DSERR_ALREADYINITIALIZED ((HRESULT)0x88780082u)
#define DSERR_UNINITIALIZED ((HRESULT)0x887800AAu)

struct IDirectSoundUnknown {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IDirectSoundUnknown() = default;
};

struct IDirectSoundBuffer : IDirectSoundUnknown {
    virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
    // Byte offsets of the play cursor and of the first byte it is safe to
    // write (either may be null).
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    // With format null, *written receives the size the record needs.
    virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // Hands out bytes starting at offset (wrapping at the end of the buffer
    // into a second piece); the pieces are copies that Unlock writes back.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                         DWORD* secondBytes, DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) = 0;
};

struct IDirectSound : IDirectSoundUnknown {
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    // Opens the output; device must be null (the default device).
    virtual HRESULT Initialize(const void* device) = 0;
};

// COM start for the thread: nothing to do here. 0.
HRESULT CoInitialize(void* reserved);
// A new, uninitialised DirectSound object, counted once for the caller.
HRESULT CreateDirectSound(IDirectSound** out);
