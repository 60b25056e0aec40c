// The focus-out blur against a brute-force disc mean written here, the tone
// table's worked values, and the bloom of a lone white pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "director/BgFocusOutFilter.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"

namespace {

ref_ptr<IGBg> NewImage(int32_t w, int32_t h)
{
    ref_ptr<IGBg> image;
    // A failed creation is recorded as a test failure; the test goes on.
    EXPECT_TRUE(SUCCEEDED(CreateInstance(CLSID_VeskBg, &image)));
    image->Create(w, h, false, false);
    return image;
}

// The independent reference: for every pixel, every offset with
// dx² + dy² < r² inside the image, each channel through the tone rule.
uint32_t Reference(IGBg* src, int32_t x, int32_t y, int32_t r)
{
    int32_t w, h;
    src->GetSize(&w, &h);
    // v = 40 gives 0 + 42 = 42, minus 1600 / 100 = 16, so 26; v = 255 gives 9 + 267.75, plus 9025
    // / 100 = 90, so 366 after truncation; both match ToneTableWorkedValues.
    auto tone = [](int32_t v) {
        const int32_t c = v * v * v / 1728000;  // same as three divisions by 120 for v < 256
        double t = c + 1.05 * v;
        if (v < 80)
            t = std::max(0.0, t - (80 - v) * (80 - v) / 100);
        if (v >= 160)
            t += (v - 160) * (v - 160) / 100;
        return int32_t(t);
    };
    // n counts only offsets inside the image, so edge pixels average fewer samples; each channel
    // mean is capped at 255 (366 becomes 255) and the result carries no alpha byte.
    uint64_t s[3] = {0, 0, 0}, n = 0;
    for (int32_t dy = -r; dy <= r; ++dy)
        for (int32_t dx = -r; dx <= r; ++dx) {
            if (dx * dx + dy * dy >= r * r)
                continue;
            const int32_t sx = x + dx, sy = y + dy;
            if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                continue;
            const uint32_t p = src->GetRowTable()[sy][sx];
            s[0] += tone((p >> 16) & 0xFF);
            s[1] += tone((p >> 8) & 0xFF);
            s[2] += tone(p & 0xFF);
            ++n;
        }
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i)
        out = out << 8 | uint32_t(std::min<uint64_t>(s[i] / n, 255));
    return out;
}

TEST(BgFocusOutFilter, ToneTableWorkedValues)
{
    const int32_t v[] = {0, 40, 128, 200, 255};
    const int32_t t[] = {0, 26, 135, 230, 366};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(BgFocusOutFilter::ToneValue(v[i]), t[i]) << v[i];
}

TEST(BgFocusOutFilter, EqualsTheBruteForceMeanOnSeededImages)
{
    // A fixed seed keeps the random images the same on every run.
    std::mt19937 random(20261212);
    const int32_t sizes[][2] = {{1, 1}, {2, 3}, {7, 5}, {8, 15}, {16, 16}, {17, 9}, {40, 30}, {3, 40}};
    for (const auto& size : sizes)
        for (int32_t r : {1, 7, 0}) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " radius " << r);
            ref_ptr<IGBg> src = NewImage(size[0], size[1]);
            for (int32_t y = 0; y < size[1]; ++y)
                for (int32_t x = 0; x < size[0]; ++x)
                    src->GetRowTable()[y][x] = random();
            // dst starts at 1 x 1; Apply must size it to the source, as checked below.
            ref_ptr<IGBg> dst = NewImage(1, 1);
            ASSERT_EQ(BgFocusOutFilter(src.Get(), r).Apply(dst.Get()), S_OK);
            int32_t w, h;
            dst->GetSize(&w, &h);
            ASSERT_EQ(w, size[0]);
            ASSERT_EQ(h, size[1]);
            EXPECT_FALSE(dst->HasAlpha());
            int failures = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t got = dst->GetRowTable()[y][x];
                    const uint32_t want = r == 0 ? src->GetRowTable()[y][x] : Reference(src.Get(), x, y, r);
                    // Only colour bits are compared, and at most three mismatching pixels per case
                    // are reported.
                    if ((got & 0xFFFFFF) != (want & 0xFFFFFF) && failures++ < 3)
                        ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << got << " " << want;
                }
        }
}

TEST(BgFocusOutFilter, LoneWhitePixelBloomsOverTheDisc)
{
    ref_ptr<IGBg> src = NewImage(40, 40);
    src->Fill(0, nullptr);
    src->GetRowTable()[20][20] = 0xFFFFFF;
    ref_ptr<IGBg> dst = MakeFocusOutImage(src.Get(), 7);
    ASSERT_TRUE(dst.IsValid());
    int lit = 0;
    // Each pixel inside the disc around (20, 20), which lies wholly within the image, sees the
    // white pixel in exactly one of its samples.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (dst->GetRowTable()[y][x] != 0) {
                EXPECT_EQ(dst->GetRowTable()[y][x], 0x020202u);
                ++lit;
            }
    EXPECT_EQ(lit, 145) << "the disc of radius 7 (366 / 145 = 2)";

    src->Fill(0, nullptr);
    // At a corner only offsets with dx, dy ≥ 0 stay inside: 7 + 7 + 7 + 7 + 6 + 5 + 4 = 43 of
    // them, and 366 / 43 = 8.
    src->GetRowTable()[0][0] = 0xFFFFFF;
    dst = MakeFocusOutImage(src.Get(), 7);
    EXPECT_EQ(dst->GetRowTable()[0][0], 0x080808u) << "a corner averages about a quarter of the disc";
}

TEST(BgFocusOutFilter, UniformImagesAndMissingImages)
{
    ref_ptr<IGBg> src = NewImage(30, 20);
    for (uint32_t grey : {0u, 128u, 255u}) {
        // Grey 255 tones to 366 and is capped at 255, grey 128 gives 135, grey 0 stays 0.
        src->Fill(0xFF000000u | grey * 0x010101u, nullptr);
        ref_ptr<IGBg> dst = MakeFocusOutImage(src.Get(), 7);
        const uint32_t want = std::min<uint32_t>(BgFocusOutFilter::ToneValue(int32_t(grey)), 255) * 0x010101u;
        EXPECT_EQ(dst->GetRowTable()[10][15], want);
        // (29, 0) is a corner, so a uniform image gives the same value where fewer samples are
        // averaged.
        EXPECT_EQ(dst->GetRowTable()[0][29], want);
    }
    ref_ptr<IGBg> dst = NewImage(1, 1);
    // Either image missing fails with E_FAIL, while the plain BgFilter on the same source
    // succeeds.
    EXPECT_EQ(BgFocusOutFilter(nullptr, 7).Apply(dst.Get()), E_FAIL);
    EXPECT_EQ(BgFocusOutFilter(src.Get(), 7).Apply(nullptr), E_FAIL);
    EXPECT_EQ(BgFilter(src.Get()).Apply(dst.Get()), S_OK);
}

}  // namespace
