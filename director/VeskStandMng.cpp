/*
 * Keeps the standing pictures of a page and moves them around the stage. Each stand is an entry
 * with a name, slot, clothing, face, placement and its own layer, and the list is kept sorted by
 * slot. SetStand creates or updates entries, and MarkUsed and MarkLeaving split them into staying
 * and leaving. ApplyMoves turns that split into one move per stand, and SetMove reads each move's
 * path into points and normalised B-spline curves. Update then advances each move once per frame
 * and destroys a leaving stand when its move ends. The mode (0 "stmove", 1 "scene", 2 "history")
 * decides whether moves animate or jump, and the compare calls use it to judge whether a page
 * changed.
 */
#include "director/VeskStandMng.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "director/EffectLimits.h"
#include "director/ScreenFade.h"
#include "graphics/IGSceneFader.h"
#include "kernel/FloatToInt.h"

namespace {

// atoi, but a value beyond the 32-bit range gives the nearest end of it.
int32_t ParseInt(const char* text)
{
    // Null gives 0. Leading space and \t..\r are skipped, one sign is accepted, and digits are
    // read up to the first non-digit; no digits gives 0.
    if (text == nullptr)
        return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Capping at 2^31 keeps long digit strings from overflowing. "-2147483648" gives INT32_MIN
        // and "99999999999" gives INT32_MAX.
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    value = negative ? -value : value;
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

std::string TextOf(IGCDBNode* node, const char* key)
{
    IGCDBData* data = node != nullptr ? node->GetData(key) : nullptr;
    // A missing key or a value of another type gives an empty string; LongOf likewise gives 0.
    if (data == nullptr || data->GetType() != CDB_TYPE_STRING)
        return "";
    return static_cast<IGCDBDataString*>(data)->Get();
}

int32_t LongOf(IGCDBNode* node, const char* key)
{
    IGCDBData* data = node != nullptr ? node->GetData(key) : nullptr;
    if (data == nullptr || data->GetType() != CDB_TYPE_LONG)
        return 0;
    return static_cast<IGCDBDataLong*>(data)->Get();
}

bool SceneFading()
{
    // No fader counts as not fading.
    IGSceneFader* fader = GetScreenFader();
    return fader != nullptr && fader->IsFading();
}

// Where along the path at time t of total: min + (max - min) x the spline
// over the normalised values (none when min = max).
double Along(mv_bspline* curve, float lo, float hi, int64_t t, int64_t total)
{
    // Equal ends, a negative time or no curve gives lo, and t at or past total gives hi. With lo
    // 0, hi 400 and a spline value of 0.5, the result is 200.
    if (hi == lo || t < 0 || curve == nullptr)
        return lo;
    if (t >= total)
        return hi;
    return double(lo) + double(hi - lo) * double(curve->Evaluate(float(double(t) / double(total))));
}

// The values normalised to 0..1 by (v - lo) / (hi - lo); none when hi = lo.
std::vector<float> Normalised(const std::vector<float>& values, float lo, float hi)
{
    std::vector<float> normal;
    // Equal ends give an empty result, which SetMove takes as no spline on that axis.
    if (hi == lo)
        return normal;
    normal.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        normal[i] = (values[i] - lo) / (hi - lo);
    return normal;
}

} // namespace

mv_bspline::mv_bspline(const std::vector<float>& values) : m_values(values)
{
    // For the normalised values that SetMove passes, the largest is 1 and the smallest is 0, so
    // Evaluate returns the plain spline sum.
    if (!values.empty()) {
        m_largest = *std::max_element(values.begin(), values.end());
        m_smallest = *std::min_element(values.begin(), values.end());
    }
}

float mv_bspline::Evaluate(float t)
{
    const int64_t n = int64_t(m_values.size());
    if (n == 0)
        return 0.0f;
    // Maps t in 0..1 onto −1..n. For example, n = 3 and t = 0.5 give u = 1.
    const double u = double(n + 1) * double(t) - 1.0;
    const double base = std::floor(u);
    // A non-finite t gives 0 instead of being cast to an index.
    if (!std::isfinite(base))
        return 0.0f;
    double s = 0.0;
    // The five integer knots around u get cubic B-spline weights: 2/3 at distance 0, 1/6 at
    // distance 1, and 0 from distance 2 on. Indexes past either end reuse the end value. At t = 0
    // (u = −1) the sum is (1/6 + 2/3 + 1/6) × v0 = v0, and at t = 1 it is the last value.
    for (int64_t i = int64_t(base) - 2; i <= int64_t(base) + 2; ++i) {
        const double d = std::fabs(u - double(i));
        double w = 0.0;
        if (d < 1.0)
            w = (3.0 * d * d * d - 6.0 * d * d + 4.0) / 6.0;
        else if (d < 2.0)
            w = (2.0 - d) * (2.0 - d) * (2.0 - d) / 6.0;
        s += w * double(m_values[size_t(std::clamp<int64_t>(i, 0, n - 1))]);
    }
    return float(s * double(m_largest) + double(m_smallest));
}

VeskStandMng::VeskStandMng(IGScPlayer* player) : m_player(player) {}

VeskStandMng::~VeskStandMng()
{
    // Detaches every stand's layer so that none stays in the job tree.
    Clear();
}

void VeskStandMng::Reset()
{
    Clear();
    // Reset also returns to mode 0 ("stmove").
    m_mode = 0;
}

void VeskStandMng::Clear()
{
    for (StandEntry& s : m_stands)
        if (s.layer.IsValid())
            s.layer->Detach();
    m_stands.clear();
    m_moves.clear();
}

StandEntry* VeskStandMng::Find(const std::string& name)
{
    for (StandEntry& s : m_stands)
        if (s.name == name)
            return &s;
    return nullptr;
}

void VeskStandMng::SortStands()
{
    // std::list::sort is stable, so stands in the same slot keep their insertion order, and Find
    // and GetStandLayer return the first of them.
    m_stands.sort([](const StandEntry& a, const StandEntry& b) { return a.slot < b.slot; });
}

void VeskStandMng::DestroyStand(const std::string& name)
{
    for (auto it = m_stands.begin(); it != m_stands.end(); ++it)
        if (it->name == name) {
            if (it->layer.IsValid())
                it->layer->Detach();
            // Only the first entry with that name goes, and its layer is detached before the entry
            // holding it is erased.
            m_stands.erase(it);
            return;
        }
}

void VeskStandMng::HideStands(bool hide)
{
    for (StandEntry& s : m_stands)
        if (s.layer.IsValid())
            s.layer->SetVisible(!hide);
}

void VeskStandMng::ClearUsed()
{
    for (StandEntry& s : m_stands)
        s.used = false;
}

void VeskStandMng::SetStand(VeskSprite* picture, int32_t slot, int32_t fadeMs, IGCDBNode* node)
{
    if (node == nullptr)
        return;
    // These GetOrCreate calls create absent keys, so reading changes the node; "manpu" is created
    // although it is not read here.
    const std::string name = node->GetOrCreateString("name")->Get();
    const std::string cloth = node->GetOrCreateString("cloth")->Get();
    const int32_t face = node->GetOrCreateLong("face")->Get();
    node->GetOrCreateLong("manpu");
    StandEntry* stand = Find(name);
    if (stand == nullptr) {
        // No entry is made for an unknown stand with an empty name.
        if (name.empty())
            return;
        StandEntry entry;
        entry.slot = slot;
        entry.name = name;
        entry.cloth = cloth;
        entry.face = face;
        DirectorSeams& seams = GetDirectorSeams();
        // With no layer maker installed, the entry is kept without a layer and every layer call on
        // it is skipped.
        entry.layer = seams.makeLayer ? seams.makeLayer() : ref_ptr<IGScLayer>();
        if (entry.layer.IsValid()) {
            entry.layer->SetContent(picture, fadeMs);
            if (VeskJob* parent = GetParent())
                parent->AddChild(entry.layer.Get(), 0);
            ParsePlaneInfo(node->GetOrCreateNode("plane_info"), &entry.plane);
            entry.layer->SetPlaneInfo(entry.plane);
            // A new stand shows at once only in "scene" mode. Otherwise it stays hidden until
            // Update moves it.
            entry.layer->SetVisible(m_mode == 1);
        }
        m_stands.push_back(entry);
        SortStands();
        // Queued as entering, so ApplyMoves gives it an entering move.
        m_entering.push_back(name);
        return;
    }
    if (stand->slot != slot) {
        stand->slot = slot;
        if (stand->layer.IsValid())
            stand->layer->SetContent(picture, fadeMs);
        SortStands();
        stand = Find(name);
    }
    if (stand->cloth != cloth || stand->face != face) {
        stand->cloth = cloth;
        stand->face = face;
    }
    // The placement is reread and the content set on every call, so an existing stand gets a new
    // fade even when nothing changed.
    ParsePlaneInfo(node->GetOrCreateNode("plane_info"), &stand->plane);
    if (stand->layer.IsValid()) {
        stand->layer->SetContent(picture, fadeMs);
        stand->layer->SetPlaneInfo(stand->plane);
    }
}

void VeskStandMng::MarkUsed(const char* name)
{
    const std::string key = name != nullptr ? name : "";
    StandEntry* stand = Find(key);
    if (stand == nullptr)
        return;
    // used marks the stands of the current page, and MarkLeaving treats every other stand as
    // leaving.
    stand->used = true;
    // Named again while leaving: it stays, and the arrangement move that
    // would have taken it off the stage (and destroyed it) goes.
    auto leaving = std::find(m_leaving.begin(), m_leaving.end(), key);
    if (leaving != m_leaving.end()) {
        m_leaving.erase(leaving);
        auto move = m_moves.find(key);
        // Only an arrangement move (kind 1, as ApplyMoves sets it) is dropped; a move of another
        // kind stays.
        if (move != m_moves.end() && move->second.kind == 1)
            m_moves.erase(move);
    }
}

void VeskStandMng::MarkLeaving()
{
    for (StandEntry& s : m_stands) {
        if (s.used)
            continue;
        // Each name is queued once, however often this runs. In "scene" mode the leaving stand is
        // also hidden at once.
        if (std::find(m_leaving.begin(), m_leaving.end(), s.name) == m_leaving.end())
            m_leaving.push_back(s.name);
        if (m_mode == 1 && s.layer.IsValid())
            s.layer->SetVisible(false);
    }
}

int32_t VeskStandMng::GetStandSlot(const char* name)
{
    StandEntry* stand = Find(name != nullptr ? name : "");
    // Gives −1 for an unknown name.
    return stand != nullptr ? stand->slot : -1;
}

IGScLayer* VeskStandMng::GetStandLayer(int32_t slot)
{
    for (StandEntry& s : m_stands)
        if (s.slot == slot)
            return s.layer.Get();
    return nullptr;
}

void VeskStandMng::ResetCompare()
{
    // Starts a comparison: CompareStand for each page stand follows, and IsChanged last.
    m_changed = false;
    ClearUsed();
}

void VeskStandMng::CompareStand(int32_t, IGCDBNode* node)
{
    if (node == nullptr)
        return;
    const std::string name = TextOf(node, "name");
    const std::string cloth = TextOf(node, "cloth");
    const int32_t face = LongOf(node, "face");
    PlaneInfo plane;
    // Unlike SetStand, these reads never create keys in the node.
    ParsePlaneInfo(node->GetNode("plane_info"), &plane);
    StandEntry* stand = Find(name);
    if (stand == nullptr) {
        // An unknown named stand counts as a change only in "history" mode.
        if (m_mode == 2 && !name.empty())
            m_changed = true;
        return;
    }
    stand->used = true;
    // Any difference in clothing, face or placement marks a change.
    if (stand->cloth != cloth || stand->face != face || !(stand->plane == plane))
        m_changed = true;
}

bool VeskStandMng::IsChanged()
{
    // In "history" mode a shown stand that no page stand named is a change. In "scene" mode every
    // comparison reports a change.
    if (m_mode == 2) {
        for (const StandEntry& s : m_stands)
            if (!s.used)
                m_changed = true;
    } else if (m_mode == 1) {
        m_changed = true;
    }
    return m_changed;
}

void VeskStandMng::CheckSceneMode(IGCDBNode* shown, IGCDBNode* page)
{
    const auto count = [](IGCDBNode* p) {
        int32_t n = 0;
        // Counts the named stands among "plane/stand/0" to "plane/stand/9".
        for (int32_t i = 0; i < 10 && p != nullptr; ++i)
            if (IGCDBNode* stand = p->GetNode(("plane/stand/" + std::to_string(i)).c_str()))
                if (!TextOf(stand, "name").empty())
                    ++n;
        return n;
    };
    const int32_t before = count(shown), after = count(page);
    // Switches to "scene" mode only when stands appear on an empty stage or all of them go;
    // otherwise the mode stays as it was.
    if ((before == 0) != (after == 0))
        m_mode = 1;
}

void VeskStandMng::ApplyMoves()
{
    // n is the number of stands left once the leaving ones go; e is the number just entering.
    const int32_t n = int32_t(m_stands.size()) - int32_t(m_leaving.size());
    const int32_t e = int32_t(m_entering.size());
    int32_t k = 0;
    for (StandEntry& s : m_stands) {
        const bool entering = std::find(m_entering.begin(), m_entering.end(), s.name) != m_entering.end();
        const bool leaving = std::find(m_leaving.begin(), m_leaving.end(), s.name) != m_leaving.end();
        int32_t alpha = 0;
        bool hasStart = true, hasEnd = true;
        int32_t sx = 0, sy = 0, ex = 0, ey = 0;
        if (entering) {
            // A lone entering stand onto a stage where no other stand remains fades in at the
            // centre (alpha 1); any other entering stand slides in from off stage.
            if (e == 1 && n == 1)
                alpha = 1;
            else
                hasStart = false;
        } else if (s.layer.IsValid()) {
            const VeskVector3* p = s.layer->GetPosition();
            sx = TruncToInt32(p->x);
            sy = TruncToInt32(p->y);
        }
        if (leaving) {
            // When the leaving stand is the only old stand and the only one leaving, it fades out
            // while moving to (0, 0). Other leaving stands slide off stage.
            if (m_leaving.size() == 1 && int32_t(m_stands.size()) - e == 1)
                alpha = 2;
            else
                hasEnd = false;
        } else {
            // Staying stands spread from −200 to 200 in slot order. n = 3 gives −200, 0, 200; n =
            // 4 gives −200, −67, 66, 199 by integer division.
            ex = n == 1 ? 0 : (400 / (n - 1)) * k - 200;
            ++k;
        }
        if (!hasStart) {
            // An entering stand starts 500 off stage on the side of its end point (0 counts as the
            // right); a leaving stand exits on the side it starts from.
            sx = (hasEnd ? ex : 0) >= 0 ? 500 : -500;
            sy = 0;
            alpha = 1;
        }
        if (!hasEnd) {
            ex = sx >= 0 ? 500 : -500;
            ey = 0;
            alpha = 2;
        }
        // A stand that already has a move keeps it, so ApplyMoves never replaces a move.
        if (m_moves.find(s.name) == m_moves.end()) {
            char path[64];
            // In "scene" and "history" modes the stand is placed at its end at once. The path then
            // has a single point, which Update ends in one frame; in "stmove" mode the path runs
            // from start to end.
            if (m_mode == 1 || m_mode == 2) {
                std::snprintf(path, sizeof path, "%d,%d", ex, ey);
                if (s.layer.IsValid()) {
                    s.layer->SetPosition(ex, ey, 0);
                    s.layer->SetAlpha(alpha == 2 ? 0 : 255);
                }
            } else {
                std::snprintf(path, sizeof path, "%d,%d|%d,%d", sx, sy, ex, ey);
            }
            // "history" mode uses 300 ms segments and every other mode 700 ms; kind 1 marks an
            // arrangement move.
            SetMove(s.name.c_str(), path, m_mode == 2 ? "300" : "700", 1, alpha);
        }
        if (sx != ex || sy != ey)
            OnStandMoveStart(s.name);
    }
    // Entering names are used once. Leaving names stay until Update ends their moves.
    m_entering.clear();
}

void VeskStandMng::SetMove(const char* name, const char* path, const char* time, int32_t kind, int32_t alphaType)
{
    const std::string key = name != nullptr ? name : "";
    // Any earlier move of this stand is replaced, and its points and splines go with the erased
    // entry.
    m_moves.erase(key);
    StandMove& move = m_moves[key];
    // Every segment gets this same clamped time.
    const int32_t segment = ClampEffectTime(ParseInt(time));
    // One walk over the text: the path is read here once, whatever its
    // length, and never again while the stand moves.
    const char* text = path != nullptr ? path : "";
    if (*text != '\0') {
        // The path is split at '|' and each piece read as "x,y", so "0,0|500,0" gives two points.
        // A piece without a comma still adds a point, left with MovePoint's defaults.
        for (const char* piece = text;;) {
            const char* bar = std::strchr(piece, '|');
            const char* end = bar != nullptr ? bar : piece + std::strlen(piece);
            const void* comma = std::memchr(piece, ',', size_t(end - piece));
            MovePoint point;
            if (comma != nullptr) {
                point.x = ParseInt(piece);
                point.y = ParseInt(static_cast<const char*>(comma) + 1);
                point.time = segment;
            }
            move.points.push_back(point);
            if (bar == nullptr)
                break;
            piece = bar + 1;
        }
    }
    // Splines are built only for two or more points. An axis whose values are all equal gets no
    // spline, and Along holds it at that value.
    if (move.points.size() > 1) {
        std::vector<float> xs(move.points.size()), ys(move.points.size());
        for (size_t i = 0; i < move.points.size(); ++i) {
            xs[i] = float(move.points[i].x);
            ys[i] = float(move.points[i].y);
        }
        const auto [minX, maxX] = std::minmax_element(xs.begin(), xs.end());
        const auto [minY, maxY] = std::minmax_element(ys.begin(), ys.end());
        move.minX = *minX;
        move.maxX = *maxX;
        move.minY = *minY;
        move.maxY = *maxY;
        move.curveX = Normalised(xs, move.minX, move.maxX);
        move.curveY = Normalised(ys, move.minY, move.maxY);
        if (!move.curveX.empty())
            move.splineX = std::make_unique<mv_bspline>(move.curveX);
        if (!move.curveY.empty())
            move.splineY = std::make_unique<mv_bspline>(move.curveY);
    }
    // State −1 marks a move that waits to start.
    move.clock.Set(0, -1);
    move.kind = kind;
    move.alphaType = alphaType;
}

void VeskStandMng::FinishMoves(int32_t level)
{
    for (auto& [name, move] : m_moves) {
        // Moves of kind up to level end here: the stand jumps to the last point, fully visible.
        // The state is set to the point count, so the next Update finds it past the end and
        // removes it.
        if (move.kind > level)
            continue;
        const int32_t num = int32_t(move.points.size());
        if (StandEntry* stand = Find(name); stand != nullptr && stand->layer.IsValid() && num > 0) {
            stand->layer->SetPosition(move.points.back().x, move.points.back().y, 0);
            stand->layer->SetVisible(true);
            stand->layer->SetAlpha(255);
        }
        move.clock.SetState(num);
    }
}

bool VeskStandMng::HasMoves()
{
    // Only moves that can run: a move waiting for a stand that has not come,
    // or a path without points, would hold a "wait_st_move" for ever. They
    // stay for a later stand.
    for (auto& [name, move] : m_moves)
        if (Find(name) != nullptr && !move.points.empty())
            return true;
    return false;
}

void VeskStandMng::SetMoveMode(const char* mode)
{
    const std::string m = mode != nullptr ? mode : "";
    if (m == "scene")
        m_mode = 1;
    else if (m == "stmove")
        m_mode = 0;
    else if (m == "history")
        m_mode = 2;
}

// Moves whose stand does not exist are skipped and kept for a later stand.
void VeskStandMng::Update()
{
    std::vector<std::string> finished;
    for (auto& [name, move] : m_moves) {
        StandEntry* stand = Find(name);
        if (stand == nullptr)
            continue;
        const std::vector<MovePoint>& points = move.points;
        const int32_t num = int32_t(points.size());
        const int32_t last = num - 1;
        int32_t seg = move.clock.GetState();
        const int32_t elapsed = move.clock.Get();
        // A waiting move starts only when no scene fade runs; a move without points never starts
        // here.
        if (seg == -1) {
            if (num != 0 && !SceneFading())
                move.clock.Set(0, 0);
            continue;
        }
        if (num == 0) {
            // A path without points: only a forced end takes it away.
            if (seg > last)
                finished.push_back(name);
            continue;
        }
        double x = 0.0, y = 0.0;
        int32_t alpha = 255;
        // Past the end, which only FinishMoves brings about, the stand sits at the last point and
        // the end is reported as forced.
        if (seg > last) {
            x = points[size_t(last)].x;
            y = points[size_t(last)].y;
            OnStandMoveEnd(name, true);
            finished.push_back(name);
        } else if (num == 1 || m_mode == 2) {
            // In "history" mode a path ends at once at its last point.
            x = points[size_t(last)].x;
            y = points[size_t(last)].y;
            alpha = move.alphaType == 2 ? 0 : 255;
            if (num > 1)
                OnStandMoveEnd(name, false);
            finished.push_back(name);
        } else {
            // All segments share the time T, so total = T × (points − 1) and t = T × seg +
            // elapsed. With 3 points of 700 ms, segment 1 at 200 ms gives t = 900 of 1400.
            const int64_t T = points[size_t(seg)].time;
            const int64_t total = T * last;
            const int64_t t = T * seg + elapsed;
            x = Along(move.splineX.get(), move.minX, move.maxX, t, total);
            y = Along(move.splineY.get(), move.minY, move.maxY, t, total);
            const double r = total > 0 ? double(t) / double(total) : 1.0;
            // Alpha type 1 ramps 0→255 over the whole path and type 2 ramps 255→0; any other type
            // stays at 255.
            if (move.alphaType == 1)
                alpha = t >= total ? 255 : t < 0 ? 0 : TruncToInt32(255.0 * r);
            else if (move.alphaType == 2)
                alpha = t >= total ? 0 : t < 0 ? 255 : TruncToInt32((1.0 - r) * 255.0);
            if (elapsed >= T) {
                // One segment a frame: a frame longer than the segment moves
                // on to the next and drops the rest of its time, so a path
                // of 0 ms segments takes a frame a point. A frame's work is
                // one point, whatever the path's length.
                if (seg + 1 < last) {
                    move.clock.Set(0, seg + 1);
                } else {
                    x = points[size_t(last)].x;
                    y = points[size_t(last)].y;
                    OnStandMoveEnd(name, false);
                    finished.push_back(name);
                }
            }
        }
        // A stand without a layer still runs its move and callbacks.
        if (stand->layer.IsValid()) {
            stand->layer->SetPosition(TruncToInt32(x), TruncToInt32(y), 0);
            stand->layer->SetVisible(true);
            stand->layer->SetAlpha(uint8_t(std::clamp(alpha, 0, 255)));
        }
    }
    // Finished moves are erased after the loop, so the map is never changed while it is being
    // walked. A finished leaving stand loses its picture and is destroyed.
    for (const std::string& name : finished) {
        m_moves.erase(name);
        auto leaving = std::find(m_leaving.begin(), m_leaving.end(), name);
        if (leaving != m_leaving.end()) {
            if (StandEntry* stand = Find(name); stand != nullptr && stand->layer.IsValid())
                stand->layer->SetContent(nullptr, 0);
            m_leaving.erase(leaving);
            DestroyStand(name);
        }
    }
}

void VeskStandMng::OnStandMoveStart(const std::string&) {}

void VeskStandMng::OnStandMoveEnd(const std::string&, bool)
{
    // Every end of a move puts m_waitLevel back to 0.
    m_waitLevel = 0;
}

void InstallStandMaker(DirectorSeams& seams)
{
    // The seams use this maker to create a stand manager for a player.
    seams.makeStandMng = [](IGScPlayer* player) { return ref_ptr<IGScStandMng>(new VeskStandMng(player)); };
}
