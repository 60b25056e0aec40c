// The PGX loader and saver and the named-buffer block: round trips, the
// header's fields, probing that keeps the stream where it was, and damaged
// files refused with 0x80004005.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "graphics/VeskPGXLoader.h"
#include "graphics/VeskPGXSaver.h"
#include "graphics/tests/ImageTestSupport.h"
#include "kernel/VeskBuffer.h"
#include "storage/VeskLZSS.h"
#include "platform/tests/TempFolder.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskSealStream.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/SparseFile.h"

namespace {

using imagetest::FullDiskStream;
using imagetest::GetLE32;
using imagetest::MakeImage;
using imagetest::PutLE32;
using imagetest::SaveWith;

// Tests the PGX saver and loader and the named-buffer block they share. Files are made with
// SaveWith and then patched through the little-endian header words the tests read: width at 8,
// height at 12, a flags word at 16 in which 0x10000000 marks a named-buffer block, and the stored
// stream's length at 20. The block, when present, starts right after the 32-byte header. The
// loader must refuse each damaged variant, return no image and put the stream back. The last test
// puts a saved file at the start of a sparse file and watches allocations, to show that the loader
// reserves only what the header can justify.
void AddNamedBuffer(IGBg* image, const char* name, const std::string& data)
{
    ref_ptr<IGBuffer> b = CreateBuffer();
    b->SetSize(uint32_t(data.size()));
    if (!data.empty())
        std::memcpy(b->GetData(), data.data(), data.size());
    image->SetNamedBuffer(name, b.Get());
}

} // namespace

TEST(VeskPGXSaver, RoundTripKeepsPixelsAlphaAndNamedBuffers)
{
    ref_ptr<IGBg> image = imagetest::MakeImage(37, 11, true, 7);
    AddNamedBuffer(image.Get(), "abcd", "hello");
    // An empty buffer must also survive the round trip and come back as empty text.
    AddNamedBuffer(image.Get(), "zz", std::string());
    const std::vector<uint32_t> before = imagetest::Pixels(image.Get());
    HRESULT hr = 0;
    const std::vector<uint8_t> file = imagetest::SaveWith<VeskPGXSaver>(image.Get(), nullptr, &hr);
    EXPECT_EQ(hr, 1);
    EXPECT_EQ(imagetest::Pixels(image.Get()), before) << "saving leaves the source unchanged";
    EXPECT_EQ(imagetest::GetLE32(file, 16), 0x10000001u);
    EXPECT_EQ(imagetest::GetLE32(file, 8), 37u);
    EXPECT_EQ(imagetest::GetLE32(file, 12), 11u);

    uint32_t end = 0;
    ref_ptr<IGBg> loaded = imagetest::LoadWith<VeskPGXLoader>(file, &hr, nullptr, &end);
    ASSERT_EQ(hr, S_OK);
    EXPECT_TRUE(loaded->HasAlpha());
    EXPECT_EQ(imagetest::Pixels(loaded.Get()), before);
    EXPECT_EQ(imagetest::NamedBufferText(loaded.Get(), "abcd"), "hello");
    EXPECT_EQ(imagetest::NamedBufferText(loaded.Get(), "zz"), "");
    EXPECT_EQ(end, file.size()) << "the stream stays just after the pixel stream";
}

TEST(VeskPGXSaver, WithoutNamedBuffersThePixelStreamStartsAt32)
{
    ref_ptr<IGBg> image = imagetest::MakeImage(8, 8, false, 3);
    const std::vector<uint8_t> file = imagetest::SaveWith<VeskPGXSaver>(image.Get());
    ASSERT_GE(file.size(), 32u);
    // With no buffers and no alpha the flags word is 0, and the file is exactly the 32-byte header
    // plus the stored stream length.
    EXPECT_EQ(imagetest::GetLE32(file, 16), 0u);
    EXPECT_EQ(file.size(), 32u + imagetest::GetLE32(file, 20));
    EXPECT_EQ(imagetest::GetLE32(file, 24), 0u);
    EXPECT_EQ(imagetest::GetLE32(file, 28), 0u);
    // The header keeps the encoder's first four bytes; the stored stream
    // begins with noise instead. Decoding the stored bytes as they stand
    // therefore need not give the image, the loader's does.
    std::vector<uint8_t> packed(file.begin() + 32, file.end());
    // The header's copy of the first four encoded bytes is put back over the start of the stored
    // stream before decoding.
    std::memcpy(packed.data(), file.data() + 4, 4);
    VeskLZSS lz;
    std::vector<uint8_t> pixels(8 * 8 * 4);
    uint8_t* out = pixels.data();
    // The test expects 0 from DecodeToLength. The expanded 8 * 8 * 4 = 256 bytes must equal the
    // source pixels byte for byte.
    ASSERT_EQ(lz.DecodeToLength(packed.data(), uint32_t(packed.size()), &out, uint32_t(pixels.size()), false), 0);
    EXPECT_EQ(std::memcmp(pixels.data(), image->GetBits(), pixels.size()), 0);
}

