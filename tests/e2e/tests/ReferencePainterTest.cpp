// The end-to-end checks' reference painter: what it paints, how much a
// captured frame may differ from it, text areas, and recipes it refuses.
// Expected colours are worked out by hand from the blend rule
// (source * a + under * (255 - a) + 127) / 255.
#include "tests/e2e/ReferencePainter.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

class ReferencePainterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("vesk-painter-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "stage");
        // A 2x1 picture: an opaque red pixel and a half-transparent white one.
        RgbaPicture p;
        p.width = 2;
        p.height = 1;
        p.rgba = {255, 0, 0, 255, 255, 255, 255, 128};
        ASSERT_TRUE(WritePngFile(m_dir / "stage" / "two.png", p));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path Recipe(const std::string& text)
    {
        const fs::path file = m_dir / "r.paint";
        std::ofstream(file) << text;
        return file;
    }

    // A frame like the painted one, with one pixel's red moved by delta.
    static RgbaPicture Moved(const RgbaPicture& painted, int x, int y, int delta)
    {
        RgbaPicture frame = painted;
        uint8_t& red = frame.rgba[(size_t(y) * frame.width + size_t(x)) * 4];
        red = uint8_t(int(red) + delta);
        return frame;
    }

    fs::path m_dir;
};

TEST_F(ReferencePainterTest, BlendsAndAllowsOneStepPerRounding)
{
    struct Case {
        const char* recipe;
        int x;
        uint8_t red;      // painted red at (x, 0)
        int allowed;      // largest difference that still matches
    };
    const Case cases[] = {
        // A copied pixel must match exactly.
        {"fill 102030\npicture two.png 0 0\n", 0, 255, 0},
        // A flat colour at alpha 128 over black: (200 * 128 + 127) / 255 = 100.
        {"fill 000000\nrect 0 0 4 2 C8000080\n", 1, 100, 1},
        // A picture's half-transparent pixel over black: (255 * 128 + 127) / 255 = 128.
        {"fill 000000\npicture two.png 0 0\n", 1, 128, 2},
        // The same under opacity 200: alpha (128 * 200 + 127) / 255 = 100,
        // red (255 * 100 + 127) / 255 = 100.
        {"fill 000000\nopacity 200\npicture two.png 0 0\n", 1, 100, 3},
        // Opaque pixels under an opacity are blended too: alpha 200, red 200.
        {"fill 000000\nopacity 200\npicture two.png 0 0\n", 0, 200, 3},
        // A part of the picture: its second pixel drawn at x 0.
        {"fill 000000\npicture two.png 0 0 1 0 2 1\n", 0, 128, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipe);
        ReferencePainter painter(4, 2, m_dir / "stage");
        std::string why;
        ASSERT_TRUE(painter.Paint(Recipe(c.recipe), &why)) << why;
        const RgbaPicture& painted = painter.Picture();
        EXPECT_EQ(painted.rgba[size_t(c.x) * 4], c.red);
        EXPECT_EQ(painter.Compare(painted).differing, 0u);
        const int up = c.red + c.allowed + 1 <= 255 ? 1 : -1;
        EXPECT_EQ(painter.Compare(Moved(painted, c.x, 0, up * c.allowed)).differing, 0u);
        const ReferencePainter::Result r = painter.Compare(Moved(painted, c.x, 0, up * (c.allowed + 1)));
        EXPECT_EQ(r.differing, 1u);
        EXPECT_EQ(r.firstX, c.x);
        EXPECT_EQ(r.firstY, 0);
    }
}

