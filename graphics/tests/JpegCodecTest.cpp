// The JPEG loader and saver, the EXIF block, JPEGStream and the JGX format.
// EXIF offsets come from the block's layout: with all texts empty the IFD0
// data area holds 1 + 1 + 1 + 20 + 1 + 8 + 8 = 40 bytes after TIFF offset
// 122, so the Exif IFD starts at 162 and its data area at 216.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "graphics/JPEGStream.h"
#include "graphics/VeskJGXLoader.h"
#include "graphics/VeskJGXSaver.h"
#include "graphics/VeskJPEGLoader.h"
#include "graphics/VeskJPEGSaver.h"
#include "graphics/VeskPGXLoader.h"
#include "graphics/VeskPGXSaver.h"
#include "graphics/tests/ImageTestSupport.h"
#include "kernel/VeskBuffer.h"
#include "platform/JpegCodec.h"

namespace {

using imagetest::FullDiskStream;

// Tests the JPEG saver's EXIF and comment segments, its option parsing and its failure on short
// writes. Tests the JPEG loader on damaged input and on APP15 named buffers, and JPEGStream's
// joining of same-marker payloads. Covers the JGX format, which stores a half-size JPEG preview
// and carries the full image as a PGX file split over APP3 segments. Saved files are taken apart
// by SegmentsOf (each marker with its payload, length bytes excluded) and filtered by OfMarker;
// WithSegments splices extra segments in after the start of image to build inputs. UtcZone pins
// the time zone so that EXIF time texts are predictable, and EntryAt decodes one IFD entry.
struct Segment {
    int marker;
    std::vector<uint8_t> data;
};

// The marker segments between the start of image and the first scan.
std::vector<Segment> SegmentsOf(const std::vector<uint8_t>& jpeg)
{
    // Starts after the two start-of-image bytes. Stops at the scan marker 0xDA, at any byte that
    // is not 0xFF, or when fewer than four bytes remain.
    std::vector<Segment> out;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const size_t length = (size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        // The big-endian length counts its own two bytes but not the marker. The payload is
        // therefore length - 2 bytes from at + 4, and the next marker is at at + 2 + length. For
        // example, FF E1 00 08 gives a 6-byte payload.
        out.push_back({jpeg[at + 1], std::vector<uint8_t>(jpeg.begin() + long(at + 4), jpeg.begin() + long(at + 2 + length))});
        at += 2 + length;
    }
    return out;
}

std::vector<Segment> OfMarker(const std::vector<Segment>& all, int marker)
{
    std::vector<Segment> out;
    for (const Segment& s : all)
        if (s.marker == marker)
            out.push_back(s);
    return out;
}

// A JPEG file with extra segments put right after its start of image.
std::vector<uint8_t> WithSegments(const std::vector<uint8_t>& jpeg, const std::vector<Segment>& extra)
{
    // Copies the start-of-image marker, then writes each segment with a big-endian length of
    // payload + 2 (a 3-byte payload gets 00 05), then appends the rest of the original file
    // unchanged.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    for (const Segment& s : extra) {
        out.push_back(0xFF);
        out.push_back(uint8_t(s.marker));
        out.push_back(uint8_t((s.data.size() + 2) >> 8));
        out.push_back(uint8_t(s.data.size() + 2));
        out.insert(out.end(), s.data.begin(), s.data.end());
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Sets TZ to UTC for its lifetime. On destruction it restores the previous value, or removes TZ if
// there was none; tzset makes the C library reread TZ after each change.
class UtcZone {
public:
    UtcZone()
    {
        // The old value is copied into m_old because the pointer from getenv need not stay valid
        // once setenv changes the environment.
        const char* tz = std::getenv("TZ");
        m_had = tz != nullptr;
        if (m_had)
            m_old = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    ~UtcZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

struct Entry {
    uint32_t tag, type, count, value;
};

// An entry is 12 little-endian bytes: a 16-bit tag and a 16-bit type, then a 32-bit count and a
// 32-bit value, which is an offset into the TIFF data when the item does not fit inline.
Entry EntryAt(const std::vector<uint8_t>& tiff, size_t at)
{
    return {imagetest::GetLE16(tiff, at), imagetest::GetLE16(tiff, at + 2), imagetest::GetLE32(tiff, at + 4),
            imagetest::GetLE32(tiff, at + 8)};
}

} // namespace

TEST(VeskJPEGSaver, ExifBlockWithEmptyTextsIsLaidOutByteForByte)
{
    UtcZone utc;
    ref_ptr<IGBg> image = imagetest::MakeImage(8, 8, false, 0, 0x00336699);
    HRESULT hr = 0;
    const std::vector<uint8_t> file =
        imagetest::SaveWith<VeskJPEGSaver>(image.Get(), "<jpeg quality=90 baseline=enable method=slow><exif time=0>", &hr);
    ASSERT_EQ(hr, 1);
    const std::vector<Segment> segments = SegmentsOf(file);
    ASSERT_GE(segments.size(), 3u);
    EXPECT_EQ(segments[0].marker, 0xE0) << "the library's JFIF segment comes first";
    EXPECT_EQ(segments[1].marker, 0xFE);
    // The comment segment joins the three empty texts with newlines, which gives exactly two
    // bytes.
    EXPECT_EQ(segments[1].data, std::vector<uint8_t>({'\n', '\n'}));
    ASSERT_EQ(segments[2].marker, 0xE1);
    const std::vector<uint8_t>& app1 = segments[2].data;
    // Six bytes of Exif header, then TIFF data up to offset 216, where the Exif IFD's data area
    // begins. After that come two 20-byte time texts, a one-byte text for tag 315 and the
    // nine-byte user comment: 216 + 20 + 20 + 1 + 9 = 266.
    ASSERT_EQ(app1.size(), 6u + 216 + 20 + 20 + 1 + 9);
    EXPECT_EQ(std::vector<uint8_t>(app1.begin(), app1.begin() + 6), std::vector<uint8_t>({'E', 'x', 'i', 'f', 0, 0}));
    const std::vector<uint8_t> tiff(app1.begin() + 6, app1.end());
    // The TIFF header: II marks little-endian order, 42 is the TIFF magic number, and 8 is the
    // offset of IFD0.
    EXPECT_EQ(std::vector<uint8_t>(tiff.begin(), tiff.begin() + 8), std::vector<uint8_t>({'I', 'I', 42, 0, 8, 0, 0, 0}));
    EXPECT_EQ(imagetest::GetLE16(tiff, 8), 9u);
    // Each empty text is just its terminator. The texts fill offsets 122, 123 and 124, the time
    // text fills 125 to 144, and the one-byte text at 145 follows it. The two rationals take 8
    // bytes each, at 146 and 154, which puts the Exif IFD, pointed to by tag 34665, at 162.
    const Entry ifd0[9] = {
        {270, 2, 1, 122}, {271, 2, 1, 123}, {305, 2, 1, 124}, {306, 2, 20, 125}, {33432, 2, 1, 145},
        {282, 5, 1, 146}, {283, 5, 1, 154}, {296, 3, 1, 2},   {34665, 4, 1, 162},
    };
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const Entry e = EntryAt(tiff, 10 + 12 * size_t(i));
        EXPECT_EQ(e.tag, ifd0[i].tag);
        EXPECT_EQ(e.type, ifd0[i].type);
        EXPECT_EQ(e.count, ifd0[i].count);
        EXPECT_EQ(e.value, ifd0[i].value);
    }
    // Nine entries of 12 bytes after the 2-byte count end at 10 + 108 = 118. The word there is the
    // next-IFD offset, and 0 ends the chain.
    EXPECT_EQ(imagetest::GetLE32(tiff, 118), 0u);
    // Time 0 under UTC is the epoch. The 20 bytes include the terminating NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tiff[125]), 20), std::string("1970:01:01 00:00:00\0", 20));
    // The resolution is stored as the rational 72/1, numerator first.
    EXPECT_EQ(imagetest::GetLE32(tiff, 146), 72u);
    EXPECT_EQ(imagetest::GetLE32(tiff, 150), 1u);
    EXPECT_EQ(imagetest::GetLE16(tiff, 162), 4u);
    // The Exif IFD has a count of 4, then entries from 164. 164 + 48 = 212 holds its next-IFD
    // word, and its data area starts at 216.
    const Entry exif[4] = {{36867, 2, 20, 216}, {36868, 2, 20, 236}, {315, 2, 1, 256}, {37510, 7, 9, 257}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Entry e = EntryAt(tiff, 164 + 12 * size_t(i));
        EXPECT_EQ(e.tag, exif[i].tag);
        EXPECT_EQ(e.type, exif[i].type);
        EXPECT_EQ(e.count, exif[i].count);
        EXPECT_EQ(e.value, exif[i].value);
    }
    EXPECT_EQ(imagetest::GetLE32(tiff, 212), 0u);
    EXPECT_EQ(std::vector<uint8_t>(tiff.end() - 9, tiff.end()), std::vector<uint8_t>(9, 0)) << "user comment";
}

TEST(VeskJPEGSaver, TextsFillTheCommentAndEntries)
{
    UtcZone utc;
    ref_ptr<IGBg> image = imagetest::MakeImage(4, 4, false);
    const std::vector<uint8_t> file = imagetest::SaveWith<VeskJPEGSaver>(
        image.Get(),
        "<exif description=d maker=mk software=sw copyright=cr artist=ar usercomment=uc time=86401>"
        "<exif artist=second>");
    const std::vector<Segment> segments = SegmentsOf(file);
    const std::vector<Segment> com = OfMarker(segments, 0xFE);
    const std::vector<Segment> app1 = OfMarker(segments, 0xE1);
    ASSERT_EQ(com.size(), 2u);
    ASSERT_EQ(app1.size(), 2u);
    EXPECT_EQ(std::string(com[0].data.begin(), com[0].data.end()), "uc\nar\ncr");
    EXPECT_EQ(std::string(com[1].data.begin(), com[1].data.end()), "\nsecond\n");
    const std::vector<uint8_t> tiff(app1[0].data.begin() + 6, app1[0].data.end());
    const Entry time = EntryAt(tiff, 10 + 12 * 3);
    // 86401 seconds is one day and one second after the epoch.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tiff[time.value]), 19), "1970:01:02 00:00:01");
    const Entry description = EntryAt(tiff, 10);
    // The text count includes the terminator, so "d" has count 2.
    EXPECT_EQ(description.count, 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&tiff[description.value])), "d");
}

