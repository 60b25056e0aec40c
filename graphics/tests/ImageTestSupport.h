// Helpers of the image codec tests: images and streams built in code, and a
// stream that refuses writes past a limit (a full disk).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/IGBg.h"
#include "graphics/IGBgLoader.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/ref_ptr.h"
#include "storage/VeskMemStream.h"

namespace imagetest {

// Builds inputs for the codec tests and reads their results back. MakeImage fills a bitmap with
// seeded random or constant pixels. StreamOf and BytesOf move bytes between vectors and memory
// streams. SaveWith and LoadWith run a saver or loader over a memory stream and pass its result
// code out through optional pointers. FullDiskStream accepts writes only up to a byte limit, and
// the little-endian helpers read and patch header fields in saved files.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

// A nonzero seed gives mt19937 pixels, so the same seed gives the same image in every run; seed 0
// writes `fill` into every pixel instead. Creation problems are recorded as test failures, not
// returned.
inline ref_ptr<IGBg> MakeImage(int w, int h, bool alpha, uint32_t seed = 0, uint32_t fill = 0)
{
    ref_ptr<IGBg> bg;
    EXPECT_EQ(CreateInstance(CLSID_VeskBg, &bg), S_OK);
    EXPECT_EQ(bg->Create(w, h, alpha, false), S_OK);
    uint32_t* p = bg->GetBits();
    std::mt19937 rng(seed);
    for (int i = 0; i < w * h; ++i)
        p[i] = seed ? rng() : fill;
    return bg;
}

inline std::vector<uint32_t> Pixels(IGBg* bg)
{
    int32_t w = 0, h = 0;
    bg->GetSize(&w, &h);
    // Width and height are widened to size_t before they are multiplied, so the pixel count is not
    // computed in int.
    return std::vector<uint32_t>(bg->GetBits(), bg->GetBits() + size_t(w) * size_t(h));
}

inline ref_ptr<VeskMemStream> StreamOf(const std::vector<uint8_t>& bytes)
{
    ref_ptr<VeskMemStream> s(new VeskMemStream());
    // An empty vector skips the write, and the stream is rewound so that loaders start at byte 0.
    if (!bytes.empty())
        s->Write(bytes.data(), uint32_t(bytes.size()));
    s->Seek(0);
    return s;
}

inline std::vector<uint8_t> BytesOf(IGStream* s)
{
    std::vector<uint8_t> out(s->GetSize());
    // The caller's position is restored after reading, so taking the bytes does not disturb later
    // Tell checks.
    const uint32_t pos = s->Tell();
    s->Seek(0);
    s->Read(out.data(), uint32_t(out.size()));
    s->Seek(pos);
    return out;
}

template <class Saver>
std::vector<uint8_t> SaveWith(IGBg* image, const char* options = nullptr, HRESULT* result = nullptr)
{
    ref_ptr<Saver> saver(new Saver());
    if (options != nullptr)
        saver->SetOptions(options);
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    const HRESULT hr = saver->Save(out.Get(), image);
    if (result != nullptr)
        *result = hr;
    // The bytes are returned whatever hr was, so a test can check that a refused save wrote
    // nothing.
    return BytesOf(out.Get());
}

template <class Loader>
ref_ptr<IGBg> LoadWith(const std::vector<uint8_t>& bytes, HRESULT* result = nullptr, const char* options = nullptr,
                       uint32_t* endPosition = nullptr)
{
    ref_ptr<Loader> loader(new Loader());
    if (options != nullptr)
        loader->SetOptions(options);
    ref_ptr<VeskMemStream> in = StreamOf(bytes);
    ref_ptr<IGBg> image;
    // endPosition reports where the loader left the stream, which tests use to see whether it
    // rewound or stopped after its data.
    const HRESULT hr = loader->Load(in.Get(), image.ReleaseAndGetAddressOf(), 0);
    if (result != nullptr)
        *result = hr;
    if (endPosition != nullptr)
        *endPosition = in->Tell();
    return image;
}

// A stream that takes at most `limit` bytes in all, then writes nothing.
class FullDiskStream final : public VeskCountWord<FullDiskStream, IGStream> {
public:
    explicit FullDiskStream(uint32_t limit) : m_limit(limit) {}
    uint32_t Read(void*, uint32_t) override { return 0; }
    uint32_t Write(const void*, uint32_t count) override
    {
        // Each write is clamped to the room left, and m_written never passes m_limit, so the
        // subtraction cannot wrap. With limit 100 and 90 already written, a 30-byte write returns
        // 10 and every later write returns 0. A saver sees this as a short count.
        const uint32_t n = count < m_limit - m_written ? count : m_limit - m_written;
        m_written += n;
        return n;
    }
    // Seek and Read do nothing. Size and position are both the count of bytes accepted so far.
    uint32_t Seek(uint32_t) override { return 0; }
    uint32_t GetSize() override { return m_written; }
    uint32_t Tell() override { return m_written; }

private:
    uint32_t m_limit;
    uint32_t m_written = 0;
};

// Stores x least significant byte first. `at` must leave four bytes inside v.
inline void PutLE32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
    v[at + 2] = uint8_t(x >> 16);
    v[at + 3] = uint8_t(x >> 24);
}

inline uint32_t GetLE32(const std::vector<uint8_t>& v, size_t at)
{
    return v[at] | (uint32_t(v[at + 1]) << 8) | (uint32_t(v[at + 2]) << 16) | (uint32_t(v[at + 3]) << 24);
}

inline uint32_t GetLE16(const std::vector<uint8_t>& v, size_t at) { return v[at] | (uint32_t(v[at + 1]) << 8); }

} // namespace imagetest
