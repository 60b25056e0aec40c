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
