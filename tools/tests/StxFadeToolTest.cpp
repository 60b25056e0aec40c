// vesk-data stx and fade: an STX file packed from a JSON tree and flat
// bitmaps made here, listed and composed; single transition frames drawn
// between two flat pictures. Expected pixels are the flat colours placed
// by hand and the fades' middles worked out from their formulas.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel/ref_ptr.h"
#include "platform/Files.h"
#include "storage/VeskCDBNode.h"
#include "storage/VeskMemStream.h"
#include "tools/vesk-data/DataTool.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int status;
    std::string out, err;
};

// Runs the tool in-process with an empty input and captures the status, output and error text.
ToolRun Tool(std::vector<std::string> args)
{
    std::istringstream in;
    std::ostringstream out, err;
    const int status = RunDataTool(args, in, out, err);
    return {status, out.str(), err.str()};
}

// Creates the parent folders first, so nested names such as layers/face/eyes.bmp can be written in
// one call.
void Spit(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A 24-bit bitmap of w x h; colour(x, y) gives 0xRRGGBB.
template <typename F>
std::string Bitmap(int32_t w, int32_t h, F colour)
{
    // Rows are padded to a multiple of 4 bytes; e.g. w = 5 gives 15 bytes rounded up to 16, and w
    // = 100 gives 300 unchanged.
    const int32_t pitch = (w * 3 + 3) & ~3;
    std::string b = "BM";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(char(v >> (8 * i)));
    };
    // File header, then info header: file size 54 + pitch x h, reserved zero, pixels at offset 54,
    // a 40-byte info header, the width and a positive height, which means the rows are stored
    // bottom-up.
    u32(uint32_t(54 + pitch * h)), u32(0), u32(54), u32(40), u32(uint32_t(w)), u32(uint32_t(h));
    // One plane at 24 bits per pixel.
    b += std::string("\x01\x00\x18\x00", 4);
    // No compression, and zero for image size, resolutions and palette counts.
    u32(0), u32(0), u32(0), u32(0), u32(0), u32(0);
    // The last row is written first, matching the positive height.
    for (int32_t y = h - 1; y >= 0; --y) {
        std::string row;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            // Each pixel is stored in the order blue, green, red.
            row += std::string{char(c), char(c >> 8), char(c >> 16)};
        }
        row.resize(size_t(pitch), '\0');
        b += row;
    }
    return b;
}

std::string Flat(int32_t w, int32_t h, uint32_t rgb)
{
    return Bitmap(w, h, [rgb](int32_t, int32_t) { return rgb; });
}

// A P6 file's size and its pixels as 0xRRGGBB.
struct Ppm {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    // Pixels are kept row by row, so (x, y) sits at index y x w + x.
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(w) + size_t(x)]; }
};

// Reads the magic, width, height and maximum as text; then one get() consumes the single
// whitespace byte before the binary pixels, which are read one byte per channel and packed as
// 0xRRGGBB.
Ppm ReadPpm(const fs::path& p)
{
    std::istringstream in(Slurp(p));
    std::string magic;
    int max = 0;
    Ppm out;
    in >> magic >> out.w >> out.h >> max;
    in.get();
    EXPECT_EQ(magic, "P6");
    for (int32_t i = 0; i < out.w * out.h; ++i) {
        const int r = in.get(), g = in.get(), b = in.get();
        out.pixels.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
    }
    return out;
}

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

class StxFadeTool : public ::testing::Test {
protected:
    void SetUp() override { m_dir = FileMakeTempFolder(); }
    void TearDown() override { FileRemoveTree(m_dir.c_str()); }
    // Paths inside the per-test folder; TearDown removes that folder with everything written
    // there.
    std::string P(const std::string& name) const { return m_dir + "/" + name; }

