// vesk-data sound: info lines of a file made here, decode against the
// fixture encoder's reconstruction, a mix whose one effect at full level
// comes out sample for sample, and bad scripts refused with one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "sound/tests/SoundFixtures.h"
#include "tools/vesk-data/DataTool.h"

namespace fs = std::filesystem;

namespace {

using sound_test::Bytes;
using sound_test::WavBuilder;

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool in-process with an empty input and string streams for output and error.
ToolRun Tool(const std::vector<std::string>& args)
{
    std::istringstream in;
    std::ostringstream out, err;
    const int status = RunDataTool(args, in, out, err);
    return {status, out.str(), err.str()};
}

class SoundToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::mt19937_64 rng(std::random_device{}());
        dir = fs::temp_directory_path() / ("vesk-soundtool-" + std::to_string(rng()));
        // The se subfolder holds the effect that the mix script names by a relative path.
        fs::create_directories(dir / "se");
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& name, const Bytes& bytes)
    {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    void WriteText(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    Bytes Read(const std::string& name)
    {
        std::ifstream in(dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::string P(const std::string& name) { return (dir / name).string(); }

    fs::path dir;
};

TEST_F(SoundToolTest, InfoListsTheWalkAndTheOutput)
{
    // Ten stereo 16-bit frames: 40 data bytes, a fact count of 10 and two cues, id 1 at 5 labelled
    // loop and id 2 at 7 labelled b.
    Write("a.wav", WavBuilder()
                       .Pcm(2, 22050, 16)
                       .Fact(10)
                       .Cues({{1, 5}, {2, 7}})
                       .Labels({{1, "loop"}, {2, "b"}})
                       .Data(Bytes(40, 0))
                       .Build());
    const ToolRun r = Tool({"sound", "info", P("a.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The data body follows the 12-byte head, fmt (8 + 18), fact (8 + 4),
    // cue (8 + 4 + 2 x 24), the list (8 + 4 + 8 + 9 + pad + 8 + 6) and its
    // own chunk header.
    EXPECT_EQ(r.out, "format 1 2 22050 88200 4 16\n"
                     "data 162 40\n"
                     "fact 10\n"
                     "cue b 7\n"
                     "cue loop 5\n"
                     "output 2 22050 16\n"
                     "length 0\n");

    // 1000 mono frames of a 440 Hz tone at 22050 Hz, in 256-byte IMA blocks.
    std::vector<int16_t> tone = sound_test::Tone(1000, 1, 22050, 440);
    Write("i.wav", sound_test::ImaWav(sound_test::EncodeIma(tone, 1, 256), 1, 22050, 256, 1000));
    const ToolRun ima = Tool({"sound", "info", P("i.wav")});
    ASSERT_EQ(ima.status, 0) << ima.err;
    // A mono 256-byte block holds (256 - 4) x 2 + 1 = 505 samples, and 22050 x 256 / 505 = 11177.8
    // gives the byte rate 11177.
    EXPECT_NE(ima.out.find("format 17 1 22050 11177 256 4\nsamples-per-block 505\n"), std::string::npos);
    EXPECT_NE(ima.out.find("output 1 22050 16\n"), std::string::npos);
}

TEST_F(SoundToolTest, DecodeWritesThePcmBehindAPlainHeader)
{
    std::vector<int16_t> expected;
    const std::vector<int16_t> tone = sound_test::Tone(3000, 2, 22050, 440);
    // EncodeIma fills expected with the samples the decoder should rebuild from the 512-byte
    // stereo blocks.
    Write("i.wav", sound_test::ImaWav(sound_test::EncodeIma(tone, 2, 512, &expected), 2, 22050, 512, 3000));
    const ToolRun r = Tool({"sound", "decode", P("i.wav"), P("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes out = Read("out.wav");
    // A 44-byte header and 3000 frames of two 16-bit samples each.
    ASSERT_EQ(out.size(), 44 + 3000 * 4u);
    expected.resize(6000);
    // A plain header: RIFF at the start and the data id at 36, with no other chunk between.
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(out.begin() + 36, out.begin() + 40), "data");
    EXPECT_EQ(sound_test::AsSamples(Bytes(out.begin() + 44, out.end())), expected);
}

TEST_F(SoundToolTest, MixPlaysAnEffectAtFullLevelUnchanged)
{
    // Half a second of stereo tone: 22050 frames at 44100 Hz.
    const std::vector<int16_t> tone = sound_test::Tone(44100 / 2, 2, 44100, 440);
    Write("se/hit.wav", sound_test::PcmWav(tone, 2, 44100));
    // end at 1000 gives one second of output, 44100 frames, so script times count milliseconds.
    WriteText("mix.txt", "# one effect\n0 se hit se/hit.wav 0\n1000 end\n");
    const ToolRun r = Tool({"sound", "mix", P("mix.txt"), P("out.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes out = Read("out.wav");
    ASSERT_EQ(out.size(), 44 + 44100 * 4u);
    const std::vector<int16_t> samples = sound_test::AsSamples(Bytes(out.begin() + 44, out.end()));
    // The first 44100 samples (the whole tone) must match exactly, and the remaining half second
    // must be silent.
    EXPECT_TRUE(std::equal(tone.begin(), tone.end(), samples.begin()));
    EXPECT_TRUE(std::all_of(samples.begin() + ptrdiff_t(tone.size()), samples.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(SoundToolTest, BadScriptsAndCommandLines)
{
    // Each script must fail with status 1 and exactly one line on the error stream; the last one
    // exceeds an hour by 10, since 3600010 ms is past 3600000.
    struct Case {
        const char* name;
        const char* script;
    } cases[] = {
        {"no end", "0 master 0\n"},
        {"time goes back", "10 master 0\n5 master 0\n20 end\n"},
        {"unknown command", "0 shout\n10 end\n"},
        {"missing argument", "0 music a.wav 1 0 0\n10 end\n"},
        {"not a number", "0 master loud\n10 end\n"},
        {"longer than an hour", "3600010 end\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText("bad.txt", c.script);
        const ToolRun r = Tool({"sound", "mix", P("bad.txt"), P("out.wav")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    }
    // Missing arguments and an unknown subcommand are command-line errors (2); a file that is no
    // WAVE and a missing file are input errors (1).
    EXPECT_EQ(Tool({"sound", "info"}).status, 2);
    EXPECT_EQ(Tool({"sound", "play", "x"}).status, 2);
    Write("junk.wav", Bytes{1, 2, 3});
    EXPECT_EQ(Tool({"sound", "info", P("junk.wav")}).status, 1);
    EXPECT_EQ(Tool({"sound", "decode", P("none.wav"), P("o.wav")}).status, 1);
}

} // namespace
