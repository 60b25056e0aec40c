// Image information and the image builders. Expected values are the worked
// examples given for them, or plain arithmetic stated beside each case.
#include "sprite/tests/SpriteTestSupport.h"

#include "sprite/VeskBgInfo.h"
#include "sprite/ZoomImage.h"

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

TEST(VeskBgInfo, WithoutInfoOrImage)
{
    auto image = MakeImage(30, 20, false, 0);
    VeskBgInfo info(image.Get());
    EXPECT_EQ(info.GetPatternCount(), 1);
    RECT r{9, 9, 9, 9};
    EXPECT_EQ(info.GetPatternRect(3, &r), S_OK);
    EXPECT_EQ(r.right, 30);
    EXPECT_EQ(r.bottom, 20);
    EXPECT_EQ(info.GetLayerCount("%parts"), 0);
    EXPECT_EQ(info.GetLayerRect("%parts", 0, &r), kFail);
    EXPECT_EQ(info.GetLayerOption("%parts", 0), nullptr);

    VeskBgInfo none(nullptr);
    EXPECT_EQ(none.GetPatternCount(), 1);
    EXPECT_EQ(none.GetLayerCount("x"), 0);
    EXPECT_EQ(GetImageLayerRect(nullptr, "x", 0, &r), kFail);
}

TEST(VeskBgInfo, PatternsAndLayers)
{
    auto image = MakeImage(160, 30, false, 0);
    auto node = NewNode();
    SetPatterns(node.Get(), 40, 30, 4);
    SetLayerEntry(node.Get(), "%parts", 0, {1, 2, 11, 12}, "a;b");
    SetLayerEntry(node.Get(), "%parts", 1, {5, 5, 6, 6});
    SetLayerEntry(node.Get(), "%parts", 3, {7, 7, 8, 8}); // after a gap: not counted
    node->GetOrCreateString("LayerInfo/bad/0/rect")->Set("not an array");
    AttachInfo(image.Get(), node.Get());
    VeskBgInfo info(image.Get());

    EXPECT_EQ(info.GetPatternCount(), 4);
    const struct {
        int index;
        RECT expected;
    } patterns[] = {{0, {0, 0, 40, 30}}, {2, {80, 0, 120, 30}}, {9, {120, 0, 160, 30}}};
    for (const auto& c : patterns) {
        SCOPED_TRACE(c.index);
        RECT r;
        EXPECT_EQ(info.GetPatternRect(c.index, &r), S_OK);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    EXPECT_EQ(info.GetLayerCount("%parts"), 2);
    RECT r{};
    EXPECT_EQ(info.GetLayerRect("%parts", 1, &r), S_OK);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom, 6);
    EXPECT_STREQ(info.GetLayerOption("%parts", 0), "a;b");
    EXPECT_STREQ(info.GetLayerOption("%parts", 1), "");
    const RECT before{-1, -1, -1, -1};
    r = before;
    EXPECT_EQ(info.GetLayerRect("bad", 0, &r), kFail);
    EXPECT_EQ(r.left, -1);
    EXPECT_EQ(GetImageLayerRect(image.Get(), "%parts", 0, &r), S_OK);
    EXPECT_EQ(r.right, 11);
}

TEST(VeskBgInfo, DamagedNumbersAreBounded)
{
    // A picture 50 wide claiming two billion patterns of two billion pixels.
    auto image = MakeImage(50, 10, false, 0);
    auto node = NewNode();
    SetPatterns(node.Get(), 2000000000, 10, 2000000000);
    AttachInfo(image.Get(), node.Get());
    VeskBgInfo info(image.Get());
    EXPECT_EQ(info.GetPatternCount(), 50);
    RECT r;
    EXPECT_EQ(info.GetPatternRect(1999999999, &r), S_OK);
    EXPECT_EQ(r.left, INT32_MAX); // 2e9 x 1999999998 saturates
    EXPECT_EQ(r.right, INT32_MAX);
    EXPECT_EQ(info.GetPatternRect(-1, &r), kFail);
}

