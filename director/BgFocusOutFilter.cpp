// The focus-out blur. Every disc row is a run of columns, so the sum over
// the disc is taken from per-row running sums of the toned channels: the
// cost per pixel follows the disc's height, and a disc that reaches past
// any edge of the image (also of an image smaller than the disc) is cut to
// the image row by row, so only inside pixels are counted.
#include "director/BgFocusOutFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"

HRESULT BgFilter::Apply(IGBg*)
{
    return S_OK;
}

int32_t BgFocusOutFilter::ToneValue(int32_t v)
{
    const int32_t c = ((v * v * v / 120) / 120) / 120;
    double t = c + 1.05 * v;
    if (v < 80)
        t = std::max(0.0, t - double(((80 - v) * (80 - v) / 10) / 10));
    else if (v >= 160)
        t += double(((v - 160) * (v - 160) / 10) / 10);
    return int32_t(t);
}

HRESULT BgFocusOutFilter::Apply(IGBg* destination)
{
    if (destination == nullptr || !m_source.IsValid() || m_source->GetBits() == nullptr)
        return E_FAIL;
    int32_t w = 0;
    int32_t h = 0;
    m_source->GetSize(&w, &h);
    if (w <= 0 || h <= 0 || FAILED(destination->Create(w, h, false, false)) || destination->GetBits() == nullptr)
        return E_FAIL;
    if (m_radius == 0)
        return destination->Blt(m_source.Get(), 0, 0, 255, nullptr, nullptr, nullptr, BltNormal);

    int32_t tone[256];
    for (int32_t v = 0; v < 256; ++v)
        tone[v] = ToneValue(v);

    // The disc: for every row dy, the columns -half..half with
    // dx * dx + dy * dy < r * r (strictly inside).
    const int64_t r = std::min<int64_t>(std::llabs(int64_t(m_radius)), 1 << 20);
    const int64_t rr = r * r;
    std::vector<int32_t> half;  // index dy + r; -1: the row is empty
    for (int64_t dy = -r; dy <= r; ++dy) {
        const int64_t room = rr - dy * dy;  // dx * dx < room
        int64_t dx = -1;
        if (room > 0) {
            dx = int64_t(std::sqrt(double(room)));
            while (dx * dx >= room)
                --dx;
            while ((dx + 1) * (dx + 1) < room)
                ++dx;
        }
        half.push_back(int32_t(dx));
    }

    // Running sums of the toned channels per source row: row y, column x
    // holds the sums of columns 0..x-1.
    const size_t stride = size_t(w) + 1;
    std::vector<uint32_t> sums(size_t(h) * stride * 3);
    uint32_t* const* src = m_source->GetRowTable();
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = &sums[size_t(y) * stride * 3];
        uint32_t sr = 0, sg = 0, sb = 0;
        row[0] = row[1] = row[2] = 0;
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = src[y][x];
            sr += uint32_t(tone[(p >> 16) & 0xFF]);
            sg += uint32_t(tone[(p >> 8) & 0xFF]);
            sb += uint32_t(tone[p & 0xFF]);
            row[size_t(x + 1) * 3] = sr;
            row[size_t(x + 1) * 3 + 1] = sg;
            row[size_t(x + 1) * 3 + 2] = sb;
        }
    }

    uint32_t* const* dst = destination->GetRowTable();
    for (int32_t y = 0; y < h; ++y) {
        const int64_t firstDy = std::max<int64_t>(-r, -int64_t(y));
        const int64_t lastDy = std::min<int64_t>(r, int64_t(h) - 1 - y);
        for (int32_t x = 0; x < w; ++x) {
            uint64_t sr = 0, sg = 0, sb = 0, n = 0;
            for (int64_t dy = firstDy; dy <= lastDy; ++dy) {
                const int32_t hw = half[size_t(dy + r)];
                if (hw < 0)
                    continue;
                const int64_t from = std::max<int64_t>(int64_t(x) - hw, 0);
                const int64_t to = std::min<int64_t>(int64_t(x) + hw + 1, w);
                if (from >= to)
                    continue;
                const uint32_t* row = &sums[size_t(y + dy) * stride * 3];
                sr += row[size_t(to) * 3] - row[size_t(from) * 3];
                sg += row[size_t(to) * 3 + 1] - row[size_t(from) * 3 + 1];
                sb += row[size_t(to) * 3 + 2] - row[size_t(from) * 3 + 2];
                n += uint64_t(to - from);
            }
            uint32_t value = 0;
            if (n != 0) {
                const uint64_t red = std::min<uint64_t>(sr / n, 255);
                const uint64_t green = std::min<uint64_t>(sg / n, 255);
                const uint64_t blue = std::min<uint64_t>(sb / n, 255);
                value = uint32_t(red << 16 | green << 8 | blue);
            }
            dst[y][x] = value;
        }
    }
    return S_OK;
}

ref_ptr<IGBg> MakeFocusOutImage(IGBg* image, int32_t radius)
{
    ref_ptr<IGBg> out;
    if (image == nullptr || FAILED(CreateInstance(CLSID_VeskBg, &out)) || !out.IsValid())
        return ref_ptr<IGBg>();
    BgFocusOutFilter filter(image, radius);
    if (FAILED(filter.Apply(out.Get())))
        return ref_ptr<IGBg>();
    return out;
}
