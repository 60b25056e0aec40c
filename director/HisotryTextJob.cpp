/*
 * Runs the history screen as a job. The constructor lays out the base picture, the highlight
 * holder, four picture buttons and a slider from the picture's named layers, then measures one
 * common line height from a sample line. Each Run loads a few more history entries into the line
 * table, keeps sprites only for lines near the scroll range, and eases the column over 400 ms
 * toward the selected line when the selection changes. It then reads the slider, keys, buttons and
 * mouse to pick the next frame's selection and sets the closing flag.
 */
#include "director/HisotryTextJob.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "graphics/IGBgMng.h"
#include "kernel/IGInput.h"
#include "kernel/IGMouse.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "sprite/VeskBgInfo.h"
#include "sprite/VeskSpritePattern.h"
#include "sprite/ZoomImage.h"

namespace {

constexpr const char* kBase = "pic/parts/history/history_base.pgx";
constexpr const char* kSelect = "pic/parts/history/history_select.pgx";
constexpr const char* kButtonPictures[4] = {
    "pic/parts/history/history_btn_up.pgx", "pic/parts/history/history_btn_down.pgx",
    "pic/parts/history/history_btn_exit.pgx", "pic/parts/history/history_btn_play.pgx"};
constexpr const char* kButtonLayers[4] = {"%up", "%down", "%exit", "%play"};
constexpr int32_t kCancel = 0x10000020;
// The player keeps at most 200 pages; a damaged count must not size the
// table beyond any history there can be.
constexpr int32_t kMaxLines = 100000;

// A missing picture or layer gives an empty rectangle, so a button without its layer sits at 0,0.
RECT LayerRect(IGBg* picture, const char* name)
{
    RECT r{0, 0, 0, 0};
    if (picture == nullptr || FAILED(GetImageLayerRect(picture, name, 0, &r)))
        r = RECT{0, 0, 0, 0};
    return r;
}

std::string EntryString(IGCDBNode* entry, const char* path)
{
    IGCDBDataString* item = entry != nullptr ? entry->GetOrCreateString(path) : nullptr;
    return item != nullptr && item->Get() != nullptr ? item->Get() : "";
}

int32_t EntryLong(IGCDBNode* entry, const char* path)
{
    IGCDBDataLong* item = entry != nullptr ? entry->GetOrCreateLong(path) : nullptr;
    return item != nullptr ? item->Get() : 0;
}

bool Pressed(IGInput* input, int32_t action, int32_t bits)
{
    return input != nullptr && (input->GetState(action) & bits) != 0;
}

} // namespace

void HistorySelectSpriteParts::Run()
{
    VeskSpriteParts::Run();
    int32_t w = 0, h = 0;
    GetSize(&w, &h);
    // Both sizes start at 0, so a 0x0 size never builds an image; any other new size rebuilds it
    // once.
    if (w == m_builtWidth && h == m_builtHeight)
        return;
    m_builtWidth = w;
    m_builtHeight = h;
    if (!m_image.IsValid()) {
        m_image = CreateSpriteBg();
        if (!m_image.IsValid())
            return;
        AddChild(m_image.Get(), 0);
    }
    ref_ptr<IGBg> picture = LoadImageByName(kSelect, 5);
    ref_ptr<IGBg> built;
    // A failed load or a zero size passes null to SetBg and clears the image.
    if (picture.IsValid() && w > 0 && h > 0)
        built = CreateZoomImageFromInfo(picture.Get(), nullptr, w, h);
    m_image->SetBg(built.Get());
}

