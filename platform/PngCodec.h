// PNG through the system's libpng 1.6, for the engine's PNG loader (and a
// writer for the data tool). The engine supplies the bytes (PngByteSource);
// this layer owns libpng's records, its error and warning functions and the
// recovery point, so a corrupt file or a short read comes back as a false
// result: nothing is printed and nothing aborts. Sizes and chunks are
// limited before the library allocates for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PngByteSource {
public:
    virtual ~PngByteSource() = default;
    // Copies up to count bytes into buffer; returns how many arrived. Fewer
    // than asked fails the decoding.
    virtual size_t Read(uint8_t* buffer, size_t count) = 0;
};

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int transparencyEntries = 0;  // entries of a transparency chunk, 0 without
};

struct PngChunk {
    std::string name;  // the four letters
    std::vector<uint8_t> data;
};

// The transformations the loader asks for, applied in libpng's own order.
struct PngTransforms {
    bool bgr = false;
    bool paletteToRgb = false;
    bool greyLowTo8 = false;
    bool transparencyToAlpha = false;
    bool strip16 = false;
    bool fillerAfter = false;  // a filler byte 0 after each pixel without alpha
    bool greyToRgb = false;
};

class PngDecoder {
public:
    static constexpr uint32_t kMaxSide = 16384;

    // The private chunks kept take at most keptChunkBytes together: one
    // that does not fit in the room the earlier ones leave is dropped
    // unread (0 keeps none).
    PngDecoder(PngByteSource* source, size_t keptChunkBytes);
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // True when the eight bytes are a PNG signature.
    static bool CheckSignature(const uint8_t* bytes);

    // The read and info records; false when they cannot be made.
    bool Created() const;
    // The most memory the library held at once so far (its records, the
    // inflater, kept chunks), in bytes; the caller's rows are not counted.
    size_t PeakMemory() const;
    // Reads the chunks up to the image data, keeping unknown ancillary
    // chunks within the bound; the ancillary chunks the library knows
    // (text, profiles, ...) are skipped unread. False on any error.
    bool ReadInfo(PngHeader* header);
    // The chunks kept by ReadInfo, in file order.
    std::vector<PngChunk> UnknownChunks() const;
    // Sets the transformations and reads the image into rows of at most
    // rowCapacity bytes each (refused when a transformed row is longer),
    // then the end of the file.
    bool ReadImage(const PngTransforms& transforms, uint8_t* const* rows, size_t rowCapacity);

    // The library's records (opaque here).
    struct State;

private:
    State* state_;
};

// Encodes 8-bit RGB or RGBA rows as a PNG file's bytes; false on failure.
bool PngEncode(std::vector<uint8_t>* out, uint32_t width, uint32_t height, bool alpha,
               const uint8_t* const* rows);