TEST(VeskJPEGSaver, TimeBeyond2038IsRead)
{
    UtcZone utc;
    // The argument is larger than a signed 32-bit time value can hold, so the expected 2100 date
    // shows that it is converted without truncation.
    EXPECT_EQ(VeskJPEGSaver::ExifTimeText(4102444800ll), "2100:01:01 00:00:00");
}

TEST(VeskJPEGSaver, OptionsChooseQualityAndRefuseOversizedSegments)
{
    ref_ptr<IGBg> image = imagetest::MakeImage(32, 32, false, 4);
    HRESULT hr = 0;
    // An empty string is not the same as no options: SaveWith skips SetOptions only for nullptr,
    // so "" reaches the parser and fails.
    imagetest::SaveWith<VeskJPEGSaver>(image.Get(), "", &hr);
    EXPECT_EQ(hr, imagetest::kFail) << "no element at all";
    imagetest::SaveWith<VeskJPEGSaver>(image.Get(), "not a tag list", &hr);
    EXPECT_EQ(hr, imagetest::kFail);
    // 70000 bytes cannot fit one JPEG segment, whose 16-bit length field caps the payload at
    // 65533. The save fails before any byte reaches the stream.
    const std::string longText(70000, 'x');
    const std::string oversized = "<exif usercomment=" + longText + ">";
    const std::vector<uint8_t> none = imagetest::SaveWith<VeskJPEGSaver>(image.Get(), oversized.c_str(), &hr);
    EXPECT_EQ(hr, imagetest::kFail);
    EXPECT_TRUE(none.empty()) << "refused before anything is written";
    // Higher quality, bigger file; an exif element alone means quality 100.
    const size_t q10 = imagetest::SaveWith<VeskJPEGSaver>(image.Get(), "<jpeg quality=10>").size();
    const size_t q90 = imagetest::SaveWith<VeskJPEGSaver>(image.Get(), "<jpeg quality=90>").size();
    EXPECT_LT(q10, q90);
    const size_t q100 = imagetest::SaveWith<VeskJPEGSaver>(image.Get(), "<jpeg quality=100>").size();
    const std::vector<uint8_t> exifOnly = imagetest::SaveWith<VeskJPEGSaver>(image.Get(), "<exif>");
    const std::vector<uint8_t> q100Exif =
        imagetest::SaveWith<VeskJPEGSaver>(image.Get(), "<jpeg quality=100 method=float><exif>");
    // Identical bytes show that <exif> alone selects quality 100 and the float method.
    EXPECT_EQ(exifOnly, q100Exif);
    // The exif file also carries the EXIF and comment segments, so it is larger than the plain
    // quality-100 file.
    EXPECT_GT(exifOnly.size(), q100);
}