TEST(VeskPGXSaver, SingleShortEntryMakesABlockOfAHundredPlainBytes)
{
    ref_ptr<IGBg> image = imagetest::MakeImage(2, 2, false, 1);
    AddNamedBuffer(image.Get(), "info", "");
    ref_ptr<VeskMemStream> block(new VeskMemStream());
    // The block for one empty buffer named "info" is a sealed stream whose content is 100 bytes.
    ASSERT_EQ(VeskPGXSaver::WriteNamedBuffers(block.Get(), image.Get()), S_OK);
    block->Seek(0);
    ref_ptr<VeskSealStream> seal(new VeskSealStream());
    ASSERT_TRUE(seal->Load(block.Get()));
    EXPECT_EQ(seal->GetSize(), 100u);
    EXPECT_EQ(block->Tell(), block->GetSize()) << "the block is consumed exactly";
}

TEST(VeskPGXSaver, TinyAllZeroImagesRoundTrip)
{
    // One to four zero pixels compress to fewer than four bytes.
    for (int n : {1, 2, 4}) {
        SCOPED_TRACE(n);
        ref_ptr<IGBg> image = imagetest::MakeImage(n, 1, false);
        HRESULT hr = 0;
        const std::vector<uint8_t> file = imagetest::SaveWith<VeskPGXSaver>(image.Get(), nullptr, &hr);
        ASSERT_EQ(hr, 1);
        // The stored stream is shorter than the four encoder bytes the header keeps, yet loading
        // must still rebuild all-zero pixels.
        EXPECT_LT(imagetest::GetLE32(file, 20), 4u);
        ref_ptr<IGBg> loaded = imagetest::LoadWith<VeskPGXLoader>(file, &hr);
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(imagetest::Pixels(loaded.Get()), std::vector<uint32_t>(size_t(n), 0u));
    }
}

TEST(VeskPGXSaver, RefusesImagesWithoutPixelsAndShortWrites)
{
    // A Bg that is created but never given a size has no pixels, so saving it fails.
    ref_ptr<IGBg> empty;
    ASSERT_EQ(CreateInstance(CLSID_VeskBg, &empty), S_OK);
    HRESULT hr = 0;
    imagetest::SaveWith<VeskPGXSaver>(empty.Get(), nullptr, &hr);
    EXPECT_EQ(hr, imagetest::kFail);

    ref_ptr<IGBg> image = imagetest::MakeImage(16, 16, true, 9);
    AddNamedBuffer(image.Get(), "abcd", std::string(300, 'x'));
    const size_t full = imagetest::SaveWith<VeskPGXSaver>(image.Get()).size();
    // The limits fall inside the 32-byte header, at its end, just into the named-buffer block, and
    // one byte short of the whole file.
    for (uint32_t limit : {10u, 32u, 40u, uint32_t(full - 1)}) {
        SCOPED_TRACE(limit);
        ref_ptr<FullDiskStream> disk(new FullDiskStream(limit));
        ref_ptr<VeskPGXSaver> saver(new VeskPGXSaver());
        EXPECT_EQ(saver->Save(disk.Get(), image.Get()), imagetest::kFail);
    }
}

