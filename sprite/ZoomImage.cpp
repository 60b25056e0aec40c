/*
 * Builds resized copies of pictures. BuildZoomImage cuts the source part into a 3 x 3 grid by four
 * border widths, and cuts the target into the same grid. CopyCell then copies each cell, either
 * scaled to the target cell or tiled and cut at the cell edge. BuildZoomImageFromInfo reads those
 * borders and the two stretch words from the picture's "%zoom" layer entry, and the Create
 * wrappers return the result as a ref_ptr. ShrinkImage instead averages a block of source pixels
 * into each target pixel.
 */
#include "sprite/ZoomImage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "sprite/VeskBgInfo.h"

namespace {

// SplitZoomOption keeps at most this many characters per word and cuts longer text at this limit.
constexpr size_t kWordWidth = 1023;

// Returns an empty ref_ptr when the class cannot be made or Create fails, so callers only test
// IsValid.
ref_ptr<IGBg> NewImage(int width, int height, bool hasAlpha)
{
    ref_ptr<IGBg> image;
    if (FAILED(CreateInstance(CLSID_VeskBg, &image)) || !image.IsValid())
        return ref_ptr<IGBg>();
    if (FAILED(image->Create(width, height, hasAlpha, false)))
        return ref_ptr<IGBg>();
    return image;
}

// One cell of the grid: a source rectangle and where it goes.
void CopyCell(IGBg* target, IGBg* source, int64_t sx0, int64_t sy0, int64_t sx1, int64_t sy1, int64_t dx0,
              int64_t dy0, int64_t dx1, int64_t dy1, bool stretch)
{
    // Differences are taken in 64 bits, so borders near the int32 limits cannot overflow here.
    const int64_t sw = sx1 - sx0;
    const int64_t sh = sy1 - sy0;
    const int64_t dw = dx1 - dx0;
    const int64_t dh = dy1 - dy0;
    // An empty cell on either side cannot be drawn (and could not tile).
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    // Borders from a damaged file can put a cell outside the int32 range.
    for (int64_t v : {sx0, sx1, sy0, sy1, dx0, dx1, dy0, dy1}) {
        if (v < INT32_MIN || v > INT32_MAX)
            return;
    }
    const RECT src{int32_t(sx0), int32_t(sy0), int32_t(sx1), int32_t(sy1)};
    const RECT cell{int32_t(dx0), int32_t(dy0), int32_t(dx1), int32_t(dy1)};
    // Blt with a size scales the whole source rectangle to dw x dh at the cell's corner, cut to
    // the cell.
    if (stretch) {
        const SIZE size{int32_t(dw), int32_t(dh)};
        target->Blt(source, cell.left, cell.top, 255, &src, &size, &cell, BltNormal);
        return;
    }
    // Tiles step by the source size from the cell's corner, and the cell rectangle cuts the last
    // ones. For example, sw 10 in a cell 25 wide gives blits at 0, 10 and 20, with the last one
    // showing 5 columns. The loop ends because sw and sh are above 0.
    for (int64_t y = dy0; y < dy1; y += sh) {
        for (int64_t x = dx0; x < dx1; x += sw)
            target->Blt(source, int32_t(x), int32_t(y), 255, &src, nullptr, &cell, BltNormal);
    }
}

} // namespace