TEST(VeskJPEGSaver, ShortWritesFail)
{
    ref_ptr<IGBg> image = imagetest::MakeImage(64, 64, false, 8);
    const size_t full = imagetest::SaveWith<VeskJPEGSaver>(image.Get()).size();
    // The limits cut the file inside the headers, inside the compressed data, and one byte short
    // of the whole file. Every one must make Save fail.
    for (uint32_t limit : {100u, 1024u, uint32_t(full - 1)}) {
        SCOPED_TRACE(limit);
        ref_ptr<FullDiskStream> disk(new FullDiskStream(limit));
        ref_ptr<VeskJPEGSaver> saver(new VeskJPEGSaver());
        EXPECT_EQ(saver->Save(disk.Get(), image.Get()), imagetest::kFail);
    }
}

TEST(VeskJPEGLoader, LoadsWhatTheSaverWroteWithAlphaZeroAndPutsTheStreamBack)
{
    // The source has alpha with every alpha byte 0xFF, but JPEG keeps no alpha. The loaded pixels
    // have alpha 0, and each channel may be within 3 of the source because coding is lossy.
    ref_ptr<IGBg> image = imagetest::MakeImage(16, 8, true, 0, 0xFF3366CC);
    const std::vector<uint8_t> file = imagetest::SaveWith<VeskJPEGSaver>(image.Get());
    HRESULT hr = 0;
    uint32_t end = 99;
    ref_ptr<IGBg> loaded = imagetest::LoadWith<VeskJPEGLoader>(file, &hr, nullptr, &end);
    ASSERT_EQ(hr, S_OK);
    // end 0 shows that Load moves the stream back to where it started even though it read the
    // whole file.
    EXPECT_EQ(end, 0u);
    EXPECT_FALSE(loaded->HasAlpha());
    for (uint32_t p : imagetest::Pixels(loaded.Get())) {
        EXPECT_EQ(p >> 24, 0u);
        EXPECT_NEAR(int(p >> 16 & 255), 0x33, 3);
        EXPECT_NEAR(int(p >> 8 & 255), 0x66, 3);
        EXPECT_NEAR(int(p & 255), 0xCC, 3);
    }
    ref_ptr<VeskJPEGLoader> loader(new VeskJPEGLoader());
    ref_ptr<VeskMemStream> s = imagetest::StreamOf(file);
    ImageInfo info;
    ASSERT_EQ(loader->GetInfo(s.Get(), &info), S_OK);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 8);
    EXPECT_EQ(info.hasAlpha, 0);
}

