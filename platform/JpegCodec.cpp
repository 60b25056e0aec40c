// The libjpeg side of the engine's JPEG codecs. Each operation that calls
// the library sets the recovery point first; the library's fatal errors jump
// back to it. Nothing with a destructor lives in those functions between the
// recovery point and the library calls, so the jump skips no clean-up.
#include "platform/JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

// pub must stay the first member: the library holds only &pub as cinfo->err, and ErrorExit casts
// that pointer back to the whole record to reach recovery.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf recovery;
};

// Runs in place of the library's fatal-error exit, and also for the scan limit and failed sink
// writes. It never returns: it jumps to the setjmp of the operation in progress, which then
// reports false. The library's record is left for the destructor's jpeg_destroy_* call.
void ErrorExit(j_common_ptr cinfo)
{
    ErrorManager* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    longjmp(err->recovery, 1);
}

// Warnings and traces are dropped: the engine reports failures by result.
void OutputMessage(j_common_ptr) {}

// The record starts as the library's standard manager, and then the two hooks that would end the
// process or print are replaced. This must run before jpeg_create_*, because creation itself can
// raise an error.
void InstallErrorManager(ErrorManager* err)
{
    jpeg_std_error(&err->pub);
    err->pub.error_exit = ErrorExit;
    err->pub.output_message = OutputMessage;
}

} // namespace

// ---------------------------------------------------------------------------
// Decoder

struct JpegDecoder::State {
    // The decoder's records share one heap block, so their addresses stay fixed while the library
    // keeps pointers to them. created means the destructor must call jpeg_destroy_decompress.
    // failed is sticky: once it is set, every later step returns false without touching the
    // library.
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    JpegByteSource* bytes = nullptr;
    bool created = false;
    bool failed = false;
};

namespace {

JpegByteSource* SourceOf(j_decompress_ptr cinfo)
{
    return reinterpret_cast<JpegByteSource*>(cinfo->client_data);
}

// The buffer starts empty, so the library's first read calls FillInputBuffer.
void InitSource(j_decompress_ptr cinfo)
{
    cinfo->src->next_input_byte = nullptr;
    cinfo->src->bytes_in_buffer = 0;
}

// When the source has nothing left, an end-of-image marker is handed out instead. A truncated file
// then ends the decode with an error or a short image rather than a wait. Always returning TRUE
// means the library never sees a suspending source.
boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    const uint8_t* data = nullptr;
    size_t n = SourceOf(cinfo)->Fill(&data);
    if (n == 0 || data == nullptr) {
        static const uint8_t kEnd[2] = {0xFF, 0xD9};
        data = kEnd;
        n = 2;
    }
    cinfo->src->next_input_byte = data;
    cinfo->src->bytes_in_buffer = n;
    return TRUE;
}

// The skip may run past the buffered bytes. Example: 10 bytes are buffered and 25 must be skipped;
// the loop uses the 10 (n = 15), and a refill of 8 leaves n = 7. A refill of 20 then advances by
// 7, leaving 13. At the end of the data each refill gives the 2-byte marker, so n still shrinks
// and the loop ends.
void SkipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    size_t n = static_cast<size_t>(count);
    while (n > cinfo->src->bytes_in_buffer) {
        n -= cinfo->src->bytes_in_buffer;
        FillInputBuffer(cinfo);
    }
    cinfo->src->next_input_byte += n;
    cinfo->src->bytes_in_buffer -= n;
}

void TermSource(j_decompress_ptr) {}

// A progressive file may hold any number of scans, each a pass over the
// whole image: past the limit the file is treated as damaged.
void ProgressMonitor(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor) {
        j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > JpegDecoder::kMaxScans)
            ErrorExit(cinfo);
    }
}

// The record is zeroed and err is installed before creation, because jpeg_create_decompress can
// fail. That failure jumps back here with created still false, so the destructor skips
// jpeg_destroy_decompress. client_data is how the static callbacks reach the engine's byte source.
bool CreateDecompress(JpegDecoder::State* s)
{
    std::memset(&s->cinfo, 0, sizeof s->cinfo);
    InstallErrorManager(&s->err);
    s->cinfo.err = &s->err.pub;
    if (setjmp(s->err.recovery)) {
        s->created = false;
        return false;
    }
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    s->cinfo.client_data = s->bytes;
    s->source.init_source = InitSource;
    s->source.fill_input_buffer = FillInputBuffer;
    s->source.skip_input_data = SkipInputData;
    s->source.resync_to_restart = jpeg_resync_to_restart;
    s->source.term_source = TermSource;
    s->source.next_input_byte = nullptr;
    s->source.bytes_in_buffer = 0;
    s->cinfo.src = &s->source;
    s->progress.progress_monitor = ProgressMonitor;
    s->cinfo.progress = &s->progress;
    return true;
}

} // namespace

