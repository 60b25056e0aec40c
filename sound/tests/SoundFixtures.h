// Fixtures of the sound tests, made in code: tones, RIFF WAVE files built
// chunk by chunk, a small IMA ADPCM encoder (the reference quantiser over
// the same step table as the decoder), memory streams over bytes, and the
// environment that registers the sound classes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskGlobals.h"
#include "kernel/ref_ptr.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sound/VeskPcmDevice.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskMemStream.h"

namespace sound_test {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, least significant byte first, which is the byte order of every
// RIFF field. For example, 0x1234 is written as 0x34, 0x12.
inline void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// Appends all four bytes of v, low byte first. For example, 0x01020304 is written as 04 03 02 01.
inline void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Copies exactly four characters of id with no terminator, so id must hold at least four. Ids such
// as "fmt " and "cue " keep their trailing space.
inline void PutId(Bytes& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(id[i]));
}

// A WAVE file put together chunk by chunk, in the order the calls come.
class WavBuilder {
public:
    // Writes the 18-byte record (tag, channels, rate, average bytes per second, block align, bits,
    // extra count) followed by the extra bytes, all as one "fmt " chunk. An empty extra still
    // writes a zero count, so the body is never shorter than 18 bytes.
    WavBuilder& Format(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg, uint16_t align, uint16_t bits,
                       const Bytes& extra = {})
    {
        Bytes body;
        Put16(body, tag);
        Put16(body, channels);
        Put32(body, rate);
        Put32(body, avg);
        Put16(body, align);
        Put16(body, bits);
        // The count is the size of extra, cut to 16 bits by Put16.
        Put16(body, uint32_t(extra.size()));
        body.insert(body.end(), extra.begin(), extra.end());
        return Chunk("fmt ", body);
    }
    WavBuilder& Pcm(uint16_t channels, uint32_t rate, uint16_t bits)
    {
        // Block align is the bytes of one frame, and the average rate is rate times that. For
        // example, stereo 16-bit at 44100 Hz gives align 4 and 176400 bytes a second.
        const uint16_t align = uint16_t(channels * bits / 8);
        return Format(1, channels, rate, rate * align, align, bits);
    }
    WavBuilder& Data(const Bytes& bytes) { return Chunk("data", bytes); }
    WavBuilder& Fact(uint32_t samples)
    {
        Bytes body;
        Put32(body, samples);
        return Chunk("fact", body);
    }
    // (id, position) pairs.
    WavBuilder& Cues(const std::vector<std::pair<uint32_t, uint32_t>>& cues)
    {
        // The body is a count followed by one 24-byte record per cue: id, position, the "data"
        // chunk id, two zero words, then the position again as the sample offset.
        Bytes body;
        Put32(body, uint32_t(cues.size()));
        for (const auto& [id, position] : cues) {
            Put32(body, id);
            Put32(body, position);
            PutId(body, "data");
            Put32(body, 0);
            Put32(body, 0);
            Put32(body, position);
        }
        return Chunk("cue ", body);
    }
    // (id, text) pairs in one "adtl" list.
    WavBuilder& Labels(const std::vector<std::pair<uint32_t, std::string>>& labels)
    {
        Bytes body;
        // The list type comes first, then one "labl" subchunk per pair, in the order given.
        PutId(body, "adtl");
        for (const auto& [id, text] : labels) {
            // Each label body is the cue id, then the text and a terminating zero. An odd body
            // gets a pad byte that its size field does not count.
            Bytes sub;
            Put32(sub, id);
            sub.insert(sub.end(), text.begin(), text.end());
            sub.push_back(0);
            PutId(body, "labl");
            Put32(body, uint32_t(sub.size()));
            body.insert(body.end(), sub.begin(), sub.end());
            if (sub.size() & 1)
                body.push_back(0);
        }
        return Chunk("LIST", body);
    }
    // A chunk; sizeOverride replaces the size field (the body stays).
    WavBuilder& Chunk(const char* id, const Bytes& body, int64_t sizeOverride = -1)
    {
        PutId(m_chunks, id);
        // A non-negative sizeOverride writes a size that disagrees with the body, which is how
        // damaged files are made. The body and its pad are written as given either way.
        Put32(m_chunks, sizeOverride >= 0 ? uint32_t(sizeOverride) : uint32_t(body.size()));
        m_chunks.insert(m_chunks.end(), body.begin(), body.end());
        // RIFF chunks begin on even offsets, so an odd body is followed by one uncounted zero
        // byte.
        if (body.size() & 1)
            m_chunks.push_back(0);
        return *this;
    }
    Bytes Build(int64_t riffSizeOverride = -1) const
    {
        Bytes file;
        PutId(file, "RIFF");
        // The RIFF size counts the "WAVE" form type plus every chunk, that is the file size less
        // 8. riffSizeOverride writes any other value instead.
        Put32(file, riffSizeOverride >= 0 ? uint32_t(riffSizeOverride) : uint32_t(m_chunks.size() + 4));
        PutId(file, "WAVE");
        file.insert(file.end(), m_chunks.begin(), m_chunks.end());
        return file;
    }

private:
    Bytes m_chunks;
};

