// Alpha maps: luminance (worked values: white opaque 253, white without
// alpha 254, black 0), the "AMAP" header, round trips and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "graphics/VeskAlphaMap.h"
#include "graphics/tests/ImageTestSupport.h"
#include "platform/tests/TempFolder.h"
#include "storage/VeskFileStream.h"
#include "storage/VeskLZSS.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/SparseFile.h"

namespace {
using imagetest::BytesOf;
using imagetest::FullDiskStream;
using imagetest::PutLE32;
}  // namespace

// Each case fills a 3 x 2 image with one colour and checks all six map bytes; a pitch of 3 means
// one byte per pixel with no row padding.
TEST(VeskAlphaMap, LuminanceOfWorkedValues)
{
    struct Case {
        const char* name;
        uint32_t pixel;
        bool alpha;
        uint8_t expected;
    } cases[] = {
        {"white opaque", 0xFFFFFFFF, true, 253},
        {"white without alpha", 0xFFFFFFFF, false, 254},
        {"black", 0xFF000000, true, 0},
        {"white transparent", 0x00FFFFFF, true, 0},
        // (0x80 * 600 + 0x40 * 306 + 0x20 * 117) >> 10 = 97
        {"mixed", 0x00408020, false, 97},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IGBg> image = imagetest::MakeImage(3, 2, c.alpha, 0, c.pixel);
        ref_ptr<VeskAlphaMap> map(new VeskAlphaMap());
        ASSERT_EQ(map->CreateFromImage(image.Get()), S_OK);
        EXPECT_EQ(map->GetPitch(), 3);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(map->GetBits()[i], c.expected);
    }
}

// The sizes cover a common case, the smallest map, and 65535 wide, the largest width the 16-bit
// header field holds; the pattern i x 7 / 3 keeps the bytes from being uniform.
TEST(VeskAlphaMap, SavesTheHeaderAndLoadsBack)
{
    for (auto size : {std::pair{300, 200}, std::pair{1, 1}, std::pair{65535, 1}}) {
        SCOPED_TRACE(size.first);
        ref_ptr<VeskAlphaMap> map(new VeskAlphaMap());
        ASSERT_EQ(map->Create(size.first, size.second), S_OK);
        for (int i = 0; i < size.first * size.second; ++i)
            map->GetBits()[i] = uint8_t(i * 7 / 3);
        ref_ptr<VeskMemStream> s(new VeskMemStream());
        ASSERT_EQ(map->Save(s.Get()), S_OK);
        const std::vector<uint8_t> file = imagetest::BytesOf(s.Get());
        // The checked header is 20 bytes: "AMAP", a 16-bit width at 4, a 16-bit height at 6, the
        // value 8 at 8, the packed length at 12 (the file size less the header) and the unpacked
        // size at 16, which is width x height.
        EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "AMAP");
        EXPECT_EQ(imagetest::GetLE16(file, 4), uint32_t(size.first));
        EXPECT_EQ(imagetest::GetLE16(file, 6), uint32_t(size.second));
        EXPECT_EQ(imagetest::GetLE16(file, 8), 8u);
        EXPECT_EQ(imagetest::GetLE32(file, 12), file.size() - 20);
        EXPECT_EQ(imagetest::GetLE32(file, 16), uint32_t(size.first * size.second));
        ref_ptr<VeskAlphaMap> back(new VeskAlphaMap());
        s->Seek(0);
        ASSERT_TRUE(back->CanLoad(s.Get()));
        ASSERT_EQ(back->Load(s.Get()), S_OK);
        EXPECT_EQ(back->GetSize()->cx, size.first);
        EXPECT_EQ(back->GetSize()->cy, size.second);
        EXPECT_EQ(std::memcmp(back->GetBits(), map->GetBits(), size_t(size.first * size.second)), 0);
    }
}

// An empty map, and a map of width 65536 (one more than the 16-bit field allows), must both fail;
// the refused save must also leave the stream empty.
TEST(VeskAlphaMap, RefusesWhatItCannotSave)
{
    ref_ptr<VeskAlphaMap> map(new VeskAlphaMap());
    ref_ptr<VeskMemStream> s(new VeskMemStream());
    EXPECT_EQ(map->Save(s.Get()), imagetest::kFail) << "empty";
    ASSERT_EQ(map->Create(65536, 1), S_OK);
    EXPECT_EQ(map->Save(s.Get()), imagetest::kFail) << "wider than the header holds";
    EXPECT_EQ(s->GetSize(), 0u);
    ASSERT_EQ(map->Create(4, 4), S_OK);
    // A stream that runs out of room partway through the file must fail the save rather than
    // report success.
    ref_ptr<FullDiskStream> disk(new FullDiskStream(21));
    EXPECT_EQ(map->Save(disk.Get()), imagetest::kFail);
}

