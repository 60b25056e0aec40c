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
    std::string keptChunks;  // each kept chunk's name and size, in file order
    std::vector<uint8_t> pixels;
};

// The bound the engine's loader gives to the kept chunks.
constexpr size_t kLoaderBound = 16u << 20;

Decoded Decode(const std::vector<uint8_t>& png, size_t keptChunkBytes = kLoaderBound)
{
    Decoded out;
    {
        MemorySource source(png);
        PngDecoder probe(&source, keptChunkBytes);
        PngHeader header;
        out.header = probe.Created() && probe.ReadInfo(&header) && header.width == 2 && header.height == 1;
        out.peak = probe.PeakMemory();
    }
    MemorySource source(png);
    PngDecoder decoder(&source, keptChunkBytes);
    PngHeader header;
    if (!decoder.ReadInfo(&header))
        return out;
    const std::vector<PngChunk> chunks = decoder.UnknownChunks();
    out.kept = chunks.size();
    for (const PngChunk& chunk : chunks)
        out.keptChunks += (out.keptChunks.empty() ? "" : " ") + chunk.name + " " + std::to_string(chunk.data.size());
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

// The kept chunks take at most the bound together, whatever their number:
// a chunk that does not fit in the room the earlier ones left is dropped
// unread (a later one that fits is kept), and once the bound is reached
// every further one is, an empty one too. Bounds of a few hundred bytes
// stand for the loader's 16 MiB.
TEST(PngDecoder, PrivateChunksAreKeptWithinTheirBoundTogether)
{
    std::vector<Extra> forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back({"ab" + std::string(1, char('a' + i % 26)) + std::string(1, char('a' + i / 26)),
                         std::vector<uint8_t>(100, uint8_t(i))});
    const std::vector<uint8_t> b600(600, 1), b400(400, 2), b401(401, 3), b999(999, 4), b1000(1000, 5), b2(2, 6);
    const struct {
        const char* name;
        size_t bound;
        std::vector<uint8_t> png;
        const char* kept;
    } cases[] = {
        {"two that fill the bound", 1000, Picture({{"abcd", b600}, {"efgh", b400}}), "abcd 600 efgh 400"},
        {"one past the room left, then one that fits", 1000,
         Picture({{"abcd", b600}, {"efgh", b401}, {"ijkl", b400}}), "abcd 600 ijkl 400"},
        {"one that fills the bound, then an empty one", 1000, Picture({{"abcd", b1000}, {"efgh", {}}}), "abcd 1000"},
        {"a byte of room left, not enough for the next", 1000, Picture({{"abcd", b999}, {"efgh", b2}}), "abcd 999"},
        {"forty of 100 bytes", 1000, Picture(forty),
         "abaa 100 abba 100 abca 100 abda 100 abea 100 abfa 100 abga 100 abha 100 abia 100 abja 100"},
        {"a bound of nothing", 0, Picture({{"abcd", b2}, {"efgh", {}}}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.png, c.bound);
        EXPECT_TRUE(d.header);
        EXPECT_TRUE(d.image);
        EXPECT_EQ(d.pixels, (std::vector<uint8_t>{10, 20, 30, 0, 40, 50, 60, 0}));
        EXPECT_EQ(d.keptChunks, c.kept);
    }
}

} // namespace