TEST(VeskPGXLoader, ProbingAcceptsTheMagicWithoutRegardToCaseAndKeepsThePosition)
{
    ref_ptr<IGBg> image = imagetest::MakeImage(3, 2, true, 5);
    std::vector<uint8_t> file = imagetest::SaveWith<VeskPGXSaver>(image.Get());
    struct Case {
        const char* name;
        uint8_t magic[4];
        HRESULT expected;
    } cases[] = {
        {"upper", {'P', 'G', 'X', 0}, S_OK},
        {"lower", {'p', 'g', 'x', 0}, S_OK},
        {"mixed", {'p', 'G', 'x', 0}, S_OK},
        {"fourth byte set", {'P', 'G', 'X', 'A'}, imagetest::kFail},
        {"other letters", {'P', 'N', 'G', 0}, imagetest::kFail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file sits after five filler bytes, with the stream set to 5, so the test can check
        // that probing returns to a nonzero start rather than to 0.
        std::vector<uint8_t> bytes(5 + file.size(), 0xEE);
        std::memcpy(bytes.data() + 5, file.data(), file.size());
        // Only the four magic bytes are overwritten; the rest of the header is the saved one.
        std::memcpy(bytes.data() + 5, c.magic, 4);
        ref_ptr<VeskMemStream> s = imagetest::StreamOf(bytes);
        s->Seek(5);
        ref_ptr<VeskPGXLoader> loader(new VeskPGXLoader());
        EXPECT_EQ(loader->CanLoad(s.Get()), c.expected);
        EXPECT_EQ(s->Tell(), 5u);
        ImageInfo info;
        EXPECT_EQ(loader->GetInfo(s.Get(), &info), c.expected);
        EXPECT_EQ(s->Tell(), 5u);
        if (c.expected == S_OK) {
            EXPECT_EQ(info.width, 3);
            EXPECT_EQ(info.height, 2);
            EXPECT_EQ(info.hasAlpha, 1);
        }
    }
}

TEST(VeskPGXLoader, RefusesDamagedFilesAndPutsTheStreamBack)
{
    ref_ptr<IGBg> image = imagetest::MakeImage(20, 10, false, 11);
    AddNamedBuffer(image.Get(), "abcd", "data");
    const std::vector<uint8_t> good = imagetest::SaveWith<VeskPGXSaver>(image.Get());
    const uint32_t length = imagetest::GetLE32(good, 20);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 31)});
    cases.push_back({"pixel stream cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    {
        std::vector<uint8_t> b = good;
        imagetest::PutLE32(b, 20, length + 1000);
        cases.push_back({"length beyond the file", b});
    }
    {
        std::vector<uint8_t> b = good;
        imagetest::PutLE32(b, 20, 0xFFFFFFFFu);
        // Four times 0xFFFFFFFF, taken modulo 2^32, is 0xFFFFFFFC, which is smaller than the
        // length itself.
        cases.push_back({"length wraps when reserved four times", b});
    }
    {
        std::vector<uint8_t> b = good;
        imagetest::PutLE32(b, 8, 4000);
        imagetest::PutLE32(b, 12, 4000);
        // 4000 x 4000 pixels at 4 bytes each need 64,000,000 bytes, far beyond what this small
        // stream can expand to.
        cases.push_back({"more pixels than the stream can expand to", b});
    }
    {
        std::vector<uint8_t> b = good;
        imagetest::PutLE32(b, 8, 65500);
        imagetest::PutLE32(b, 12, 65500);
        cases.push_back({"beyond the size limit", b});
    }
    {
        std::vector<uint8_t> b = good;
        imagetest::PutLE32(b, 8, 0);
        cases.push_back({"zero width", b});
    }
    {
        std::vector<uint8_t> b = good;
        // Byte 52 lies inside the named-buffer block, which starts right after the 32-byte header.
        b[52] ^= 0x55;
        cases.push_back({"named-buffer block damaged", b});
    }
    {
        // The flag says a block follows, but the pixel stream is there.
        ref_ptr<IGBg> plain = imagetest::MakeImage(20, 10, false, 11);
        std::vector<uint8_t> b = imagetest::SaveWith<VeskPGXSaver>(plain.Get());
        imagetest::PutLE32(b, 16, 0x10000000u);
        cases.push_back({"flagged block missing", b});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<VeskMemStream> s = imagetest::StreamOf(c.bytes);
        ref_ptr<VeskPGXLoader> loader(new VeskPGXLoader());
        // A raw pointer that starts at nullptr shows that a failed Load leaves the output
        // untouched.
        IGBg* out = nullptr;
        EXPECT_EQ(loader->Load(s.Get(), &out, 0), imagetest::kFail);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(s->Tell(), 0u);
    }
}

