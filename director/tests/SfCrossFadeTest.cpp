// SfCrossFade: the weight table, the rule map's tiling and inverting, and
// golden frames through the harness's real scene fader. Expected pixels come
// from the test's own formula of the blend (every byte: new + 2 x
// floor((old - new) x w / 65536), clamped) with the level from EaseValue.
#include <gtest/gtest.h>

#include <vector>

#include "director/ScreenFade.h"
#include "director/SceneFadeChoice.h"
#include "director/SfCrossFade.h"
#include "director/harness/DirectorHarness.h"
#include "director/tests/HarnessPainter.h"
#include "director/tests/TransitionGolden.h"
#include "graphics/IGSceneFader.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "kernel/VeskEasing.h"
#include "sprite/VeskSpriteBox.h"
#include "storage/VeskMemStream.h"

namespace {

using transition_golden::kNew;
using transition_golden::kOld;
using transition_golden::TransitionGolden;

// The blend of one pixel (alpha byte left out) by the weight of old.
uint32_t Blend(uint32_t oldRgb, uint32_t newRgb, int32_t w)
{
    // Each of the three low bytes is blended on its own and put back at its shift, so the alpha
    // byte of the result stays 0.
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t o = int32_t((oldRgb >> shift) & 0xFF), n = int32_t((newRgb >> shift) & 0xFF);
        const int64_t product = int64_t(o - n) * w;
        // C++ integer division truncates toward zero, so a negative product is rounded away from
        // zero to get the floor: -3264000 gives -50, where truncation would give -49.
        const int64_t floored = product >= 0 ? product / 65536 : -((-product + 65535) / 65536);
        // With w = 0x7F80 (255 x 128), old 200 and new 100 give 100 + 2 x 49 = 198, while old 100
        // and new 200 give 200 - 100 = 100; full weight lands on old or up to two below it.
        int64_t v = n + 2 * floored;
        // Clamped to a byte before it is shifted in, so no channel spills into its neighbour.
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        out |= uint32_t(v) << shift;
    }
    return out;
}

