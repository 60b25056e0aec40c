// The BMP and PNG loaders. Fixtures are built here: bitmaps byte by byte,
// PNG files by a small writer of stored (uncompressed) deflate blocks, so
// the expected pixels follow from the bytes written.
#include <gtest/gtest.h>

#include "graphics/VeskBMPLoader.h"
#include "graphics/VeskPNGLoader.h"
#include "graphics/VeskPGXLoader.h"
#include "graphics/VeskPGXSaver.h"
#include "graphics/tests/ImageTestSupport.h"

namespace {

// ---- BMP -----------------------------------------------------------------

std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                             const std::vector<uint8_t>& rows, uint32_t dataOffset = 54)
{
    // Builds a 54-byte header (a 14-byte file header followed by a 40-byte info header) field by
    // field, in little-endian order, then appends the pixel rows unchanged.
    std::vector<uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    // The declared file size counts the 54 header bytes and the rows. It does not count any
    // padding added by a larger dataOffset.
    imagetest::PutLE32(b, 2, uint32_t(54 + rows.size()));
    imagetest::PutLE32(b, 10, dataOffset);
    imagetest::PutLE32(b, 14, 40);
    // A negative height keeps its two's-complement bits through the cast. For example, -2 is
    // stored as 0xFFFFFFFE, which is how the top-down cases below are written.
    imagetest::PutLE32(b, 18, uint32_t(width));
    imagetest::PutLE32(b, 22, uint32_t(height));
    b[26] = 1;
    b[28] = uint8_t(bits);
    imagetest::PutLE32(b, 30, compression);
    // With the default offset of 54 this changes nothing. A larger offset leaves zero bytes
    // between the header and the rows.
    b.resize(dataOffset, 0);
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

// ---- PNG -----------------------------------------------------------------

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    // Bitwise, reflected CRC-32 with polynomial 0xEDB88320, the checksum PNG chunks carry.
    // Inverting on entry and on exit lets one call's result be passed back as crc to continue over
    // more bytes.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Appends the most significant byte first, as PNG lengths and CRCs require. For example, 13
// becomes 00 00 00 0D.
void PutBE32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}

// The length field counts the data only. The CRC covers the four type bytes plus the data but not
// the length, which is why type and data are first gathered into body.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    PutBE32(png, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBE32(png, Crc32(body.data(), body.size()));
}

// rows: each already prefixed with its filter byte 0.
std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& raw)
{
    // Wraps the rows in a zlib stream made only of stored deflate blocks. 0x7801 is a multiple of
    // 31, as the zlib header check requires.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    // The do-while writes at least one block, so an empty input still gives a single, final,
    // zero-length block.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        // The first header byte of each block sets the final bit on the last block only, with
        // block type 00 (stored).
        z.push_back(at + n == raw.size() ? 1 : 0);
        // LEN is little-endian, and NLEN is its ones' complement. For example, n = 13 gives 0D 00
        // F2 FF. A stored block holds at most 65535 bytes, hence the min above.
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes, written big-endian after the blocks. For raw {0,1,2,3},
    // a runs 1,2,4,7 and b runs 1,3,7,14, giving 0x000E0007.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(z, (b << 16) | a);
    return z;
}

// Describes one PNG to write. height must not be zero, because MakePng divides the sample bytes by
// it.
struct PngFixture {
    uint32_t width, height;
    uint8_t bitDepth, colourType;
    std::vector<uint8_t> samples;  // packed rows without filter bytes
    std::vector<uint8_t> palette;  // RGB triples
    // Raw tRNS chunk data, written only when not empty.
    std::vector<uint8_t> trns;
    // Name and data pairs, written as chunks right after IHDR, before PLTE and the image data.
    std::vector<std::pair<std::string, std::string>> privateChunks;
};

std::vector<uint8_t> MakePng(const PngFixture& s)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, s.width);
    PutBE32(ihdr, s.height);
    // Compression, filter and interlace methods are all 0, so the image is not interlaced.
    ihdr.insert(ihdr.end(), {s.bitDepth, s.colourType, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    for (const auto& c : s.privateChunks)
        Chunk(png, c.first.c_str(), std::vector<uint8_t>(c.second.begin(), c.second.end()));
    if (!s.palette.empty())
        Chunk(png, "PLTE", s.palette);
    if (!s.trns.empty())
        Chunk(png, "tRNS", s.trns);
    // All rows are assumed to be the same size. For example, two 8-bit RGB pixels in one row give
    // 6 bytes, and three 1-bit grey pixels give 1 byte.
    const size_t rowBytes = s.samples.size() / s.height;
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < s.height; ++y) {
        // Filter type 0 (None) on every row, so the decoded samples equal the bytes written.
        raw.push_back(0);
        raw.insert(raw.end(), s.samples.begin() + long(y * rowBytes), s.samples.begin() + long((y + 1) * rowBytes));
    }
    // All the image data goes into a single IDAT chunk.
    Chunk(png, "IDAT", ZlibStored(raw));
    Chunk(png, "IEND", {});
    return png;
}

} // namespace

