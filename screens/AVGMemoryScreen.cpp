/*
 * Builds, shows and runs the memory screen: eight tabs whose list windows hold pictures (0-3) or
 * scenes (4-7), each tab with a completion percentage. Build places every part from layers of the
 * layout picture, attaches it through Show and fades it in. Run then loops frame by frame, acting
 * on the current tab's choice and on tab presses, until cancel or the return button. Index t is
 * shared by m_tabs, m_percents and GetListWindow.
 */
#include "screens/AVGMemoryScreen.h"

#include <algorithm>

#include "director/ScreenFade.h"
#include "director/SfCrossFade.h"
#include "game/GamePicture.h"
#include "kernel/IGApp.h"
#include "kernel/IGInput.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "kernel/VeskRootJob.h"

namespace {

// Tab t lists category kCodes[t % 4]: pictures for 0-3, scenes for 4-7.
const char* const kCodes[4] = {"T", "K", "H", "C"};
constexpr const char* kBackground = "pic/bg/b.png";
constexpr const char* kTabButtons = "pic/parts/memory/btn_memories.pgx";
constexpr const char* kReturnButton = "pic/parts/memory/btn_memory_return.pgx";
// The cancel action of the scenario player's bindings.
constexpr int32_t kCancelAction = 0x10000020;

VeskRootJob* Root()
{
    return VeskIfSingleton<VeskRootJob>::Get(INSTID_RootJob);
}

IGInput* Input()
{
    return VeskIfSingleton<IGInput>::Get(INSTID_Input);
}

void Attach(VeskJob* job, int32_t priority)
{
    if (VeskRootJob* root = Root(); root != nullptr && job != nullptr)
        root->AddChild(job, priority);
}

// A null job and one without a parent are skipped, so the destructor's second Close detaches
// nothing again.
void DetachJob(VeskJob* job)
{
    if (job != nullptr && job->HasParent())
        job->Detach();
}

}  // namespace

// Every caller first calls CaptureScreenForFade, then changes what is attached or visible, then
// runs this fade.
void RunMemoryCrossFade(int32_t ms)
{
    RunScreenFade(ref_ptr<IGFaderPlugin>(new SfCrossFade(4)).Get(), ms);
}

AVGMemoryScreen::AVGMemoryScreen() = default;

// A screen left by a quit still takes its parts off the job tree.
AVGMemoryScreen::~AVGMemoryScreen()
{
    AVGMemoryScreen::Close();
}

// Tab 6 gives m_eventWins[2] and tab 2 gives m_cgWins[2]; a tab outside 0-7, or any tab before
// Build fills the vectors, gives null.
MemoryListWin* AVGMemoryScreen::GetListWindow(int32_t tab)
{
    if (tab < 0 || tab > 7)
        return nullptr;
    if (tab < 4)
        return size_t(tab) < m_cgWins.size() ? m_cgWins[size_t(tab)].Get() : nullptr;
    return size_t(tab - 4) < m_eventWins.size() ? m_eventWins[size_t(tab - 4)].Get() : nullptr;
}

