// The sprite base: state computation with inheritance, change detection,
// hit tests and point mapping. Expected values are the worked examples
// given for the sprite base, or computed by hand in the comments.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kernel/VeskRootJob.h"
#include "sprite/SpriteGeometry.h"
#include "sprite/VeskSprite.h"

namespace {

// A parent state as the root job would hand it over.
SpriteState ParentAt(float x, float y)
{
    // Only the position is set. Every other field keeps the SpriteState defaults, and the tests
    // set alpha, visible or flags themselves where they matter.
    SpriteState p;
    p.position = {x, y, 0};
    return p;
}

ref_ptr<VeskSprite> NewSprite()
{
    return ref_ptr<VeskSprite>(new VeskSprite);
}

TEST(VeskSprite, AlphaIsScaledByTheParents)
{
    const struct {
        int own, parent, expected;
    } cases[] = {{128, 255, 128}, {255, 128, 128}, {0, 200, 0}, {255, 255, 255}, {100, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.own << " under " << c.parent);
        auto s = NewSprite();
        s->SetAlpha(uint8_t(c.own));
        SpriteState p = ParentAt(0, 0);
        p.alpha = uint8_t(c.parent);
        s->UpdateState(&p, nullptr);
        EXPECT_EQ(s->GetState()->alpha, c.expected);
    }
}

TEST(VeskSprite, PositionsAddWithoutZ)
{
    auto s = NewSprite();
    s->SetPosition(VeskVector3{10, 20, 5});
    SpriteState p = ParentAt(100, 50);
    // The parent's z of 7 is not added: only x and y are summed, so z stays the own value, 5.
    p.position.z = 7;
    s->UpdateState(&p, nullptr);
    EXPECT_FLOAT_EQ(s->GetState()->position.x, 110);
    EXPECT_FLOAT_EQ(s->GetState()->position.y, 70);
    EXPECT_FLOAT_EQ(s->GetState()->position.z, 5);

    // Without a parent nothing is inherited.
    s->UpdateState(nullptr, nullptr);
    EXPECT_FLOAT_EQ(s->GetState()->position.x, 10);
}

TEST(VeskSprite, InvisibleParentHidesButGeometryIsStillComputed)
{
    auto s = NewSprite();
    s->SetPosition(10, 20, 0);
    s->SetAlpha(128);
    const RECT clip{0, 0, 5, 5};
    s->SetClipRect(&clip);
    SpriteState p = ParentAt(100, 50);
    // The parent is invisible, so the child becomes invisible. Its position, alpha and clip are
    // still combined: x 10 + 100, alpha 64, and the clip {0, 0, 5, 5} moved by (100, 50) to left
    // 100 and bottom 55.
    p.visible = 0;
    p.alpha = 128;
    s->UpdateState(&p, nullptr);
    const SpriteState* c = s->GetState();
    EXPECT_EQ(c->visible, 0);
    EXPECT_FLOAT_EQ(c->position.x, 110);
    EXPECT_EQ(c->alpha, 64);
    EXPECT_EQ(c->clip.left, 100);
    EXPECT_EQ(c->clip.bottom, 55);
}

TEST(VeskSprite, LocallyHiddenSpriteKeepsItsLocalValues)
{
    auto s = NewSprite();
    s->SetVisible(false);
    s->SetPosition(10, 20, 0);
    s->SetAlpha(128);
    s->SetSize(4, 4);
    float m[16];
    MatrixIdentity(m);
    s->SetMatrix(m);
    SpriteState p = ParentAt(100, 50);
    p.alpha = 128;
    // The child is hidden locally, so position and alpha stay local (10, not 110; 128, not 64).
    // The uiFlags of 2 still come from the parent, because the child's own are zero.
    p.uiFlags = 2;
    s->UpdateState(&p, nullptr);
    const SpriteState* c = s->GetState();
    EXPECT_FLOAT_EQ(c->position.x, 10);
    EXPECT_EQ(c->alpha, 128);
    EXPECT_EQ(c->uiFlags, 2);
    // The corners come from the own matrix as it stands.
    EXPECT_FLOAT_EQ(c->corners[3].x, 4);
}

TEST(VeskSprite, ChildWithMatrixGetsTheParentPositionThroughIt)
{
    auto s = NewSprite();
    // Only the matrix bit is set, which makes the parent's position reach the corners through the
    // matrix chain.
    s->SetInheritFlags(InheritMatrix);
    s->SetPosition(10, 20, 0);
    s->SetSize(4, 2);
    float m[16];
    MatrixScale(m, 2, 2);
    s->SetMatrix(m);
    SpriteState p = ParentAt(100, 50);
    s->UpdateState(&p, nullptr);
    const SpriteState* c = s->GetState();
    ASSERT_EQ(c->matrixFlag, 1);
    // Own matrix, then its position, then the parent's: (4, 2) -> (8, 4)
    // -> (18, 24) -> (118, 74).
    EXPECT_FLOAT_EQ(c->corners[3].x, 118);
    EXPECT_FLOAT_EQ(c->corners[3].y, 74);
    // Corner 0 is local (0, 0). Scaling leaves it at (0, 0), the own position moves it to (10,
    // 20), and the parent's moves it to (110, 70).
    EXPECT_FLOAT_EQ(c->corners[0].x, 110);
    EXPECT_FLOAT_EQ(c->position.x, 10); // the position keeps the local value
}

TEST(VeskSprite, ScaledParentTransformsTheChild)
{
    auto s = NewSprite();
    s->SetPosition(10, 0, 0);
    s->SetSize(10, 10);
    s->SetOrigin(5, 5);
    SpriteState p;
    p.matrixFlag = 1;
    MatrixScale(p.matrix, 2, 2);
    float t[16];
    MatrixTranslate(t, 100, 100, 0);
    // The parent matrix scales by 2 and then translates by (100, 100), in the order the worked
    // comment below follows. The origin (5, 5) makes the local corners run from (-5, -5) to (5,
    // 5).
    MatrixMultiply(p.matrix, p.matrix, t);
    s->UpdateState(&p, nullptr);
    // Corner (-5, -5) -> +(10, 0) = (5, -5) -> x2 = (10, -10) -> (110, 90).
    EXPECT_FLOAT_EQ(s->GetState()->corners[0].x, 110);
    EXPECT_FLOAT_EQ(s->GetState()->corners[0].y, 90);
    // Corner 3 is (5, 5) + (10, 0) = (15, 5), doubled to (30, 10), then moved to (130, 110).
    EXPECT_FLOAT_EQ(s->GetState()->corners[3].x, 130);
    EXPECT_FLOAT_EQ(s->GetState()->corners[3].y, 110);
}

TEST(VeskSprite, ClipIsMovedAndLimitedByTheParent)
{
    auto s = NewSprite();
    SpriteState p = ParentAt(100, 50);
    p.clipFlag = 1;
    p.clip = {100, 50, 200, 150};

    // No own clip: the parent's.
    s->UpdateState(&p, nullptr);
    // With no own clip, the parent's clip is taken unchanged, flag included.
    EXPECT_EQ(s->GetState()->clipFlag, 1);
    EXPECT_EQ(s->GetState()->clip.right, 200);

    // Own clip moved to the parent's position and intersected.
    const RECT own{50, 0, 150, 20};
    s->SetClipRect(&own);
    s->UpdateState(&p, nullptr);
    // The own clip {50, 0, 150, 20} plus the parent's position (100, 50) is {150, 50, 250, 70}.
    // Cut by the parent's {100, 50, 200, 150}, it gives {150, 50, 200, 70}.
    EXPECT_EQ(s->GetState()->clip.left, 150);
    EXPECT_EQ(s->GetState()->clip.top, 50);
    EXPECT_EQ(s->GetState()->clip.right, 200);
    EXPECT_EQ(s->GetState()->clip.bottom, 70);

    // No overlap: zero rectangle, flag set, never hit.
    const RECT away{500, 500, 600, 600};
    s->SetClipRect(&away);
    // The moved clip {600, 550, 700, 650} misses the parent's. The size of 1000 covers (150, 60),
    // so only the empty clip can make the hit test fail.
    s->SetSize(1000, 1000);
    s->UpdateState(&p, nullptr);
    EXPECT_EQ(s->GetState()->clipFlag, 1);
    EXPECT_EQ(s->GetState()->clip.right, 0);
    const POINT hit{150, 60};
    EXPECT_FALSE(s->HitTest(&hit));
}

// What a sprite predicts of its next state before a frame, from the local
// states of the tree, is what the root job's update then gives it. Each
// case is a root job (100 x 100) above a chain a > b > c (a under a plain
// job when asked) whose local values the case sets; c is compared.
TEST(VeskSprite, PredictedStateIsWhatTheNextFrameGives)
{
    struct Chain {
        // Each case builds a new chain, so no local value carries over from an earlier case.
        ref_ptr<VeskSprite> a = NewSprite(), b = NewSprite(), c = NewSprite();
    };
    const RECT wide{-50, -50, 300, 300}, narrow{5, 5, 40, 30};
    struct Case {
        const char* name;
        bool underPlainJob;
        std::function<void(Chain&)> set;
    };
    const Case cases[] = {
        {"positions add down the tree", false,
         [](Chain& t) {
             t.a->SetPosition(10, 20, 0);
             t.b->SetPosition(-3, 4, 0);
             t.c->SetPosition(7, 7, 0);
         }},
        {"an own clip moves to the parent's point", false,
         [&](Chain& t) {
             t.a->SetPosition(10, 20, 0);
             t.b->SetPosition(5, 5, 0);
             t.c->SetClipRect(&narrow);
         }},
        {"a clip is inherited and cut", false,
         [&](Chain& t) {
             t.a->SetPosition(10, 20, 0);
             t.a->SetClipRect(&narrow);
             t.b->SetPosition(30, 0, 0);
             t.c->SetClipRect(&wide);
         }},
        {"a sprite that does not take its parent's clip", false,
         [&](Chain& t) {
             t.a->SetClipRect(&narrow);
             // Only the clip bit is cleared, so b still inherits its position and the rest, but
             // starts with no clip of its own.
             t.b->SetInheritFlags(~InheritClip);
             t.b->SetPosition(8, 9, 0);
         }},
        {"a sprite that does not take its parent's position", false,
         [&](Chain& t) {
             t.a->SetPosition(10, 20, 0);
             t.b->SetInheritFlags(~InheritPosition);
             t.b->SetPosition(3, 3, 0);
             t.c->SetClipRect(&narrow);
         }},
        {"a hidden parent's geometry is not inherited", false,
         [&](Chain& t) {
             t.a->SetPosition(10, 20, 0);
             t.b->SetPosition(30, 0, 0);
             t.b->SetClipRect(&narrow);
             t.b->SetVisible(false);
         }},
        {"a fractional position", false,
         [&](Chain& t) {
             t.a->SetPosition(VeskVector3{10.5f, -2.25f, 0});
             t.c->SetClipRect(&narrow);
         }},
        {"under a job that draws nothing", true,
         [&](Chain& t) {
             t.a->SetPosition(10, 20, 0);
             t.a->SetClipRect(&narrow);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<VeskRootJob> root(new VeskRootJob);
        const SIZE size{100, 100};
        root->Init(&size);
        ref_ptr<VeskJob> plain(new VeskJob);
        Chain t;
        if (c.underPlainJob) {
            // The plain job sits between the root and a, so the prediction has to pass through a
            // parent that is not a sprite.
            root->AddChild(plain.Get(), 0);
            plain->AddChild(t.a.Get(), 0);
        } else {
            root->AddChild(t.a.Get(), 0);
        }
        t.a->AddChild(t.b.Get(), 0);
        t.b->AddChild(t.c.Get(), 0);
        // The first frame settles the states. The changes made next fall between two frames, which
        // is when a prediction is wanted.
        root->UpdateFrame();
        // Changed between frames, as owners do.
        c.set(t);
        SpriteState predicted;
        ASSERT_TRUE(t.c->PredictState(&predicted));
        root->UpdateFrame();
        const SpriteState* now = t.c->GetState();
        EXPECT_EQ(predicted.position.x, now->position.x);
        EXPECT_EQ(predicted.position.y, now->position.y);
        EXPECT_EQ(predicted.visible, now->visible);
        // The clip rectangle is compared only when the flag is set, since a rectangle with its
        // flag clear is ignored.
        ASSERT_EQ(predicted.clipFlag, now->clipFlag);
        if (now->clipFlag) {
            EXPECT_EQ(predicted.clip.left, now->clip.left);
            EXPECT_EQ(predicted.clip.top, now->clip.top);
            EXPECT_EQ(predicted.clip.right, now->clip.right);
            EXPECT_EQ(predicted.clip.bottom, now->clip.bottom);
        }
        // Detaching everything lets the next case start from an empty root.
        root->DetachAll();
    }
    // With a matrix anywhere on the way there is no prediction.
    Chain t;
    t.a->AddChild(t.b.Get(), 0);
    t.b->AddChild(t.c.Get(), 0);
    SpriteState predicted;
    EXPECT_TRUE(t.c->PredictState(&predicted));
    const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    t.a->SetMatrix(scale);
    EXPECT_FALSE(t.c->PredictState(&predicted));
}

TEST(VeskSprite, UIFlagsComeFromTheParentOnlyWhenItsOwnAreZero)
{
    auto s = NewSprite();
    SpriteState p = ParentAt(0, 0);
    p.uiFlags = 2;
    // Even with every inherit bit cleared the parent's uiFlags are taken, because the sprite's own
    // are zero.
    s->SetInheritFlags(0);
    s->UpdateState(&p, nullptr);
    EXPECT_EQ(s->GetState()->uiFlags, 2);
}

TEST(VeskSprite, ChangeDetection)
{
    auto s = NewSprite();
    s->SetSize(10, 10);
    // The first update after the size is set reports a change. A second update with nothing
    // changed reports none.
    EXPECT_TRUE(s->UpdateState(nullptr, nullptr));
    EXPECT_FALSE(s->UpdateState(nullptr, nullptr));

    // Invalidate gives exactly one change report; the layer hook of the
    // same name is a different operation and changes nothing here.
    s->Invalidate(0);
    EXPECT_TRUE(s->UpdateState(nullptr, nullptr));
    EXPECT_FALSE(s->UpdateState(nullptr, nullptr));
    // The cast picks the layer-hook overload, which changes nothing, so the next update reports
    // nothing.
    s->Invalidate(static_cast<IGMultiRects*>(nullptr));
    EXPECT_FALSE(s->UpdateState(nullptr, nullptr));

    // z is not compared; x is.
    s->SetPosition(VeskVector3{0, 0, 9});
    // Changing only z reports no change; the x change from 0 to 1 that follows does.
    EXPECT_FALSE(s->UpdateState(nullptr, nullptr));
    s->SetPosition(VeskVector3{1, 0, 9});
    EXPECT_TRUE(s->UpdateState(nullptr, nullptr));

    // Hidden: moving is free.
    s->SetVisible(false);
    // Hiding the sprite is itself a change. While it stays hidden, moving it and changing its
    // alpha report nothing.
    EXPECT_TRUE(s->UpdateState(nullptr, nullptr));
    s->SetPosition(50, 50, 0);
    s->SetAlpha(3);
    EXPECT_FALSE(s->UpdateState(nullptr, nullptr));

    // A clip rectangle counts only while its flag is set.
    s->SetVisible(true);
    s->UpdateState(nullptr, nullptr);
    const RECT c1{0, 0, 1, 1};
    s->SetClipRect(&c1);
    // Setting a clip sets its flag, which is a change. Passing null clears the flag, which is also
    // a change, and after that the state is steady.
    EXPECT_TRUE(s->UpdateState(nullptr, nullptr));
    s->SetClipRect(nullptr);
    EXPECT_TRUE(s->UpdateState(nullptr, nullptr));
    EXPECT_FALSE(s->UpdateState(nullptr, nullptr));
}

TEST(VeskSprite, HitTestWithoutMatrixStartsAtThePosition)
{
    auto s = NewSprite();
    s->SetPosition(100, 100, 0);
    s->SetOrigin(10, 10);
    s->SetSize(20, 20);
    s->UpdateState(nullptr, nullptr);
    const struct {
        POINT p;
        bool hit;
    } cases[] = {{{100, 100}, true}, {{95, 95}, false}, {{119, 119}, true}, {{120, 100}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
        EXPECT_EQ(s->HitTest(&c.p), c.hit);
    }
}

TEST(VeskSprite, HitTestOfARotatedSquare)
{
    auto s = NewSprite();
    s->SetSize(100, 100);
    s->SetPosition(200, 200, 0);
    s->SetOrigin(50, 50);
    float m[16];
    // With a matrix the origin (50, 50) is the centre of turning, so the square turns about the
    // position (200, 200). Half its diagonal is 50√2 ≈ 70.7. (269, 200) lies 69 out and hits, and
    // (272, 200) does not. (255, 255) is 55 + 55 = 110 from the centre along the diamond's axes,
    // so it misses.
    MatrixRotZ(m, 3.14159265358979f / 4);
    s->SetMatrix(m);
    s->UpdateState(nullptr, nullptr);
    // The square turned by 45 degrees about (200, 200): a diamond with its
    // points 70.7 away along the axes.
    const struct {
        const char* name;
        POINT p;
        bool hit;
    } cases[] = {
        {"centre", {200, 200}, true},
        {"inside the box, outside the diamond", {255, 255}, false},
        {"near a point", {269, 200}, true},
        {"beyond a point", {272, 200}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(s->HitTest(&c.p), c.hit);
    }
}

TEST(VeskSprite, PointOnAnEdgeOfATransformedSpriteIsAHit)
{
    auto s = NewSprite();
    s->SetSize(10, 10);
    float m[16];
    MatrixIdentity(m);
    s->SetMatrix(m);
    s->UpdateState(nullptr, nullptr);
    // Through a matrix the edges count as inside, so (0, 5) and corner (10, 10) both hit and x =
    // 11 misses. Without a matrix the right edge is outside.
    const POINT edge{0, 5}, corner{10, 10}, outside{11, 5};
    EXPECT_TRUE(s->HitTest(&edge));
    EXPECT_TRUE(s->HitTest(&corner));
    EXPECT_FALSE(s->HitTest(&outside));
}

TEST(VeskSprite, CornersSpanningNoAreaAreNeverHit)
{
    const struct {
        const char* name;
        int w, h;
        float scale;
    } cases[] = {{"zero size", 0, 0, 1}, {"zero width", 0, 10, 1}, {"scale zero", 10, 10, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = NewSprite();
        s->SetSize(c.w, c.h);
        s->SetPosition(5, 5, 0);
        float m[16];
        MatrixScale(m, c.scale, c.scale);
        s->SetMatrix(m);
        s->UpdateState(nullptr, nullptr);
        // When the corners span no area, every point misses, including the position itself.
        for (POINT p : {POINT{5, 5}, POINT{100, 300}, POINT{-40, 2}})
            EXPECT_FALSE(s->HitTest(&p));
    }

    // A transform with w = 0 gives non-finite corners: no hit either.
    auto s = NewSprite();
    s->SetSize(10, 10);
    float m[16];
    MatrixIdentity(m);
    m[15] = 0;
    s->SetMatrix(m);
    s->UpdateState(nullptr, nullptr);
    const POINT p{3, 3};
    EXPECT_FALSE(s->HitTest(&p));
}

TEST(VeskSprite, ScreenToLocal)
{
    auto s = NewSprite();
    s->SetPosition(100, 50, 0);
    s->UpdateState(nullptr, nullptr);
    VeskVector3 out;
    // Without a matrix the point is mapped back by subtracting the position: (110 − 100, 57 − 50)
    // = (10, 7).
    s->ScreenToLocal(&out, VeskVector3{110, 57, 0});
    EXPECT_FLOAT_EQ(out.x, 10);
    EXPECT_FLOAT_EQ(out.y, 7);

    float m[16];
    MatrixScale(m, 2, 2);
    s->SetMatrix(m);
    s->UpdateState(nullptr, nullptr);
    // Scale 2 then the position: (110, 58) -> (5, 4).
    s->ScreenToLocal(&out, VeskVector3{110, 58, 0});
    // The matrix case maps through an inverse in floating point, so a small tolerance is allowed
    // instead of an exact match.
    EXPECT_NEAR(out.x, 5, 1e-4);
    EXPECT_NEAR(out.y, 4, 1e-4);
}

TEST(VeskSprite, PivotResolution)
{
    auto s = NewSprite();
    s->SetSize(100, 50);
    const struct {
        int mode;
        float x, y;
    } cases[] = {{0x22, 50, 25}, {0x11, 0, 0}, {0x44, 100, 50}, {0x03, 0, 25 /* explicit y */}, {0x06, 50, 25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The pivot is set before the mode in each case, because SetPivot resets the mode. In
        // every case z comes from the pivot, 3.
        s->SetPivot(VeskVector3{7, 25, 3});
        s->SetPivotMode(c.mode);
        const VeskVector3* v = s->ResolvePivot();
        EXPECT_FLOAT_EQ(v->x, c.x);
        EXPECT_FLOAT_EQ(v->y, c.y);
        EXPECT_FLOAT_EQ(v->z, 3);
    }
    s->SetPivot(7, 8, 9);
    int x = 0, y = 0, z = 0;
    // The integer overload reads back the pivot as set.
    s->GetPivot(&x, &y, &z);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(z, 9);
    EXPECT_EQ(s->ResolvePivot()->x, 7); // SetPivot sets the mode to 0
}

TEST(VeskSprite, ConstructionDefaults)
{
    auto s = NewSprite();
    EXPECT_EQ(s->GetFlags(), 1u);
    // An inherit mask of -1 has every bit set, so by default a sprite inherits everything from its
    // parent.
    EXPECT_EQ(s->GetInheritFlags(), -1);
    EXPECT_EQ(s->GetState()->updated, 1);
    EXPECT_EQ(s->GetPrevState()->updated, 1);
    EXPECT_EQ(s->GetMatrix(), nullptr);
    EXPECT_EQ(s->GetClipRect(), nullptr);
    EXPECT_TRUE(s->IsVisible());
    EXPECT_EQ(s->GetAlpha(), 255);
}

} // namespace