TEST(ZoomOption, SplitsLikeTheFormat)
{
    const struct {
        const char* option;
        const char* first;
        const char* second;
        bool edges, centre;
    } cases[] = {
        {"false;true", "false", "true", false, true},
        {"FALSE;x", "FALSE", "x", false, true},
        {"true;False", "true", "False", true, false},
        {";false", "", "", true, true},           // "%[^;]" matches nothing: neither word
        {"", "", "", true, true},
        {"false", "false", "", false, true},      // no ';': the second stays empty
        {"false; false tail", "false", "false", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        std::string a, b;
        SplitZoomOption(c.option, &a, &b);
        EXPECT_EQ(a, c.first);
        EXPECT_EQ(b, c.second);
        EXPECT_EQ(ZoomWordStretches(a), c.edges);
        EXPECT_EQ(ZoomWordStretches(b), c.centre);
    }
    // Words are bounded: a first word longer than 1023 bytes stops the
    // format before the ';'.
    std::string a, b;
    SplitZoomOption((std::string(2000, 'x') + ";false").c_str(), &a, &b);
    EXPECT_EQ(a.size(), 1023u);
    EXPECT_EQ(b, "");
}

// A 30 x 30 frame: a 10-pixel border of one colour per cell, so every cell
// of the result can be told apart.
ref_ptr<IGBg> NineCellFrame()
{
    auto image = MakeImage(30, 30, false, 0);
    const uint32_t colours[3][3] = {{0x110000, 0x220000, 0x330000},
                                    {0x440000, 0x550000, 0x660000},
                                    {0x770000, 0x880000, 0x990000}};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            const RECT r{i * 10, j * 10, i * 10 + 10, j * 10 + 10};
            image->Fill(colours[j][i], &r);
        }
    return image;
}

TEST(ZoomImage, NineSliceKeepsTheCorners)
{
    auto frame = NineCellFrame();
    auto out = CreateZoomImage(frame.Get(), nullptr, 100, 40, 10, 10, 10, 10, true, true);
    ASSERT_TRUE(out.IsValid());
    EXPECT_EQ(out->GetSize()->cx, 100);
    // Corners 10 x 10 at the four ends; edges and centre stretched between.
    const struct {
        int x, y;
        uint32_t colour;
    } probes[] = {{0, 0, 0x110000},  {9, 9, 0x110000},  {10, 0, 0x220000}, {89, 9, 0x220000},
                  {90, 0, 0x330000}, {99, 39, 0x990000}, {50, 20, 0x550000}, {10, 29, 0x550000},
                  {89, 30, 0x880000}, {5, 25, 0x440000}};
    for (const auto& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(PixelAt(out.Get(), p.x, p.y) & 0xFFFFFF, p.colour);
    }
}

TEST(ZoomImage, TilingRepeatsUnscaledCells)
{
    // A centre cell with a mark in its top-left pixel: tiled, the mark
    // repeats every 10 pixels (8 x 2 tiles over the 80 x 20 centre).
    auto frame = NineCellFrame();
    const RECT mark{10, 10, 11, 11};
    frame->Fill(0x00FF00, &mark);
    auto out = CreateZoomImage(frame.Get(), nullptr, 100, 40, 10, 10, 10, 10, true, false);
    ASSERT_TRUE(out.IsValid());
    int marks = 0;
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 90; ++x)
            marks += (PixelAt(out.Get(), x, y) & 0xFFFFFF) == 0x00FF00;
    EXPECT_EQ(marks, 16);
    EXPECT_EQ(PixelAt(out.Get(), 80, 20) & 0xFFFFFF, 0x00FF00u);
}

