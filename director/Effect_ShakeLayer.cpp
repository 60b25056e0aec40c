// The shake's configuration, motion and restoring.
#include "director/Effect_ShakeLayer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "director/EffectLimits.h"
#include "director/IGScLayer.h"
#include "director/VeskScDirector.h"
#include "graphics/IGDisplay.h"
#include "kernel/FloatToInt.h"
#include "kernel/VeskEasing.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/CrtNumbers.h"
#include "scenario/IGScPlayer.h"
#include "scenario/ScenarioTree.h"
#include "sprite/VeskSpriteMatrix.h"

namespace {

// Matches the blank characters that a "%d" scan skips.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One "%d" at text[i]: blanks, a sign, at least one digit. Saturates.
bool ScanInt(const std::string& text, size_t& i, int32_t& out)
{
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    size_t j = i;
    bool negative = false;
    if (j < text.size() && (text[j] == '+' || text[j] == '-'))
        negative = text[j++] == '-';
    // A sign with no digit after it fails here; the blanks before it are already consumed and out
    // keeps its zero.
    if (j >= text.size() || !std::isdigit(static_cast<unsigned char>(text[j])))
        return false;
    // The digits accumulate in 64 bits and are capped at 2^40, so value * 10 can never overflow
    // however long the digit run is.
    int64_t value = 0;
    for (; j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])); ++j)
        value = std::min<int64_t>(value * 10 + (text[j] - '0'), int64_t(1) << 40);
    i = j;
    out = TruncToInt32(double(negative ? -value : value));
    return true;
}

IGDisplay* Display()
{
    return VeskIfSingleton<IGDisplay>::Get(INSTID_Display);
}

}

// Each field is zeroed first, so fields that are not reached stay 0: "5 ,6" gives {5,0,0}, because
// a comma must follow a number directly.
void ScanThreeInts(const std::string& text, int32_t out[3])
{
    out[0] = out[1] = out[2] = 0;
    size_t i = 0;
    for (int n = 0; n < 3; ++n) {
        if (n > 0) {
            if (i >= text.size() || text[i] != ',')
                return;
            ++i;
        }
        if (!ScanInt(text, i, out[n]))
            return;
    }
}

Effect_ShakeLayer::Effect_ShakeLayer() : m_clock(std::make_unique<VeskTimeCounter>())
{
    // State 0 means "not started"; the first Run only moves the clock to state 1, so motion begins
    // on the next frame with t counted from there.
    m_clock->Set(0, 0);
}

Effect_ShakeLayer::~Effect_ShakeLayer() = default;

std::vector<std::string> Effect_ShakeLayer::LayerNames() const
{
    // "st" stands for all ten stand layers, st0 to st9.
    if (m_target == "st") {
        std::vector<std::string> names;
        for (int i = 0; i < 10; ++i)
            names.push_back("st" + std::to_string(i));
        return names;
    }
    return {m_target};
}

IGScLayer* Effect_ShakeLayer::FindLayer(const std::string& name)
{
    VeskScDirector* director = GetDirector();
    return director != nullptr ? director->GetLayer(name.c_str()) : nullptr;
}

void Effect_ShakeLayer::Setup(IGCDBNode* entry, IGCDBNode* page)
{
    // A null entry means the shake's entry is gone, so the job detaches; OnDetach puts everything
    // back at its base.
    if (entry == nullptr) {
        Detach();
        return;
    }
    // m_times[0] is the total time, after which Run detaches. m_times[2] and m_times[1] are the
    // first two arguments of the easing from amplitude factor 1 to 0. A total time of 0 means no
    // end of its own.
    ScanThreeInts(TreeString(entry, "param/time"), m_times);
    // The time and the decay time end the shake only once the clock passes
    // them: one near the top of the clock's range would never be passed,
    // and a shake without id would hold its page for ever.
    m_times[0] = std::min(m_times[0], kMaxEffectTimeMs);
    m_times[1] = std::min(m_times[1], kMaxEffectTimeMs);
    // With a decay time set, the shake ends no later than it does: "3000,2000,0" leaves a total of
    // 2000.
    if (m_times[1] != 0)
        m_times[0] = std::min(m_times[0], m_times[1]);
    // The motion and the layer bases are read again only for an entry without a lifetime, or for a
    // shake that has no total time and has not started. Any other repeated Setup only refreshes
    // the times.
    if (TreeInt(entry, "sys/lifetime") == 0 || (m_times[0] == 0 && m_clock->GetState() == 0)) {
        m_target = TreeString(entry, "param/target");
        int32_t x[3], y[3];
        ScanThreeInts(TreeString(entry, "param/x"), x);
        ScanThreeInts(TreeString(entry, "param/y"), y);
        m_amplitude[0] = x[0], m_period[0] = x[1], m_phase[0] = x[2];
        m_amplitude[1] = y[0], m_period[1] = y[1], m_phase[1] = y[2];
        m_edge = CrtAtoi(TreeString(entry, "param/edge").c_str());
        // A shake with neither an id nor a time gets 1000 ms, so the page waiting for it is
        // released.
        if (TreeString(entry, "param/id").empty() && m_times[0] == 0)
            m_times[0] = 1000;
        if (m_target != "sc") {
            for (const std::string& name : LayerNames()) {
                IGScLayer* layer = FindLayer(name);
                // A layer already holding a base keeps it, so a Setup during a shake never records
                // a displaced position as the base.
                if (layer == nullptr || m_bases.count(name) != 0)
                    continue;
                VeskVector3 base = *layer->GetPosition();
                // The vertical base is always 0: the shake and its restoring place the layer at y
                // 0 plus the offset.
                base.y = 0;
                m_bases[name] = base;
            }
        }
        m_clock->Set(0, 0);
    }
    // Marks the page's scene fade as dynamic while layers are being moved and the job is in the
    // tree.
    if (page != nullptr && m_target != "sc" && HasParent())
        SetTreeInt(page, "page_setting/scene_fade/dynamic", 1);
}