TEST(VeskJPEGLoader, NamedBuffersComeFromTheLastApp15Segment)
{
    ref_ptr<IGBg> image = imagetest::MakeImage(8, 8, false);
    const std::vector<uint8_t> jpeg = imagetest::SaveWith<VeskJPEGSaver>(image.Get());
    // blockOf attaches one buffer to a 1x1 holder image and returns the named-buffer block that
    // the PGX saver writes for it.
    auto blockOf = [](const char* name, const char* text) {
        ref_ptr<IGBg> holder = imagetest::MakeImage(1, 1, false);
        ref_ptr<IGBuffer> b = CreateBuffer();
        b->SetSize(uint32_t(std::strlen(text)));
        std::memcpy(b->GetData(), text, std::strlen(text));
        holder->SetNamedBuffer(name, b.Get());
        ref_ptr<VeskMemStream> s(new VeskMemStream());
        VeskPGXSaver::WriteNamedBuffers(s.Get(), holder.Get());
        return imagetest::BytesOf(s.Get());
    };
    // Each case adds APP15 (0xEF) segments and gives the expected buffer count and the text
    // expected under "abcd". The last case shows that only the last APP15 segment is read, so junk
    // after a valid block discards it.
    struct Case {
        const char* name;
        std::vector<Segment> extra;
        int32_t count;
        std::string value;
    } cases[] = {
        {"one block", {{0xEF, blockOf("abcd", "xyz")}}, 1, "xyz"},
        {"two blocks: the last wins", {{0xEF, blockOf("abcd", "first")}, {0xEF, blockOf("abcd", "second")}}, 1, "second"},
        {"not a block", {{0xEF, {1, 2, 3, 4}}}, 0, ""},
        {"a block, then junk", {{0xEF, blockOf("abcd", "first")}, {0xEF, {9, 9, 9}}}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT hr = 0;
        ref_ptr<IGBg> loaded = imagetest::LoadWith<VeskJPEGLoader>(WithSegments(jpeg, c.extra), &hr);
        ASSERT_EQ(hr, S_OK);
        int32_t count = -1;
        loaded->GetNamedBufferCount(&count);
        EXPECT_EQ(count, c.count);
        if (c.count > 0) {
            ref_ptr<IGBuffer> b;
            ASSERT_EQ(loaded->GetNamedBuffer("abcd", b.ReleaseAndGetAddressOf()), S_OK);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->GetData()), b->GetSize()), c.value);
        }
    }
}