// Interleaved 16-bit samples of a sine tone per channel (each channel an
// octave apart), at amplitude.
inline std::vector<int16_t> Tone(uint32_t frames, uint32_t channels, uint32_t rate, double hertz,
                                 double amplitude = 12000.0)
{
    // Sample f of channel c is stored at f * channels + c, and channel c's frequency is hertz * (c
    // + 1).
    std::vector<int16_t> out(size_t(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            out[size_t(f) * channels + c] =
                int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * hertz * (c + 1) * f / rate)));
    return out;
}

// Two little-endian bytes per sample, in sample order.
inline Bytes AsBytes(const std::vector<int16_t>& samples)
{
    Bytes b;
    b.reserve(samples.size() * 2);
    for (int16_t s : samples)
        Put16(b, uint16_t(s));
    return b;
}

// A file of 16-bit PCM.
inline Bytes PcmWav(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate)
{
    // A single 16-bit PCM format chunk and a single data chunk, with no fact, cue or list chunk.
    return WavBuilder().Pcm(channels, rate, 16).Data(AsBytes(samples)).Build();
}

// --- IMA ADPCM encoder ----------------------------------------------------

inline const int16_t* ImaSteps()
{
    // There are 89 steps, indices 0 to 88; Decode keeps index inside that range.
    static const int16_t steps[89] = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
        31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
        130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
        544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
        2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
        9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    return steps;
}

// One channel's coder state: the last reconstructed sample and the step index, both starting at 0.
struct ImaState {
    int32_t predictor = 0;
    int32_t index = 0;

    // The decoder's step, which the encoder follows to stay in step.
    int16_t Decode(uint32_t nibble)
    {
        // This is the index change per nibble. The sign bit 8 makes no difference; magnitudes 0 to
        // 3 step down by one, and 4 to 7 step up by 2, 4, 6 and 8.
        static const int8_t indexStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
        const int32_t step = ImaSteps()[index];
        // diff is step/8, plus step, step/2 and step/4 for bits 4, 2 and 1. For example, step 7
        // with nibble 5 gives 0 + 7 + 1 = 8.
        int32_t diff = step >> 3;
        if (nibble & 4)
            diff += step;
        if (nibble & 2)
            diff += step >> 1;
        if (nibble & 1)
            diff += step >> 2;
        predictor += (nibble & 8) ? -diff : diff;
        // The predictor is clamped to the 16-bit range and the index to 0..88, so repeated large
        // nibbles cannot overflow either.
        predictor = std::min(32767, std::max(-32768, predictor));
        index = std::min(88, std::max(0, index + indexStep[nibble]));
        return int16_t(predictor);
    }
    // Quantises sample - predictor into a sign and three magnitude bits by comparing against step,
    // step/2 and step/4 in turn. It then runs Decode on the nibble, so predictor and index follow
    // the decoder's reconstruction rather than the input. For example, at index 0 (step 7) with
    // predictor 0, sample 20 gives nibble 7; Decode then sets the predictor to 7 + 3 + 1 = 11 and
    // the index to 8.
    uint32_t Encode(int32_t sample)
    {
        int32_t step = ImaSteps()[index];
        int32_t diff = sample - predictor;
        uint32_t nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        if (diff >= step) {
            nibble |= 4;
            diff -= step;
        }
        step >>= 1;
        if (diff >= step) {
            nibble |= 2;
            diff -= step;
        }
        step >>= 1;
        if (diff >= step)
            nibble |= 1;
        Decode(nibble);
        return nibble;
    }
};

