// CrtAtoi / CrtAtol / CrtAtof: the 32-bit Windows run time's readings.
// Expected values: decimal reading by hand; the limits are INT32_MIN and
// INT32_MAX, where a 64-bit long would wrap or read further.
#include <gtest/gtest.h>

#include <clocale>
#include <climits>

#include "platform/CrtNumbers.h"

TEST(CrtNumbers, ReadsLeadingDecimalIntegersAndSaturates)
{
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"  \t\n-17xyz", -17},
        {"+8", 8},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999999", INT32_MAX},
        {"-99999999999999999999999999", INT32_MIN},
        {"00000000000000000000000000012", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CrtAtoi(c.text), c.value);
        EXPECT_EQ(CrtAtol(c.text), c.value);
    }
    EXPECT_EQ(CrtAtoi(nullptr), 0);
}

TEST(CrtNumbers, ReadsRealsWithAPointWhateverTheLocale)
{
    // A locale with a decimal comma must not change the reading.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_DOUBLE_EQ(CrtAtof("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(CrtAtof(" -2.25abc"), -2.25);
    EXPECT_DOUBLE_EQ(CrtAtof(".5"), 0.5);
    EXPECT_DOUBLE_EQ(CrtAtof("5."), 5.0);
    EXPECT_DOUBLE_EQ(CrtAtof("1e3"), 1000.0);
    EXPECT_DOUBLE_EQ(CrtAtof("x"), 0.0);
    EXPECT_DOUBLE_EQ(CrtAtof(nullptr), 0.0);
    std::setlocale(LC_NUMERIC, saved.c_str());
}
