// vesk-data gfnt: make, list and glyph on a small font, and the exit
// statuses of refused input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <sstream>

#include "tools/vesk-data/DataTool.h"

namespace fs = std::filesystem;

namespace {

// Keeps the exit status and both captured streams of one run, so a failed check can print the
// tool's error text beside it.
struct GfntRun {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool in this process with an empty standard input; each call gets fresh streams, so
// text from one run never shows up in the next.
GfntRun Tool(const std::vector<std::string>& args)
{
    std::istringstream in;
    std::ostringstream out, err;
    const int status = RunDataTool(args, in, out, err);
    return {status, out.str(), err.str()};
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string instead of
// throwing.
std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(GfntTool, MakeListAndGlyph)
{
    // The folder name joins googletest's random seed with std::rand(), so two runs at the same
    // time are unlikely to share a folder.
    const fs::path root = fs::temp_directory_path() / ("gfnt-tool-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + std::to_string(std::rand()));
    fs::create_directories(root);
    const std::string font = (root / "font.fnt").string();
    // The 12 given here comes back as the third field of the list rows and as the PGM's 12 rows
    // below.
    ASSERT_EQ(Tool({"gfnt", "make", font, "ＭＳ ゴシック", "12", "2"}).status, 0);

    const GfntRun list = Tool({"gfnt", "list", font});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.err, "");
    std::istringstream lines(list.out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line))
        rows.push_back(line);
    // The count is a lower bound only, so it still holds if the font gains glyphs.
    ASSERT_GT(rows.size(), 7000u);
    // The space first: half-width cell, no ink, nine fields.
    EXPECT_EQ(rows[0].rfind("0020\t6\t12\t", 0), 0u) << rows[0];
    // Eight tabs make nine fields, so a row that gains or loses a field fails here.
    EXPECT_EQ(std::count(rows[0].begin(), rows[0].end(), '\t'), 8);
    bool hasHyo = false;
    // Looks for a row whose code field is 955C, so the glyph commands below ask for a code the
    // font is known to hold.
    for (const std::string& r : rows)
        hasHyo = hasHyo || r.rfind("955C\t", 0) == 0;
    EXPECT_TRUE(hasHyo);

    const fs::path pgm = root / "g.pgm";
    // The code is given as 0x-prefixed lower-case hex here and as bare upper-case hex in the next
    // call, so both spellings must be accepted.
    ASSERT_EQ(Tool({"gfnt", "glyph", font, "0x955c", pgm.string()}).status, 0);
    const std::string image = Slurp(pgm);
    const std::string header = "P5\n11 12\n255\n";
    ASSERT_EQ(image.substr(0, header.size()), header);
    // One byte per pixel with no row padding: 11 * 12 = 132 bytes follow the header.
    EXPECT_EQ(image.size(), header.size() + 11 * 12);
    EXPECT_EQ(Tool({"gfnt", "glyph", font, "955C", pgm.string()}).status, 0);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
    };
    // Status 1 is for a well-formed command the tool cannot carry out (a code the font lacks, an
    // unreadable or wrong file, an output it cannot create); status 2 is for a malformed command
    // line (code not hex, code over four hex digits, height 0, unknown sub-command).
    const Case cases[] = {
        {"absent code", {"gfnt", "glyph", font, "9887", pgm.string()}, 1},
        {"code not hex", {"gfnt", "glyph", font, "xyz", pgm.string()}, 2},
        {"code too large", {"gfnt", "glyph", font, "10000", pgm.string()}, 2},
        {"not a font file", {"gfnt", "list", pgm.string()}, 1},
        {"missing file", {"gfnt", "list", (root / "none").string()}, 1},
        {"bad height", {"gfnt", "make", font, "x", "0"}, 2},
        {"unwritable output", {"gfnt", "make", (root / "no" / "dir" / "f.fnt").string(), "x", "8"}, 1},
        {"unknown sub-command", {"gfnt", "dump", font}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GfntRun r = Tool(c.args);
        EXPECT_EQ(r.status, c.status);
        // Every refusal must explain itself on the error stream, whatever its status.
        EXPECT_FALSE(r.err.empty());
    }
    fs::remove_all(root);
}

} // namespace