    // body 100 x 200 red at (0, 0); face 1: "eyes" (blue 40 x 20 at (20,
    // 30)); face 2 under base 1: three layers "open", "half", "shut"
    // (green, white, blue 40 x 20 at (20, 30)) marked "eye".
    void WriteCharacter(const std::string& extraLayer = "")
    {
        // extraLayer is pasted after the last LayerInfo entry, so it must start with a comma, as
        // it does in the %%set test.
        Spit(P("layers/body.bmp"), Flat(100, 200, kRed));
        Spit(P("layers/face/eyes.bmp"), Flat(40, 20, kBlue));
        Spit(P("layers/face/open.bmp"), Flat(40, 20, kGreen));
        Spit(P("layers/face/half.bmp"), Flat(40, 20, kWhite));
        Spit(P("layers/face/shut.bmp"), Flat(40, 20, kBlue));
        // The tree maps face 1 to base 0 and face 2 to base 1; both bases wear the body as cloth
        // uniform, base 0 with the eyes as its only face layer and base 1 with three.
        Spit(P("info.json"), R"({
          "StxInfo": {
            "rect": [-50, -10, 250, 390],
            "face": {"1": 0, "2": 1},
            "base": {
              "0": {"cloth": {"uniform": ["body"]}, "face": {"1": ["eyes"]}},
              "1": {"cloth": {"uniform": ["body"]}, "face": {"2": ["open", "half", "shut"]}}
            }
          },
          "LayerInfo": {
            "body": {"0": {"filename": "body.bmp", "rect": [0, 0, 100, 200]}},
            "eyes": {"0": {"filename": "face/eyes.bmp", "rect": [20, 30, 60, 50]}},
            "open": {"0": {"filename": "face/open.bmp", "rect": [20, 30, 60, 50], "option": "eye"}},
            "half": {"0": {"filename": "face/half.bmp", "rect": [20, 30, 60, 50]}},
            "shut": {"0": {"filename": "face/shut.bmp", "rect": [20, 30, 60, 50]}})" +
                                   extraLayer + R"(
          }
        })");
    }

    std::string m_dir;
};