TEST(VeskAlphaMap, RefusesDamagedFiles)
{
    ref_ptr<VeskAlphaMap> map(new VeskAlphaMap());
    ASSERT_EQ(map->Create(10, 10), S_OK);
    ref_ptr<VeskMemStream> s(new VeskMemStream());
    ASSERT_EQ(map->Save(s.Get()), S_OK);
    const std::vector<uint8_t> good = imagetest::BytesOf(s.Get());
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> b = good;
        // XOR with 0x20 flips the case of a magic letter, so "aMAP" and the like must be refused
        // and the magic check is case-sensitive.
        b[size_t(i)] ^= 0x20;
        cases.push_back({"magic byte " + std::to_string(i), b});
    }
    // 19 bytes is one short of the 20-byte header.
    cases.push_back({"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 19)});
    cases.push_back({"data cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    {
        std::vector<uint8_t> b = good;
        imagetest::PutLE32(b, 12, 0x7FFFFFFF);
        cases.push_back({"compressed size beyond the file", b});
    }
    {
        std::vector<uint8_t> b = good;
        imagetest::PutLE32(b, 16, 101);
        cases.push_back({"stated size other than width x height", b});
    }
    {
        std::vector<uint8_t> b = good;
        // The width becomes 11, so 11 x 10 = 110 no longer matches the 100 bytes that the data and
        // the stated size hold.
        b[4] = 11;
        cases.push_back({"data decodes to other than width x height", b});
    }
    {
        std::vector<uint8_t> b = good;
        b[4] = 0xFF, b[5] = 0xFF, b[6] = 0xFF, b[7] = 0xFF;
        imagetest::PutLE32(b, 16, 0);
        cases.push_back({"65535 x 65535 from a few bytes", b});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ref_ptr<VeskMemStream> in = imagetest::StreamOf(c.second);
        ref_ptr<VeskAlphaMap> back(new VeskAlphaMap());
        // Only a wrong magic or a short header is caught by CanLoad, and CanLoad must leave the
        // stream at 0; every case must still fail in Load.
        if (c.first.rfind("magic", 0) == 0 || c.first == "header cut short") {
            EXPECT_FALSE(back->CanLoad(in.Get()));
            EXPECT_EQ(in->Tell(), 0u);
        }
        EXPECT_EQ(back->Load(in.Get()), imagetest::kFail);
    }
}

// A map at the start of a file of 4 GiB less a byte (a hole after it: no
// disk used) whose packed size claims the rest of the file is refused
// before those bytes are read, whether its size could decode from them
// (65535 x 65535, larger than any map made) or not (10 x 10: no decode to
// 100 bytes uses more than MostStored of them). Expected values: the map
// saved here.
TEST(VeskAlphaMap, AMapWhosePackedSizeClaimsAFileOfGigabytesIsNotRead)
{
    ref_ptr<VeskAlphaMap> map(new VeskAlphaMap());
    ASSERT_EQ(map->Create(10, 10), S_OK);
    ref_ptr<VeskMemStream> s(new VeskMemStream());
    ASSERT_EQ(map->Save(s.Get()), S_OK);
    const std::vector<uint8_t> good = BytesOf(s.Get());
    const uint64_t fileSize = 0xFFFFFFFFull;
    std::vector<uint8_t> small = good;
    // The claimed packed length plus the 20-byte header reaches exactly the end of the
    // 0xFFFFFFFF-byte file.
    PutLE32(small, 12, uint32_t(fileSize - 20));
    std::vector<uint8_t> huge = small;
    // 65535 x 65535 is 4,294,836,225 bytes, with the stated size set to 0.
    huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0xFF;
    PutLE32(huge, 16, 0);
    const struct {
        const char* name;
        std::vector<uint8_t> start;
    } cases[] = {{"10 x 10", small}, {"65535 x 65535", huge}};
    TempFolder dir;
    const std::string path = dir.File("big.amap");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeSparseFile(path, fileSize, c.start));
        ref_ptr<VeskFileStream> in(new VeskFileStream());
        ASSERT_TRUE(in->Open(path.c_str(), "rb"));
        ref_ptr<VeskAlphaMap> back(new VeskAlphaMap());
        AllocationWatch watch(size_t(16) << 20);
        EXPECT_EQ(back->Load(in.Get()), imagetest::kFail);
        // No allocation of 1 MiB or more may happen, so neither the claimed packed bytes nor the
        // huge map was allocated.
        EXPECT_LT(watch.Largest(), size_t(1) << 20) << "the rest of the file was read";
    }
}
