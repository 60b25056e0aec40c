// Image loaders against sizes that lie: a header claiming a picture the
// file's bytes cannot hold, and a stream claiming more bytes than it has,
// take no memory for the claim; a picture that really is too large for the
// memory there is the loader's error result, never an exception. Hostile
// files are the loaders' own savers' output with header fields changed.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/VeskBMPLoader.h"
#include "graphics/VeskJPEGLoader.h"
#include "graphics/VeskJPEGSaver.h"
#include "graphics/VeskPGXLoader.h"
#include "graphics/VeskPGXSaver.h"
#include "graphics/VeskPNGLoader.h"
#include "graphics/tests/ImageTestSupport.h"
#include "platform/PngCodec.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/LyingStream.h"

namespace {

// A JPEG with the frame header's height and width changed.
std::vector<uint8_t> WithJpegFrameSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height)
{
    for (size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
            break;
        }
    return jpeg;
}

// A PNG of a flat picture, compressed as the platform's encoder does.
std::vector<uint8_t> FlatPng(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> pixels(size_t(width) * height * 3, 0x40);
    std::vector<const uint8_t*> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        rows[y] = pixels.data() + size_t(y) * width * 3;
    std::vector<uint8_t> png;
    EXPECT_TRUE(PngEncode(&png, width, height, false, rows.data()));
    return png;
}