HisotryTextJob::HisotryTextJob(IGScPlayer* player, IGCDBNode* history)
    : m_history(history), m_voices(new VeskScVoiceMng(player)), m_player(player)
{
    // info/max is clamped to 0 to 100000, and the table is sized once here; LoadMoreLines never
    // loads past it.
    m_lineCount = std::clamp(EntryLong(history, "info/max"), 0, kMaxLines);
    m_lines.resize(size_t(m_lineCount));

    ref_ptr<IGBg> base = LoadImageByName(kBase, 5);
    m_textArea = LayerRect(base.Get(), "%text");
    m_base = CreateSpriteBg();
    if (m_base.IsValid()) {
        m_base->SetBg(base.Get());
        m_base->SetPosition(0, 0, 0);
        AddChild(m_base.Get(), 0);
    }

    m_highlight = ref_ptr<HistorySelectSpriteParts>(new HistorySelectSpriteParts());
    m_highlight->SetSize(100, 100);
    // Button 0 holds the highlight and is clipped to the text area. Its order 20 puts it above the
    // line sprites and buttons, which use 10.
    m_buttons[0] = ref_ptr<VeskBasicButton>(new VeskBasicButton(m_highlight.Get(), ButtonOneShot, false));
    m_buttons[0]->SetClipRect(&m_textArea);
    AddChild(m_buttons[0].Get(), 20);

    const PatternStateTable states{0, 1, 2, 3, 4, 5};
    for (int i = 0; i < 4; ++i) {
        ref_ptr<IGBg> picture = LoadImageByName(kButtonPictures[i], 5);
        ref_ptr<VeskSpriteParts> look(new VeskSpritePattern(picture.Get(), 0, &states));
        m_buttons[i + 1] = ref_ptr<VeskBasicButton>(new VeskBasicButton(look.Get(), ButtonOneShot, false));
        AddChild(m_buttons[i + 1].Get(), 10);
    }
    for (int i = 0; i < 4; ++i) {
        const RECT r = LayerRect(base.Get(), kButtonLayers[i]);
        m_buttons[i + 1]->SetPosition(r.left, r.top, 0);
    }

    const RECT up = LayerRect(base.Get(), "%pick_up");
    const RECT down = LayerRect(base.Get(), "%pick_down");
    // The slider covers the union of the "%pick_up" and "%pick_down" layers.
    const RECT box{std::min(up.left, down.left), std::min(up.top, down.top), std::max(up.right, down.right),
                   std::max(up.bottom, down.bottom)};
    const PatternStateTable knobStates{0, 1, 2, 3, -1, -1};
    ref_ptr<IGBg> knobPicture = LoadImageByName("pic/parts/history/history_slider_pick.pgx", 5);
    ref_ptr<VeskSpriteParts> knob(new VeskSpritePattern(knobPicture.Get(), 0, &knobStates));
    m_slider = ref_ptr<VeskBasicSlider>(new VeskBasicSlider(nullptr, knob.Get(), false));
    m_slider->SetSize(box.right - box.left, box.bottom - box.top);
    m_slider->SetPosition(box.left, box.top, 0);
    AddChild(m_slider.Get(), 10);

    // Every line uses this sample's measured height as its slot height. Only when this measurement
    // yields 0 does each line measure itself.
    HistoryLine sample;
    sample.name = "テストの名前";
    for (int i = 0; i < 10; ++i)
        sample.text += "○○○○○○○○○●";
    ref_ptr<VeskTextSprite> measure;
    MakeLineSprite(measure, sample);
    if (measure.IsValid()) {
        measure->Layout();
        int32_t w = 0;
        measure->GetSize(&w, &m_lineHeight);
    }
}

HisotryTextJob::~HisotryTextJob() = default;

void HisotryTextJob::MakeLineSprite(ref_ptr<VeskTextSprite>& out, const HistoryLine& line)
{
    out = ref_ptr<VeskTextSprite>(new VeskTextSprite());
    out->SetAutoSize(false, true);
    out->SetSize(m_textArea.right - m_textArea.left, 1);
    out->SetMargins(10, 10, 5, 5);
    if (!line.name.empty()) {
        out->SetText(line.name.c_str());
        out->AddLineBreak();
    }
    out->SetText(line.text.c_str());
}

void HisotryTextJob::LoadMoreLines()
{
    // Returns when the table is empty or fully loaded; the slider range then stays as it was last
    // set.
    if (m_lines.empty() || m_loaded == m_lineCount)
        return;
    const int32_t n = EntryLong(m_history.Get(), "info/num");
    // The slider's Y range runs from n-1 to 0 and is refreshed while loading, because info/num may
    // grow.
    m_slider->SetRangeY(float(n - 1), 0.0f, 1.0f);
    m_slider->SetValueY(float(m_selected));
    // Loading stops at the table's end whatever "info/num" says.
    const int32_t end = std::min(n, m_lineCount);
    int32_t loadedNow = 0;
    for (int32_t i = m_loaded; i < end; ++i) {
        HistoryLine& line = m_lines[size_t(i)];
        if (line.loaded)
            continue;
        line.loaded = true;
        char path[32];
        std::snprintf(path, sizeof path, "history/%d", int(i));
        IGCDBNode* entry = m_history->GetOrCreateNode(path);
        line.index = i;
        line.name = EntryString(entry, "text/name");
        line.text = EntryString(entry, "text/text");
        line.voice = EntryString(entry, "text/voice");
        line.volume = EntryLong(entry, "page_setting/voice_setting/volume");
        line.height = m_lineHeight;
        if (line.height == 0) {
            ref_ptr<VeskTextSprite> own;
            MakeLineSprite(own, line);
            own->Layout();
            int32_t w = 0;
            own->GetSize(&w, &line.height);
        }
        line.y = (i == 0 ? 0 : m_lines[size_t(i - 1)].y) - line.height;
        m_loaded = std::max(m_loaded, i + 1);
        // Lines 0 to 11 at once, then at most three a frame.
        if (++loadedNow > 2 && i > 10)
            break;
    }
}

