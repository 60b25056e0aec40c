// The font: Windows fonts, "GFNT" font files and picture glyphs.
#include "sprite/VeskFont.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskBuffer.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskDiagnostics.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "platform/Cp932.h"
#include "platform/Files.h"
#include "storage/IGStream.h"
#include "storage/IGStreamMng.h"
#include "storage/LittleEndian.h"
#include "storage/LzssBuffers.h"
#include "storage/StreamRead.h"
#include "storage/VeskLZSS.h"

// The 16 bytes that follow "GFNT" in a font file; ReadFontFile compares them and SaveFontFile
// writes them.
const uint8_t kGfntFormatGuid[16] = {0x50, 0x31, 0x54, 0x07, 0xE5, 0x28, 0xB1, 0x42,
                                     0xAD, 0x29, 0x6E, 0x73, 0xE4, 0x34, 0x49, 0xC5};

namespace {

// The header is "GFNT", the 16 format bytes, the glyph count and the data size, four bytes each: 4
// + 16 + 4 + 4 = 28.
constexpr uint32_t kHeaderSize = 28;
// A record is six 16-bit fields (code, advance, cell height, ascent, black box left and width), a
// 32-bit offset into the data area, a 16-bit stored size and 16-bit flags: 12 + 4 + 2 + 2 = 20.
constexpr uint32_t kRecordSize = 20;
// The largest oversampled cell height a Windows font is made with.
constexpr int64_t kMaxScaledHeight = 4096;

// The unit matrix for GetGlyphOutlineA: each FIXED is {fraction, integer}, so {0, 1} is 1.0, and
// the glyph is neither scaled nor turned.
const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// Appends in the byte order of PutU16 and PutU32, the same order GetU16 and GetU32 read back when
// loading.
void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    uint8_t b[2];
    PutU16(b, x);
    v.insert(v.end(), b, b + 2);
}
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    uint8_t b[4];
    PutU32(b, x);
    v.insert(v.end(), b, b + 4);
}

// The second byte of a two-byte code page 932 character; SaveFontFile pairs it with IsDBCSLeadByte
// to choose the two-byte codes.
bool IsTrailByte(unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Makes the white image whose alpha is the coverage.
HRESULT MakeCoverageImage(const std::vector<uint8_t>& coverage, int32_t width, int32_t height, IGBg** out)
{
    ref_ptr<IGBg> image;
    if (FAILED(CreateInstance(CLSID_VeskBg, &image)) || !image.IsValid())
        return VESK_E_FAIL;
    if (FAILED(image->Create(width, height, true, false)))
        return VESK_E_FAIL;
    // coverage must hold width x height bytes, row by row. Each pixel is white with the coverage
    // byte as alpha, so 128 gives 0x80FFFFFF.
    uint32_t* const* rows = image->GetRowTable();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            rows[y][x] = uint32_t(coverage[size_t(y) * width + x]) << 24 | 0xFFFFFFu;
    return image.CopyTo(out);
}

HRESULT MakeCoverageBuffer(const std::vector<uint8_t>& coverage, IGBuffer** out)
{
    ref_ptr<IGBuffer> buffer = CreateBuffer();
    if (!buffer.IsValid() || FAILED(buffer->SetSize(uint32_t(coverage.size()))))
        return VESK_E_FAIL;
    // An empty coverage makes an empty buffer without touching its data pointer.
    if (!coverage.empty())
        std::memcpy(buffer->GetData(), coverage.data(), coverage.size());
    return buffer.CopyTo(out);
}

void LogFontFileOnce(HFONT font)
{
    // Each distinct description is written once for the life of the process; an empty one is never
    // written.
    static std::set<std::string> logged;
    const std::string line = DescribeFontFile(font);
    if (!line.empty() && logged.insert(line).second)
        WriteLog(DeviceLog, "%s", line.c_str());
}

} // namespace

ref_ptr<IGFont> CreateFontObject()
{
    ref_ptr<IGFont> font;
    CreateInstance(CLSID_VeskFont, &font);
    return font;
}

VeskFont::VeskFont()
{
    Reset();
}

VeskFont::~VeskFont()
{
    ReleaseWindowsFont();
}

// The saved font is selected back before the DC and the font are deleted, as GDI requires for a
// font still selected into a DC. Nulling the handles makes a second call do nothing.
void VeskFont::ReleaseWindowsFont()
{
    if (m_dc) {
        SelectObject(m_dc, m_oldFont);
        DeleteDC(m_dc);
    }
    if (m_font)
        DeleteObject(m_font);
    m_dc = nullptr;
    m_font = nullptr;
    m_oldFont = nullptr;
}

