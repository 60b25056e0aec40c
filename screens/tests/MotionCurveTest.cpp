// The viewer's motion curve in single precision. Expected values: the
// ease-out 1 - (1 - x)^2 worked in float by hand for each time (a double
// computation differs where the product lands next to a whole number).
#include <gtest/gtest.h>

#include "screens/mv_ip.h"

TEST(MotionCurve, EaseOutScrollOfEightyPixels)
{
    mv_ip curve;
    struct Case {
        int32_t elapsed, want;
    } cases[] = {{16, -408}, {50, -424}, {100, -444}, {150, -460}, {200, -471},
                 {250, -477}, {299, -479}, {300, -480}, {301, -480}, {0, -400}, {-1, -400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(EvalMotionCurve(&curve, 300, c.elapsed, -400, -480), c.want);
    }
}

TEST(MotionCurve, EndsAndEqualValues)
{
    mv_ip curve;
    EXPECT_EQ(EvalMotionCurve(&curve, 300, 0, 0, 100), 0);
    EXPECT_EQ(EvalMotionCurve(&curve, 300, 150, 0, 100), 75);
    EXPECT_EQ(EvalMotionCurve(&curve, 300, 300, 0, 100), 100);
    EXPECT_EQ(EvalMotionCurve(&curve, 300, 150, 7, 7), 7);
    // A zero duration reaches the end at once.
    EXPECT_EQ(EvalMotionCurve(&curve, 0, 0, 3, 9), 9);
    // Truncation toward zero on both sides.
    EXPECT_EQ(EvalMotionCurve(&curve, 300, 16, 0, 80), 8);
    EXPECT_EQ(EvalMotionCurve(&curve, 300, 16, 0, -80), -8);
    // The extremes of int32 do not overflow the difference.
    EXPECT_EQ(EvalMotionCurve(&curve, 300, 300, INT32_MIN, INT32_MAX), INT32_MAX);
    EXPECT_EQ(EvalMotionCurve(&curve, 300, 0, INT32_MIN, INT32_MAX), INT32_MIN);
}
