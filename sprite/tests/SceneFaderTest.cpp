// The sprite effector's job flags and dirty-list rules, and the scene
// fader's frame-by-frame calls of a transition, recorded by a fake plug-in,
// over a real root job and a counter whose time the test sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/IGMultiRects.h"
#include "graphics/tests/ImageTestSupport.h"
#include "kernel/IGCounter.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "sprite/VeskSceneFader.h"
#include "sprite/VeskSpriteEffector.h"
#include "tests/support/FakeCounter.h"

namespace {

// A display whose every method succeeds and does nothing except hand out root, which the fixture
// fills in. It returns null for the window, the draw target and the scene fader.
class FakeDisplay final : public VeskCountWord<FakeDisplay, IGDisplay> {
public:
    HRESULT Init(IGWindow*, int, int, int, bool, int, int, int, int) override { return S_OK; }
    HRESULT Term() override { return S_OK; }
    HRESULT SetMode(int, int, int, bool) override { return S_OK; }
    HRESULT SetLogicalSize(int, int, int) override { return S_OK; }
    HRESULT SetSourceRect(const RECT*) override { return S_OK; }
    HRESULT GetSourceRect(RECT*) override { return S_OK; }
    HRESULT GetMode(int*, int*, int*, bool*) override { return S_OK; }
    HRESULT GetLogicalSize(int*, int*, int*) override { return S_OK; }
    HRESULT Invalidate(const RECT*) override { return S_OK; }
    IGWindow* GetWindow() override { return nullptr; }
    HRESULT CaptureScreen(IGBg*) override { return S_OK; }
    HRESULT Frame(bool) override { return S_OK; }
    VeskRootJob* GetRootJob() override { return root; }
    IGDrawTarget* GetDrawTarget() override { return nullptr; }
    IGSceneFader* GetSceneFader() override { return nullptr; }
    VeskRootJob* root = nullptr;
};

// Fader plug-in that logs each call as text, so that a test can compare the sequence frame by
// frame; every call succeeds.
class RecordingTransition final : public VeskCountWord<RecordingTransition, IGFaderPlugin> {
public:
    int32_t GetCaps() override { return 0x1001; }
    HRESULT Begin(int32_t ms, IGBg* old) override
    {
        // The duration is logged as it arrives, so a clamped duration shows here; " old" marks a
        // non-null old picture.
        log.push_back("Begin " + std::to_string(ms) + (old ? " old" : ""));
        return S_OK;
    }
    HRESULT BeginEx(int32_t ms, IGBg* old, IGBg* now) override
    {
        log.push_back("BeginEx " + std::to_string(ms) + (old ? " old" : "") + (now ? " new" : ""));
        return S_OK;
    }
    HRESULT Update(int32_t ms, int32_t elapsed, IGBg*) override
    {
        log.push_back("Update " + std::to_string(ms) + " " + std::to_string(elapsed));
        return S_OK;
    }
    HRESULT End() override
    {
        log.push_back("End");
        return S_OK;
    }
    HRESULT Draw(IGBg*, const RECT*, IGBg*) override
    {
        // Consecutive Draw calls collapse into one entry, so the log shows whether a frame drew,
        // not how many areas it drew.
        if (log.empty() || log.back() != "Draw")
            log.push_back("Draw");
        return S_OK;
    }
    std::vector<std::string> log;
};

// Effector plug-in whose flags come from the constructor, and these flags are what the dirty-list
// cases vary. It counts attach and detach calls and always reports an update.
class RecordingPlugin final : public VeskCountWord<RecordingPlugin, IGEffectorPlugin> {
public:
    explicit RecordingPlugin(int32_t flags) : flags(flags) {}
    int32_t GetFlags() override { return flags; }
    void Attach(VeskSpriteEffector*) override { ++attached; }
    void Detach() override { ++detached; }
    bool Update(IGBg*) override { return true; }
    void BeginDraw(IGBg*, IGBg*) override {}
    void Draw(IGBg*, const RECT*, IGBg*) override {}
    int32_t flags;
    int attached = 0, detached = 0;
};

// A sprite that covers the screen with one flat colour.
class FlatSprite final : public VeskSpriteJob {
public:
    // Marks the sprite as drawable and drawing, and gives both its SIZE and its state the full
    // width and height.
    FlatSprite(int32_t w, int32_t h, uint32_t colour) : colour(colour)
    {
        SetFlags(JobDrawable | JobDraws);
        m_size = {w, h};
        m_state.width = w;
        m_state.height = h;
    }
    const SIZE* GetSize() override { return &m_size; }
    bool HitTest(const POINT*) override { return false; }
    // Fills only the area it is asked for, with the whole colour value including its top byte.
    void Draw(IGBg* image, const SpriteState*, const RECT* area) override { image->Fill(colour, area); }
    bool UpdateState(const SpriteState*, IGDrawTarget* target) override
    {
        m_state.target = target;
        // Reports a change when the colour differs from the last one reported, so setting colour
        // makes the next frame redraw it.
        const bool changed = colour != m_drawn;
        m_drawn = colour;
        return changed;
    }
    const SpriteState* GetState() override { return &m_state; }
    const SpriteState* GetPrevState() override { return &m_state; }
    void Erase(bool) override {}
    uint32_t colour;

private:
    SIZE m_size;
    SpriteState m_state;
    // A start value unlike any colour the tests set, so the first UpdateState returns true.
    uint32_t m_drawn = 0x12345678;
};

// A transition that shows the new picture as it is.
class ShowNewTransition final : public VeskCountWord<ShowNewTransition, IGFaderPlugin> {
public:
    int32_t GetCaps() override { return 0x1001; }
    HRESULT Begin(int32_t, IGBg*) override { return S_OK; }
    HRESULT BeginEx(int32_t, IGBg*, IGBg*) override { return S_OK; }
    HRESULT Update(int32_t, int32_t, IGBg*) override { return S_OK; }
    HRESULT End() override { return S_OK; }
    HRESULT Draw(IGBg* destination, const RECT* area, IGBg* now) override
    {
        // Copies the new picture unscaled at the origin at opacity 255, clipped to the area, so
        // the destination shows the new scene wherever the transition draws.
        return destination->Blt(now, 0, 0, 255, nullptr, nullptr, area, BltNormal);
    }
};

// Every pixel of the image is the colour (the painter of the expected
// frame is this flat fill).
bool AllOf(IGBg* image, uint32_t colour)
{
    // Compares only the low 24 bits, so the alpha byte is ignored; an image with no pixels counts
    // as a match.
    for (uint32_t p : imagetest::Pixels(image))
        if ((p & 0xFFFFFF) != (colour & 0xFFFFFF))
            return false;
    return true;
}

class SceneFaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake counter is registered as the system counter before the root job is made, so
        // that Frame can move the time by changing m_counter->time.
        m_counter = ref_ptr<FakeCounter>(new FakeCounter());
        GetInterfaceMng()->SetInstance(INSTID_SystemCounter, m_counter.Get());
        m_root = ref_ptr<VeskRootJob>(new VeskRootJob());
        const SIZE size{64, 32};
        // A 64 by 32 screen; the effector test expects the effector's own layer to take this size.
        m_root->Init(&size);
        m_display = ref_ptr<FakeDisplay>(new FakeDisplay());
        m_display->root = m_root.Get();
    }
    void TearDown() override
    {
        // Detaching is a request the root applies on its next run, so one more frame lets the
        // children leave before the counter is unregistered.
        m_root->DetachAll();
        m_root->UpdateFrame();
        GetInterfaceMng()->SetInstance(INSTID_SystemCounter, nullptr);
    }
    // One frame, the clock ms later.
    void Frame(uint32_t ms)
    {
        m_counter->time += ms;
        m_root->UpdateFrame();
    }
    ref_ptr<FakeCounter> m_counter;
    ref_ptr<VeskRootJob> m_root;
    ref_ptr<FakeDisplay> m_display;
};

