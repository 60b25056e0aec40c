// vesk-demo-build: small demos made in code. A good one builds with its
// entries in place; each bad source stops the build with "FILE:LINE: reason"
// and leaves the previous archive untouched; recipes paint what they say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tools/demo-build/ArtRecipe.h"
#include "tools/demo-build/DemoBuild.h"
#include "tools/demo-build/DemoSource.h"
#include "tools/demo-build/SoundRecipe.h"

namespace fs = std::filesystem;

namespace {

class DemoBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::mt19937_64 rng(std::random_device{}());
        dir = fs::temp_directory_path() / ("vesk-demobuild-" + std::to_string(rng()));
        fs::create_directories(dir / "demo" / "art");
        fs::create_directories(dir / "demo" / "sound");
        WriteGoodSources();
    }
    void WriteGoodSources()
    {
        Write("art/a.art", "size 4 2\nfill 102030\nrect 1 0 3 2 FF000080\n");
        Write("sound/s.snd", "rate 8000\nvolume 10\ntone 440 100\nloop\nrest 50\n");
        Write("t.csv", "%line%,%text%\n1,\"潮,風\"\n");
        Write("MANIFEST", "# comment\ndata.qvd/a.png\tpng\tart/a.art\ndata.qvd/s.wav\tpcm8\tsound/s.snd\n"
                          "data.qvd/t.csv\tcsv\tt.csv\n");
    }
    void TearDown() override { fs::remove_all(dir); }
    void Write(const std::string& name, const std::string& text)
    {
        fs::create_directories((dir / "demo" / name).parent_path());
        std::ofstream(dir / "demo" / name, std::ios::binary) << text;
    }
    std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int Build(std::string* err)
    {
        std::ostringstream e;
        const int status = RunDemoBuild(
            {(dir / "demo").string(), (dir / "out").string(), "--data-tool", VESK_DATA_PROGRAM}, e);
        *err = e.str();
        return status;
    }

    fs::path dir;
};

TEST_F(DemoBuildTest, BuildsEntriesIntoTheArchiveAndTheStage)
{
    std::string err;
    ASSERT_EQ(Build(&err), 0) << err;
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "data.qvd"));
    // Shift-JIS with CR LF: 潮 is 0x92 0xAA, 風 0x95 0x97.
    EXPECT_EQ(Read(dir / "out" / "stage" / "data.qvd" / "t.csv"),
              "%line%,%text%\r\n1,\"\x92\xaa,\x95\x97\"\r\n");
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "stage" / "sources" / "data.qvd" / "s.wav.src.wav"));
}

