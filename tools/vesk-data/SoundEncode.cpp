/*
 * Turns a 16-bit PCM WAVE file into a new WAVE file whose data chunk is 16-bit PCM, 8-bit PCM, IMA
 * ADPCM blocks or one Ogg Vorbis stream. RunSoundEncode reads the options, ReadInput loads the
 * input through the engine's WAVE reader into interleaved samples, and one of four branches builds
 * the format record and data. The chunks are then laid out as fmt, fact, cue and LIST, the --chunk
 * chunks, and data, wrapped in RIFF and passed to WriteFile. The little-endian helpers Put16,
 * Put32 and PutChunk build every byte layout, and each error goes through fail.
 */
#include "tools/vesk-data/SoundEncode.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "kernel/ref_ptr.h"
#include "platform/Acm.h"
#include "platform/ImaAdpcm.h"
#include "platform/null/VorbisTestFiles.h"
#include "sound/VeskWavStream.h"
#include "storage/VeskMemStream.h"
#include "tools/HostFileBytes.h"

namespace {

using Fail = std::function<void(const std::string&, int)>;

// The serial number of every Ogg stream the tool writes, so that a build
// gives the same bytes each time.
constexpr uint32_t kOggSerial = 0x5645534Bu;

// Little-endian, low byte first, and only the low 16 bits of v are kept: 0x1234 becomes 34 12.
void Put16(std::string& b, uint32_t v)
{
    b.push_back(char(v & 0xFF));
    b.push_back(char((v >> 8) & 0xFF));
}

void Put32(std::string& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// The size field holds the unpadded body length, and a pad byte follows an odd body so the next
// chunk starts on an even offset: a 5-byte body takes 8 + 5 + 1 = 14 bytes and its size field says
// 5.
void PutChunk(std::string& file, const std::string& id, const std::string& body)
{
    file += id;
    Put32(file, uint32_t(body.size()));
    file += body;
    if (body.size() & 1)
        file.push_back('\0');
}

// The encoder walks the decoder's own steps, so both keep the same predictor.
struct ImaEncodeChannel : ImaChannel {
    // Codes the difference from the predictor as a sign-and-magnitude nibble, with bit 3 the sign
    // and bits 2 to 0 set by comparing against step, step/2 and step/4 in turn. With step 16,
    // predictor 0 and sample 25: 25 >= 16 sets bit 4 and leaves 9, 9 >= 8 sets bit 2 and leaves 1,
    // and 1 < 4 stops, so the nibble is 6.
    uint32_t Encode(int32_t sample)
    {
        int32_t step = kImaSteps[index];
        int32_t diff = sample - predictor;
        uint32_t nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        for (uint32_t bit = 4; bit; bit >>= 1) {
            if (diff >= step) {
                nibble |= bit;
                diff -= step;
            }
            step >>= 1;
        }
        // The predictor and index are moved by the chosen nibble, not by the exact sample, so the
        // error a decoder will see is carried into the next sample.
        Next(nibble);
        return nibble;
    }
};

// After ReadInput, channels is 1 or 2; Frames divides by it, so it needs a filled Pcm.
struct Pcm {
    uint32_t channels = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples; // interleaved
    uint32_t Frames() const { return uint32_t(samples.size() / channels); }
};

// The input must be under 0x7FFFFFFF bytes, so its size fits the 32-bit length given to the memory
// stream. Parse must report 1 and give a format record before any field is read.
Pcm ReadInput(const std::string& path, const Fail& fail)
{
    std::vector<uint8_t> bytes;
    uint64_t fileSize = 0;
    const HostFileRead read = ReadHostFileBytes(std::filesystem::path(path), 0x7FFFFFFFu, &bytes, &fileSize);
    if (read == HostFileRead::TooLarge)
        fail(path + ": too large (" + std::to_string(fileSize) + " bytes)", 1);
    if (read != HostFileRead::Read)
        fail(path + ": cannot open", 1);
    ref_ptr<VeskMemStream> source(new VeskMemStream);
    if (!bytes.empty())
        source->Write(bytes.data(), uint32_t(bytes.size()));
    source->Seek(0);
    ref_ptr<VeskWavStream> wav(new VeskWavStream);
    if (wav->Parse(source.Get()) != 1 || !wav->GetFormat())
        fail(path + ": not a complete WAVE file", 1);
    const WAVEFORMATEX& f = *wav->GetFormat();
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.wBitsPerSample != 16)
        fail(path + ": not 16-bit PCM", 1);
    if (f.nChannels < 1 || f.nChannels > 2)
        fail(path + ": not one or two channels", 1);
    if (f.nSamplesPerSec < 8000 || f.nSamplesPerSec > 96000)
        fail(path + ": rate outside 8000-96000 Hz", 1);
    Pcm pcm;
    pcm.channels = f.nChannels;
    pcm.rate = f.nSamplesPerSec;
    const uint32_t frameBytes = 2 * pcm.channels;
    // The data is cut to whole frames: 1001 bytes of stereo, 4 bytes a frame, keeps 1000.
    const uint32_t size = wav->GetSize() / frameBytes * frameBytes;
    std::string data(size, '\0');
    wav->Seek(0);
    if (size && wav->Read(data.data(), size) != size)
        fail(path + ": data chunk shorter than its size", 1);
    pcm.samples.resize(size / 2);
    for (size_t i = 0; i < pcm.samples.size(); ++i)
        pcm.samples[i] = int16_t(uint16_t(uint8_t(data[2 * i]) | (uint8_t(data[2 * i + 1]) << 8)));
    if (pcm.samples.empty())
        fail(path + ": no samples", 1);
    return pcm;
}

// A PCM record is 16 bytes; any other tag adds a 16-bit extra size and the extra bytes.
std::string FormatRecord(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t avg, uint32_t align,
                         uint32_t bits, const std::string& extra)
{
    std::string f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, avg);
    Put16(f, align);
    Put16(f, bits);
    if (tag != WAVE_FORMAT_PCM) {
        Put16(f, uint32_t(extra.size()));
        f += extra;
    }
    return f;
}

