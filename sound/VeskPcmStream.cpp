/*
 * Plays a long sound by streaming decoded PCM into a looping buffer. PlayEx sets the decoder's
 * loop and attaches a VeskPcmStreamJob under the device's root job. The job's OnAttach calls
 * Begin, each Run calls Service, and OnDetach calls Halt. Service steps a fade envelope (0 fade
 * in, 1 steady, 2 fade out), then Feed measures how far the play cursor moved, silences what was
 * played and refills ahead through WriteData. m_written minus m_played is the data still waiting
 * in the buffer.
 */
#include "sound/VeskPcmStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskEasing.h"
#include "kernel/VeskRootJob.h"
#include "platform/Clock.h"
#include "sound/VeskPcmDevice.h"
#include "storage/StorageCreators.h"

namespace {

constexpr DWORD kStreamBufferFlags =
    DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_STATIC;

// Durations for EaseFloat are int32; larger millisecond counts saturate.
int32_t AsDuration(uint32_t ms)
{
    return int32_t(std::min<uint32_t>(ms, 0x7FFFFFFF));
}

} // namespace

void VeskPcmStreamJob::OnAttach()
{
    if (m_stream)
        m_stream->Begin();
}

void VeskPcmStreamJob::Run()
{
    // A job whose stream is gone has nothing left to feed.
    if (!m_stream || !m_stream->Service())
        Detach();
}

// The stream pointer is cleared so no later call reaches the stream once the job is detached.
void VeskPcmStreamJob::OnDetach()
{
    if (m_stream)
        m_stream->Halt();
    m_stream = nullptr;
}

VeskPcmStream::VeskPcmStream(IGPcmDevice* device) : m_device(device) {}

VeskPcmStream::~VeskPcmStream()
{
    // Close drops the job first, so the job cannot call into a stream being destroyed.
    Close();
    if (auto* device = dynamic_cast<VeskPcmDevice*>(m_device.Get()))
        device->RemoveSound(this);
}

HRESULT VeskPcmStream::Open(IGStream* source, IGPcmDecoder* decoder)
{
    Close();
    if (decoder == nullptr)
        CreateInstance(CLSID_VeskPcmDecorder, &m_decoder);
    else
        m_decoder = ref_ptr<IGPcmDecoder>(decoder);
    if (!m_decoder.IsValid() || m_decoder->Open(source) < 0)
        return VESK_E_FAIL;
    // Begin clears m_opened if no buffer can be made, and Service then halts.
    m_opened = true;
    return S_OK;
}

HRESULT VeskPcmStream::OpenFile(const char* path, IGPcmDecoder* decoder)
{
    ref_ptr<IGStream> stream = OpenStreamByName(path);
    if (!stream.IsValid())
        return VESK_E_FAIL;
    return Open(stream.Get(), decoder);
}

HRESULT VeskPcmStream::SetPosition(uint32_t sample)
{
    if (m_opened && m_decoder.IsValid())
        m_decoder->Seek(sample);
    return S_OK;
}

// m_job is cleared before Halt and the job forgets the stream, so the job's OnDetach finds no
// stream and a re-entered call finds no job.
void VeskPcmStream::DropJob()
{
    if (!m_job.IsValid())
        return;
    // The local reference keeps the job alive while it detaches.
    ref_ptr<VeskPcmStreamJob> job = m_job;
    m_job.Release();
    Halt();
    job->ForgetStream();
    if (job->HasParent())
        job->Detach();
}

HRESULT VeskPcmStream::PlayEx(bool loop, int32_t loopPoint)
{
    m_loop = loop;
    m_stopRequest = false;
    m_playing = true;
    if (!m_opened || !m_decoder.IsValid())
        return VESK_E_FAIL;
    // -1 asks for the file's loop cue; any other value is a sample frame.
    if (loopPoint == -1)
        m_decoder->SetLoop(loop);
    else
        m_decoder->SetLoopPoint(loop, uint32_t(loopPoint));
    // Envelope 0 restarts the fade in.
    m_envelope = 0;
    // One feeding job per stream: a new start ends the old one first.
    DropJob();
    m_playing = true;
    VeskRootJob* root = m_device->GetRootJob();
    if (root == nullptr) {
        // Nothing would ever feed or end the sound.
        m_playing = false;
        return VESK_E_FAIL;
    }
    // m_job holds a reference so DropJob can end this job later.
    m_job = ref_ptr<VeskPcmStreamJob>(new VeskPcmStreamJob);
    m_job->SetPersistent();
    m_job->SetStream(this);
    root->AddChild(m_job.Get(), 0);
    return S_OK;
}