// Empties every glyph source: the Windows font, the file data and its index, and the picture
// glyphs. It also sets the LOGFONT to a Shift-JIS default with scale 4. The face is copied with
// LF_FACESIZE - 1 into a zeroed structure, so it stays NUL-terminated.
void VeskFont::Reset()
{
    ReleaseWindowsFont();
    m_glyphBuffer.clear();
    m_glyphBuffer.shrink_to_fit();
    m_glyphRowSize = 0;
    m_fileData.clear();
    m_fileData.shrink_to_fit();
    m_index.clear();
    m_index.shrink_to_fit();
    m_logFont = LOGFONTA{};
    m_logFont.lfHeight = 1;
    m_logFont.lfWidth = 1;
    m_logFont.lfWeight = 400;
    m_logFont.lfCharSet = SHIFTJIS_CHARSET;
    m_logFont.lfOutPrecision = 7;
    m_logFont.lfClipPrecision = 0;
    m_logFont.lfQuality = 2;
    m_logFont.lfPitchAndFamily = 49;
    std::strncpy(m_logFont.lfFaceName, "ＭＳ ゴシック", LF_FACESIZE - 1);
    m_metrics = TEXTMETRICA{};
    m_ascent = 0;
    m_scale = 4;
    m_gaiji.clear();
    m_cell = {0, 0};
    m_fileFont = false;
}

HRESULT VeskFont::CreateFromFace(int32_t height, const char* face, int32_t scale)
{
    Reset();
    if (face) {
        std::memset(m_logFont.lfFaceName, 0, LF_FACESIZE);
        std::strncpy(m_logFont.lfFaceName, face, LF_FACESIZE - 1);
    }
    // A copy is passed because CreateFromLogFont resets m_logFont before reading its argument;
    // passing m_logFont itself would bring back the default face.
    const LOGFONTA font = m_logFont;
    return CreateFromLogFont(height, &font, scale);
}

HRESULT VeskFont::CreateFromLogFont(int32_t height, const LOGFONTA* font, int32_t scale)
{
    Reset();
    // A scale below 1 would divide by zero, and a height below 1 (reachable
    // through a saved text size adjustment) or a huge one makes no usable
    // font: refused with the font left reset.
    if (scale < 1 || height < 1 || int64_t(height) * scale > kMaxScaledHeight)
        return VESK_E_FAIL;
    m_scale = scale;
    if (font)
        m_logFont = *font;
    // lfWidth 0 lets Windows pick the width for the height. The height is oversampled by scale, so
    // height 24 with scale 4 asks for 96; height 1100 with scale 4 (4400) was refused above.
    m_logFont.lfWidth = 0;
    m_logFont.lfHeight = height * scale;
    m_font = CreateFontIndirectA(&m_logFont);
    if (!m_font) {
        Reset();
        return VESK_E_FAIL;
    }
    LogFontFileOnce(m_font);
    m_dc = CreateCompatibleDC(nullptr);
    m_oldFont = SelectObject(m_dc, m_font);
    GetTextMetricsA(m_dc, &m_metrics);
    m_cell.cy = height;
    // The cell is the widest character divided by the scale, rounded up: tmMaxCharWidth 97 with
    // scale 4 gives 25. Rows of the 1-bit glyph buffer are padded to 32 bits, so 4 x 25 = 100 bits
    // round up to 128, or 16 bytes. The buffer holds scale x height such rows.
    m_cell.cx = (m_metrics.tmMaxCharWidth + scale - 1) / scale;
    m_glyphRowSize = uint32_t(((scale * m_cell.cx + 31) / 32) * 4);
    m_glyphBuffer.assign(size_t(m_glyphRowSize) * scale * height, 0);
    m_ascent = m_metrics.tmAscent;
    return S_OK;
}

bool VeskFont::CanRender(int32_t code)
{
    // False for file fonts; a Windows font with another character set renders only single-byte
    // codes.
    return !m_fileFont && (m_logFont.lfCharSet == SHIFTJIS_CHARSET || code <= 255);
}