// The standard block size: 256 bytes a channel up to 11025 Hz, doubled for
// each doubling of the rate after that.
uint32_t ImaBlockAlign(uint32_t channels, uint32_t rate)
{
    // The division is integer: 8000 Hz mono gives max(1, 0) = 1 and 256 bytes, 22050 Hz stereo
    // gives 256 * 2 * 2 = 1024, and 44100 Hz mono gives 1024.
    return 256 * channels * std::max<uint32_t>(1, rate / 11025);
}

// Each block starts with a 4-byte header for every channel, then spb - 1 samples in groups of
// eight, with 4 bytes of channel 0 and then 4 of channel 1 for each group. Frames past the end are
// coded as silence, so the last block is full size. For align 1024 stereo, spb is 1017: 8 header
// bytes plus 127 groups * 2 channels * 4 bytes = 1024.
std::string EncodeIma(const Pcm& pcm, uint32_t spb)
{
    const uint32_t frames = pcm.Frames();
    const uint32_t blocks = (frames + spb - 1) / spb;
    const uint32_t ch = pcm.channels;
    auto at = [&](uint64_t frame, uint32_t c) -> int32_t {
        return frame < frames ? pcm.samples[frame * ch + c] : 0;
    };
    std::string out;
    ImaEncodeChannel state[2];
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint64_t first = uint64_t(b) * spb;
        for (uint32_t c = 0; c < ch; ++c) {
            // Each block restarts the predictor at its exact first sample, while the step index
            // carries over from the previous block.
            state[c].predictor = at(first, c);
            Put16(out, uint16_t(int16_t(state[c].predictor)));
            out.push_back(char(state[c].index));
            out.push_back('\0');
        }
        for (uint32_t g = 0; g < (spb - 1) / 8; ++g)
            for (uint32_t c = 0; c < ch; ++c)
                for (uint32_t k = 0; k < 8; k += 2) {
                    const uint64_t f0 = first + 1 + g * 8 + k;
                    const uint32_t lo = state[c].Encode(at(f0, c));
                    const uint32_t hi = state[c].Encode(at(f0 + 1, c));
                    // The earlier sample goes in the low nibble.
                    out.push_back(char(lo | (hi << 4)));
                }
    }
    return out;
}

// The bytes go to PATH.tmp, which is then renamed over the target. A failed write or rename
// removes the temporary file and leaves the target as it was.
void WriteFile(const std::string& path, const std::string& bytes, const Fail& fail)
{
    const std::filesystem::path target(path);
    std::filesystem::path temp = target;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            fail("cannot write " + path, 1);
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        fail("cannot replace " + path, 1);
    }
}

bool ParseUnsigned(const std::string& text, uint32_t* value)
{
    // Only digits are allowed, so a sign or space is refused and stoull gets plain digits. Ten
    // digits can still pass 32 bits (9999999999), which the next check refuses.
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return false;
    const uint64_t v = std::stoull(text);
    if (v > 0xFFFFFFFFu)
        return false;
    *value = uint32_t(v);
    return true;
}

} // namespace

