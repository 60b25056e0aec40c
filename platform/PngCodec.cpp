// The libpng side of the engine's PNG loader. libpng's errors come to our
// error function, which jumps back to the recovery point set by the
// operation that called the library; nothing with a destructor lives in
// those functions between the recovery point and the library calls.
#include "platform/PngCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <png.h>

namespace {

void ErrorFn(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

} // namespace

struct PngDecoder::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngByteSource* bytes = nullptr;
    bool failed = false;
    size_t live = 0;  // bytes the library holds now
    size_t peak = 0;  // and the most it held at once
    size_t keptBound = 0;  // the most the kept private chunks take together
    size_t kept = 0;       // what those kept so far take
    int counted = 0;       // how many of them are in kept
};

namespace {

// The library's allocations, counted. Each block carries its size in front,
// in a slot wide enough to keep the block's alignment.
constexpr size_t kSizeSlot = alignof(std::max_align_t);

png_voidp CountedMalloc(png_structp png, png_alloc_size_t size)
{
    auto* s = static_cast<PngDecoder::State*>(png_get_mem_ptr(png));
    if (size > SIZE_MAX - kSizeSlot)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kSizeSlot));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    s->live += size;
    s->peak = std::max(s->peak, s->live);
    return block + kSizeSlot;
}

void CountedFree(png_structp png, png_voidp pointer)
{
    if (pointer == nullptr)
        return;
    auto* s = static_cast<PngDecoder::State*>(png_get_mem_ptr(png));
    unsigned char* block = static_cast<unsigned char*>(pointer) - kSizeSlot;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    s->live -= size;
    std::free(block);
}

// The room the kept private chunks leave for the next one: a chunk longer
// than that is dropped unread, and once none is left every further one.
void LeaveRoomForChunks(PngDecoder::State* s)
{
    if (s->kept >= s->keptBound)
        png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    else
        png_set_chunk_malloc_max(s->png, s->keptBound - s->kept);
}

void ReadFn(png_structp png, png_bytep data, png_size_t length)
{
    auto* s = static_cast<PngDecoder::State*>(png_get_mem_ptr(png));
    // Every chunk starts with a read, after the chunk before it is kept or
    // dropped: what the chunks kept so far take is counted here, and the
    // room left set for the next one.
    png_unknown_chunkp chunks = nullptr;
    const int count = png_get_unknown_chunks(png, s->info, &chunks);
    if (count != s->counted) {
        for (; s->counted < count; ++s->counted)
            s->kept += chunks[s->counted].size;
        LeaveRoomForChunks(s);
    }
    if (s->bytes->Read(data, length) != length)
        png_error(png, "short read");
}

} // namespace

PngDecoder::PngDecoder(PngByteSource* source, size_t keptChunkBytes) : state_(new State)
{
    State* s = state_;
    s->bytes = source;
    s->keptBound = keptChunkBytes;
    s->png = png_create_read_struct_2(png_get_libpng_ver(nullptr), nullptr, ErrorFn, WarningFn, s, CountedMalloc,
                                      CountedFree);
    if (s->png == nullptr)
        return;
    s->info = png_create_info_struct(s->png);
    if (s->info == nullptr) {
        png_destroy_read_struct(&s->png, nullptr, nullptr);
        s->png = nullptr;
        return;
    }
    png_set_read_fn(s->png, source, ReadFn);
    png_set_user_limits(s->png, kMaxSide, kMaxSide);
    // At most 1000 ancillary chunks are kept.
    png_set_chunk_cache_max(s->png, 1000);
    // The ancillary chunks libpng knows (all but tRNS: text, colour
    // profiles, gamma, suggested palettes, times, ...) are never read by the
    // engine: they are skipped unread. A compressed text or profile would
    // otherwise be inflated and kept, up to 16 MiB each for a few kilobytes
    // of file. Unknown ancillary chunks (the private ones; "if safe" means
    // safe to ignore, whatever the copy bit says) are kept as long as they
    // fit in keptChunkBytes together: each costs what it takes in the file,
    // and a file may hold a thousand.
    png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_IF_SAFE, nullptr, 0);
    LeaveRoomForChunks(s);
}

