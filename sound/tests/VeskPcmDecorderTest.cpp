// The WAVE walk and the decoder: PCM through unchanged, IMA ADPCM against
// the fixture encoder's own reconstruction, Vorbis against vorbisfile's
// 16-bit reader, loops and seeks, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/null/VorbisTestFiles.h"
#include "platform/tests/TempFolder.h"
#include "sound/VeskPcmDecorder.h"
#include "sound/tests/SoundFixtures.h"
#include "storage/VeskFileStream.h"
#include "tests/support/SparseFile.h"

namespace {

using sound_test::Bytes;
using sound_test::WavBuilder;

// Opens a fresh decoder on a memory stream over file and checks Open's result against expected.
// The default expected is 0; the IMA and Vorbis tests pass 1.
ref_ptr<VeskPcmDecorder> Opened(const Bytes& file, HRESULT expected = 0)
{
    ref_ptr<VeskPcmDecorder> d(new VeskPcmDecorder);
    ref_ptr<IGStream> s = sound_test::StreamOf(file);
    EXPECT_EQ(d->Open(s.Get()), expected);
    return d;
}

// Reads chunk-sized pieces until a short read. cap (64 MiB by default) bounds the reading of a
// decoder that never ends.
Bytes ReadAll(VeskPcmDecorder* d, uint32_t chunk = 4096, size_t cap = 1u << 26)
{
    Bytes out;
    std::vector<uint8_t> buf(chunk);
    while (out.size() < cap) {
        const uint32_t got = d->Read(buf.data(), chunk);
        out.insert(out.end(), buf.begin(), buf.begin() + got);
        if (got < chunk)
            break;
    }
    return out;
}

// A single Read of up to n bytes, with the result trimmed to what came back.
Bytes ReadN(VeskPcmDecorder* d, uint32_t n)
{
    Bytes out(n);
    out.resize(d->Read(out.data(), n));
    return out;
}

TEST(VeskPcmDecorder, PcmPassesByteForByteWithItsOwnFormat)
{
    const std::vector<int16_t> tone = sound_test::Tone(3001, 2, 22050, 440);
    ref_ptr<VeskPcmDecorder> d = Opened(sound_test::PcmWav(tone, 2, 22050), 0);
    const WAVEFORMATEX* f = d->GetFormat();
    EXPECT_EQ(f->wFormatTag, 1);
    EXPECT_EQ(f->nChannels, 2);
    EXPECT_EQ(f->nSamplesPerSec, 22050u);
    EXPECT_EQ(f->wBitsPerSample, 16);
    EXPECT_EQ(ReadAll(d.Get(), 1000), sound_test::AsBytes(tone));
    // Once the data is spent, a read returns 0 even with a null buffer.
    EXPECT_EQ(d->Read(nullptr, 10), 0u);
    // 3001 frames of 4 bytes are 12004 bytes; at 88200 bytes a second that is 136 ms after
    // truncation.
    EXPECT_EQ(d->GetLength(), int32_t(3001 * 4 / 88200.0 * 1000));
    // Four times the average rate, 352800.
    EXPECT_EQ(d->GetBufferSize(4), 88200u * 4);
}

TEST(VeskPcmDecorder, LoopsFromTheLabelledCueOrTheStart)
{
    // The data bytes are 0..99 as mono 8-bit, so each byte is one frame and names its own
    // position. Cue 1 sits at frame 40.
    Bytes data;
    for (int i = 0; i < 100; ++i)
        data.push_back(uint8_t(i));
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, std::string>> labels;
        uint8_t firstAfterLoop;
    } cases[] = {
        {"labelled loop cue", {{1, "loop"}}, 40},
        {"no label: the start", {}, 0},
        {"empty label is no name", {{1, ""}}, 0},
        {"label of another cue", {{2, "loop"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavBuilder w;
        w.Pcm(1, 8000, 8).Cues({{1, 40}}).Data(data);
        if (!c.labels.empty())
            w.Labels(c.labels);
        ref_ptr<VeskPcmDecorder> d = Opened(w.Build());
        d->SetLoop(true);
        // 130 bytes cover the 100 bytes of data and 30 past the wrap. out[100] is the first byte
        // after the loop, which is 40 only when a label named "loop" belongs to cue 1.
        const Bytes out = ReadN(d.Get(), 130);
        ASSERT_EQ(out.size(), 130u);
        EXPECT_EQ(out[99], 99);
        EXPECT_EQ(out[100], c.firstAfterLoop);
        EXPECT_EQ(out[101], uint8_t(c.firstAfterLoop + 1));
    }
}

TEST(VeskPcmDecorder, OddChunksAreFollowedByTheirPadByte)
{
    const Bytes odd = {1, 2, 3};
    const Bytes data = {10, 20, 30, 40};
    // The 3-byte junk chunk has a pad byte after it; the data is found only when the walk steps
    // over that pad.
    const Bytes file = WavBuilder().Pcm(1, 8000, 8).Chunk("junk", odd).Data(data).Build();
    ref_ptr<VeskPcmDecorder> d = Opened(file);
    EXPECT_EQ(ReadAll(d.Get()), data);
}

TEST(VeskPcmDecorder, EndsOnceWithoutLoopAndNeverHangsOnAnEmptyLoop)
{
    ref_ptr<VeskPcmDecorder> d = Opened(sound_test::PcmWav(sound_test::Tone(10, 1, 8000, 100), 1, 8000));
    // 10 mono 16-bit frames are 20 bytes, and a second read after the end gives nothing.
    EXPECT_EQ(ReadN(d.Get(), 100).size(), 20u);
    EXPECT_EQ(ReadN(d.Get(), 100).size(), 0u);

    // With empty data and looping on, Read must return 0 rather than wrap forever.
    ref_ptr<VeskPcmDecorder> empty = Opened(WavBuilder().Pcm(1, 8000, 16).Data({}).Build());
    empty->SetLoop(true);
    EXPECT_EQ(ReadN(empty.Get(), 100).size(), 0u);

    // A loop point beyond the data gives nothing from the loop on.
    ref_ptr<VeskPcmDecorder> far = Opened(sound_test::PcmWav(sound_test::Tone(10, 1, 8000, 100), 1, 8000));
    // A loop point at 1000, far beyond the 10 frames, still lets the first pass give its 20 bytes
    // and nothing after.
    far->SetLoopPoint(true, 1000);
    EXPECT_EQ(ReadN(far.Get(), 100).size(), 20u);
}

TEST(VeskPcmDecorder, ImaMatchesTheEncodersReconstruction)
{
    struct Case {
        const char* name;
        uint32_t channels;
        uint32_t align;
        uint32_t frames;
    } cases[] = {
        {"mono 256", 1, 256, 5000},
        {"stereo 512", 2, 512, 3000},
        {"stereo 2048", 2, 2048, 9000},
    };
    // Samples per block: 505 for mono 256, 505 for stereo 512, and 2041 for stereo 2048.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> expected;
        const std::vector<int16_t> tone = sound_test::Tone(c.frames, c.channels, 22050, 330);
        const Bytes blocks = sound_test::EncodeIma(tone, c.channels, c.align, &expected);
        // The fact count is the tone's length: the padding of the last
        // block is not played.
        ref_ptr<VeskPcmDecorder> d = Opened(sound_test::ImaWav(blocks, c.channels, 22050, c.align, c.frames), 1);
        EXPECT_EQ(d->GetFormat()->wBitsPerSample, 16);
        // The reconstruction includes the padding of the last block; trimming it to the tone's
        // length matches the fact count.
        expected.resize(size_t(c.frames) * c.channels);
        EXPECT_EQ(sound_test::AsSamples(ReadAll(d.Get(), 3000)), expected);
    }
}

TEST(VeskPcmDecorder, ImaEndFollowsFactAndData)
{
    const uint32_t align = 256;
    // 505 for mono 256, and the tone is exactly three blocks long.
    const uint32_t spb = sound_test::ImaSamplesPerBlock(align, 1);
    std::vector<int16_t> decoded;
    const Bytes blocks = sound_test::EncodeIma(sound_test::Tone(spb * 3, 1, 22050, 500), 1, align, &decoded);
    struct Case {
        const char* name;
        int64_t fact;
        size_t frames;
    } cases[] = {
        {"fact a whole number of blocks keeps the last block", spb * 3, spb * 3},
        {"fact inside the last block", spb * 2 + 7, spb * 2 + 7},
        {"fact beyond the data ends with the data", spb * 50, spb * 3},
        {"without fact every block plays", -1, spb * 3},
        {"fact 0 plays nothing", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<VeskPcmDecorder> d = Opened(sound_test::ImaWav(blocks, 1, 22050, align, c.fact), 1);
        const std::vector<int16_t> out = sound_test::AsSamples(ReadAll(d.Get(), 1000));
        ASSERT_EQ(out.size(), c.frames);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), decoded.begin()));
        // In every case a read after the end gives nothing.
        EXPECT_EQ(ReadN(d.Get(), 100).size(), 0u);
    }
}