TEST_F(StxFadeTool, PacksAndListsInTreeOrder)
{
    WriteCharacter();
    // stx pack takes the output file, the info tree and the folder that the layer filenames are
    // relative to.
    const ToolRun pack = Tool({"stx", "pack", P("a.stx"), P("info.json"), P("layers")});
    ASSERT_EQ(pack.status, 0) << pack.err;
    const ToolRun info = Tool({"stx", "info", P("a.stx")});
    ASSERT_EQ(info.status, 0) << info.err;
    // Cloth and face lines follow the tree, with the three face layers in their given order, while
    // layer lines come sorted by name (half before open); an empty option still ends its line with
    // a tab.
    EXPECT_EQ(info.out,
              "frame\t-50\t-10\t250\t390\n"
              "face\t1\t0\n"
              "face\t2\t1\n"
              "cloth\t0\tuniform\tbody\n"
              "faces\t0\t1\teyes\n"
              "cloth\t1\tuniform\tbody\n"
              "faces\t1\t2\topen\thalf\tshut\n"
              "layer\tbody\tbody.bmp\t0\t0\t100\t200\t\n"
              "layer\teyes\tface/eyes.bmp\t20\t30\t60\t50\t\n"
              "layer\thalf\tface/half.bmp\t20\t30\t60\t50\t\n"
              "layer\topen\tface/open.bmp\t20\t30\t60\t50\teye\n"
              "layer\tshut\tface/shut.bmp\t20\t30\t60\t50\t\n");
    // The archive holds the tree and every file by its relative path (the
    // archive keeps names upper-cased).
    const ToolRun list = Tool({"archive", "list", P("a.stx")});
    // Each name in the listing is followed by a tab, so the match covers the whole name.
    EXPECT_NE(list.out.find("FACE/SHUT.BMP\t"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("INFO\t"), std::string::npos) << list.out;
}

TEST_F(StxFadeTool, TheSetRectangleReplacesTheFrame)
{
    // A %%set layer's rect takes the place of the StxInfo rect in the frame line, and the entry
    // itself is listed with an empty filename.
    WriteCharacter(R"(, "%%set": {"0": {"rect": [1, 2, 3, 4]}})");
    ASSERT_EQ(Tool({"stx", "pack", P("a.stx"), P("info.json"), P("layers")}).status, 0);
    const ToolRun info = Tool({"stx", "info", P("a.stx")});
    EXPECT_EQ(info.out.substr(0, info.out.find('\n')), "frame\t1\t2\t3\t4");
    EXPECT_NE(info.out.find("layer\t%%set\t\t1\t2\t3\t4\t\n"), std::string::npos) << info.out;
}

TEST_F(StxFadeTool, ComposesOneFrameIntoTheBodyAndSeveralApart)
{
    WriteCharacter();
    ASSERT_EQ(Tool({"stx", "pack", P("a.stx"), P("info.json"), P("layers")}).status, 0);

    // Face 1 has one layer, so it is drawn into the body and only the base line, the body's rect,
    // is printed.
    const ToolRun one = Tool({"stx", "compose", P("a.stx"), "uniform", "1", P("one.ppm")});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "base\t0\t0\t100\t200\n");
    const Ppm body = ReadPpm(P("one.ppm"));
    ASSERT_EQ(body.w, 100);
    ASSERT_EQ(body.h, 200);
    EXPECT_EQ(body.At(0, 0), kRed);
    EXPECT_EQ(body.At(20, 30), kBlue);
    // The eyes' rect [20, 30, 60, 50] covers x 20 to 59 and y 30 to 49: (59, 49) is its last pixel
    // and (60, 49) is already the body.
    EXPECT_EQ(body.At(59, 49), kBlue);
    EXPECT_EQ(body.At(60, 49), kRed);

    // Face 2 has three layers, so the base is the plain body and each layer comes out separately
    // as a frame with its index and rect.
    const ToolRun three = Tool({"stx", "compose", P("a.stx"), "uniform", "2", P("base.ppm")});
    ASSERT_EQ(three.status, 0) << three.err;
    EXPECT_EQ(three.out,
              "base\t0\t0\t100\t200\n"
              "frame\t0\t20\t30\t60\t50\n"
              "frame\t1\t20\t30\t60\t50\n"
              "frame\t2\t20\t30\t60\t50\n");
    EXPECT_EQ(ReadPpm(P("base.ppm")).At(20, 30), kRed) << "the base stays the plain body";
    // --frame 1 writes the second layer, half, which is white, at its own 40 x 20 size.
    ASSERT_EQ(Tool({"stx", "compose", P("a.stx"), "uniform", "2", P("f1.ppm"), "--frame", "1"}).status, 0);
    const Ppm frame = ReadPpm(P("f1.ppm"));
    EXPECT_EQ(frame.w, 40);
    EXPECT_EQ(frame.h, 20);
    EXPECT_EQ(frame.At(0, 0), kWhite);
}

