// The image sprite, the box and the data buffers. Expected values are the
// worked examples given for them or stated beside each case.
#include "sprite/tests/SpriteTestSupport.h"

#include "sprite/SpriteGeometry.h"
#include "sprite/VeskSpriteBox.h"
#include "sprite/VeskString.h"
#include "sprite/tests/RecordingBg.h"

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

// Builds a 160 x 30 image cut into four 40 x 30 patterns side by side, plus one layer entry "icon"
// at {3, 4, 13, 24}, a 10 x 20 part. Pattern n is expected at {40n, 0, 40n + 40, 30}, so pattern 2
// gives {80, 0, 120, 30}.
ref_ptr<IGBg> StripOfFour()
{
    auto image = MakeImage(160, 30, false, 0x336699);
    auto node = NewNode();
    SetPatterns(node.Get(), 40, 30, 4);
    SetLayerEntry(node.Get(), "icon", 0, {3, 4, 13, 24});
    AttachInfo(image.Get(), node.Get());
    return image;
}

TEST(VeskSpriteBg, PatternsAndLayersChooseTheSourceAndSize)
{
    auto sprite = CreateSpriteBg();
    ASSERT_TRUE(sprite.IsValid());
    EXPECT_EQ(sprite->GetFlags(), 3u);
    auto image = StripOfFour();
    const struct {
        const char* name;
        std::function<HRESULT(VeskSpriteBg*)> choose;
        // Pattern 9 is past the last index 3, so it clamps to {120, 0, 160, 30}. An unknown layer
        // leaves an empty rectangle and a size of 0 x 0. A null rectangle selects the whole image.
        RECT expected;
    } cases[] = {
        {"pattern 2", [](VeskSpriteBg* s) { return s->SetPattern(2); }, {80, 0, 120, 30}},
        {"pattern 9 clamps", [](VeskSpriteBg* s) { return s->SetPattern(9); }, {120, 0, 160, 30}},
        {"layer", [](VeskSpriteBg* s) { return s->SetLayer("icon", 0); }, {3, 4, 13, 24}},
        {"unknown layer", [](VeskSpriteBg* s) { return s->SetLayer("nothing", 0); }, {0, 0, 0, 0}},
        {"whole image", [](VeskSpriteBg* s) { return s->SetSourceRect(nullptr); }, {0, 0, 160, 30}},
    };
    // The image is attached once for all the cases. Each case changes only the source, so every
    // result starts from whatever the case before it left.
    sprite->SetBg(image.Get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.choose(sprite.Get()), S_OK);
        RECT r;
        ASSERT_EQ(sprite->GetSourceRect(&r), S_OK);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        // The sprite's size is expected to follow the source rectangle. For the layer that is 13 -
        // 3 = 10 wide and 24 - 4 = 20 high.
        EXPECT_EQ(sprite->GetSize()->cx, c.expected.right - c.expected.left);
        EXPECT_EQ(sprite->GetSize()->cy, c.expected.bottom - c.expected.top);
    }
    // A negative pattern number changes nothing.
    sprite->SetPattern(1);
    // The call still succeeds but keeps pattern 1. That is why the left edge stays at 40.
    EXPECT_EQ(sprite->SetPattern(-3), S_OK);
    RECT r;
    sprite->GetSourceRect(&r);
    EXPECT_EQ(r.left, 40);

    // One pattern: the whole image.
    auto single = MakeImage(50, 10, false, 0);
    auto node = NewNode();
    SetPatterns(node.Get(), 10, 10, 1);
    AttachInfo(single.Get(), node.Get());
    // With only one pattern, any pattern number gives the whole 50-wide image, not a single
    // 10-wide cell.
    sprite->SetBg(single.Get());
    sprite->SetPattern(3);
    sprite->GetSourceRect(&r);
    EXPECT_EQ(r.right, 50);
}