void HisotryTextJob::UpdateVisibleLines()
{
    // The window spans the scroll's start and target, each widened by half the text area. A line
    // with its top or bottom inside gets a sprite and any other loaded line loses one, so a line
    // taller than the window with both edges outside has none.
    const int32_t b = (m_textArea.bottom - m_textArea.top) / 2;
    const int32_t lo = std::min(m_scrollStart, m_scrollTarget) - b;
    const int32_t hi = std::max(m_scrollStart, m_scrollTarget) + b;
    for (HistoryLine& line : m_lines) {
        if (!line.loaded)
            continue;
        const int32_t top = line.y;
        const int32_t bottom = line.y + line.height;
        const bool near = (lo <= top && top < hi) || (lo <= bottom && bottom < hi);
        if (!near) {
            if (line.sprite.IsValid()) {
                if (line.sprite->HasParent())
                    line.sprite->Detach();
                line.sprite.Release();
            }
        } else if (!line.sprite.IsValid()) {
            MakeLineSprite(line.sprite, line);
            AddChild(line.sprite.Get(), 10);
        }
    }
}

void HisotryTextJob::PlayLineVoice(const HistoryLine& line)
{
    // Stops whatever is playing first, so only the chosen line's voice sounds.
    m_voices->StopAll(0);
    m_voices->PlayVoice(line.voice.c_str(), line.name.c_str(), line.volume);
    m_voices->PlayAll();
}

void HisotryTextJob::OnAttach()
{
    // A reattached screen treats its selection as new, so the scroll and the voice logic run
    // again.
    m_lastSelected = -1;
}

void HisotryTextJob::OnDetach()
{
    m_voices->StopAll(0);
}