HRESULT VeskPcmStream::Close()
{
    DropJob();
    if (m_decoder.IsValid()) {
        m_decoder->Close();
        m_decoder.Release();
    }
    m_buffer.Release();
    return S_OK;
}

HRESULT VeskPcmStream::Stop()
{
    // Only sets a flag; Service starts the fade out on its next pass and halts when the fade ends.
    m_stopRequest = true;
    return S_OK;
}

HRESULT VeskPcmStream::SetVolume(int32_t volume)
{
    // Only stored; Service applies it, shaped by the fade envelope, on its next pass.
    m_volume = volume;
    return S_OK;
}

HRESULT VeskPcmStream::SetFrequency(uint32_t hertz)
{
    return m_buffer ? m_buffer->SetFrequency(hertz) : S_OK;
}

uint32_t VeskPcmStream::GetFrequency()
{
    DWORD hertz = 0;
    if (!m_buffer || m_buffer->GetFrequency(&hertz) < 0)
        return 0;
    return hertz;
}

HRESULT VeskPcmStream::SetPan(int32_t pan)
{
    m_pan = pan;
    if (m_buffer)
        m_buffer->SetPan(pan);
    return S_OK;
}

HRESULT VeskPcmStream::SetFadeTime(uint32_t fadeInMs, uint32_t fadeOutMs)
{
    m_fadeIn = fadeInMs;
    m_fadeOut = fadeOutMs;
    return S_OK;
}

HRESULT VeskPcmStream::SetFadeInTime(uint32_t ms)
{
    m_fadeIn = ms;
    return S_OK;
}

HRESULT VeskPcmStream::SetFadeOutTime(uint32_t ms)
{
    m_fadeOut = ms;
    return S_OK;
}

int32_t VeskPcmStream::GetLength()
{
    if (!m_decoder.IsValid())
        return 0;
    m_decoder->GetFormat();
    return m_decoder->GetLength();
}

uint8_t VeskPcmStream::SilenceByte() const
{
    const WAVEFORMATEX* f = m_decoder.IsValid() ? m_decoder->GetFormat() : nullptr;
    return f != nullptr && f->wBitsPerSample == 8 ? 0x80 : 0;
}

// Resets the counters, makes a silent buffer, fills half of it and starts looping playback at
// silence; the first Service pass then sets the fade-in level.
bool VeskPcmStream::Begin()
{
    m_played = 0;
    m_lastPlayCursor = 0;
    m_bufferSize = 0;
    m_envelope = 0;
    if (!CreateSoundBuffer(m_bufferSeconds)) {
        m_opened = false;
        return false;
    }
    Prefill();
    m_envelopeStart = timeGetTime();
    // Starts silent so nothing sounds before the envelope sets a level.
    m_buffer->SetVolume(-10000);
    m_buffer->SetPan(m_pan);
    m_buffer->Play(0, 0, DSBPLAY_LOOPING);
    m_playing = true;
    Service();
    return true;
}

