// The whole-buffer LZSS helpers and CopyStream.
#include <gtest/gtest.h>

#include "storage/CopyStream.h"
#include "storage/LzssBuffers.h"
#include "storage/VeskLZSS.h"
#include "storage/VeskMemStream.h"
#include "storage/tests/StorageTestEnv.h"

namespace {

std::vector<uint8_t> Contents(const ref_ptr<IGBuffer>& b)
{
    return std::vector<uint8_t>(b->GetData(), b->GetData() + b->GetSize());
}

TEST(LzssBuffers, RoundTripAndDecodedSizeRules)
{
    // Random bytes give the coder few matches; the 2000 repeated bytes that follow give it long
    // ones, so both kinds of output are exercised.
    std::vector<uint8_t> data = RandomBytes(3000, 7);
    data.insert(data.end(), 2000, 0x41); // something to compress
    ref_ptr<IGBuffer> packed = LzssCompressToBuffer(data.data(), uint32_t(data.size()));
    ASSERT_TRUE(packed.IsValid());
    VeskLZSS codec;
    // The helper's output length must agree with what the codec's EncodedSize reports for the same
    // input.
    EXPECT_EQ(packed->GetSize(), codec.EncodedSize(data.data(), uint32_t(data.size())));

    struct Case {
        const char* name;
        uint32_t decodedSize;
        bool valid;
        size_t size;
    };
    // A decoded size of 0 lets the helper count the output itself; a size above the data's gives
    // the data's length; one byte short refuses the buffer instead of cutting it.
    const Case cases[] = {
        {"counted by a dry run", 0, true, data.size()},
        {"exact size", uint32_t(data.size()), true, data.size()},
        {"larger: cut to the data", uint32_t(data.size() + 10), true, data.size()},
        {"smaller: refused", uint32_t(data.size() - 1), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<IGBuffer> out = LzssDecompressToBuffer(packed->GetData(), packed->GetSize(), c.decodedSize);
        ASSERT_EQ(out.IsValid(), c.valid);
        if (c.valid) {
            EXPECT_EQ(out->GetSize(), c.size);
            EXPECT_EQ(Contents(out), data);
        }
    }
    // A match cut after its first byte is refused.
    const uint8_t cutMatch[] = {0x00, 0x12};
    EXPECT_FALSE(LzssDecompressToBuffer(cutMatch, 2, 10).IsValid());
    // A null input of length zero is refused, even though ten bytes are expected.
    EXPECT_FALSE(LzssDecompressToBuffer(nullptr, 0, 10).IsValid());
    // Nothing to compress gives an empty buffer.
    ref_ptr<IGBuffer> empty = LzssCompressToBuffer(data.data(), 0);
    ASSERT_TRUE(empty.IsValid());
    EXPECT_EQ(empty->GetSize(), 0u);
}

TEST(CopyStream, CopiesInChunksToTheEndOrTheCount)
{
    // 250000 bytes span three 102400-byte chunks, the last one 45200 bytes, so the copy loop must
    // go past the first chunk.
    const std::vector<uint8_t> data = RandomBytes(250000, 3); // several 102400-byte chunks
    for (uint32_t count : {0u, 5u, 1500u, 250000u, 300000u}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> copy = data;
        ref_ptr<IGStream> source(new VeskMemStream(copy.data(), uint32_t(copy.size())));
        ref_ptr<IGStream> target(new VeskMemStream());
        // A count of 0 copies from the source's current position to its end; starting at 100 shows
        // the copy begins there, so 249900 bytes are expected.
        source->Seek(count == 0 ? 100 : 0);
        const uint32_t copied = CopyStream(target.Get(), source.Get(), count);
        const size_t from = count == 0 ? 100 : 0;
        // A count of 300000, above the source's length, stops at the end and reports 250000.
        const size_t expected = count == 0 ? data.size() - 100 : std::min<size_t>(count, data.size());
        EXPECT_EQ(copied, expected);
        // The target is rewound so that ReadAll sees the copy from its first byte.
        target->Seek(0);
        const std::vector<uint8_t> got = ReadAll(target.Get());
        EXPECT_EQ(got, std::vector<uint8_t>(data.begin() + from, data.begin() + from + expected));
    }
}

} // namespace