// Builds a width x height alpha map with one byte per pixel from value(x, y); rows are addressed
// through GetPitch, so a pitch wider than the width is still filled at the right place.
ref_ptr<IGAlphaMap> MakeMap(int32_t width, int32_t height, const std::function<uint8_t(int32_t, int32_t)>& value)
{
    ref_ptr<IGAlphaMap> map;
    EXPECT_TRUE(SUCCEEDED(CreateInstance(CLSID_VeskAlphaMap, &map)));
    map->Create(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            map->GetBits()[y * map->GetPitch() + x] = value(x, y);
    return map;
}

// Golden runs of SfCrossFade where each expected frame is built from the fade level at that
// elapsed time.
class CrossFadeGolden : public TransitionGolden {
protected:
    void Run(SfCrossFade* fade, int32_t total, int32_t curve, const std::function<ExpectedFrame(uint8_t)>& expected)
    {
        // The level falls from 255 at the start to 0 at the end along the given curve; the tests
        // turn it into a weight of level x 128, which is 0x7F80 at 255 and 0 at the end.
        TransitionGolden::Run(fade, total, [&](int32_t elapsed) {
            return expected(uint8_t(EaseValue(curve, total, elapsed, 255, 0)));
        });
    }
};

TEST_F(CrossFadeGolden, PlainFadeAlongCurves)
{
    struct Case {
        const char* name;
        int32_t curve;
        uint32_t middle;
    } cases[] = {
        {"S-curve: level 127", 4, 0x728268},
        {"quadratic ease-out: level 63", 1, 0x46AE60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The middle frames worked out by hand: (114, 130, 104) and (70, 174, 96).
        const int32_t level = EaseValue(c.curve, 1000, 500, 255, 0);
        // The middle colour is checked on its own before the run, so an error in Blend or in the
        // weight scale shows here and not only as a frame mismatch.
        const uint32_t middle = Blend(kOld, kNew, level * 128);
        EXPECT_EQ(middle, c.middle);
        // Every frame is the flat blend of kOld and kNew at the level the same curve gives.
        Run(new SfCrossFade(c.curve), 1000, c.curve,
            [](uint8_t p) { return ExpectedFrame(Blend(kOld, kNew, int32_t(p) * 128)); });
    }
}

// Rule maps of hard edges (range 1): a pixel shows old while its rule value
// is below the level, new otherwise.
TEST_F(CrossFadeGolden, RuleFadesWithHardEdges)
{
    // Maps columns 0..799 onto rule values 0..255; x = 400 gives 102000 / 799 = 127.
    const auto column = [](int32_t x) { return uint8_t(x * 255 / 799); };
    const auto painter = [](std::function<uint8_t(int32_t)> rule) {
        return [rule](uint8_t p) {
            // Columns start as new; each column whose rule is below the level is repainted with
            // the full-weight old blend, since range 1 gives only those two weights.
            ExpectedFrame frame(kNew);
            for (int32_t x = 0; x < 800; ++x)
                if (rule(x) < p)
                    frame.Rect(x, 0, x + 1, 600, Blend(kOld, kNew, 0x7F80));
            return frame;
        };
    };
    {
        SCOPED_TRACE("a screen-sized map");
        ref_ptr<IGAlphaMap> map = MakeMap(800, 600, [&](int32_t x, int32_t) { return column(x); });
        Run(new SfCrossFade(map.Get(), 1, false, nullptr, 0), 1000, 0, painter(column));
        EXPECT_EQ(map->GetBits()[0], 0) << "the caller's map is untouched";
    }
    {
        SCOPED_TRACE("inverted: right to left");
        ref_ptr<IGAlphaMap> map = MakeMap(800, 600, [&](int32_t x, int32_t) { return column(x); });
        // The inverted run must behave as if each rule value v were 255 - v, so the expected
        // painter mirrors the column rule.
        Run(new SfCrossFade(map.Get(), 1, true, nullptr, 0), 1000, 0,
            painter([&](int32_t x) { return uint8_t(255 - column(x)); }));
        EXPECT_EQ(map->GetBits()[0], 0) << "inverting works on a copy";
    }
    {
        SCOPED_TRACE("a 100-wide map tiled from the left edge");
        // A 100-wide map repeats every 100 columns across the 800-wide screen; its 7 rows also
        // repeat, but the rule does not vary with y, so the frame shows only the horizontal
        // tiling.
        const auto tile = [](int32_t x) { return uint8_t((x % 100) * 2); };
        ref_ptr<IGAlphaMap> map = MakeMap(100, 7, [&](int32_t x, int32_t) { return tile(x); });
        Run(new SfCrossFade(map.Get(), 1, false, nullptr, 0), 1000, 0, painter(tile));
    }
    {
        SCOPED_TRACE("a negative offset tiles from inside the map");
        // With offset x -30, screen column x reads map column (x - 30) mod 100 taken positive: x =
        // 0 reads column 70, rule 140, and x = 30 reads column 0; adding 770 keeps the left
        // operand of % non-negative.
        const auto tile = [](int32_t x) { return uint8_t(((x + 770) % 100) * 2); };
        ref_ptr<IGAlphaMap> map = MakeMap(100, 7, [&](int32_t x, int32_t) { return uint8_t(x * 2); });
        const POINT offset{-30, 0};
        Run(new SfCrossFade(map.Get(), 1, false, &offset, 0), 1000, 0, painter(tile));
    }
}

// The rule from an "AMAP" file (loaded by path, as the page's "file") and
// from a picture (its luminance): a flat rule of 100 with a hard edge shows
// old while the level is above 100.
TEST_F(CrossFadeGolden, RuleFromAmapFileAndFromPicture)
{
    // With a flat rule of 100 and range 1, the whole screen shows the old blend while the level is
    // above 100 and the new colour from then on.
    const auto painter = [](uint8_t p) {
        return ExpectedFrame(100 < p ? Blend(kOld, kNew, 0x7F80) : kNew);
    };
    {
        SCOPED_TRACE("AMAP file");
        ref_ptr<IGAlphaMap> map = MakeMap(40, 30, [](int32_t, int32_t) { return uint8_t(100); });
        ref_ptr<VeskMemStream> out(new VeskMemStream());
        // The map is saved into a memory stream, read back from position 0 as raw bytes and
        // written as a data file, so LoadAlphaMap has to go through the file path.
        ASSERT_EQ(map->Save(out.Get()), S_OK);
        std::vector<uint8_t> bytes(out->GetSize());
        out->Seek(0);
        out->Read(bytes.data(), uint32_t(bytes.size()));
        ASSERT_TRUE(harness.WriteDataFile("pic/rule.amp", bytes.data(), bytes.size()));
        ref_ptr<IGAlphaMap> loaded = LoadAlphaMap("pic/rule.amp");
        ASSERT_TRUE(loaded.IsValid());
        // The 40 x 30 map is smaller than the screen, but being flat its tiling cannot change the
        // frame.
        Run(new SfCrossFade(loaded.Get(), 1, false, nullptr, 0), 1000, 0, painter);
    }
    {
        SCOPED_TRACE("grey picture");
        ref_ptr<IGBg> picture;
        CreateInstance(CLSID_VeskBg, &picture);
        picture->Create(16, 16, false, false);
        // Every channel is 100 (0x64), so the picture's luminance gives the same flat rule of 100
        // as the file.
        picture->Fill(0xFF646464u, nullptr);
        Run(new SfCrossFade(picture.Get(), 1, false, nullptr, 0), 1000, 0, painter);
    }
}

TEST(SfCrossFade, WeightTables)
{
    // The map's contents are never read back here; only the weight table after an Update is
    // checked.
    ref_ptr<IGAlphaMap> map = MakeMap(4, 4, [](int32_t, int32_t) { return uint8_t(0); });
    ref_ptr<IGBg> old;
    ASSERT_TRUE(SUCCEEDED(CreateInstance(CLSID_VeskBg, &old)));
    old->Create(4, 4, false, false);
    // EaseValue(0, 1000, 498, 255, 0) = 128 (255 x 0.502).
    {
        SCOPED_TRACE("range 255 at level 128: a ramp over all rule values");
        ref_ptr<SfCrossFade> fade(new SfCrossFade(map.Get(), 255, false, nullptr, 0));
        fade->Begin(255, old.Get());
        fade->Update(1000, 498, nullptr);
        ASSERT_EQ(fade->GetLevel(), 128);
        EXPECT_EQ(fade->GetWeightTable()[0], 0x7F80);
        // At full range the table is (255 - v) x 128 for each v; v = 0 gives 0x7F80 and v = 200
        // gives 55 x 128 = 7040.
        for (int32_t v = 1; v < 256; ++v)
            ASSERT_EQ(fade->GetWeightTable()[v], (255 - v) * 128) << v;
    }
    // Ranges 1 and 0 must give the same table: full old weight for rule values below the level
    // 128, zero from 128 up.
    for (uint8_t range : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(range == 0 ? "range 0 is taken as 1" : "range 1: a threshold at the level");
        ref_ptr<SfCrossFade> fade(new SfCrossFade(map.Get(), range, false, nullptr, 0));
        fade->Begin(255, old.Get());
        fade->Update(1000, 498, nullptr);
        for (int32_t v = 0; v < 256; ++v)
            ASSERT_EQ(fade->GetWeightTable()[v], v < 128 ? 0x7F80 : 0) << v;
    }
    {
        SCOPED_TRACE("range 32: old below the edge, new above, falling inside");
        ref_ptr<SfCrossFade> fade(new SfCrossFade(map.Get(), 32, false, nullptr, 0));
        fade->Begin(255, old.Get());
        fade->Update(1000, 498, nullptr);
        // e = 129 x 287 = 37023; lo = 144 - 32 = 112, hi = 144.
        const uint16_t* t = fade->GetWeightTable();
        EXPECT_EQ(t[111], 0x7F80);
        // The first value inside the edge: 0xFF00 / 32 = 2040, (65280 - 2040) / 256 = 247, times
        // 128 = 31616, one step below the full 0x7F80.
        EXPECT_EQ(t[112], (0xFF00 - 0xFF00 / 32) / 256 * 128);
        EXPECT_EQ(t[143], 0);
        EXPECT_EQ(t[144], 0);
        // Inside the edge the weight never rises from one rule value to the next.
        for (int32_t v = 113; v < 144; ++v)
            EXPECT_LE(t[v], t[v - 1]);
    }
}

TEST(SfCrossFade, ZeroLengthFadeAndEmptyMapAndClip)
{
    ref_ptr<IGBg> old, now, target;
    CreateInstance(CLSID_VeskBg, &old);
    CreateInstance(CLSID_VeskBg, &now);
    CreateInstance(CLSID_VeskBg, &target);
    old->Create(8, 8, false, false);
    // The three pictures differ in size so that Draw has to keep to the part they all share.
    now->Create(6, 5, false, false);
    target->Create(10, 10, false, false);
    old->Fill(0xFFFFFFFFu, nullptr);
    now->Fill(0xFF102030u, nullptr);
    target->Fill(0xFF0000FFu, nullptr);
    ref_ptr<IGAlphaMap> empty;
    CreateInstance(CLSID_VeskAlphaMap, &empty);
    // The alpha map is created but never given a size, so it has no pixels.
    ref_ptr<SfCrossFade> fade(new SfCrossFade(empty.Get(), 8, false, nullptr, 4));
    EXPECT_EQ(fade->GetCaps(), 0xE001);
    fade->Begin(0, old.Get());
    EXPECT_EQ(fade->GetWorkingMap(), nullptr) << "a map without pixels: a plain fade";
    fade->Update(0, 0, now.Get());
    EXPECT_EQ(fade->GetLevel(), 0) << "0 ms shows the new screen at once";
    // The clip reaches past every picture on all sides, so by itself it limits nothing.
    const RECT clip{-5, -5, 100, 100};
    fade->Draw(target.Get(), &clip, now.Get());
    // Only the part inside every picture is written.
    const uint32_t* bits = target->GetBits();
    // GetPitch counts bytes; dividing by 4 gives the row stride in 32-bit pixels.
    const int32_t pitch = target->GetPitch() / 4;
    // Pixel (5, 4) lies inside the 6 x 5 new picture and, at level 0, takes the new colour
    // exactly; the alpha byte is masked off.
    EXPECT_EQ(bits[4 * pitch + 5] & 0xFFFFFF, 0x102030u);
    // Row 5 is past the new picture's five rows, and column 6 in the next check is past its six
    // columns, so both keep the target's blue.
    EXPECT_EQ(bits[5 * pitch + 5], 0xFF0000FFu);
    EXPECT_EQ(bits[4 * pitch + 6], 0xFF0000FFu);
}

} // namespace