HRESULT VeskFont::SetGaiji(uint16_t code, IGBg* image, const GlyphMetrics* metrics)
{
    // A null image removes the picture for the code. Without metrics, a w x h picture gets advance
    // w, cell h, ascent h - 2 and a black box starting at 1 that is w - 2 wide, so 24 x 24 gives
    // {24, 24, 22, 1, 22}. A code set twice keeps the later picture.
    if (!image) {
        m_gaiji.erase(code);
        return S_OK;
    }
    int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    Gaiji entry;
    entry.metrics = metrics ? *metrics
                            : GlyphMetrics{int16_t(w), int16_t(h), int16_t(h - 2), 1, int16_t(w - 2)};
    entry.image = ref_ptr<IGBg>(image);
    m_gaiji[code] = entry;
    return S_OK;
}

HRESULT VeskFont::LoadFontFile(const char* path)
{
    IGStreamMng* streams = VeskIfSingleton<IGStreamMng>::GetOrCreate(CLSID_VeskStreamMng, CLSID_VeskStreamMng);
    ref_ptr<IGStream> stream;
    // Every failure resets the font, so a failed load never leaves the previous font in place.
    if (!streams || !path || FAILED(streams->Open(path, stream.ReleaseAndGetAddressOf())) || !stream.IsValid()) {
        Reset();
        return VESK_E_FAIL;
    }
    return LoadFontFile(stream.Get());
}

HRESULT VeskFont::LoadFontFile(IGStream* stream)
{
    Reset();
    if (!stream)
        return VESK_E_FAIL;
    try {
        // ReadFontFile assigns the members only after every record has passed, so after a failed
        // read the font stays as Reset left it.
        return ReadFontFile(stream);
    } catch (const std::bad_alloc&) {
        // A font file the memory cannot hold is refused like a damaged one.
        Reset();
        return E_OUTOFMEMORY;
    }
}

HRESULT VeskFont::ReadFontFile(IGStream* stream)
{
    // The header and sizes are measured from the current position, so a font stored further into a
    // stream reads the same way.
    const uint64_t size = stream->GetSize();
    const uint64_t start = stream->Tell();
    const uint64_t available = size > start ? size - start : 0;
    uint8_t header[kHeaderSize];
    if (available < kHeaderSize || stream->Read(header, kHeaderSize) != kHeaderSize)
        return VESK_E_FAIL;
    if (std::memcmp(header, "GFNT", 4) != 0 || std::memcmp(header + 4, kGfntFormatGuid, 16) != 0)
        return VESK_E_FAIL;
    // Both counts are 32-bit values held in 64 bits, so count x 20 + dataSize cannot wrap before
    // the comparisons.
    const uint64_t count = GetU32(header + 20);
    const uint64_t dataSize = GetU32(header + 24);
    // Counts are checked against what the stream says it holds, and then
    // read in pieces: a stream's size is a claim too, and memory follows
    // the bytes that really arrive.
    if (kHeaderSize + count * kRecordSize + dataSize > available)
        return VESK_E_FAIL;
    if (count * kRecordSize + dataSize > kMaxFontFileBytes) {
        LogStreamTooLarge(stream, "font", std::to_string(count * kRecordSize + dataSize) + " bytes of glyphs",
                          kMaxFontFileBytes);
        return VESK_E_FAIL;
    }
    std::vector<uint8_t> records;
    if (ReadClaimedBytes(stream, uint32_t(count * kRecordSize), &records) != count * kRecordSize)
        return VESK_E_FAIL;
    records.resize(size_t(count * kRecordSize));
    std::vector<uint8_t> data;
    if (ReadClaimedBytes(stream, uint32_t(dataSize), &data) != dataSize)
        return VESK_E_FAIL;
    data.resize(size_t(dataSize));

    std::vector<VeskFontFileIndex> index;
    index.reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* r = records.data() + i * kRecordSize;
        VeskFontFileIndex e;
        e.code = GetU16(r);
        e.advance = int16_t(GetU16(r + 2));
        e.cellHeight = int16_t(GetU16(r + 4));
        e.ascent = int16_t(GetU16(r + 6));
        e.blackBoxLeft = int16_t(GetU16(r + 8));
        e.blackBoxWidth = int16_t(GetU16(r + 10));
        e.offset = GetU32(r + 12);
        e.storedSize = GetU16(r + 16);
        e.flags = GetU16(r + 18);
        // A record must lie inside the data area and describe a real cell;
        // raw data must hold the whole cell.
        if (uint64_t(e.offset) + e.storedSize > dataSize || e.advance < 1 || e.cellHeight < 1)
            return VESK_E_FAIL;
        // Every request of a glyph allocates its cell: a compressed record
        // whose cell is more than its data can decode to (a few bytes
        // claiming 32767 x 32767) would cost up to 1 GiB each time.
        const uint64_t cell = uint64_t(e.advance) * uint64_t(e.cellHeight);
        // Flag bit 0 marks LZSS data. A raw 24 x 24 glyph needs a stored size of at least 576; a
        // compressed one needs a stored size that MostDecoded says can expand to 576.
        if (!(e.flags & 1) && e.storedSize < cell)
            return VESK_E_FAIL;
        if ((e.flags & 1) && cell > VeskLZSS::MostDecoded(e.storedSize))
            return VESK_E_FAIL;
        // Code 0 marks no glyph.
        if (e.code != 0)
            index.push_back(e);
    }
    // Sorted by code; of records sharing a code the last one counts.
    std::stable_sort(index.begin(), index.end(),
                     [](const VeskFontFileIndex& a, const VeskFontFileIndex& b) { return a.code < b.code; });
    // Sorting is stable, so records sharing a code keep their file order, and the last of each run
    // is the one kept: codes 5a, 3, 5b sort to 3, 5a, 5b and leave 3 and 5b.
    size_t kept = 0;
    for (size_t i = 0; i < index.size(); ++i) {
        if (i + 1 < index.size() && index[i + 1].code == index[i].code)
            continue;
        index[kept++] = index[i];
    }
    index.resize(kept);
    m_fileData = std::move(data);
    m_index = std::move(index);
    m_fileFont = true;
    return S_OK;
}