void HisotryTextJob::Run()
{
    LoadMoreLines();
    // An empty history has no line to select: the screen closes at once.
    if (m_loaded == 0) {
        m_closing = true;
        return;
    }
    // Clamped to the loaded lines every frame, because lines arrive over several frames and the
    // slider may point past them.
    m_selected = std::clamp(m_selected, 0, m_loaded - 1);
    const int32_t c = (m_textArea.top + m_textArea.bottom) / 2;
    const int32_t textWidth = m_textArea.right - m_textArea.left;

    if (m_selected != m_lastSelected) {
        const HistoryLine& line = m_lines[size_t(m_selected)];
        m_scrollClock.Set(0, 0);
        m_scrollStart = m_current;
        m_scrollTarget = line.y + line.height / 2;
        const int32_t jump = m_lineHeight != 0 ? 5 * m_lineHeight : 200;
        // A move longer than five line heights (or 200 px when the height is unknown) jumps to 30
        // px short of the target. With height 60, moving from 0 to -500 starts the ease at -470.
        if (std::abs(m_scrollTarget - m_scrollStart) > jump)
            m_scrollStart = m_scrollTarget < m_scrollStart ? m_scrollTarget + 30 : m_scrollTarget - 30;
        UpdateVisibleLines();
        m_highlight->SetSize(textWidth, line.height);
    }

    // Scroll clock state 0 means the column is still easing; state 1 means it has settled.
    if (m_scrollClock.GetState() == 0) {
        const int32_t t = m_scrollClock.Get();
        // On settling, the play button is enabled only for a line with a voice, and auto-replay
        // plays that voice once per settle.
        if (t >= 400) {
            m_current = m_scrollStart = m_scrollTarget;
            m_scrollClock.Set(0, 1);
            const HistoryLine& line = m_lines[size_t(m_selected)];
            if (!line.voice.empty()) {
                if (m_player != nullptr && TreeString(m_player->GetConfigNode(), "control/voice_auto_replay") == "enable")
                    PlayLineVoice(line);
                m_buttons[4]->SetEnabled(true);
            } else {
                m_buttons[4]->SetEnabled(false);
            }
        } else if (m_scrollStart == m_scrollTarget || t < 0) {
            m_current = m_scrollStart;
        } else {
            // An ease-out: p = 1 - (1 - t/400)^2, so at t 200 the column has covered 75% of the
            // way.
            const float q = float(400 - t) / 400.0f;
            const float p = 1.0f - q * q;
            m_current = int32_t((1.0f - p) * float(m_scrollStart) + p * float(m_scrollTarget));
        }
        for (HistoryLine& line : m_lines) {
            if (!line.loaded || !line.sprite.IsValid())
                continue;
            int32_t w = 0, h = 0;
            line.sprite->GetSize(&w, &h);
            // Each sprite is centred in its slot, and the column is shifted so that the scroll
            // position m_current lands at the text area's middle c.
            line.sprite->SetPosition(m_textArea.left, c + line.y + line.height / 2 - h / 2 - m_current, 0);
            line.sprite->SetClipRect(&m_textArea);
        }
        // The settle clock restarts on every easing frame, so GetSettleTime counts the time since
        // the column last moved.
        m_settleClock.Set(0, 0);
    }

    m_buttons[0]->SetPosition(m_textArea.left, c + m_lines[size_t(m_selected)].y - m_current, 0);
    m_lastSelected = m_selected;

    IGInput* input = VeskIfSingleton<IGInput>::Get(INSTID_Input);
    const int32_t before = m_selected;
    const int32_t last = m_loaded - 1;
    // A slider change takes priority over the keys in that frame.
    if (m_slider->GetEventFlags() & SliderEventChanged) {
        // A slider value past the loaded lines stops at the last loaded one.
        m_selected = std::clamp(int32_t(m_slider->GetValueY()), 0, last);
    } else {
        for (int32_t action : {0x1001, 0x10000016}) {
            if (Pressed(input, action, ActionRepeat)) {
                // Holding the key for more than a second steps two lines per repeat.
                const int32_t step = input->GetHeldTime(action) > 1000 ? 2 : 1;
                m_selected = std::max(m_selected - step, 0);
                break;
            }
        }
        for (int32_t action : {0x1000, 0x10000015}) {
            if (Pressed(input, action, ActionRepeat)) {
                const int32_t step = input->GetHeldTime(action) > 1000 ? 2 : 1;
                m_selected = std::min(m_selected + step, last);
                break;
            }
        }
    }
    // The up button raises the index and the down button lowers it; both are bounded by the loaded
    // lines.
    if (m_buttons[1]->IsOn()) {
        m_selected = std::min(m_selected + 1, last);
    } else if (m_buttons[2]->IsOn()) {
        m_selected = std::max(m_selected - 1, 0);
    } else if (Pressed(input, 1, ActionTriggered)) {
        IGMouse* mouse = VeskIfSingleton<IGMouse>::Get(INSTID_Mouse);
        const POINT* at = mouse != nullptr ? mouse->GetPosition() : nullptr;
        // Clicks count only inside the text area, and the first line sprite that reports a hit
        // wins.
        if (at != nullptr && at->x >= m_textArea.left && at->x < m_textArea.right && at->y >= m_textArea.top &&
            at->y < m_textArea.bottom) {
            for (HistoryLine& line : m_lines) {
                if (line.sprite.IsValid() && line.sprite->HitTest(at)) {
                    m_selected = line.index;
                    break;
                }
            }
        }
    }
    // Keeps the slider in step with selections made by keys, buttons or clicks.
    if (m_selected != before)
        m_slider->SetValueY(float(m_selected));

    if (Pressed(input, kCancel, ActionTriggered) || Pressed(input, 0x1002, ActionRepeat) ||
        Pressed(input, 0x1003, ActionRepeat) || m_buttons[3]->IsOn())
        m_closing = true;

    // Every path above keeps m_selected within 0 to last, so this index is inside the table.
    const HistoryLine& line = m_lines[size_t(m_selected)];
    if (m_buttons[4]->IsOn() && !line.voice.empty())
        PlayLineVoice(line);
}
