/*
 * Turns a parsed RIFF WAVE stream into PCM bytes on demand. Open walks the stream with a
 * VeskWavStream and either marks the data as plain PCM, which ReadPcm copies straight through, or
 * opens a conversion stream. A converted read fills fixed source and output blocks through one
 * shared header, and the output goes into a ring buffer that ReadConverted drains. Seek and the
 * loop point turn sample frames into source byte offsets: whole blocks for IMA ADPCM, the data
 * start for other converted formats. Open calls Close first, so a decoder can be reopened.
 */
#include "sound/VeskPcmDecorder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "kernel/VeskGlobals.h"
#include "storage/StorageCreators.h"

namespace {

// Output bytes asked of the codec per conversion; Open turns it into a source block size and back
// again, so the real output block can differ from it.
constexpr uint32_t kWantedOutputBlock = 100000;

// Saturates instead of wrapping when a 64-bit byte count is narrowed: 5,000,000,000 becomes
// 4,294,967,295.
uint32_t ClampU32(uint64_t value)
{
    return uint32_t(std::min<uint64_t>(value, 0xFFFFFFFFu));
}

} // namespace

VeskPcmDecorder::VeskPcmDecorder() = default;

VeskPcmDecorder::~VeskPcmDecorder()
{
    // Releases the codec stream and the wave source even when the owner never called Close.
    Close();
}

HRESULT VeskPcmDecorder::OpenFile(const char* path)
{
    ref_ptr<IGStream> stream = OpenStreamByName(path);
    return Open(stream.Get());
}

// False before Open, so callers need no null check of their own on the source format.
bool VeskPcmDecorder::IsIma() const
{
    return m_source != nullptr && m_source->wFormatTag == WAVE_FORMAT_IMA_ADPCM;
}