// With edge 0 the offset is amplitude * decay * sin(2π(t+phase)/period). Otherwise each quarter
// period rises or falls along a sine arc of width w, scaled so that it reaches ±amplitude at the
// quarter ends. A larger edge makes w smaller and the arc nearer to a straight line. Example:
// amplitude 10, period 400, edge 1, t 100, phase 0 gives q 100, k 1, f 0, so the result is 10 ·
// sin(w)/sin(w) = 10.
float Effect_ShakeLayer::AxisOffset(int32_t amplitude, int32_t period, int32_t phase, int32_t edge, int32_t t,
                                    float decay)
{
    if (period == 0)
        return 0.0f;
    const int64_t s = int64_t(t) + phase;
    if (edge == 0)
        return float(amplitude) * decay * std::sin(6.28318f * float(s) / float(period));
    const int32_t q = period / 4;
    // A period below 4 makes the quarter zero; it returns no motion rather than dividing by zero.
    if (q == 0)
        return 0.0f;
    const float w = 1.570795f / (5.0f * float(edge));
    const float n = std::sin(w);
    const int64_t k = (s / q) % 4;
    const float f = float(s % q) / float(q);
    const float a = float(amplitude) * decay;
    switch (k) {
    case 0:
        return a * std::sin(f * w) / n;
    case 1:
        return a * std::sin((1.0f - f) * w) / n;
    case 2:
        return -a * std::sin(f * w) / n;
    case 3:
        return -a * std::sin((1.0f - f) * w) / n;
    default:
        return 0.0f;
    }
}

void Effect_ShakeLayer::Run()
{
    if (m_clock->GetState() == 0) {
        m_clock->Set(0, 1);
        return;
    }
    const int32_t t = m_clock->Get();
    // Without a decay time the amplitude stays full for the whole shake.
    const float decay = m_times[1] == 0 ? 1.0f : EaseFloat(m_times[2], m_times[1], t, 1.0f, 0.0f);
    float ox = AxisOffset(m_amplitude[0], m_period[0], m_phase[0], m_edge, t, decay);
    float oy = AxisOffset(m_amplitude[1], m_period[1], m_phase[1], m_edge, t, decay);
    IGScPlayer* player = GetPlayer();
    // While the player is running a request, both offsets are zeroed, so everything stands at its
    // base.
    if (player != nullptr && player->IsRequestRunning())
        ox = oy = 0.0f;
    if (m_target == "sc") {
        if (IGDisplay* display = Display()) {
            int w = 0, h = 0;
            display->GetLogicalSize(&w, &h, nullptr);
            const int32_t x = TruncToInt32(ox);
            const int32_t y = TruncToInt32(oy);
            // The screen shake moves a source rectangle of the display's logical size, so the view
            // slides without being scaled.
            const RECT view{x, y, TruncToInt32(double(x) + w), TruncToInt32(double(y) + h)};
            display->SetSourceRect(&view);
        }
    } else {
        for (const std::string& name : LayerNames()) {
            // A stand that entered after the shake began has no base here:
            // it is left where its stand manager put it.
            IGScLayer* layer = FindLayer(name);
            auto it = m_bases.find(name);
            if (layer == nullptr || it == m_bases.end())
                continue;
            const VeskVector3& base = it->second;
            layer->SetPosition(TruncToInt32(double(base.x) + ox), TruncToInt32(double(base.y) + oy), 0);
            // An identity matrix is applied after each move, on every frame.
            VeskSpriteMatrix identity;
            identity.Apply(layer);
        }
    }
    // The test is strict: the frame in which t first exceeds the total time is still drawn, then
    // the job leaves.
    if (m_times[0] != 0 && t > m_times[0])
        Detach();
}

void Effect_ShakeLayer::OnDetach()
{
    if (m_target == "sc") {
        if (IGDisplay* display = Display()) {
            int w = 0, h = 0;
            display->GetLogicalSize(&w, &h, nullptr);
            // Restores the full, unshifted source rectangle, whatever the last offset was.
            const RECT view{0, 0, w, h};
            display->SetSourceRect(&view);
        }
        return;
    }
    for (const std::string& name : LayerNames()) {
        IGScLayer* layer = FindLayer(name);
        auto it = m_bases.find(name);
        if (layer == nullptr || it == m_bases.end())
            continue;
        layer->SetPosition(VeskVector3{it->second.x, it->second.y, 0});
        // Bases are erased as they are restored, so the next Setup captures fresh positions.
        m_bases.erase(it);
    }
}