std::vector<VeskFontFileIndex> VeskFont::GetFileIndex() const
{
    return m_index;
}

HRESULT VeskFont::FileGlyph(int32_t code, std::vector<uint8_t>* coverage, GlyphMetrics* metrics)
{
    if (code <= 0 || code > 0xFFFF)
        return VESK_E_FAIL;
    // Binary search works because loading leaves the index sorted by code without repeats.
    const auto found = std::lower_bound(m_index.begin(), m_index.end(), code,
                                        [](const VeskFontFileIndex& e, int32_t c) { return e.code < c; });
    if (found == m_index.end() || found->code != code)
        return VESK_E_FAIL;
    const VeskFontFileIndex& e = *found;
    *metrics = {e.advance, e.cellHeight, e.ascent, e.blackBoxLeft, e.blackBoxWidth};
    if (!coverage)
        return S_OK;
    const uint32_t raw = uint32_t(e.advance) * uint32_t(e.cellHeight);
    const uint8_t* stored = m_fileData.data() + e.offset;
    if (e.flags & 1) {
        // Compressed data must decode to exactly advance x height bytes. Raw data is the first
        // advance x height bytes of its stored area, which loading checked.
        ref_ptr<IGBuffer> decoded = LzssDecompressToBuffer(stored, e.storedSize, raw);
        if (!decoded.IsValid() || decoded->GetSize() != raw)
            return VESK_E_FAIL;
        coverage->assign(decoded->GetData(), decoded->GetData() + raw);
    } else {
        coverage->assign(stored, stored + raw);
    }
    return S_OK;
}