TEST(VeskSpriteBg, WithoutImage)
{
    auto sprite = CreateSpriteBg();
    RECT r{};
    ref_ptr<IGBg> out;
    // With no image attached, each of these source and image calls is refused.
    EXPECT_EQ(sprite->SetPattern(0), kFail);
    EXPECT_EQ(sprite->SetLayer("x", 0), kFail);
    EXPECT_EQ(sprite->SetSourceRect(&r), kFail);
    EXPECT_EQ(sprite->GetSourceRect(&r), kFail);
    EXPECT_EQ(sprite->GetBg(&out, &r), kFail);

    // A null image releases image and source, and keeps the rectangle.
    auto image = StripOfFour();
    // Choosing the layer sets the size to 10 x 20. Releasing the image afterwards leaves that size
    // in place, so the width stays 10.
    sprite->SetBg(image.Get(), "icon", 0);
    EXPECT_EQ(sprite->SetBg(nullptr), S_OK);
    EXPECT_EQ(sprite->GetBg(&out, &r), kFail);
    EXPECT_EQ(sprite->GetSize()->cx, 10);
}

// Counts how often the sprite asks its image source to update. The test expects one call for each
// UpdateState, even when nothing else changed.
class CountingSource final : public VeskCountWord<CountingSource, IGImage> {
public:
    HRESULT UpdateSprite(VeskSpriteBg*) override
    {
        ++calls;
        return S_OK;
    }
    int calls = 0;
};

TEST(VeskSpriteBg, ChangesThatNeedARepaint)
{
    auto sprite = CreateSpriteBg();
    auto a = MakeImage(10, 10, false, 0);
    auto b = MakeImage(10, 10, false, 0);
    sprite->SetBg(a.Get());
    // UpdateState reports true once after a change and false until the next change. So each pair
    // below checks a change and then its settling.
    EXPECT_TRUE(sprite->UpdateState(nullptr, nullptr));
    EXPECT_FALSE(sprite->UpdateState(nullptr, nullptr));
    sprite->SetBlendMode(1);
    EXPECT_TRUE(sprite->UpdateState(nullptr, nullptr));
    EXPECT_FALSE(sprite->UpdateState(nullptr, nullptr));
    sprite->SetBg(b.Get()); // same geometry, other image
    EXPECT_TRUE(sprite->UpdateState(nullptr, nullptr));
    const RECT part{0, 0, 10, 5};
    const RECT other{0, 5, 10, 10};
    sprite->SetSourceRect(&part);
    EXPECT_TRUE(sprite->UpdateState(nullptr, nullptr));
    // A rectangle of the same size at another place still counts as a change.
    sprite->SetSourceRect(&other); // same size, other rectangle
    EXPECT_TRUE(sprite->UpdateState(nullptr, nullptr));
    EXPECT_FALSE(sprite->UpdateState(nullptr, nullptr));

    ref_ptr<CountingSource> source(new CountingSource);
    sprite->SetImageSource(source.Get());
    EXPECT_EQ(sprite->GetImageSource(), source.Get());
    sprite->UpdateState(nullptr, nullptr);
    sprite->UpdateState(nullptr, nullptr);
    EXPECT_EQ(source->calls, 2);
    sprite->SetHitFlag(true);
    EXPECT_TRUE(sprite->GetHitFlag());
}

