// JPEG through the system's libjpeg (the 6b interface of libjpeg-turbo),
// for the engine's JPEG and JGX loaders and savers. The engine supplies the
// bytes (JpegByteSource) and takes them (JpegByteSink); this layer owns the
// library's records, its error manager and its recovery point, so that a
// corrupt file, a probe of data that is no JPEG or an oversized marker
// comes back as a false result: the library never ends the process and
// never writes to stderr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where a decoder's bytes come from.
class JpegByteSource {
public:
    virtual ~JpegByteSource() = default;
    // Called when the decoder has used every byte it was given: points
    // *data at the next bytes and returns their count, which must be at
    // least 1 (a source at its end hands out an end-of-image marker).
    virtual size_t Fill(const uint8_t** data) = 0;
};

// Where an encoder's bytes go.
class JpegByteSink {
public:
    virtual ~JpegByteSink() = default;
    // The buffer the encoder writes into and its size (the same every call).
    virtual uint8_t* Buffer() = 0;
    virtual size_t BufferSize() = 0;
    // Takes the first count bytes of the buffer; false when they could not
    // all be stored (the encoding then fails).
    virtual bool Flush(size_t count) = 0;
};

enum class JpegColour { Rgb, Grey, Other };
enum class JpegDct { Slow, Fast, Float };

struct JpegMarker {
    int code = 0;               // 0xE0..0xEF, 0xFE
    std::vector<uint8_t> data;  // the segment's content
};

class JpegDecoder {
public:
    // Most scans a file may hold; a progressive file with more is refused.
    static constexpr int kMaxScans = 500;

    explicit JpegDecoder(JpegByteSource* source);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the header; markers of the code (0 for none) are kept, up to
    // 65535 bytes each. False on any error.
    bool ReadHeader(int keepMarker);
    int ImageWidth() const;
    int ImageHeight() const;
    // Starts decompression (RGB output for colour files, grey for grey).
    bool Start();
    int OutputWidth() const;
    int OutputComponents() const;
    JpegColour OutputColour() const;
    int OutputScanline() const;
    // Reads one line into row (OutputWidth x OutputComponents bytes).
    bool ReadScanline(uint8_t* row);
    bool Finish();
    // The kept markers, in file order.
    std::vector<JpegMarker> Markers() const;

    // The library's records (opaque here).
    struct State;

private:
    State* state_;
};

struct JpegEncodeSettings {
    int width = 0;
    int height = 0;
    int quality = 90;        // the library clamps to 1..100
    bool forceBaseline = true;
    JpegDct dct = JpegDct::Slow;
};

class JpegEncoder {
public:
    explicit JpegEncoder(JpegByteSink* sink);
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder&) = delete;
    JpegEncoder& operator=(const JpegEncoder&) = delete;

    // Three RGB components, library defaults, then the settings; starts
    // compression writing all tables.
    bool Start(const JpegEncodeSettings& settings);
    // One marker segment of at most 65533 bytes (longer ones are refused).
    bool WriteMarker(int code, const uint8_t* data, size_t size);
    // One line of width x 3 bytes R, G, B.
    bool WriteScanline(const uint8_t* row);
    bool Finish();

    // The library's records (opaque here).
    struct State;

private:
    State* state_;
};

// For tests: a JPEG of a flat picture of 1 (grey: colour's low byte), 3
// (R, G, B: its low three bytes) or 4 (CMYK: its four bytes) components;
// when asked, a grey progressive file of more than 700 scans. False on
// failure.
bool JpegEncodeForTesting(std::vector<uint8_t>* out, int width, int height, uint32_t colour, int components,
                          bool manyScans);