// A failed creation is kept in failed, so every later call returns false. state_ is freed only by
// the destructor.
JpegDecoder::JpegDecoder(JpegByteSource* source) : state_(new State)
{
    state_->bytes = source;
    if (!CreateDecompress(state_))
        state_->failed = true;
}

JpegDecoder::~JpegDecoder()
{
    if (state_->created)
        jpeg_destroy_decompress(&state_->cinfo);
    delete state_;
}

// Each operation sets its own recovery point, because a longjmp into a function that has already
// returned is undefined. With TRUE, a stream of tables only is not OK, and any result other than
// JPEG_HEADER_OK counts as failure.
bool JpegDecoder::ReadHeader(int keepMarker)
{
    State* s = state_;
    if (s->failed)
        return false;
    if (setjmp(s->err.recovery)) {
        s->failed = true;
        return false;
    }
    if (keepMarker != 0)
        jpeg_save_markers(&s->cinfo, keepMarker, 0xFFFF);
    if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK) {
        s->failed = true;
        return false;
    }
    return true;
}

int JpegDecoder::ImageWidth() const { return static_cast<int>(state_->cinfo.image_width); }
int JpegDecoder::ImageHeight() const { return static_cast<int>(state_->cinfo.image_height); }

bool JpegDecoder::Start()
{
    State* s = state_;
    if (s->failed)
        return false;
    if (setjmp(s->err.recovery)) {
        s->failed = true;
        return false;
    }
    // Every colour space other than grey asks for RGB output. If the library cannot make that
    // conversion, it raises an error and Start returns false.
    if (s->cinfo.jpeg_color_space != JCS_GRAYSCALE)
        s->cinfo.out_color_space = JCS_RGB;
    if (!jpeg_start_decompress(&s->cinfo)) {
        s->failed = true;
        return false;
    }
    return true;
}

int JpegDecoder::OutputWidth() const { return static_cast<int>(state_->cinfo.output_width); }
int JpegDecoder::OutputComponents() const { return state_->cinfo.output_components; }

// Other covers every output that is not exactly RGB with 3 components or grey with 1, so callers
// can refuse it.
JpegColour JpegDecoder::OutputColour() const
{
    if (state_->cinfo.out_color_space == JCS_RGB && state_->cinfo.output_components == 3)
        return JpegColour::Rgb;
    if (state_->cinfo.out_color_space == JCS_GRAYSCALE && state_->cinfo.output_components == 1)
        return JpegColour::Grey;
    return JpegColour::Other;
}

int JpegDecoder::OutputScanline() const { return static_cast<int>(state_->cinfo.output_scanline); }

// row must hold OutputWidth x OutputComponents bytes. Success means exactly one line came back.
bool JpegDecoder::ReadScanline(uint8_t* row)
{
    State* s = state_;
    if (s->failed)
        return false;
    if (setjmp(s->err.recovery)) {
        s->failed = true;
        return false;
    }
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&s->cinfo, rows, 1) == 1;
}