// BMP pixels are stored blue first, so bytes 11, 12, 13 become the word 0x000D0C0B. In the
// bottom-up case the second stored row becomes the top image row.
TEST(VeskBMPLoader, ConvertsEachBitCountAndRowOrder)
{
    // 24 bits, width 3: stride 12 (9 bytes and 3 of padding); the first
    // stored row is the bottom image row.
    const std::vector<uint8_t> rows24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    // 16 bits: 0x7FFF is white; channel value 16 gives 16 x 255 / 31 = 131.
    const std::vector<uint8_t> rows16 = {0xFF, 0x7F, 0x10, 0x42};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<uint32_t> pixels;
        int32_t width, height;
    } cases[] = {
        {"24 bits bottom-up", MakeBmp(3, 2, 24, 0, rows24),
         {0x000D0C0B, 0x00100F0E, 0x00131211, 0x00030201, 0x00060504, 0x00090807}, 3, 2},
        {"24 bits top-down", MakeBmp(3, -2, 24, 0, rows24),
         {0x00030201, 0x00060504, 0x00090807, 0x000D0C0B, 0x00100F0E, 0x00131211}, 3, 2},
        {"16 bits", MakeBmp(2, 1, 16, 0, rows16), {0x00FFFFFF, 0x00838383}, 2, 1},
        {"32 bits keeps its fourth byte", MakeBmp(1, 1, 32, 0, {1, 2, 3, 0x80}), {0x80030201}, 1, 1},
        {"data offset below 40 reads after the headers", MakeBmp(1, 1, 32, 0, {1, 2, 3, 4}, 54),
         {0x04030201}, 1, 1},
    };
    // Each case expects no alpha, even the 32-bit one whose fourth byte survives into the pixel
    // word.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT hr = 0;
        ref_ptr<IGBg> image = imagetest::LoadWith<VeskBMPLoader>(c.file, &hr);
        ASSERT_EQ(hr, S_OK);
        EXPECT_FALSE(image->HasAlpha());
        EXPECT_EQ(image->GetSize()->cx, c.width);
        EXPECT_EQ(image->GetSize()->cy, c.height);
        EXPECT_EQ(imagetest::Pixels(image.Get()), c.pixels);
    }
}

// Reads only the header and reports the height with its sign. 24 row bytes are 3 pixels times 4
// bytes times 2 rows.
TEST(VeskBMPLoader, InfoReportsTheStoredHeightAndAlphaFor32Bits)
{
    ref_ptr<VeskBMPLoader> loader(new VeskBMPLoader());
    ImageInfo info;
    ref_ptr<VeskMemStream> s = imagetest::StreamOf(MakeBmp(3, -2, 32, 0, std::vector<uint8_t>(24)));
    ASSERT_EQ(loader->GetInfo(s.Get(), &info), S_OK);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, -2);
    EXPECT_EQ(info.hasAlpha, 1);
    // Position 0 afterwards shows that the probe put the stream back where it was.
    EXPECT_EQ(s->Tell(), 0u);
}

