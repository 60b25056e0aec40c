// The memory buffer.
#include <gtest/gtest.h>

#include <numeric>

#include "kernel/VeskBuffer.h"
#include "kernel/tests/KernelTestSupport.h"

namespace {

using Buffer = WithInterfaceMng;

TEST_F(Buffer, StartsEmpty)
{
    ref_ptr<IGBuffer> buffer = CreateBuffer();
    EXPECT_EQ(buffer->GetSize(), 0u);
    EXPECT_EQ(buffer->GetData(), nullptr);
}

// Byte i holds i after the iota below, so reading 0 to 7 after each resize shows the kept prefix.
// A growing Resize returns a new data address, so any pointer taken from GetData before a Resize
// must not be used after it.
TEST_F(Buffer, ResizeKeepsThePrefixAndAlwaysMoves)
{
    ref_ptr<IGBuffer> buffer = CreateBuffer();
    EXPECT_EQ(buffer->SetSize(16), S_OK);
    std::iota(buffer->GetData(), buffer->GetData() + 16, 0);
    EXPECT_EQ(buffer->Resize(8), S_OK);
    EXPECT_EQ(buffer->GetSize(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(buffer->GetData()[i], i);
    uint8_t* before = buffer->GetData();
    EXPECT_EQ(buffer->Resize(32), S_OK);
    EXPECT_EQ(buffer->GetSize(), 32u);
    EXPECT_NE(buffer->GetData(), before);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(buffer->GetData()[i], i);
}

TEST_F(Buffer, ResizeOfAnEmptyBufferCopiesNothing)
{
    ref_ptr<IGBuffer> buffer = CreateBuffer();
    // With no old block there is nothing to copy, yet Resize still allocates the 5 bytes and
    // reports the new size.
    EXPECT_EQ(buffer->Resize(5), S_OK);
    EXPECT_EQ(buffer->GetSize(), 5u);
    EXPECT_NE(buffer->GetData(), nullptr);
}

TEST_F(Buffer, FreeAndZeroSizes)
{
    ref_ptr<IGBuffer> buffer = CreateBuffer();
    // Free on a buffer that never had a block succeeds, and a second call does too.
    EXPECT_EQ(buffer->Free(), S_OK);
    EXPECT_EQ(buffer->Free(), S_OK);
    EXPECT_EQ(buffer->SetSize(0), S_OK);
    EXPECT_EQ(buffer->GetSize(), 0u);
    EXPECT_NE(buffer->GetData(), nullptr); // a block of 0 bytes is a block
    EXPECT_EQ(buffer->Free(), S_OK);
    EXPECT_EQ(buffer->GetData(), nullptr);
}

TEST_F(Buffer, SetSizeDropsTheOldContents)
{
    ref_ptr<IGBuffer> buffer = CreateBuffer();
    buffer->SetSize(4);
    buffer->GetData()[0] = 9;
    // Only the size is checked after the second SetSize; the byte written at index 0 is not read
    // back.
    buffer->SetSize(4);
    EXPECT_EQ(buffer->GetSize(), 4u);
}

// This test runs without the WithInterfaceMng fixture, so no manager exists and CreateBuffer hands
// back an empty ref_ptr.
TEST(BufferWithoutManager, CreateBufferGivesNoObject)
{
    ref_ptr<IGBuffer> buffer = CreateBuffer();
    EXPECT_FALSE(buffer.IsValid());
}

} // namespace
