// Small stand-ins for the application shell's tests: a dirty list that keeps
// plain rectangles, a draw target, a display that owns a root job and logs
// its frames, and a sprite whose state is set by hand. A fixture runs each
// test inside its own interface manager with these registered, a manual
// clock and injected input.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "graphics/IGDisplay.h"
#include "graphics/IGDrawTarget.h"
#include "graphics/IGMultiRects.h"
#include "kernel/IGCounter.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskFactory.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"
#include "kernel/VeskSpriteJob.h"
#include "platform/null/InjectedInput.h"
#include "platform/null/ManualClock.h"
#include "platform/null/ScriptedMessageBoxes.h"

// What happened, in order, across the fakes of one test.
inline std::vector<std::string>& EventLog()
{
    // One function-local static vector serves the whole test binary, so entries from every fake
    // land in call order and survive from test to test; AppShellTest::SetUp clears it, and TakeLog
    // empties it mid-test.
    static std::vector<std::string> log;
    return log;
}

// Writes "left,top,right,bottom" with no spaces, e.g. {0,0,800,600} gives "0,0,800,600"; every
// rectangle in the log and in FakeMultiRects::Texts uses this form, so expected strings must match
// it exactly.
inline std::string RectText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Holds dirty rectangles clipped to the bounds that Init sets, or an "all" state that stands for
// the whole bounds. Until Init runs, the bounds are 0,0,0,0, so every rectangle clips to empty and
// is dropped.
class FakeMultiRects final : public VeskCounterMember<FakeMultiRects, IGMultiRects> {
public:
    // Drops the list and the "all" state but keeps the bounds from Init.
    HRESULT Clear() override
    {
        m_rects.clear();
        m_all = false;
        return S_OK;
    }
    // Returns S_OK even when the rectangle was clipped away or was already held.
    HRESULT AddRect(const RECT* rect) override
    {
        Add(rect);
        return S_OK;
    }
    // A null rectangle marks the whole area. Otherwise the rectangle is clipped to the bounds:
    // with bounds 0,0,800,600, -10,-10,20,20 becomes 0,0,20,20. Overlapping or nested rectangles
    // are kept separately, and only exact repeats are skipped.
    void Add(const RECT* rect)
    {
        if (rect == nullptr) {
            m_all = true;
            return;
        }
        RECT r{std::max(rect->left, m_bounds.left), std::max(rect->top, m_bounds.top),
               std::min(rect->right, m_bounds.right), std::min(rect->bottom, m_bounds.bottom)};
        // Drops a rectangle that clipping leaves empty or inverted, e.g. 900,0,1000,10 against an
        // 800-wide bound gives left 900 and right 800.
        if (r.left >= r.right || r.top >= r.bottom)
            return;
        // A rectangle that covers the bounds exactly switches to the "all" state instead of being
        // listed.
        if (r.left == m_bounds.left && r.top == m_bounds.top && r.right == m_bounds.right &&
            r.bottom == m_bounds.bottom) {
            m_all = true;
            return;
        }
        // Only identical coordinates count as a duplicate.
        for (const RECT& have : m_rects)
            if (have.left == r.left && have.top == r.top && have.right == r.right && have.bottom == r.bottom)
                return;
        m_rects.push_back(r);
    }
    // Copies whatever the other list reports, so when the other list is in its "all" state this
    // adds its bounds, clipped to ours; other must not be null.
    HRESULT AddRects(IGMultiRects* other) override
    {
        const int n = other->GetCount();
        const RECT* rects = other->GetRects();
        for (int i = 0; i < n; ++i)
            Add(&rects[i]);
        return S_OK;
    }
    // Quads add no dirty area here.
    HRESULT AddQuadBounds(const VeskVector3&, const VeskVector3&, const VeskVector3&, const VeskVector3&) override
    {
        return S_OK;
    }
    // An invisible sprite adds nothing. Positions are truncated by the int32_t cast, so x 10.7, y
    // 5, width 20, height 8 gives 10,5,30,13, which is then clipped like any other rectangle.
    HRESULT AddSpriteBounds(const SpriteState* s) override
    {
        if (!s->visible)
            return S_OK;
        const RECT r{int32_t(s->position.x), int32_t(s->position.y), int32_t(s->position.x) + s->width,
                     int32_t(s->position.y) + s->height};
        Add(&r);
        return S_OK;
    }
    // The "all" state reports exactly one rectangle, the bounds, whatever the list still holds.
    int GetCount() override { return m_all ? 1 : int(m_rects.size()); }
    // An empty list still yields a non-null pointer (to a zero rectangle), paired with a count of
    // 0.
    const RECT* GetRects() override { return m_all ? &m_bounds : (m_rects.empty() ? &m_zero : m_rects.data()); }
    // A bounding rectangle exists only in the "all" state; a non-empty list still yields null.
    const RECT* GetBoundingRect() override { return m_all ? &m_bounds : nullptr; }
    // Only the bounds are kept; the cell size is ignored, and bounds must not be null.
    HRESULT Init(const RECT* bounds, const SIZE*) override
    {
        m_bounds = *bounds;
        return S_OK;
    }

