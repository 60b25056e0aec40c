// vesk-data image: a bitmap made here goes through encode (each saver),
// info, buffer and decode; bad files and command lines get statuses 1 and 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Files.h"
#include "tools/vesk-data/DataTool.h"

namespace fs = std::filesystem;

namespace {

// Keeps only the status and standard output; no check in this file reads the error stream.
struct Run {
    int status;
    std::string out;
};

// Each call gets fresh streams and an empty standard input, so runs do not affect one another.
Run Tool(std::vector<std::string> args)
{
    std::istringstream in;
    std::ostringstream out, err;
    const int status = RunDataTool(args, in, out, err);
    return {status, out.str()};
}

// Writes the bytes exactly, in binary mode; the unnamed stream is flushed and closed when the
// statement ends.
void Spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A 32-bit bottom-up bitmap of 4 x 2 pixels with alpha bytes 0x80.
std::string Bitmap()
{
    std::string b = "BM";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(char(v >> (8 * i)));
    };
    // Little-endian header words: file size 54 + 32 = 86 (the two headers, then 8 pixels of 4
    // bytes), a reserved word of 0, pixel data offset 54, info header size 40, width 4, height 2
    // (positive, so rows are stored bottom-up).
    u32(54 + 32), u32(0), u32(54), u32(40), u32(4), u32(2);
    // Two 16-bit words: 1 plane and 32 bits per pixel.
    b += std::string("\x01\x00\x20\x00", 4);
    // Six zero words: no compression, then image size, both resolutions and both colour counts.
    u32(0), u32(0), u32(0), u32(0), u32(0), u32(0);
    // Stored pixel i is the bytes B = i, G = 2i, R = 3i, A = 0x80; for example, stored pixel 4 is
    // 04 08 0C 80.
    for (int i = 0; i < 8; ++i)
        b += std::string{char(i), char(2 * i), char(3 * i), char(0x80)};
    return b;
}

// Gives each test its own temporary folder from the platform layer and removes the whole tree
// afterwards.
class ImageToolTest : public ::testing::Test {
protected:
    void SetUp() override { m_dir = FileMakeTempFolder(); }
    void TearDown() override { FileRemoveTree(m_dir.c_str()); }
    // Builds a path inside the test's folder by joining it to the name with a slash.
    std::string P(const char* name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

} // namespace

TEST_F(ImageToolTest, EncodesInspectsAndDecodes)
{
    Spit(P("in.bmp"), Bitmap());
    Spit(P("note.bin"), "abc");
    // The whole output is compared, so any extra line or field in info fails.
    EXPECT_EQ(Tool({"image", "info", P("in.bmp")}).out, "format bmp\nheader 4 2 1\nimage 4 2 0\n");
    // --buffer NAME=PATH attaches the file's bytes as a named buffer; info then lists it as "note"
    // with its size, 3, the length of "abc".
    ASSERT_EQ(Tool({"image", "encode", "--buffer", "note=" + P("note.bin"), "pgx", P("in.bmp"), P("a.pgx")}).status, 0);
    EXPECT_EQ(Tool({"image", "info", P("a.pgx")}).out, "format pgx\nheader 4 2 0\nimage 4 2 0\nbuffer note 3\n");
    // The buffer command writes the stored bytes to standard output with nothing added.
    EXPECT_EQ(Tool({"image", "buffer", P("a.pgx"), "note"}).out, "abc");
    // The jgx is encoded from the pgx rather than from the bitmap, so the buffer is carried from
    // one format to the next: info still lists "note 3".
    ASSERT_EQ(Tool({"image", "encode", "jgx", P("a.pgx"), P("a.jgx")}).status, 0);
    EXPECT_EQ(Tool({"image", "info", P("a.jgx")}).out, "format jgx\nheader 2 1 0\nimage 4 2 0\nbuffer note 3\n");
    // --options hands the saver a tag string; the "options the saver refuses" case below shows
    // that a string the saver rejects gives status 1.
    ASSERT_EQ(Tool({"image", "encode", "--options", "<jpeg quality=95 method=slow>", "jpeg", P("in.bmp"), P("a.jpg")}).status, 0);
    EXPECT_EQ(Tool({"image", "info", P("a.jpg")}).out, "format jpeg\nheader 4 2 0\nimage 4 2 0\n");
    ASSERT_EQ(Tool({"image", "encode", "amap", P("in.bmp"), P("a.amap")}).status, 0);
    EXPECT_EQ(Tool({"image", "info", P("a.amap")}).out, "format amap\nheader 4 2 0\nimage 4 2 0\n");

    // The PAM keeps the top byte as stored: the bitmap's 0x80.
    ASSERT_EQ(Tool({"image", "decode", P("in.bmp"), P("a.pam")}).status, 0);
    const std::string pam = Slurp(P("a.pam"));
    const std::string header = "P7\nWIDTH 4\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    // 32 = 4 x 2 pixels x 4 bytes, with no row padding.
    ASSERT_EQ(pam.size(), header.size() + 32);
    EXPECT_EQ(pam.substr(0, header.size()), header);
    // Bottom-up: the first stored pixel (1 x 0 .. ) is row 1; row 0 starts
    // with pixel 4: B 4, G 8, R 12.
    EXPECT_EQ(pam.substr(header.size(), 4), std::string("\x0C\x08\x04\x80", 4));
    ASSERT_EQ(Tool({"image", "decode", P("a.amap"), P("a.ppm")}).status, 0);
    // The output's extension picks the kind: .ppm gives P6 without alpha, and its 11-byte header
    // is "P6\n4 2\n255\n".
    EXPECT_EQ(Slurp(P("a.ppm")).substr(0, 11), "P6\n4 2\n255\n");
    // Decoding takes --options as encoding does; the PNG is written from the jgx and still reports
    // 4 x 2.
    ASSERT_EQ(Tool({"image", "decode", "--options", "<png alpha=enable>", P("a.jgx"), P("b.png")}).status, 0);
    EXPECT_EQ(Tool({"image", "info", P("b.png")}).out, "format png\nheader 4 2 0\nimage 4 2 0\n");
}

TEST_F(ImageToolTest, ExitStatuses)
{
    Spit(P("junk.bin"), "not an image");
    // The valid bitmap is needed so the buffer, decode and encode cases fail on their own
    // argument, not on the input.
    Spit(P("in.bmp"), Bitmap());
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"not an image", {"image", "info", P("junk.bin")}, 1},
        {"missing file", {"image", "info", P("none.bmp")}, 1},
        {"no such buffer", {"image", "buffer", P("in.bmp"), "x"}, 1},
        {"unknown output kind", {"image", "decode", P("in.bmp"), P("x.gif")}, 2},
        {"unknown saver", {"image", "encode", "gif", P("in.bmp"), P("x.gif")}, 2},
        {"buffer without a name", {"image", "encode", "--buffer", "=f", "pgx", P("in.bmp"), P("x")}, 2},
        {"options the saver refuses", {"image", "encode", "--options", "no tags", "jpeg", P("in.bmp"), P("x")}, 1},
        {"too few words", {"image", "decode", P("in.bmp")}, 2},
    };
    // 1 is for unreadable content, a missing file or buffer, or options the saver refuses; 2 is
    // for a command line the tool cannot parse.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tool(c.args).status, c.status);
    }
}