// Each block holds a 4-byte header per channel, carrying that channel's first sample, and then two
// samples per byte. For example, mono 256 gives (256 - 4) * 2 / 1 + 1 = 505, stereo 512 also gives
// 505, and stereo 2048 gives 2041.
inline uint32_t ImaSamplesPerBlock(uint32_t align, uint32_t channels)
{
    return (align - 4 * channels) * 2 / channels + 1;
}

// Encodes whole blocks (the last one padded with silence); *decoded gets
// what the decoder must give back for the blocks, when asked.
inline Bytes EncodeIma(const std::vector<int16_t>& samples, uint32_t channels, uint32_t align,
                       std::vector<int16_t>* decoded = nullptr)
{
    const uint32_t spb = ImaSamplesPerBlock(align, channels);
    const size_t frames = samples.size() / channels;
    // Rounds up: 5000 frames at 505 per block make 10 blocks.
    const size_t blocks = (frames + spb - 1) / spb;
    Bytes out;
    // There are only two states, so channels must be 1 or 2.
    ImaState state[2];
    if (decoded)
        decoded->clear();
    auto sampleAt = [&](size_t frame, uint32_t c) -> int32_t {
        // Frames past the input read as 0; these are the silence that pads the last block.
        return frame < frames ? samples[frame * channels + c] : 0;
    };
    for (size_t b = 0; b < blocks; ++b) {
        const size_t first = b * spb;
        std::vector<int16_t> blockOut(size_t(spb) * channels);
        for (uint32_t c = 0; c < channels; ++c) {
            // The header sample is the block's first input sample, stored directly rather than
            // coded. The index carries over from the previous block, followed by one zero byte.
            state[c].predictor = sampleAt(first, c);
            Put16(out, uint16_t(int16_t(state[c].predictor)));
            out.push_back(uint8_t(state[c].index));
            out.push_back(0);
            blockOut[c] = int16_t(state[c].predictor);
        }
        // The remaining spb - 1 samples of each channel go in groups of 8, with the groups of each
        // channel interleaved. For example, stereo writes 4 bytes of channel 0, then 4 bytes of
        // channel 1. At spb 505 that is 63 groups.
        const uint32_t groups = (spb - 1) / 8;
        for (uint32_t g = 0; g < groups; ++g) {
            for (uint32_t c = 0; c < channels; ++c) {
                for (uint32_t k = 0; k < 8; k += 2) {
                    const size_t f0 = first + 1 + g * 8 + k;
                    const uint32_t lo = state[c].Encode(sampleAt(f0, c));
                    // Each reconstructed sample is stored at its interleaved frame position. So
                    // *decoded ends up holding spb frames per block, padding included.
                    blockOut[(f0 - first) * channels + c] = int16_t(state[c].predictor);
                    const uint32_t hi = state[c].Encode(sampleAt(f0 + 1, c));
                    blockOut[(f0 + 1 - first) * channels + c] = int16_t(state[c].predictor);
                    // The earlier sample goes in the low nibble and the later one in the high
                    // nibble.
                    out.push_back(uint8_t(lo | (hi << 4)));
                }
            }
        }
        if (decoded)
            decoded->insert(decoded->end(), blockOut.begin(), blockOut.end());
    }
    return out;
}

// A WAVE file of IMA ADPCM; fact < 0 leaves the fact chunk out.
inline Bytes ImaWav(const Bytes& blocks, uint32_t channels, uint32_t rate, uint32_t align, int64_t fact)
{
    // The extra bytes are one 16-bit word, the samples per block. The average rate is computed in
    // 64 bits: 22050 * 256 / 505 = 11177.
    const uint32_t spb = ImaSamplesPerBlock(align, channels);
    Bytes extra;
    Put16(extra, spb);
    WavBuilder w;
    w.Format(0x11, uint16_t(channels), rate, uint32_t(uint64_t(rate) * align / spb), uint16_t(align), 4, extra);
    // When present, the fact chunk lies between the format chunk and the data chunk.
    if (fact >= 0)
        w.Fact(uint32_t(fact));
    return w.Data(blocks).Build();
}

// A growable memory stream holding bytes, at position 0.
inline ref_ptr<IGStream> StreamOf(const Bytes& bytes)
{
    // The bytes are written, then Seek(0) puts the first read at the first byte. Empty bytes give
    // an empty stream.
    ref_ptr<VeskMemStream> stream(new VeskMemStream);
    if (!bytes.empty())
        stream->Write(bytes.data(), uint32_t(bytes.size()));
    stream->Seek(0);
    return ref_ptr<IGStream>(stream);
}

