/*
 * Checks that library loads are refused for relative, empty or null names and for a missing
 * absolute file, and that the executable's path comes back absolute and cut to fit a short buffer.
 */
#include "platform/Module.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(Module, RefusesRelativePaths)
{
    EXPECT_EQ(LoadLibraryA("libm.so.6"), nullptr);
    EXPECT_EQ(LoadLibraryA("./libm.so.6"), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(LoadLibraryA("/nonexistent/vorbis.acm"), nullptr);
}

TEST(Module, ExecutablePathIsAbsoluteAndCut)
{
    char path[MAX_PATH * 4] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(std::strlen(path), n);
    EXPECT_NE(std::string(path).find("platform_tests"), std::string::npos);

    // A buffer of 5 holds 4 characters and the terminator: the call returns the buffer's size, 5,
    // and keeps the path's first 4 characters.
    char small[5];
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 5u);
    EXPECT_EQ(std::strlen(small), 4u);
    EXPECT_EQ(std::string(small), std::string(path, 4));
}