// Each percentage sprite is made after its list's BuildList because it takes that list's
// percentage clamped to 0-100, so 120 shows as 100. The capture comes before Show attaches the
// parts.
void AVGMemoryScreen::Build(int32_t startTab)
{
    m_background = CreateSpriteBg();
    if (ref_ptr<IGBg> picture = LoadGamePicture(kBackground); picture.IsValid())
        m_background->SetBg(picture.Get());

    ref_ptr<IGBg> layout = LoadGamePicture(kMemoryLayout);
    // The "win" layer is both the part of the layout the frame shows and the frame's position; the
    // position is set even if the layout failed to load.
    const RECT win = GamePictureLayer(layout.Get(), kMemoryLayout, "win", 0);
    m_frame = CreateSpriteBg();
    if (layout.IsValid())
        m_frame->SetBg(layout.Get(), &win);
    m_frame->SetPosition(win.left, win.top, 0);

    ref_ptr<IGBg> tabs = LoadGamePicture(kTabButtons);
    for (int32_t i = 0; i < 8; ++i) {
        m_tabs.push_back(ref_ptr<AVGMemoryButton>(new AVGMemoryButton(tabs.Get(), i)));
        const RECT place = GamePictureLayer(layout.Get(), kMemoryLayout, "%btn_common", i);
        m_tabs.back()->SetPosition(place.left, place.top, 0);
    }

    ref_ptr<IGBg> returnPicture = LoadGamePicture(kReturnButton);
    PatternStateTable states;
    states.off = 0;
    states.on = 1;
    states.offFocus = 2;
    // Focused-on reuses pattern 1, so focus does not change the return button's on look.
    states.onFocus = 1;
    m_return = ref_ptr<VeskBasicButton>(new VeskBasicButton(
        ref_ptr<VeskSpriteParts>(new VeskSpritePatternEx(returnPicture.Get(), 0, &states, true)).Get(), ButtonPush,
        true));
    const RECT close = GamePictureLayer(layout.Get(), kMemoryLayout, "%btn_close", 0);
    m_return->SetPosition(close.left, close.top, 0);

    m_percents.resize(8);
    for (int32_t i = 0; i < 4; ++i) {
        m_cgWins.push_back(ref_ptr<MemoryCgWin>(new MemoryCgWin()));
        m_cgWins.back()->BuildList(kCodes[i]);
        m_percents[size_t(i)] = ref_ptr<PercSprite>(new PercSprite(std::clamp(m_cgWins.back()->percentage, 0, 100)));
    }
    for (int32_t i = 0; i < 4; ++i) {
        m_eventWins.push_back(ref_ptr<MemoryEventWin>(new MemoryEventWin()));
        m_eventWins.back()->BuildList(kCodes[i]);
        m_percents[size_t(i + 4)] =
            ref_ptr<PercSprite>(new PercSprite(std::clamp(m_eventWins.back()->percentage, 0, 100)));
    }
    for (int32_t j = 0; j < 8; ++j) {
        const RECT place = GamePictureLayer(layout.Get(), kMemoryLayout, "%percent", j);
        m_percents[size_t(j)]->SetPosition(place.left, place.top, 0);
    }

    m_music = ref_ptr<MemoryBtnControl>(new MemoryBtnControl());

    // Start tab 9 opens tab 7 and -2 opens tab 0; setting that button on lets Show reveal its
    // list.
    m_tab = std::clamp(startTab, 0, 7);
    m_tabs[size_t(m_tab)]->SetOn(true);

    CaptureScreenForFade();
    Show(true);
    RunMemoryCrossFade(700);

    // Counts start 140 apart: tab 0 at 400, tab 7 at 400 + 140 * 7 = 1380.
    for (int32_t j = 0; j < 8; ++j)
        m_percents[size_t(j)]->StartCount(400 + 140 * j);
}

void AVGMemoryScreen::Show(bool show)
{
    if (show) {
        // Priorities: background 0, frame 1, lists 100, tabs 102, percentages 103; music and
        // return join at 1 and 2.
        Attach(m_background.Get(), 0);
        Attach(m_frame.Get(), 1);
        for (auto& w : m_cgWins) {
            Attach(w.Get(), 100);
            w->SetVisible(false);
        }
        for (auto& w : m_eventWins) {
            Attach(w.Get(), 100);
            w->SetVisible(false);
        }
        for (size_t i = 0; i < m_tabs.size(); ++i) {
            Attach(m_tabs[i].Get(), 102);
            if (m_tabs[i]->IsOn())
                GetListWindow(int32_t(i))->SetVisible(true);
        }
        // A tab press released off its button leaves no tab on: the
        // current tab's list is shown all the same.
        if (MemoryListWin* current = GetListWindow(m_tab))
            current->SetVisible(true);
        for (auto& p : m_percents)
            Attach(p.Get(), 103);
        Attach(m_music.Get(), 1);
        Attach(m_return.Get(), 2);
        return;
    }
    DetachJob(m_return.Get());
    DetachJob(m_music.Get());
    for (auto& t : m_tabs)
        DetachJob(t.Get());
    for (auto& w : m_cgWins)
        DetachJob(w.Get());
    for (auto& w : m_eventWins)
        DetachJob(w.Get());
    // The percentages go too: left attached they would show over the
    // viewer's pictures and the replayed scene.
    for (auto& p : m_percents)
        DetachJob(p.Get());
    DetachJob(m_frame.Get());
    DetachJob(m_background.Get());
}