// The inverse of AsBytes; a trailing odd byte is dropped.
inline std::vector<int16_t> AsSamples(const Bytes& bytes)
{
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return out;
}

class SoundEnvironment : public ::testing::Environment {
public:
    // The factory rows are added before the interface manager is created, and TearDown releases
    // the manager after the whole run.
    void SetUp() override
    {
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddSoundFactoryRows();
        CreateInterfaceMng();
        GlobalErrorReporter.enabled = false;
    }
    void TearDown() override { ReleaseInterfaceMng(); }
};

} // namespace sound_test

#include "kernel/VeskClassGuids.h"
#include "kernel/VeskRootJob.h"
#include "platform/null/ManualClock.h"
#include "platform/null/PulledSound.h"
#include "sound/IGPcmMem.h"
#include "sound/IGPcmStream.h"

namespace sound_test {

// A sound device on the hand-pulled output under a manual clock. A pass
// runs the device's feeding pass, then moves the clock on and pulls the
// mixer for that time.
class PulledSoundDevice {
public:
    // initResult stays -1 when CreateInstance gives no device, so tests can tell a failed creation
    // from a failed Init.
    explicit PulledSoundDevice(SoundOutput kind = SoundOutput::Pulled) : output(kind)
    {
        CreateInstance(CLSID_VeskPcmDevice, &device);
        if (device.IsValid())
            initResult = device->Init(nullptr);
    }
    // Uninit is called only on a device that was created.
    ~PulledSoundDevice()
    {
        if (device.IsValid())
            device->Uninit();
    }

    // Runs the root job's UpdateFrame only when the device has a root job, then lets ms of time
    // play.
    std::vector<int16_t> Pass(uint32_t ms = 50)
    {
        if (VeskRootJob* root = device->GetRootJob())
            root->UpdateFrame();
        return Advance(ms);
    }
    // Time passes and the output plays.
    std::vector<int16_t> Advance(uint32_t ms)
    {
        clock.clock().AdvanceMilliseconds(ms);
        // Pulls 44.1 frames per millisecond, two interleaved samples each. For example, 50 ms
        // gives 2205 frames, that is 4410 samples.
        const uint32_t frames = ms * 441 / 10;
        std::vector<int16_t> out(size_t(frames) * 2);
        PullSoundFrames(out.data(), frames);
        return out;
    }
    ref_ptr<IGPcmMem> Mem()
    {
        ref_ptr<IGPcmMem> mem;
        device->CreatePcmMem(mem.ReleaseAndGetAddressOf());
        return mem;
    }
    ref_ptr<IGPcmStream> Stream()
    {
        ref_ptr<IGPcmStream> stream;
        device->CreatePcmStream(stream.ReleaseAndGetAddressOf());
        return stream;
    }

    // output and clock are declared before device, so they are built before it and destroyed after
    // it.
    ScopedSoundOutput output;
    ScopedManualClock clock{1'000'000'000};
    ref_ptr<IGPcmDevice> device;
    // Keeps -1 until Init has run on a created device.
    HRESULT initResult = -1;
};

} // namespace sound_test

#include <filesystem>
#include <fstream>
#include <random>

namespace sound_test {

// A fresh folder made the current one for a test (game paths are relative
// to it), removed afterwards.
class GameFolder {
public:
    GameFolder()
    {
        // A random suffix keeps successive runs from sharing a folder.
        std::mt19937_64 rng(std::random_device{}());
        m_path = std::filesystem::temp_directory_path() / ("vesk-sound-" + std::to_string(rng()));
        std::filesystem::create_directories(m_path);
        // The previous current directory is saved so the destructor can go back to it before
        // removing the folder. Errors from remove_all are swallowed through ec.
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_path);
    }
    ~GameFolder()
    {
        std::filesystem::current_path(m_previous);
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    void Write(const std::filesystem::path& name, const Bytes& bytes) const
    {
        // Creates parent folders, so names such as "bgm/a.wav" can be written. The temporary
        // ofstream is closed at the end of the statement.
        std::filesystem::create_directories((m_path / name).parent_path());
        std::ofstream(m_path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

} // namespace sound_test