TEST_F(DemoBuildTest, BadSourcesStopTheBuildAndKeepTheOldArchive)
{
    std::string err;
    ASSERT_EQ(Build(&err), 0) << err;
    const std::string before = Read(dir / "out" / "data.qvd");
    const struct {
        const char* name;
        const char* file;
        const char* text;
        const char* message;
    } cases[] = {
        {"parent path in the archive", "MANIFEST", "data.qvd/../x.png\tpng\tart/a.art\n", "MANIFEST:1: "},
        {"absolute source", "MANIFEST", "data.qvd/x.png\tpng\t/etc/passwd\n", "MANIFEST:1: "},
        {"source outside", "MANIFEST", "data.qvd/x.png\tpng\t../x.art\n", "MANIFEST:1: "},
        {"no archive name", "MANIFEST", "x.png\tpng\tart/a.art\n", "MANIFEST:1: "},
        {"unknown maker", "MANIFEST", "data.qvd/x.gif\tgif\tart/a.art\n", "MANIFEST:1: unknown maker"},
        {"same entry twice", "MANIFEST", "data.qvd/a.png\tpng\tart/a.art\ndata.qvd/A.PNG\tpng\tart/a.art\n",
         "MANIFEST:2: "},
        {"no Shift-JIS form", "t.csv", "%line%,%text%\n1,ok\n2,\xF0\x9F\x98\x80\n", "t.csv:3: "},
        {"quoted cell over lines", "t.csv", "%line%,%text%\n1,\"two\nlines\"\n", "t.csv:2: "},
        {"canvas too large", "art/a.art", "size 4097 1\n", "art/a.art:1: "},
        {"unknown picture command", "art/a.art", "size 2 2\nblur 3\n", "art/a.art:2: unknown command"},
        {"glyph not in the font", "art/a.art", "size 20 20\ntext 0 0 1 FFFFFF \xE3\x81\x82\n", "art/a.art:2: "},
        {"bad colour", "art/a.art", "size 2 2\nfill 12345G\n", "art/a.art:2: "},
        {"paste of itself", "art/a.art", "size 2 2\npaste art/a.art 0 0\n", "art/a.art:2: "},
        {"rate after sound", "sound/s.snd", "tone 440 10\nrate 8000\n", "sound/s.snd:2: "},
        {"loop at the end", "sound/s.snd", "tone 440 10\nloop\n", "sound/s.snd: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteGoodSources();
        Write(c.file, c.text);
        EXPECT_EQ(Build(&err), 1);
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        EXPECT_TRUE(Read(dir / "out" / "data.qvd") == before);
        EXPECT_FALSE(fs::exists(dir / "out" / "data.qvd.part"));
    }
    std::ostringstream usage;
    EXPECT_EQ(RunDemoBuild({"a"}, usage), 2);
}

// A character file: the recipes beside its info.json become its layers;
// the stage keeps them with what "stx info" reads back.
TEST_F(DemoBuildTest, PacksACharacterFromItsLayerRecipes)
{
    Write("stx/c/body.art", "size 4 6\nalpha\nrect 0 0 4 6 C0A080\n");
    Write("stx/c/eyes.art", "size 2 1\nalpha\nrect 0 0 2 1 202020\n");
    Write("stx/c/parts/shared.art", "size 1 1\nfill 000000\n");
    const std::string info = R"({"StxInfo": {"rect": [0, 0, 10, 10], "face": {"1": 0},
        "base": {"0": {"cloth": {"plain": ["body"]}, "face": {"1": ["eyes"]}}}},
      "LayerInfo": {"body": {"0": {"filename": "body.png", "rect": [3, 4, 7, 10]}},
                    "eyes": {"0": {"filename": "eyes.png", "rect": [4, 5, 6, 6], "option": "eye"}}}})";
    Write("stx/c/info.json", info);
    Write("MANIFEST", "data.qvd/c.stx\tstx\tstx/c/info.json\n");
    std::string err;
    ASSERT_EQ(Build(&err), 0) << err;
    const fs::path sources = dir / "out" / "stage" / "sources" / "data.qvd";
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "stage" / "data.qvd" / "c.stx"));
    EXPECT_TRUE(fs::is_regular_file(sources / "c.stx.layers" / "body.png"));
    EXPECT_TRUE(fs::is_regular_file(sources / "c.stx.layers" / "eyes.png"));
    // Recipes in sub-folders are only pasted, not layers.
    EXPECT_FALSE(fs::exists(sources / "c.stx.layers" / "shared.png"));
    EXPECT_EQ(Read(sources / "c.stx.info.json"), info);
    EXPECT_EQ(Read(sources / "c.stx.info.txt"), "frame\t0\t0\t10\t10\n"
                                                "face\t1\t0\n"
                                                "cloth\t0\tplain\tbody\n"
                                                "faces\t0\t1\teyes\n"
                                                "layer\tbody\tbody.png\t3\t4\t7\t10\t\n"
                                                "layer\teyes\teyes.png\t4\t5\t6\t6\teye\n");

    // A layer whose file no recipe makes stops the build at the tree.
    Write("stx/c/info.json", R"({"StxInfo": {}, "LayerInfo": {"x": {"0": {"filename": "none.png"}}}})");
    EXPECT_EQ(Build(&err), 1);
    EXPECT_EQ(err.rfind("stx/c/info.json: ", 0), 0u) << err;
}

TEST(ArtRecipe, PaintsOverWithStraightAlpha)
{
    const fs::path dir = fs::temp_directory_path() / ("vesk-art-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    std::ofstream(dir / "a.art") << "size 3 1\nalpha\nfill 00000000\nrect 0 0 2 1 FF000080\nrect 1 0 3 1 0000FF\n"
                                    "text 0 0 1 00FF00 .\n";
    const ArtCanvas c = PaintArtRecipe(dir, "a.art");
    fs::remove_all(dir);
    // Expected by hand: red at alpha 128 over transparent keeps red at 128;
    // opaque blue replaces; '.' has no ink in its top row.
    EXPECT_EQ(std::vector<uint8_t>(c.rgba.begin(), c.rgba.end()),
              (std::vector<uint8_t>{255, 0, 0, 128, 0, 0, 255, 255, 0, 0, 255, 255}));
}

} // namespace