bool VeskPcmStream::CreateSoundBuffer(int32_t seconds)
{
    m_pending = 0;
    m_writeCursor = 0;
    if (!m_decoder.IsValid())
        return false;
    WAVEFORMATEX format = *m_decoder->GetFormat();
    m_bufferSize = m_decoder->GetBufferSize(seconds);
    DSBUFFERDESC desc{};
    desc.dwSize = 20;
    desc.dwFlags = kStreamBufferFlags;
    desc.dwBufferBytes = m_bufferSize;
    desc.lpwfxFormat = &format;
    m_buffer.Release();
    if (m_device->CreateSoundBuffer(&desc, m_buffer.ReleaseAndGetAddressOf()) < 0 || !m_buffer) {
        m_buffer.Release();
        return false;
    }
    void* region = nullptr;
    DWORD bytes = 0;
    // A failed lock reports failure even though the buffer exists, so Begin clears m_opened.
    if (m_buffer->Lock(0, m_bufferSize, &region, &bytes, nullptr, nullptr, 0) < 0)
        return false;
    // Filled with silence before playback, so unwritten parts sound as silence.
    std::memset(region, SilenceByte(), bytes);
    return m_buffer->Unlock(region, bytes, nullptr, 0) >= 0;
}

void VeskPcmStream::Prefill()
{
    m_buffer->SetCurrentPosition(0);
    m_pending = 0;
    m_writeCursor = 0;
    m_lastPlayCursor = 0;
    m_written = 0;
    m_played = 0;
    // Half the buffer is written before playback; the other half is filled as the cursor moves.
    WriteData(m_bufferSize / 2);
    m_lastUpdate = timeGetTime();
}

bool VeskPcmStream::WriteData(uint32_t n)
{
    if (n == 0)
        return true;
    // Writing is capped so at most 90% of the buffer is waiting: with a 100,000-byte buffer and
    // 30,000 waiting, at most 60,000 bytes go in.
    const int64_t ahead = std::max<int64_t>(0, int64_t(m_written) - int64_t(m_played));
    const int64_t room = int64_t(9) * m_bufferSize / 10 - ahead;
    // Bytes owed from an earlier write count inside the room: written on
    // top of it they would overwrite sound not yet played.
    uint64_t want = uint64_t(n) + m_pending;
    m_pending = 0;
    want = std::min<uint64_t>(want, uint64_t(std::max<int64_t>(room, 0)));
    if (want == 0)
        return false;
    uint32_t count = uint32_t(want);
    // A write stops at the buffer end and the excess becomes m_pending for the next call, which
    // starts at 0 after the wrap: cursor 90,000 with 20,000 bytes and size 100,000 writes 10,000
    // and leaves 10,000 pending.
    if (uint64_t(m_writeCursor) + count > m_bufferSize) {
        m_pending = m_writeCursor + count - m_bufferSize;
        count = m_bufferSize - m_writeCursor;
    }
    void* region = nullptr;
    DWORD regionBytes = 0;
    if (m_buffer->Lock(m_writeCursor, count, &region, &regionBytes, nullptr, nullptr, 0) < 0) {
        m_buffer->Stop();
        return false;
    }
    // When the decoder gives fewer bytes, the rest of the region is silenced and the cursor moves
    // only by the bytes decoded.
    const uint32_t h = m_decoder->Read(region, regionBytes);
    if (h > 0 && h < regionBytes)
        std::memset(static_cast<uint8_t*>(region) + h, SilenceByte(), regionBytes - h);
    if (m_buffer->Unlock(region, regionBytes, nullptr, 0) < 0) {
        m_buffer->Stop();
        return false;
    }
    m_writeCursor = uint32_t((uint64_t(m_writeCursor) + h) % m_bufferSize);
    if (h < regionBytes)
        m_pending = regionBytes - h;
    m_written += h;
    // False when nothing was decoded, which marks the end of non-looping data.
    return h != 0;
}

void VeskPcmStream::ClearBuffer(uint32_t from, uint32_t bytes)
{
    if (bytes == 0)
        return;
    void* first = nullptr;
    DWORD firstBytes = 0;
    void* second = nullptr;
    DWORD secondBytes = 0;
    // A range that wraps the buffer end comes back as two parts, and both are silenced.
    if (m_buffer->Lock(from, bytes, &first, &firstBytes, &second, &secondBytes, 0) < 0)
        return;
    std::memset(first, SilenceByte(), firstBytes);
    if (second)
        std::memset(second, SilenceByte(), secondBytes);
    m_buffer->Unlock(first, firstBytes, second, secondBytes);
}

