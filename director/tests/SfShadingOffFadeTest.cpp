// SfShadingOffFade: the blur pass, the step times and golden frames on the
// harness. A flat picture blurs to itself less one per pass (121 c x 541 >>
// 16 = c - 1 for 0 < c <= 255), so the chain of a flat scene is c - 3,
// c - 11, c - 19. Frames are painted from the step formulas with a
// tolerance of one per blended blit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "director/SfShadingOffFade.h"
#include "director/tests/ShadingOffReference.h"
#include "director/tests/TransitionGolden.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskCreators.h"
#include "kernel/VeskEasing.h"

namespace {

using transition_golden::kNew;
using transition_golden::kOld;
using transition_golden::TransitionGolden;

// Lowers each colour channel by k, stopping at 0, and drops the alpha byte: Minus(0x050A0F, 8)
// gives 0x000207.
uint32_t Minus(uint32_t rgb, int32_t k)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= uint32_t(std::max<int32_t>(int32_t((rgb >> shift) & 0xFF) - k, 0)) << shift;
    return out;
}

// Where a fade stands: index is the step, fraction how far through that step on 0..255, and alpha
// the overall mix level, which is 255 at the end.
struct Step {
    int32_t index, fraction, alpha;
};

// The step of a kind at an elapsed time, from the fade's own definition.
Step StepAt(int32_t kind, int32_t total, int32_t elapsed)
{
    // Kind 2 runs through four steps and the others through three, so d is the length of one step
    // in eased time.
    const uint32_t d = kind == 2 ? uint32_t(total) / 4 : uint32_t(total) / 3;
    // Elapsed time is eased onto 0..total with a curve chosen per kind; the step index is e / d
    // and the fraction is the remainder scaled to 0..255.
    const uint32_t e = EaseUInt(kind == 0 ? 3 : kind == 1 ? 1 : 4, uint32_t(total), elapsed, 0, uint32_t(total));
    const double t = double(elapsed) / total;
    // Kind 0 rises along half a cosine and the others along 1 - (1 - t)^2, both from 0 toward 255;
    // at or past the end alpha is exactly 255. Kind 1 at 450 of 900: t = 0.5, so 255 x 0.75 = 191.
    int32_t alpha = elapsed >= total ? 255
                    : kind == 0     ? int32_t(255.0 * (1.0 + std::cos(3.141592 - t * 3.141592)) / 2.0)
                                    : int32_t(255.0 * (1.0 - (1.0 - t) * (1.0 - t)));
    // With e = 675 and d = 300 this gives index 2 and fraction 75 x 255 / 300 = 63.
    return {int32_t(e / d), int32_t(uint64_t(e % d) * 255 / d), alpha};
}

TEST(SfShadingOffFade, FlatPicturesLoseOnePerPassAndKeepFlat)
{
    ref_ptr<IGBg> picture;
    ASSERT_TRUE(SUCCEEDED(CreateInstance(CLSID_VeskBg, &picture)));
    picture->Create(7, 3, false, false);
    picture->Fill(0xFFC82878u, nullptr);
    // Padding adds 11 to each side length, so the 7 x 3 picture becomes 18 x 14; the checked range
    // below puts the picture at (5, 5).
    ref_ptr<IGBg> padded = SfShadingOffFade::MakePadded(picture.Get());
    ASSERT_TRUE(padded.IsValid());
    EXPECT_EQ(padded->GetSize()->cx, 18);
    EXPECT_EQ(padded->GetSize()->cy, 14);
    for (int pass = 1; pass <= 3; ++pass)
        SfShadingOffFade::BlurPass(padded.Get());
    // Only the picture's own area is checked; after three passes every channel of the flat fill is
    // three lower.
    for (int32_t y = 5; y < 8; ++y)
        for (int32_t x = 5; x < 12; ++x)
            ASSERT_EQ(padded->GetRowTable()[y][x] & 0xFFFFFF, Minus(kOld, 3)) << x << "," << y;
}


