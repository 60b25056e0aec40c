// The ACM-shaped conversion calls and the two built-in codecs.
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Acm.h"
#include "platform/ImaAdpcm.h"

namespace {

// Samples per block that a valid IMA ADPCM record implies; 0 when the
// record cannot be decoded.
uint32_t ImaSamplesPerBlock(const WAVEFORMATEX& f)
{
    if (f.wBitsPerSample != 4 || f.nChannels < 1 || f.nChannels > 2 || f.nSamplesPerSec == 0)
        return 0;
    const uint32_t header = 4u * f.nChannels;
    if (f.nBlockAlign == 0 || f.nBlockAlign % header != 0)
        return 0;
    return (f.nBlockAlign - header) * 2 / f.nChannels + 1;
}

bool SuggestPcm(const WAVEFORMATEX* source, WAVEFORMATEX* out)
{
    if (!source)
        return false;
    if (source->wFormatTag == WAVE_FORMAT_IMA_ADPCM) {
        const uint32_t spb = ImaSamplesPerBlock(*source);
        if (spb == 0 || source->cbSize < 2)
            return false;
        uint16_t declared;
        std::memcpy(&declared, reinterpret_cast<const uint8_t*>(source) + sizeof(WAVEFORMATEX), 2);
        if (declared != spb)
            return false;
    } else if (source->wFormatTag == WAVE_FORMAT_OGG_VORBIS) {
        if (source->nChannels < 1 || source->nChannels > 2 || source->nSamplesPerSec < 100 ||
            source->nSamplesPerSec > 200000)
            return false;
    } else {
        return false;
    }
    out->wFormatTag = WAVE_FORMAT_PCM;
    out->nChannels = source->nChannels;
    out->nSamplesPerSec = source->nSamplesPerSec;
    out->wBitsPerSample = 16;
    out->nBlockAlign = WORD(2 * source->nChannels);
    out->nAvgBytesPerSec = out->nSamplesPerSec * out->nBlockAlign;
    out->cbSize = 0;
    return true;
}

class Codec {
public:
    virtual ~Codec() = default;
    virtual DWORD OutputForSource(DWORD source) = 0;
    virtual DWORD SourceForOutput(DWORD output) = 0;
    virtual void Convert(ACMSTREAMHEADER* h) = 0;
};

// --- IMA ADPCM -----------------------------------------------------------

class ImaCodec final : public Codec {
public:
    ImaCodec(uint32_t channels, uint32_t align, uint32_t samplesPerBlock)
        : m_channels(channels), m_align(align), m_spb(samplesPerBlock)
    {
    }
    DWORD OutputForSource(DWORD source) override { return source / m_align * BlockOutput(); }
    DWORD SourceForOutput(DWORD output) override { return output / BlockOutput() * m_align; }
    void Convert(ACMSTREAMHEADER* h) override
    {
        const uint32_t blocks = std::min(h->cbSrcLength / m_align, h->cbDstLength / BlockOutput());
        for (uint32_t b = 0; b < blocks; ++b)
            DecodeBlock(h->pbSrc + size_t(b) * m_align,
                        reinterpret_cast<int16_t*>(h->pbDst + size_t(b) * BlockOutput()));
        h->cbSrcLengthUsed = blocks * m_align;
        h->cbDstLengthUsed = blocks * BlockOutput();
    }

private:
    uint32_t BlockOutput() const { return m_spb * m_channels * 2; }

    void DecodeBlock(const uint8_t* in, int16_t* out)
    {
        ImaChannel state[2];
        for (uint32_t c = 0; c < m_channels; ++c) {
            const uint8_t* h = in + 4 * c;
            state[c].predictor = int16_t(uint16_t(h[0] | (h[1] << 8)));
            state[c].index = std::clamp<int32_t>(h[2], 0, 88);
            out[c] = int16_t(state[c].predictor);
        }
        const uint8_t* data = in + 4 * m_channels;
        // Each channel's nibbles come in groups of four bytes (eight
        // samples), the channels taking turns; the low nibble first.
        const uint32_t groups = (m_spb - 1) / 8;
        for (uint32_t g = 0; g < groups; ++g) {
            for (uint32_t c = 0; c < m_channels; ++c) {
                const uint8_t* bytes = data + (g * m_channels + c) * 4;
                for (uint32_t k = 0; k < 8; ++k) {
                    const uint32_t nibble = (bytes[k / 2] >> ((k & 1) * 4)) & 0xF;
                    const uint32_t frame = 1 + g * 8 + k;
                    out[frame * m_channels + c] = state[c].Next(nibble);
                }
            }
        }
    }