TEST(VeskPGXLoader, RefusesNamedBufferEntriesLongerThanTheBlock)
{
    // A block whose entry claims more bytes than the block holds.
    ref_ptr<VeskSealStream> seal(new VeskSealStream());
    // After "ab", the little-endian word FF FF 00 00 claims 65535 bytes, but the block ends right
    // there.
    const uint8_t content[] = {1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0xFF, 0xFF, 0, 0};
    seal->Write(content, sizeof content);
    ref_ptr<VeskMemStream> block(new VeskMemStream());
    ASSERT_GT(seal->Save(block.Get()), 0);
    block->Seek(0);
    ref_ptr<IGBg> image = imagetest::MakeImage(1, 1, false);
    AddNamedBuffer(image.Get(), "old", "x");
    // The failed read also removes the buffer the image held before, so the count becomes 0, not
    // 1.
    EXPECT_EQ(VeskPGXLoader::ReadNamedBuffers(image.Get(), block.Get()), imagetest::kFail);
    int32_t count = -1;
    image->GetNamedBufferCount(&count);
    EXPECT_EQ(count, 0);
}

// A picture at the start of a file of 4 GiB less a byte (a hole after it:
// no disk used) is read only as far as its pixels and its named-buffer
// block can need: as saved it loads, and nothing behind it is read; a
// header whose stream length claims the rest of the file, or whose block
// claims more than kMaxNamedBufferBytes, is refused before those bytes are
// read. Expected values: the picture saved here.
TEST(VeskPGXLoader, APictureInAFileOfGigabytesIsReadOnlyAsFarAsItNeeds)
{
    ref_ptr<IGBg> image = MakeImage(20, 10, false, 11);
    AddNamedBuffer(image.Get(), "abcd", "data");
    const std::vector<uint8_t> good = SaveWith<VeskPGXSaver>(image.Get());
    const uint64_t fileSize = 0xFFFFFFFFull;
    std::vector<uint8_t> toTheEnd = good;
    // The block's sealed length (its header's last word, exchanged) and
    // the stream after it reach the end of the file.
    PutLE32(toTheEnd, 20, uint32_t(fileSize - good.size() + GetLE32(good, 20)));
    // Keeps only the 32-byte header and appends a seal header whose length word, at bytes 12 to
    // 15, is one more than kMaxNamedBufferBytes. The word is written little-endian and then passed
    // through ExchangeHeader.
    std::vector<uint8_t> bigBlock(good.begin(), good.begin() + 32);
    uint8_t sealHeader[VeskSealStream::kHeaderSize] = {};
    sealHeader[12] = uint8_t(VeskPGXLoader::kMaxNamedBufferBytes + 1);
    sealHeader[13] = uint8_t((VeskPGXLoader::kMaxNamedBufferBytes + 1) >> 8);
    sealHeader[14] = uint8_t((VeskPGXLoader::kMaxNamedBufferBytes + 1) >> 16);
    sealHeader[15] = uint8_t((VeskPGXLoader::kMaxNamedBufferBytes + 1) >> 24);
    VeskSealStream::ExchangeHeader(sealHeader);
    bigBlock.insert(bigBlock.end(), sealHeader, sealHeader + sizeof sealHeader);
    const struct {
        const char* name;
        std::vector<uint8_t> start;
        HRESULT load;
    } cases[] = {
        {"as saved", good, S_OK},
        {"its stream claiming the rest of the file", toTheEnd, imagetest::kFail},
        {"its block claiming more than the bound", bigBlock, imagetest::kFail},
    };
    TempFolder dir;
    const std::string path = dir.File("big.pgx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeSparseFile(path, fileSize, c.start));
        ref_ptr<VeskFileStream> in(new VeskFileStream());
        ASSERT_TRUE(in->Open(path.c_str(), "rb"));
        ref_ptr<IGBg> out;
        // The watch is built with 16 MiB as its argument. The test then requires the largest
        // allocation to stay under 1 MiB, so neither the claimed stream nor the claimed block may
        // be reserved up front.
        AllocationWatch watch(size_t(16) << 20);
        EXPECT_EQ(ref_ptr<VeskPGXLoader>(new VeskPGXLoader())->Load(in.Get(), out.ReleaseAndGetAddressOf(), 0), c.load);
        EXPECT_LT(watch.Largest(), size_t(1) << 20) << "the bytes behind the picture were read";
        EXPECT_EQ(out.IsValid(), c.load == S_OK);
    }
}