TEST_F(StxFadeTool, RefusalsAndStatuses)
{
    WriteCharacter();
    ASSERT_EQ(Tool({"stx", "pack", P("a.stx"), P("info.json"), P("layers")}).status, 0);
    Spit(P("nostx.json"), R"({"LayerInfo": {}})");
    Spit(P("missing.json"), R"({"StxInfo": {}, "LayerInfo": {"x": {"0": {"filename": "none.bmp"}}}})");
    // Archive names are upper-cased, so a file called Info in the layer folder takes the same name
    // as the tree's INFO entry.
    Spit(P("clash/Info"), "x");
    Spit(P("old.bmp"), Flat(8, 6, kRed));
    Spit(P("small.bmp"), Flat(4, 6, kRed));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"tree without StxInfo", {"stx", "pack", P("b.stx"), P("nostx.json"), P("layers")}, 1},
        {"filename naming no entry", {"stx", "pack", P("b.stx"), P("missing.json"), P("layers")}, 1},
        {"a file that would take the tree's place", {"stx", "pack", P("b.stx"), P("info.json"), P("clash")}, 1},
        {"pack of a missing folder", {"stx", "pack", P("b.stx"), P("info.json"), P("none")}, 1},
        {"info of a file that is no archive", {"stx", "info", P("info.json")}, 1},
        {"compose of an unknown cloth", {"stx", "compose", P("a.stx"), "swimsuit", "1", P("x.ppm")}, 1},
        {"compose of an unknown face", {"stx", "compose", P("a.stx"), "uniform", "7", P("x.ppm")}, 1},
        {"frame past the last", {"stx", "compose", P("a.stx"), "uniform", "2", P("x.ppm"), "--frame", "3"}, 1},
        {"frame of a one-frame picture", {"stx", "compose", P("a.stx"), "uniform", "1", P("x.ppm"), "--frame", "0"}, 1},
        {"face not a number", {"stx", "compose", P("a.stx"), "uniform", "one", P("x.ppm")}, 2},
        {"unknown output kind", {"stx", "compose", P("a.stx"), "uniform", "1", P("x.gif")}, 2},
        {"unknown stx command", {"stx", "list", P("a.stx")}, 2},
        {"fade of unequal sizes", {"fade", "cross", "1000", "500", P("old.bmp"), P("small.bmp"), P("x.ppm")}, 1},
        {"fade of a missing picture", {"fade", "cross", "1000", "500", P("old.bmp"), P("no.bmp"), P("x.ppm")}, 1},
        {"fade time not a number", {"fade", "cross", "long", "500", P("old.bmp"), P("old.bmp"), P("x.ppm")}, 2},
        {"fade parameter without =", {"fade", "cross", "1000", "500", P("old.bmp"), P("old.bmp"), P("x.ppm"), "trans"}, 2},
        {"fade placement of three numbers", {"fade", "zoom", "1000", "500", P("old.bmp"), P("old.bmp"), P("x.ppm"), "from=1,2,3"}, 2},
        {"fade with too few words", {"fade", "cross", "1000", "500", P("old.bmp")}, 2},
    };
    // Every case, whether refused as input (1) or as a command line (2), must leave x.ppm
    // unwritten.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun r = Tool(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_FALSE(fs::exists(P("x.ppm")));
    }
}

// An info tree deeper than a stored tree may be makes the file unreadable,
// as the game finds it; one at the bound is read.
TEST_F(StxFadeTool, InfoRefusesATreeTooDeep)
{
    // Trees of exactly the bound, of one level more, and of far more levels are tried.
    const uint32_t bound = uint32_t(kCDBMaxDepth);
    for (uint32_t levels : {bound, bound + 1, 80000u}) {
        SCOPED_TRACE(levels);
        ref_ptr<IGCDBNode> info(new VeskCDBNode());
        // The rect is 0, 10, 20, 30, which the frame line of a readable file shows.
        IGCDBDataLongArray* rect = info->GetOrCreateLongArray("StxInfo/rect");
        for (int32_t i = 0; i < 4; ++i)
            rect->Set(i * 10, i);
        IGCDBNode* at = info.Get();
        // A single chain of children named a, one level per step, hangs below the root.
        for (uint32_t i = 0; i < levels; ++i)
            at = at->CreateChild("a");
        ref_ptr<VeskMemStream> block(new VeskMemStream());
        // The tree is saved to memory and its bytes are written as deep/info, then packed with
        // archive pack rather than built from JSON by stx pack.
        info->Save(block.Get());
        std::string bytes(block->GetSize(), '\0');
        block->Seek(0);
        block->Read(bytes.data(), uint32_t(bytes.size()));
        Spit(P("deep/info"), bytes);
        ASSERT_EQ(Tool({"archive", "pack", P("deep.stx"), P("deep")}).status, 0);
        const ToolRun r = Tool({"stx", "info", P("deep.stx")});
        if (levels <= bound) {
            ASSERT_EQ(r.status, 0) << r.err;
            // rfind at position 0 checks that the output starts with the frame line.
            EXPECT_EQ(r.out.rfind("frame\t0\t10\t20\t30\n", 0), 0u) << r.out;
            continue;
        }
        // A tree past the bound is refused as input: nothing appears on the output and one message
        // names the file.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "vesk-data: " + P("deep.stx") + ": not a readable STX file\n");
    }
}