    // Built from GetCount and GetRects, so the "all" state gives the single bounds string.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> out;
        const int n = GetCount();
        for (int i = 0; i < n; ++i)
            out.push_back(RectText(GetRects()[i]));
        return out;
    }

private:
    RECT m_bounds{0, 0, 0, 0};
    RECT m_zero{0, 0, 0, 0};
    // Only Clear resets this flag; once it is set, later adds still grow m_rects, but nothing
    // reads them.
    bool m_all = false;
    std::vector<RECT> m_rects;
};

// SetUp installs this as the multi-rects maker; it returns a new instance as a raw pointer.
inline IGMultiRects* MakeFakeMultiRects()
{
    return new FakeMultiRects;
}

// Always reports ready. Init sizes its own FakeMultiRects to 0,0,cx,cy, so dirty areas are clipped
// to the target, and each ClearRect appends a "clear" line to the log.
class FakeDrawTarget final : public VeskCounterMember<FakeDrawTarget, IGDrawTarget> {
public:
    // The list exists from construction, so GetMultiRects is never null, but it drops every
    // rectangle until Init gives it bounds.
    FakeDrawTarget() : m_rects(new FakeMultiRects) {}
    bool IsReady() override { return true; }
    HRESULT Init(const SIZE* size) override
    {
        m_size = *size;
        const RECT bounds{0, 0, size->cx, size->cy};
        // FakeMultiRects::Init ignores this cell size.
        const SIZE cell{16, 32};
        m_rects->Init(&bounds, &cell);
        return S_OK;
    }
    const SIZE* GetSize() override { return &m_size; }
    HRESULT SetBackColor(uint32_t) override { return S_OK; }
    HRESULT ClearRect(const RECT* rect) override
    {
        EventLog().push_back("clear " + RectText(*rect));
        return S_OK;
    }
    IGMultiRects* GetMultiRects() override { return m_rects.Get(); }
    IGBg* GetImage() override { return nullptr; }

private:
    SIZE m_size{0, 0};
    ref_ptr<FakeMultiRects> m_rects;
};

class FakeDisplay final : public VeskCounterMember<FakeDisplay, IGDisplay> {
public:
    // Logs the back-end number, makes and sizes its own root job, and stores the mode before the
    // failure check. An OpenGL-style failure therefore still leaves a usable root and mode behind.
    HRESULT Init(IGWindow*, int width, int height, int depth, bool full, int, int, int, int backEnd) override
    {
        EventLog().push_back("display init " + std::to_string(backEnd));
        CreateInstance(CLSID_VeskRootJob, &m_root);
        const SIZE size{width, height};
        m_root->Init(&size);
        m_mode = {width, height, depth, full};
        // Only a nonzero back end fails, and only while the test has set s_failOpenGL.
        if (backEnd != 0 && s_failOpenGL)
            return VESK_E_FAIL;
        return S_OK;
    }
    // Only logs; the root job and the mode stay.
    HRESULT Term() override
    {
        EventLog().push_back("display term");
        return S_OK;
    }
    HRESULT SetMode(int width, int height, int depth, bool full) override
    {
        m_mode = {width, height, depth, full};
        EventLog().push_back("display mode " + std::to_string(depth) + (full ? " full" : " window"));
        return S_OK;
    }
    HRESULT SetLogicalSize(int, int, int) override { return S_OK; }
    HRESULT SetSourceRect(const RECT*) override { return S_OK; }
    HRESULT GetSourceRect(RECT*) override { return S_OK; }
    // Each out-parameter is optional, and a null one is skipped.
    HRESULT GetMode(int* width, int* height, int* depth, bool* full) override
    {
        if (width)
            *width = m_mode.width;
        if (height)
            *height = m_mode.height;
        if (depth)
            *depth = m_mode.depth;
        if (full)
            *full = m_mode.full;
        return S_OK;
    }
    HRESULT GetLogicalSize(int*, int*, int*) override { return S_OK; }
    HRESULT Invalidate(const RECT*) override { return S_OK; }
    IGWindow* GetWindow() override { return nullptr; }
    HRESULT CaptureScreen(IGBg*) override { return VESK_E_FAIL; }
    // With update set, the root advances a frame first. The log line is "present" followed by the
    // root's present rectangles, e.g. "present 0,0,800,600" in the "all" state. The cast relies on
    // those rectangles being a FakeMultiRects.
    HRESULT Frame(bool update) override
    {
        if (update && m_root.IsValid())
            m_root->UpdateFrame();
        std::string text = "present";
        if (m_root.IsValid() && m_root->GetPresentRects() != nullptr) {
            for (const std::string& r : static_cast<FakeMultiRects*>(m_root->GetPresentRects())->Texts())
                text += " " + r;
        }
        EventLog().push_back(text);
        return S_OK;
    }
    VeskRootJob* GetRootJob() override { return m_root.Get(); }
    IGDrawTarget* GetDrawTarget() override { return nullptr; }
    IGSceneFader* GetSceneFader() override { return nullptr; }