bool VeskPcmStream::Feed()
{
    DWORD cursor = 0;
    m_buffer->GetCurrentPosition(&cursor, nullptr);
    if (cursor == m_lastPlayCursor)
        return true;
    // Advance across the wrap: last cursor 90,000, now 5,000, size 100,000 gives 15,000.
    const uint32_t advance =
        cursor > m_lastPlayCursor ? cursor - m_lastPlayCursor : m_bufferSize - m_lastPlayCursor + cursor;
    // Slow sounds move fewer bytes per pass: wait for an eighth of the
    // buffer at most, or they would starve.
    const uint32_t threshold = std::min<uint32_t>(10240, m_bufferSize / 8);
    if (advance < threshold)
        return true;
    // Played bytes are silenced at once, so if feeding falls behind, the looping buffer replays
    // silence rather than old sound.
    ClearBuffer(m_lastPlayCursor, advance);
    m_played += advance;
    m_lastUpdate = timeGetTime();
    m_lastPlayCursor = cursor;

    const int64_t size = m_bufferSize;
    const int64_t ahead = std::max<int64_t>(0, int64_t(m_written) - int64_t(m_played));
    // Refill at most a quarter of the buffer, and no more than brings the waiting data to 90%: a
    // 100,000-byte buffer with 40,000 waiting gives min(25,000, 50,000, 50,000) = 25,000.
    const int64_t amount =
        std::min({size / 4, std::max<int64_t>(0, 9 * size / 10 - ahead), size - ahead - size / 10});
    // Amounts of 1024 bytes or less wait for a later pass.
    if (amount > 1024)
        WriteData(uint32_t(amount));
    // Once more has played than was written, a non-looping sound has run past its data and ends.
    if (!m_loop && m_played > m_written)
        return false;
    return true;
}

void VeskPcmStream::ApplyVolume(int32_t level)
{
    if (m_buffer)
        m_buffer->SetVolume(VolumeCombine(level, m_device->GetVolume()));
}

bool VeskPcmStream::Service()
{
    if (!m_playing)
        return false;
    if (!m_opened || !m_buffer) {
        Halt();
        return false;
    }
    // Unsigned subtraction stays correct when the millisecond counter wraps.
    const uint32_t elapsed = timeGetTime() - m_envelopeStart;
    // Levels are worked on a 0 to m_volume+10000 scale and shifted back: at m_volume -2000 and
    // factor 0.5, 0.5*8000 - 10000 = -6000.
    const float span = float(m_volume + 10000);
    switch (m_envelope) {
    case 0: {
        // elapsed is clamped to the fade time, so the factor stops at its end value.
        const float factor =
            EaseFloat(0, AsDuration(m_fadeIn), AsDuration(std::min(elapsed, m_fadeIn)), 0.6f, 1.0f);
        ApplyVolume(int32_t(factor * span - 10000.0f));
        if (elapsed > m_fadeIn)
            m_envelope = 1;
        break;
    }
    case 1:
        ApplyVolume(m_volume);
        break;
    default: {
        const float factor =
            EaseFloat(0, AsDuration(m_fadeOut), AsDuration(std::min(elapsed, m_fadeOut)), 0.0f, 0.4f);
        // One minus the factor makes the level fall as the fade goes on; once the fade time has
        // passed, the sound halts.
        ApplyVolume(int32_t((1.0f - factor) * span - 10000.0f));
        if (elapsed > m_fadeOut) {
            Halt();
            return false;
        }
        break;
    }
    }
    if (!Feed()) {
        Halt();
        return false;
    }
    // A stop during the fade out does not restart it; the start time is reset only once.
    if (m_stopRequest && m_envelope != 2) {
        m_envelope = 2;
        m_envelopeStart = timeGetTime();
    }
    Sleep(0);
    return true;
}

void VeskPcmStream::Halt()
{
    // With the buffer released, later Service calls halt at the buffer check.
    if (m_playing && m_buffer) {
        m_buffer->Stop();
        m_buffer.Release();
    }
    m_playing = false;
}

