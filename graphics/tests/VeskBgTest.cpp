// VeskBg: storage, named buffers and the "info" node, the drawing dispatch
// (compared with calling the chosen pixel driver directly), ClipBlit,
// FillAlpha and the thumbnail shrink.
#include <gtest/gtest.h>

#include <cstring>
#include <array>
#include <functional>
#include <random>

#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskBuffer.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "pixel/BoxBlur.h"
#include "pixel/kernels/LayerRowKernels.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/VeskArchive2.h"
#include "storage/VeskCDBNode.h"
#include "tests/support/DeepTree.h"

// Whether this is an address-sanitizer build, as GCC (__SANITIZE_ADDRESS__)
// and clang (__has_feature only) each say it.
#if defined(__SANITIZE_ADDRESS__)
#define VESK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_TEST_ASAN 1
#endif
#endif
#ifndef VESK_TEST_ASAN
#define VESK_TEST_ASAN 0
#endif

namespace {

// Global test environment: it adds the secure, storage and graphics factory rows and then creates
// the interface manager, so that CreateInstance can make CLSID_VeskBg and CLSID_VeskCDBNode in
// every test. The manager is released once, after the last test.
class GraphicsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddGraphicsFactoryRows();
        CreateInterfaceMng();
        // The flag is global, so error reporting stays off for every test in the binary, including
        // the calls below that are expected to return kFail.
        GlobalErrorReporter.enabled = false;
    }
    void TearDown() override { ReleaseInterfaceMng(); }
};
// AddGlobalTestEnvironment takes ownership of the new object. Holding its result in a
// namespace-scope constant makes the registration happen during static initialisation, before the
// tests run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GraphicsEnvironment);

// The generic failure HRESULT (E_FAIL). Each refusal checked below must return exactly this value.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

// Makes a w x h VeskBg through the factory and Create. A nonzero seed then fills it with
// reproducible mt19937 noise, so the drawing paths meet transparent, opaque and partial pixels.
// Seed 0 leaves the pixels as Create made them. The helper returns a value, so it has to use
// EXPECT, not ASSERT.
ref_ptr<IGBg> MakeBg(int w, int h, bool alpha, uint32_t seed = 0) {
    ref_ptr<IGBg> bg;
    EXPECT_EQ(CreateInstance(CLSID_VeskBg, &bg), S_OK);
    EXPECT_EQ(bg->Create(w, h, alpha, false), S_OK);
    if (seed) {
        std::mt19937 rng(seed);
        uint32_t* p = bg->GetBits();
        for (int i = 0; i < w * h; ++i) {
            const uint32_t v = rng();
            // v % 3 chooses the alpha byte. For example, v = 0x12345678 = 305419896 has digit sum
            // 45, so v % 3 is 0. That gives alpha 0 and the pixel 0x00345678. Remainder 1 gives
            // 255, and remainder 2 keeps the random top byte.
            const uint32_t a = v % 3 == 0 ? 0 : v % 3 == 1 ? 255 : v >> 24;
            p[i] = (v & 0xFFFFFF) | (a << 24);
        }
    }
    return bg;
}

// Copies w*h values read straight on from GetBits. The comparisons therefore rely on rows lying
// back to back (pitch 4*w), which StoreAndFlags checks for a 5-wide image. An image with no store
// gives an empty vector.
std::vector<uint32_t> Pixels(IGBg* bg) {
    int32_t w = 0, h = 0;
    bg->GetSize(&w, &h);
    return std::vector<uint32_t>(bg->GetBits(), bg->GetBits() + size_t(w) * h);
}

// CopyFrom carries the pixels, the size and the alpha flag, as CopyFromTakesSizeAndAlphaFlag
// checks. The tag is set separately. The clone is the reference image that the expected driver
// calls draw into.
ref_ptr<IGBg> Clone(IGBg* bg) {
    ref_ptr<IGBg> copy = MakeBg(1, 1, false);
    copy->CopyFrom(bg);
    copy->SetTag(bg->GetTag());
    return copy;
}