// Returns log with every entry equal to word removed, keeping the order of the rest.
std::vector<std::string> Without(const std::vector<std::string>& log, const std::string& word)
{
    std::vector<std::string> out;
    for (const std::string& s : log)
        if (s != word)
            out.push_back(s);
    return out;
}

} // namespace

TEST_F(SceneFaderTest, EffectorFlagsFollowEnabledHoldAndRefresh)
{
    ref_ptr<VeskSpriteEffector> effector;
    ASSERT_EQ(CreateInstance(CLSID_VeskSpriteEffector, &effector), S_OK);
    EXPECT_EQ(effector->GetFlags(), 1u) << "new: drawable only";
    effector->SetEnabled(true);
    // SetEnabled alone does not change the flags; they change only after the effector has joined a
    // tree and run a frame.
    EXPECT_EQ(effector->GetFlags(), 1u) << "no own target before it joins a tree";
    m_root->AddChild(effector.Get(), 0);
    Frame(0);
    ASSERT_NE(effector->GetOwnTarget(), nullptr);
    EXPECT_EQ(effector->GetSize()->cx, 64);
    int width = 0, height = 0;
    effector->GetSize(&width, &height);
    EXPECT_EQ(width, 64) << "the sprite's size form answers the own layer too";
    EXPECT_EQ(height, 32);
    EXPECT_EQ(effector->GetFlags(), 0x10000Bu) << "default plug-in 0xC001: content";
    effector->SetHold(true);
    // The first read after SetHold still shows the old value, and the next read shows it with 0x4
    // added, so these two expectations must stay in this order.
    EXPECT_EQ(effector->GetFlags(), 0x10000Bu) << "turning the hold on requests a refresh";
    EXPECT_EQ(effector->GetFlags(), 0x10000Fu);
    effector->SetEnabled(false);
    EXPECT_EQ(effector->GetFlags(), 1u);
}