    uint32_t m_channels;
    uint32_t m_align;
    uint32_t m_spb;
};

// --- Ogg Vorbis ----------------------------------------------------------

class VorbisCodec final : public Codec {
public:
    VorbisCodec(uint32_t channels, uint32_t rate) : m_channels(channels), m_rate(rate)
    {
        ogg_sync_init(&m_sync);
    }
    ~VorbisCodec() override
    {
        ResetStream();
        ogg_sync_clear(&m_sync);
    }

    // About eight output bytes for each source byte: enough for the
    // decoder's blocks; the codec keeps what does not fit.
    DWORD OutputForSource(DWORD source) override
    {
        const uint64_t out = uint64_t(source) * 8;
        const uint32_t frame = 2 * m_channels;
        return DWORD(std::min<uint64_t>(out, 0xFFFFFFFFu) / frame * frame);
    }
    DWORD SourceForOutput(DWORD output) override { return DWORD((uint64_t(output) + 7) / 8); }

    void Convert(ACMSTREAMHEADER* h) override
    {
        const uint32_t frame = 2 * m_channels;
        const uint32_t capacity = h->cbDstLength / frame * frame;
        if (h->cbSrcLength >= 27 && std::memcmp(h->pbSrc, "OggS", 4) == 0 && (h->pbSrc[5] & 0x02))
            Restart();
        uint32_t used = 0;
        uint32_t written = 0;
        auto* out = reinterpret_cast<int16_t*>(h->pbDst);
        for (;;) {
            const size_t take = std::min<size_t>(m_pending.size() - m_pendingAt, (capacity - written) / 2);
            std::copy_n(m_pending.begin() + ptrdiff_t(m_pendingAt), take, out + written / 2);
            m_pendingAt += take;
            written += uint32_t(take * 2);
            if (m_pendingAt == m_pending.size()) {
                m_pending.clear();
                m_pendingAt = 0;
            }
            if (written >= capacity)
                break;
            if (Produce())
                continue;
            if (used == h->cbSrcLength)
                break;
            const uint32_t n = std::min<uint32_t>(4096, h->cbSrcLength - used);
            char* to = ogg_sync_buffer(&m_sync, long(n));
            if (!to)
                break;
            std::memcpy(to, h->pbSrc + used, n);
            ogg_sync_wrote(&m_sync, long(n));
            used += n;
        }
        h->cbSrcLengthUsed = used;
        h->cbDstLengthUsed = written;
    }

private:
    void Restart()
    {
        ResetStream();
        ogg_sync_reset(&m_sync);
        m_pending.clear();
        m_pendingAt = 0;
        m_broken = false;
    }

    void ResetStream()
    {
        if (m_dspReady) {
            vorbis_block_clear(&m_block);
            vorbis_dsp_clear(&m_dsp);
            m_dspReady = false;
        }
        if (m_streamReady) {
            vorbis_comment_clear(&m_comment);
            vorbis_info_clear(&m_info);
            ogg_stream_clear(&m_stream);
            m_streamReady = false;
        }
        m_headers = 0;
    }

    // Decodes one more packet (or takes in one more page). False when the
    // synced bytes hold nothing more.
    bool Produce()
    {
        if (m_broken)
            return false;
        if (m_streamReady) {
            ogg_packet packet;
            const int got = ogg_stream_packetout(&m_stream, &packet);
            if (got < 0)
                return true; // a hole in the data: go on with the next packet
            if (got == 1) {
                TakePacket(&packet);
                return true;
            }
        }
        ogg_page page;
        const int got = ogg_sync_pageout(&m_sync, &page);
        if (got == 0)
            return false;
        if (got < 0)
            return true;
        if (m_streamReady && ogg_page_bos(&page))
            ResetStream(); // the next link of a chained stream
        if (!m_streamReady) {
            if (!ogg_page_bos(&page))
                return true; // not a stream start: skip it
            ogg_stream_init(&m_stream, ogg_page_serialno(&page));
            vorbis_info_init(&m_info);
            vorbis_comment_init(&m_comment);
            m_streamReady = true;
        }
        ogg_stream_pagein(&m_stream, &page);
        return true;
    }

    void TakePacket(ogg_packet* packet)
    {
        if (m_headers < 3) {
            if (vorbis_synthesis_headerin(&m_info, &m_comment, packet) != 0) {
                m_broken = true;
                return;
            }
            if (++m_headers == 3) {
                if (uint32_t(m_info.channels) != m_channels || uint32_t(m_info.rate) != m_rate ||
                    vorbis_synthesis_init(&m_dsp, &m_info) != 0) {
                    m_broken = true;
                    return;
                }
                vorbis_block_init(&m_dsp, &m_block);
                m_dspReady = true;
            }
            return;
        }
        if (vorbis_synthesis(&m_block, packet) == 0)
            vorbis_synthesis_blockin(&m_dsp, &m_block);
        float** pcm;
        int samples;
        while ((samples = vorbis_synthesis_pcmout(&m_dsp, &pcm)) > 0) {
            const size_t at = m_pending.size();
            m_pending.resize(at + size_t(samples) * m_channels);
            int16_t* out = m_pending.data() + at;
            // As vorbisfile's 16-bit reader: scaled in single precision,
            // rounded to nearest, clipped.
            for (uint32_t c = 0; c < m_channels; ++c) {
                const float* in = pcm[c];
                for (int i = 0; i < samples; ++i) {
                    const long v = std::lrint(double(in[i] * 32768.f));
                    out[size_t(i) * m_channels + c] = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
                }
            }
            vorbis_synthesis_read(&m_dsp, samples);
        }
    }