TEST(VeskJPEGLoader, DamagedDataIsRefusedQuietlyAndACutFileStillLoads)
{
    ref_ptr<IGBg> image = imagetest::MakeImage(64, 64, false, 2);
    const std::vector<uint8_t> jpeg = imagetest::SaveWith<VeskJPEGSaver>(image.Get());
    // A PNG signature and the start of an IHDR chunk, which the JPEG loader must not accept.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    std::vector<uint8_t> huge = jpeg;
    // The frame header's height and width: 65500 x 65500.
    for (size_t i = 2; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            // In the frame header the marker and the 2-byte length are followed by 1 precision
            // byte, so height sits at i + 5 and width at i + 7, both big-endian.
            huge[i + 5] = 0xFF, huge[i + 6] = 0xDC, huge[i + 7] = 0xFF, huge[i + 8] = 0xDC;
            break;
        }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // canLoad is the expected probe result and load is the expected Load result. The oversized
        // frame passes the probe and fails only in Load.
        HRESULT canLoad, load;
    } cases[] = {
        {"PNG handed to the JPEG loader", png, imagetest::kFail, imagetest::kFail},
        {"empty", {}, imagetest::kFail, imagetest::kFail},
        {"start of image only", {0xFF, 0xD8}, imagetest::kFail, imagetest::kFail},
        {"header cut short", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 100), imagetest::kFail, imagetest::kFail},
        {"claims 65500 x 65500", huge, S_OK, imagetest::kFail},
        {"cut inside the scan: completed by the library", std::vector<uint8_t>(jpeg.begin(), jpeg.end() - 200), S_OK, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        ref_ptr<VeskJPEGLoader> loader(new VeskJPEGLoader());
        ref_ptr<VeskMemStream> s = imagetest::StreamOf(c.bytes);
        EXPECT_EQ(loader->CanLoad(s.Get()), c.canLoad);
        EXPECT_EQ(s->Tell(), 0u);
        ref_ptr<IGBg> out;
        EXPECT_EQ(loader->Load(s.Get(), out.ReleaseAndGetAddressOf(), 0), c.load);
        EXPECT_EQ(out.IsValid(), c.load == S_OK);
        // Probing and loading must both leave the stream at 0, whether they succeed or not.
        EXPECT_EQ(s->Tell(), 0u);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the library prints nothing";
    }
}