// The full old weight reproduces the old picture within 2 per channel.
bool Near(uint32_t got, uint32_t want, int32_t tolerance)
{
    // Compares the blue, green and red bytes, at shifts 0, 8 and 16, each within the tolerance.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int32_t((got >> shift) & 0xFF) - int32_t((want >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

constexpr uint32_t kOld = 0xC82878;  // (200, 40, 120)
constexpr uint32_t kNew = 0x1EDC5A;  // (30, 220, 90)

TEST_F(StxFadeTool, FadeDrawsTheMiddleOfACrossFade)
{
    Spit(P("old.bmp"), Flat(16, 8, kOld));
    Spit(P("new.bmp"), Flat(16, 8, kNew));
    // A weight of w = 16384 reproduces the curve-4 middle: red 30 + 2 x 42 = 114, green 220 + 2 x
    // (-45) = 130, blue 90 + 2 x 7 = 104.
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        const char* type;
        uint32_t middle;
    } cases[] = {
        // The middles of curves 1 and 4 at half time (worked from the
        // 16-bit blend: new + 2 floor((old - new) w / 65536)).
        {"cross, curve 1 by default", {}, "cross", 0x46AE60},
        {"cross, curve 4", {"trans=4"}, "cross", 0x728268},
        {"an unknown type: the curve-4 cross fade", {}, "Cross", 0x728268},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A total time of 1000 and a current time of 500 put the frame halfway; extra name=value
        // parameters follow the output path.
        std::vector<std::string> args = {"fade", c.type, "1000", "500", P("old.bmp"), P("new.bmp"), P("mid.ppm")};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun r = Tool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Ppm frame = ReadPpm(P("mid.ppm"));
        ASSERT_EQ(frame.w, 16);
        ASSERT_EQ(frame.h, 8);
        // Flat pictures fade evenly, so two opposite corners stand for the whole frame.
        EXPECT_EQ(frame.At(0, 0), c.middle);
        EXPECT_EQ(frame.At(15, 7), c.middle);
    }
}