// Unlike Show(false), each part is also released. m_outgoing and m_incoming are cleared because
// they point into the released list windows.
void AVGMemoryScreen::Close()
{
    auto drop = [](auto& holder) {
        DetachJob(holder.Get());
        holder.Release();
    };
    drop(m_return);
    for (auto& p : m_percents)
        drop(p);
    for (auto& t : m_tabs)
        drop(t);
    for (auto& w : m_cgWins)
        drop(w);
    for (auto& w : m_eventWins)
        drop(w);
    drop(m_music);
    drop(m_frame);
    drop(m_background);
    m_outgoing = nullptr;
    m_incoming = nullptr;
}

void AVGMemoryScreen::Run()
{
    PumpOneFrame();
    for (;;) {
        IGInput* input = Input();
        if (input != nullptr && (input->GetState(kCancelAction) & ActionTriggered) != 0)
            break;
        if (m_return.IsValid() && m_return->IsOn())
            break;
        // Picture tabs open the chosen group in the viewer; scene tabs replay the chosen scene by
        // number.
        if (m_tab < 4) {
            CgGroupRecord record;
            if (m_cgWins[size_t(m_tab)]->GetChosen(&record))
                ViewCg(record);
        } else {
            SceneRecord record;
            if (m_eventWins[size_t(m_tab - 4)]->GetChosen(&record))
                ReplayScene(record.number);
        }
        SwitchTabs();
        PumpOneFrame();
    }
    // Close runs between the capture and the closing fade, so the fade starts from the memory
    // screen.
    if (m_return.IsValid())
        m_return->SetOn(false);
    // The second capture is ignored while the first picture is held.
    CaptureScreenForFade();
    CaptureScreenForFade();
    Close();
    RunMemoryCrossFade(700);
}

// The lowest-indexed tab with a press-start event wins; no press, or a press on the current tab,
// returns at once.
void AVGMemoryScreen::SwitchTabs()
{
    int32_t pressed = -1;
    for (size_t i = 0; i < m_tabs.size() && pressed < 0; ++i)
        if ((m_tabs[i]->GetEvents() & ButtonEventPressStart) != 0)
            pressed = int32_t(i);
    if (pressed < 0 || pressed == m_tab)
        return;
    // Both are non-null: m_tab and pressed lie in 0-7 and Build filled both window vectors.
    m_outgoing = GetListWindow(m_tab);
    m_incoming = GetListWindow(pressed);
    m_tab = pressed;

    // Focus is held across the fade and restored after one more frame, once the tabs are unlocked.
    VeskRootJob* root = Root();
    ref_ptr<VeskJob> focus(root != nullptr ? root->GetFocus() : nullptr);
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        // Locking every tab during the fade keeps a second switch from starting mid-fade; only the
        // other tabs are set off.
        m_tabs[i]->SetInputLock(true);
        if (int32_t(i) != pressed)
            m_tabs[i]->SetOn(false);
    }
    CaptureScreenForFade();
    m_incoming->SetVisible(true);
    m_outgoing->SetVisible(false);
    RunMemoryCrossFade(400);
    for (auto& t : m_tabs)
        t->SetInputLock(false);
    PumpOneFrame();
    if (root != nullptr)
        root->SetFocus(focus.Get());
}

// Holds an empty std::function until a caller assigns one through the returned reference.
std::function<ref_ptr<VeskScDirector>()>& MemoryReplayDirectorMaker()
{
    static std::function<ref_ptr<VeskScDirector>()> maker;
    return maker;
}

void RunMemoryScreen()
{
    ref_ptr<AVGMemoryScreen> screen(new AVGMemoryScreen());
    screen->Build(0);
    screen->Run();
}