TEST(VeskPcmDecorder, ImaSeeksToTheStartOfTheBlock)
{
    const uint32_t align = 256;
    const uint32_t spb = sound_test::ImaSamplesPerBlock(align, 1);
    std::vector<int16_t> decoded;
    const Bytes blocks = sound_test::EncodeIma(sound_test::Tone(spb * 4, 1, 22050, 500), 1, align, &decoded);
    ref_ptr<VeskPcmDecorder> d = Opened(sound_test::ImaWav(blocks, 1, 22050, align, spb * 4), 1);
    // 600 bytes are 300 samples. The seek then asks for frame 1110, but the output starts at
    // decoded[1010], the first frame of block 2.
    ReadN(d.Get(), 600);
    d->Seek(spb * 2 + 100);
    const std::vector<int16_t> out = sound_test::AsSamples(ReadN(d.Get(), 20));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), decoded.begin() + spb * 2));
}

Bytes VorbisWav(const std::vector<uint8_t>& ogg, uint16_t channels, uint32_t rate)
{
    // The record gives channels and rate, and the Ogg bytes go unchanged into the data chunk.
    return WavBuilder().Format(0x674F, channels, rate, 16000, 1, 16).Data(Bytes(ogg.begin(), ogg.end())).Build();
}

TEST(VeskPcmDecorder, VorbisEqualsVorbisfilesReaderAndLoopsTheSame)
{
    const std::vector<int16_t> tone = sound_test::Tone(44100, 2, 44100, 440);
    const std::vector<uint8_t> ogg = EncodeOggVorbis(tone.data(), 44100, 2, 44100, 0.3f);
    ASSERT_FALSE(ogg.empty());
    std::vector<int16_t> reference;
    // vorbisfile's own 16-bit decoding of the same bytes; it must be the tone's length.
    ASSERT_TRUE(DecodeWithOvRead(ogg, &reference));
    ASSERT_EQ(reference.size(), tone.size());

    ref_ptr<VeskPcmDecorder> d = Opened(VorbisWav(ogg, 2, 44100), 1);
    EXPECT_EQ(d->GetFormat()->nChannels, 2);
    EXPECT_EQ(d->GetFormat()->nSamplesPerSec, 44100u);
    const std::vector<int16_t> decoded = sound_test::AsSamples(ReadAll(d.Get(), 7000));
    ASSERT_EQ(decoded.size(), reference.size());
    // ASSERT stops at the first sample that differs and reports its index.
    for (size_t i = 0; i < decoded.size(); ++i)
        ASSERT_EQ(decoded[i], reference[i]) << "sample " << i;

    // Looping: the second pass is the first again.
    ref_ptr<VeskPcmDecorder> looping = Opened(VorbisWav(ogg, 2, 44100), 1);
    looping->SetLoop(true);
    // Asks for 4 bytes per reference sample, which is two whole passes of 2-byte samples.
    const std::vector<int16_t> twice = sound_test::AsSamples(ReadN(looping.Get(), uint32_t(reference.size() * 4)));
    ASSERT_EQ(twice.size(), reference.size() * 2);
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), twice.begin()));
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), twice.begin() + ptrdiff_t(reference.size())));

    // Any seek restarts a Vorbis source at its start.
    d->Seek(30000);
    const std::vector<int16_t> again = sound_test::AsSamples(ReadN(d.Get(), 400));
    EXPECT_TRUE(std::equal(again.begin(), again.end(), reference.begin()));
}

