// Format conversion in the shape of the Audio Compression Manager, as far as
// the sound decoder uses it: local drivers (which never load here: codec
// modules of the other system are not supported) and two built-in codecs
// that turn a compressed WAVE format into 16-bit PCM:
//   IMA ADPCM (tag 0x11): 4 bits per sample, one or two channels, blocks of
//     a multiple of 4 x channels bytes;
//   Ogg Vorbis (tag 0x674F): the data is one whole Ogg Vorbis stream; the
//     output has the channels and rate of the format record.
// A codec tells how many source bytes it used, may keep decoded samples
// that did not fit for the next call (a call with no source bytes drains
// them), and starts afresh when its stream begins again.
#pragma once

#include <cstdint>

#include "platform/DirectSound.h"
#include "platform/Win32Types.h"

typedef struct HACMDRIVERID__* HACMDRIVERID;
typedef struct HACMDRIVER__* HACMDRIVER;
typedef struct HACMSTREAM__* HACMSTREAM;
typedef UINT MMRESULT;

#define WAVE_FORMAT_IMA_ADPCM 0x0011u
#define WAVE_FORMAT_OGG_VORBIS 0x674Fu

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_ERROR 1u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_NOTSUPPORTED 8u
#define MMSYSERR_INVALFLAG 10u
#define MMSYSERR_INVALPARAM 11u
#define ACMERR_NOTPOSSIBLE 512u
#define ACMERR_UNPREPARED 514u

#define ACM_DRIVERADDF_FUNCTION 0x00000003u
#define ACM_FORMATSUGGESTF_WFORMATTAG 0x00010000u
#define ACM_STREAMOPENF_NONREALTIME 0x00000004u
#define ACM_STREAMSIZEF_SOURCE 0x00000000u
#define ACM_STREAMSIZEF_DESTINATION 0x00000001u
#define ACM_STREAMCONVERTF_BLOCKALIGN 0x00000004u
#define ACMSTREAMHEADER_STATUSF_PREPARED 0x00020000u

struct ACMSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    uintptr_t dwUser;
    uint8_t* pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    uintptr_t dwSrcUser;
    uint8_t* pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    uintptr_t dwDstUser;
    DWORD dwReservedDriver[10];
};

MMRESULT acmDriverAddA(HACMDRIVERID* id, HMODULE module, LPARAM procedure, DWORD priority, DWORD flags);
MMRESULT acmDriverOpen(HACMDRIVER* driver, HACMDRIVERID id, DWORD flags);
MMRESULT acmDriverClose(HACMDRIVER driver, DWORD flags);
MMRESULT acmDriverRemove(HACMDRIVERID id, DWORD flags);

// The source format may carry extra bytes after the 18-byte record (cbSize
// of them); the IMA codec reads its samples per block there.
MMRESULT acmFormatSuggest(HACMDRIVER driver, const WAVEFORMATEX* source, WAVEFORMATEX* destination,
                          DWORD destinationSize, DWORD flags);
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source,
                       const WAVEFORMATEX* destination, void* filter, uintptr_t callback, uintptr_t instance,
                       DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