TEST_F(StxFadeTool, FadeTakesItsRuleFromAHostFile)
{
    Spit(P("old.bmp"), Flat(16, 8, kOld));
    Spit(P("new.bmp"), Flat(16, 8, kNew));
    // Left half black, right half white: with range 1 the bright half has
    // turned at half time, the dark half not yet.
    Spit(P("rule.bmp"), Bitmap(16, 8, [](int32_t x, int32_t) { return x < 8 ? 0u : 0xFFFFFFu; }));
    // The same rule is given once encoded as amap and once as the plain bitmap, and both must give
    // the same result.
    ASSERT_EQ(Tool({"image", "encode", "amap", P("rule.bmp"), P("rule.amap")}).status, 0);
    for (const char* rule : {"rule.amap", "rule.bmp"}) {
        SCOPED_TRACE(rule);
        const ToolRun r = Tool({"fade", "cross", "1000", "500", P("old.bmp"), P("new.bmp"), P("mid.ppm"),
                            "file=" + P(rule), "range=1", "trans=0"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Ppm frame = ReadPpm(P("mid.ppm"));
        EXPECT_TRUE(Near(frame.At(0, 0), kOld, 2)) << std::hex << frame.At(0, 0);
        EXPECT_EQ(frame.At(15, 0), kNew);
    }
    // range=-1 inverts the rule: the dark left half has turned and the bright right half still
    // shows the old picture.
    const ToolRun inverted = Tool({"fade", "cross", "1000", "500", P("old.bmp"), P("new.bmp"), P("mid.ppm"),
                               "file=" + P("rule.amap"), "range=-1", "trans=0"});
    ASSERT_EQ(inverted.status, 0) << inverted.err;
    EXPECT_EQ(ReadPpm(P("mid.ppm")).At(0, 0), kNew);
    EXPECT_TRUE(Near(ReadPpm(P("mid.ppm")).At(15, 0), kOld, 2));
    // A rule file that does not exist is an input error.
    EXPECT_EQ(Tool({"fade", "cross", "1000", "500", P("old.bmp"), P("new.bmp"), P("mid.ppm"), "file=" + P("no")}).status, 1);
}

TEST_F(StxFadeTool, FadeZoomsBetweenPlacementsAndSeedsTheBlocks)
{
    Spit(P("old.bmp"), Flat(800, 600, kOld));
    Spit(P("new.bmp"), Flat(800, 600, kNew));
    // From zoom 1 to zoom 0.5: at half time 600 x 450 at (100, 75), the new
    // picture at 127 over the old, black around.
    ToolRun r = Tool({"fade", "zoom", "1000", "500", P("old.bmp"), P("new.bmp"), P("zoom.ppm"), "to=0,0,2048,2048"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Ppm zoom = ReadPpm(P("zoom.ppm"));
    // 200 and 30 at 127: (30 x 127 + 200 x 129) >> 8 = 115; (115, 129, 105).
    EXPECT_TRUE(Near(zoom.At(400, 300), 0x738169, 1)) << std::hex << zoom.At(400, 300);
    EXPECT_TRUE(Near(zoom.At(101, 76), 0x738169, 1));
    // x = 98 and y = 73 lie just left of and just above the zoomed picture's corner at (100, 75).
    EXPECT_EQ(zoom.At(98, 300), 0u);
    EXPECT_EQ(zoom.At(400, 73), 0u);
    // An offset moves both pictures.
    r = Tool({"fade", "zoom", "1000", "1000", P("old.bmp"), P("new.bmp"), P("zoom.ppm"), "to=-100,50,4096,4096"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadPpm(P("zoom.ppm")).At(699, 50), kNew);
    EXPECT_EQ(ReadPpm(P("zoom.ppm")).At(700, 50), 0u);
    EXPECT_EQ(ReadPpm(P("zoom.ppm")).At(0, 49), 0u);

    // The block fade draws its random numbers from the seed (1 by default).
    Spit(P("old.bmp"), Flat(64, 48, kOld));
    Spit(P("new.bmp"), Flat(64, 48, kNew));
    const auto blocks = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"fade", "block", "1000", "400", P("old.bmp"), P("new.bmp"), P("b.ppm"), "rotate=false"};
        args.insert(args.end(), extra.begin(), extra.end());
        EXPECT_EQ(Tool(args).status, 0);
        return Slurp(P("b.ppm"));
    };
    // The same seed, whether given or by default, repeats the frame byte for byte; another seed
    // changes it.
    const std::string byDefault = blocks({});
    EXPECT_EQ(blocks({"seed=1"}), byDefault);
    EXPECT_NE(blocks({"seed=2"}), byDefault);
    // A seed that is not a number is a command-line error.
    EXPECT_EQ(Tool({"fade", "block", "1000", "400", P("old.bmp"), P("new.bmp"), P("b.ppm"), "seed=x"}).status, 2);
}

TEST_F(StxFadeTool, EveryTypeEndsOnTheNewPicture)
{
    // At the end every transition shows the new picture alone. (The zoom,
    // placed about the 800 x 600 screen's middle, has its own test; the
    // rotate fade's last frame keeps the old picture's bottom row, which
    // the quad blit leaves out of the new picture's quad.)
    Spit(P("old.bmp"), Flat(64, 48, kOld));
    Spit(P("new.bmp"), Flat(64, 48, kNew));
    // Each type runs at 900 of 900 with dir=up; only shadeoff goes on through all three type=
    // values, while the others stop after type=normal.
    for (const char* type : {"cross", "shadeoff", "panel", "block", "wipe", "raster", "none"}) {
        for (const char* extra : {"type=normal", "type=reverse", "type=both"}) {
            SCOPED_TRACE(std::string(type) + " " + extra);
            const ToolRun r = Tool({"fade", type, "900", "900", P("old.bmp"), P("new.bmp"), P("end.ppm"), extra, "dir=up"});
            ASSERT_EQ(r.status, 0) << r.err;
            const Ppm frame = ReadPpm(P("end.ppm"));
            ASSERT_EQ(frame.w, 64);
            // Every pixel of the last frame must be the new colour.
            for (uint32_t pixel : frame.pixels)
                ASSERT_EQ(pixel, kNew);
            if (std::string(type) != "shadeoff")
                break;
        }
    }
}

} // namespace