TEST(JPEGStream, JoinsThePayloadsOfItsMarkerAndStopsOnBadLengths)
{
    // 65533 is the largest payload a segment can carry (65535 minus the two length bytes). a and b
    // join into 65534 bytes across two APP3 segments, and the APP4 segment between them is
    // skipped.
    const std::vector<uint8_t> a(65533, 0x11), b(1, 0x22), other(5, 0x33);
    std::vector<uint8_t> file = WithSegments({0xFF, 0xD8, 0xFF, 0xDA, 0, 2},
                                             {{0xE3, a}, {0xE4, other}, {0xE3, b}});
    ref_ptr<VeskMemStream> under = imagetest::StreamOf(file);
    under->Seek(0);
    ref_ptr<JPEGStream> s(new JPEGStream(under.Get(), 0xE3));
    // Building the JPEGStream scans the underlying stream, yet leaves its position at 0.
    ASSERT_EQ(s->GetSegmentsForTesting().size(), 2u);
    EXPECT_EQ(s->GetSize(), 65534u);
    EXPECT_EQ(under->Tell(), 0u);
    std::vector<uint8_t> joined(70000);
    // Seeking to 65530 leaves 4 bytes: three from the end of a and one from b. So bytes 2 and 3 of
    // the read straddle the segment boundary.
    s->Seek(65530);
    EXPECT_EQ(s->Read(joined.data(), 100), 4u);
    EXPECT_EQ(joined[2], 0x11);
    EXPECT_EQ(joined[3], 0x22);
    // A seek past the end is clamped to the size, and reads from there return 0.
    EXPECT_EQ(s->Seek(1000000), 65534u);
    EXPECT_EQ(s->Read(joined.data(), 10), 0u);
    EXPECT_EQ(under->Tell(), 0u);

    // A segment length below 2 ends the scan instead of stepping back.
    for (uint8_t low : {0, 1}) {
        SCOPED_TRACE(int(low));
        // The APP5 length of 0 or 1 stops the scan there. The later APP3 segment, holding 9, is
        // never counted, so the size is only the first segment's two bytes of 7.
        std::vector<uint8_t> bad = {0xFF, 0xD8, 0xFF, 0xE3, 0, 4, 7, 7, 0xFF, 0xE5, 0, low, 0xFF, 0xE3, 0, 3, 9};
        ref_ptr<VeskMemStream> u = imagetest::StreamOf(bad);
        ref_ptr<JPEGStream> js(new JPEGStream(u.Get(), 0xE3));
        EXPECT_EQ(js->GetSize(), 2u);
    }
    // A segment cut by the end of the file: the read ends there.
    std::vector<uint8_t> cut = {0xFF, 0xD8, 0xFF, 0xE3, 0, 12, 1, 2, 3};
    ref_ptr<VeskMemStream> u = imagetest::StreamOf(cut);
    ref_ptr<JPEGStream> js(new JPEGStream(u.Get(), 0xE3));
    // Length 12 promises 10 payload bytes, but only 3 follow.
    EXPECT_EQ(js->Read(joined.data(), 10), 3u);
}

