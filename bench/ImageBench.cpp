// Image codecs on one 800 x 600 picture, each beside its peer in the same
// run: the JPEG and PNG loaders and the JPEG saver against plain loops over
// libjpeg-turbo and libpng doing the same decoding or encoding into the same
// pixel layout, and the PGX loader against VeskLZSS decoding its bytes.
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include "graphics/VeskBg.h"
#include "graphics/VeskJPEGLoader.h"
#include "graphics/VeskJPEGSaver.h"
#include "graphics/VeskPGXLoader.h"
#include "graphics/VeskPGXSaver.h"
#include "graphics/VeskPNGLoader.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskGlobals.h"
#include "platform/PngCodec.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskLZSS.h"
#include "storage/VeskMemStream.h"

namespace {

// The one picture's size; every benchmark here counts kWidth * kHeight * 4 = 1,920,000 bytes per
// iteration, the decoded pixels rather than the encoded size, so a codec's rate and its peer's are
// measured in the same unit.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Builds the picture once and keeps its JPEG, PNG and PGX encodings; the loaders read these bytes
// and the savers read the picture.
struct Fixture {
    ref_ptr<IGBg> image;
    std::vector<uint8_t> jpeg, png, pgx;

    Fixture()
    {
        // The factory rows and the interface manager are set up here, ahead of the first
        // CreateInstance below.
        GlobalErrorReporter.enabled = false;
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddGraphicsFactoryRows();
        CreateInterfaceMng();
        CreateInstance(CLSID_VeskBg, &image);
        image->Create(kWidth, kHeight, true, false);
        // Gradients with a little noise: a picture rather than random bytes.
        std::mt19937 rng(800);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Noise of 0 to 7 is added to red and blue; at x = 400 red is 400 * 255 / 800 =
                // 127 in integer arithmetic, plus up to 7.
                const uint32_t n = rng() & 7;
                // The left half is opaque; on the right, alpha is y & 255, so it ramps 0 to 255
                // down rows 0 to 255 and starts again (row 300 gives 44).
                const uint32_t r = (x * 255 / kWidth + n) & 255, g = (y * 255 / kHeight) & 255,
                               b = ((x + y) / 6 + n) & 255, a = x < 400 ? 255 : (y & 255);
                // Packed as alpha, red, green, blue from the top byte down.
                image->GetRowTable()[y][x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        // JPEG and PGX come from the game's own savers; PNG is written below from a byte-ordered
        // copy.
        jpeg = Save<VeskJPEGSaver>();
        pgx = Save<VeskPGXSaver>();
        // Unpacks each ARGB word into the bytes R, G, B, A, with a table of row starts for
        // PngEncode.
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
        std::vector<const uint8_t*> rows(kHeight);
        for (int y = 0; y < kHeight; ++y) {
            rows[size_t(y)] = rgba.data() + size_t(y) * kWidth * 4;
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t p = image->GetRowTable()[y][x];
                uint8_t* o = rgba.data() + (size_t(y) * kWidth + size_t(x)) * 4;
                o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p), o[3] = uint8_t(p >> 24);
            }
        }
        PngEncode(&png, kWidth, kHeight, true, rows.data());
    }