HRESULT VeskFont::WindowsGlyph(int32_t code, bool wantPixels, std::vector<uint8_t>* coverage,
                               GlyphMetrics* metrics)
{
    if (!m_dc || code < 0)
        return VESK_E_FAIL;
    const int32_t s = m_scale;
    GLYPHMETRICS gm{};
    // Metrics need only GGO_METRICS. Pixels need GGO_BITMAP, whose first call without a buffer
    // returns the size the bitmap needs.
    if (!wantPixels) {
        if (GetGlyphOutlineA(m_dc, UINT(code), GGO_METRICS, &gm, 0, nullptr, &kIdentity) == GDI_ERROR)
            return VESK_E_FAIL;
    } else {
        const DWORD size = GetGlyphOutlineA(m_dc, UINT(code), GGO_BITMAP, &gm, 0, nullptr, &kIdentity);
        if (size == GDI_ERROR)
            return VESK_E_FAIL;
        // Output columns are oversampled ones divided by the scale and rounded to the nearest:
        // gmCellIncX 50 with scale 4 gives (50 + 2) / 4 = 13. The height is the cell height.
        const int32_t w = (gm.gmCellIncX + s / 2) / s;
        const int32_t h = m_cell.cy;
        if (w <= 0 || h <= 0)
            return VESK_E_FAIL;
        coverage->assign(size_t(w) * h, 0);
        // A size of 0 is a glyph with no black pixels, such as a space, and its coverage stays all
        // 0.
        if (size != 0) {
            const DWORD got = GetGlyphOutlineA(m_dc, UINT(code), GGO_BITMAP, &gm, DWORD(m_glyphBuffer.size()),
                                               m_glyphBuffer.data(), &kIdentity);
            if (got == 0 || got == GDI_ERROR)
                return VESK_E_FAIL;
            const int32_t bw = int32_t(gm.gmBlackBoxX), bh = int32_t(gm.gmBlackBoxY);
            // Bitmap rows are padded to 32 bits, and the pixels run from the high bit of each
            // byte.
            const int32_t pitch = ((bw + 31) / 32) * 4;
            // Each output pixel sums its scale x scale 1-bit samples at 256 / (scale x scale)
            // each. With scale 4 a sample counts 16, and a full cell sums to 256, stored as 255;
            // with scale 3 a sample counts 28, for at most 252.
            const int32_t weight = 256 / (s * s);
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    int32_t sum = 0;
                    for (int32_t sy = 0; sy < s; ++sy) {
                        // The bitmap's top row lies gmptGlyphOrigin.y above the baseline and the
                        // cell's top lies m_ascent above it, so oversampled cell row r is bitmap
                        // row r + origin.y - ascent. With ascent 88 and origin.y 80, bitmap row 0
                        // is cell row 8. Rows and columns outside the black box add nothing.
                        const int32_t row = y * s + sy + gm.gmptGlyphOrigin.y - m_ascent;
                        if (row < 0 || row >= bh)
                            continue;
                        const uint8_t* bits = m_glyphBuffer.data() + size_t(row) * pitch;
                        for (int32_t sx = 0; sx < s; ++sx) {
                            const int32_t col = x * s + sx - gm.gmptGlyphOrigin.x;
                            if (col >= 0 && col < bw && (bits[col >> 3] & (0x80 >> (col & 7))))
                                sum += weight;
                        }
                    }
                    (*coverage)[size_t(y) * w + x] = uint8_t(sum > 255 ? 255 : sum);
                }
            }
        }
    }
    // Each metric is the oversampled value divided by the scale and rounded to the nearest: ascent
    // 90 with scale 4 gives 23.
    metrics->advance = int16_t((gm.gmCellIncX + s / 2) / s);
    metrics->cellHeight = int16_t(m_cell.cy);
    metrics->ascent = int16_t((m_metrics.tmAscent + s / 2) / s);
    metrics->blackBoxLeft = int16_t((gm.gmptGlyphOrigin.x + s / 2) / s);
    metrics->blackBoxWidth = int16_t((int32_t(gm.gmBlackBoxX) + s / 2) / s);
    return S_OK;
}

HRESULT VeskFont::RenderOutlineGlyph(int32_t code, IGBg** image, IGBuffer** bits, GlyphMetrics* metrics)
{
    GlyphMetrics m{};
    // Picture glyphs come first, for Windows and file fonts alike; codes outside 16 bits never
    // match one. The bits of a picture are its alpha bytes, row by row.
    if (code >= 0 && code <= 0xFFFF) {
        auto it = m_gaiji.find(uint16_t(code));
        if (it != m_gaiji.end()) {
            IGBg* picture = it->second.image.Get();
            if (bits) {
                int32_t w = 0, h = 0;
                picture->GetSize(&w, &h);
                std::vector<uint8_t> alpha(size_t(w) * h);
                uint32_t* const* rows = picture->GetRowTable();
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x)
                        alpha[size_t(y) * w + x] = uint8_t(rows[y][x] >> 24);
                if (FAILED(MakeCoverageBuffer(alpha, bits)))
                    return VESK_E_FAIL;
            }
            if (image)
                it->second.image.CopyTo(image);
            if (metrics)
                *metrics = it->second.metrics;
            return S_OK;
        }
    }
    std::vector<uint8_t> coverage;
    // Pixels are made only when an image or bits are asked for; otherwise only the metrics are
    // read.
    const bool wantPixels = image || bits;
    HRESULT hr = m_fileFont ? FileGlyph(code, wantPixels ? &coverage : nullptr, &m)
                            : WindowsGlyph(code, wantPixels, &coverage, &m);
    if (FAILED(hr))
        return hr;
    if (bits && FAILED(MakeCoverageBuffer(coverage, bits)))
        return VESK_E_FAIL;
    // The image is advance x cell height, the size the coverage was made at in both sources. When
    // the image fails, bits already handed out are released, so the caller gets neither.
    if (image && FAILED(MakeCoverageImage(coverage, m.advance, m.cellHeight, image))) {
        if (bits && *bits) {
            (*bits)->Release();
            *bits = nullptr;
        }
        return VESK_E_FAIL;
    }
    if (metrics)
        *metrics = m;
    return S_OK;
}