TEST(VeskBg, StoreAndFlags) {
    ref_ptr<IGBg> bg;
    ASSERT_EQ(CreateInstance(CLSID_VeskBg, &bg), S_OK);
    // A factory-new image has tag -1 and no pixel store, so Fill has nothing to write to and
    // returns kFail.
    EXPECT_EQ(bg->GetTag(), -1);
    EXPECT_EQ(bg->GetBits(), nullptr);
    EXPECT_EQ(bg->Fill(0, nullptr), kFail);
    // A zero width is refused with its own code, and no store is made.
    EXPECT_EQ(bg->Create(0, 5, true, false), static_cast<HRESULT>(0x80010001u));
    EXPECT_EQ(bg->GetBits(), nullptr);
    ASSERT_EQ(bg->Create(5, 3, true, true), S_OK);
    // The pitch is in bytes: 5 pixels of 4 bytes each give 20.
    EXPECT_EQ(bg->GetPitch(), 20);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bg->GetBits()) % 8, 0u);
    // The row table holds a pointer to the start of each row, so row i starts at bits + 5*i.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bg->GetRowTable()[i], bg->GetBits() + 5 * i);
    EXPECT_EQ(Pixels(bg.Get()), std::vector<uint32_t>(15, 0));
    const RECT r{1, 1, 9, 2};  // reaches past the right edge: cut
    // The rectangle is cut to columns 1..4 of row 1. Index 5+4 (row 1, column 4) is filled, while
    // 5+0 (column 0) lies outside it.
    EXPECT_EQ(bg->Fill(0x80112233u, &r), S_OK);
    EXPECT_EQ(bg->GetBits()[5 + 4], 0x80112233u);
    EXPECT_EQ(bg->GetBits()[5 + 0], 0u);
    EXPECT_EQ(bg->Resize(5, 3), S_OK);
    EXPECT_EQ(bg->GetBits()[5 + 4], 0x80112233u);  // same size keeps the pixels
    // Turning alpha off zeroes each alpha byte, so 0x80112233 becomes 0x00112233.
    bg->SetAlpha(false);
    EXPECT_EQ(bg->GetBits()[5 + 4], 0x00112233u);
    bg->SetAlpha(true);
    EXPECT_EQ(bg->GetBits()[5 + 4], 0xFF112233u);  // opaque, not the old alpha
    // A new size gives a fresh black store, and the alpha flag is kept.
    EXPECT_EQ(bg->Resize(4, 4), S_OK);
    EXPECT_EQ(Pixels(bg.Get()), std::vector<uint32_t>(16, 0));
    EXPECT_TRUE(bg->HasAlpha());
    bg->Free();
    int32_t w = 7, h = 7;
    // Both outputs start at 7, so reading 0 proves that Free reset the size rather than leaving
    // the pointers alone.
    bg->GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(bg->Fill(0, nullptr), kFail);
}

TEST(VeskBg, CopyFromTakesSizeAndAlphaFlag) {
    ref_ptr<IGBg> src = MakeBg(3, 2, true, 5), dst = MakeBg(7, 7, false);
    // The 7x7 destination without alpha takes on the 3x2 size, the alpha flag and the pixels of
    // the source.
    dst->CopyFrom(src.Get());
    EXPECT_EQ(Pixels(dst.Get()), Pixels(src.Get()));
    EXPECT_TRUE(dst->HasAlpha());
    EXPECT_EQ(dst->GetSize()->cx, 3);
}

// The buffer holds only the text's bytes, with no terminating zero. TextOf reads exactly GetSize
// bytes, so it returns the same text.
ref_ptr<IGBuffer> BufferOf(const std::string& text) {
    ref_ptr<IGBuffer> b = CreateBuffer();
    b->SetSize(uint32_t(text.size()));
    std::memcpy(b->GetData(), text.data(), text.size());
    return b;
}
std::string TextOf(IGBuffer* b) { return std::string(reinterpret_cast<const char*>(b->GetData()), b->GetSize()); }

