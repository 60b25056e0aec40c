// Shared pieces of the sprite tests: the engine's factories, images made in
// memory (flat colours, optionally with an info tree as an image file would
// carry it), and a frame composed by a real root job on the null back end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/IGBg.h"
#include "graphics/IGDrawTarget.h"
#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskBuffer.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskRootJob.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sprite/VeskFont.h"
#include "sprite/VeskSpriteBg.h"
#include "storage/IGCDBNode.h"
#include "storage/VeskArchive2.h"

class SpriteEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddGraphicsFactoryRows();
        AddSpriteFactoryRows();
        AddFontFactoryRows();
        CreateInterfaceMng();
        GlobalErrorReporter.enabled = false;
    }
    void TearDown() override { ReleaseInterfaceMng(); }
};

inline ref_ptr<IGBg> MakeImage(int w, int h, bool alpha, uint32_t colour)
{
    ref_ptr<IGBg> bg;
    EXPECT_EQ(CreateInstance(CLSID_VeskBg, &bg), S_OK);
    EXPECT_EQ(bg->Create(w, h, alpha, false), S_OK);
    bg->Fill(colour, nullptr);
    return bg;
}

inline ref_ptr<IGCDBNode> NewNode()
{
    ref_ptr<IGCDBNode> node;
    EXPECT_EQ(CreateInstance(CLSID_VeskCDBNode, &node), S_OK);
    return node;
}

// Gives the image the info tree, through its "info" named buffer as a
// loader would.
inline void AttachInfo(IGBg* image, IGCDBNode* info)
{
    IGBuffer* raw = nullptr;
    info->SaveToBuffer(&raw);
    ref_ptr<IGBuffer> buffer(raw);
    if (raw != nullptr)
        raw->Release();
    image->SetNamedBuffer("info", buffer.Get());
}

inline void SetPatterns(IGCDBNode* info, int width, int height, int num)
{
    info->GetOrCreateLong("PgxInfo/width")->Set(width);
    info->GetOrCreateLong("PgxInfo/height")->Set(height);
    info->GetOrCreateLong("PgxInfo/num")->Set(num);
}

inline void SetLayerEntry(IGCDBNode* info, const char* name, int index, RECT r, const char* option = nullptr)
{
    const std::string base = std::string("LayerInfo/") + name + "/" + std::to_string(index) + "/";
    IGCDBDataLongArray* a = info->GetOrCreateLongArray((base + "rect").c_str());
    a->Set(r.left, 0);
    a->Set(r.top, 1);
    a->Set(r.right, 2);
    a->Set(r.bottom, 3);
    if (option != nullptr)
        info->GetOrCreateString((base + "option").c_str())->Set(option);
}

inline uint32_t PixelAt(IGBg* image, int x, int y)
{
    return image->GetRowTable()[y][x];
}

// The independent reference painter of the golden frames: flat rectangles
// on a canvas, clipped, painted in order.
class ReferenceCanvas {
public:
    ReferenceCanvas(int w, int h, uint32_t back) : m_w(w), m_h(h), m_pixels(size_t(w) * h, back) {}
    void Fill(int x0, int y0, int x1, int y1, uint32_t colour)
    {
        for (int y = std::max(y0, 0); y < std::min(y1, m_h); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, m_w); ++x)
                m_pixels[size_t(y) * m_w + x] = colour;
    }
    void Map(int x0, int y0, int x1, int y1, const std::function<uint32_t(uint32_t)>& f)
    {
        for (int y = std::max(y0, 0); y < std::min(y1, m_h); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, m_w); ++x)
                m_pixels[size_t(y) * m_w + x] = f(m_pixels[size_t(y) * m_w + x]);
    }
    uint32_t At(int x, int y) const { return m_pixels[size_t(y) * m_w + x]; }
    int Width() const { return m_w; }
    int Height() const { return m_h; }

private:
    int m_w, m_h;
    std::vector<uint32_t> m_pixels;
};

// Compares the frame's colour bytes (the frame has no alpha) with the
// reference; reports the first few differences.
inline ::testing::AssertionResult FrameEquals(IGBg* frame, const ReferenceCanvas& expected)
{
    int bad = 0;
    std::string text;
    for (int y = 0; y < expected.Height(); ++y) {
        for (int x = 0; x < expected.Width(); ++x) {
            const uint32_t got = PixelAt(frame, x, y) & 0xFFFFFF;
            const uint32_t want = expected.At(x, y) & 0xFFFFFF;
            if (got != want && bad++ < 5) {
                char line[96];
                std::snprintf(line, sizeof(line), " (%d,%d) got %06X want %06X", x, y, got, want);
                text += line;
            }
        }
    }
    if (bad == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " pixels differ:" << text;
}