HRESULT VeskFont::GetGlyphImage(int32_t code, IGBg** image, GlyphMetrics* metrics)
{
    return RenderOutlineGlyph(code, image, nullptr, metrics);
}

HRESULT VeskFont::GetGlyphBits(int32_t code, IGBuffer** bits, GlyphMetrics* metrics)
{
    return RenderOutlineGlyph(code, nullptr, bits, metrics);
}

HRESULT VeskFont::SaveFontFile(const char* path, bool flag)
{
    // A true flag is refused. The file takes whatever GetGlyphBits gives, picture glyphs included.
    if (flag || !path)
        return VESK_E_FAIL;
    std::vector<uint8_t> index;
    std::vector<uint8_t> data;
    uint32_t count = 0;
    auto addCode = [&](uint32_t code) -> bool {
        ref_ptr<IGBuffer> bits;
        GlyphMetrics m{};
        if (FAILED(GetGlyphBits(int32_t(code), bits.ReleaseAndGetAddressOf(), &m)) || !bits.IsValid())
            return true; // a character without a glyph is left out
        const uint32_t raw = bits->GetSize();
        ref_ptr<IGBuffer> packed = LzssCompressToBuffer(bits->GetData(), raw);
        // Compressed data is kept only when it is smaller than 80 % of the raw data: 576 raw bytes
        // must pack to under 460.
        const bool compressed = packed.IsValid() && packed->GetSize() < (uint64_t(raw) * 8) / 10;
        const uint8_t* stored = compressed ? packed->GetData() : bits->GetData();
        const uint32_t storedSize = compressed ? packed->GetSize() : raw;
        // The record keeps the size in 16 bits, the offset in 32: a glyph
        // that does not fit fails the save rather than writing a file that
        // reads back wrong.
        if (storedSize > 0xFFFF || uint64_t(data.size()) + storedSize > 0xFFFFFFFFu)
            return false;
        // Glyphs are written in ascending code order, one record each, so a loaded file is already
        // sorted and has no repeats.
        Put16(index, uint16_t(code));
        Put16(index, uint16_t(m.advance));
        Put16(index, uint16_t(m.cellHeight));
        Put16(index, uint16_t(m.ascent));
        Put16(index, uint16_t(m.blackBoxLeft));
        Put16(index, uint16_t(m.blackBoxWidth));
        Put32(index, uint32_t(data.size()));
        Put16(index, uint16_t(storedSize));
        Put16(index, compressed ? 1 : 0);
        data.insert(data.end(), stored, stored + storedSize);
        ++count;
        return true;
    };
    // Single-byte codes are 0x20 to 0xFF except 0x7F. The two-byte codes are those whose high byte
    // IsDBCSLeadByte accepts and whose low byte IsTrailByte accepts.
    for (uint32_t code = 1; code <= 255; ++code) {
        if (code < 0x20 || code == 0x7F)
            continue;
        if (!addCode(code))
            return VESK_E_FAIL;
    }
    for (uint32_t code = 256; code <= 65534; ++code) {
        if (!IsDBCSLeadByte(BYTE(code >> 8)) || !IsTrailByte(code & 0xFF))
            continue;
        if (!addCode(code))
            return VESK_E_FAIL;
    }
    // A font that gives no glyph makes no file.
    if (count == 0 || data.empty())
        return VESK_E_FAIL;
    std::vector<uint8_t> file;
    file.reserve(kHeaderSize + index.size() + data.size());
    file.insert(file.end(), {'G', 'F', 'N', 'T'});
    file.insert(file.end(), kGfntFormatGuid, kGfntFormatGuid + 16);
    Put32(file, count);
    Put32(file, uint32_t(data.size()));
    file.insert(file.end(), index.begin(), index.end());
    file.insert(file.end(), data.begin(), data.end());
    // The whole file is written by one FileReplace call, and success returns 1.
    return FileReplace(path, file.data(), file.size()) ? 1 : VESK_E_FAIL;
}