TEST(VeskSpriteBg, BlendModeIsPassedOnToTheBlit)
{
    auto target = MakeImage(20, 20, false, 0);
    ref_ptr<RecordingBg> recorder(new RecordingBg(target.Get()));
    auto sprite = CreateSpriteBg();
    auto image = MakeImage(10, 10, false, 0xFFFFFF);
    sprite->SetBg(image.Get());
    sprite->SetBlendMode(BltOverlay);
    sprite->SetPosition(3, 4, 0);
    sprite->SetAlpha(200);
    sprite->UpdateState(nullptr, nullptr);
    const RECT area{0, 0, 20, 20};
    // The draw goes through the recorder, so the blit's arguments can be read back and not just
    // the pixels.
    sprite->Draw(recorder.Get(), sprite->GetState(), &area);
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0].op, "Blt");
    // The recorded type is the blend value the blit received. The opacity is the sprite's alpha of
    // 200. The rectangle is the position (3, 4) plus the 10 x 10 image, so its bottom is 4 + 10 =
    // 14.
    EXPECT_EQ(recorder->calls[0].type, 14);
    EXPECT_EQ(recorder->calls[0].opacity, 200u);
    EXPECT_EQ(recorder->calls[0].rect.left, 3);
    EXPECT_EQ(recorder->calls[0].rect.bottom, 14);
}