bool JpegDecoder::Finish()
{
    State* s = state_;
    if (s->failed)
        return false;
    if (setjmp(s->err.recovery)) {
        s->failed = true;
        return false;
    }
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

// No recovery point is needed, because only the saved list is read. The bytes are copied, so the
// result outlives the decoder. Before creation there is no list, and the result is empty.
std::vector<JpegMarker> JpegDecoder::Markers() const
{
    std::vector<JpegMarker> out;
    if (!state_->created)
        return out;
    for (jpeg_saved_marker_ptr m = state_->cinfo.marker_list; m != nullptr; m = m->next) {
        JpegMarker marker;
        marker.code = m->marker;
        marker.data.assign(m->data, m->data + m->data_length);
        out.push_back(std::move(marker));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Encoder

struct JpegEncoder::State {
    // created means the destructor must destroy the record. started holds from a successful Start
    // until Finish, and gates WriteMarker and WriteScanline. failed is sticky.
    jpeg_compress_struct cinfo;
    ErrorManager err;
    jpeg_destination_mgr destination;
    JpegByteSink* sink = nullptr;
    bool created = false;
    bool started = false;
    bool failed = false;
};

namespace {

JpegByteSink* SinkOf(j_compress_ptr cinfo)
{
    return reinterpret_cast<JpegByteSink*>(cinfo->client_data);
}

// The library writes straight into the sink's buffer, which starts wholly free.
void InitDestination(j_compress_ptr cinfo)
{
    JpegByteSink* sink = SinkOf(cinfo);
    cinfo->dest->next_output_byte = sink->Buffer();
    cinfo->dest->free_in_buffer = sink->BufferSize();
}

// This is called only when the buffer is full, so the whole buffer is flushed.
boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    JpegByteSink* sink = SinkOf(cinfo);
    // A stream that takes fewer bytes than given (a full disk) fails the
    // encoding rather than giving a cut file with a success.
    if (!sink->Flush(sink->BufferSize()))
        ErrorExit(reinterpret_cast<j_common_ptr>(cinfo));
    cinfo->dest->next_output_byte = sink->Buffer();
    cinfo->dest->free_in_buffer = sink->BufferSize();
    return TRUE;
}

// Called from jpeg_finish_compress, this flushes only the used part: a 4096-byte buffer with 1000
// bytes still free flushes 3096.
void TermDestination(j_compress_ptr cinfo)
{
    JpegByteSink* sink = SinkOf(cinfo);
    if (!sink->Flush(sink->BufferSize() - cinfo->dest->free_in_buffer))
        ErrorExit(reinterpret_cast<j_common_ptr>(cinfo));
}

} // namespace

JpegEncoder::JpegEncoder(JpegByteSink* sink) : state_(new State)
{
    state_->sink = sink;
}

JpegEncoder::~JpegEncoder()
{
    if (state_->created)
        jpeg_destroy_compress(&state_->cinfo);
    delete state_;
}

// An encoder takes one Start: once created is set, a second Start is refused. Sizes outside
// 1..65500 are refused before the library sees them.
bool JpegEncoder::Start(const JpegEncodeSettings& settings)
{
    State* s = state_;
    if (s->created || settings.width < 1 || settings.height < 1 || settings.width > 65500 ||
        settings.height > 65500)
        return false;
    std::memset(&s->cinfo, 0, sizeof s->cinfo);
    InstallErrorManager(&s->err);
    s->cinfo.err = &s->err.pub;
    if (setjmp(s->err.recovery)) {
        s->failed = true;
        return false;
    }
    jpeg_create_compress(&s->cinfo);
    s->created = true;
    s->cinfo.client_data = s->sink;
    s->cinfo.image_width = static_cast<JDIMENSION>(settings.width);
    s->cinfo.image_height = static_cast<JDIMENSION>(settings.height);
    s->cinfo.input_components = 3;
    s->cinfo.in_color_space = JCS_RGB;
    // in_color_space must be set before jpeg_set_defaults, because the defaults depend on it.
    // jpeg_set_quality comes after them, because the defaults install their own quantization
    // tables.
    jpeg_set_defaults(&s->cinfo);
    s->destination.init_destination = InitDestination;
    s->destination.empty_output_buffer = EmptyOutputBuffer;
    s->destination.term_destination = TermDestination;
    s->cinfo.dest = &s->destination;
    jpeg_set_quality(&s->cinfo, settings.quality, settings.forceBaseline ? TRUE : FALSE);
    s->cinfo.dct_method = settings.dct == JpegDct::Slow   ? JDCT_ISLOW
                          : settings.dct == JpegDct::Fast ? JDCT_IFAST
                                                          : JDCT_FLOAT;
    // TRUE writes every table, so the output is a complete file on its own.
    jpeg_start_compress(&s->cinfo, TRUE);
    s->started = true;
    return true;
}

// The library accepts markers only after start and before the first scanline; a marker written
// later raises its error, and the call returns false. 65533 is the most a segment's two-byte
// length field leaves for content.
bool JpegEncoder::WriteMarker(int code, const uint8_t* data, size_t size)
{
    State* s = state_;
    if (!s->started || s->failed || size > 65533)
        return false;
    if (setjmp(s->err.recovery)) {
        s->failed = true;
        return false;
    }
    jpeg_write_marker(&s->cinfo, code, data, static_cast<unsigned int>(size));
    return true;
}

bool JpegEncoder::WriteScanline(const uint8_t* row)
{
    State* s = state_;
    if (!s->started || s->failed)
        return false;
    if (setjmp(s->err.recovery)) {
        s->failed = true;
        return false;
    }
    // The library's row type is not const, but writing only reads the row.
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
    return jpeg_write_scanlines(&s->cinfo, rows, 1) == 1;
}

// The last bytes go out through TermDestination, and a short write there returns false. Clearing
// started refuses further writes.
bool JpegEncoder::Finish()
{
    State* s = state_;
    if (!s->started || s->failed)
        return false;
    if (setjmp(s->err.recovery)) {
        s->failed = true;
        return false;
    }
    jpeg_finish_compress(&s->cinfo);
    s->started = false;
    return true;
}

// ---------------------------------------------------------------------------
// Test files

namespace {

// The library work sits in its own function, so the setjmp frame holds none of the caller's
// vectors. The caller destroys the record after success and after a jump alike.
bool EncodeTestFile(jpeg_compress_struct* cinfo, ErrorManager* err, unsigned char** buffer, unsigned long* size,
                    int width, int height, uint32_t colour, int components, const jpeg_scan_info* scans, int scanCount,
                    unsigned char* row)
{
    if (setjmp(err->recovery))
        return false;
    jpeg_create_compress(cinfo);
    // jpeg_mem_dest allocates and grows the buffer itself, and the caller releases it with free.
    jpeg_mem_dest(cinfo, buffer, size);
    cinfo->image_width = JDIMENSION(width);
    cinfo->image_height = JDIMENSION(height);
    cinfo->input_components = components;
    cinfo->in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(cinfo);
    if (scans != nullptr) {
        cinfo->scan_info = scans;
        cinfo->num_scans = scanCount;
    }
    jpeg_start_compress(cinfo, TRUE);
    // Colour bytes go from high to low: with 3 components, 0x112233 gives R 0x11, G 0x22, B 0x33.
    // That same row is written height times.
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < components; ++c)
            row[components * x + c] = uint8_t(colour >> (8 * (components - 1 - c)));
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW r = row;
        jpeg_write_scanlines(cinfo, &r, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

} // namespace

bool JpegEncodeForTesting(std::vector<uint8_t>* out, int width, int height, uint32_t colour, int components,
                          bool manyScans)
{
    // Successive approximation from bit 10 down, for the DC and for each AC
    // coefficient on its own: 11 x 64 scans of one grey component.
    std::vector<jpeg_scan_info> scans;
    // Each of the 64 bands gets 11 scans, 704 in all, well past kMaxScans, so the decoder refuses
    // the file. Example: al == 10 is the first pass (Ah 0, Al 10), and al == 9 refines it (Ah 10,
    // Al 9).
    if (manyScans) {
        for (int band = 0; band < 64; ++band)
            for (int al = 10; al >= 0; --al) {
                jpeg_scan_info s{};
                s.comps_in_scan = 1;
                s.component_index[0] = 0;
                s.Ss = band;
                s.Se = band;
                s.Ah = al == 10 ? 0 : al + 1;
                s.Al = al;
                scans.push_back(s);
            }
        components = 1;
    }
    if (components != 1 && components != 3 && components != 4)
        return false;
    // Four bytes per pixel are room for any allowed component count.
    std::vector<unsigned char> row(size_t(width) * 4 + 4);
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    ErrorManager err;
    InstallErrorManager(&err);
    cinfo.err = &err.pub;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = EncodeTestFile(&cinfo, &err, &buffer, &size, width, height, colour, components,
                                   manyScans ? scans.data() : nullptr, int(scans.size()), row.data());
    // The record is destroyed whether encoding succeeded or jumped back, and the output buffer is
    // freed after it has been copied.
    jpeg_destroy_compress(&cinfo);
    if (ok && buffer != nullptr)
        out->assign(buffer, buffer + size);
    std::free(buffer);
    return ok;
}