    uint32_t m_channels;
    uint32_t m_rate;
    ogg_sync_state m_sync{};
    ogg_stream_state m_stream{};
    vorbis_info m_info{};
    vorbis_comment m_comment{};
    vorbis_dsp_state m_dsp{};
    vorbis_block m_block{};
    bool m_streamReady = false;
    bool m_dspReady = false;
    bool m_broken = false;
    int m_headers = 0;
    std::vector<int16_t> m_pending;
    size_t m_pendingAt = 0;
};

Codec* AsCodec(HACMSTREAM stream)
{
    return reinterpret_cast<Codec*>(stream);
}

} // namespace

MMRESULT acmDriverAddA(HACMDRIVERID* id, HMODULE, LPARAM, DWORD, DWORD)
{
    if (id)
        *id = nullptr;
    return MMSYSERR_NOTSUPPORTED;
}

MMRESULT acmDriverOpen(HACMDRIVER* driver, HACMDRIVERID, DWORD)
{
    if (driver)
        *driver = nullptr;
    return MMSYSERR_INVALHANDLE;
}

MMRESULT acmDriverClose(HACMDRIVER, DWORD)
{
    return MMSYSERR_INVALHANDLE;
}

MMRESULT acmDriverRemove(HACMDRIVERID, DWORD)
{
    return MMSYSERR_INVALHANDLE;
}

MMRESULT acmFormatSuggest(HACMDRIVER driver, const WAVEFORMATEX* source, WAVEFORMATEX* destination,
                          DWORD destinationSize, DWORD flags)
{
    if (driver)
        return MMSYSERR_INVALHANDLE;
    if (!destination || destinationSize < sizeof(WAVEFORMATEX))
        return MMSYSERR_INVALPARAM;
    if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && destination->wFormatTag != WAVE_FORMAT_PCM)
        return ACMERR_NOTPOSSIBLE;
    WAVEFORMATEX suggested{};
    if (!SuggestPcm(source, &suggested))
        return ACMERR_NOTPOSSIBLE;
    *destination = suggested;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source,
                       const WAVEFORMATEX* destination, void*, uintptr_t, uintptr_t, DWORD)
{
    if (!stream || !source || !destination)
        return MMSYSERR_INVALPARAM;
    *stream = nullptr;
    if (driver)
        return MMSYSERR_INVALHANDLE;
    WAVEFORMATEX suggested{};
    if (!SuggestPcm(source, &suggested))
        return ACMERR_NOTPOSSIBLE;
    if (destination->wFormatTag != WAVE_FORMAT_PCM || destination->nChannels != suggested.nChannels ||
        destination->nSamplesPerSec != suggested.nSamplesPerSec || destination->wBitsPerSample != 16 ||
        destination->nBlockAlign != suggested.nBlockAlign)
        return ACMERR_NOTPOSSIBLE;
    Codec* codec;
    if (source->wFormatTag == WAVE_FORMAT_IMA_ADPCM)
        codec = new ImaCodec(source->nChannels, source->nBlockAlign, ImaSamplesPerBlock(*source));
    else
        codec = new VorbisCodec(source->nChannels, source->nSamplesPerSec);
    *stream = reinterpret_cast<HACMSTREAM>(codec);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD)
{
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    delete AsCodec(stream);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags)
{
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    if (!output)
        return MMSYSERR_INVALPARAM;
    const DWORD n = (flags & ACM_STREAMSIZEF_DESTINATION) ? AsCodec(stream)->SourceForOutput(input)
                                                         : AsCodec(stream)->OutputForSource(input);
    if (n == 0)
        return ACMERR_NOTPOSSIBLE;
    *output = n;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD)
{
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER) || (!header->pbSrc && header->cbSrcLength) ||
        !header->pbDst)
        return MMSYSERR_INVALPARAM;
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD)
{
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    if (!header || !(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
        return ACMERR_UNPREPARED;
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD)
{
    if (!stream)
        return MMSYSERR_INVALHANDLE;
    if (!header || !(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED))
        return ACMERR_UNPREPARED;
    header->cbSrcLengthUsed = 0;
    header->cbDstLengthUsed = 0;
    AsCodec(stream)->Convert(header);
    return MMSYSERR_NOERROR;
}