    // Shared by every FakeDisplay; SetUp puts it back to false before each test.
    static inline bool s_failOpenGL = false;

private:
    // Starts at depth 32, windowed, until Init or SetMode replaces it.
    struct Mode {
        int32_t width = 0, height = 0, depth = 32;
        bool full = false;
    } m_mode;
    ref_ptr<VeskRootJob> m_root;
};

// A drawable job whose local state the test sets; it logs what the root job
// asks of it.
class TestSprite : public VeskSpriteJob {
public:
    // The flags are passed straight to SetFlags.
    explicit TestSprite(std::string name, uint32_t flags = 3) : m_name(std::move(name)) { SetFlags(flags); }

    // Writes only the test-side state; the sprite's reported state changes at the next
    // UpdateState.
    void Place(float x, float y, int32_t w, int32_t h)
    {
        local.position.x = x;
        local.position.y = y;
        local.width = w;
        local.height = h;
        m_size = {w, h};
    }

    const SIZE* GetSize() override { return &m_size; }
    // Tests against the state taken at the last UpdateState, not against local, and uses half-open
    // edges: placed at 10,10 and 20 wide, it hits x from 10 to 29.
    bool HitTest(const POINT* p) override
    {
        const int32_t x = int32_t(m_current.position.x);
        const int32_t y = int32_t(m_current.position.y);
        return p->x >= x && p->x < x + m_current.width && p->y >= y && p->y < y + m_current.height;
    }
    void BeginDraw() override {}
    void Draw(IGBg*, const SpriteState*, const RECT* area) override
    {
        EventLog().push_back("draw " + m_name + " " + RectText(*area));
    }
    // The incoming state is ignored. The current state moves to previous, local is copied in with
    // the target attached, and the result is true on the first call or when x, y, visibility or
    // width differ; no other field is compared.
    bool UpdateState(const SpriteState*, IGDrawTarget* target) override
    {
        EventLog().push_back("state " + m_name);
        m_previous = m_current;
        m_current = local;
        m_current.target = target;
        const bool changed = !m_updated || m_previous.position.x != m_current.position.x ||
                             m_previous.position.y != m_current.position.y ||
                             m_previous.visible != m_current.visible || m_previous.width != m_current.width;
        m_updated = true;
        return changed;
    }
    const SpriteState* GetState() override { return &m_current; }
    const SpriteState* GetPrevState() override { return &m_previous; }
    void Erase(bool) override { EventLog().push_back("erase " + m_name); }
    // Navigation is reported only after the test sets hasNavigation.
    const UINavigation* GetNavigation() override { return hasNavigation ? &navigation : nullptr; }
    // Logs the flags, plus " keys" when keyboard input is passed, and never consumes the input.
    bool OnInput(int32_t uiFlags, IGMouse*, IGInput* input) override
    {
        EventLog().push_back("input " + m_name + " " + std::to_string(uiFlags) + (input ? " keys" : ""));
        return false;
    }
    void OnSetFocus() override { EventLog().push_back("focus " + m_name); }
    void OnKillFocus() override { EventLog().push_back("unfocus " + m_name); }
    // onRun lets a test act in the middle of a pass, after the run line is logged.
    void Run() override
    {
        EventLog().push_back("run " + m_name);
        if (onRun)
            onRun();
    }
    void OnAttach() override { EventLog().push_back("attach " + m_name); }
    void OnDetach() override { EventLog().push_back("detach " + m_name); }

