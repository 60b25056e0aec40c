/*
 * Encodes interleaved 16-bit PCM into one Ogg Vorbis stream in memory with libvorbisenc, and
 * decodes such a stream back through vorbisfile reading straight from a byte vector. The encoder
 * puts the three header packets on flushed pages of their own. It then feeds the samples in
 * 1024-frame chunks, draining blocks into packets and packets into pages until a page carries end
 * of stream. The decoder wraps the vector in a MemoryFile and gives vorbisfile read, seek and tell
 * callbacks over it, so no file is involved.
 */
#include "platform/null/VorbisTestFiles.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace {

void AppendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

struct MemoryFile {
    // Borrowed, not owned: the vector must outlive the OggVorbis_File that reads through it.
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

size_t MemRead(void* to, size_t size, size_t count, void* source)
{
    auto* f = static_cast<MemoryFile*>(source);
    const size_t want = size * count;
    // Never reads past the end: a short read near the end returns fewer items, and a read at the
    // end returns 0. An item cut by the end is copied but not counted. A size of 0 answers 0
    // instead of dividing by zero.
    const size_t n = std::min(want, f->bytes->size() - f->at);
    std::memcpy(to, f->bytes->data() + f->at, n);
    f->at += n;
    return size ? n / size : 0;
}

int MemSeek(void* source, ogg_int64_t offset, int whence)
{
    auto* f = static_cast<MemoryFile*>(source);
    // The base is the start, the position or the end, as with fseek's whence; a target before the
    // start or past the end fails with -1 and leaves the position as it was.
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(f->at) : int64_t(f->bytes->size());
    const int64_t to = base + offset;
    if (to < 0 || to > int64_t(f->bytes->size()))
        return -1;
    f->at = size_t(to);
    return 0;
}

long MemTell(void* source)
{
    return long(static_cast<MemoryFile*>(source)->at);
}

} // namespace

std::vector<uint8_t> EncodeOggVorbis(const int16_t* samples, uint32_t frames, uint32_t channels, uint32_t rate,
                                     float quality, uint32_t serial)
{
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, long(channels), long(rate), quality) != 0) {
        vorbis_info_clear(&vi);
        return out;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, int(serial));
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // Flushing forces the headers out onto their own pages, so the first audio packet starts on a
    // fresh page.
    while (ogg_stream_flush(&os, &page) != 0)
        AppendPage(out, page);

    const uint32_t chunk = 1024;
    uint32_t done = 0;
    bool eos = false;
    while (!eos) {
        // Once every frame is in, n is 0 and vorbis_analysis_wrote(0) marks the end of the input.
        // Example: 2500 frames go in as chunks of 1024, 1024 and 452, then 0.
        const uint32_t n = std::min(chunk, frames - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&vd, int(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                // Pages leave as they fill; the page that carries end of stream stops further
                // output.
                while (!eos && ogg_stream_pageout(&os, &page) != 0) {
                    AppendPage(out, page);
                    if (ogg_page_eos(&page))
                        eos = true;
                }
            }
        }
        // After the end mark, the last packets are flushed onto final pages, and the loop ends
        // even if no page was marked end of stream.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &page) != 0) {
                AppendPage(out, page);
                if (ogg_page_eos(&page))
                    eos = true;
            }
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

bool DecodeWithOvRead(const std::vector<uint8_t>& stream, std::vector<int16_t>* samples)
{
    MemoryFile file{&stream};
    OggVorbis_File vf;
    // There is no close callback: the MemoryFile lives on this stack, so ov_clear has nothing to
    // close.
    ov_callbacks callbacks{&MemRead, &MemSeek, nullptr, &MemTell};
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0)
        return false;
    samples->clear();
    char buffer[4096];
    int section = 0;
    for (;;) {
        // Asks for little-endian (0), 16-bit (2), signed (1) samples. n counts bytes: 0 at the end
        // and negative on error, and either one ends the loop.
        const long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
        if (n <= 0)
            break;
        const size_t at = samples->size();
        samples->resize(at + size_t(n) / 2);
        // Only whole 16-bit samples are copied; an odd trailing byte, if any, is dropped.
        std::memcpy(samples->data() + at, buffer, size_t(n) / 2 * 2);
    }
    ov_clear(&vf);
    return true;
}
