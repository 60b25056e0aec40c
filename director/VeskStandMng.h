// VeskStandMng: the character stands on the stage. Each stand lives on its
// own scene layer; when the set of stands changes they are spread across the
// stage, new ones slide in and leaving ones slide out, and scripted paths
// ("st_move") move them along B-spline curves. The director hands it the
// stands of each page and asks whether they changed and whether moves run.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "director/DirectorSeams.h"
#include "director/PlaneInfo.h"
#include "kernel/VeskTimeCounter.h"
#include "scenario/IGScPlayer.h"
#include "storage/IGCDBNode.h"

// The base of motion curves.
class mv_base {
public:
    virtual ~mv_base() = default;
    virtual float Evaluate(float t) = 0;
};

// A uniform cubic B-spline over control values (not owned; they must
// outlive the curve). Evaluate(0) is the first value, Evaluate(1) the last.
class mv_bspline final : public mv_base {
public:
    explicit mv_bspline(const std::vector<float>& values);
    float Evaluate(float t) override;

private:
    const std::vector<float>& m_values;
    float m_largest = 0.0f;
    float m_smallest = 0.0f;
};

struct StandEntry {
    int32_t slot = -1;
    std::string name;
    std::string cloth;
    int32_t face = 0;
    ref_ptr<IGScLayer> layer;
    bool used = false;
    PlaneInfo plane;
};

// One point of a move path with the time (ms) of the segment it starts. A
// piece of the path text without ',' is no point: it counts, reads as (0, 0)
// and has no time.
struct MovePoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t time = 0;
};

struct StandMove {
    int32_t kind = 0;       // 1 arrangement, 2 scripted
    int32_t alphaType = 0;  // 0 opaque, 1 fade in, 2 fade out
    VeskTimeCounter clock;  // elapsed in the segment; state: segment, -1 not started
    std::vector<MovePoint> points;
    // The path's coordinates per axis as the curve takes them (normalised
    // to 0..1 over their range; empty when the range is a single value) and
    // their ranges: the path never changes, so a frame reads none of it.
    std::vector<float> curveX, curveY;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The curves over them, made with them (a curve finds its extremes when
    // it is made).
    std::unique_ptr<mv_bspline> splineX, splineY;
};

// The plane info of a node (null: the defaults).
inline void ParsePlaneInfo(IGCDBNode* node, PlaneInfo* out)
{
    if (out != nullptr)
        *out = ReadPlaneInfo(node);
}

class VeskStandMng : public IGScStandMng {
public:
    explicit VeskStandMng(IGScPlayer* player);
    ~VeskStandMng() override;

    void Reset() override;
    void Clear() override;
    void HideStands(bool hide) override;
    void ClearUsed() override;
    void SetStand(VeskSprite* picture, int32_t slot, int32_t fadeMs, IGCDBNode* node) override;
    void MarkUsed(const char* name) override;
    void MarkLeaving() override;
    int32_t GetStandSlot(const char* name);
    IGScLayer* GetStandLayer(int32_t slot) override;
    void ResetCompare() override;
    void CompareStand(int32_t index, IGCDBNode* node) override;
    bool IsChanged() override;
    void CheckSceneMode(IGCDBNode* shown, IGCDBNode* page) override;
    void ApplyMoves() override;
    void SetMove(const char* name, const char* path, const char* time, int32_t kind, int32_t alphaType) override;
    void FinishMoves(int32_t level) override;
    bool HasMoves() override;
    void SetMoveMode(const char* mode) override;
    void ResetMoveMode() override { m_mode = 0; }
    int32_t GetWaitLevel() override { return m_waitLevel; }
    void SetWaitLevel(int32_t level) override { m_waitLevel = level; }

    // Per frame.
    void Update();
    void Run() override { Update(); }

    virtual void OnStandMoveStart(const std::string& name);
    virtual void OnStandMoveEnd(const std::string& name, bool forced);

    // For tests.
    int32_t GetMoveMode() const { return m_mode; }
    const std::list<StandEntry>& GetStands() const { return m_stands; }
    const std::list<std::string>& GetLeaving() const { return m_leaving; }
    size_t GetMoveCount() const { return m_moves.size(); }
    // The segment the stand's move is in (-1 not started), -2 without a move.
    int32_t GetMoveSegment(const std::string& name) const
    {
        auto it = m_moves.find(name);
        return it != m_moves.end() ? it->second.clock.GetState() : -2;
    }

private:
    StandEntry* Find(const std::string& name);
    void SortStands();
    void DestroyStand(const std::string& name);

    std::list<StandEntry> m_stands;
    std::list<std::string> m_entering;
    std::list<std::string> m_leaving;
    std::map<std::string, StandMove> m_moves;
    int32_t m_waitLevel = 0;
    bool m_changed = false;
    int32_t m_mode = 0;
    ref_ptr<IGScPlayer> m_player;
};

// Fills the director's stand-manager maker.
void InstallStandMaker(DirectorSeams& seams);