TEST_F(ReferencePainterTest, ToneRecoloursByMeanGrey)
{
    // A 16 x 16 table (256 entries in row order): entry i is (i, 255 - i, 7).
    RgbaPicture table;
    table.width = 16;
    table.height = 16;
    for (int i = 0; i < 256; ++i)
        table.rgba.insert(table.rgba.end(), {uint8_t(i), uint8_t(255 - i), 7, 255});
    ASSERT_TRUE(WritePngFile(m_dir / "stage" / "tone.png", table));
    // A table of two pixels: past them the grey ramp.
    RgbaPicture two;
    two.width = 2;
    two.height = 1;
    two.rgba = {1, 2, 3, 255, 4, 5, 6, 255};
    ASSERT_TRUE(WritePngFile(m_dir / "stage" / "two-tone.png", two));

    const struct {
        const char* recipe;
        uint8_t r, g, b;
    } cases[] = {
        // Mean grey of (30, 60, 90) is 60.
        {"fill 1E3C5A\ntone tone.png\n", 60, 195, 7},
        // Mean grey (1 + 1 + 2) / 3 = 1: the table's second pixel.
        {"fill 010102\ntone two-tone.png\n", 4, 5, 6},
        {"fill 646464\ntone two-tone.png\n", 100, 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipe);
        ReferencePainter painter(2, 2, m_dir / "stage");
        std::string why;
        ASSERT_TRUE(painter.Paint(Recipe(c.recipe), &why)) << why;
        const uint8_t* p = painter.Picture().rgba.data();
        EXPECT_EQ(p[0], c.r);
        EXPECT_EQ(p[1], c.g);
        EXPECT_EQ(p[2], c.b);
    }
}

TEST_F(ReferencePainterTest, TextAreasAreSkippedButMustHoldInk)
{
    ReferencePainter painter(8, 4, m_dir / "stage");
    std::string why;
    ASSERT_TRUE(painter.Paint(Recipe("fill 000000\ntext 2 1 6 3\n"), &why)) << why;
    const RgbaPicture blank = painter.Picture();
    ReferencePainter::Result r = painter.Compare(blank);
    EXPECT_EQ(r.differing, 0u);
    EXPECT_EQ(r.compared, 8u * 4u - 4u * 2u);
    ASSERT_EQ(r.blankTextAreas.size(), 1u);
    EXPECT_EQ(r.blankTextAreas[0], "2 1 6 3");

    // Faint marks are not ink; a clear one is, and is not a difference.
    EXPECT_EQ(painter.Compare(Moved(blank, 3, 2, 48)).blankTextAreas.size(), 1u);
    r = painter.Compare(Moved(blank, 3, 2, 200));
    EXPECT_TRUE(r.blankTextAreas.empty());
    EXPECT_EQ(r.differing, 0u);
    // Outside the area the same mark is a difference.
    EXPECT_EQ(painter.Compare(Moved(blank, 7, 3, 200)).differing, 1u);
}