TEST(VeskJGXSaver, EmbedsTheFullImageBehindAHalfSizePreview)
{
    ref_ptr<IGBg> image = imagetest::MakeImage(100, 50, true, 21);
    HRESULT hr = 0;
    const std::vector<uint8_t> file = imagetest::SaveWith<VeskJGXSaver>(image.Get(), nullptr, &hr);
    ASSERT_EQ(hr, 1);
    ref_ptr<VeskJPEGLoader> loader(new VeskJPEGLoader());
    ref_ptr<VeskMemStream> s = imagetest::StreamOf(file);
    ImageInfo info;
    ASSERT_EQ(loader->GetInfo(s.Get(), &info), S_OK);
    // A plain JPEG reader sees the 50x25 preview, while the JGX loader reports the embedded
    // 100-wide image with alpha.
    EXPECT_EQ(info.width, 50);
    EXPECT_EQ(info.height, 25);
    ref_ptr<VeskJGXLoader> jgx(new VeskJGXLoader());
    ASSERT_EQ(jgx->GetInfo(s.Get(), &info), S_OK);
    EXPECT_EQ(info.width, 100);
    EXPECT_EQ(info.hasAlpha, 1);
    ref_ptr<IGBg> loaded = imagetest::LoadWith<VeskJPEGLoader>(file, &hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_TRUE(loaded->HasAlpha());
    // Unforced, the JPEG loader returns the embedded image, and its pixels equal the source
    // exactly, alpha included.
    EXPECT_EQ(imagetest::Pixels(loaded.Get()), imagetest::Pixels(image.Get()));
    // Forced to JPEG, the preview is what loads.
    loaded = imagetest::LoadWith<VeskJPEGLoader>(file, &hr, "<jgx force=jpeg>");
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(loaded->GetSize()->cx, 50);
}

TEST(VeskJGXSaver, SplitsTheEmbeddedFileIntoFullSegmentsAndRefusesTinyImages)
{
    ref_ptr<IGBg> image = imagetest::MakeImage(200, 200, false, 5);  // random pixels: the PGX exceeds 65533 bytes
    const std::vector<uint8_t> file = imagetest::SaveWith<VeskJGXSaver>(image.Get());
    const std::vector<Segment> app3 = OfMarker(SegmentsOf(file), 0xE3);
    // Every APP3 payload but the last is full at 65533 bytes. Together the payloads hold exactly
    // the file the PGX saver writes for the same image.
    ASSERT_GE(app3.size(), 3u);
    for (size_t i = 0; i + 1 < app3.size(); ++i)
        EXPECT_EQ(app3[i].data.size(), 65533u);
    const std::vector<uint8_t> pgx = imagetest::SaveWith<VeskPGXSaver>(image.Get());
    EXPECT_EQ((app3.size() - 1) * 65533 + app3.back().data.size(), pgx.size());
    HRESULT hr = 0;
    // Halving 1 gives 0, so a 1x5 or 5x1 image would have a preview with no width or no height;
    // both are refused.
    for (auto size : {std::pair{1, 5}, std::pair{5, 1}}) {
        ref_ptr<IGBg> tiny = imagetest::MakeImage(size.first, size.second, false);
        imagetest::SaveWith<VeskJGXSaver>(tiny.Get(), nullptr, &hr);
        EXPECT_EQ(hr, imagetest::kFail);
    }
    ref_ptr<IGBg> odd = imagetest::MakeImage(101, 3, false);
    ref_ptr<VeskMemStream> s = imagetest::StreamOf(imagetest::SaveWith<VeskJGXSaver>(odd.Get()));
    ImageInfo info;
    ref_ptr<VeskJPEGLoader> loader(new VeskJPEGLoader());
    ASSERT_EQ(loader->GetInfo(s.Get(), &info), S_OK);
    // Halving rounds down: 101x3 gives a 50x1 preview.
    EXPECT_EQ(info.width, 50);
    EXPECT_EQ(info.height, 1);
}

TEST(VeskJPEGLoader, GreyFilesLoadAsGreyColourAndEndlessScansAreRefused)
{
    std::vector<uint8_t> grey;
    ASSERT_TRUE(JpegEncodeForTesting(&grey, 9, 5, 0x80, 1, false));
    HRESULT hr = 0;
    ref_ptr<IGBg> image = imagetest::LoadWith<VeskJPEGLoader>(grey, &hr);
    ASSERT_EQ(hr, S_OK);
    for (uint32_t p : imagetest::Pixels(image.Get())) {
        EXPECT_EQ(p >> 24, 0u);
        EXPECT_NEAR(int(p & 255), 0x80, 1);
        // The grey sample is copied into red, green and blue alike, and alpha stays 0.
        EXPECT_EQ(p & 255, (p >> 8) & 255);
        EXPECT_EQ(p & 255, (p >> 16) & 255);
    }
    // A progressive file of 704 scans: each scan is a pass over the whole
    // picture, so past 500 the file is refused.
    std::vector<uint8_t> scans;
    ASSERT_TRUE(JpegEncodeForTesting(&scans, 16, 16, 0x40, 1, true));
    ref_ptr<VeskJPEGLoader> loader(new VeskJPEGLoader());
    ref_ptr<VeskMemStream> s = imagetest::StreamOf(scans);
    EXPECT_EQ(loader->CanLoad(s.Get()), S_OK) << "the header is fine";
    ::testing::internal::CaptureStderr();
    imagetest::LoadWith<VeskJPEGLoader>(scans, &hr);
    // The probe accepted the file, yet Load refuses it, and the library writes nothing to stderr.
    EXPECT_EQ(hr, imagetest::kFail);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Four components (CMYK) would read past a row of three-byte triples:
    // refused.
    std::vector<uint8_t> cmyk;
    ASSERT_TRUE(JpegEncodeForTesting(&cmyk, 8, 8, 0x10203040, 4, false));
    imagetest::LoadWith<VeskJPEGLoader>(cmyk, &hr);
    EXPECT_EQ(hr, imagetest::kFail);
}

TEST(VeskJGXLoader, RefusesAnEmbeddedFileCutShort)
{
    ref_ptr<IGBg> image = imagetest::MakeImage(200, 200, true, 17);
    std::vector<uint8_t> file = imagetest::SaveWith<VeskJGXSaver>(image.Get());
    // Cut inside the second APP3 segment: the joined payloads end early.
    const std::vector<uint8_t> cut(file.begin(), file.begin() + 70000);
    HRESULT hr = 0;
    uint32_t end = 99;
    // With the payloads cut short, the load fails and no image comes back.
    ref_ptr<IGBg> loaded = imagetest::LoadWith<VeskJPEGLoader>(cut, &hr, nullptr, &end);
    EXPECT_EQ(hr, imagetest::kFail);
    EXPECT_FALSE(loaded.IsValid());
    // Its declared length beyond the payloads.
    std::vector<uint8_t> longer = file;
    const std::vector<Segment> app3 = OfMarker(SegmentsOf(file), 0xE3);
    ASSERT_FALSE(app3.empty());
    // The PGX header's length field sits 20 bytes into the first payload.
    size_t at = 2;
    // Walks from the start of image to the first APP3 marker, stepping 2 + length over each
    // segment in between.
    while (!(longer[at] == 0xFF && longer[at + 1] == 0xE3))
        at += 2 + ((size_t(longer[at + 2]) << 8) | longer[at + 3]);
    // at + 4 skips the marker and the length bytes to reach the payload. Adding 10 makes the PGX
    // header claim more stream bytes than the payloads hold.
    imagetest::PutLE32(longer, at + 4 + 20, imagetest::GetLE32(longer, at + 4 + 20) + 10);
    imagetest::LoadWith<VeskJPEGLoader>(longer, &hr);
    EXPECT_EQ(hr, imagetest::kFail);
}