PngDecoder::~PngDecoder()
{
    if (state_->png != nullptr)
        png_destroy_read_struct(&state_->png, &state_->info, nullptr);
    delete state_;
}

bool PngDecoder::CheckSignature(const uint8_t* bytes)
{
    return png_sig_cmp(bytes, 0, 8) == 0;
}

bool PngDecoder::Created() const { return state_->png != nullptr; }

size_t PngDecoder::PeakMemory() const { return state_->peak; }

bool PngDecoder::ReadInfo(PngHeader* header)
{
    State* s = state_;
    if (s->png == nullptr || s->failed)
        return false;
    if (setjmp(png_jmpbuf(s->png))) {
        s->failed = true;
        return false;
    }
    png_read_info(s->png, s->info);
    header->width = png_get_image_width(s->png, s->info);
    header->height = png_get_image_height(s->png, s->info);
    header->bitDepth = png_get_bit_depth(s->png, s->info);
    header->colourType = png_get_color_type(s->png, s->info);
    header->transparencyEntries = 0;
    if (png_get_valid(s->png, s->info, PNG_INFO_tRNS)) {
        png_bytep alpha = nullptr;
        int count = 0;
        png_color_16p colour = nullptr;
        png_get_tRNS(s->png, s->info, &alpha, &count, &colour);
        // A grey or RGB file's chunk holds one colour: one entry.
        header->transparencyEntries = header->colourType == PNG_COLOR_TYPE_PALETTE ? count : 1;
    }
    return true;
}

std::vector<PngChunk> PngDecoder::UnknownChunks() const
{
    std::vector<PngChunk> out;
    if (state_->png == nullptr)
        return out;
    png_unknown_chunkp chunks = nullptr;
    const int count = png_get_unknown_chunks(state_->png, state_->info, &chunks);
    for (int i = 0; i < count; ++i) {
        PngChunk chunk;
        chunk.name.assign(reinterpret_cast<const char*>(chunks[i].name), 4);
        chunk.data.assign(chunks[i].data, chunks[i].data + chunks[i].size);
        out.push_back(std::move(chunk));
    }
    return out;
}

bool PngDecoder::ReadImage(const PngTransforms& t, uint8_t* const* rows, size_t rowCapacity)
{
    State* s = state_;
    if (s->png == nullptr || s->failed)
        return false;
    if (setjmp(png_jmpbuf(s->png))) {
        s->failed = true;
        return false;
    }
    if (t.bgr)
        png_set_bgr(s->png);
    if (t.paletteToRgb)
        png_set_palette_to_rgb(s->png);
    if (t.greyLowTo8)
        png_set_expand_gray_1_2_4_to_8(s->png);
    if (t.transparencyToAlpha)
        png_set_tRNS_to_alpha(s->png);
    if (t.strip16)
        png_set_strip_16(s->png);
    if (t.fillerAfter)
        png_set_filler(s->png, 0, PNG_FILLER_AFTER);
    if (t.greyToRgb)
        png_set_gray_to_rgb(s->png);
    png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    if (png_get_rowbytes(s->png, s->info) > rowCapacity) {
        s->failed = true;
        return false;
    }
    png_read_image(s->png, const_cast<png_bytepp>(rows));
    png_read_end(s->png, nullptr);
    return true;
}

// ---------------------------------------------------------------------------

namespace {

void WriteFn(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void FlushFn(png_structp) {}

bool EncodeRows(png_structp png, png_infop info, std::vector<uint8_t>* out, uint32_t width, uint32_t height,
                bool alpha, const uint8_t* const* rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, WriteFn, FlushFn);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows));
    png_write_end(png, nullptr);
    return true;
}

} // namespace

bool PngEncode(std::vector<uint8_t>* out, uint32_t width, uint32_t height, bool alpha,
               const uint8_t* const* rows)
{
    png_structp png = png_create_write_struct(png_get_libpng_ver(nullptr), nullptr, ErrorFn, WarningFn);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    const bool ok = EncodeRows(png, info, out, width, height, alpha, rows);
    png_destroy_write_struct(&png, &info);
    return ok;
}
