// The screens' button look: every one of the six states shows its own
// pattern (where the plain pattern table would fall back, on with focus to
// on, disabled to off). Six 10 x 10 patterns in a row, part 0 the whole
// pattern.
#include <gtest/gtest.h>

#include "screens/AvgPatternSprite.h"
#include "sprite/tests/SpriteTestSupport.h"

namespace {

TEST(AvgPatternSprite, EachStateShowsThePatternOfItsIndex)
{
    ref_ptr<IGBg> image = MakeImage(60, 10, false, 0xFF000000u);
    ref_ptr<IGCDBNode> info = NewNode();
    SetPatterns(info.Get(), 10, 10, 6);
    SetLayerEntry(info.Get(), "%parts", 0, {0, 0, 10, 10});
    AttachInfo(image.Get(), info.Get());
    ref_ptr<AvgPatternSprite> look(new AvgPatternSprite(image.Get(), 0, true));
    const struct {
        const char* states;
        int32_t pattern;
    } cases[] = {
        {"off", 0}, {"on", 1}, {"off|focus", 2}, {"on|focus", 3}, {"disable", 4}, {"disable|on", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.states);
        look->SetStates(c.states);
        look->Run();
        EXPECT_EQ(look->GetShownPattern(), c.pattern);
    }
}

} // namespace