    // Saves into a memory stream, rewinds it to the start and reads its GetSize bytes back into a
    // vector.
    template <class Saver>
    std::vector<uint8_t> Save()
    {
        ref_ptr<Saver> saver(new Saver());
        ref_ptr<VeskMemStream> out(new VeskMemStream());
        saver->Save(out.Get(), image.Get());
        std::vector<uint8_t> bytes(out->GetSize());
        out->Seek(0);
        out->Read(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    }
};

// Built on first call; every benchmark calls Get before its timed loop, so building the fixture
// never falls inside a measurement.
Fixture& Get()
{
    static Fixture f;
    return f;
}

// One loader serves every iteration; each pass wraps the bytes in a new memory stream and a new
// output image, and DoNotOptimize keeps the decoded image from being dropped.
template <class Loader>
void LoadWith(benchmark::State& state, std::vector<uint8_t>& bytes)
{
    ref_ptr<Loader> loader(new Loader());
    for (auto _ : state) {
        ref_ptr<VeskMemStream> in(new VeskMemStream(bytes.data(), uint32_t(bytes.size())));
        ref_ptr<IGBg> out;
        loader->Load(in.Get(), out.ReleaseAndGetAddressOf(), 0);
        benchmark::DoNotOptimize(out.Get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// ---- JPEG load ---------------------------------------------------------------

void JpegLoadVesk(benchmark::State& state) { LoadWith<VeskJPEGLoader>(state, Get().jpeg); }

// Decodes with libjpeg into one RGB row at a time and packs each pixel as 0x00RRGGBB into a buffer
// allocated once, outside the loop.
void JpegLoadPlain(benchmark::State& state)
{
    std::vector<uint8_t>& bytes = Get().jpeg;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW r = row.data();
            jpeg_read_scanlines(&cinfo, &r, 1);
            // jpeg_read_scanlines has already advanced output_scanline, so the row just read is
            // output_scanline - 1: after the first row the counter is 1 and the row index is 0.
            uint32_t* out = pixels.data() + size_t(cinfo.output_scanline - 1) * kWidth;
            for (int x = 0; x < kWidth; ++x)
                out[x] = (uint32_t(row[size_t(x) * 3]) << 16) | (uint32_t(row[size_t(x) * 3 + 1]) << 8) |
                         row[size_t(x) * 3 + 2];
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// ---- PNG load ----------------------------------------------------------------

void PngLoadVesk(benchmark::State& state) { LoadWith<VeskPNGLoader>(state, Get().png); }

// A read cursor over the fixture's PNG bytes, handed to libpng as its I/O pointer.
struct PngMemory {
    const uint8_t* data;
    size_t size, at;
};

// Copies n bytes and advances; a read past the end raises png_error, which jumps back to the
// setjmp in PngLoadPlain (size 1000, at 996, n 8 gives 1004 > 1000).
void PngMemoryRead(png_structp png, png_bytep out, png_size_t n)
{
    auto* m = static_cast<PngMemory*>(png_get_io_ptr(png));
    if (m->at + n > m->size)
        png_error(png, "short");
    std::memcpy(out, m->data + m->at, n);
    m->at += n;
}

// The row table points into one pixel buffer, set up once outside the loop.
void PngLoadPlain(benchmark::State& state)
{
    std::vector<uint8_t>& bytes = Get().png;
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y)
        rows[size_t(y)] = pixels.data() + size_t(y) * kWidth * 4;
    for (auto _ : state) {
        PngMemory m{bytes.data(), bytes.size(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports errors by jumping back here with a non-zero value; either way the read
        // struct is destroyed below.
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_set_read_fn(png, &m, PngMemoryRead);
            png_read_info(png, info);
            // Reverses R, G, B to B, G, R with alpha left last, so the fixture's R, G, B, A bytes
            // land as B, G, R, A, the byte order of the packed ARGB words on a little-endian
            // machine.
            png_set_bgr(png);
            png_read_image(png, rows.data());
            png_read_end(png, nullptr);
        }
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// ---- JPEG save ---------------------------------------------------------------

void JpegSaveVesk(benchmark::State& state)
{
    Fixture& f = Get();
    // One saver for every iteration; each pass writes into a new memory stream.
    ref_ptr<VeskJPEGSaver> saver(new VeskJPEGSaver());
    for (auto _ : state) {
        ref_ptr<VeskMemStream> out(new VeskMemStream());
        saver->Save(out.Get(), f.image.Get());
        benchmark::DoNotOptimize(out->GetSize());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// Encodes with libjpeg at quality 90 with the slow integer DCT, unpacking each ARGB row to RGB and
// dropping alpha.
void JpegSavePlain(benchmark::State& state)
{
    Fixture& f = Get();
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    for (auto _ : state) {
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        // The image fields and in_color_space must be set before jpeg_set_defaults, which reads
        // them; dct_method comes after because jpeg_set_defaults sets it.
        cinfo.image_width = kWidth;
        cinfo.image_height = kHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 90, TRUE);
        cinfo.dct_method = JDCT_ISLOW;
        jpeg_start_compress(&cinfo, TRUE);
        for (int y = 0; y < kHeight; ++y) {
            const uint32_t* p = f.image->GetRowTable()[y];
            for (int x = 0; x < kWidth; ++x) {
                row[size_t(x) * 3] = uint8_t(p[x] >> 16);
                row[size_t(x) * 3 + 1] = uint8_t(p[x] >> 8);
                row[size_t(x) * 3 + 2] = uint8_t(p[x]);
            }
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&cinfo, &r, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        benchmark::DoNotOptimize(size);
        // jpeg_mem_dest allocated the buffer with malloc, so it is released with free.
        free(buffer);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

// ---- PGX load ----------------------------------------------------------------

void PgxLoadVesk(benchmark::State& state) { LoadWith<VeskPGXLoader>(state, Get().pgx); }

void PgxLzssDecode(benchmark::State& state)
{
    std::vector<uint8_t>& bytes = Get().pgx;
    // The pixel stream with its real first bytes, as the loader decodes it.
    std::vector<uint8_t> packed(bytes.begin() + 32, bytes.end());
    std::memcpy(packed.data(), bytes.data() + 4, 4);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    // One decoder for every pass; out is set afresh each time because the decoder is given its
    // address.
    VeskLZSS lz;
    for (auto _ : state) {
        uint8_t* out = pixels.data();
        lz.DecodeToLength(packed.data(), uint32_t(packed.size()), &out, uint32_t(pixels.size()), false);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

} // namespace

// Each benchmark reports in milliseconds, with the iteration count left to the library.
BENCHMARK(JpegLoadVesk)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegLoadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(PngLoadVesk)->Unit(benchmark::kMillisecond);
BENCHMARK(PngLoadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegSaveVesk)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegSavePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(PgxLoadVesk)->Unit(benchmark::kMillisecond);
BENCHMARK(PgxLzssDecode)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
