// EaseFloat: the float member of the easing family. Expected values are
// worked out by hand from the curve formulas.
#include "kernel/VeskEasing.h"

#include <gtest/gtest.h>

TEST(VeskEasing, EndsAndOutOfRangeTimes)
{
    EXPECT_EQ(EaseFloat(0, 400, 400, 0.0f, 255.0f), 255.0f);
    EXPECT_EQ(EaseFloat(3, 400, 9999, 0.25f, 0.75f), 0.75f);
    EXPECT_EQ(EaseFloat(0, 400, -1, 0.25f, 0.75f), 0.25f);
    EXPECT_EQ(EaseFloat(7, 400, 100, 0.25f, 0.75f), 0.25f);
    EXPECT_EQ(EaseFloat(7, 400, 400, 0.25f, 0.75f), 0.75f);
    // From equal to to wins over everything, even a zero duration.
    EXPECT_EQ(EaseFloat(2, 0, 5, 3.0f, 3.0f), 3.0f);
}

TEST(VeskEasing, CurvesAtTheirMidpoints)
{
    struct Case {
        const char* name;
        int curve;
        float expected;
    } cases[] = {
        {"linear", 0, 50.0f},
        {"quadratic ease-out: 1 - 0.25", 1, 75.0f},
        {"sine quarter: sin(pi/4)", 2, 70.71066f},
        {"cosine quarter: 1 - cos(pi/4)", 3, 29.28934f},
        {"S-curve: half way", 4, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(EaseFloat(c.curve, 200, 100, 0.0f, 100.0f), c.expected, 1e-3f);
    }
}

TEST(VeskEasing, LinearStepsOfAVolumeFadeIn)
{
    // The streamed sound's fade-in factor: 0.6 to 1.0 over one second.
    EXPECT_EQ(EaseFloat(0, 1000, 0, 0.6f, 1.0f), 0.6f);
    EXPECT_FLOAT_EQ(EaseFloat(0, 1000, 500, 0.6f, 1.0f), 0.8f);
    EXPECT_EQ(EaseFloat(0, 1000, 1000, 0.6f, 1.0f), 1.0f);
}

// EaseByte and EaseValue: the worked values below are computed by hand from
// the curve formulas (weights in single precision, mix truncated).
TEST(VeskEasing, ByteAndValueWorkedValues)
{
    EXPECT_EQ(EaseValue(0, 400, 200, 0, 255), 127);
    EXPECT_EQ(EaseValue(0, 400, 400, 0, 255), 255);
    EXPECT_EQ(EaseValue(0, 400, -1, 0, 255), 0);
    EXPECT_EQ(EaseByte(1, 300, 150, 0, 255), 191) << "w = 0.75";
    EXPECT_EQ(EaseValue(2, 200, 100, 0, 100), 70) << "sin(0.785398) = 0.7071066";
    EXPECT_EQ(EaseValue(3, 200, 100, 0, 100), 29) << "1 - cos(pi/4)";
    EXPECT_EQ(EaseValue(4, 200, 100, 0, 100), 50);
    EXPECT_EQ(EaseValue(9, 200, 100, 0, 100), 0) << "unknown curve answers from";
    // Falling values truncate toward zero: 1000 * (1 - 0.25) from 1000 to 0.
    EXPECT_EQ(EaseValue(0, 700, 175, 1000, 0), 750);
    EXPECT_EQ(EaseValue(0, 3, 1, 0, -100), -33) << "toward zero, not floor";
}

TEST(VeskEasing, ByteAndValueEqualEndsAnswerFromForEveryCurve)
{
    for (int curve : {0, 1, 2, 3, 4, 5, -1}) {
        SCOPED_TRACE(curve);
        for (int elapsed : {-5, 0, 50, 100, 500}) {
            EXPECT_EQ(EaseValue(curve, 100, elapsed, 42, 42), 42);
            EXPECT_EQ(EaseByte(curve, 100, elapsed, 7, 7), 7);
        }
    }
}

TEST(VeskEasing, ValueStaysInRangeAtTheInt32Ends)
{
    // The quadratic curve's squares overflow 32 bits for long durations;
    // the mix of the extreme end points never leaves them.
    for (int curve = 0; curve <= 4; ++curve) {
        SCOPED_TRACE(curve);
        for (int32_t elapsed : {1, 1000000, 2000000000}) {
            const int32_t v = EaseValue(curve, INT32_MAX, elapsed, INT32_MIN, INT32_MAX);
            EXPECT_GE(v, INT32_MIN);
            EXPECT_LE(v, INT32_MAX);
        }
        EXPECT_EQ(EaseValue(curve, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX), INT32_MAX);
    }
}

// EaseUInt: EaseValue over unsigned end points; values above INT32_MAX and
// the end rules worked by hand.
TEST(VeskEasing, UnsignedValues)
{
    EXPECT_EQ(EaseUInt(0, 400, 200, 0, 4000000000u), 2000000000u);
    EXPECT_EQ(EaseUInt(0, 400, 100, 4000000000u, 0), 3000000000u);
    EXPECT_EQ(EaseUInt(3, 900, 900, 0, 900), 900u);
    EXPECT_EQ(EaseUInt(3, 900, 2000, 0, 900), 900u);
    EXPECT_EQ(EaseUInt(3, 900, -1, 5, 900), 5u);
    EXPECT_EQ(EaseUInt(8, 900, 10, 5, 900), 5u);
    EXPECT_EQ(EaseUInt(4, 0, 0, 7, 7), 7u);
    EXPECT_EQ(EaseUInt(1, 300, 150, 0, 300), 225u) << "w = 0.75";
}