// args[2] is the kind, args[3] the input and args[4] the output, and options follow in name and
// value pairs. A repeated --loop or --quality keeps its last value, while each --chunk is added in
// order.
int RunSoundEncode(const std::vector<std::string>& args, const Fail& fail)
{
    const char* usage =
        "usage: vesk-data sound encode pcm16|pcm8|ima|vorbis IN.wav OUT.wav [--loop SAMPLE] [--quality Q] "
        "[--chunk ID=TEXT]";
    if (args.size() < 5)
        fail(usage, 2);
    const std::string& kind = args[2];
    if (kind != "pcm16" && kind != "pcm8" && kind != "ima" && kind != "vorbis")
        fail(usage, 2);
    bool hasLoop = false;
    uint32_t loop = 0;
    float quality = 0.4f;
    std::vector<std::pair<std::string, std::string>> chunks;
    for (size_t i = 5; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            fail(usage, 2);
        const std::string& value = args[i + 1];
        if (args[i] == "--loop") {
            if (!ParseUnsigned(value, &loop))
                fail("--loop needs a sample number", 2);
            hasLoop = true;
        } else if (args[i] == "--quality") {
            char* end = nullptr;
            const double q = std::strtod(value.c_str(), &end);
            // The whole value must be read, and the negated range test also refuses NaN.
            if (value.empty() || *end || !(q >= -0.1 && q <= 1.0))
                fail("--quality needs a number from -0.1 to 1", 2);
            quality = float(q);
        } else if (args[i] == "--chunk") {
            const size_t eq = value.find('=');
            // The '=' must be the fifth character: "ABCD=" gives an empty chunk, and "ABC=x" is
            // refused.
            if (eq != 4 || value.substr(0, 4) == "data" || value.substr(0, 4) == "fmt ")
                fail("--chunk needs a four-letter ID other than \"fmt \" or \"data\", then =TEXT", 2);
            chunks.emplace_back(value.substr(0, 4), value.substr(5));
        } else {
            fail(usage, 2);
        }
    }

    const Pcm pcm = ReadInput(args[3], fail);
    const uint32_t ch = pcm.channels;
    const uint32_t frames = pcm.Frames();
    // SAMPLE counts frames, not interleaved samples, so it must be below Frames().
    if (hasLoop && loop >= frames)
        fail("--loop " + std::to_string(loop) + " is past the last sample (" + std::to_string(frames) + ")", 1);

    std::string format, data, fact;
    if (kind == "pcm16") {
        // For 44100 Hz stereo this gives 176400 bytes a second and a block align of 4.
        format = FormatRecord(WAVE_FORMAT_PCM, ch, pcm.rate, pcm.rate * 2 * ch, 2 * ch, 16, "");
        for (int16_t s : pcm.samples)
            Put16(data, uint16_t(s));
    } else if (kind == "pcm8") {
        format = FormatRecord(WAVE_FORMAT_PCM, ch, pcm.rate, pcm.rate * ch, ch, 8, "");
        for (int16_t s : pcm.samples)
            data.push_back(char(uint8_t((int32_t(s) + 32768) >> 8)));
    } else if (kind == "ima") {
        const uint32_t align = ImaBlockAlign(ch, pcm.rate);
        // The header holds one sample a channel in 4 bytes, and every other byte holds two
        // samples. For align 2048 stereo, (2048 - 8) * 2 / 2 + 1 = 2041.
        const uint32_t spb = (align - 4 * ch) * 2 / ch + 1;
        std::string extra;
        Put16(extra, spb);
        // Bytes a second are rate * align / spb: 44100 * 2048 / 2041 gives 44251.
        format = FormatRecord(WAVE_FORMAT_IMA_ADPCM, ch, pcm.rate, uint32_t(uint64_t(pcm.rate) * align / spb), align,
                              4, extra);
        data = EncodeIma(pcm, spb);
        // fact counts the input frames, not the silent frames that pad the last block.
        Put32(fact, frames);
    } else {
        const std::vector<uint8_t> ogg = EncodeOggVorbis(pcm.samples.data(), frames, ch, pcm.rate, quality, kOggSerial);
        if (ogg.empty())
            fail(args[3] + ": the Vorbis encoder refused it", 1);
        data.assign(ogg.begin(), ogg.end());
        // The average comes from the stream's total size over its length, and is at least 1.
        // frames is never 0 here, because ReadInput refuses an empty input.
        const uint64_t avg = uint64_t(data.size()) * pcm.rate / frames;
        format = FormatRecord(WAVE_FORMAT_OGG_VORBIS, ch, pcm.rate, uint32_t(std::max<uint64_t>(1, avg)), 1, 16,
                              "");
        Put32(fact, frames);
    }

    std::string body = "WAVE";
    PutChunk(body, "fmt ", format);
    if (!fact.empty())
        PutChunk(body, "fact", fact);
    // The cue chunk has one point: id 1, position, chunk "data", two zero starts and the sample
    // offset. LIST "adtl" labels cue 1, and the 4-byte id plus "loop" and its NUL make a 9-byte
    // labl body, which gets a pad byte.
    if (hasLoop) {
        std::string cue;
        Put32(cue, 1);
        Put32(cue, 1);    // id
        Put32(cue, loop); // position
        cue += "data";
        Put32(cue, 0);
        Put32(cue, 0);
        Put32(cue, loop); // sample offset
        PutChunk(body, "cue ", cue);
        std::string labl;
        Put32(labl, 1);
        labl += std::string("loop", 5);
        std::string list = "adtl";
        PutChunk(list, "labl", labl);
        PutChunk(body, "LIST", list);
    }
    for (const auto& [id, text] : chunks)
        PutChunk(body, id, text);
    PutChunk(body, "data", data);
    // The body length has to fit the 32-bit RIFF size field.
    if (body.size() > 0xFFFFFFF0u)
        fail(args[3] + ": the output would pass 4 GiB", 1);
    std::string file = "RIFF";
    Put32(file, uint32_t(body.size()));
    file += body;
    WriteFile(args[4], file, fail);
    return 0;
}
