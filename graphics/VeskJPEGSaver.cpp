// JPEG writing and the EXIF block.
#include "graphics/VeskJPEGSaver.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>

namespace {

// JPEG marker codes for a comment segment (COM) and the first application segment (APP1), which
// carries EXIF; BuildExifSegments pairs each segment body with one of these.
constexpr int kMarkerCom = 0xFE;
constexpr int kMarkerApp1 = 0xE1;
// A segment's two-byte length field counts its own two bytes, so 65535 minus 2 leaves 65533 bytes
// of content.
constexpr size_t kMaxSegment = 65533;

// Writes the low 16 bits of x, low byte first, as the "II" byte order of the TIFF header requires;
// higher bits are dropped.
void PutLE16(std::vector<uint8_t>* v, uint32_t x)
{
    v->push_back(uint8_t(x));
    v->push_back(uint8_t(x >> 8));
}

// Example: 0x0001002A is written as 2A 00 01 00.
void PutLE32(std::vector<uint8_t>* v, uint32_t x)
{
    PutLE16(v, x & 0xFFFF);
    PutLE16(v, x >> 16);
}

// Leading decimal digits (with an optional sign), as atoi reads them.
int64_t LeadingNumber(const std::string& text)
{
    // An empty or non-numeric text gives 0; a value beyond the 64-bit range is clamped by strtoll.
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

// TIFF type 2 (ASCII). The count includes the terminating zero, so "abc" counts 4 bytes, and these
// always go to the data area.
class VeskJPEGSaver::_tagdata_ascii final : public _tagdata {
public:
    _tagdata_ascii(int32_t tag, const std::string& text) : _tagdata(tag), m_data(text.begin(), text.end())
    {
        m_data.push_back(0);
    }
    int32_t GetType() const override { return 2; }
    int32_t GetCount() const override { return int32_t(m_data.size()); }
    int32_t GetUnitSize() const override { return 1; }
    const uint8_t* GetData() const override { return m_data.data(); }

private:
    std::vector<uint8_t> m_data;
};

class VeskJPEGSaver::_tagdata_short final : public _tagdata {
public:
    // TIFF type 3 (SHORT), kept in the entry itself: GetData stays null, so WriteDirectory writes
    // GetValue into the entry's value word.
    _tagdata_short(int32_t tag, uint32_t value) : _tagdata(tag), m_value(value) {}
    int32_t GetType() const override { return 3; }
    int32_t GetCount() const override { return 1; }
    int32_t GetUnitSize() const override { return 4; }
    uint32_t GetValue() const override { return m_value; }

private:
    uint32_t m_value;
};

class VeskJPEGSaver::_tagdata_long final : public _tagdata {
public:
    // TIFF type 4 (LONG), also inline; the one made here, tag 34665, has its value replaced by a
    // running offset in WriteDirectory.
    _tagdata_long(int32_t tag, uint32_t value) : _tagdata(tag), m_value(value) {}
    int32_t GetType() const override { return 4; }
    int32_t GetCount() const override { return 1; }
    int32_t GetUnitSize() const override { return 4; }
    uint32_t GetValue() const override { return m_value; }

private:
    uint32_t m_value;
};

class VeskJPEGSaver::_tagdata_rational final : public _tagdata {
public:
    // TIFF type 5: numerator and denominator as two little-endian 32-bit words, eight bytes for
    // the data area; 72/1 becomes 48 00 00 00 01 00 00 00.
    _tagdata_rational(int32_t tag, uint32_t numerator, uint32_t denominator) : _tagdata(tag)
    {
        std::vector<uint8_t> v;
        PutLE32(&v, numerator);
        PutLE32(&v, denominator);
        std::memcpy(m_data, v.data(), 8);
    }
    int32_t GetType() const override { return 5; }
    int32_t GetCount() const override { return 1; }
    int32_t GetUnitSize() const override { return 8; }
    const uint8_t* GetData() const override { return m_data; }

private:
    uint8_t m_data[8];
};

// A user comment: an eight-byte character code (all zero: undefined), the
// text and a zero byte.
class VeskJPEGSaver::_tagdata_undefined2 final : public _tagdata {
public:
    _tagdata_undefined2(int32_t tag, const std::string& text) : _tagdata(tag)
    {
        // The eight leading characters only reserve room for the character code and are zeroed
        // below, so "hi" becomes eight zero bytes, 'h', 'i' and a zero, a count of 11.
        const std::string built = "12345678" + text;
        m_data.assign(built.begin(), built.end());
        m_data.push_back(0);
        std::memset(m_data.data(), 0, 8);
    }
    int32_t GetType() const override { return 7; }
    int32_t GetCount() const override { return int32_t(m_data.size()); }
    int32_t GetUnitSize() const override { return 1; }
    const uint8_t* GetData() const override { return m_data.data(); }

private:
    std::vector<uint8_t> m_data;
};

namespace {

using TagList = std::vector<std::unique_ptr<VeskJPEGSaver::_tagdata>>;

// One directory at the current end of the TIFF bytes (tiff starts 6 bytes
// into block): count, entries with running data offsets, the next-directory
// word 0, then the data. The entry whose offset is asked for by
// patchPointer gets the running offset at its turn.
void WriteDirectory(std::vector<uint8_t>* block, const TagList& tags, int32_t pointerTag)
{
    // TIFF offsets count from the "II" that follows "Exif\0\0", hence the 6; on the first call the
    // block holds 14 bytes, so the directory starts at offset 8.
    const uint32_t countAt = uint32_t(block->size() - 6);
    // Data follows the two-byte count, twelve bytes per entry and the four-byte next-directory
    // word: nine entries at offset 8 put the first data at 8+2+108+4 = 122.
    uint32_t offset = countAt + 2 + uint32_t(tags.size()) * 12 + 4;
    PutLE16(block, uint32_t(tags.size()));
    for (const auto& t : tags) {
        PutLE16(block, uint32_t(t->GetTag()));
        PutLE16(block, uint32_t(t->GetType()));
        PutLE32(block, uint32_t(t->GetCount()));
        // Because 34665 is the last entry of ifd0, the running offset here is the end of ifd0's
        // data, which is exactly where the next WriteDirectory call places the EXIF directory.
        if (t->GetTag() == pointerTag) {
            PutLE32(block, offset);
        } else if (t->GetData() != nullptr) {
            // Offsets are handed out in the same order the bytes are appended below, each
            // advancing by unit size times count.
            PutLE32(block, offset);
            offset += uint32_t(t->GetUnitSize()) * uint32_t(t->GetCount());
        } else {
            PutLE32(block, t->GetValue());
        }
    }
    PutLE32(block, 0);
    // Appends the data in the order the offsets were assigned; inline entries add nothing.
    for (const auto& t : tags)
        if (t->GetData() != nullptr)
            block->insert(block->end(), t->GetData(), t->GetData() + size_t(t->GetUnitSize()) * size_t(t->GetCount()));
}

} // namespace

std::string VeskJPEGSaver::ExifTimeText(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    char text[32];
    // localtime converts using the local time zone and gives null for a value it cannot represent.
    const std::tm* converted = std::localtime(&t);
    // The year is kept to four digits so the text keeps the 19-character shape of EXIF dates.
    if (converted == nullptr || converted->tm_year + 1900 < 0 || converted->tm_year + 1900 > 9999) {
        // A time the conversion refuses is written as unknown: blanks in
        // the text's shape.
        return "    :  :     :  :  ";
    }
    // Copied out of the shared storage localtime returns before it is formatted.
    const std::tm local = *converted;
    // Example: 0 seconds with the zone at UTC gives "1970:01:01 00:00:00".
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

bool VeskJPEGSaver::BuildExifSegments(const std::string& options,
                                      std::vector<std::pair<int, std::vector<uint8_t>>>* out)
{
    const std::vector<MarkupTag> tags = ParseTagList(options.c_str());
    for (const MarkupTag& tag : tags) {
        // Each "exif" element yields its own pair of segments; every other element, "jpeg" among
        // them, is skipped here.
        if (tag.name != "exif")
            continue;
        const std::string description = OptionValue(&tag, "description");
        const std::string maker = OptionValue(&tag, "maker");
        const std::string software = OptionValue(&tag, "software");
        const std::string copyright = OptionValue(&tag, "copyright");
        const std::string artist = OptionValue(&tag, "artist");
        const std::string comment = OptionValue(&tag, "usercomment");
        // A missing or non-numeric time option reads as 0 seconds, the 1970 epoch shown in local
        // time.
        const std::string time = ExifTimeText(LeadingNumber(OptionValue(&tag, "time")));

        const std::string com = comment + "\n" + artist + "\n" + copyright;
        // "Exif" and two zeros, then "II" for little-endian; 42 identifies TIFF and 8 is the first
        // directory's offset from the "II".
        std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I'};
        PutLE16(&block, 42);
        PutLE32(&block, 8);
        TagList ifd0;
        ifd0.push_back(std::make_unique<_tagdata_ascii>(270, description));
        ifd0.push_back(std::make_unique<_tagdata_ascii>(271, maker));
        ifd0.push_back(std::make_unique<_tagdata_ascii>(305, software));
        ifd0.push_back(std::make_unique<_tagdata_ascii>(306, time));
        ifd0.push_back(std::make_unique<_tagdata_ascii>(33432, copyright));
        ifd0.push_back(std::make_unique<_tagdata_rational>(282, 72, 1));
        ifd0.push_back(std::make_unique<_tagdata_rational>(283, 72, 1));
        ifd0.push_back(std::make_unique<_tagdata_short>(296, 2));
        ifd0.push_back(std::make_unique<_tagdata_long>(34665, 0));
        WriteDirectory(&block, ifd0, 34665);
        TagList exif;
        // EXIF directory: original and digitised times, artist and user comment; pointerTag -1
        // matches no tag, so no entry is taken for a pointer.
        exif.push_back(std::make_unique<_tagdata_ascii>(36867, time));
        exif.push_back(std::make_unique<_tagdata_ascii>(36868, time));
        exif.push_back(std::make_unique<_tagdata_ascii>(315, artist));
        exif.push_back(std::make_unique<_tagdata_undefined2>(37510, comment));
        WriteDirectory(&block, exif, -1);
        // A segment holds at most 65533 bytes: longer texts are refused
        // before anything is written.
        if (com.size() > kMaxSegment || block.size() > kMaxSegment)
            return false;
        // COM is added before APP1 for each element, and Save writes them in this order.
        out->emplace_back(kMarkerCom, std::vector<uint8_t>(com.begin(), com.end()));
        out->emplace_back(kMarkerApp1, std::move(block));
    }
    return true;
}

VeskJPEGSaver::Settings VeskJPEGSaver::ReadJpegSettings(const MarkupTag* jpeg, int defaultQuality)
{
    // Baseline defaults to on and the DCT to float when the element says nothing.
    Settings s{defaultQuality, true, JpegDct::Float};
    const std::string quality = OptionValue(jpeg, "quality");
    if (!quality.empty())
        s.quality = static_cast<int>(LeadingNumber(quality));
    const std::string baseline = OptionValue(jpeg, "baseline");
    // Any present value other than "enable", "disable" included, turns baseline off.
    if (!baseline.empty())
        s.baseline = baseline == "enable";
    const std::string method = OptionValue(jpeg, "method");
    // Only "slow" and "fast" are recognised; any other value, empty included, gives the float
    // method.
    s.dct = method == "slow" ? JpegDct::Slow : method == "fast" ? JpegDct::Fast : JpegDct::Float;
    return s;
}

bool VeskJPEGSaver::WriteRows(JpegEncoder* encoder, IGBg* image)
{
    int32_t width = 0, height = 0;
    image->GetSize(&width, &height);
    // Each pixel is four bytes: blue, green, red, then a fourth byte that is not written.
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(image->GetBits());
    const int32_t pitch = image->GetPitch();
    // One reusable row of three bytes per pixel, handed to the encoder per scanline.
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
        // Rows are pitch bytes apart, which can be more than width times 4.
        const uint8_t* p = bits + size_t(y) * size_t(pitch);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            row[size_t(x) * 3] = p[2];
            row[size_t(x) * 3 + 1] = p[1];
            row[size_t(x) * 3 + 2] = p[0];
        }
        // A refused scanline ends the loop, and Save reports failure.
        if (!encoder->WriteScanline(row.data()))
            return false;
    }
    return true;
}

HRESULT VeskJPEGSaver::Save(IGStream* stream, IGBg* image)
{
    if (stream == nullptr || image == nullptr || image->GetBits() == nullptr)
        return VESK_E_FAIL;
    const std::vector<MarkupTag> tags = ParseTagList(m_options.c_str());
    // An empty option string parses to no elements, so the save fails.
    if (tags.empty())
        return VESK_E_FAIL;
    // The last "jpeg" element wins; without a quality option the quality is 100, not the 90 of the
    // default options.
    const Settings s = ReadJpegSettings(LastOptionTag(tags, "jpeg"), 100);
    std::vector<std::pair<int, std::vector<uint8_t>>> segments;
    // Segments are built before the encoder starts, so an oversized EXIF block fails before any
    // byte reaches the stream.
    if (!BuildExifSegments(m_options, &segments))
        return VESK_E_FAIL;
    const SIZE* size = image->GetSize();
    JpegStreamDestination destination(stream);
    JpegEncoder encoder(&destination);
    JpegEncodeSettings settings;
    settings.width = size->cx;
    settings.height = size->cy;
    settings.quality = s.quality;
    settings.forceBaseline = s.baseline;
    settings.dct = s.dct;
    if (!encoder.Start(settings))
        return VESK_E_FAIL;
    // Markers go after Start and before the first scanline, where libjpeg accepts them.
    for (const auto& segment : segments)
        if (!encoder.WriteMarker(segment.first, segment.second.data(), segment.second.size()))
            return VESK_E_FAIL;
    if (!WriteRows(&encoder, image) || !encoder.Finish())
        return VESK_E_FAIL;
    return 1;
}