// On success *out gets the image with one added reference for the caller. On failure *out is not
// written.
HRESULT BuildZoomImage(IGBg* source, const RECT* part, int width, int height, int left, int top, int right,
                       int bottom, bool stretchEdges, bool stretchCentre, IGBg** out)
{
    if (source == nullptr || width < 1 || height < 1 || out == nullptr)
        return VESK_E_FAIL;
    ref_ptr<IGBg> image = NewImage(width, height, source->HasAlpha());
    if (!image.IsValid())
        return VESK_E_FAIL;
    // Grid lines for a part 0..30 with left = right = 10 and width 100: sx {0, 10, 20, 30} and dx
    // {0, 10, 90, 100}, so the centre maps 10 source columns onto 80.
    const RECT whole = *source->GetRect();
    const RECT p = part != nullptr ? *part : whole;
    const int64_t sx[4] = {p.left, int64_t(p.left) + left, int64_t(p.right) - right, p.right};
    const int64_t sy[4] = {p.top, int64_t(p.top) + top, int64_t(p.bottom) - bottom, p.bottom};
    const int64_t dx[4] = {0, left, int64_t(width) - right, width};
    const int64_t dy[4] = {0, top, int64_t(height) - bottom, height};
    IGBg* t = image.Get();
    // cell(i, j) copies grid column i, row j, from the source lines to the target lines.
    auto cell = [&](int i, int j, bool stretch) {
        CopyCell(t, source, sx[i], sy[j], sx[i + 1], sy[j + 1], dx[i], dy[j], dx[i + 1], dy[j + 1], stretch);
    };
    // Corners unscaled.
    cell(0, 0, false);
    // A corner whose target cell matches its source is drawn once. A smaller target cell cuts the
    // corner, and a larger one repeats it.
    cell(2, 0, false);
    cell(0, 2, false);
    cell(2, 2, false);
    // Edges: top, bottom, left, right.
    cell(1, 0, stretchEdges);
    cell(1, 2, stretchEdges);
    cell(0, 1, stretchEdges);
    cell(2, 1, stretchEdges);
    // The centre has its own flag, so edges can stretch while the centre tiles, or the other way
    // round.
    cell(1, 1, stretchCentre);
    *out = image.Get();
    (*out)->AddRef();
    return S_OK;
}

// For example, "true;  false x" gives "true" and "false". Text without a ';' sets only the first
// word.
void SplitZoomOption(const char* option, std::string* first, std::string* second)
{
    first->clear();
    second->clear();
    if (option == nullptr)
        return;
    const char* p = option;
    size_t n = 0;
    while (p[n] != '\0' && p[n] != ';' && n < kWordWidth)
        ++n;
    if (n == 0)
        return; // "%[^;]" matches nothing: neither word is set
    first->assign(p, n);
    p += n;
    if (*p != ';')
        return;
    ++p;
    // Leading blanks are skipped, as %s does.
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    n = 0;
    while (p[n] != '\0' && !std::isspace(static_cast<unsigned char>(p[n])) && n < kWordWidth)
        ++n;
    second->assign(p, n);
}

// Only a five-letter word can be "false". An empty or missing word therefore asks for stretching.
bool ZoomWordStretches(const std::string& word)
{
    static const char kFalse[] = "false";
    if (word.size() != 5)
        return true;
    for (size_t i = 0; i < 5; ++i) {
        if (std::tolower(static_cast<unsigned char>(word[i])) != kFalse[i])
            return true;
    }
    return false;
}

HRESULT BuildZoomImageFromInfo(IGBg* source, const RECT* part, int width, int height, IGBg** out)
{
    if (source == nullptr)
        return VESK_E_FAIL;
    IGCDBNode* info = source->GetInfo();
    if (info == nullptr)
        return VESK_E_FAIL;
    ref_ptr<IGCDBNode> hold(info);
    IGCDBData* data = info->GetData("LayerInfo/%zoom/0/rect");
    // Without a long-array rect, all borders are 0 and both flags stretch, so the whole part is
    // scaled to the size.
    if (data == nullptr || data->GetType() != CDB_TYPE_LONG_ARRAY)
        return BuildZoomImage(source, part, width, height, 0, 0, 0, 0, true, true, out);
    RECT zoom{0, 0, 0, 0};
    // The entry's left and top are border widths. Its right and bottom are coordinates, turned
    // into widths below.
    GetImageLayerRect(source, "%zoom", 0, &zoom);
    std::string first, second;
    IGCDBData* option = info->GetData("LayerInfo/%zoom/0/option");
    if (option != nullptr && option->GetType() == CDB_TYPE_STRING)
        SplitZoomOption(static_cast<IGCDBDataString*>(option)->Get(), &first, &second);
    // A width or height read as 0 falls back to the picture's pixel size.
    int64_t w = ReadInfoLong(info, "PgxInfo/width");
    int64_t h = ReadInfoLong(info, "PgxInfo/height");
    int32_t sw = 0, sh = 0;
    source->GetSize(&sw, &sh);
    if (w == 0)
        w = sw;
    if (h == 0)
        h = sh;
    // For example, w 30 and zoom.right 20 give a right border of 10.
    const int64_t right = w - zoom.right;
    const int64_t bottom = h - zoom.bottom;
    // The borders are clamped into the int range that BuildZoomImage takes.
    auto clampInt = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return BuildZoomImage(source, part, width, height, zoom.left, zoom.top, clampInt(right), clampInt(bottom),
                          ZoomWordStretches(first), ZoomWordStretches(second), out);
}