TEST(ZoomImage, DegenerateSizesFailOrSkip)
{
    auto frame = NineCellFrame();
    IGBg* out = nullptr;
    EXPECT_EQ(BuildZoomImage(nullptr, nullptr, 10, 10, 0, 0, 0, 0, true, true, &out), kFail);
    EXPECT_EQ(BuildZoomImage(frame.Get(), nullptr, 0, 10, 0, 0, 0, 0, true, true, &out), kFail);
    EXPECT_EQ(BuildZoomImage(frame.Get(), nullptr, 10, -5, 0, 0, 0, 0, true, true, &out), kFail);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(CreateZoomImage(nullptr, nullptr, 5, 5, 0, 0, 0, 0, true, true).IsValid());

    // Borders larger than the part and the size, with tiling: cells of
    // size <= 0 are skipped instead of tiling with a step <= 0.
    const struct {
        const char* name;
        int l, t, r, b;
    } cases[] = {{"borders beyond the size", 50, 50, 50, 50},
                 {"negative borders", -20, -20, -20, -20},
                 {"huge borders", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                 {"centre of zero width", 15, 0, 15, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto z = CreateZoomImage(frame.Get(), nullptr, 20, 20, c.l, c.t, c.r, c.b, false, false);
        EXPECT_TRUE(z.IsValid());
    }
}

TEST(ZoomImage, FromInfoReadsTheZoomEntry)
{
    auto frame = NineCellFrame();
    IGBg* out = nullptr;
    EXPECT_EQ(BuildZoomImageFromInfo(frame.Get(), nullptr, 50, 50, &out), kFail); // no info
    auto node = NewNode();
    SetLayerEntry(node.Get(), "%zoom", 0, {10, 10, 20, 20}, "false;true");
    AttachInfo(frame.Get(), node.Get());
    // Width and height 0 in "PgxInfo": the source's own size (30), so the
    // borders are 10 each; edges tiled, centre stretched.
    auto z = CreateZoomImageFromInfo(frame.Get(), nullptr, 50, 50);
    ASSERT_TRUE(z.IsValid());
    EXPECT_EQ(PixelAt(z.Get(), 5, 5) & 0xFFFFFF, 0x110000u);
    EXPECT_EQ(PixelAt(z.Get(), 45, 45) & 0xFFFFFF, 0x990000u);
    EXPECT_EQ(PixelAt(z.Get(), 25, 25) & 0xFFFFFF, 0x550000u);

    // Without a zoom rectangle: a plain scale.
    auto plain = MakeImage(2, 1, false, 0);
    const RECT right{1, 0, 2, 1};
    plain->Fill(0xFFFFFF, &right);
    AttachInfo(plain.Get(), NewNode().Get());
    auto scaled = CreateZoomImageFromInfo(plain.Get(), nullptr, 10, 1);
    ASSERT_TRUE(scaled.IsValid());
    EXPECT_EQ(PixelAt(scaled.Get(), 2, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(PixelAt(scaled.Get(), 7, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(ShrinkImage, AveragesBlocksAndCopiesOnGrowth)
{
    // 4 x 4 with alpha; each 2 x 2 block holds 0, 2, 4, 6 in every channel:
    // mean 3.
    auto source = MakeImage(4, 4, true, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t v = uint32_t(((y % 2) * 2 + (x % 2)) * 2);
            source->GetRowTable()[y][x] = v * 0x01010101u;
        }
    IGBg* out = nullptr;
    const SIZE half{2, 2};
    ASSERT_EQ(ShrinkImage(source.Get(), &half, &out), S_OK);
    ref_ptr<IGBg> small(out);
    out->Release();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(PixelAt(small.Get(), x, y), 0x03030303u);

    const SIZE grow{8, 8};
    ASSERT_EQ(ShrinkImage(source.Get(), &grow, &out), S_OK);
    ref_ptr<IGBg> big(out);
    out->Release();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(PixelAt(big.Get(), x, y), PixelAt(source.Get(), x / 2, y / 2)) << x << "," << y;

    // Without alpha the result's alpha byte is 0.
    auto opaque = MakeImage(2, 2, false, 0x00204060);
    ASSERT_EQ(ShrinkImage(opaque.Get(), &half, &out), S_OK);
    EXPECT_EQ(PixelAt(out, 1, 1) >> 24, 0u);
    out->Release();
}

TEST(ShrinkImage, RefusesWhatItCannotRead)
{
    IGBg* out = nullptr;
    const SIZE size{2, 2}, none{0, 2};
    auto image = MakeImage(4, 4, false, 0);
    ref_ptr<IGBg> empty;
    ASSERT_EQ(CreateInstance(CLSID_VeskBg, &empty), S_OK); // no store, no pixels
    EXPECT_EQ(ShrinkImage(nullptr, &size, &out), kFail);
    EXPECT_EQ(ShrinkImage(image.Get(), &none, &out), kFail);
    EXPECT_EQ(ShrinkImage(empty.Get(), &size, &out), kFail);
    EXPECT_EQ(out, nullptr);
}

} // namespace