    // The state the test edits; UpdateState copies it.
    SpriteState local;
    bool hasNavigation = false;
    UINavigation navigation;
    std::function<void()> onRun;

private:
    std::string m_name;
    SIZE m_size{0, 0};
    SpriteState m_current;
    SpriteState m_previous;
    // Makes the first UpdateState report a change even when nothing moved.
    bool m_updated = false;
};

// A plain job that logs its hooks.
class LogJob : public VeskJob {
public:
    explicit LogJob(std::string name) : m_name(std::move(name)) {}
    void Run() override
    {
        EventLog().push_back("run " + m_name);
        if (onRun)
            onRun();
    }
    // onAttach runs after the attach line, so anything it logs follows it.
    void OnAttach() override
    {
        EventLog().push_back("attach " + m_name);
        if (onAttach)
            onAttach();
    }
    void OnDetach() override { EventLog().push_back("detach " + m_name); }
    std::function<void()> onRun;
    std::function<void()> onAttach;

private:
    std::string m_name;
};

// Each test inside its own interface manager, with the fakes registered, a
// manual clock, injected input and scripted message boxes.
class AppShellTest : public ::testing::Test {
protected:
    // The maker is installed before the manager is created, and the fake draw target and display
    // factories take the class ids of the real ones. If creating the manager fails, ASSERT_EQ
    // returns from SetUp before anything is registered.
    void SetUp() override
    {
        EventLog().clear();
        SetMultiRectsMaker(&MakeFakeMultiRects);
        ASSERT_EQ(CreateInterfaceMng(), S_OK);
        IGInterfaceMng* mng = GetInterfaceMng();
        mng->RegisterFactory(CLSID_VeskDrawTarget2D, ref_ptr<IGFactory>(new VeskFactory<FakeDrawTarget>).Get());
        mng->RegisterFactory(CLSID_VeskDisplayDx9, ref_ptr<IGFactory>(new VeskFactory<FakeDisplay>).Get());
        FakeDisplay::s_failOpenGL = false;
    }
    // Undoes SetUp in reverse: the manager goes first, then the maker.
    void TearDown() override
    {
        ReleaseInterfaceMng();
        SetMultiRectsMaker(nullptr);
    }

    // Publishes a fresh system counter (as the service start-up does).
    IGCounter* PublishCounter()
    {
        // The counter is reset to 0 and published twice under INSTID_SystemCounter, through the
        // singleton slot and through the manager.
        ref_ptr<IGCounter> counter;
        CreateInstance(CLSID_VeskCounter, &counter);
        counter->Reset(0);
        VeskIfSingleton<IGCounter>::Set(INSTID_SystemCounter, counter.Get());
        GetInterfaceMng()->SetInstance(INSTID_SystemCounter, counter.Get());
        return counter.Get();
    }

    // A root job with an 800x600 fake target, published.
    ref_ptr<VeskRootJob> MakeRoot(bool draw = true)
    {
        // Both rectangles passed to SetRects cover the full 800x600. With draw false, the root is
        // still published under INSTID_RootJob but has drawing disabled.
        ref_ptr<VeskRootJob> root;
        CreateInstance(CLSID_VeskRootJob, &root);
        const SIZE size{800, 600};
        root->Init(&size);
        const RECT screen{0, 0, 800, 600};
        root->SetRects(&screen, &screen);
        GetInterfaceMng()->SetInstance(INSTID_RootJob, root.Get());
        root->SetDrawEnabled(draw);
        return root;
    }

    // The log since the last call, and cleared.
    std::vector<std::string> TakeLog()
    {
        // The vector is cleared after the move because a moved-from vector's contents are
        // unspecified.
        std::vector<std::string> out = std::move(EventLog());
        EventLog().clear();
        return out;
    }

    // The manual clock starts at 1'000'000 × 1'000'000, not at zero.
    ScopedManualClock clock{int64_t(1'000'000) * 1'000'000};
    InjectedInput input;
};
