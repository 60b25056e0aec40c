// vesk-data sound encode: each kind decoded back by the engine's decoder
// (PCM exactly, 8-bit to its quantisation, IMA against the test encoder's
// reconstruction, Vorbis against vorbisfile's decode of the data chunk), the
// loop cue and extra chunk seen by the WAVE reader, inputs refused with exit
// 1 and command lines with exit 2; --seed making archives repeat.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/null/VorbisTestFiles.h"
#include "sound/tests/SoundFixtures.h"
#include "tools/vesk-data/DataTool.h"

namespace fs = std::filesystem;

namespace {

using sound_test::Bytes;
using sound_test::WavBuilder;

// The exit status and all the text that one in-process run of the tool wrote to its output and
// error streams.
struct EncodeRun {
    int status;
    std::string out;
    std::string err;
};

// Calls RunDataTool directly with an empty input stream and string streams, so a test reads the
// status and messages without starting a process.
EncodeRun Tool(const std::vector<std::string>& args)
{
    std::istringstream in;
    std::ostringstream out, err;
    const int status = RunDataTool(args, in, out, err);
    return {status, out.str(), err.str()};
}

class SoundEncodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder name drawn from a 64-bit random value keeps separate runs of these tests out of
        // each other's folders; TearDown removes the whole tree.
        std::mt19937_64 rng(std::random_device{}());
        dir = fs::temp_directory_path() / ("vesk-soundenc-" + std::to_string(rng()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& name, const Bytes& bytes)
    {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Bytes Read(const std::string& name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Decodes a file in the test folder to dec.wav and returns the samples after its 44-byte
    // header, two bytes each in host order; e.g. 3000 stereo frames give 12044 bytes and 6000
    // samples. The decode status is only an EXPECT, so the caller still gets a result to compare.
    std::vector<int16_t> Decoded(const std::string& name)
    {
        EXPECT_EQ(Tool({"sound", "decode", P(name), P("dec.wav")}).status, 0);
        const Bytes b = Read("dec.wav");
        std::vector<int16_t> s((b.size() - 44) / 2);
        std::memcpy(s.data(), b.data() + 44, s.size() * 2);
        return s;
    }
    std::string P(const std::string& name) { return (dir / name).string(); }

    fs::path dir;
};

// Interleaved left and right frames of two sines at different rates, peaking at 9000 and 7000 (the
// right one inverted), so both channels stay well inside 16 bits and differ from each other;
// frames gives twice as many samples.
std::vector<int16_t> Stereo(uint32_t frames)
{
    std::vector<int16_t> s;
    for (uint32_t i = 0; i < frames; ++i) {
        s.push_back(int16_t(9000 * std::sin(i * 0.05)));
        s.push_back(int16_t(-7000 * std::sin(i * 0.031)));
    }
    return s;
}

TEST_F(SoundEncodeTest, EachKindDecodesBackToTheInput)
{
    // 3000 stereo frames, 6000 samples, at 11025 Hz.
    const std::vector<int16_t> input = Stereo(3000);
    Write("in.wav", sound_test::PcmWav(input, 2, 11025));

    ASSERT_EQ(Tool({"sound", "encode", "pcm16", P("in.wav"), P("p16.wav")}).status, 0);
    EXPECT_EQ(Decoded("p16.wav"), input);

    ASSERT_EQ(Tool({"sound", "encode", "pcm8", P("in.wav"), P("p8.wav")}).status, 0);
    // The decoder hands 8-bit PCM on as it is: unsigned bytes.
    ASSERT_EQ(Tool({"sound", "decode", P("p8.wav"), P("dec8.wav")}).status, 0);
    // There is one unsigned byte a sample, so the data body is as long as the input has samples.
    const Bytes p8 = Read("dec8.wav");
    ASSERT_EQ(p8.size() - 44, input.size());
    // Each byte b stands for (b - 128) x 256, so one step of 256 is allowed; e.g. 9000 is 35.16
    // steps, and if it becomes byte 163 that reads back as 8960, 40 off.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_LE(std::abs((int32_t(p8[44 + i]) - 128) * 256 - input[i]), 256) << i;

    // 256 bytes a channel at 11025 Hz: the standard block.
    ASSERT_EQ(Tool({"sound", "encode", "ima", P("in.wav"), P("ima.wav")}).status, 0);
    std::vector<int16_t> expected;
    // The fixture encodes two channels in 512-byte blocks and fills expected with what the decoder
    // should rebuild.
    sound_test::EncodeIma(input, 2, 512, &expected);
    // Only the first 6000 samples are compared, dropping anything the last block's reconstruction
    // holds past the input.
    expected.resize(input.size());
    EXPECT_EQ(Decoded("ima.wav"), expected);
    const std::string info = Tool({"sound", "info", P("ima.wav")}).out;
    // Format tag 17 with 2 channels at 11025 Hz; the fact chunk counts frames, 3000, not samples.
    EXPECT_NE(info.find("format 17 2 11025"), std::string::npos) << info;
    EXPECT_NE(info.find("fact 3000"), std::string::npos) << info;

    ASSERT_EQ(Tool({"sound", "encode", "vorbis", P("in.wav"), P("ogg.wav"), "--quality", "0.2"}).status, 0);
    const Bytes file = Read("ogg.wav");
    const std::string text(file.begin(), file.end());
    // The first "data" in the file; 8 bytes on, past the chunk id and size, the body must start
    // with an Ogg page.
    const size_t data = text.find("data");
    ASSERT_NE(data, std::string::npos);
    EXPECT_EQ(text.substr(data + 8, 4), "OggS");
    std::vector<int16_t> reference;
    // vorbisfile decodes just the data body up to the end of the file, giving the reference that
    // the engine's decoder must match sample for sample.
    ASSERT_TRUE(DecodeWithOvRead(Bytes(file.begin() + long(data) + 8, file.end()), &reference));
    EXPECT_EQ(Decoded("ogg.wav"), reference);
    EXPECT_EQ(reference.size(), input.size());

    // Fixed serial: the same bytes again.
    ASSERT_EQ(Tool({"sound", "encode", "vorbis", P("in.wav"), P("ogg2.wav"), "--quality", "0.2"}).status, 0);
    EXPECT_EQ(Read("ogg2.wav"), file);
}

TEST_F(SoundEncodeTest, LoopCueAndExtraChunkComeBeforeTheData)
{
    // 2001 mono samples make 2001 bytes of 8-bit data, an odd length, so the file only comes out
    // even if the data chunk is padded.
    Write("in.wav", sound_test::PcmWav(std::vector<int16_t>(2001, 100), 1, 22050));
    // The loop at 1234 lies inside the 2001 frames; the extra chunk is given as id=text.
    ASSERT_EQ(Tool({"sound", "encode", "pcm8", P("in.wav"), P("out.wav"), "--loop", "1234", "--chunk", "note=odd"})
                  .status,
              0);
    const std::string info = Tool({"sound", "info", P("out.wav")}).out;
    EXPECT_NE(info.find("cue loop 1234"), std::string::npos) << info;
    const Bytes b = Read("out.wav");
    const std::string text(b.begin(), b.end());
    const size_t note = text.find("note");
    ASSERT_NE(note, std::string::npos);
    // The size field counts the text alone (3), not the pad byte.
    EXPECT_EQ(text.substr(note + 4, 8), std::string("\x03\0\0\0odd\0", 8)); // padded to even
    EXPECT_LT(note, text.rfind("data")); // the cue record also spells "data"
    EXPECT_EQ(b.size() % 2, 0u);
}

TEST_F(SoundEncodeTest, RefusesInputsAndCommandLines)
{
    Write("mono.wav", sound_test::PcmWav(std::vector<int16_t>(100, 0), 1, 22050));
    Write("eight.wav", WavBuilder().Pcm(1, 22050, 8).Data(Bytes(100, 128)).Build());
    Write("three.wav", WavBuilder().Pcm(3, 22050, 16).Data(Bytes(600, 0)).Build());
    Write("slow.wav", sound_test::PcmWav(std::vector<int16_t>(100, 0), 1, 4000));
    Write("fast.wav", sound_test::PcmWav(std::vector<int16_t>(100, 0), 1, 96001));
    // Status 1 marks an input the encoder refuses and 2 a command line it cannot parse; 4000 lies
    // below the lowest rate and 96001 is the first rate past the highest.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"8-bit input", {"sound", "encode", "pcm16", P("eight.wav"), P("o.wav")}, 1},
        {"three channels", {"sound", "encode", "pcm16", P("three.wav"), P("o.wav")}, 1},
        {"rate below 8000", {"sound", "encode", "ima", P("slow.wav"), P("o.wav")}, 1},
        {"rate above 96000", {"sound", "encode", "ima", P("fast.wav"), P("o.wav")}, 1},
        {"missing input", {"sound", "encode", "pcm16", P("none.wav"), P("o.wav")}, 1},
        {"loop past the end", {"sound", "encode", "pcm16", P("mono.wav"), P("o.wav"), "--loop", "100"}, 1},
        {"unknown kind", {"sound", "encode", "mp3", P("mono.wav"), P("o.wav")}, 2},
        {"loop not a number", {"sound", "encode", "pcm16", P("mono.wav"), P("o.wav"), "--loop", "x"}, 2},
        {"quality out of range", {"sound", "encode", "vorbis", P("mono.wav"), P("o.wav"), "--quality", "2"}, 2},
        {"chunk named data", {"sound", "encode", "pcm16", P("mono.wav"), P("o.wav"), "--chunk", "data=x"}, 2},
        {"option without value", {"sound", "encode", "pcm16", P("mono.wav"), P("o.wav"), "--loop"}, 2},
    };
    // Every case shares o.wav, so besides its status and a message each case must leave no output
    // behind; a file left by one case would also fail the cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EncodeRun r = Tool(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.err.empty());
        EXPECT_FALSE(fs::exists(dir / "o.wav"));
    }
}

TEST_F(SoundEncodeTest, SeedMakesArchivesRepeat)
{
    fs::create_directories(dir / "in");
    std::ofstream(dir / "in" / "a.txt") << "some bytes to scramble";
    // Two packs of the same folder with seed 42 must come out byte for byte the same.
    ASSERT_EQ(Tool({"--seed", "42", "archive", "pack", P("a.qvd"), P("in")}).status, 0);
    ASSERT_EQ(Tool({"--seed", "42", "archive", "pack", P("b.qvd"), P("in")}).status, 0);
    EXPECT_EQ(Read("a.qvd"), Read("b.qvd"));
    // A negative seed, or --seed with no value, is a command-line error whatever follows.
    EXPECT_EQ(Tool({"--seed", "-1", "archive", "list", P("a.qvd")}).status, 2);
    EXPECT_EQ(Tool({"--seed"}).status, 2);
}

} // namespace