namespace {

TEST(ArtRecipe, DescribesPatternsAndLayers)
{
    const fs::path dir = fs::temp_directory_path() / ("vesk-art-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    std::ofstream(dir / "b.art") << "size 40 10\npattern 4\npart 0 0 10 10\nzoom 2 2 8 8 false;true\n"
                                    "layer \"x\" 1 1 2 2 a b\nlayer \"x\" 3 3 4 4\n";
    std::ofstream(dir / "c.art") << "size 40 10\npattern 3\n";
    const ArtCanvas c = PaintArtRecipe(dir, "b.art");
    // The tree of the picture description, written out by hand from the recipe
    // (layers in byte order of their names: '"' before '%').
    EXPECT_EQ(c.infoJson,
              "{\"PgxInfo\": {\"width\": 10, \"height\": 10, \"num\": 4}, \"LayerInfo\": {"
              "\"\\\"x\\\"\": {\"0\": {\"rect\": [1, 1, 2, 2], \"option\": \"a b\"}, "
              "\"1\": {\"rect\": [3, 3, 4, 4], \"option\": \"\"}}, "
              "\"%parts\": {\"0\": {\"rect\": [0, 0, 10, 10], \"option\": \"\"}}, "
              "\"%zoom\": {\"0\": {\"rect\": [2, 2, 8, 8], \"option\": \"false;true\"}}}}\n");
    try {
        PaintArtRecipe(dir, "c.art");
        ADD_FAILURE() << "40 pixels split into 3 patterns";
    } catch (const DemoBuildError& e) {
        EXPECT_EQ(e.Text().rfind("c.art:2: ", 0), 0u) << e.Text();
    }
    fs::remove_all(dir);
}

} // namespace

namespace {

// The demo's sounds where the game plays them together, at the loudest
// settings (master, music, effects and voices all at full level): voices
// that start together are summed sample by sample at their levels; music
// and looping effects under them count with their whole peak, whatever
// their phase. Levels (hundredths of a decibel, 10^(level / 2000) as the
// mixer applies them) come from the game and its scripts: the title and
// brand calls are one speaker at full level or all three 6 dB down over
// the title music (BGM01); the pair line of the festival night has both
// voices over bgm02 at its page level -500 and the crowd loop at -200.
struct ScenePart {
    const char* recipe;
    int32_t level;
    bool together; // starts with the others of the scene, sample by sample
};

struct Scene {
    const char* name;
    std::vector<ScenePart> parts;
};

double GainOf(int32_t level)
{
    return std::pow(10.0, level / 2000.0);
}

// The highest sample of the scene on either channel.
double ScenePeak(const Scene& scene)
{
    std::vector<double> left, right;
    double under = 0;
    for (const ScenePart& part : scene.parts) {
        const SoundRecipeResult s = MakeSoundRecipe(VESK_DEMO_SOURCE_DIR, part.recipe);
        const double gain = GainOf(part.level);
        if (!part.together) {
            int peak = 0;
            for (int16_t v : s.samples)
                peak = std::max(peak, std::abs(int(v)));
            under += peak * gain;
            continue;
        }
        EXPECT_EQ(s.rate, 22050u) << part.recipe;
        const size_t frames = s.samples.size() / s.channels;
        left.resize(std::max(left.size(), frames));
        right.resize(std::max(right.size(), frames));
        for (size_t f = 0; f < frames; ++f) {
            left[f] += s.samples[f * s.channels] * gain;
            right[f] += s.samples[f * s.channels + s.channels - 1] * gain;
        }
    }
    double peak = 0;
    for (size_t f = 0; f < left.size(); ++f)
        peak = std::max({peak, std::abs(left[f]), std::abs(right[f])});
    return peak + under;
}

TEST(DemoSounds, VoicesLeaveHeadroomWhereTheyMeet)
{
    const Scene scenes[] = {
        {"title: all three calls over the music",
         {{"sound/sys_title_t.snd", -600, true},
          {"sound/sys_title_k.snd", -600, true},
          {"sound/sys_title_h.snd", -600, true},
          {"sound/bgm01.snd", 0, false}}},
        {"title: the first speaker over the music", {{"sound/sys_title_t.snd", 0, true}, {"sound/bgm01.snd", 0, false}}},
        {"title: the second speaker over the music", {{"sound/sys_title_k.snd", 0, true}, {"sound/bgm01.snd", 0, false}}},
        {"title: the third speaker over the music", {{"sound/sys_title_h.snd", 0, true}, {"sound/bgm01.snd", 0, false}}},
        {"brand: all three calls",
         {{"sound/sys_brand_t.snd", -600, true},
          {"sound/sys_brand_k.snd", -600, true},
          {"sound/sys_brand_h.snd", -600, true}}},
        {"festival: the pair line",
         {{"sound/v_t002.snd", 0, true},
          {"sound/v_k001.snd", 0, true},
          {"sound/bgm02.snd", -500, false},
          {"sound/se_crowd.snd", -200, false}}},
        {"festival: the pair line with the hero's name",
         {{"sound/v_t002b.snd", 0, true},
          {"sound/v_k001.snd", 0, true},
          {"sound/bgm02.snd", -500, false},
          {"sound/se_crowd.snd", -200, false}}},
    };
    // A little room for the peaks between samples after rate conversion.
    const double ceiling = 0.9 * 32767;
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        const double peak = ScenePeak(scene);
        EXPECT_LE(peak, ceiling);
    }
}

} // namespace