HRESULT VeskPcmStream::GetLevel(PcmLevelInfo* info)
{
    if (info == nullptr || !m_decoder.IsValid())
        return 1;
    const WAVEFORMATEX* format = m_decoder->GetFormat();
    // The info arrays hold 8 channels; any more are not reported.
    const uint32_t channels = std::min<uint32_t>(format->nChannels, 8);
    if (info->flags & PcmLevelChannels)
        info->channels = uint16_t(channels);

    std::vector<uint8_t> frames;
    const uint32_t bytesPerSample = format->wBitsPerSample / 8;
    const uint32_t stride = bytesPerSample * format->nChannels;
    // Needs room for 100 frames in the buffer and whole-byte samples; otherwise no level values
    // are filled in.
    if (m_buffer && bytesPerSample > 0 && uint64_t(stride) * 100 <= m_bufferSize) {
        DWORD cursor = 0;
        m_buffer->GetCurrentPosition(&cursor, nullptr);
        void* first = nullptr;
        DWORD firstBytes = 0;
        void* second = nullptr;
        DWORD secondBytes = 0;
        // The 100 frames at the play cursor may wrap the buffer end and come back in two parts.
        if (m_buffer->Lock(cursor, stride * 100, &first, &firstBytes, &second, &secondBytes, 0) >= 0) {
            frames.assign(static_cast<uint8_t*>(first), static_cast<uint8_t*>(first) + firstBytes);
            if (second)
                frames.insert(frames.end(), static_cast<uint8_t*>(second), static_cast<uint8_t*>(second) + secondBytes);
            m_buffer->Unlock(first, firstBytes, second, secondBytes);
        }
    }
    if (frames.size() >= size_t(stride) * 100 && stride > 0) {
        // 8-bit samples are unsigned and moved to a 16-bit scale: 200 gives (200-128)<<8 = 18432.
        // Wider samples use the top two bytes of each little-endian sample.
        auto value = [&](uint32_t f, uint32_t c) -> int32_t {
            const size_t i = size_t(f) * format->nChannels + c;
            if (bytesPerSample == 1)
                return (int32_t(frames[i]) - 128) << 8;
            const size_t at = bytesPerSample * i + bytesPerSample - 2;
            return int16_t(uint16_t(frames[at] | (frames[at + 1] << 8)));
        };
        if (info->flags & PcmLevelCurrent)
            for (uint32_t c = 0; c < channels; ++c)
                info->current[c] = value(0, c);
        // Mean and peak of sample magnitudes over the first 10, 50 and 100 frames, per channel.
        const uint32_t spans[3] = {10, 50, 100};
        int32_t* means[3] = {info->mean10, info->mean50, info->mean100};
        int32_t* peaks[3] = {info->peak10, info->peak50, info->peak100};
        for (int k = 0; k < 3; ++k) {
            if (info->flags & PcmLevelMean)
                std::fill_n(means[k], 8, 0);
            if (info->flags & PcmLevelPeak)
                std::fill_n(peaks[k], 8, 0);
            for (uint32_t c = 0; c < channels; ++c) {
                int64_t sum = 0;
                int32_t peak = 0;
                for (uint32_t f = 0; f < spans[k]; ++f) {
                    const int32_t magnitude = std::abs(value(f, c));
                    sum += magnitude;
                    peak = std::max(peak, magnitude);
                }
                if (info->flags & PcmLevelMean)
                    means[k][c] = int32_t(sum / spans[k]);
                if (info->flags & PcmLevelPeak)
                    peaks[k][c] = peak;
            }
        }
    }
    if (info->flags & PcmLevelPosition) {
        double position = 0;
        if (format->nAvgBytesPerSec != 0)
            position = std::trunc(double(m_played) / double(format->nAvgBytesPerSec) * 1000.0);
        if (m_lastUpdate != 0xFFFFFFFFu)
            position += double(uint32_t(timeGetTime() - m_lastUpdate));
        // A tiny average rate or a long time without a pass would overflow
        // the answer: it saturates.
        info->position = int32_t(std::clamp(position, 0.0, double(std::numeric_limits<int32_t>::max())));
    }
    return S_OK;
}
