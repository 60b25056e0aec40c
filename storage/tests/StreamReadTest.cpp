// Reading a stream's claimed rest: memory follows the bytes that arrive,
// whatever size the stream claims, and running out of memory is an error
// result, never an exception out of the reader.
#include <gtest/gtest.h>

#include <new>

#include "kernel/ref_ptr.h"
#include "storage/StreamRead.h"
#include "storage/VeskMemStream.h"
#include "storage/tests/StorageTestEnv.h"
#include "tests/support/AllocationWatch.h"
#include "tests/support/LyingStream.h"

namespace {

TEST(StreamRead, MemoryFollowsTheBytesThatArriveNotTheClaim) {
  struct Case {
    const char* name;
    uint32_t real;
    uint32_t claimed;
  } cases[] = {
      {"300 bytes claiming 1.5 GB", 300, 0x60000000u},
      {"300 bytes claiming 3.75 GB", 300, 0xF0000000u},
      {"5 MB claiming 4 GB", 5u << 20, 0xFFFFFFFFu},
      {"truthful 3 MB", 3u << 20, 3u << 20},
      {"nothing claiming 2 GB", 0, 0x80000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = RandomBytes(c.real, c.real);
    ref_ptr<LyingStream> stream(new LyingStream(bytes, c.claimed));
    std::vector<uint8_t> out;
    AllocationWatch watch;
    ASSERT_EQ(ReadStreamRest(stream.Get(), &out), S_OK);
    EXPECT_EQ(out, bytes);
    // At most twice what arrived plus the first piece, in any one request.
    EXPECT_LE(watch.Largest(), 2 * size_t(c.real) + kFirstReadPiece);
  }
}

TEST(StreamRead, ReadsFromThePositionAndKeepsSpareBytes) {
  std::vector<uint8_t> bytes = RandomBytes(2000, 7);
  ref_ptr<VeskMemStream> stream(new VeskMemStream(bytes.data(), 2000));
  stream->Seek(500);
  EXPECT_EQ(StreamBytesLeft(stream.Get()), 1500u);
  std::vector<uint8_t> buffer;
  ASSERT_EQ(ReadClaimedBytes(stream.Get(), 1500, &buffer, 1), 1500u);
  ASSERT_GE(buffer.size(), 1501u);
  EXPECT_TRUE(std::equal(bytes.begin() + 500, bytes.end(), buffer.begin()));
  // A kept buffer already large enough is used as it is.
  const uint8_t* kept = buffer.data();
  stream->Seek(0);
  EXPECT_EQ(ReadClaimedBytes(stream.Get(), 1000, &buffer, 1), 1000u);
  EXPECT_EQ(buffer.data(), kept);
  stream->Seek(2500);
  EXPECT_EQ(StreamBytesLeft(stream.Get()), 0u);
}

TEST(StreamRead, RunningOutOfMemoryIsAnErrorResult) {
  std::vector<uint8_t> bytes = RandomBytes(3u << 20, 9);
  ref_ptr<VeskMemStream> stream(new VeskMemStream(bytes.data(), uint32_t(bytes.size())));
  std::vector<uint8_t> out = {1, 2, 3};
  {
    AllocationWatch watch(size_t(2) << 20);
    EXPECT_EQ(ReadStreamRest(stream.Get(), &out), E_OUTOFMEMORY);
    EXPECT_GE(watch.Refused(), 1u);
  }
  EXPECT_TRUE(out.empty());
  stream->Seek(0);
  std::vector<uint8_t> buffer;
  AllocationWatch watch(size_t(2) << 20);
  EXPECT_THROW(ReadClaimedBytes(stream.Get(), uint32_t(bytes.size()), &buffer), std::bad_alloc);
}

}  // namespace
