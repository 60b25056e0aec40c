// VeskFont: Windows fonts over the IPA fonts, "GFNT" files, picture glyphs.
// File fixtures are built here byte by byte from the format's layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kernel/VeskBuffer.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "sprite/VeskFont.h"
#include "sprite/tests/FontTestEnv.h"
#include "storage/LzssBuffers.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskMemStream.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/LyingStream.h"
#include "tests/support/SparseFile.h"

namespace {

constexpr HRESULT kFail = HRESULT(0x80004005u);

struct Record {
    uint16_t code;
    int16_t advance, height, ascent, left, width;
    uint32_t offset;
    uint16_t stored, flags;
};

void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

std::vector<uint8_t> Gfnt(const std::vector<Record>& records, const std::vector<uint8_t>& data,
                          uint32_t count = ~0u, uint32_t dataSize = ~0u)
{
    std::vector<uint8_t> f;
    f.reserve(28 + records.size() * 20 + data.size());
    for (char c : {'G', 'F', 'N', 'T'})
        f.push_back(uint8_t(c));
    for (uint8_t b : kGfntFormatGuid)
        f.push_back(b);
    Put32(f, count == ~0u ? uint32_t(records.size()) : count);
    Put32(f, dataSize == ~0u ? uint32_t(data.size()) : dataSize);
    for (const Record& r : records) {
        Put16(f, r.code);
        Put16(f, uint16_t(r.advance));
        Put16(f, uint16_t(r.height));
        Put16(f, uint16_t(r.ascent));
        Put16(f, uint16_t(r.left));
        Put16(f, uint16_t(r.width));
        Put32(f, r.offset);
        Put16(f, r.stored);
        Put16(f, r.flags);
    }
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

HRESULT Load(VeskFont& font, std::vector<uint8_t> bytes)
{
    ref_ptr<IGStream> stream(new VeskMemStream());
    stream->Write(bytes.data(), uint32_t(bytes.size()));
    stream->Seek(0);
    return font.LoadFontFile(stream.Get());
}

std::vector<uint8_t> Bits(VeskFont& font, int32_t code, GlyphMetrics* m, HRESULT* hr)
{
    ref_ptr<IGBuffer> bits;
    *hr = font.GetGlyphBits(code, bits.ReleaseAndGetAddressOf(), m);
    if (FAILED(*hr) || !bits.IsValid())
        return {};
    return std::vector<uint8_t>(bits->GetData(), bits->GetData() + bits->GetSize());
}

bool SameMetrics(const GlyphMetrics& a, const GlyphMetrics& b)
{
    return a.advance == b.advance && a.cellHeight == b.cellHeight && a.ascent == b.ascent &&
           a.blackBoxLeft == b.blackBoxLeft && a.blackBoxWidth == b.blackBoxWidth;
}

TEST(VeskFont, ReadsAFileAndRefusesDamagedOnes)
{
    // Glyph 'A': 2 x 2 raw coverage; glyph 'B': 3 x 2 LZSS-coded.
    const std::vector<uint8_t> rawA = {0, 255, 128, 1};
    const std::vector<uint8_t> rawB = {9, 9, 9, 9, 9, 9};
    ref_ptr<IGBuffer> packed = LzssCompressToBuffer(rawB.data(), 6);
    std::vector<uint8_t> data = rawA;
    data.insert(data.end(), packed->GetData(), packed->GetData() + packed->GetSize());
    const uint16_t packedSize = uint16_t(packed->GetSize());
    const Record a = {'A', 2, 2, 1, 0, 2, 0, 4, 0};
    const Record b = {'B', 3, 2, 1, 0, 3, 4, packedSize, 1};

    VeskFont font;
    ASSERT_EQ(Load(font, Gfnt({a, b}, data)), S_OK);
    EXPECT_FALSE(font.IsReady());
    EXPECT_FALSE(font.CanRender('A'));
    GlyphMetrics m{};
    HRESULT hr = 0;
    EXPECT_EQ(Bits(font, 'A', &m, &hr), rawA);
    EXPECT_TRUE(SameMetrics(m, {2, 2, 1, 0, 2}));
    EXPECT_EQ(Bits(font, 'B', &m, &hr), rawB);
    ref_ptr<IGBg> image;
    ASSERT_EQ(font.GetGlyphImage('A', image.ReleaseAndGetAddressOf(), nullptr), S_OK);
    EXPECT_EQ(PixelsOf(image.Get()), (std::vector<uint32_t>{0x00FFFFFF, 0xFFFFFFFF, 0x80FFFFFF, 0x01FFFFFF}));
    // Absent codes, and code 0, have no glyph.
    Bits(font, 'C', &m, &hr);
    EXPECT_EQ(hr, kFail);
    Bits(font, 0, &m, &hr);
    EXPECT_EQ(hr, kFail);

    std::vector<uint8_t> badGuid = Gfnt({a}, rawA);
    badGuid[4] ^= 1;
    std::vector<uint8_t> badMagic = Gfnt({a}, rawA);
    badMagic[0] = 'g';
    std::vector<uint8_t> longer = data;
    longer.resize(data.size() + 8);
    std::vector<uint8_t> shortHeader = Gfnt({}, {});
    shortHeader.resize(27);
    Record shortB = b;
    shortB.stored = uint16_t(packedSize - 1);
    // The densest LZSS: a flag byte of eight matches, each two bytes giving
    // 18 bytes of the zeroed ring; 17 bytes decode to 144.
    const std::vector<uint8_t> lzssZeros(17, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case refused[] = {
        {"other GUID", badGuid},
        {"other magic", badMagic},
        {"short header", shortHeader},
        {"count beyond the stream", Gfnt({a}, rawA, 2)},
        {"count that wraps 32 bits", Gfnt({a}, rawA, 0x0CCCCCCD)},
        {"data size beyond the stream", Gfnt({a}, rawA, ~0u, 5)},
        {"record outside the data area", Gfnt({{'A', 2, 2, 1, 0, 2, 1, 4, 0}}, rawA)},
        {"offset that wraps", Gfnt({{'A', 1, 1, 1, 0, 1, 0xFFFFFFFF, 2, 0}}, rawA)},
        {"advance 0", Gfnt({{'A', 0, 2, 1, 0, 2, 0, 4, 0}}, rawA)},
        {"negative height", Gfnt({{'A', 2, -2, 1, 0, 2, 0, 4, 0}}, rawA)},
        {"raw data short of the cell", Gfnt({{'A', 2, 3, 1, 0, 2, 0, 4, 0}}, rawA)},
        // Four bytes of LZSS give at most 36; this cell would be 1 GiB.
        {"compressed record claiming 32767 x 32767", Gfnt({{'A', 32767, 32767, 1, 0, 2, 0, 4, 1}}, rawA)},
        {"compressed cell one row more than its data can give", Gfnt({{'A', 12, 13, 1, 0, 2, 0, 17, 1}}, lzssZeros)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(font, c.bytes), kFail);
        EXPECT_TRUE(font.IsReady()); // left reset
        Bits(font, 'A', &m, &hr);
        EXPECT_EQ(hr, kFail);
    }
    // LZSS data that decodes to another length than the cell: that glyph
    // is refused, the others stay.
    Record wrongCell = b;
    wrongCell.advance = 4;
    ASSERT_EQ(Load(font, Gfnt({a, wrongCell}, data)), S_OK);
    Bits(font, 'B', &m, &hr);
    EXPECT_EQ(hr, kFail);
    EXPECT_EQ(Bits(font, 'A', &m, &hr), rawA);
    ASSERT_EQ(Load(font, Gfnt({a, shortB}, data)), S_OK);
    Bits(font, 'B', &m, &hr);
    EXPECT_EQ(hr, kFail);
    // The cell that its data can just give is kept.
    ASSERT_EQ(Load(font, Gfnt({{'A', 12, 12, 1, 0, 2, 0, 17, 1}}, lzssZeros)), S_OK);
    EXPECT_EQ(Bits(font, 'A', &m, &hr), std::vector<uint8_t>(144, 0));
    EXPECT_EQ(font.LoadFontFile("no/such/file.fnt"), kFail);
}

// A font file's counts are checked against the stream's size, and that
// size is a claim too (an archive entry's): the records and the data are
// read in pieces, and memory follows the bytes that arrive.
TEST(VeskFont, TakesNoMemoryForCountsTheStreamDoesNotHold)
{
    const std::vector<uint8_t> rawA = {0, 255, 128, 1};
    const Record a = {'A', 2, 2, 1, 0, 2, 0, 4, 0};
    const std::vector<uint8_t> good = Gfnt({a}, rawA);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t claimedSize;
        HRESULT result;
    } cases[] = {
        {"a true stream", good, uint32_t(good.size()), S_OK},
        {"a stream claiming 1.5 GB", good, 0x60000000u, S_OK},
        {"data size 1.5 GB in a stream claiming 4 GB", Gfnt({a}, rawA, ~0u, 0x60000000u), 0xFFFFFFFFu, kFail},
        {"count of 50 million in a stream claiming 4 GB", Gfnt({a}, rawA, 50000000u), 0xFFFFFFFFu, kFail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeskFont font;
        ref_ptr<LyingStream> stream(new LyingStream(c.bytes, c.claimedSize));
        AllocationWatch watch;
        EXPECT_EQ(font.LoadFontFile(stream.Get()), c.result);
        EXPECT_LE(watch.Largest(), (size_t(1) << 20) + 2 * c.bytes.size());
    }
    // Memory that cannot be had leaves the font reset with the error.
    VeskFont font;
    std::vector<uint8_t> big = Gfnt({a}, std::vector<uint8_t>(300000, 7));
    ref_ptr<IGStream> stream(new VeskMemStream(big.data(), uint32_t(big.size())));
    {
        AllocationWatch watch(100000);
        EXPECT_EQ(font.LoadFontFile(stream.Get()), E_OUTOFMEMORY);
        EXPECT_GE(watch.Refused(), 1u);
    }
    EXPECT_TRUE(font.IsReady());
    stream->Seek(0);
    EXPECT_EQ(font.LoadFontFile(stream.Get()), S_OK);
}

// A font file whose records and glyphs pass the bound (all of them would
// stay in memory) is refused before they are read, and the system log
// names the file and the bound: the file grown with a hole (no disk used)
// to hold what its header claims, a byte past the bound and up to 4 GiB
// less a byte. Expected sizes: the header's claims.
TEST(VeskFont, AFontFileLargerThanTheBoundIsRefusedByName)
{
    const std::vector<uint8_t> rawA = {0, 255, 128, 1};
    const Record a = {'A', 2, 2, 1, 0, 2, 0, 4, 0};
    const uint32_t records = 20;
    const struct {
        const char* name;
        uint64_t fileSize;
    } cases[] = {
        {"a byte past the bound", 28 + VeskFont::kMaxFontFileBytes + 1},
        {"4 GiB less a byte", 0xFFFFFFFFull},
    };
    const std::string dir = FileMakeTempFolder();
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/big.fnt";
    const std::string savedLog = SystemLog.fileName;
    ResetLogFileForTesting(SystemLog);
    SystemLog.fileName = dir + "/system.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t dataSize = uint32_t(c.fileSize - 28 - records);
        const std::vector<uint8_t> head = Gfnt({a}, rawA, ~0u, dataSize);
        ASSERT_TRUE(MakeSparseFile(path, c.fileSize, head));
        ref_ptr<VeskFileStream> in(new VeskFileStream());
        ASSERT_TRUE(in->Open(path.c_str(), "rb"));
        VeskFont font;
        {
            AllocationWatch watch(size_t(16) << 20);
            EXPECT_EQ(font.LoadFontFile(in.Get()), kFail);
            EXPECT_LT(watch.Largest(), size_t(1) << 20) << "the file was read";
        }
        ResetLogFileForTesting(SystemLog);
        std::ifstream log(SystemLog.fileName, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        std::remove(SystemLog.fileName.c_str());
        EXPECT_EQ(text, "font: " + path + " is too large (" + std::to_string(c.fileSize - 28) +
                            " bytes of glyphs, more than 268435456); it is not read\r\n");
    }
    ResetLogFileForTesting(SystemLog);
    SystemLog.fileName = savedLog;
    FileRemoveTree(dir.c_str());
}

TEST(VeskFont, RecordsOutOfOrderRepeatedOrOfCodeZero)
{
    // Records in any order: a code given twice keeps its last record, and a
    // record of code 0 names no glyph.
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
    const Record z = {'Z', 1, 1, 1, 0, 1, 0, 1, 0};
    const Record firstA = {'A', 1, 2, 1, 0, 1, 1, 2, 0};
    const Record lastA = {'A', 2, 1, 0, 0, 2, 3, 2, 0};
    const Record zero = {0, 1, 1, 1, 0, 1, 5, 1, 0};
    const Record high = {0xFFFF, 1, 3, 2, 0, 1, 5, 3, 0};
    VeskFont font;
    ASSERT_EQ(Load(font, Gfnt({z, firstA, zero, high, lastA}, data)), S_OK);
    GlyphMetrics m{};
    HRESULT hr = 0;
    EXPECT_EQ(Bits(font, 'A', &m, &hr), (std::vector<uint8_t>{4, 5}));
    EXPECT_TRUE(SameMetrics(m, {2, 1, 0, 0, 2}));
    EXPECT_EQ(Bits(font, 'Z', &m, &hr), (std::vector<uint8_t>{1}));
    EXPECT_EQ(Bits(font, 0xFFFF, &m, &hr), (std::vector<uint8_t>{6, 7, 8}));
    Bits(font, 0, &m, &hr);
    EXPECT_EQ(hr, kFail);
    Bits(font, 'B', &m, &hr);
    EXPECT_EQ(hr, kFail);
    std::vector<uint16_t> codes;
    for (const VeskFontFileIndex& e : font.GetFileIndex())
        codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<uint16_t>{'A', 'Z', 0xFFFF}));
    // Loading again replaces the index.
    ASSERT_EQ(Load(font, Gfnt({z}, data)), S_OK);
    Bits(font, 'A', &m, &hr);
    EXPECT_EQ(hr, kFail);
    EXPECT_EQ(font.GetFileIndex().size(), 1u);
}

TEST(VeskFont, CreationRefusesUnusableSizes)
{
    VeskFont font;
    struct Case {
        const char* name;
        int32_t height, scale;
        HRESULT hr;
    };
    const Case cases[] = {
        {"scale 0", 16, 0, kFail},      {"height 0", 0, 4, kFail},
        {"negative height", -3, 4, kFail}, {"height x scale above 4096", 1025, 4, kFail},
        {"4096 exactly", 1024, 4, S_OK}, {"usual", 16, 4, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(font.CreateFromFace(c.height, nullptr, c.scale), c.hr);
        if (FAILED(c.hr)) {
            EXPECT_EQ(font.GetCellSize()->cx, 0);
            EXPECT_EQ(font.GetCellSize()->cy, 0);
            GlyphMetrics m{};
            EXPECT_EQ(font.GetGlyphImage('A', nullptr, &m), kFail);
        } else {
            EXPECT_EQ(font.GetCellSize()->cy, c.height);
        }
    }
    EXPECT_STREQ(font.GetFaceName(), "ＭＳ ゴシック");
}

TEST(VeskFont, OversamplingGivesCoverageSteps)
{
    for (int32_t scale : {1, 4}) {
        SCOPED_TRACE(scale);
        VeskFont font;
        ASSERT_EQ(font.CreateFromFace(16, "ＭＳ ゴシック", scale), S_OK);
        GlyphMetrics m{};
        HRESULT hr = 0;
        const std::vector<uint8_t> bits = Bits(font, 0x955C, &m, &hr); // "表"
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(bits.size(), size_t(m.advance) * m.cellHeight);
        bool full = false;
        for (uint8_t v : bits) {
            // Scale 1: ink or none; scale 4: 16 per sample, 16 samples clamp to 255.
            if (scale == 1)
                EXPECT_TRUE(v == 0 || v == 255);
            else
                EXPECT_TRUE(v % 16 == 0 || v == 255);
            full = full || v == 255;
        }
        EXPECT_TRUE(full);
        EXPECT_EQ(m.cellHeight, 16);
    }
}

TEST(VeskFont, SpacesUnmappedCodesAndPictureGlyphs)
{
    VeskFont font;
    ASSERT_EQ(font.CreateFromFace(16, "ＭＳ ゴシック", 4), S_OK);
    GlyphMetrics m{};
    ref_ptr<IGBg> image;
    ASSERT_EQ(font.GetGlyphImage(' ', image.ReleaseAndGetAddressOf(), &m), S_OK);
    EXPECT_EQ(m.advance, 8); // half the cell of a fixed-pitch face
    EXPECT_EQ(PixelsOf(image.Get()), std::vector<uint32_t>(size_t(8) * 16, 0x00FFFFFF));
    for (int32_t code : {0x80, 0x9887, -1, 0x10000}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(font.GetGlyphImage(code, image.ReleaseAndGetAddressOf(), &m), kFail);
    }

    ref_ptr<IGBg> heart = MakeImage(12, 10, true, 0x80123456);
    ASSERT_EQ(font.SetGaiji(0x81A5, heart.Get(), nullptr), S_OK);
    ASSERT_EQ(font.GetGlyphImage(0x81A5, image.ReleaseAndGetAddressOf(), &m), S_OK);
    EXPECT_EQ(image.Get(), heart.Get());
    EXPECT_TRUE(SameMetrics(m, {12, 10, 8, 1, 10}));
    HRESULT hr = 0;
    EXPECT_EQ(Bits(font, 0x81A5, &m, &hr), std::vector<uint8_t>(120, 0x80));
    // A picture for a code with no character of its own.
    const GlyphMetrics given = {5, 6, 4, 0, 5};
    ASSERT_EQ(font.SetGaiji(0x9887, heart.Get(), &given), S_OK);
    EXPECT_EQ(font.GetGlyphImage(0x9887, nullptr, &m), S_OK);
    EXPECT_TRUE(SameMetrics(m, given));
    ASSERT_EQ(font.SetGaiji(0x81A5, nullptr, nullptr), S_OK);
    ASSERT_EQ(font.GetGlyphImage(0x81A5, image.ReleaseAndGetAddressOf(), &m), S_OK);
    EXPECT_NE(image.Get(), heart.Get());
}

TEST(VeskFont, SavedFontReadsBackTheSameOnEveryCode)
{
    VeskFont font;
    ASSERT_EQ(font.CreateFromFace(12, "ＭＳ ゴシック", 4), S_OK);
    EXPECT_EQ(font.SaveFontFile("unused.fnt", true), kFail);
    const std::string folder = FileMakeTempFolder("."); // relative: the stream manager's kind of path
    const std::string path = folder + "/font.fnt";
    ASSERT_EQ(font.SaveFontFile(path.c_str(), false), 1);

    FILE* f = FileOpen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> bytes;
    for (int c; (c = std::fgetc(f)) != EOF;)
        bytes.push_back(uint8_t(c));
    std::fclose(f);
    ASSERT_GE(bytes.size(), 28u);
    const uint8_t head[20] = {'G', 'F', 'N', 'T', 0x50, 0x31, 0x54, 0x07, 0xE5, 0x28,
                              0xB1, 0x42, 0xAD, 0x29, 0x6E, 0x73, 0xE4, 0x34, 0x49, 0xC5};
    EXPECT_EQ(std::memcmp(bytes.data(), head, 20), 0);

    VeskFont loaded;
    ASSERT_EQ(loaded.LoadFontFile(path.c_str()), S_OK); // by name, through the stream manager
    ASSERT_EQ(Load(loaded, bytes), S_OK);
    const std::vector<VeskFontFileIndex> index = loaded.GetFileIndex();
    EXPECT_GT(index.size(), 7000u);
    uint32_t seen = 0;
    for (uint32_t code = 1; code <= 0xFFFF; ++code) {
        GlyphMetrics fromFont{}, metricsOnly{}, fromFile{};
        HRESULT hrFont = 0, hrFile = 0;
        const std::vector<uint8_t> original = Bits(font, int32_t(code), &fromFont, &hrFont);
        const HRESULT hrMetrics = font.GetGlyphImage(int32_t(code), nullptr, &metricsOnly);
        const std::vector<uint8_t> read = Bits(loaded, int32_t(code), &fromFile, &hrFile);
        const bool saved = (code < 0x100 && code >= 0x20 && code != 0x7F) ||
                           (code >= 0x100 && IsDBCSLeadByte(BYTE(code >> 8)));
        if (!saved || FAILED(hrFont)) {
            EXPECT_EQ(hrFile, kFail) << code;
            continue;
        }
        ++seen;
        // The metrics-only road gives what the image road gives.
        ASSERT_EQ(hrMetrics, S_OK) << code;
        ASSERT_TRUE(SameMetrics(metricsOnly, fromFont)) << code;
        ASSERT_EQ(hrFile, S_OK) << code;
        ASSERT_TRUE(SameMetrics(fromFile, fromFont)) << code;
        ASSERT_EQ(read, original) << code;
    }
    EXPECT_EQ(seen, index.size());

    // A glyph whose data does not fit the record's 16-bit size fails the
    // save (rather than writing a file that reads back wrong), and so does
    // a file that cannot be written; the old file stays.
    ref_ptr<IGBg> big = MakeImage(300, 300, true, 0);
    uint32_t seed = 12345;
    uint32_t* px = big->GetBits();
    for (int i = 0; i < 300 * 300; ++i) {
        seed = seed * 1103515245u + 12345u;
        px[i] = (seed >> 8) << 24 | 0xFFFFFF; // noise: LZSS cannot shrink it
    }
    ASSERT_EQ(font.SetGaiji('A', big.Get(), nullptr), S_OK);
    EXPECT_EQ(font.SaveFontFile(path.c_str(), false), kFail);
    font.SetGaiji('A', nullptr, nullptr);
    EXPECT_EQ(loaded.SaveFontFile((folder + "/no/such/folder/f.fnt").c_str(), false), kFail);
    FILE* g = FileOpen(path.c_str(), "rb");
    ASSERT_NE(g, nullptr);
    std::vector<uint8_t> still;
    for (int c; (c = std::fgetc(g)) != EOF;)
        still.push_back(uint8_t(c));
    std::fclose(g);
    EXPECT_EQ(still, bytes);
    FileRemoveTree(folder.c_str());
}

} // namespace
namespace {

// Characterization of our own output on IPAGothic 3.03 (Debian 12) with
// FreeType's outline renderer: a change here means the glyphs on screen
// changed. Other font versions skip.
TEST(VeskFont, PinnedGlyphsOfIpaGothic303)
{
    LOGFONTA lf{};
    lf.lfHeight = 64;
    std::strcpy(lf.lfFaceName, "IPAGothic");
    HFONT probe = CreateFontIndirectA(&lf);
    const std::string described = DescribeFontFile(probe);
    DeleteObject(probe);
    if (described.find("ipag.ttf IPAGothic version 3.03000") == std::string::npos)
        GTEST_SKIP() << described;

    VeskFont font;
    ASSERT_EQ(font.CreateFromFace(16, "ＭＳ ゴシック", 4), S_OK);
    struct Pin {
        int32_t code;
        GlyphMetrics metrics;
        uint32_t fnv;
    };
    const Pin pins[] = {
        {0x41, {8, 16, 13, 0, 7}, 0x950A586D},
        {0x955C, {15, 16, 13, 1, 14}, 0xD0D0EBDF},
        {0x82A0, {15, 16, 13, 2, 12}, 0x920074D7},
    };
    for (const Pin& p : pins) {
        SCOPED_TRACE(p.code);
        GlyphMetrics m{};
        HRESULT hr = 0;
        const std::vector<uint8_t> bits = Bits(font, p.code, &m, &hr);
        ASSERT_EQ(hr, S_OK);
        EXPECT_TRUE(SameMetrics(m, p.metrics));
        uint32_t fnv = 2166136261u; // FNV-1a over the coverage bytes
        for (uint8_t v : bits)
            fnv = (fnv ^ v) * 16777619u;
        EXPECT_EQ(fnv, p.fnv);
    }
}

} // namespace