TEST(VeskBg, NamedBuffersAreSharedInAndCopiedOut) {
    ref_ptr<IGBg> bg = MakeBg(2, 2, false);
    ref_ptr<IGBuffer> zeta = BufferOf("zeta"), alpha = BufferOf("alpha data");
    bg->SetNamedBuffer("zeta", zeta.Get());
    bg->SetNamedBuffer("alpha", alpha.Get());
    int32_t count = 0;
    bg->GetNamedBufferCount(&count);
    EXPECT_EQ(count, 2);
    ref_ptr<IGBuffer> name, data;
    // Index 0 gives "alpha", which was set second, so indices do not follow the order in which
    // names were set.
    ASSERT_EQ(bg->GetNamedBufferAt(0, name.ReleaseAndGetAddressOf(), data.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(name->GetSize(), 6u);  // "alpha" and its zero byte
    EXPECT_STREQ(reinterpret_cast<const char*>(name->GetData()), "alpha");
    EXPECT_EQ(TextOf(data.Get()), "alpha data");
    // Any index outside 0..count-1, here 2 or -1, returns kFail.
    EXPECT_EQ(bg->GetNamedBufferAt(2, name.ReleaseAndGetAddressOf(), data.ReleaseAndGetAddressOf()), kFail);
    EXPECT_EQ(bg->GetNamedBufferAt(-1, name.ReleaseAndGetAddressOf(), data.ReleaseAndGetAddressOf()), kFail);
    ref_ptr<IGBuffer> copy;
    ASSERT_EQ(bg->GetNamedBuffer("zeta", copy.ReleaseAndGetAddressOf()), S_OK);
    // Changing the returned buffer must not reach the stored entry, as the next read shows.
    copy->GetData()[0] = 'Z';
    ref_ptr<IGBuffer> again;
    bg->GetNamedBuffer("zeta", again.ReleaseAndGetAddressOf());
    EXPECT_EQ(TextOf(again.Get()), "zeta");  // a copy went out
    // Changing the caller's own buffer after SetNamedBuffer does show in later reads.
    zeta->GetData()[0] = 'Q';
    bg->GetNamedBuffer("zeta", again.ReleaseAndGetAddressOf());
    EXPECT_EQ(TextOf(again.Get()), "Qeta");  // the stored buffer is the caller's
    IGBuffer* untouched = nullptr;
    // For an unknown name the call fails and leaves the output pointer as it was.
    EXPECT_EQ(bg->GetNamedBuffer("none", &untouched), kFail);
    EXPECT_EQ(untouched, nullptr);
    // A null buffer is stored as an entry that reads back as a zero-size buffer.
    bg->SetNamedBuffer("empty", nullptr);
    ASSERT_EQ(bg->GetNamedBuffer("empty", again.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(again->GetSize(), 0u);
}

TEST(VeskBg, InfoBufferBecomesTheInfoNode) {
    ref_ptr<IGCDBNode> tree;
    ASSERT_EQ(CreateInstance(CLSID_VeskCDBNode, &tree), S_OK);
    tree->GetOrCreateLong("image/width")->Set(640);
    ref_ptr<IGBuffer> block;
    // The tree is saved to bytes so that it can arrive as an ordinary named buffer. A positive
    // result is expected.
    ASSERT_GT(tree->SaveToBuffer(block.ReleaseAndGetAddressOf()), 0);
    ref_ptr<IGBg> bg = MakeBg(2, 2, false);
    EXPECT_EQ(bg->GetInfo(), nullptr);
    // Only the name "info" is parsed into the node that GetInfo returns. Before that, GetInfo is
    // null.
    bg->SetNamedBuffer("info", block.Get());
    ASSERT_NE(bg->GetInfo(), nullptr);
    auto* width = static_cast<IGCDBDataLong*>(bg->GetInfo()->GetData("image/width"));
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->Get(), 640);
    // Clearing empties the named list but keeps the parsed info node.
    bg->ClearNamedBuffers();
    EXPECT_NE(bg->GetInfo(), nullptr);  // the node stays
    int32_t count = 1;
    bg->GetNamedBufferCount(&count);
    EXPECT_EQ(count, 0);
}

// An info tree deeper than a stored tree may be is refused: the picture
// keeps an empty info node, as for any info buffer that is not a tree.
TEST(VeskBg, AnInfoTreeTooDeepLeavesTheInfoNodeEmpty) {
    struct Case {
        const char* name;
        uint32_t levels;
        bool loads;
    } cases[] = {
        {"at the depth bound", uint32_t(kCDBMaxDepth), true},
        {"past the depth bound", uint32_t(kCDBMaxDepth) + 1, false},
        {"80,000 levels", 80000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a tree block c.levels deep from the test support helper and passes it in as the
        // "info" buffer.
        const std::vector<uint8_t> bytes = deep_tree::ChainBlock(c.levels, true);
        ref_ptr<IGBuffer> block = CreateBuffer();
        block->SetSize(uint32_t(bytes.size()));
        std::memcpy(block->GetData(), bytes.data(), bytes.size());
        ref_ptr<IGBg> bg = MakeBg(2, 2, false);
        bg->SetNamedBuffer("info", block.Get());
        ASSERT_NE(bg->GetInfo(), nullptr);
        // The node is always present. "a" is found in it only when the whole block was accepted,
        // so a refused block shows up as an empty node, not as a null one.
        EXPECT_EQ(bg->GetInfo()->GetNode("a") != nullptr, c.loads);
    }
}

// The driver each (destination alpha, source alpha, type, opacity) must reach.
using DriverCall = std::function<void(IGBg* dst, IGBg* src)>;

// Reference dispatch returns a callable that draws src onto dst with the pixel driver called
// directly. For every type but overlay, an alpha destination uses the Over drivers. Otherwise the
// choice goes by type and then by source alpha. Each driver takes its Opacity variant unless o is
// 255. Overlay and unlisted types return a callable that draws nothing, so for them only an
// unchanged destination is checked. The lambdas copy sr, ds and cr as pointers, so those objects
// must outlive the call.
DriverCall Expected(bool dstAlpha, bool srcAlpha, int type, uint8_t o, int x, int y, const RECT* sr, const SIZE* ds,
                    const RECT* cr) {
    if (type == BltOverlay) return [](IGBg*, IGBg*) {};
    if (dstAlpha) {
        if (srcAlpha)
            return [=](IGBg* d, IGBg* s) {
                (o == 255 ? BltOverARGB : BltOverARGBOpacity)(ViewOf<PixelARGB>(d), ViewOf<PixelARGB>(s), x, y, o, sr, ds, cr);
            };
        // A source without alpha is read through an XRGB view and drawn with the opaque-over
        // driver.
        return [=](IGBg* d, IGBg* s) {
            (o == 255 ? BltOpaqueOverARGB : BltOpaqueOverARGBOpacity)(ViewOf<PixelARGB>(d), ViewOf<PixelXRGB>(s), x, y, o, sr, ds, cr);
        };
    }
    switch (type) {
    case BltNormal:
        if (srcAlpha)
            return [=](IGBg* d, IGBg* s) {
                (o == 255 ? BltBlendXRGB : BltBlendXRGBOpacity)(ViewOf<PixelXRGB>(d), ViewOf<PixelARGB>(s), x, y, o, sr, ds, cr);
            };
        return [=](IGBg* d, IGBg* s) {
            (o == 255 ? BltCopyXRGB : BltCopyXRGBOpacity)(ViewOf<PixelXRGB>(d), ViewOf<PixelXRGB>(s), x, y, o, sr, ds, cr);
        };
    // The add drivers take a clip record instead of the geometry, so the lambda clips first with
    // ClipBlitView and draws nothing when that call reports no overlap.
    case BltAdd:
        return [=](IGBg* d, IGBg* s) {
            BlitClip c;
            if (!ClipBlitView(c, ViewOf<PixelXRGB>(d), ViewOf<PixelXRGB>(s), x, y, sr, ds, cr)) return;
            // There is no separate opacity driver here. The opacity is spread over three channels,
            // so o = 255 gives 0xFFFFFF and o = 128 gives 0x808080.
            if (srcAlpha)
                BltAddARGB(ViewOf<PixelXRGB>(d), ViewOf<PixelARGB>(s), c, 0xFFFFFF, o * 0x010101u);
            else
                BltAddXRGB(ViewOf<PixelXRGB>(d), ViewOf<PixelXRGB>(s), c, 0xFFFFFF, o * 0x010101u);
        };
    case BltSmooth:
        if (srcAlpha)
            return [=](IGBg* d, IGBg* s) {
                (o == 255 ? BltSmoothBlendXRGB : BltSmoothBlendXRGBOpacity)(ViewOf<PixelXRGB>(d), ViewOf<PixelARGB>(s), x, y, o, sr, ds, cr);
            };
        return [=](IGBg* d, IGBg* s) {
            (o == 255 ? BltSmoothCopyXRGB : BltSmoothCopyXRGBOpacity)(ViewOf<PixelXRGB>(d), ViewOf<PixelXRGB>(s), x, y, o, sr, ds, cr);
        };
    default:
        return [](IGBg*, IGBg*) {};
    }
}

TEST(VeskBgDraw, BltChoosesTheDriverByFlagsTypeAndOpacity) {
    const SIZE stretch{13, 7};
    const RECT part{1, 1, 6, 5}, clip{0, 1, 9, 8};
    // The seed is advanced for each image, so every image in the loop gets different noise.
    uint32_t seed = 1;
    for (bool dstAlpha : {false, true})
        for (bool srcAlpha : {false, true})
            for (int type : {0, 1, 2, 5, 14})
                for (uint32_t opacity : {255u, 128u, 0u, 256u, 0x1FFu})
                    for (int geometry = 0; geometry < 2; ++geometry) {
                        SCOPED_TRACE(::testing::Message() << "dst alpha " << dstAlpha << " src alpha " << srcAlpha << " type "
                                                          << type << " opacity " << opacity << " geometry " << geometry);
                        ref_ptr<IGBg> dst = MakeBg(10, 9, dstAlpha, ++seed), src = MakeBg(7, 6, srcAlpha, ++seed);
                        ref_ptr<IGBg> want = Clone(dst.Get());
                        const RECT* sr = geometry ? &part : nullptr;
                        const SIZE* ds = geometry ? &stretch : nullptr;
                        const RECT* cr = geometry ? &clip : nullptr;
                        // Blt takes a 32-bit opacity, but the test expects only its low byte to
                        // count. 256 must act as 0 and draw nothing, and 0x1FF must act as 255.
                        const uint8_t o = uint8_t(opacity);
                        // The position (2, -1) puts the source's top row above the destination, so
                        // every driver has to clip.
                        if (o != 0) Expected(dstAlpha, srcAlpha, type, o, 2, -1, sr, ds, cr)(want.Get(), src.Get());
                        EXPECT_EQ(dst->Blt(src.Get(), 2, -1, opacity, sr, ds, cr, type), S_OK);
                        EXPECT_EQ(Pixels(dst.Get()), Pixels(want.Get()));
                    }
}

TEST(VeskBgDraw, QuadsAndFillsChooseByFlagsAndType) {
    // The corners are listed top-left, top-right, bottom-left, bottom-right. The destination quad
    // is skewed and runs past the top edge.
    const POINT sq[4] = {{0, 0}, {6, 0}, {0, 5}, {6, 5}};
    const POINT dq[4] = {{3, -1}, {9, 2}, {0, 5}, {7, 9}};
    for (bool dstAlpha : {false, true})
        for (int type : {0, 1, 2, 3})
            for (uint32_t opacity : {255u, 77u, 0u}) {
                SCOPED_TRACE(::testing::Message() << "dst alpha " << dstAlpha << " type " << type << " opacity " << opacity);
                ref_ptr<IGBg> dst = MakeBg(10, 9, dstAlpha, 3), src = MakeBg(7, 6, true, 4);
                ref_ptr<IGBg> want = Clone(dst.Get());
                const uint8_t o = uint8_t(opacity);
                // A destination without alpha refuses type 3 with kFail and draws nothing. A zero
                // opacity succeeds instead, because nothing is drawn anyway.
                const bool refused = !dstAlpha && type == 3 && o != 0;
                if (o != 0 && !refused) {
                    // An alpha destination uses the Over drivers whatever the type. Otherwise type
                    // 1 means add and other types mean blend. The quad add driver has no opacity
                    // variant.
                    if (dstAlpha)
                        (o == 255 ? QuadBltOverARGB : QuadBltOverARGBOpacity)(ViewOf<PixelARGB>(want.Get()), ViewOf<PixelARGB>(src.Get()), sq, dq, o, nullptr, true);
                    else if (type == 1)
                        QuadBltAddARGB(ViewOf<PixelXRGB>(want.Get()), ViewOf<PixelARGB>(src.Get()), sq, dq, o, nullptr, true);
                    else
                        (o == 255 ? QuadBltBlendXRGB : QuadBltBlendXRGBOpacity)(ViewOf<PixelXRGB>(want.Get()), ViewOf<PixelARGB>(src.Get()), sq, dq, o, nullptr, true);
                }
                EXPECT_EQ(dst->BltQuad(src.Get(), sq, dq, opacity, nullptr, true, type), refused ? kFail : S_OK);
                EXPECT_EQ(Pixels(dst.Get()), Pixels(want.Get()));

                const RECT fr{2, 2, 8, 7};
                // The fills draw onto the result of the quad step, since dst and want are not
                // reset between the three stages.
                if (o != 0 && !refused) {
                    if (dstAlpha)
                        (o == 255 ? FillRectARGB : FillRectARGBOpacity)(ViewOf<PixelARGB>(want.Get()), 0x123456, o, &fr, nullptr);
                    else if (type == 1)
                        (o == 255 ? FillRectAdd : FillRectAddOpacity)(ViewOf<PixelXRGB>(want.Get()), 0x123456, o, &fr, nullptr);
                    else
                        (o == 255 ? FillRectXRGB : FillRectXRGBOpacity)(ViewOf<PixelXRGB>(want.Get()), 0x123456, o, &fr, nullptr);
                }
                EXPECT_EQ(dst->FillRect(0x123456, opacity, &fr, nullptr, type), refused ? kFail : S_OK);
                EXPECT_EQ(Pixels(dst.Get()), Pixels(want.Get()));

                if (o != 0 && !refused) {
                    // The plain ARGB and XRGB quad fills use one driver for every opacity. Only
                    // the add fill has two.
                    if (dstAlpha)
                        FillQuadARGB(ViewOf<PixelARGB>(want.Get()), dq, 0x654321, o, nullptr);
                    else if (type == 1)
                        (o == 255 ? FillQuadAdd : FillQuadAddOpacity)(ViewOf<PixelXRGB>(want.Get()), dq, 0x654321, o, nullptr);
                    else
                        FillQuadXRGB(ViewOf<PixelXRGB>(want.Get()), dq, 0x654321, o, nullptr);
                }
                EXPECT_EQ(dst->FillQuad(dq, 0x654321, opacity, nullptr, type), refused ? kFail : S_OK);
                EXPECT_EQ(Pixels(dst.Get()), Pixels(want.Get()));
            }
}

TEST(VeskBgDraw, RectToQuadCompletesTheParallelogram) {
    ref_ptr<IGBg> a = MakeBg(12, 12, false, 8), b = Clone(a.Get()), src = MakeBg(5, 4, false, 9);
    const RECT sr{1, 0, 5, 4};
    // Three points give the images of the top-left, top-right and bottom-left corners. The fourth
    // is d3[1] + d3[2] - d3[0] = (9 + 1 - 2, 3 + 8 - 1) = (8, 10), which is dq[3].
    const POINT d3[3] = {{2, 1}, {9, 3}, {1, 8}};
    const POINT sq[4] = {{1, 0}, {5, 0}, {1, 4}, {5, 4}};
    const POINT dq[4] = {{2, 1}, {9, 3}, {1, 8}, {8, 10}};
    EXPECT_EQ(a->BltRectToQuad(src.Get(), &sr, d3, 200, nullptr, BltNormal), S_OK);
    EXPECT_EQ(b->BltQuad(src.Get(), sq, dq, 200, nullptr, false, BltNormal), S_OK);
    EXPECT_EQ(Pixels(a.Get()), Pixels(b.Get()));
}

TEST(VeskBgDraw, ClipBlitFillsTheImagesClipState) {
    ref_ptr<IGBg> dst = MakeBg(100, 20, false), src = MakeBg(200, 10, false);
    // ClipBlit and the clip record are reached through the class, so the cast relies on
    // CLSID_VeskBg creating a VeskBg.
    auto* bg = static_cast<VeskBg*>(dst.Get());
    BlitClipState state;
    const RECT sr{0, 0, 100, 10};
    const SIZE ds{50, 10};
    // A 100-wide source part shrunk to 50 gives 2 source pixels per destination column. At x =
    // -10, ten columns are cut: srcRect.left = 10 * 2 = 20 and dstRect.left = 0. The step is 100 /
    // 50 = 2, with remainder 0.
    ASSERT_EQ(bg->ClipBlit(&state, src.Get(), -10, 0, &sr, &ds, nullptr), S_OK);
    EXPECT_EQ(state.srcRect.left, 20);
    EXPECT_EQ(state.dstRect.left, 0);
    EXPECT_EQ(state.xError, -51);
    EXPECT_EQ(state.xStep, 2);
    EXPECT_EQ(state.xRemainder, 0);
    // At x = 100 on a 100-wide destination nothing overlaps, so the call fails.
    EXPECT_EQ(bg->ClipBlit(&state, src.Get(), 100, 0, nullptr, nullptr, nullptr), kFail);
    // The additive blit clips into the image's own record.
    dst->Blt(src.Get(), -10, 0, 255, &sr, &ds, nullptr, BltAdd);
    EXPECT_EQ(bg->GetClipStateForTesting().srcRect.left, 20);
}

TEST(VeskBgDraw, FillAlphaThroughMaskOrRectangle) {
    // Mask with alpha: painted through the mask.
    ref_ptr<IGBg> dst = MakeBg(4, 4, false), mask = MakeBg(2, 2, true);
    dst->Fill(0xFF000000u, nullptr);
    mask->Fill(0xFF000000u, nullptr);
    // The 2x2 mask placed at (1, 1) covers indices 5, 6, 9 and 10. Index 5 is inside it and index
    // 0 is outside.
    EXPECT_EQ(dst->FillAlpha(mask.Get(), 1, 1, 0xFFFFFF, 255, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(dst->GetBits()[5], 0x00FDFDFDu);
    EXPECT_EQ(dst->GetBits()[0], 0xFF000000u);
    // Mask without alpha and tag -1: FillRect over {x, y, x + w, y + h}, with
    // the destination size when one is given.
    ref_ptr<IGBg> plain = MakeBg(2, 2, false), d2 = MakeBg(6, 6, false);
    const SIZE ds{3, 1};
    // With ds given, the fill covers {2, 3, 5, 4}: row 3, columns 2..4, which are indices 3*6 + x.
    EXPECT_EQ(d2->FillAlpha(plain.Get(), 2, 3, 0x00ABCDEF, 255, nullptr, &ds, nullptr), S_OK);
    std::vector<uint32_t> want(36, 0);
    for (int x = 2; x < 5; ++x) want[3 * 6 + x] = 0x00ABCDEFu;
    EXPECT_EQ(Pixels(d2.Get()), want);
    // Tagged mask without alpha: refused, nothing drawn.
    plain->SetTag(7);
    // The same mask, now tagged, is refused, and the earlier pixels are unchanged.
    EXPECT_EQ(d2->FillAlpha(plain.Get(), 0, 0, 0xFFFFFF, 255, nullptr, nullptr, nullptr), kFail);
    EXPECT_EQ(Pixels(d2.Get()), want);
    EXPECT_EQ(d2->FillAlpha(nullptr, 0, 0, 0xFFFFFF, 255, nullptr, nullptr, nullptr), kFail);
}

TEST(VeskBgDraw, BlurPicksTheModeByAlpha) {
    for (bool alpha : {false, true}) {
        ref_ptr<IGBg> bg = MakeBg(9, 7, alpha, 21), want = Clone(bg.Get());
        const RECT area{1, 1, 8, 6}, kernel{-2, -1, 1, 2};
        // Blur(l, t, r, b) must match a kernel of {-l, -t, r, b}: here (2, 1, 1, 2) gives {-2, -1,
        // 1, 2}.
        const PixelBufferView view{want->GetBits(), want->GetPitch(), 9, 7};
        (alpha ? BoxBlurAlpha : BoxBlur)(view, &area, &kernel);
        EXPECT_EQ(bg->Blur(2, 1, 1, 2, &area), S_OK);
        EXPECT_EQ(Pixels(bg.Get()), Pixels(want.Get()));
        // Negative extents leave the window without its own pixel: refused.
        const std::vector<uint32_t> before = Pixels(bg.Get());
        EXPECT_EQ(bg->Blur(-1, 0, 3, 0, nullptr), S_OK);
        EXPECT_EQ(Pixels(bg.Get()), before);
    }
    ref_ptr<IGBg> empty;
    ASSERT_EQ(CreateInstance(CLSID_VeskBg, &empty), S_OK);
    // An image with no store accepts the blur and has nothing to change.
    EXPECT_EQ(empty->Blur(1, 1, 1, 1, nullptr), S_OK);
}

TEST(VeskBgDraw, ImagesWithoutStoreDrawNothing) {
    ref_ptr<IGBg> none, frame = MakeBg(4, 4, false, 30);
    ASSERT_EQ(CreateInstance(CLSID_VeskBg, &none), S_OK);
    const std::vector<uint32_t> before = Pixels(frame.Get());
    const SIZE ds{3, 3};
    // The store is missing on one side or the other, with and without scaling. Return values are
    // not checked, only that frame keeps its pixels.
    for (int type : {0, 1, 2}) {
        frame->Blt(none.Get(), 0, 0, 255, nullptr, nullptr, nullptr, type);
        frame->Blt(none.Get(), 0, 0, 255, nullptr, &ds, nullptr, type);
        none->Blt(frame.Get(), 0, 0, 255, nullptr, &ds, nullptr, type);
        none->FillRect(0xFFFFFF, 255, nullptr, nullptr, type);
    }
    EXPECT_EQ(Pixels(frame.Get()), before);
}

// Pixel stores of images that went serve new images of the same size: a
// new image still starts black, and an image still held keeps its pixels
// while others of its size come and go.
TEST(VeskBg, NewImagesStartBlackWhateverWentBefore) {
    ref_ptr<IGBg> held = MakeBg(300, 200, false, 9);
    const std::vector<uint32_t> heldPixels = Pixels(held.Get());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ref_ptr<IGBg> gone = MakeBg(300, 200, true);
        gone->Fill(0xFFFFFFFFu, nullptr);
        // Releasing the only reference lets this white store serve the next 300x200 image.
        gone.Release();
        ref_ptr<IGBg> fresh = MakeBg(300, 200, false);
        EXPECT_EQ(Pixels(fresh.Get()), std::vector<uint32_t>(300 * 200, 0u));
        // Made again at another size and back: black again.
        fresh->Fill(0x12345678u, nullptr);
        // 200x300 has as many pixels as 300x200, and the store must still come back black.
        fresh->Create(200, 300, false, false);
        EXPECT_EQ(Pixels(fresh.Get()), std::vector<uint32_t>(300 * 200, 0u));
        // A factory-new copy, with no store of its own, takes the held image's pixels. The held
        // image itself must keep them.
        ref_ptr<IGBg> copy;
        ASSERT_EQ(CreateInstance(CLSID_VeskBg, &copy), S_OK);
        copy->CopyFrom(held.Get());
        EXPECT_EQ(Pixels(copy.Get()), heldPixels);
    }
    EXPECT_EQ(Pixels(held.Get()), heldPixels);
}

TEST(ShrinkAreaAverage, BoxMeans) {
    ref_ptr<IGBg> src = MakeBg(4, 4, false), dst = MakeBg(2, 2, false);
    // Pixel i has red i*10, green i and blue 3, so each box mean can be worked out by hand. The
    // output's top byte is 0.
    for (int i = 0; i < 16; ++i) src->GetBits()[i] = 0xFF000000u | uint32_t(i * 10) << 16 | uint32_t(i) << 8 | 3;
    ShrinkAreaAverage(src.Get(), dst.Get());
    // Box (0, 0): pixels 0, 1, 4, 5: red (0 + 10 + 40 + 50) / 4 = 25.
    EXPECT_EQ(dst->GetBits()[0], 0x00190203u);
    // Box (1, 1): pixels 10, 11, 14, 15: red 125, green 12.5 -> 12.
    EXPECT_EQ(dst->GetBits()[3], 0x007D0C03u);
    // A uniform fill must come out as the same colour with the top byte cleared, including at
    // ratios that are not whole numbers, such as 3 to 2 and 7 to 3.
    for (auto [sw, sh, dw, dh] : {std::array<int, 4>{3, 3, 2, 2}, {7, 5, 3, 2}, {10, 10, 3, 3}, {5, 9, 4, 7}, {640, 480, 160, 120}}) {
        SCOPED_TRACE(::testing::Message() << sw << "x" << sh << " to " << dw << "x" << dh);
        ref_ptr<IGBg> s = MakeBg(sw, sh, false), d = MakeBg(dw, dh, false);
        s->Fill(0x80C86432u, nullptr);
        ShrinkAreaAverage(s.Get(), d.Get());
        EXPECT_EQ(Pixels(d.Get()), std::vector<uint32_t>(size_t(dw) * dh, 0x00C86432u));
    }
    // Equal widths or a wider destination: untouched.
    ref_ptr<IGBg> same = MakeBg(4, 2, false, 41);
    const std::vector<uint32_t> before = Pixels(same.Get());
    // A 4-wide source into a 4-wide destination leaves the destination's noise untouched, and an
    // 8-wide destination does the same.
    ShrinkAreaAverage(src.Get(), same.Get());
    EXPECT_EQ(Pixels(same.Get()), before);
    ref_ptr<IGBg> wide = MakeBg(8, 2, false, 42);
    const std::vector<uint32_t> beforeWide = Pixels(wide.Get());
    ShrinkAreaAverage(src.Get(), wide.Get());
    EXPECT_EQ(Pixels(wide.Get()), beforeWide);
}

// Shrinks by a whole factor k, on noise: each pixel the k x k box's mean
// per colour byte, rounded down (exact integer means worked out here),
// top byte 0; with source rows left over below the boxes, and at the
// sizes of the save screen's slot (800 x 600 to 80 x 60).
TEST(ShrinkAreaAverage, WholeFactorsGiveTheBoxMeansRoundedDown) {
    for (auto [sw, sh, dw, dh] : {std::array<int, 4>{4, 4, 2, 2}, {9, 7, 3, 2}, {30, 31, 3, 3}, {40, 20, 10, 3},
                                  {800, 600, 80, 60}}) {
        SCOPED_TRACE(::testing::Message() << sw << "x" << sh << " to " << dw << "x" << dh);
        // The destination starts as noise, so any pixel the shrink failed to write would show.
        ref_ptr<IGBg> s = MakeBg(sw, sh, false), d = MakeBg(dw, dh, false, 7);
        std::mt19937 random(uint32_t(sw * 7 + sh));
        for (int i = 0; i < sw * sh; ++i) s->GetBits()[i] = random();
        ShrinkAreaAverage(s.Get(), d.Get());
        // The factor comes from the widths. For 9x7 to 3x2, k = 3: rows 0..5 feed the boxes and
        // row 6 is left over. For 40x20 to 10x3, k = 4 and only rows 0..11 are used.
        const int k = sw / dw;
        for (int i = 0; i < dh; ++i)
            for (int j = 0; j < dw; ++j) {
                uint32_t want = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    uint32_t sum = 0;
                    for (int y = i * k; y < i * k + k; ++y)
                        for (int x = j * k; x < j * k + k; ++x) sum += (s->GetBits()[y * sw + x] >> shift) & 0xFF;
                    // Integer division rounds the mean down. A sum of 25 over a 2x2 box gives 6.
                    want |= sum / uint32_t(k * k) << shift;
                }
                ASSERT_EQ(d->GetBits()[i * dw + j], want) << j << "," << i;
            }
    }
}

// The overlay blit: an unscaled draw mixes each covered pixel by the overlay
// arithmetic the kernel table holds (the per-pixel form, whose own tests
// check it against the blend formulas); the destination's alpha flag keeps
// its alpha bytes. A scaled overlay draws nothing.
TEST(VeskBgDraw, OverlayBltMixesCoveredPixels) {
    struct Case {
        const char* name;
        bool dstAlpha;
        uint32_t opacity;
        int32_t x, y;
        bool useSize, useSrcRect, useClip;
    };
    const Case cases[] = {
        {"opaque, no alpha", false, 255, 2, 1, true, false, false},
        {"half, no alpha", false, 128, 2, 1, true, false, false},
        {"opaque, alpha kept", true, 255, -1, 3, true, false, false},
        {"half, alpha kept", true, 128, 4, -2, true, false, false},
        {"source rect and clip", true, 200, 1, 1, true, true, true},
        {"no size: the destination's own", false, 255, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IGBg> dst = MakeBg(10, 9, c.dstAlpha, 41), src = MakeBg(c.useSize ? 7 : 10, c.useSize ? 6 : 9, true, 42);
        ref_ptr<IGBg> before = Clone(dst.Get());
        const RECT srcRect{1, 2, 5, 6};
        const RECT clip{2, 0, 6, 4};
        // With a source rectangle, the drawn area is its 4x4 size. Otherwise it is 7x6, or the
        // destination's own 10x9 when no size is passed.
        const SIZE size = c.useSrcRect ? SIZE{4, 4} : c.useSize ? SIZE{7, 6} : SIZE{10, 9};
        EXPECT_EQ(dst->Blt(src.Get(), c.x, c.y, c.opacity, c.useSrcRect ? &srcRect : nullptr, c.useSize ? &size : nullptr,
                           c.useClip ? &clip : nullptr, BltOverlay),
                  S_OK);
        // The source rectangle shifts where reading starts. The destination pixel (x, y) reads the
        // source at (x - c.x + left, y - c.y + top).
        const int32_t left = c.useSrcRect ? 1 : 0, top = c.useSrcRect ? 2 : 0;
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                const uint32_t d = before->GetBits()[y * 10 + x];
                uint32_t want = d;
                const int32_t sx = x - c.x + left, sy = y - c.y + top;
                // The clip {2, 0, 6, 4} keeps columns 2..5 of rows 0..3.
                const bool inClip = !c.useClip || (x >= 2 && x < 6 && y < 4);
                if (inClip && x - c.x >= 0 && x - c.x < size.cx && y - c.y >= 0 && y - c.y < size.cy)
                    want = LayerPixelMMX(kLayerOverlay, d, src->GetBits()[sy * (c.useSize ? 7 : 10) + sx], c.opacity, c.dstAlpha);
                ASSERT_EQ(dst->GetBits()[y * 10 + x], want) << x << "," << y;
            }
    }
    // Scaled: nothing drawn.
    ref_ptr<IGBg> dst = MakeBg(10, 9, true, 43), src = MakeBg(7, 6, true, 44);
    ref_ptr<IGBg> before = Clone(dst.Get());
    const SIZE big{14, 12};
    EXPECT_EQ(dst->Blt(src.Get(), 0, 0, 255, nullptr, &big, nullptr, BltOverlay), S_OK);
    // With no size, the destination's 10x9 is used. For a 7x6 source that is a scale, so this call
    // also draws nothing.
    EXPECT_EQ(dst->Blt(src.Get(), 0, 0, 255, nullptr, nullptr, nullptr, BltOverlay), S_OK);
    EXPECT_EQ(Pixels(dst.Get()), Pixels(before.Get()));
    // A size that carries the far edge past the 32-bit range draws nothing.
    const SIZE far{INT32_MAX, INT32_MAX};
    // The far edge, 5 + INT32_MAX, does not fit in 32 bits. The call still succeeds and leaves the
    // pixels alone.
    EXPECT_EQ(dst->Blt(src.Get(), 5, 5, 255, nullptr, &far, nullptr, BltOverlay), S_OK);
    EXPECT_EQ(Pixels(dst.Get()), Pixels(before.Get()));
}

}  // namespace

// The store of an image that went serves the next image of its size, except
// in an address-sanitizer build: there each image gets fresh memory, so that
// a store used after its image went is reported.
TEST(VeskBgStores, AreReusedExceptUnderAddressSanitizer) {
    const uint32_t* first = nullptr;
    {
        ref_ptr<IGBg> bg = MakeBg(256, 256, true);
        first = bg->GetBits();
        ASSERT_NE(first, nullptr);
    }
    // Same size and alpha flag as the released image, so its store is the one that would be
    // reused.
    ref_ptr<IGBg> next = MakeBg(256, 256, true);
    // The flag is always 0 or 1, so both branches compile and an ordinary if can choose between
    // them.
    if (VESK_TEST_ASAN)
        EXPECT_NE(next->GetBits(), first);
    else
        EXPECT_EQ(next->GetBits(), first);
}

// The file's own flag ends with it.
#undef VESK_TEST_ASAN