TEST(VeskBMPLoader, RefusesWhatItCannotConvert)
{
    // A valid 24-bit file whose second signature byte is then spoiled.
    std::vector<uint8_t> notBm = MakeBmp(1, 1, 24, 0, {1, 2, 3, 0});
    notBm[1] = 'X';
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"bit fields", MakeBmp(1, 1, 16, 3, {0, 0, 0, 0})},
        {"8 bits", MakeBmp(4, 1, 8, 0, {0, 0, 0, 0})},
        {"40 bits", MakeBmp(1, 1, 40, 0, {0, 0, 0, 0, 0, 0, 0, 0})},
        {"not BM", notBm},
        {"rows missing", MakeBmp(3, 2, 24, 0, std::vector<uint8_t>(12))},
        {"headers cut short", std::vector<uint8_t>(notBm.begin(), notBm.begin() + 30)},
        {"huge", MakeBmp(100000, 100000, 24, 0, {0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<VeskBMPLoader> loader(new VeskBMPLoader());
        ref_ptr<VeskMemStream> s = imagetest::StreamOf(c.file);
        // Only these two cases have sound headers, so probing succeeds on them. "rows missing"
        // gives 12 of the 24 bytes that 3 x 2 pixels at a 12-byte stride need, and "huge" asks for
        // 100000 x 100000 pixels.
        const bool headerOk = std::string(c.name) == "rows missing" || std::string(c.name) == "huge";
        EXPECT_EQ(loader->CanLoad(s.Get()), headerOk ? S_OK : imagetest::kFail);
        ImageInfo info;
        EXPECT_EQ(loader->GetInfo(s.Get(), &info), headerOk ? S_OK : imagetest::kFail);
        IGBg* out = nullptr;
        // Load fails in every case, leaves the output null and restores the stream position.
        EXPECT_EQ(loader->Load(s.Get(), &out, 0), imagetest::kFail);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(s->Tell(), 0u);
    }
}

// Pixels are words with red in bits 16-23, green in bits 8-15, blue in bits 0-7 and alpha in bits
// 24-31. For example, RGB 10, 20, 30 gives 0x000A141E.
TEST(VeskPNGLoader, ConvertsColourTypesToBgraWords)
{
    struct Case {
        const char* name;
        PngFixture fixture;
        const char* options;
        bool alpha;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"RGB: alpha off, alpha bytes 0", {2, 1, 8, 2, {10, 20, 30, 40, 50, 60}, {}, {}, {}}, nullptr, false,
         {0x000A141E, 0x0028323C}},
        {"RGB with alpha=enable keeps alpha bytes 0", {1, 1, 8, 2, {10, 20, 30}, {}, {}, {}}, "<png alpha=enable>",
         true, {0x000A141E}},
        {"RGBA", {1, 1, 8, 6, {1, 2, 3, 4}, {}, {}, {}}, nullptr, true, {0x04010203}},
        {"RGBA with alpha=disable", {1, 1, 8, 6, {1, 2, 3, 4}, {}, {}, {}}, "<png alpha=disable>", false,
         {0x04010203}},
        {"16-bit RGBA cut to 8 bits", {1, 1, 16, 6, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, {}, {}, {}},
         nullptr, true, {0xDE12569A}},
        {"palette with transparency", {2, 1, 8, 3, {0, 1}, {1, 2, 3, 4, 5, 6}, {0x40}, {}}, nullptr, true,
         {0x40010203, 0xFF040506}},
        {"palette without transparency", {1, 1, 8, 3, {0}, {7, 8, 9}, {}, {}}, nullptr, false, {0x00070809}},
        {"grey", {2, 1, 8, 0, {0x10, 0xF0}, {}, {}, {}}, nullptr, false, {0x00101010, 0x00F0F0F0}},
        {"grey with alpha=enable", {1, 1, 8, 0, {0x10}, {}, {}, {}}, "<png alpha=enable>", true, {0xFF101010}},
        // libpng scales low bit depths to the full range.
        {"grey of 1 bit", {3, 1, 1, 0, {0xA0}, {}, {}, {}}, nullptr, false, {0x00FFFFFF, 0, 0x00FFFFFF}},
        {"grey with alpha channel", {2, 1, 8, 4, {0x10, 0x80, 0x20, 0xFF}, {}, {}, {}}, nullptr, true,
         {0x80101010, 0xFF202020}},
        {"grey with transparency", {2, 1, 8, 0, {0x10, 0x20}, {}, {0, 0x10}, {}}, nullptr, true,
         {0x00101010, 0xFF202020}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT hr = 0;
        // 99 is a marker value, so the check below sees that the loader wrote position 0 into end.
        uint32_t end = 99;
        ref_ptr<IGBg> image = imagetest::LoadWith<VeskPNGLoader>(MakePng(c.fixture), &hr, c.options, &end);
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(image->HasAlpha(), c.alpha);
        EXPECT_EQ(imagetest::Pixels(image.Get()), c.pixels);
        EXPECT_EQ(end, 0u) << "the stream is put back after a load";
    }
}

// Of two chunks named "abcd", the first is kept, so three private chunks yield two buffers.
TEST(VeskPNGLoader, PrivateChunksBeforeTheImageBecomeNamedBuffers)
{
    // Ancillary, private, safe-to-copy names: lower case first, second and
    // fourth letters.
    PngFixture fixture{1, 1, 8, 2, {1, 2, 3}, {}, {}, {{"abcd", "one"}, {"wxyz", "two"}, {"abcd", "three"}}};
    HRESULT hr = 0;
    ref_ptr<IGBg> image = imagetest::LoadWith<VeskPNGLoader>(MakePng(fixture), &hr);
    ASSERT_EQ(hr, S_OK);
    int32_t count = 0;
    image->GetNamedBufferCount(&count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(imagetest::NamedBufferText(image.Get(), "abcd"), "one") << "of two chunks of one name the first is kept";
    EXPECT_EQ(imagetest::NamedBufferText(image.Get(), "wxyz"), "two");
}

// The named buffers a PNG file gives take at most what a PGX file's may
// (kMaxNamedBufferBytes) together: a chunk that would take them past it is
// dropped, a later one that still fits is kept, and the picture loads.
TEST(VeskPNGLoader, NamedBuffersTakeAtMostThePgxBoundTogether)
{
    // By the counts this test expects, data bytes are what is counted: (bound − 8) + 9 exceeds the
    // bound, so "efgh" is dropped, while (bound − 8) + 8 equals it, so "ijkl" is kept.
    const size_t bound = VeskPGXLoader::kMaxNamedBufferBytes;
    PngFixture fixture{1, 1, 8, 2, {1, 2, 3}, {}, {}, {}};
    fixture.privateChunks = {{"abcd", std::string(bound - 8, 'a')}, {"efgh", std::string(9, 'e')},
                             {"ijkl", std::string(8, 'i')}};
    HRESULT hr = 0;
    ref_ptr<IGBg> image = imagetest::LoadWith<VeskPNGLoader>(MakePng(fixture), &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(imagetest::Pixels(image.Get()), (std::vector<uint32_t>{0x00010203}));
    int32_t count = 0;
    image->GetNamedBufferCount(&count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(imagetest::NamedBufferText(image.Get(), "abcd").size(), bound - 8);
    // The expected helper text for a buffer that is absent.
    EXPECT_EQ(imagetest::NamedBufferText(image.Get(), "efgh"), "<none>");
    EXPECT_EQ(imagetest::NamedBufferText(image.Get(), "ijkl"), "iiiiiiii");
}

TEST(VeskPNGLoader, ProbingAndDamagedFiles)
{
    // A 2 x 2 RGB image whose 12 sample bytes are all 7.
    const std::vector<uint8_t> good = MakePng({2, 2, 8, 2, std::vector<uint8_t>(12, 7), {}, {}, {}});
    ref_ptr<IGBg> pgxImage = imagetest::MakeImage(2, 2, false, 1);
    std::vector<uint8_t> badCrc = good;
    // Byte 20 lies in the IHDR height field (8 signature + 4 length + 4 type bytes come before
    // IHDR data at 16). Flipping one bit there breaks the chunk CRC.
    badCrc[20] ^= 1;
    // One row of 100000 RGB pixels, 300000 bytes.
    std::vector<uint8_t> hugeHeader = MakePng({100000, 1, 8, 2, std::vector<uint8_t>(300000, 7), {}, {}, {}});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // "image data cut off" passes the probe because its header is whole. The 20 bytes removed
        // are IEND (12 bytes), the IDAT CRC (4 bytes) and the Adler-32 (4 bytes), so Load still
        // fails.
        HRESULT canLoad;
    } cases[] = {
        {"PGX data", imagetest::SaveWith<VeskPGXSaver>(pgxImage.Get()), imagetest::kFail},
        {"empty", {}, imagetest::kFail},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), imagetest::kFail},
        {"header chunk damaged", badCrc, imagetest::kFail},
        {"image data cut off", std::vector<uint8_t>(good.begin(), good.end() - 20), S_OK},
        {"wider than the limit", hugeHeader, imagetest::kFail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        ref_ptr<VeskPNGLoader> loader(new VeskPNGLoader());
        ref_ptr<VeskMemStream> s = imagetest::StreamOf(c.bytes);
        EXPECT_EQ(loader->CanLoad(s.Get()), c.canLoad);
        EXPECT_EQ(s->Tell(), 0u);
        IGBg* out = nullptr;
        EXPECT_EQ(loader->Load(s.Get(), &out, 0), imagetest::kFail);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(s->Tell(), 0u);
        // The captured standard error must stay empty for every damaged or foreign input.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the library prints nothing";
    }
    // A colour type 2 (RGB) file reports no alpha.
    ref_ptr<VeskPNGLoader> loader(new VeskPNGLoader());
    ref_ptr<VeskMemStream> s = imagetest::StreamOf(good);
    ImageInfo info;
    ASSERT_EQ(loader->GetInfo(s.Get(), &info), S_OK);
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.hasAlpha, 0);
}
