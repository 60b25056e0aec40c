// Matrix, point and rectangle helpers, and the transform builder. Expected
// values are the worked examples given for these helpers or computed by hand
// in the comments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/FloatToInt.h"
#include "sprite/SpriteGeometry.h"
#include "sprite/VeskSprite.h"
#include "sprite/VeskSpriteMatrix.h"

namespace {

// Single-precision pi for the rotation angles.
constexpr float kPi = 3.14159265358979f;

// Checks all 16 elements of two 4 by 4 matrices and names the element that fails.
void ExpectMatrixNear(const float* actual, const float* expected, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

TEST(TruncToInt32, SaturatesAndMapsNaNToZero)
{
    const struct {
        const char* name;
        double value;
        int32_t expected;
    } cases[] = {
        {"positive fraction", 2.7, 2},
        {"negative fraction toward zero", -1.5, -1},
        {"just below the top", 2147483646.9, 2147483646},
        {"beyond the top", 1e20, INT32_MAX},
        {"beyond the bottom", -1e20, INT32_MIN},
        {"plus infinity", std::numeric_limits<double>::infinity(), INT32_MAX},
        {"minus infinity", -std::numeric_limits<double>::infinity(), INT32_MIN},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Truncates toward zero, saturates out-of-range values and infinities at the int32 limits,
        // and maps NaN to 0.
        EXPECT_EQ(TruncToInt32(c.value), c.expected);
    }
}

TEST(RectHelpers, WorkedExamples)
{
    // Prefilled with ones, so the test can see that a failed intersection writes zeros.
    RECT out{1, 1, 1, 1};
    const RECT a{0, 0, 10, 10}, b{10, 0, 20, 10};
    // a and b share only the line x = 10, and because right edges are excluded they do not
    // intersect.
    EXPECT_FALSE(RectIntersect(&out, &a, &b));
    EXPECT_EQ(out.left | out.top | out.right | out.bottom, 0);

    const RECT z{0, 0, 0, 0}, small{5, 5, 6, 6};
    // The all-zero rect is not skipped as empty: the union reaches back to (0, 0).
    RectUnion(&out, &z, &small);
    EXPECT_EQ(out.left, 0);
    EXPECT_EQ(out.top, 0);
    EXPECT_EQ(out.right, 6);
    EXPECT_EQ(out.bottom, 6);

    // In place: out may be one of the inputs.
    RECT c{0, 0, 10, 10};
    const RECT d{5, 2, 20, 8};
    // The result is the overlap {5, 2, 10, 8} even though out and the first input are the same
    // object.
    EXPECT_TRUE(RectIntersect(&c, &c, &d));
    EXPECT_EQ(c.left, 5);
    EXPECT_EQ(c.top, 2);
    EXPECT_EQ(c.right, 10);
    EXPECT_EQ(c.bottom, 8);
}

TEST(GeometryHelpers, GuidAndColourComparisonsAreBytewise)
{
    GUID a{0x12345678, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    GUID b = a;
    EXPECT_TRUE(GuidEquals(a, b));
    // Changing only the last of the sixteen bytes is enough to break equality.
    b.Data4[7] = 9;
    EXPECT_FALSE(GuidEquals(a, b));

    const uint8_t c1[4] = {1, 2, 3, 4};
    uint8_t c2[4] = {1, 2, 3, 4};
    EXPECT_FALSE(ColorDiffers(c1, c2));
    for (int i = 0; i < 4; ++i) {
        // Flips the top bit of one byte at a time and restores it, so each of the four bytes is
        // shown to take part in the comparison.
        c2[i] ^= 0x80;
        EXPECT_TRUE(ColorDiffers(c1, c2)) << "byte " << i;
        c2[i] ^= 0x80;
    }
}

TEST(Matrices, InverseOfATranslationMapsScreenPointsBack)
{
    float t[16], inv[16], expected[16];
    MatrixTranslate(t, 10, 20, 0);
    MatrixInvert(inv, t);
    MatrixTranslate(expected, -10, -20, 0);
    ExpectMatrixNear(inv, expected);

    const VeskVector3 screen{15, 27, 0};
    VeskVector3 local;
    TransformPoint(&local, inv, &screen);
    // 15 - 10 = 5 and 27 - 20 = 7.
    EXPECT_FLOAT_EQ(local.x, 5);
    EXPECT_FLOAT_EQ(local.y, 7);
}

TEST(Matrices, InverseTimesMatrixIsTheIdentity)
{
    // A matrix that needs row exchanges (zero on the diagonal) and has a
    // perspective element.
    const float m[16] = {0, 2, 0, 0, 3, 0, 1, 0, 0, 1, 4, 0.001f, 5, 6, 7, 1};
    float inv[16], product[16], identity[16];
    MatrixInvert(inv, m);
    MatrixMultiply(product, m, inv);
    MatrixIdentity(identity);
    // The tolerance is looser because the row exchanges and the small perspective element add
    // rounding error.
    ExpectMatrixNear(product, identity, 1e-4f);
}

TEST(Matrices, DegenerateResultsBecomeDefinedIntegers)
{
    // w = 0: the perspective row sends the point to infinity.
    float m[16];
    MatrixIdentity(m);
    m[15] = 0;
    const VeskVector3 p{1, -1, 0};
    VeskVector3 out;
    TransformPoint(&out, m, &p);
    // With w = 0 the division gives plus infinity for x = 1 and minus infinity for y = -1.
    EXPECT_FALSE(std::isfinite(out.x));
    const POINT q = out.ToPoint();
    // ToPoint saturates like TruncToInt32: plus infinity becomes INT32_MAX and minus infinity
    // becomes INT32_MIN.
    EXPECT_EQ(q.x, INT32_MAX);
    EXPECT_EQ(q.y, INT32_MIN);

    // A singular matrix (all zero) inverts to huge or non-finite numbers.
    float zero[16] = {};
    float inv[16];
    MatrixInvert(inv, zero);
    const VeskVector3 origin{0, 0, 0};
    TransformPoint(&out, inv, &origin);
    const POINT r = out.ToPoint(); // defined whatever came out (NaN gives 0)
    // Only a NaN result has a fixed expectation; any other outcome just has to convert.
    if (std::isnan(out.x)) {
        EXPECT_EQ(r.x, 0);
    }
}

TEST(Matrices, ProductAppliesTheLeftMatrixFirst)
{
    float s[16], t[16], st[16];
    MatrixScale(s, 2, 3);
    MatrixTranslate(t, 10, 20, 0);
    // Composed as s then t; applying t first would give (11 x 2, 21 x 3) = (22, 63).
    MatrixMultiply(st, s, t);
    const VeskVector3 p{1, 1, 0};
    VeskVector3 out;
    TransformPoint(&out, st, &p);
    EXPECT_FLOAT_EQ(out.x, 12); // 1 x 2 + 10
    EXPECT_FLOAT_EQ(out.y, 23); // 1 x 3 + 20
}

class SpriteMatrixTest : public ::testing::Test {
protected:
    // A fresh sprite for each test.
    ref_ptr<VeskSprite> sprite{new VeskSprite};
};

TEST_F(SpriteMatrixTest, DefaultBuilderSetsTheIdentity)
{
    sprite->SetSize(100, 50);
    VeskSpriteMatrix builder;
    // Apply returns 0 here, and the matrix must be the identity exactly, with zero tolerance.
    EXPECT_EQ(builder.Apply(sprite.Get()), 0);
    ASSERT_NE(sprite->GetMatrix(), nullptr);
    float identity[16];
    MatrixIdentity(identity);
    ExpectMatrixNear(sprite->GetMatrix(), identity, 0);
}

TEST_F(SpriteMatrixTest, ScaleActsAroundTheCentre)
{
    sprite->SetSize(100, 50);
    VeskSpriteMatrix builder;
    builder.SetScale(2, 2);
    builder.Apply(sprite.Get());
    const float* m = sprite->GetMatrix();
    EXPECT_FLOAT_EQ(m[0], 2);
    EXPECT_FLOAT_EQ(m[5], 2);
    // The centre of a 100 by 50 sprite is (50, 25); scaling by 2 about it moves the origin by (50
    // - 2 x 50, 25 - 2 x 25) = (-50, -25).
    EXPECT_FLOAT_EQ(m[12], -50);
    EXPECT_FLOAT_EQ(m[13], -25);
    ExpectMatrixNear(builder.GetComposed(), m, 0);
}

TEST_F(SpriteMatrixTest, RotationZTurnsClockwiseOnTheScreen)
{
    sprite->SetSize(100, 50);
    // The pivot is at the top-left, so no centre shift mixes into the rotation.
    sprite->SetPivotMode(PivotLeft | PivotTop);
    VeskSpriteMatrix builder;
    builder.rotationZ = kPi / 2;
    builder.Apply(sprite.Get());
    const VeskVector3 p{1, 0, 0};
    VeskVector3 out;
    TransformPoint(&out, sprite->GetMatrix(), &p);
    EXPECT_NEAR(out.x, 0, 1e-6);
    // (1, 0) turns to (0, 1); with y growing down the screen, that is clockwise.
    EXPECT_NEAR(out.y, 1, 1e-6);
}

TEST_F(SpriteMatrixTest, AxisOrderTakesTheAnglesInOrder)
{
    sprite->SetPivotMode(PivotLeft | PivotTop);
    const float a = 0.3f, b = 0.7f, c = 1.1f;
    VeskSpriteMatrix builder;
    builder.rotationX = a;
    builder.rotationY = b;
    builder.rotationZ = c;
    // The letters name the axes, and the angles are taken in the order rotationX, rotationY,
    // rotationZ. So z gets a, x gets b, and c is not used.
    builder.axisOrder = "zx";
    builder.Apply(sprite.Get());
    float rz[16], rx[16], expected[16];
    MatrixRotZ(rz, a);
    MatrixRotX(rx, b);
    MatrixMultiply(expected, rz, rx);
    ExpectMatrixNear(sprite->GetMatrix(), expected);

    // Without an order: RotZ(z) x RotX(x) x RotY(y).
    builder.axisOrder.clear();
    builder.Apply(sprite.Get());
    float ry[16];
    MatrixRotZ(rz, c);
    MatrixRotX(rx, a);
    MatrixRotY(ry, b);
    MatrixMultiply(expected, rz, rx);
    MatrixMultiply(expected, expected, ry);
    ExpectMatrixNear(sprite->GetMatrix(), expected);

    // An order starting with another letter rotates nothing.
    builder.axisOrder = "qz";
    builder.Apply(sprite.Get());
    MatrixIdentity(expected);
    // The result is the identity exactly, so the z after the unknown letter is not applied either.
    ExpectMatrixNear(sprite->GetMatrix(), expected, 0);
}

TEST_F(SpriteMatrixTest, PerspectiveAboutTheScreenCentre)
{
    // Mode 2 alone: T(c - (400, 300)) x Persp(0.001) x T((400, 300) - c)
    // with c = (100, 50, 0). The point (400, 300, 100) moves to
    // (100, 50, 100) with w = 1 + 100 x 0.001 = 1.1, then back by
    // (300, 250) x w: x = (100 + 330) / 1.1, y = (50 + 275) / 1.1.
    sprite->SetPosition(100, 50, 0);
    VeskSpriteMatrix builder;
    builder.perspectiveMode = 2;
    builder.Apply(sprite.Get());
    const VeskVector3 p{400, 300, 100};
    VeskVector3 out;
    TransformPoint(&out, sprite->GetMatrix(), &p);
    EXPECT_NEAR(out.x, 430 / 1.1, 1e-3);
    EXPECT_NEAR(out.y, 325 / 1.1, 1e-3);
}

TEST_F(SpriteMatrixTest, SpriteScaleAndResetWorkOnItsOwnBuilder)
{
    sprite->SetScale(3, 4);
    EXPECT_FLOAT_EQ(sprite->GetTransform()->scaleX, 3);
    EXPECT_FLOAT_EQ(sprite->GetTransform()->scaleY, 4);
    // false keeps the scale, while true sets it back to 1 by 1.
    sprite->ResetTransform(false);
    EXPECT_FLOAT_EQ(sprite->GetTransform()->scaleX, 3);
    sprite->ResetTransform(true);
    EXPECT_FLOAT_EQ(sprite->GetTransform()->scaleX, 1);
    EXPECT_FLOAT_EQ(sprite->GetTransform()->scaleY, 1);
}

} // namespace