TEST_F(SceneFaderTest, EffectorWithoutAScreenSizeGetsNoTarget)
{
    // A root job that is never given a size, so the effector has nothing to size its own layer
    // from.
    ref_ptr<VeskRootJob> bare(new VeskRootJob());
    ref_ptr<VeskSpriteEffector> effector(new VeskSpriteEffector());
    effector->SetEnabled(true);
    bare->AddChild(effector.Get(), 0);
    bare->UpdateFrame();
    EXPECT_EQ(effector->GetOwnTarget(), nullptr);
    EXPECT_EQ(effector->GetFlags(), 1u);
    // The same ending as the fixture's TearDown: detach, then one frame to apply it.
    bare->DetachAll();
    bare->UpdateFrame();
}

TEST_F(SceneFaderTest, EffectorDirtyListRules)
{
    // frame counts the EndDraw calls made before the check, and regionGiven chooses between the
    // other target's list and null for Invalidate. The two bools say whether the own list has
    // entries after Invalidate and after ResetOwnRegion. By the table, only 0x2000 keeps entries
    // after the reset, and 0x8000 on its second frame ends empty despite the seed.
    struct Case {
        const char* name;
        int32_t flags;
        bool regionGiven;
        int frame;
        bool dirtyAfterInvalidate;
        bool dirtyAfterReset;
    } cases[] = {
        {"0x8000 first frame: all dirty", 0x8000, false, 0, true, false},
        {"0x8000 second frame: cleared", 0x8000, false, 1, false, false},
        {"0x8000 third frame: untouched", 0x8000, false, 2, true, false},
        {"0x1000 every frame", 0x1000, false, 5, true, false},
        {"0x4000 adds the region", 0x4000, true, 5, true, false},
        {"0x4000 without a region", 0x4000, false, 5, true, false},
        {"0x2000 keeps the list", 0x2000, false, 5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ref_ptr<VeskSpriteEffector> effector(new VeskSpriteEffector());
        ref_ptr<RecordingPlugin> plugin(new RecordingPlugin(c.flags));
        effector->SetPlugin(plugin.Get());
        ref_ptr<IGDrawTarget> target;
        ASSERT_EQ(CreateInstance(CLSID_VeskDrawTarget2D, &target), S_OK);
        const SIZE size{64, 32};
        target->Init(&size);
        // The own target is set directly, so no root job or frame takes part in these cases.
        effector->SetOwnTarget(target.Get());
        for (int i = 0; i < c.frame; ++i)
            effector->EndDraw();
        IGMultiRects* own = target->GetMultiRects();
        // Cleared before seeding, so the count reflects only the seed and what Invalidate and
        // ResetOwnRegion do to it.
        own->Clear();
        const RECT seed{1, 1, 2, 2};
        own->AddRect(&seed);  // something already dirty
        ref_ptr<IGDrawTarget> other;
        CreateInstance(CLSID_VeskDrawTarget2D, &other);
        other->Init(&size);
        other->GetMultiRects()->AddRect(nullptr);
        effector->Invalidate(c.regionGiven ? other->GetMultiRects() : nullptr);
        EXPECT_EQ(own->GetCount() > 0, c.dirtyAfterInvalidate);
        effector->ResetOwnRegion();
        EXPECT_EQ(own->GetCount() > 0, c.dirtyAfterReset);
    }
}

TEST_F(SceneFaderTest, TransitionRunsFrameByFrame)
{
    ref_ptr<VeskSceneFader> fader(new VeskSceneFader(m_display.Get()));
    EXPECT_FALSE(fader->IsInitialized());
    ASSERT_EQ(fader->Init(), S_OK);
    EXPECT_TRUE(fader->IsInitialized());
    Frame(10);
    Frame(10);
    EXPECT_TRUE(fader->IsFading()) << "frozen, not yet started";
    // A second Init while the fader is already on returns 1 instead of S_OK.
    EXPECT_EQ(fader->Init(), 1) << "still on: no new capture";
    ref_ptr<RecordingTransition> t(new RecordingTransition());
    fader->Start(t.Get(), 100);
    // Start clears the initialized state, while IsFading still drives the loop below.
    EXPECT_FALSE(fader->IsInitialized());
    std::vector<std::vector<std::string>> frames;
    // The loop runs at most nine frames, one more than the eight expected, so a fade that never
    // ends shows up as an extra entry. The first frame adds no time and the later ones add 40 ms
    // each.
    for (int i = 0; i < 9 && fader->IsFading(); ++i) {
        t->log.clear();
        Frame(i == 0 ? 0 : 40);
        frames.push_back(t->log);
    }
    EXPECT_FALSE(fader->IsFading());
    const std::vector<std::vector<std::string>> expected = {
        {"Begin 100 old"},
        {"Update 100 40"},
        {"BeginEx 100 old new", "Update 100 0", "Draw"},
        {"Update 100 0", "Draw"},
        {"Update 100 40", "Draw"},
        {"Update 100 80", "Draw"},
        // The detach is a request the parent applies when it next runs:
        // the last frame still draws, the plug-in ends on the next.
        {"Update 100 100", "Draw"},
        {"End"},
    };
    EXPECT_EQ(frames, expected);
}

TEST_F(SceneFaderTest, ZeroDurationEndsOnTheSecondFrameWithoutBeginEx)
{
    ref_ptr<VeskSceneFader> fader(new VeskSceneFader(m_display.Get()));
    ASSERT_EQ(fader->Init(), S_OK);
    Frame(10);
    ref_ptr<RecordingTransition> t(new RecordingTransition());
    fader->Start(t.Get(), -5);  // negative: 0
    Frame(10);
    Frame(10);
    Frame(10);
    EXPECT_FALSE(fader->IsFading());
    // With zero duration the plug-in gets Begin, one Update and End, and never BeginEx. Draw
    // entries are dropped because their number is not under test.
    EXPECT_EQ(Without(t->log, "Draw"), (std::vector<std::string>{"Begin 0 old", "Update 0 0", "End"}));
}

TEST_F(SceneFaderTest, StartWithoutInitOrWithoutTransition)
{
    ref_ptr<VeskSceneFader> fader(new VeskSceneFader(m_display.Get()));
    ref_ptr<RecordingTransition> t(new RecordingTransition());
    // Start before Init: the next frame ends the fader without any call reaching the plug-in.
    fader->Start(t.Get(), 100);
    Frame(10);
    EXPECT_FALSE(fader->IsFading());
    EXPECT_TRUE(t->log.empty());
    // A null transition would never end: it stops the fader.
    ASSERT_EQ(fader->Init(), S_OK);
    Frame(10);
    fader->Start(nullptr, 100);
    Frame(10);
    EXPECT_FALSE(fader->IsFading());
    // A fader with no display still initializes successfully but never fades.
    ref_ptr<VeskSceneFader> noRoot(new VeskSceneFader(nullptr));
    EXPECT_EQ(noRoot->Init(), S_OK);
    EXPECT_FALSE(noRoot->IsFading());
}

TEST_F(SceneFaderTest, InitFreezesThePictureUntilTheTransitionDraws)
{
    ref_ptr<FlatSprite> scene(new FlatSprite(64, 32, 0xFFFF0000));
    m_root->AddChild(scene.Get(), 0);
    Frame(10);
    ref_ptr<VeskSceneFader> fader(new VeskSceneFader(m_display.Get()));
    ASSERT_EQ(fader->Init(), S_OK);
    Frame(10);
    // The root's current draw target holds the picture the frame ends on, and the frozen image is
    // expected there.
    IGDrawTarget* top = m_root->GetCurrentDrawTarget();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(AllOf(top->GetImage(), 0xFF0000)) << "the picture of the first frame after Init";
    scene->colour = 0xFF0000FF;  // the scene underneath changes
    Frame(10);
    Frame(10);
    EXPECT_TRUE(AllOf(m_root->GetCurrentDrawTarget()->GetImage(), 0xFF0000)) << "still frozen";
    ref_ptr<ShowNewTransition> t(new ShowNewTransition());
    fader->Start(t.Get(), 50);
    bool sawNew = false;
    // Up to eight 20 ms frames for a 50 ms fade; it is enough that one frame showed the new scene
    // in full.
    for (int i = 0; i < 8 && fader->IsFading(); ++i) {
        Frame(20);
        sawNew = sawNew || AllOf(m_root->GetCurrentDrawTarget()->GetImage(), 0x0000FF);
    }
    EXPECT_TRUE(sawNew) << "the transition draws the new scene";
    EXPECT_FALSE(fader->IsFading());
}