TEST(VeskPcmDecorder, VorbisRecordThatDoesNotMatchTheStreamGivesNothing)
{
    const std::vector<int16_t> tone = sound_test::Tone(4000, 1, 22050, 440);
    const std::vector<uint8_t> ogg = EncodeOggVorbis(tone.data(), 4000, 1, 22050, 0.3f);
    // The stream is mono while the record says stereo. Open still returns 1, but reads give
    // nothing, and looping does not hang either.
    ref_ptr<VeskPcmDecorder> d = Opened(VorbisWav(ogg, 2, 22050), 1);
    EXPECT_EQ(ReadN(d.Get(), 1000).size(), 0u);
    d->SetLoop(true);
    EXPECT_EQ(ReadN(d.Get(), 1000).size(), 0u);
}

TEST(VeskPcmDecorder, DamagedWalksEndAndKeepWhatTheyHold)
{
    const Bytes data = {1, 2, 3, 4, 5, 6};
    const Bytes fmt = WavBuilder().Pcm(1, 8000, 8).Build();
    // Drops the 12-byte RIFF header and the 8-byte chunk header, leaving the bare 18-byte format
    // body.
    const Bytes fmtBody(fmt.begin() + 20, fmt.end());
    struct Case {
        const char* name;
        Bytes file;
        HRESULT open;
        size_t bytes;
    } cases[] = {
        {"RIFF size that wraps", WavBuilder().Pcm(1, 8000, 8).Data(data).Build(0xFFFFFFFF), 0, 6},
        {"chunk size that wraps the walk",
         WavBuilder().Pcm(1, 8000, 8).Chunk("junk", {1, 2}, 0xFFFFFFFA).Data(data).Build(), 0, 0},
        {"fmt size beyond the file", WavBuilder().Chunk("fmt ", fmtBody, 0x7FFFFFF0).Build(), 0, 0},
        {"fmt below 14 bytes", WavBuilder().Chunk("fmt ", Bytes(12, 0)).Data(data).Build(), HRESULT(0x80004005), 0},
        {"data beyond the file counts what is there", WavBuilder().Pcm(1, 8000, 8).Chunk("data", data, 1000).Build(),
         0, 6},
        {"cue count beyond its chunk", WavBuilder().Pcm(1, 8000, 8).Chunk("cue ", {0xFF, 0xFF, 0xFF, 0xFF}).Data(data).Build(),
         0, 6},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, HRESULT(0x80004005), 0},
        {"no fmt", WavBuilder().Data(data).Build(), HRESULT(0x80004005), 0},
        {"unknown format tag", WavBuilder().Format(2, 1, 8000, 4000, 256, 4).Data(data).Build(), HRESULT(0x80004005), 0},
        // One block would decode to more than the decoder's output block:
        // a source block of no bytes would never move on.
        {"IMA record whose extra count runs past its chunk",
         WavBuilder().Chunk("fmt ", Bytes{0x11, 0, 1, 0, 0x22, 0x56, 0, 0, 0x5C, 0x2B, 0, 0, 0, 1, 4, 0, 2, 0})
             .Fact(10)
             .Data(data)
             .Build(),
         HRESULT(0x80004005), 0},
        {"IMA block larger than the output block",
         WavBuilder().Format(0x11, 1, 22050, 11100, 65532, 4, {0xF1, 0xFF}).Fact(10).Data(data).Build(),
         HRESULT(0x80004005), 0},
    };
    // Only files that open are read. The byte count is what the walk kept before it stopped: for
    // example, 0 when it ended before reaching data, or 6 when data was found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<VeskPcmDecorder> d = Opened(c.file, c.open);
        if (c.open == 0) {
            EXPECT_EQ(ReadAll(d.Get()).size(), c.bytes);
        }
    }
    // A label whose size runs past its list stays inside the list.
    Bytes list = {'a', 'd', 't', 'l', 'l', 'a', 'b', 'l', 0xF0, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 'l', 'o', 'o', 'p', 0};
    ref_ptr<VeskPcmDecorder> d =
        Opened(WavBuilder().Pcm(1, 8000, 8).Cues({{1, 2}}).Chunk("LIST", list).Data(data).Build());
    EXPECT_EQ(d->GetWavStream()->GetCue("loop"), 2u);
}