TEST(VeskSpriteBg, TransformedSpritesPickTheQuadOperation)
{
    auto target = MakeImage(100, 100, false, 0);
    ref_ptr<RecordingBg> recorder(new RecordingBg(target.Get()));
    auto image = MakeImage(10, 10, false, 0xFFFFFF);
    const RECT area{0, 0, 100, 100};
    const struct {
        const char* name;
        std::function<void(float*)> make;
        const char* op;
    } cases[] = {
        {"scale: upright", [](float* m) { MatrixScale(m, 2, 3); }, "Blt"},
        {"shear: parallelogram", [](float* m) { MatrixShear(m, 0.5f, 0); }, "BltRectToQuad"},
        {"rotation: parallelogram", [](float* m) { MatrixRotZ(m, 0.3f); }, "BltRectToQuad"},
        {"perspective: general quad",
         [](float* m) {
             MatrixIdentity(m);
             m[7] = 0.05f; // w grows with y: the bottom edge is narrower
         },
         "BltQuad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sprite in each case keeps one case's matrix from leaking into the next.
        auto sprite = CreateSpriteBg();
        sprite->SetBg(image.Get());
        sprite->SetPosition(20, 20, 0);
        float m[16];
        c.make(m);
        sprite->SetMatrix(m);
        sprite->UpdateState(nullptr, nullptr);
        recorder->calls.clear();
        sprite->Draw(recorder.Get(), sprite->GetState(), &area);
        ASSERT_EQ(recorder->calls.size(), 1u);
        EXPECT_EQ(recorder->calls[0].op, c.op);
    }
}

TEST(VeskSpriteBox, OpacityIsTheColourAlphaTimesTheSpriteAlpha)
{
    auto target = MakeImage(20, 20, false, 0);
    ref_ptr<RecordingBg> recorder(new RecordingBg(target.Get()));
    const RECT area{0, 0, 20, 20};
    const struct {
        uint32_t colour;
        int alpha;
        uint32_t opacity;
    } cases[] = {{0x80000000u, 255, 128}, {0x80000000u, 128, 64}, {0x00FFFFFFu, 255, 0}, {0xFF0000FFu, 255, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << " " << std::dec << c.alpha);
        auto box = CreateSpriteBox();
        ASSERT_TRUE(box.IsValid());
        box->SetColor(c.colour);
        box->SetAlpha(uint8_t(c.alpha));
        box->SetSize(5, 5);
        box->UpdateState(nullptr, nullptr);
        recorder->calls.clear();
        box->Draw(recorder.Get(), box->GetState(), &area);
        ASSERT_EQ(recorder->calls.size(), 1u);
        EXPECT_EQ(recorder->calls[0].opacity, c.opacity);
    }
    // Red in the colour's first byte becomes red in the pixel.
    auto box = CreateSpriteBox();
    // The top byte is alpha, as 0x80000000 gave 128 above. Red sits in the lowest byte, so
    // 0xFF0000FF draws opaque red, which reads back as 0xFF0000 in the target pixel.
    box->SetColor(0xFF0000FFu);
    box->SetSize(5, 5);
    box->UpdateState(nullptr, nullptr);
    box->Draw(target.Get(), box->GetState(), &area);
    EXPECT_EQ(PixelAt(target.Get(), 2, 2) & 0xFFFFFF, 0xFF0000u);
}

TEST(VeskSpriteBox, ColourAndBlendChangesReportAChange)
{
    auto box = CreateSpriteBox();
    box->SetSize(5, 5);
    box->UpdateState(nullptr, nullptr);
    EXPECT_FALSE(box->UpdateState(nullptr, nullptr));
    // Any colour different from the current one counts as a change. The colour is then read back
    // unaltered.
    box->SetColor(0x01000000);
    EXPECT_TRUE(box->UpdateState(nullptr, nullptr));
    EXPECT_FALSE(box->UpdateState(nullptr, nullptr));
    box->SetBlendMode(1);
    EXPECT_TRUE(box->UpdateState(nullptr, nullptr));
    uint32_t c = 0;
    box->GetColor(&c);
    EXPECT_EQ(c, 0x01000000u);
    EXPECT_EQ(box->GetBlendMode(), 1);
}

TEST(VeskData, BuffersAndCopies)
{
    VeskData a;
    // Alloc sets the capacity. Resize shrinks it to 4 but keeps the leading bytes.
    a.Alloc(8);
    EXPECT_EQ(a.GetCapacity(), 8);
    std::memcpy(a.GetData(), "abcdefgh", 8);
    a.Resize(4);
    EXPECT_EQ(a.GetCapacity(), 4);
    EXPECT_EQ(std::memcmp(a.GetData(), "abcd", 4), 0);
    // Negative sizes are ignored by both Alloc and Resize, so the capacity stays 4.
    a.Alloc(-1); // refused
    a.Resize(-5);
    EXPECT_EQ(a.GetCapacity(), 4);
    a.SetExtra(7);
    VeskData b;
    // CopyFrom carries over the capacity, the bytes and the extra value.
    b.CopyFrom(a);
    EXPECT_EQ(b.GetCapacity(), 4);
    EXPECT_EQ(b.GetExtra(), 7);
    EXPECT_EQ(std::memcmp(b.GetData(), "abcd", 4), 0);
    b.CopyFrom(b); // itself: nothing changes
    EXPECT_EQ(std::memcmp(b.GetData(), "abcd", 4), 0);
    b.Clear();
    EXPECT_EQ(b.GetData(), nullptr);
    EXPECT_EQ(b.GetCapacity() | b.GetLength() | b.GetExtra(), 0);
    VeskData empty;
    // Copying from an empty buffer frees the target's data rather than leaving it unchanged.
    a.CopyFrom(empty);
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(VeskString, LengthsAndFormatting)
{
    VeskString s;
    // The expected capacities are 8, 4, 2 and 32 for lengths 3, 2, 0 and 17. Each is the least
    // power of two that is at least the length plus two. The string is zero-terminated at its
    // length.
    s.SetLength(3);
    EXPECT_EQ(s.GetCapacity(), 8);
    EXPECT_EQ(s.GetData()[3], 0);
    std::memcpy(s.GetData(), "xyz", 3);
    // Shrinking the length shrinks the capacity as well, and keeps the leading characters.
    s.SetLength(2);
    EXPECT_EQ(s.GetCapacity(), 4);
    EXPECT_EQ(std::memcmp(s.GetData(), "xy", 2), 0);
    s.SetLength(0);
    EXPECT_EQ(s.GetCapacity(), 2);

    // "%zoom" arrives as an argument, so it is copied as text and not read as a directive. The
    // result is 17 characters long.
    s.Format("LayerInfo/%s/%d", "%zoom", 0);
    EXPECT_STREQ(s.c_str(), "LayerInfo/%zoom/0");
    EXPECT_EQ(s.GetLength(), 17);
    EXPECT_EQ(s.GetCapacity(), 32);

    s.SetLength(-1); // a formatting error: an empty string
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_EQ(s.GetLength(), 0);
}

} // namespace
