// VeskJPEGSaver: writes an image as JPEG through libjpeg with the quality,
// baseline and DCT method of its options, and for each "exif" element a
// comment segment and an EXIF block. The screenshots and save thumbnails go
// through it. Default options: "<jpeg quality=90 baseline=enable
// method=slow>". VeskJGXSaver derives from it.
#pragma once

#include <memory>
#include <vector>

#include "graphics/ImageCodecCommon.h"
#include "platform/JpegCodec.h"

class VeskJPEGSaver : public VeskCountWord<VeskJPEGSaver, IGBgSaver> {
public:
    VeskJPEGSaver() { m_options = VeskJPEGSaver::GetDefaultOptions(); }

    HRESULT Save(IGStream* stream, IGBg* image) override;
    std::string GetDefaultOptions() override { return "<jpeg quality=90 baseline=enable method=slow>"; }
    std::string GetOptions() override { return m_options; }
    HRESULT SetOptions(std::string options) override
    {
        m_options = std::move(options);
        return S_OK;
    }

    // One EXIF directory entry: its tag, TIFF type, count, bytes per value,
    // the value kept in the entry itself, and the bytes for the data area
    // (null for an inline value).
    class _tagdata {
    public:
        explicit _tagdata(int32_t tag) : m_tag(tag) {}
        virtual ~_tagdata() = default;
        int32_t GetTag() const { return m_tag; }
        virtual int32_t GetType() const = 0;
        virtual int32_t GetCount() const = 0;
        virtual int32_t GetUnitSize() const = 0;
        virtual uint32_t GetValue() const { return 0; }
        virtual const uint8_t* GetData() const { return nullptr; }

    private:
        int32_t m_tag;
    };
    class _tagdata_ascii;
    class _tagdata_short;
    class _tagdata_long;
    class _tagdata_rational;
    class _tagdata_undefined2;

    // The comment and EXIF segments of every "exif" element of options,
    // each the content of one segment: COM, APP1, COM, APP1, ... False when
    // one would exceed the 65533 bytes a segment holds.
    static bool BuildExifSegments(const std::string& options, std::vector<std::pair<int, std::vector<uint8_t>>>* out);

    // The local-time text "YYYY:MM:DD hh:mm:ss" of a count of seconds since
    // 1970-01-01 00:00 UTC.
    static std::string ExifTimeText(int64_t seconds);

protected:
    struct Settings {
        int quality;
        bool baseline;
        JpegDct dct;
    };
    // Quality, baseline and method from a "jpeg" element (null: none).
    static Settings ReadJpegSettings(const MarkupTag* jpeg, int defaultQuality);
    // Writes rows of R, G, B (bytes 2, 1, 0 of each pixel) from the image.
    static bool WriteRows(JpegEncoder* encoder, IGBg* image);

    std::string m_options;
};

// Collects the encoder's output and writes it to the stream 1024 bytes at
// a time; a short write fails the encoding.
class JpegStreamDestination final : public JpegByteSink {
public:
    explicit JpegStreamDestination(IGStream* stream) : m_stream(stream) {}
    uint8_t* Buffer() override { return m_buffer; }
    size_t BufferSize() override { return sizeof m_buffer; }
    bool Flush(size_t count) override
    {
        return count == 0 || m_stream->Write(m_buffer, static_cast<uint32_t>(count)) == count;
    }

private:
    IGStream* m_stream;
    uint8_t m_buffer[1024] = {};
};