std::vector<uint8_t> WithPngSize(std::vector<uint8_t> png, uint32_t width, uint32_t height)
{
    // IHDR's width and height (big-endian) follow the signature and the
    // chunk's length and type; its CRC is made again.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < 29; ++i) {
        crc ^= png[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

struct ClaimCase {
    const char* name;
    ref_ptr<IGBgLoader> loader;
    std::vector<uint8_t> bytes;
    uint32_t claimedSize;  // the stream's size; 0 for the true one
    HRESULT load;
    int32_t width, height;  // of a loaded picture
};

void RunClaimCases(std::vector<ClaimCase>& cases)
{
    for (ClaimCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        const uint32_t claimed = c.claimedSize ? c.claimedSize : uint32_t(c.bytes.size());
        ref_ptr<LyingStream> s(new LyingStream(c.bytes, claimed));
        ref_ptr<IGBg> out;
        AllocationWatch watch;
        EXPECT_EQ(c.loader->Load(s.Get(), out.ReleaseAndGetAddressOf(), 0), c.load);
        const size_t pixels = size_t(c.width) * size_t(c.height) * 4;
        // The picture itself, the file, and a few rows of work at most.
        EXPECT_LE(watch.Largest(), pixels + 2 * c.bytes.size() + (size_t(1) << 20));
        EXPECT_EQ(out.IsValid(), c.load == S_OK);
        if (out.IsValid()) {
            int32_t w = 0, h = 0;
            out->GetSize(&w, &h);
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        } else {
            EXPECT_EQ(s->Tell(), 0u);
        }
        ::testing::internal::GetCapturedStderr();
    }
}

TEST(ImageSizeClaims, HeadersClaimingMoreThanTheFileHoldsTakeNoMemory)
{
    const std::vector<uint8_t> jpeg = imagetest::SaveWith<VeskJPEGSaver>(imagetest::MakeImage(64, 64, false, 2).Get());
    // Flat pictures compress best: the bounds must never refuse them.
    const std::vector<uint8_t> flatJpeg =
        imagetest::SaveWith<VeskJPEGSaver>(imagetest::MakeImage(2048, 2048, false, 0, 0x404040).Get());
    const std::vector<uint8_t> flatCoarseJpeg =
        imagetest::SaveWith<VeskJPEGSaver>(imagetest::MakeImage(2048, 1024, false, 0, 0x808080).Get(), "<jpeg quality=10>");
    const std::vector<uint8_t> flatPng = FlatPng(2048, 2048);
    ref_ptr<IGBg> pgxImage = imagetest::MakeImage(32, 32, true, 5);
    const std::vector<uint8_t> pgx = imagetest::SaveWith<VeskPGXSaver>(pgxImage.Get());
    std::vector<uint8_t> pgxLength = pgx;
    imagetest::PutLE32(pgxLength, 20, 0x60000000u);
    auto jpegLoader = [] { return ref_ptr<IGBgLoader>(new VeskJPEGLoader()); };
    auto pngLoader = [] { return ref_ptr<IGBgLoader>(new VeskPNGLoader()); };
    auto pgxLoader = [] { return ref_ptr<IGBgLoader>(new VeskPGXLoader()); };
    std::vector<ClaimCase> cases;
    cases.push_back({"JPEG 64 x 64", jpegLoader(), jpeg, 0, S_OK, 64, 64});
    cases.push_back({"flat JPEG 2048 x 2048", jpegLoader(), flatJpeg, 0, S_OK, 2048, 2048});
    cases.push_back({"flat JPEG 2048 x 1024 at quality 10", jpegLoader(), flatCoarseJpeg, 0, S_OK, 2048, 1024});
    cases.push_back({"JPEG claiming 16384 x 4096", jpegLoader(), WithJpegFrameSize(jpeg, 16384, 4096), 0,
                     imagetest::kFail, 0, 0});
    cases.push_back({"JPEG claiming 8192 x 8192", jpegLoader(), WithJpegFrameSize(jpeg, 8192, 8192), 0, imagetest::kFail,
                     0, 0});
    cases.push_back({"JPEG in a stream claiming 1.5 GB", jpegLoader(), jpeg, 0x60000000u, S_OK, 64, 64});
    cases.push_back({"flat PNG 2048 x 2048", pngLoader(), flatPng, 0, S_OK, 2048, 2048});
    cases.push_back({"PNG claiming 16384 x 4096", pngLoader(), WithPngSize(FlatPng(16, 16), 16384, 4096), 0,
                     imagetest::kFail, 0, 0});
    cases.push_back({"PGX 32 x 32", pgxLoader(), pgx, 0, S_OK, 32, 32});
    cases.push_back({"PGX in a stream claiming 1.5 GB", pgxLoader(), pgx, 0x60000000u, S_OK, 32, 32});
    cases.push_back({"PGX stream length 1.5 GB in a stream claiming 4 GB", pgxLoader(), pgxLength, 0xFFFFFFFFu,
                     imagetest::kFail, 0, 0});
    RunClaimCases(cases);
}

// A 24-bit bottom-up bitmap of a flat colour.
std::vector<uint8_t> FlatBmp(int32_t width, int32_t height)
{
    const uint32_t stride = (uint32_t(width) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> bmp(54 + size_t(stride) * uint32_t(height), 0x20);
    bmp[0] = 'B', bmp[1] = 'M';
    imagetest::PutLE32(bmp, 2, uint32_t(bmp.size()));
    imagetest::PutLE32(bmp, 6, 0);
    imagetest::PutLE32(bmp, 10, 54);
    imagetest::PutLE32(bmp, 14, 40);
    imagetest::PutLE32(bmp, 18, uint32_t(width));
    imagetest::PutLE32(bmp, 22, uint32_t(height));
    bmp[26] = 1, bmp[27] = 0, bmp[28] = 24, bmp[29] = 0;
    imagetest::PutLE32(bmp, 30, 0);
    return bmp;
}

// The pixel store of an image that went is kept for the next image of the
// same size: each case holds an image of its picture's size while it runs
// short of memory, so that no kept store serves the load, and the cases'
// sizes differ.
TEST(ImageSizeClaims, RunningOutOfMemoryIsTheLoadersError)
{
    struct Case {
        const char* name;
        ref_ptr<IGBgLoader> loader;
        std::vector<uint8_t> bytes;
        int32_t width, height;
    } cases[] = {
        {"JPEG", ref_ptr<IGBgLoader>(new VeskJPEGLoader()),
         imagetest::SaveWith<VeskJPEGSaver>(imagetest::MakeImage(509, 503, false, 3).Get()), 509, 503},
        {"PGX", ref_ptr<IGBgLoader>(new VeskPGXLoader()),
         imagetest::SaveWith<VeskPGXSaver>(imagetest::MakeImage(521, 491, false, 3).Get()), 521, 491},
        {"PNG", ref_ptr<IGBgLoader>(new VeskPNGLoader()), FlatPng(487, 523), 487, 523},
        {"BMP", ref_ptr<IGBgLoader>(new VeskBMPLoader()), FlatBmp(479, 533), 479, 533},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<VeskMemStream> s = imagetest::StreamOf(c.bytes);
        ref_ptr<IGBg> out;
        ref_ptr<IGBg> occupant = imagetest::MakeImage(c.width, c.height, false);
        {
            AllocationWatch watch(512 * 1024);
            EXPECT_EQ(c.loader->Load(s.Get(), out.ReleaseAndGetAddressOf(), 0), E_OUTOFMEMORY);
            EXPECT_GE(watch.Refused(), 1u);
        }
        EXPECT_FALSE(out.IsValid());
        EXPECT_EQ(s->Tell(), 0u);
        occupant.Release();
        EXPECT_EQ(c.loader->Load(s.Get(), out.ReleaseAndGetAddressOf(), 0), S_OK);
    }
}

} // namespace