namespace {

// A stream over another that counts the reads made of it: the work of a
// walk, counted without a clock.
class CountingStream final : public VeskCounterMember<CountingStream, IGStream> {
public:
    // Holds a reference to inner and forwards every call, counting only Read.
    explicit CountingStream(IGStream* inner) : m_inner(inner) {}
    uint32_t Read(void* buffer, uint32_t count) override
    {
        ++m_reads;
        return m_inner->Read(buffer, count);
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t Seek(uint32_t position) override { return m_inner->Seek(position); }
    uint32_t GetSize() override { return m_inner->GetSize(); }
    uint32_t Tell() override { return m_inner->Tell(); }
    uint64_t Reads() const { return m_reads; }

private:
    ref_ptr<IGStream> m_inner;
    uint64_t m_reads = 0;
};

} // namespace

// A sound file whose RIFF size claims gigabytes, grown with a hole (no
// disk used: zeros, which walk as empty chunks of eight bytes each) to a
// megabyte and to 4 GiB less a byte: the walk looks at no more than its
// bound of 4096 chunks and 4096 cue points (a cue chunk claiming the rest
// of the file in records), then ends as at a file cut short, and the data
// it found plays. Expected reads: one per chunk and cue point the bounds
// allow, and a few for the format and the data.
TEST(VeskPcmDecorder, AWalkOverGigabytesOfEmptyChunksEndsAtItsBound)
{
    const Bytes data = {1, 2, 3, 4, 5, 6};
    const Bytes cueCount = {0xFF, 0xFF, 0xFF, 0xFF};
    const struct {
        const char* name;
        Bytes start;
        uint64_t size;
    } cases[] = {
        {"empty chunks to a megabyte", WavBuilder().Pcm(1, 8000, 8).Data(data).Build(0xFFFFFFF7), 1u << 20},
        {"empty chunks to 4 GiB less a byte", WavBuilder().Pcm(1, 8000, 8).Data(data).Build(0xFFFFFFF7),
         0xFFFFFFFFull},
        {"cue points to 4 GiB less a byte",
         WavBuilder().Pcm(1, 8000, 8).Data(data).Chunk("cue ", cueCount, 0xFFFFFF00).Build(0xFFFFFFF7),
         0xFFFFFFFFull},
    };
    TempFolder dir;
    const std::string path = dir.File("big.wav");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file starts with the given bytes and is zeros up to size. The RIFF size of each
        // start claims nearly 4 GiB.
        ASSERT_TRUE(MakeSparseFile(path, c.size, c.start));
        ref_ptr<VeskFileStream> file(new VeskFileStream());
        ASSERT_TRUE(file->Open(path.c_str(), "rb"));
        ref_ptr<CountingStream> counted(new CountingStream(file.Get()));
        ref_ptr<VeskPcmDecorder> d(new VeskPcmDecorder);
        EXPECT_EQ(d->Open(counted.Get()), 0);
        // The bound allows 4096 chunk reads, 4096 cue-point reads and 16 more.
        EXPECT_LE(counted->Reads(), 4096u + 4096u + 16u) << "the walk went on past its bound";
        EXPECT_EQ(ReadAll(d.Get()), data);
    }
}