HRESULT VeskPcmDecorder::Open(IGStream* stream)
{
    // A decoder opened again starts from nothing (owners close it first
    // anyway).
    Close();
    // A fresh walker each time; the format pointer read next belongs to it and is dropped in Close
    // when the source is released.
    m_wav = ref_ptr<VeskWavStream>(new VeskWavStream);
    m_wav->Parse(stream);
    m_source = m_wav->GetFormat();
    // A stream with no readable format record fails here and leaves m_source null, so Read and
    // Seek then do nothing.
    if (m_source == nullptr)
        return VESK_E_FAIL;
    if (m_source->wFormatTag == WAVE_FORMAT_PCM) {
        m_pcm = true;
        // The output format is the source format, so GetFormat reports the file's own PCM layout.
        m_output = *m_source;
        // The data ends on a whole frame. A partial one would be played
        // with the loop written straight after it, shifting every later
        // sample: channels swapped, or 16-bit samples split into noise.
        m_wav->KeepWholeFrames(m_source->nBlockAlign);
        return S_OK;
    }

    m_pcm = false;
    // Only the tag is set; under ACM_FORMATSUGGESTF_WFORMATTAG the codec fills in the rest of a
    // PCM format of its choice.
    m_output = WAVEFORMATEX{};
    m_output.wFormatTag = WAVE_FORMAT_PCM;
    bool opened = false;
    // The process's local driver is tried first; if either the suggestion or the open fails there,
    // the code falls through to the system-wide codecs below.
    if (HACMDRIVER local = LocalVorbisAcm.GetDriver()) {
        opened = acmFormatSuggest(local, m_source, &m_output, sizeof(WAVEFORMATEX),
                                  ACM_FORMATSUGGESTF_WFORMATTAG) == MMSYSERR_NOERROR &&
                 acmStreamOpen(&m_acm, local, m_source, &m_output, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) ==
                     MMSYSERR_NOERROR;
    }
    if (!opened) {
        // Reset because the failed local attempt may already have filled in fields of the
        // suggested format.
        m_output = WAVEFORMATEX{};
        m_output.wFormatTag = WAVE_FORMAT_PCM;
        if (acmFormatSuggest(nullptr, m_source, &m_output, sizeof(WAVEFORMATEX), ACM_FORMATSUGGESTF_WFORMATTAG) !=
                MMSYSERR_NOERROR ||
            acmStreamOpen(&m_acm, nullptr, m_source, &m_output, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) !=
                MMSYSERR_NOERROR)
            return VESK_E_FAIL;
    }
    // Sizes make a round trip: first the source bytes needed for about kWantedOutputBlock output
    // bytes, then the output those source bytes can give, so one source block's output fits the
    // output block.
    if (acmStreamSize(m_acm, kWantedOutputBlock, &m_sourceBlockSize, ACM_STREAMSIZEF_DESTINATION) !=
            MMSYSERR_NOERROR ||
        acmStreamSize(m_acm, m_sourceBlockSize, &m_outputBlockSize, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR)
        return VESK_E_FAIL;
    // Blocks of no bytes would never move the data on.
    if (m_sourceBlockSize == 0 || m_outputBlockSize == 0 || m_outputBlockSize > 0x3FFFFFFFu)
        return VESK_E_FAIL;
    // The header points into these vectors, so they must not be resized while the stream is open.
    m_sourceBlock.assign(m_sourceBlockSize, 0);
    m_outputBlock.assign(m_outputBlockSize, 0);
    // Room for two output blocks. ReadConverted only converts when the ring is empty, so one
    // conversion's output, at most one block, always fits.
    m_ring = ref_ptr<VeskRingBuffer>(new VeskRingBuffer(int32_t(2 * m_outputBlockSize)));
    // One header serves every conversion; Convert resets its lengths and prepares and unprepares
    // it each time.
    m_header = ACMSTREAMHEADER{};
    m_header.cbStruct = sizeof(ACMSTREAMHEADER);
    m_header.pbSrc = m_sourceBlock.data();
    m_header.cbSrcLength = m_sourceBlockSize;
    m_header.pbDst = m_outputBlock.data();
    m_header.cbDstLength = m_outputBlockSize;
    return 1;
}

HRESULT VeskPcmDecorder::Close()
{
    // The codec stream goes first, then the source. Calling Close again finds everything already
    // cleared.
    if (m_acm != nullptr) {
        acmStreamClose(m_acm, 0);
        m_acm = nullptr;
    }
    if (m_wav.IsValid())
        m_wav->ReleaseSource();
    m_source = nullptr;
    m_sourceBlock.clear();
    // Frees the block memory as well as the length, so a closed decoder holds no block storage.
    m_sourceBlock.shrink_to_fit();
    m_outputBlock.clear();
    m_outputBlock.shrink_to_fit();
    m_sourceBlockSize = m_outputBlockSize = 0;
    m_ring.Release();
    return S_OK;
}

HRESULT VeskPcmDecorder::SetLoop(bool loop)
{
    // A missing cue, or no walked file, reads as 0xFFFFFFFF and the loop then starts from sample
    // 0.
    uint32_t point = m_wav.IsValid() ? m_wav->GetCue("loop") : 0xFFFFFFFFu;
    if (point == 0xFFFFFFFFu)
        point = 0;
    return SetLoopPoint(loop, point);
}

HRESULT VeskPcmDecorder::SetLoopPoint(bool loop, uint32_t sample)
{
    // These are only stored; ReadPcm and ReadConverted use them when the data runs out.
    m_loop = loop;
    m_loopPoint = sample;
    return S_OK;
}

uint32_t VeskPcmDecorder::SourceOffsetOf(uint32_t sample) const
{
    // The sample is rounded down to the start of its block: with 505 samples per block and
    // 1024-byte blocks, sample 1200 falls in block 2, giving offset 2048.
    if (IsIma()) {
        const uint32_t spb = m_wav->GetSamplesPerBlock();
        if (spb == 0)
            return 0;
        return ClampU32(uint64_t(m_source->nBlockAlign) * (sample / spb));
    }
    return 0;
}

HRESULT VeskPcmDecorder::Seek(uint32_t sample)
{
    if (m_source == nullptr || !m_wav.IsValid())
        return S_OK;
    if (m_pcm) {
        const uint32_t align = m_source->nBlockAlign;
        if (align != 0) {
            // Frames become bytes: 16-bit stereo sample 1000 gives 16*2*1000/8 = 4000, a multiple
            // of the block align of 4. Any remainder is cut off so the position stays on a frame
            // start.
            uint64_t offset = uint64_t(m_source->wBitsPerSample) * m_source->nChannels * sample / 8;
            offset -= offset % align;
            m_wav->Seek(ClampU32(offset));
        }
        return S_OK;
    }
    // Decoded bytes left over from before the seek are thrown away, since the codec restarts from
    // the new offset.
    if (m_ring.IsValid())
        m_ring->Reset();
    m_wav->Seek(SourceOffsetOf(sample));
    return S_OK;
}

uint32_t VeskPcmDecorder::Read(void* buffer, uint32_t bytes)
{
    if (m_source == nullptr || !m_wav.IsValid() || buffer == nullptr)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    return m_pcm ? ReadPcm(out, bytes) : ReadConverted(out, bytes);
}

uint32_t VeskPcmDecorder::ReadPcm(uint8_t* out, uint32_t n)
{
    // The loop point as a frame-aligned byte offset. With no block align, the sample number itself
    // is used as the offset.
    uint64_t loopOffset = uint64_t(m_loopPoint) * m_source->wBitsPerSample * m_source->nChannels / 8;
    if (m_source->nBlockAlign != 0)
        loopOffset -= loopOffset % m_source->nBlockAlign;
    else
        loopOffset = m_loopPoint;
    uint32_t delivered = 0;
    bool justLooped = false;
    while (delivered < n) {
        // A read comes back short at the end of the data; each short read leads to one jump back
        // to the loop offset.
        const uint32_t got = m_wav->Read(out + delivered, n - delivered);
        delivered += got;
        if (delivered == n)
            break;
        if (!m_loop)
            return delivered;
        // A pass from the loop point that gives nothing would loop for ever.
        if (justLooped && got == 0)
            return delivered;
        m_wav->Seek(ClampU32(loopOffset));
        justLooped = true;
    }
    return n;
}

int64_t VeskPcmDecorder::Convert(uint32_t c, uint64_t keepBytes, uint32_t* used)
{
    // The header is shared, so its lengths are reset on each call and the output is capped at the
    // output block.
    m_header.cbSrcLength = c;
    m_header.cbSrcLengthUsed = 0;
    m_header.cbDstLength = m_outputBlockSize;
    m_header.cbDstLengthUsed = 0;
    // Unprepare runs even when the conversion failed, so the header is never left prepared.
    if (acmStreamPrepareHeader(m_acm, &m_header, 0) != MMSYSERR_NOERROR)
        return -1;
    const MMRESULT converted = acmStreamConvert(m_acm, &m_header, ACM_STREAMCONVERTF_BLOCKALIGN);
    if (acmStreamUnprepareHeader(m_acm, &m_header, 0) != MMSYSERR_NOERROR || converted != MMSYSERR_NOERROR)
        return -1;
    *used = std::min(m_header.cbSrcLengthUsed, c);
    const uint32_t produced = std::min(m_header.cbDstLengthUsed, m_outputBlockSize);
    // keepBytes cuts off output past the fact sample count: with 300 frames left at 4 bytes each,
    // 1200 bytes of a larger block are kept.
    const uint32_t add = uint32_t(std::min<uint64_t>(produced, keepBytes));
    if (add > 0)
        m_ring->AddData(m_outputBlock.data(), int32_t(add));
    return add;
}

uint32_t VeskPcmDecorder::ReadConverted(uint8_t* out, uint32_t n)
{
    // Bytes per output frame, used to turn a fact sample count into bytes.
    const uint32_t frameBytes = uint32_t(m_output.wBitsPerSample) * m_output.nChannels / 8;
    const uint32_t align = m_source->nBlockAlign;
    const bool ima = IsIma();
    bool sourceEnded = false;
    // Whether the pass since the last loop restart gave anything.
    bool passGaveBytes = true;
    // The codec gave nothing more when drained.
    bool codecDry = false;
    uint32_t delivered = 0;
    while (delivered < n) {
        // New data is converted only once the ring is empty, which keeps one block's output within
        // the ring.
        if (m_ring->GetCount() == 0) {
            if (sourceEnded) {
                // Samples the codec still holds come before the loop.
                uint32_t used = 0;
                // After the source has ended, a zero-length conversion drains the codec, and
                // whatever comes out goes into the ring before any loop.
                const int64_t drained = Convert(0, std::numeric_limits<uint64_t>::max(), &used);
                if (drained < 0)
                    return 0;
                codecDry = drained == 0;
                if (drained > 0) {
                    passGaveBytes = true;
                } else if (m_loop) {
                    if (!passGaveBytes)
                        return delivered;
                    // Loop restart: the source goes back to the loop block, the ring is emptied,
                    // and passGaveBytes stays false until the new pass yields output.
                    m_wav->Seek(SourceOffsetOf(m_loopPoint));
                    m_ring->Reset();
                    sourceEnded = false;
                    passGaveBytes = false;
                    continue;
                }
            } else {
                const uint32_t before = m_wav->Tell();
                // Zero-filled so the padded tail of a short last read holds defined bytes.
                std::fill(m_sourceBlock.begin(), m_sourceBlock.end(), 0);
                const uint32_t got = m_wav->Read(m_sourceBlock.data(), m_sourceBlockSize);
                const bool shortRead = got < m_sourceBlockSize;
                uint32_t c = got;
                // A short last read is padded up to a whole block, never past the source block:
                // 700 bytes with 512-byte blocks becomes 1024, so the partial block is converted
                // rather than cut off below.
                if (align != 0 && shortRead && c % align != 0)
                    c = std::min(m_sourceBlockSize, c + (align - c % align));
                uint64_t keep = std::numeric_limits<uint64_t>::max();
                bool factEnd = false;
                if (ima && align != 0 && m_wav->HasFact()) {
                    const uint64_t spb = m_wav->GetSamplesPerBlock();
                    // Samples already decoded before this read, counted from the block index; the
                    // fact count minus this is what the file still holds.
                    const uint64_t samplesBefore = uint64_t(before / align) * spb;
                    const uint64_t fact = m_wav->GetFactCount();
                    const uint64_t remaining = fact > samplesBefore ? fact - samplesBefore : 0;
                    // When this batch covers the rest, only the remaining frames are kept: 2
                    // blocks of 505 samples with 600 remaining keeps 600*frameBytes bytes.
                    if (remaining <= uint64_t(c / align) * spb) {
                        factEnd = true;
                        keep = remaining * frameBytes;
                    }
                }
                // Only whole blocks are given to the codec.
                if (align != 0)
                    c -= c % align;
                if (c == 0) {
                    sourceEnded = true;
                } else {
                    uint32_t used = 0;
                    const int64_t added = Convert(c, keep, &used);
                    if (added < 0)
                        return 0;
                    // The stream moves back to just after the bytes the codec took, so bytes it
                    // did not take are read again next time and padding past got is never counted.
                    m_wav->Seek(before + std::min(used, got));
                    codecDry = false;
                    if (added > 0)
                        passGaveBytes = true;
                    // The source has ended when the fact count is reached,
                    // or when a short read was used up (whatever a fact
                    // count promised). A conversion that neither takes nor
                    // gives anything would be asked again for ever: the
                    // data ends there too.
                    if (factEnd || (shortRead && used >= got) || (used == 0 && added == 0))
                        sourceEnded = true;
                }
            }
        }
        // GetData takes an int32 count, so the request is capped at 0x7FFFFFFF.
        const int32_t got = m_ring->GetData(out + delivered, int32_t(std::min<uint32_t>(n - delivered, 0x7FFFFFFF)));
        delivered += uint32_t(got);
        if (delivered == n)
            return n;
        // A non-looping read ends early only when the source, the codec and the ring are all
        // empty.
        if (!m_loop && sourceEnded && codecDry && got == 0 && m_ring->GetCount() == 0)
            return delivered;
    }
    return n;
}

int32_t VeskPcmDecorder::GetLength()
{
    if (!m_wav.IsValid() || m_source == nullptr || m_source->nAvgBytesPerSec == 0)
        return 0;
    // A tiny average rate in the record can make the length exceed what
    // the answer holds: it saturates.
    const double ms = double(m_wav->GetSize()) / double(m_source->nAvgBytesPerSec) * 1000.0;
    // 1,764,000 bytes at 176,400 bytes per second gives 10,000 ms.
    return int32_t(std::clamp(ms, 0.0, double(std::numeric_limits<int32_t>::max())));
}

uint32_t VeskPcmDecorder::GetBufferSize(int32_t seconds)
{
    if (m_source == nullptr || seconds < 0)
        return 0;
    // Output bytes for the given seconds: 2 s of 4-byte frames at 44,100 Hz gives 352,800.
    // Converted data goes through the codec's size round trip so the answer matches sizes the
    // codec reports.
    const uint32_t bytes = ClampU32(uint64_t(m_output.nBlockAlign) * m_output.nSamplesPerSec * uint64_t(seconds));
    if (m_pcm)
        return bytes;
    DWORD source = 0;
    DWORD output = 0;
    if (acmStreamSize(m_acm, bytes, &source, ACM_STREAMSIZEF_DESTINATION) != MMSYSERR_NOERROR ||
        acmStreamSize(m_acm, source, &output, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR)
        return 0;
    return output;
}
