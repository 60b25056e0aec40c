// The distortion of "yugami": VeskEffectDistortion is the sprite effector
// put on the root job over the scene; its plug-in cuts the picture below
// into a grid of cells whose inner corners circle around their rest
// positions, redraws every cell stretched between its moving corners, and
// lays the plain picture over it with the inverse of the effector's alpha.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/VeskTimeCounter.h"
#include "sprite/VeskSpriteEffector.h"

class VeskEffectDistortion : public VeskSpriteEffector {
public:
    class DistortionPulugin;

    // Cells of cellWidth x cellHeight pixels; rates as fractions (1 = 100 %).
    VeskEffectDistortion(int32_t cellWidth, int32_t cellHeight, float angleRate, float speedRate);
    ~VeskEffectDistortion() override;

    // The strength is the sprite's alpha (SetAlpha, GetAlpha): 255 full
    // distortion, 0 the plain picture.
    DistortionPulugin* GetDistortion() { return m_distortion; }

private:
    DistortionPulugin* m_distortion = nullptr;  // held through the plug-in slot
};

class VeskEffectDistortion::DistortionPulugin final : public VeskCountWord<DistortionPulugin, IGEffectorPlugin> {
public:
    struct GridPoint {
        uint8_t xEdge = 0;
        uint8_t yEdge = 0;
        int32_t restX = 0;
        int32_t restY = 0;
        float radius = 0;
        float radiusSpeed = 0;
        float phase = 0;
        float angularSpeed = 0;
        int32_t x = 0;
        int32_t y = 0;
    };

    DistortionPulugin(int32_t cellWidth, int32_t cellHeight, float angleRate, float speedRate);
    ~DistortionPulugin() override;

    int32_t GetFlags() override { return 0x1001; }
    void Attach(VeskSpriteEffector* effector) override;
    void Detach() override;
    bool Update(IGBg* output) override;
    void BeginDraw(IGBg*, IGBg*) override {}
    void Draw(IGBg* destination, const RECT* area, IGBg* output) override;

    // The grid for a picture of width x height (built once, on the first
    // update); sizes of cells below 1 give none, and so do cells too narrow
    // for their points to move (the picture is drawn plain); larger cells
    // are brought down to the picture's size, and cells so flat that the
    // grid would hold more cells or points than one of 4 x 4 pixel cells
    // are made taller until it holds no more.
    void BuildGrid(int32_t width, int32_t height);
    // Moves every point to time t ms.
    void MovePoints(int32_t t);
    int64_t GetColumns() const { return m_columns; }
    int64_t GetRows() const { return m_rows; }
    const std::vector<GridPoint>& GetPoints() const { return m_points; }

private:
    int32_t m_cellWidth;
    int32_t m_cellHeight;
    int64_t m_columns = 0;
    int64_t m_rows = 0;
    float m_angleRate;
    float m_speedRate;
    std::vector<GridPoint> m_points;
    bool m_built = false;
    VeskEffectDistortion* m_effector = nullptr;
    std::unique_ptr<VeskTimeCounter> m_clock;
};
