// State names and the pattern looks. Expected values are the worked
// examples given for them or stated beside each case.
#include "sprite/tests/SpriteTestSupport.h"

#include "sprite/VeskSpritePattern.h"

namespace {

// Each of the three spellings gives the same set of two names. Empty names from doubled, leading
// or trailing separators are dropped. Lookup is case-sensitive, so "On" is absent. Index 0 is
// "focus" and index 1 is "on" because 'f' sorts before 'o'. An index past the end, or a negative
// one, gives null.
TEST(VeskSpriteParts, NamesAreSplitAndOrderedBytewise)
{
    ref_ptr<VeskSpriteParts> parts(new VeskSpriteParts);
    for (const char* names : {"on|focus", "on||focus", "|focus|on|"}) {
        SCOPED_TRACE(names);
        EXPECT_EQ(parts->SetStates(names), S_OK);
        EXPECT_TRUE(parts->HasState("on"));
        EXPECT_TRUE(parts->HasState("focus"));
        EXPECT_FALSE(parts->HasState("off"));
        EXPECT_FALSE(parts->HasState("On"));
        EXPECT_STREQ(parts->GetStateName(0), "focus");
        EXPECT_STREQ(parts->GetStateName(1), "on");
        EXPECT_EQ(parts->GetStateName(2), nullptr);
        EXPECT_EQ(parts->GetStateName(-1), nullptr);
    }
    // Removing a name that is not held still returns S_OK and leaves the set as it was, so index 1
    // is still "on".
    EXPECT_EQ(parts->RemoveStates("absent"), S_OK);
    EXPECT_STREQ(parts->GetStateName(1), "on");
    // After removing "on" and adding "disable|focus" the set is {disable, focus}. "focus" was
    // already held and is kept once, so index 2 is null.
    parts->RemoveStates("on");
    parts->AddStates("disable|focus");
    EXPECT_TRUE(parts->HasState("disable"));
    EXPECT_EQ(parts->GetStateName(2), nullptr);
    // Only names have been set here: no part exists, the parts flag stays false and the flags keep
    // the value 1.
    EXPECT_EQ(parts->GetPartCount(), 0);
    EXPECT_FALSE(parts->GetPartsFlag());
    EXPECT_EQ(parts->GetFlags(), 1u);
}

TEST(VeskSpriteParts, ATrailByteThatLooksLikeTheSeparatorIsKept)
{
    // "ポ" is 83 7C in Shift-JIS: its trail byte is '|'.
    const std::vector<std::string> names = SplitStateNames("\x83\x7C|on");
    // The lead byte 0x83 takes the next byte into the same character, so the '|' inside it does
    // not split the names.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "\x83\x7C");
    EXPECT_EQ(names[1], "on");
    // A lead byte at the very end is read alone, not past the end.
    EXPECT_EQ(SplitStateNames("a\x83").size(), 1u);
}

TEST(PatternStateTable, FallbacksAndSelection)
{
    ref_ptr<VeskSpriteParts> parts(new VeskSpriteParts);
    // Each case sets the names, resolves the six-entry table and compares the pattern it selects.
    // With a table whose only valid entry is 0, every name set gives 0, so each -1 entry resolves
    // to a set entry. An empty name set gives -1, which means no selection.
    const struct {
        const char* names;
        PatternStateTable table;
        int32_t expected;
    } cases[] = {
        {"off", {0, -1, -1, -1, -1, -1}, 0},
        {"on|focus", {0, -1, -1, -1, -1, -1}, 0},
        {"disable|on", {0, -1, -1, -1, -1, -1}, 0},
        {"on|focus", {0, 1, 2, -1, 3, -1}, 1},
        {"disable|on", {0, 1, 2, -1, 3, -1}, 1},
        {"off|focus", {0, 1, 2, -1, 3, -1}, 2},
        {"disable", {0, 1, 2, -1, 3, -1}, 3},
        {"disable|on|focus", {0, 1, 2, 4, 3, 5}, 5}, // disable wins over focus
        {"", {0, 1, 2, 4, 3, 5}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        parts->SetStates(c.names);
        EXPECT_EQ(SelectPattern(parts.Get(), ResolvePatternTable(c.table)), c.expected);
    }
}

// A sheet of four 20 x 10 patterns (colours 1..4) whose part 1 is the
// right half of each pattern.
ref_ptr<IGBg> Sheet()
{
    // Each 20-pixel column is filled with its own level 0x010101 × (i + 1), so the four patterns
    // differ in colour.
    auto image = MakeImage(80, 10, false, 0);
    for (int i = 0; i < 4; ++i) {
        const RECT r{i * 20, 0, i * 20 + 20, 10};
        image->Fill(0x010101u * uint32_t(i + 1), &r);
    }
    auto node = NewNode();
    // There are four patterns of 20 × 10. The two "%parts" entries split each pattern at x = 10,
    // so part 1 covers x 10..20 of every pattern.
    SetPatterns(node.Get(), 20, 10, 4);
    SetLayerEntry(node.Get(), "%parts", 0, {0, 0, 10, 10});
    SetLayerEntry(node.Get(), "%parts", 1, {10, 0, 20, 10});
    AttachInfo(image.Get(), node.Get());
    return image;
}

TEST(VeskSpritePattern, ShowsThePatternTheNamesSelect)
{
    auto sheet = Sheet();
    const PatternStateTable table{0, 1, 2, -1, 3, -1};
    // Part 1 is requested, so each pattern rectangle is part 1 moved to its pattern. Pattern 2
    // gives 2 × 20 + 10 = 50, and the shown size is the 10 × 10 part.
    ref_ptr<VeskSpritePattern> look(new VeskSpritePattern(sheet.Get(), 1, &table));
    ASSERT_EQ(look->GetPatternRects().size(), 4u);
    EXPECT_EQ(look->GetPatternRects()[2].left, 50);
    EXPECT_EQ(look->GetSize()->cx, 10);
    EXPECT_EQ(look->GetSize()->cy, 10);
    RECT r;
    look->GetImageSprite()->GetSourceRect(&r);
    EXPECT_EQ(r.left, 10);
    // With this table "disable" selects pattern 3, so after Run the source starts at 3 × 20 + 10 =
    // 70.
    look->SetStates("disable");
    look->Run();
    look->GetImageSprite()->GetSourceRect(&r);
    EXPECT_EQ(r.left, 70);
    // No names: the last pattern stays.
    look->SetStates("");
    look->Run();
    look->GetImageSprite()->GetSourceRect(&r);
    EXPECT_EQ(r.left, 70);

    // A table naming a pattern the picture does not have changes nothing.
    const PatternStateTable wild{0, 40, -7, -1, -1, -1};
    // For four patterns, entry 40 (chosen by "on") and entry -7 (chosen by "off|focus") are out of
    // range. Neither Run moves the source, which stays at pattern 0's part at x = 10.
    ref_ptr<VeskSpritePattern> other(new VeskSpritePattern(sheet.Get(), 1, &wild));
    other->SetStates("on");
    other->Run();
    other->SetStates("off|focus");
    other->Run();
    other->GetImageSprite()->GetSourceRect(&r);
    EXPECT_EQ(r.left, 10);
}

TEST(VeskSpritePattern, WithoutPartsTheFirstPatternIsThePart)
{
    auto image = MakeImage(40, 10, false, 0);
    auto node = NewNode();
    SetPatterns(node.Get(), 20, 10, 2);
    AttachInfo(image.Get(), node.Get());
    // Part 3 is asked for, but the picture has no "%parts" entries, so each rectangle is a whole
    // pattern and pattern 1 spans x 20..40.
    ref_ptr<VeskSpritePattern> look(new VeskSpritePattern(image.Get(), 3, nullptr));
    ASSERT_EQ(look->GetPatternRects().size(), 2u);
    EXPECT_EQ(look->GetPatternRects()[1].left, 20);
    EXPECT_EQ(look->GetPatternRects()[1].right, 40);
}

TEST(VeskSpritePattern, AMissingPictureShowsNothing)
{
    const PatternStateTable table{0, 1, 2, -1, 3, -1};
    ref_ptr<VeskSpritePattern> a(new VeskSpritePattern(nullptr, 0, &table));
    ref_ptr<VeskSpritePatternEx> b(new VeskSpritePatternEx(nullptr, 0, &table, false));
    // Both classes are run through the shared base with no picture. Each ends with a width of 0.
    for (VeskSpriteParts* look : {static_cast<VeskSpriteParts*>(a.Get()), static_cast<VeskSpriteParts*>(b.Get())}) {
        look->SetStates("on");
        look->Run();
        EXPECT_EQ(look->GetSize()->cx, 0);
    }
    ref_ptr<IGBg> out;
    // With no picture, asking the image sprite for its picture returns a failure code.
    EXPECT_FALSE(SUCCEEDED(a->GetImageSprite()->GetBg(&out, nullptr)));
}

TEST(VeskSpritePatternEx, RebuildsItsFrameOncePerSize)
{
    // One 30 x 30 pattern whose zoom entry leaves 10-pixel borders, tiled
    // edges and a stretched centre.
    auto image = MakeImage(30, 30, false, 0x202020);
    const RECT centre{10, 10, 20, 20};
    image->Fill(0x808080, &centre);
    auto node = NewNode();
    SetPatterns(node.Get(), 30, 30, 1);
    SetLayerEntry(node.Get(), "%parts", 0, {0, 0, 30, 30});
    SetLayerEntry(node.Get(), "%zoom", 0, {10, 10, 20, 20}, "false;true");
    AttachInfo(image.Get(), node.Get());
    ref_ptr<VeskSpritePatternEx> look(new VeskSpritePatternEx(image.Get(), 0, nullptr, false));
    look->SetStates("off");
    // The frame is built at Run for the size set before it. A second Run at the same size returns
    // the same picture, so a rebuild happens only when the size changes.
    look->SetSize(100, 40);
    look->Run();
    IGBg* first = look->GetZoomedPicture();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSize()->cx, 100);
    look->Run();
    EXPECT_EQ(look->GetZoomedPicture(), first); // same size: not rebuilt
    look->SetSize(120, 40);
    look->Run();
    IGBg* second = look->GetZoomedPicture();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetSize()->cx, 120);
    // Corners unscaled (10 x 10 of the border colour), the centre stretched.
    EXPECT_EQ(PixelAt(second, 9, 9) & 0xFFFFFF, 0x202020u);
    EXPECT_EQ(PixelAt(second, 10, 10) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(PixelAt(second, 109, 29) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(PixelAt(second, 110, 30) & 0xFFFFFF, 0x202020u);
    RECT r;
    look->GetImageSprite()->GetSourceRect(&r);
    // The source rectangle covers the whole rebuilt picture, so its right edge is the new width,
    // 120.
    EXPECT_EQ(r.right, 120);

    // noZoom: the pattern rectangle itself, no frame built.
    ref_ptr<VeskSpritePatternEx> plain(new VeskSpritePatternEx(image.Get(), 0, nullptr, true));
    plain->SetStates("off");
    plain->SetSize(100, 40);
    plain->Run();
    EXPECT_EQ(plain->GetZoomedPicture(), nullptr);
    EXPECT_EQ(plain->GetShownPattern(), 0);
}

} // namespace