// Returns an empty ref_ptr when BuildZoomImage fails.
ref_ptr<IGBg> CreateZoomImage(IGBg* source, const RECT* part, int width, int height, int left, int top,
                              int right, int bottom, bool stretchEdges, bool stretchCentre)
{
    IGBg* made = nullptr;
    if (FAILED(BuildZoomImage(source, part, width, height, left, top, right, bottom, stretchEdges, stretchCentre,
                              &made)))
        return ref_ptr<IGBg>();
    ref_ptr<IGBg> result(made);
    made->Release();
    return result;
}

ref_ptr<IGBg> CreateZoomImageFromInfo(IGBg* source, const RECT* part, int width, int height)
{
    IGBg* made = nullptr;
    if (FAILED(BuildZoomImageFromInfo(source, part, width, height, &made)))
        return ref_ptr<IGBg>();
    ref_ptr<IGBg> result(made);
    made->Release();
    return result;
}

// Each target pixel dx covers source columns dx*W/W2 up to (dx+1)*W/W2. For W 10 and W2 4 the
// blocks are 0..2, 2..5, 5..7 and 7..10. Rows are split the same way.
HRESULT ShrinkImage(IGBg* source, const SIZE* size, IGBg** out)
{
    if (source == nullptr || size == nullptr || size->cx < 1 || size->cy < 1 || out == nullptr)
        return VESK_E_FAIL;
    // The empty-block rule reads the source's first pixel: a source without
    // pixels cannot be shrunk.
    int32_t w = 0, h = 0;
    source->GetSize(&w, &h);
    if (source->GetBits() == nullptr || w < 1 || h < 1)
        return VESK_E_FAIL;
    const bool alpha = source->HasAlpha();
    ref_ptr<IGBg> image = NewImage(size->cx, size->cy, alpha);
    if (!image.IsValid())
        return VESK_E_FAIL;
    // 64-bit values keep products such as dy * H from overflowing.
    const int64_t W = w, H = h, W2 = size->cx, H2 = size->cy;
    uint32_t* const* srcRows = source->GetRowTable();
    uint32_t* const* dstRows = image->GetRowTable();
    for (int64_t dy = 0; dy < H2; ++dy) {
        const int64_t y0 = dy * H / H2;
        const int64_t y1 = (dy + 1) * H / H2;
        for (int64_t dx = 0; dx < W2; ++dx) {
            const int64_t x0 = dx * W / W2;
            const int64_t x1 = (dx + 1) * W / W2;
            uint32_t pixel;
            // An empty block occurs when enlarging: W 2 and W2 4 give dx 0 the columns 0..0. That
            // pixel copies the source pixel at x0, y0.
            if (x0 >= x1 || y0 >= y1) {
                pixel = srcRows[y0 < H ? y0 : H - 1][x0 < W ? x0 : W - 1];
            } else {
                uint64_t b = 0, g = 0, r = 0, a = 0;
                for (int64_t y = y0; y < y1; ++y) {
                    const uint32_t* row = srcRows[y];
                    for (int64_t x = x0; x < x1; ++x) {
                        const uint32_t v = row[x];
                        b += v & 0xFF;
                        g += (v >> 8) & 0xFF;
                        r += (v >> 16) & 0xFF;
                        a += v >> 24;
                    }
                }
                // The count is above 0 here, because both ranges are non-empty.
                const uint64_t count = uint64_t((x1 - x0) * (y1 - y0));
                // Each channel is averaged separately and truncated, so blue 0x10 and 0x11 give
                // 0x10. Without alpha the top byte stays 0.
                pixel = uint32_t(b / count) | uint32_t(g / count) << 8 | uint32_t(r / count) << 16;
                if (alpha)
                    pixel |= uint32_t(a / count) << 24;
            }
            dstRows[dy][dx] = pixel;
        }
    }
    *out = image.Get();
    (*out)->AddRef();
    return S_OK;
}