TEST(SfShadingOffFade, BlurPassMatchesItsDefinition)
{
    // Sizes include 1 x 1 and 4 x 2; the seed is built from the size, so each size gets its own
    // repeatable noise.
    for (auto [w, h] : {std::pair{13, 9}, std::pair{37, 21}, std::pair{1, 1}, std::pair{4, 2}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        ref_ptr<IGBg> picture;
        ASSERT_TRUE(SUCCEEDED(CreateInstance(CLSID_VeskBg, &picture)));
        picture->Create(w, h, false, false);
        std::mt19937 random(uint32_t(w * 100 + h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                picture->GetRowTable()[y][x] = random();
        ref_ptr<IGBg> padded = SfShadingOffFade::MakePadded(picture.Get());
        ASSERT_TRUE(padded.IsValid());
        const int32_t width = w + 11, height = h + 11;
        // The whole padded picture, border included, is the reference's starting point, so the
        // reference sees the same border as the engine.
        std::vector<uint32_t> expected(size_t(width * height));
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                expected[size_t(y * width + x)] = padded->GetRowTable()[y][x];
        // Engine and reference advance one pass at a time and are compared after each pass over
        // the picture's area only; the border is not compared.
        for (int pass = 1; pass <= 3; ++pass) {
            SfShadingOffFade::BlurPass(padded.Get());
            expected = ShadingOffReferencePass(expected, width, height);
            for (int32_t y = 5; y < 5 + h; ++y)
                for (int32_t x = 5; x < 5 + w; ++x)
                    ASSERT_EQ(padded->GetRowTable()[y][x], expected[size_t(y * width + x)])
                        << "pass " << pass << " at " << x << "," << y;
        }
    }
}

// The chains a fade makes at BeginEx, against chains built here from the
// pass's definition (ShadingOffReferencePass) on small noise pictures; kind 2's
// pictures are drawn over each other with the engine's own blit, as the
// fade does. Each kind runs twice in a row, the second fade in memory the
// first one's pictures left; the old picture given to Begin may differ
// from the one BeginEx gets (the fade must then start again).
ref_ptr<IGBg> NoisePicture(int32_t w, int32_t h, uint32_t seed)
{
    ref_ptr<IGBg> picture;
    CreateInstance(CLSID_VeskBg, &picture);
    picture->Create(w, h, false, false);
    std::mt19937 random(seed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            picture->GetRowTable()[y][x] = random();
    return picture;
}

// Flattens a picture row by row through its row table, so the result has exactly width x height
// entries whatever the stride.
std::vector<uint32_t> Pixels(IGBg* picture)
{
    const SIZE size = *picture->GetSize();
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < size.cy; ++y)
        out.insert(out.end(), picture->GetRowTable()[y], picture->GetRowTable()[y] + size.cx);
    return out;
}

// The inverse of Pixels: expects w x h entries in row order.
ref_ptr<IGBg> PictureOf(const std::vector<uint32_t>& pixels, int32_t w, int32_t h)
{
    ref_ptr<IGBg> picture;
    CreateInstance(CLSID_VeskBg, &picture);
    picture->Create(w, h, false, false);
    for (int32_t y = 0; y < h; ++y)
        std::copy(&pixels[size_t(y * w)], &pixels[size_t(y * w)] + w, picture->GetRowTable()[y]);
    return picture;
}

// The padded picture (border 0, as a fresh one) blurred, a copy after each
// pass count asked for.
std::vector<std::vector<uint32_t>> Blurred(IGBg* picture, std::initializer_list<int> after)
{
    // The reference layout matches MakePadded: 11 wider and 11 taller, with the picture at (5, 5)
    // and a zero border.
    const int32_t w = picture->GetSize()->cx, h = picture->GetSize()->cy, width = w + 11, height = h + 11;
    std::vector<uint32_t> q(size_t(width * height), 0);
    for (int32_t y = 0; y < h; ++y)
        std::copy(picture->GetRowTable()[y], picture->GetRowTable()[y] + w, &q[size_t((y + 5) * width + 5)]);
    std::vector<std::vector<uint32_t>> out;
    int done = 0;
    // Passes accumulate, so the counts must rise: {3, 11, 19} runs 3 passes, then 8 more, then 8
    // more, keeping one copy after each.
    for (int passes : after) {
        for (; done < passes; ++done)
            q = ShadingOffReferencePass(q, width, height);
        out.push_back(q);
    }
    return out;
}

std::vector<std::vector<uint32_t>> ExpectedChain(int32_t kind, IGBg* old, IGBg* now)
{
    // Kind 0's chain is the old picture blurred and kind 1's is the new one.
    if (kind == 0)
        return Blurred(old, {3, 11, 19});
    if (kind == 1)
        return Blurred(now, {3, 11, 19});
    // Both pictures are taken to have old's size.
    const int32_t width = old->GetSize()->cx + 11, height = old->GetSize()->cy + 11;
    const auto sharp = Blurred(now, {3, 11, 19});
    // Kind 2 pairs a lightly blurred old (1, 3, 9 passes) with the new picture from most to least
    // blurred (sharp[2 - e]) and draws the new one over at (e + 1) x 255 / 4, that is 63, 127 and
    // then 191.
    const auto blurred = Blurred(old, {1, 3, 9});
    std::vector<std::vector<uint32_t>> out;
    for (int e = 0; e < 3; ++e) {
        ref_ptr<IGBg> mixed = PictureOf(blurred[size_t(e)], width, height);
        ref_ptr<IGBg> over = PictureOf(sharp[size_t(2 - e)], width, height);
        mixed->Blt(over.Get(), 0, 0, uint32_t((e + 1) * 255 / 4), nullptr, nullptr, nullptr, BltNormal);
        out.push_back(Pixels(mixed.Get()));
    }
    return out;
}

TEST(SfShadingOffFade, ChainsFollowThePassDefinition)
{
    const int32_t w = 23, h = 17;
    // The copy equals old pixel for pixel but is a different object; other differs in content.
    ref_ptr<IGBg> old = NoisePicture(w, h, 1), now = NoisePicture(w, h, 2), other = NoisePicture(w, h, 3);
    ref_ptr<IGBg> oldCopy = PictureOf(Pixels(old.Get()), w, h);
    struct Case {
        const char* name;
        int32_t kind;
        IGBg* atBegin;  // the old picture Begin gets (null: no Begin)
    } cases[] = {
        {"kind 0", 0, old.Get()},
        {"kind 0 again", 0, old.Get()},
        {"kind 0, Begin given an equal copy", 0, oldCopy.Get()},
        {"kind 0, Begin given another picture", 0, other.Get()},
        {"kind 0 without Begin", 0, nullptr},
        {"kind 1", 1, old.Get()},
        {"kind 1 again", 1, old.Get()},
        {"kind 2", 2, old.Get()},
        {"kind 2 again", 2, old.Get()},
        {"kind 2, Begin given another picture", 2, other.Get()},
        {"kind 2 without Begin", 2, nullptr},
        {"kind 0 after kind 2", 0, old.Get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected chain comes from the pictures BeginEx gets, whatever Begin was given.
        const auto expected = ExpectedChain(c.kind, old.Get(), now.Get());
        ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(c.kind, false));
        if (c.atBegin != nullptr)
            fade->Begin(1000, c.atBegin);
        fade->BeginEx(1000, old.Get(), now.Get());
        ASSERT_EQ(fade->GetChainSize(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            // Each chain picture keeps the padded size, w + 11 by h + 11.
            ASSERT_EQ(fade->GetChain(i)->GetSize()->cx, w + 11);
            ASSERT_EQ(fade->GetChain(i)->GetSize()->cy, h + 11);
            EXPECT_EQ(Pixels(fade->GetChain(i)), expected[i]) << "chain picture " << i;
        }
        fade->End();
    }
}

TEST(SfShadingOffFade, APictureHeldElsewhereIsNotWorkedInAgain)
{
    ref_ptr<IGBg> old = NoisePicture(19, 13, 4), now = NoisePicture(19, 13, 5);
    // The first fade's chain pictures get extra references that outlive its End.
    ref_ptr<SfShadingOffFade> first(new SfShadingOffFade(1, false));
    first->BeginEx(1000, old.Get(), now.Get());
    std::vector<ref_ptr<IGBg>> held;
    std::vector<std::vector<uint32_t>> pixels;
    for (size_t i = 0; i < first->GetChainSize(); ++i) {
        held.push_back(ref_ptr<IGBg>(first->GetChain(i)));
        pixels.push_back(Pixels(first->GetChain(i)));
    }
    first->End();
    ref_ptr<SfShadingOffFade> second(new SfShadingOffFade(2, false));
    second->Begin(1000, now.Get());
    // The second fade gets the pictures swapped and a different kind; the held pictures must keep
    // their pixels, and none of them may appear in its chain.
    second->BeginEx(1000, now.Get(), old.Get());
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(Pixels(held[i].Get()), pixels[i]) << i;
        for (size_t j = 0; j < second->GetChainSize(); ++j)
            EXPECT_NE(second->GetChain(j), held[i].Get());
    }
    second->End();
}

TEST(SfShadingOffFade, StepTimes)
{
    struct Case {
        const char* name;
        int32_t kind, total, elapsed;
        int32_t index, fraction, alpha;
    } cases[] = {
        // Kind 0 at the end: index 3, no chain picture, the new one at 255.
        {"kind 0 ends at index 3", 0, 900, 900, 3, 0, 255},
        {"kind 0 starts", 0, 900, 0, 0, 0, 0},
        // Kind 1 at 450 of 900: e = 900 x 0.75 = 675, d = 300.
        {"kind 1 half way", 1, 900, 450, 2, 63, 191},
        // Too short for a step (d = 0): finished, the new picture whole.
        {"kind 0 of 2 ms", 0, 2, 1, 3, 0, 255},
        {"kind 1 of 0 ms", 1, 0, 0, 3, 0, 255},
        {"kind 2 of 3 ms", 2, 3, 1, 4, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Update runs with no Begin and no picture, and only the step state is read back.
        ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(c.kind, false));
        EXPECT_EQ(fade->GetCaps(), 0x3001);
        EXPECT_FALSE(fade->GetFlush());
        fade->Update(c.total, c.elapsed, nullptr);
        EXPECT_EQ(fade->GetIndex(), c.index);
        EXPECT_EQ(fade->GetFraction(), c.fraction);
        EXPECT_EQ(fade->GetAlpha(), c.alpha);
    }
}

class ShadingOffGolden : public TransitionGolden {};

TEST_F(ShadingOffGolden, KindsZeroOneTwo)
{
    // Flat versions of the chains: a flat colour loses one per pass, so the chain is 3, 11 and 19
    // below.
    const uint32_t chainOld[3] = {Minus(kOld, 3), Minus(kOld, 11), Minus(kOld, 19)};
    const uint32_t chainNew[3] = {Minus(kNew, 3), Minus(kNew, 11), Minus(kNew, 19)};
    uint32_t mixed[3];
    // The old picture's pass counts in kind 2's mixed pictures, the same 1, 3 and 9 as
    // ExpectedChain uses.
    const int32_t oldPasses[3] = {1, 3, 9};
    for (int32_t e = 0; e < 3; ++e)
        mixed[e] = transition_golden::Over(Minus(kOld, oldPasses[e]), chainNew[2 - e], (e + 1) * 255 / 4);
    const int32_t total = 1200;
    {
        SCOPED_TRACE("kind 0");
        Run(new SfShadingOffFade(0, false), total, [&](int32_t elapsed) {
            const Step s = StepAt(0, total, elapsed);
            uint32_t c = kNew;
            // Kind 0: the old colour blurs step by step toward chainOld[2], and the result is
            // mixed toward the new colour by alpha.
            if (s.index == 0)
                c = transition_golden::Over(kOld, chainOld[0], s.fraction);
            else if (s.index <= 2)
                c = transition_golden::Over(chainOld[s.index - 1], chainOld[s.index], s.fraction);
            return ExpectedFrame(transition_golden::Over(c, kNew, s.alpha));
        }, 2);
    }
    {
        SCOPED_TRACE("kind 1");
        Run(new SfShadingOffFade(1, false), total, [&](int32_t elapsed) {
            const Step s = StepAt(1, total, elapsed);
            uint32_t c;
            // Kind 1 runs the new chain the other way, from most blurred to sharp and then to the
            // new colour, with the old colour fading out at 255 - alpha.
            if (s.index < 2)
                c = transition_golden::Over(chainNew[2 - s.index], chainNew[1 - s.index], s.fraction);
            else if (s.index == 2)
                c = transition_golden::Over(chainNew[0], kNew, s.fraction);
            else
                c = kNew;
            return ExpectedFrame(transition_golden::Over(c, kOld, 255 - s.alpha));
        }, 2);
    }
    {
        SCOPED_TRACE("kind 2");
        // Kind 2 is run with a last argument of 3 where kinds 0 and 1 use 2.
        Run(new SfShadingOffFade(2, false), total, [&](int32_t elapsed) {
            const Step s = StepAt(2, total, elapsed);
            uint32_t c;
            // Kind 2 has four steps and no overall alpha: old, the three mixed pictures, then new.
            if (s.index == 0)
                c = transition_golden::Over(kOld, mixed[0], s.fraction);
            else if (s.index <= 2)
                c = transition_golden::Over(mixed[s.index - 1], mixed[s.index], s.fraction);
            else if (s.index == 3)
                c = transition_golden::Over(mixed[2], kNew, s.fraction);
            else
                c = kNew;
            return ExpectedFrame(c);
        }, 3);
    }
}

} // namespace

#include "director/VeskPCount.h"
#include "kernel/tests/DebugOutputCapture.h"

namespace {

TEST(VeskPCount, WritesLabelAndMicrosecondsOnce)
{
    // CaptureDebugOutput returns what the lambda writes to debug output, including anything
    // written when count is destroyed.
    const std::string text = CaptureDebugOutput([] {
        VeskPCount count("probe");
        count.Stop();
        count.Stop();
    });
    // rfind from position 0 can only match at the start, so this checks that the text begins with
    // the label and a space.
    ASSERT_EQ(text.rfind("probe ", 0), 0u) << text;
    // Searching from position 1 for a second label shows that the second Stop and the destructor
    // write nothing more.
    EXPECT_EQ(text.find("probe", 1), std::string::npos) << "once, not again at destruction";
    EXPECT_EQ(text.back(), '\n');
}

} // namespace