TEST_F(ReferencePainterTest, StandsPaintTheBodyAndTheFirstPictureOfTheFace)
{
    // A character as the demo build leaves it: "stx info" lines and layer
    // PNGs. Body 2 x 3 green at (1, 0) in stand space; face 1 of base 0 is
    // "open" (red) then "shut" (blue), 1 x 1 at (2, 1); face 2 of base 1
    // is "half" (white at alpha 128).
    fs::create_directories(m_dir / "stage" / "c.stx.layers");
    std::ofstream(m_dir / "stage" / "c.stx.info.txt") << "frame\t0\t0\t8\t4\n"
                                                          "face\t1\t0\n"
                                                          "face\t2\t1\n"
                                                          "cloth\t0\tplain\tbody\n"
                                                          "cloth\t1\tplain\tbody\n"
                                                          "faces\t0\t1\topen\tshut\n"
                                                          "faces\t1\t2\thalf\n"
                                                          "layer\tbody\tbody.png\t1\t0\t3\t3\t\n"
                                                          "layer\topen\topen.png\t2\t1\t3\t2\teye\n"
                                                          "layer\tshut\tshut.png\t2\t1\t3\t2\t\n"
                                                          "layer\thalf\thalf.png\t2\t1\t3\t2\t\n";
    const auto flat = [&](const char* name, uint32_t w, uint32_t h, std::vector<uint8_t> rgba) {
        RgbaPicture p;
        p.width = w;
        p.height = h;
        for (uint32_t i = 0; i < w * h; ++i)
            p.rgba.insert(p.rgba.end(), rgba.begin(), rgba.end());
        ASSERT_TRUE(WritePngFile(m_dir / "stage" / "c.stx.layers" / name, p));
    };
    flat("body.png", 2, 3, {0, 255, 0, 255});
    flat("open.png", 1, 1, {255, 0, 0, 255});
    flat("shut.png", 1, 1, {0, 0, 255, 255});
    flat("half.png", 1, 1, {255, 255, 255, 128});

    const struct {
        const char* recipe;
        int faceX, faceY;
        uint8_t faceRed, faceGreen, faceBlue;
    } cases[] = {
        // The stand's space at (2, 1): body over x 3-4, y 1-3; the face at (4, 2).
        // Red: the first picture ("open"), not the blue "shut".
        {"fill 000000\nstx c.stx plain 1 2 1\n", 4, 2, 255, 0, 0},
        // Face 2 uses base 1: white at 128 over green is (128, 255, 128).
        {"fill 000000\nstx c.stx plain 2 2 1\n", 4, 2, 128, 255, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipe);
        ReferencePainter painter(6, 4, m_dir / "stage");
        std::string why;
        ASSERT_TRUE(painter.Paint(Recipe(c.recipe), &why)) << why;
        const auto at = [&](int x, int y) { return &painter.Picture().rgba[(size_t(y) * 6 + size_t(x)) * 4]; };
        EXPECT_EQ(at(2, 1)[1], 0) << "left of the body";
        EXPECT_EQ(at(3, 1)[1], 255) << "the body's corner";
        EXPECT_EQ(at(4, 3)[1], 255) << "the body's far corner";
        EXPECT_EQ(at(5, 3)[1], 0) << "right of the body";
        EXPECT_EQ(at(c.faceX, c.faceY)[0], c.faceRed);
        EXPECT_EQ(at(c.faceX, c.faceY)[1], c.faceGreen);
        EXPECT_EQ(at(c.faceX, c.faceY)[2], c.faceBlue);
    }

    const struct {
        const char* recipe;
        const char* reason;
    } refused[] = {
        {"stx c.stx plain 1 0\n", ":1: stx STX CLOTH FACE X Y"},
        {"stx c.stx dress 1 0 0\n", ":1: the file has no cloth \"dress\" with a face 1"},
        {"stx c.stx plain 3 0 0\n", ":1: the file has no cloth \"plain\" with a face 3"},
        {"stx ../c.stx plain 1 0 0\n", ":1: the picture must lie inside the stage"},
        {"stx d.stx plain 1 0 0\n", ":1: cannot read"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.recipe);
        ReferencePainter painter(6, 4, m_dir / "stage");
        std::string why;
        EXPECT_FALSE(painter.Paint(Recipe(c.recipe), &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST_F(ReferencePainterTest, ARecipeItCannotFollowIsRefusedWithItsLine)
{
    const struct {
        const char* recipe;
        const char* reason;
    } cases[] = {
        {"fill 000000\nsparkle 1 2\n", ":2: unknown command"},
        {"fill 0000\n", ":1: fill RRGGBB"},
        {"rect 0 0 1 1 FF0000\n", ":1: rect L T R B RRGGBBAA"},
        {"picture missing.png 0 0\n", ":1: cannot read"},
        {"picture ../two.png 0 0\n", ":1: the picture must lie inside the stage"},
        {"picture /etc/passwd 0 0\n", ":1: the picture must lie inside the stage"},
        {"picture two.png 0 0 0 0 3 1\n", ":1: the part lies outside the picture"},
        {"opacity 256\n", ":1: opacity 0-255"},
        {"tone\n", ":1: tone FILE"},
        {"tone ../tone.png\n", ":1: the picture must lie inside the stage"},
        {"text 5 5 5 9\n", ":1: an empty text area"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipe);
        ReferencePainter painter(4, 2, m_dir / "stage");
        std::string why;
        EXPECT_FALSE(painter.Paint(Recipe(c.recipe), &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

} // namespace
