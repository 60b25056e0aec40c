// The PNG decoder against hostile files built here with zlib: chunks that
// inflate to far more than they take in the file must cost neither time nor
// memory when a picture is probed, measured or loaded. The library's memory
// is the decoder's own count of what libpng held at once; the pixels are
// checked against the bytes written.
#include "platform/PngCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

void PutBE32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data)
{
    PutBE32(png, uint32_t(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBE32(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Extra {
    std::string type;
    std::vector<uint8_t> data;
};

// A 2 x 1 RGB picture (pixels 10 20 30 and 40 50 60) with the chunks given
// before and after its image data.
std::vector<uint8_t> Picture(const std::vector<Extra>& before, const std::vector<Extra>& after = {})
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, 2);
    PutBE32(ihdr, 1);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    for (const Extra& e : before)
        Chunk(png, e.type.c_str(), e.data);
    Chunk(png, "IDAT", Deflate({0, 10, 20, 30, 40, 50, 60}));
    for (const Extra& e : after)
        Chunk(png, e.type.c_str(), e.data);
    Chunk(png, "IEND", {});
    return png;
}

class MemorySource final : public PngByteSource {
public:
    explicit MemorySource(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    size_t Read(uint8_t* buffer, size_t count) override
    {
        const size_t n = std::min(count, m_bytes.size() - m_at);
        std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        return n;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
};

// What the loader does with a file: the header once to probe, and the
// header and image once to load.
struct Decoded {
    bool header = false;
    bool image = false;
    size_t peak = 0;
    size_t kept = 0;
    std::vector<uint8_t> pixels;
};

Decoded Decode(const std::vector<uint8_t>& png)
{
    Decoded out;
    {
        MemorySource source(png);
        PngDecoder probe(&source);
        PngHeader header;
        out.header = probe.Created() && probe.ReadInfo(&header) && header.width == 2 && header.height == 1;
        out.peak = probe.PeakMemory();
    }
    MemorySource source(png);
    PngDecoder decoder(&source);
    PngHeader header;
    if (!decoder.ReadInfo(&header))
        return out;
    out.kept = decoder.UnknownChunks().size();
    out.pixels.assign(8, 0xEE);
    uint8_t* rows[1] = {out.pixels.data()};
    PngTransforms t;
    t.fillerAfter = true;
    out.image = decoder.ReadImage(t, rows, out.pixels.size());
    out.peak = std::max(out.peak, decoder.PeakMemory());
    return out;
}

// What libpng may hold for a small picture: its records and the inflater
// (about 9 KB here); far below what any of the hostile chunks would take.
constexpr size_t kSmallMemory = 64u << 10;

TEST(PngDecoder, HostileChunksAreSkippedUnread)
{
    // 15 MiB of text in about 15 KB of deflate data.
    const std::vector<uint8_t> flood = Deflate(std::vector<uint8_t>(15u << 20, 'a'));
    std::vector<Extra> texts;
    for (int i = 0; i < 30; ++i)
        texts.push_back({"zTXt", Cat(Bytes("k" + std::to_string(i) + std::string(2, '\0')), flood)});
    // iTXt: keyword, compressed flag 1, method 0, empty language and
    // translated keyword.
    const std::vector<uint8_t> itxt = Cat(Bytes(std::string("k\0\1\0\0\0", 6)), flood);
    // iCCP: profile name, method 0, the profile.
    const std::vector<uint8_t> iccp = Cat(Bytes(std::string("p\0\0", 3)), flood);
    // sPLT: name, depth 16, then 10-byte entries.
    const std::vector<uint8_t> splt = Cat(Bytes(std::string("s\0\x10", 3)), std::vector<uint8_t>(200000, 7));
    struct Case {
        const char* name;
        std::vector<uint8_t> png;
    } cases[] = {
        {"thirty zTXt chunks of 15 MiB each", Picture(texts)},
        {"the same after the image data", Picture({}, texts)},
        {"a compressed iTXt chunk", Picture({{"iTXt", itxt}})},
        {"an ICC profile of 15 MiB", Picture({{"iCCP", iccp}})},
        {"a suggested palette of 20,000 entries", Picture({{"sPLT", splt}})},
        {"plain text and a time", Picture({{"tEXt", Bytes(std::string("k\0v", 3))}, {"tIME", {7, 0xE8, 1, 2, 3, 4, 5}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.png.size(), 512u << 10) << "the file stays small";
        const Decoded d = Decode(c.png);
        EXPECT_TRUE(d.header);
        EXPECT_TRUE(d.image);
        EXPECT_EQ(d.pixels, (std::vector<uint8_t>{10, 20, 30, 0, 40, 50, 60, 0}));
        EXPECT_EQ(d.kept, 0u) << "known chunks are not handed out as private ones";
        EXPECT_LT(d.peak, kSmallMemory);
    }
}

TEST(PngDecoder, PrivateChunksAreKeptAtTheirOwnSize)
{
    // Ancillary, private, safe to copy (lower-case first, second and fourth
    // letters) are kept; a critical unknown chunk stops the file.
    const std::vector<uint8_t> big(300u << 10, 5);
    const Decoded kept = Decode(Picture({{"abcd", big}, {"wxyz", Bytes("two")}}));
    EXPECT_TRUE(kept.image);
    EXPECT_EQ(kept.kept, 2u);
    EXPECT_LT(kept.peak, 2 * big.size() + kSmallMemory) << "a kept chunk costs its size, copied once while kept";
    EXPECT_FALSE(Decode(Picture({{"ABCD", Bytes("x")}})).header);
    // A chunk longer than 16 MiB is dropped unread, the picture stays.
    const Decoded over = Decode(Picture({{"abcd", std::vector<uint8_t>((16u << 20) + 1, 0)}}));
    EXPECT_TRUE(over.image);
    EXPECT_EQ(over.kept, 0u);
    EXPECT_LT(over.peak, kSmallMemory);
}

} // namespace