TEST(VeskPcmDecorder, PartialFrameAtTheEndIsDroppedSoLoopsStayInStep)
{
    // Frames whose bytes name their frame and byte: after the loop the
    // first frame must come back whole, not shifted by the remainder.
    struct Case {
        const char* name;
        uint16_t channels;
        uint16_t bits;
        uint32_t remainder;
    } cases[] = {
        {"16-bit stereo, 4k+1", 2, 16, 1},
        {"16-bit stereo, 4k+2 (left and right would swap)", 2, 16, 2},
        {"16-bit stereo, 4k+3", 2, 16, 3},
        {"16-bit mono, 2k+1", 1, 16, 1},
        {"8-bit stereo, 2k+1", 2, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For example, 2 channels of 16 bits give 4 bytes a frame.
        const uint32_t frameBytes = c.channels * c.bits / 8u;
        const uint32_t frames = 50;
        Bytes data;
        for (uint32_t f = 0; f < frames; ++f)
            for (uint32_t b = 0; b < frameBytes; ++b)
                data.push_back(uint8_t(f * 4 + b));
        // The remainder bytes, 0xEE, form the partial frame that must never be played.
        for (uint32_t r = 0; r < c.remainder; ++r)
            data.push_back(0xEE);
        const Bytes file = WavBuilder().Pcm(c.channels, 8000, c.bits).Data(data).Build();
        const Bytes whole(data.begin(), data.begin() + frames * frameBytes);

        ref_ptr<VeskPcmDecorder> once = Opened(file);
        EXPECT_EQ(ReadAll(once.Get(), 64), whole);

        ref_ptr<VeskPcmDecorder> looped = Opened(file);
        looped->SetLoop(true);
        // Exactly three passes; each must equal the whole frames, with no shift carried across a
        // loop.
        const Bytes out = ReadN(looped.Get(), 3 * frames * frameBytes);
        ASSERT_EQ(out.size(), 3u * frames * frameBytes);
        for (int pass = 0; pass < 3; ++pass)
            EXPECT_TRUE(std::equal(whole.begin(), whole.end(), out.begin() + pass * whole.size())) << "pass " << pass;
    }
}

TEST(VeskPcmDecorder, LengthSaturatesForATinyAverageRate)
{
    // 3 MB at one byte a second would be 3e9 ms.
    const Bytes file = WavBuilder().Format(1, 1, 8000, 1, 1, 8).Data(Bytes(3'000'000, 0x80)).Build();
    ref_ptr<VeskPcmDecorder> d = Opened(file);
    EXPECT_EQ(d->GetLength(), INT32_MAX);
}

TEST(VeskPcmDecorder, ZeroAverageRateHasNoLength)
{
    // A zero average rate gives length 0 rather than a division by zero.
    const Bytes file = WavBuilder().Format(1, 1, 8000, 0, 1, 8).Data({1, 2, 3}).Build();
    ref_ptr<VeskPcmDecorder> d = Opened(file);
    EXPECT_EQ(d->GetLength(), 0);
}

} // namespace
